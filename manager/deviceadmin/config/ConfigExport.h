#pragma once
// Writes the configuration export file from what the server gives and reads
// one back into a server. The server side is a link so the sequence can run
// against the proxy or a test peer; ProxyCfgLink is the program's.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CEntranceGuardServer;

class CfgServerLink {
public:
    virtual ~CfgServerLink() = default;
    // A JSON command; *dataText = the reply's "data" text ("" when the reply
    // does not parse). The proxy's result code.
    virtual int Command(int cmd, const std::string& data, std::string* dataText) = 0;
    // The full person list as 960-byte records (a failed query yields none).
    virtual void Persons(std::vector<uint8_t>* records) = 0;
    virtual int Groups(std::vector<uint8_t>* records) = 0;
    // Attendance block 0..13 other than the work shifts (block 1).
    virtual int AttendanceBlock(size_t index, std::vector<uint8_t>* out) = 0;
    virtual int Logs(std::vector<uint8_t>* out) = 0;
    virtual int ImportData(uint32_t kind, std::span<const uint8_t> data) = 0;
};

class ProxyCfgLink : public CfgServerLink {
public:
    explicit ProxyCfgLink(CEntranceGuardServer* server) : server_(server) {}
    int Command(int cmd, const std::string& data, std::string* dataText) override;
    void Persons(std::vector<uint8_t>* records) override;
    int Groups(std::vector<uint8_t>* records) override;
    int AttendanceBlock(size_t index, std::vector<uint8_t>* out) override;
    int Logs(std::vector<uint8_t>* out) override;
    int ImportData(uint32_t kind, std::span<const uint8_t> data) override;

private:
    CEntranceGuardServer* server_;
};

// The persons of the export: the person query of the proxy sets this once
// it exists in the program; without it the person section is empty.
using CfgPersonSource = std::function<void(std::vector<uint8_t>*)>;
void SetCfgPersonSource(CfgPersonSource source);

// The device list's text with every station, web and door secret emptied
// ("" when it is no JSON).
std::string StripDeviceSecrets(const std::string& deviceText);

class CConfigExport {
public:
    explicit CConfigExport(CfgServerLink* link, uint32_t programVersion) : link_(link), version_(programVersion) {}
    // Moves the dialog's progress bar: (position, range end).
    std::function<void(int, int)> progress;

    // TRUE-like: true when the file is written. On failure no target file is
    // left behind (the caller shows string 399).
    bool ExportConfig(const std::string& path, uint32_t selection);
    // True when every selected section was sent; false on an unreadable file
    // or a transfer failure (the caller shows string 326). The decoded
    // "<path>.temp" stays beside the file.
    bool ImportConfig(const std::string& path, uint32_t selection);

private:
    void Progress(int pos, int end = 100) {
        if (progress) progress(pos, end);
    }
    CfgServerLink* link_;
    uint32_t version_;
};
