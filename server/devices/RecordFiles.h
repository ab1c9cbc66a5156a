#pragma once
// The access-log record files of the devices: one folder per device under
// "KDXLog" in the program folder, named after the device's id (so two
// devices with one name never share a folder and no name reaches outside
// it), files "yyyymmdd_n.log2" of 704-byte DEVICE_LOG_UNIT records without
// header (egserver/device/RecordFile.h reads and writes them). No index is
// kept: every reader lists the device's folder.
//
// Writers: the devices' log pulls, one writer per file at a time (the
// writer takes an exclusive lock on the file). Readers: the log query, the
// attendance engine; they use whole records only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CIDevice;

// The list form the log query passes on to the clients: 400 bytes.
#pragma pack(push, 1)
struct RecordFileEntry {
    uint32_t nameLength;  // bytes of name
    char name[128];       // the device's name, 8-bit, NUL-terminated
    uint32_t pathLength;  // bytes of path
    char path[260];       // full path of the file, 8-bit, NUL-terminated
    uint32_t size;        // file size, low 32 bits
};
#pragma pack(pop)
static_assert(sizeof(RecordFileEntry) == 400);
static_assert(offsetof(RecordFileEntry, pathLength) == 132);
static_assert(offsetof(RecordFileEntry, size) == 396);

// "<program folder>/KDXLog/".
std::string RecordRoot();
// The folder name of a device: its id in decimal.
std::string RecordFolderName(uint32_t deviceId);
// "<program folder>/KDXLog/<id>/".
std::string RecordFolder(uint32_t deviceId);
void GetRecordFolder(const CIDevice& device, std::string* out);

// Appends one entry per record file of the device whose date lies in
// [from, to] (a file whose name is not a record file name counts as date 0)
// and adds each file's size to *totalSize; entries carry deviceName (ANSI
// code page; empty when it does not fit). Files whose path does not fit an
// entry are left out (logged). Returns 0.
int ListRecordFiles(uint32_t deviceId, const std::wstring& deviceName, uint32_t from, uint32_t to,
                    std::vector<RecordFileEntry>* out, uint32_t* totalSize);
// 1 and the name (no folder) of the newest non-empty record file; 0 when none.
int GetNewestRecordFileName(uint32_t deviceId, std::string* name);
// 1 and the full path of the record file of exactly that name; 0 when none.
int FindRecordFile(const std::string& fileName, uint32_t deviceId, std::string* path);
