#pragma once
// Access-log pull from an HTTP door station: once at start, then every
// 300 s, one page of log items behind the last id stored. Items go into the
// host's record files of their day; a cursor file beside them keeps the last
// id, so a restart never fetches an item twice.
#include <cstdint>
#include <string>

#include "egserver/device/DeviceWorker.h"

namespace kdx::device {

class HTTPLogRecord : public DeviceWorker {
public:
    static constexpr size_t kItemsPerPull = 100;
    static constexpr char kCursorFile[] = "endid";

    HTTPLogRecord(const char* host, int port, bool https, const char* cookie, void* userdata);
    ~HTTPLogRecord() override;

protected:
    int Thread() override;

private:
    void PullOnce();
    // The last id stored, from the cursor file or, when that is lost, from
    // the record files themselves.
    uint32_t LastStoredId(const std::string& folder, const std::string& newestName);

    std::string host_, cookie_;
    int port_;
    bool https_;
    void* userdata_;
    uint32_t lastId_ = 0;  // kept from pull to pull
};

}  // namespace kdx::device
