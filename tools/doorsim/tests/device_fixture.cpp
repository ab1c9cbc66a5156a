/*
 * Plays the host application for the device tests and runs a simulated station beside it.
 * RouteMessage passes each device callback to the Host given as userdata, which writes its answer
 * into the caller's buffer, records the message and wakes waiters. Tests then inspect the messages
 * or the record files. SetUp must run first, as it creates the folder and the Host that the other
 * methods use.
 */
#include "tools/doorsim/tests/device_fixture.h"

#include <unistd.h>

#include <cstring>
#include <thread>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/RecordFile.h"
#include "socket/NQSockwire.h"

namespace devtest {

// One counter for the whole process, so its value carries over from test to test.
std::atomic<int>* LogFolderMissing() {
    static std::atomic<int> count{0};
    return &count;
}

namespace {
void RouteMessage(int message, int param, void* data, void* userdata) {
    if (userdata) static_cast<Host*>(userdata)->OnMessage(message, param, data);
}
}  // namespace

// Answers before recording, so whoever sees a message in the list knows its reply is already
// written.
void Host::OnMessage(int message, int param, void* data) {
    namespace rec = kdx::records;
    Message m{message, param, 0, {}};
    if (message == 10) {
        // Released at the end of this block; the same non-recursive mutex is taken again below.
        std::lock_guard<std::mutex> g(lock_);
        std::string f = useAnswer_ ? folderAnswer_ : folder_;
        std::snprintf(static_cast<char*>(data), 256, "%s", f.c_str());
    } else if (message == 11) {
        // An existing file of that name: its path; else empty.
        std::string name(static_cast<char*>(data));
        std::string path = rec::JoinPath(folder_, name);
        // The + 1 is the terminating null; a path that does not fit gives an empty answer, not a
        // cut one.
        if (::access(path.c_str(), F_OK) == 0 && path.size() + 1 <= static_cast<size_t>(param))
            std::snprintf(static_cast<char*>(data), static_cast<size_t>(param), "%s", path.c_str());
        else
            std::memset(data, 0, static_cast<size_t>(param));
    } else if (message == 12) {
        // The last non-empty file in list order wins; with none the answer is empty.
        std::string newest;
        for (const auto& n : rec::ListRecordFileNames(folder_))
            if (std::filesystem::file_size(rec::JoinPath(folder_, n)) > 0) newest = n;
        std::snprintf(static_cast<char*>(data), static_cast<size_t>(param), "%s", newest.c_str());
    } else if (message == 62) {
        m.value = *static_cast<int*>(data);
    } else if (message == 63) {
        m.text = static_cast<const char*>(data);
    }
    std::lock_guard<std::mutex> g(lock_);
    messages_.push_back(m);
    cv_.notify_all();
}

std::vector<Message> Host::Messages() {
    std::lock_guard<std::mutex> g(lock_);
    return messages_;
}

std::vector<Message> Host::Messages(int message) {
    std::vector<Message> out;
    for (auto& m : Messages())
        if (m.message == message) out.push_back(m);
    return out;
}

// pred runs with lock_ held, so it must use its argument and not call Messages(), which would
// deadlock.
bool Host::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return pred(messages_); });
}

void DeviceTest::SetUp() {
    CNQSockwire::InitSSL();
    kdx::device::SetHostMessageCallback(RouteMessage);
    char tmpl[] = "/tmp/kdx-device-e2e-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    host_ = std::make_unique<Host>((root_ / "KDXLog" / "door1").string());
}

void DeviceTest::TearDown() {
    if (station_) station_->Stop();
    station_.reset();
    std::filesystem::remove_all(root_);
}

// A second call restarts the same station on its previous ports, so clients can reconnect.
void DeviceTest::StartStation() {
    int mctp = 0, http = 0;
    if (station_) {
        mctp = station_->MctpPort();
        http = station_->HttpPort();
        station_->Stop();
    }
    if (!station_) station_ = std::make_unique<doorsim::Station>(config_);
    ASSERT_TRUE(station_->Start(mctp, http));
}

std::vector<DEVICE_LOG_UNIT> DeviceTest::Units(const std::string& fileName) {
    std::vector<DEVICE_LOG_UNIT> units;
    kdx::records::ReadRecordUnits(kdx::records::JoinPath(host_->Folder(), fileName), &units);
    return units;
}

bool DeviceTest::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Catches a change made during the last sleep.
    return pred();
}

}  // namespace devtest
