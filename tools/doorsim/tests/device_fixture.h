#pragma once
// Shared fixture of the device end-to-end tests: a simulated station on
// 127.0.0.1, a record folder of its own, and a host whose message callback
// records every message and answers the record-file questions the way the
// server does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/records/DeviceLogUnit.h"
#include "tools/doorsim/DoorStation.h"

namespace devtest {

// Entries of the sync-date list of the TCP log pull.
constexpr size_t LogRecordDays() { return 3660; }
// Count of log-folder notifications seen (the notifier is a plain function,
// called on the pull's thread while the test reads the count).
std::atomic<int>* LogFolderMissing();

struct Message {
    int message;
    int param;
    int value;         // *(int*)data for message 62
    std::string text;  // message 63
};

// Receives the library's messages for one test; the library's callback is
// process-wide and routes by userdata.
class Host {
public:
    explicit Host(std::string folder) : folder_(std::move(folder)) {}
    void OnMessage(int message, int param, void* data);
    std::vector<Message> Messages();
    std::vector<Message> Messages(int message);
    // Waits (up to timeoutMs) until pred holds over the messages so far.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs = 20000);
    const std::string& Folder() const { return folder_; }
    // The answer to message 10; empty makes the pull see no folder.
    void SetFolderAnswer(std::string f) {
        std::lock_guard<std::mutex> g(lock_);
        folderAnswer_ = std::move(f);
        useAnswer_ = true;
    }

private:
    std::string folder_;
    std::string folderAnswer_;
    bool useAnswer_ = false;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Message> messages_;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the station (again) with the current configuration.
    void StartStation();
    std::vector<DEVICE_LOG_UNIT> Units(const std::string& fileName);
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);

    std::filesystem::path root_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<doorsim::Station> station_;
    doorsim::StationConfig config_;
};

}  // namespace devtest
