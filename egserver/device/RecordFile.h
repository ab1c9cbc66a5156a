#pragma once
// The per-device access-log record files: one folder per device, files named
// "yyyymmdd_n.log2", each a plain sequence of 704-byte DEVICE_LOG_UNIT records
// without header. The log pulls write them with RecordFileWriter; the server's
// log query and reports read them with ReadRecordUnits. Readers use whole
// units only; a writer cuts a partial trailing unit before it appends.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/DeviceLogUnit.h"

namespace kdx::records {

inline constexpr char kRecordExtension[] = ".log2";

// A station's day file as it lists it: a calendar day (yyyymmdd, years 1970
// to 2099) and an index of at most kMaxDayIndex. Only such days name a
// record file; a station that lists others is lying or broken.
inline constexpr uint32_t kMaxDayIndex = 9999;
bool IsRecordDay(uint32_t date, uint32_t index);
// "%08u_%u.log2".
std::string RecordFileName(uint32_t date, uint32_t index);
// Exactly the form above (8 digits, "_", a decimal index, ".log2").
bool ParseRecordFileName(const std::string& name, uint32_t* date, uint32_t* index);

// One path component made of printable characters, not "." or "..", without
// separators: the only names taken from outside into a record path.
bool IsSafeFileName(const std::string& name);
// The folder text a host hands over, with "\" separators turned into "/" and
// no trailing separator.
std::string NormalizeFolder(const std::string& folder);
std::string JoinPath(const std::string& folder, const std::string& name);
// Makes the folder and its parents; true when it exists as a folder afterwards.
bool EnsureFolder(const std::string& folder);

// Appends whole units to one record file. A file has one writer at a time:
// the writer holds an exclusive lock on it from Open to Close, and a second
// writer's Open fails (Busy) instead of appending beside it.
class RecordFileWriter {
public:
    RecordFileWriter() = default;
    ~RecordFileWriter();
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    // Opens (creating) the file for appending and cuts a partial last unit.
    bool Open(const std::string& path);
    // The last Open failed because another writer holds the file.
    bool Busy() const { return busy_; }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    uint64_t WholeUnits() const { return units_; }
    bool ReadUnit(uint64_t index, DEVICE_LOG_UNIT* out) const;
    bool Append(const DEVICE_LOG_UNIT& unit) { return Append(&unit, 1); }
    // The units in one write; on a failed write none of them stays (the file
    // keeps its whole units and nothing more).
    bool Append(const DEVICE_LOG_UNIT* units, size_t n);
    // Sets disk blocks aside for the file up to unit `upTo` without changing
    // its size, so readers see no more units than before; appends into them
    // skip the file system's reservation of each block. What no append has
    // filled is freed at Close (or at the next Open, after a crash). A file
    // system that cannot set blocks aside ignores it. Safe beside an Append
    // on another thread.
    void Reserve(uint64_t upTo);

private:
    int fd_ = -1;
    bool busy_ = false;
    uint64_t units_ = 0;
    uint64_t reserved_ = 0;  // units the file holds disk blocks for (Reserve)
    std::string path_;
};

// Every whole unit of a file, in order. False when the file cannot be read.
bool ReadRecordUnits(const std::string& path, std::vector<DEVICE_LOG_UNIT>* out);

// Names (no folder) of the record files in a folder, sorted by date and index.
std::vector<std::string> ListRecordFileNames(const std::string& folder);

// The highest station log id held in any record file of the folder (0: none).
uint32_t HighestRecordId(const std::string& folder);

}  // namespace kdx::records
