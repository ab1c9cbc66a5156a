// Sections: construction / record accessors / whole record / session and log
// pull / threads and waits
#include "server/devices/CIDevice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "egserver/device/NQEGDeviceApi.h"
#include "platform/base/codepage.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DeviceSupport.h"

// ---- construction ---------------------------------------------------------------------

CIDevice::CIDevice(const DEVICE_UNIT& record) : record_(record) { stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// StopThreads here is a backstop and finds nothing to join when the derived destructor has called
// it already. The derived one has to come first because the thread bodies are virtual, and once
// this destructor runs the derived part they work on is gone.
CIDevice::~CIDevice() {
    StopThreads();
    // Closed after the joins because the threads may still poll this descriptor. Once closed, its
    // number could be given to another file or socket.
    if (stopFd_ >= 0) ::close(stopFd_);
}

// ---- record accessors -------------------------------------------------------------------

template <typename T>
void CIDevice::SetField(T DEVICE_UNIT::*field, const T& value, uint32_t bit) {
    // Comparison, write and mask bit share one lock, so a reader of the mask never sees a bit
    // whose field is still old. The mutex is not recursive: callers must not hold recordLock_. A
    // bit of 0 stores the value without marking a change.
    std::lock_guard<std::mutex> g(recordLock_);
    if (record_.*field == value) return;
    record_.*field = value;
    changeMask_ |= bit;
}

// The returned copy is made before the guard is released, so a string or vector cannot change
// halfway through copying.
#define KDX_GETTER(Type, Name, field)               \
    Type CIDevice::Get##Name() const {              \
        std::lock_guard<std::mutex> g(recordLock_); \
        return record_.field;                       \
    }
KDX_GETTER(uint32_t, Type, Type)
KDX_GETTER(uint32_t, ID, ID)
KDX_GETTER(uint32_t, ParentID, ParentID)
KDX_GETTER(std::wstring, Name, Name)
KDX_GETTER(uint32_t, HostType, HostType)
KDX_GETTER(uint32_t, ParentRegionID, ParentRegionID)
KDX_GETTER(std::wstring, Host, Host)
KDX_GETTER(uint32_t, RtspPort, RtspPort)
KDX_GETTER(uint32_t, HttpPort, HttpPort)
KDX_GETTER(uint32_t, RecStreamMode, RecStreamMode)
KDX_GETTER(uint32_t, Protocol, Protocol)
KDX_GETTER(std::wstring, Describe, Describe)
KDX_GETTER(std::wstring, User, User)
KDX_GETTER(std::wstring, Password, Password)
KDX_GETTER(std::wstring, WebUser, Field50)
KDX_GETTER(std::wstring, WebPassword, Field51)
KDX_GETTER(uint32_t, ChannelCount, ChannelCount)
KDX_GETTER(uint32_t, ChannelNum, ChannelNum)
KDX_GETTER(uint32_t, RecScheduleID, RecScheduleID)
KDX_GETTER(uint32_t, TransType, TransType)
KDX_GETTER(std::wstring, TransSvrHost, TransSvrHost)
KDX_GETTER(uint32_t, TransSvrHostType, TransSvrHostType)
KDX_GETTER(uint32_t, TransSvrPort, TransSvrPort)
KDX_GETTER(uint32_t, SpareValue, SpareValue)
KDX_GETTER(uint32_t, LinkStatus, LinkStatus)
KDX_GETTER(uint32_t, ParentGroupID, ParentGroupID)
KDX_GETTER(int32_t, GroupSeq, GroupSeq)
KDX_GETTER(uint32_t, Https, Field37)
KDX_GETTER(std::vector<uint32_t>, DeviceGroups, Field49)
#undef KDX_GETTER

void CIDevice::SetType(uint32_t type) {
    // Only the low byte is tested: 0x0203 passes because its low byte is 3, while 0x0302 gives 2
    // and is ignored.
    if ((type & 0xFF) != 3) return;
    std::lock_guard<std::mutex> g(recordLock_);
    record_.Type = type;
    changeMask_ |= kChangeIdentity;
}

void CIDevice::SetID(uint32_t id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> g(recordLock_);
    record_.ID = id;
    changeMask_ |= kChangeIdentity;
}

void CIDevice::SetName(const std::wstring& v) { SetField(&DEVICE_UNIT::Name, v, kChangeName); }
void CIDevice::SetHostType(uint32_t v) {
    if (v == 1 || v == 2) SetField(&DEVICE_UNIT::HostType, v, kChangeHost);
}
void CIDevice::SetParentRegionID(uint32_t v) { SetField(&DEVICE_UNIT::ParentRegionID, v, kChangeIdentity); }
void CIDevice::SetHost(const std::wstring& v) { SetField(&DEVICE_UNIT::Host, v, kChangeHost); }
void CIDevice::SetRtspPort(uint32_t v) { SetField(&DEVICE_UNIT::RtspPort, v, kChangeRtspPort); }
void CIDevice::SetHttpPort(uint32_t v) { SetField(&DEVICE_UNIT::HttpPort, v, kChangeHttpPort); }
void CIDevice::SetRecStreamMode(uint32_t v) { SetField(&DEVICE_UNIT::RecStreamMode, v, kChangeRecStreamMode); }
void CIDevice::SetProtocol(uint32_t v) { SetField(&DEVICE_UNIT::Protocol, v, kChangeProtocol); }
void CIDevice::SetDescribe(const std::wstring& v) { SetField(&DEVICE_UNIT::Describe, v, kChangeDescribe); }
// Writes the same field as SetDescribe but reports it under the identity bit. If the text already
// matches, neither of the two raises its bit.
void CIDevice::SetDescribe2(const std::wstring& v) { SetField(&DEVICE_UNIT::Describe, v, kChangeIdentity); }
void CIDevice::SetUser(const std::wstring& v) { SetField(&DEVICE_UNIT::User, v, kChangeUser); }
void CIDevice::SetPassword(const std::wstring& v) { SetField(&DEVICE_UNIT::Password, v, kChangePassword); }
void CIDevice::SetWebUser(const std::wstring& v) { SetField(&DEVICE_UNIT::Field50, v, kChangeWebUser); }
void CIDevice::SetWebPassword(const std::wstring& v) { SetField(&DEVICE_UNIT::Field51, v, kChangeWebPassword); }
void CIDevice::SetChannelCount(uint32_t v) { SetField(&DEVICE_UNIT::ChannelCount, v, kChangeIdentity); }
void CIDevice::SetChannelNum(uint32_t v) { SetField(&DEVICE_UNIT::ChannelNum, v, kChangeChannelNum); }
void CIDevice::SetRecScheduleID(uint32_t v) { SetField(&DEVICE_UNIT::RecScheduleID, v, kChangeIdentity); }
void CIDevice::SetTransType(uint32_t v) { SetField(&DEVICE_UNIT::TransType, v, kChangeTransType); }
void CIDevice::SetTransSvrHost(const std::wstring& v) { SetField(&DEVICE_UNIT::TransSvrHost, v, kChangeTransSvrHost); }
void CIDevice::SetTransSvrHostType(uint32_t v) {
    if (v == 1 || v == 2) SetField(&DEVICE_UNIT::TransSvrHostType, v, kChangeTransSvrHost);
}
void CIDevice::SetTransSvrPort(uint32_t v) { SetField(&DEVICE_UNIT::TransSvrPort, v, kChangeTransSvrPort); }
void CIDevice::SetSpareValue(uint32_t v) { SetField(&DEVICE_UNIT::SpareValue, v, kChangeSpareValue); }
// The link state is what the server observes at run time, so a change of it leaves the mask alone.
void CIDevice::SetLinkStatus(uint32_t v) { SetField(&DEVICE_UNIT::LinkStatus, v, 0u); }
void CIDevice::SetParentGroupID(uint32_t v) { SetField(&DEVICE_UNIT::ParentGroupID, v, kChangeParentGroup); }
void CIDevice::SetGroupSeq(int32_t v) { SetField(&DEVICE_UNIT::GroupSeq, v, kChangeGroupSeq); }
void CIDevice::SetHttps(uint32_t v) { SetField(&DEVICE_UNIT::Field37, v, kChangeHttps); }
void CIDevice::SetDeviceGroups(const std::vector<uint32_t>& v) { SetField(&DEVICE_UNIT::Field49, v, 0u); }

uint32_t CIDevice::GetTriggerID(uint32_t index) const {
    // The index is unsigned, so a negative argument turns into a huge one and is refused here too.
    // A result of 0 may also be a stored id of 0.
    if (index > 16) return 0;
    std::lock_guard<std::mutex> g(recordLock_);
    return record_.TriggerID[index];
}

int CIDevice::SetTriggerID(uint32_t index, uint32_t id) {
    if (index > 16) return 0;
    std::lock_guard<std::mutex> g(recordLock_);
    if (record_.TriggerID[index] != id) {
        record_.TriggerID[index] = id;
        // Trigger 0 has a bit to itself. Triggers 1 to 16 share one, so the mask tells that one of
        // them changed but not which.
        changeMask_ |= index == 0 ? kChangeTrigger0 : kChangeTriggers;
    }
    // 1 means the index was accepted, even when the id was already the stored one.
    return 1;
}

std::wstring CIDevice::GetDoorPinPassword(int door) const {
    std::lock_guard<std::mutex> g(recordLock_);
    return door == 0 ? record_.Field47 : door == 1 ? record_.Field48 : std::wstring();
}

void CIDevice::SetDoorPinPassword(int door, const std::wstring& pin) {
    if (door == 0) SetField(&DEVICE_UNIT::Field47, pin, 0u);
    if (door == 1) SetField(&DEVICE_UNIT::Field48, pin, 0u);
}

// ---- whole record ---------------------------------------------------------------------------

void CIDevice::SetRecord(const DEVICE_UNIT& record) {
    std::lock_guard<std::mutex> g(recordLock_);
    // Bypasses the setters: no range is checked, and changeMask_ keeps the bits it had without
    // gaining any for the fields replaced here.
    record_ = record;
}

DEVICE_UNIT CIDevice::GetRecord() const {
    std::lock_guard<std::mutex> g(recordLock_);
    return record_;
}

void CIDevice::CopyRecordTo(DEVICE_UNIT* out) const {
    // GetRecord copies under the lock, but the assignment to *out happens after its release, so
    // guarding *out is up to the caller.
    if (out) *out = GetRecord();
}

uint32_t CIDevice::ChangeMask() const {
    std::lock_guard<std::mutex> g(recordLock_);
    return changeMask_;
}

void CIDevice::ClearChangeMask() {
    std::lock_guard<std::mutex> g(recordLock_);
    changeMask_ = 0;
}

std::string CIDevice::GetHostText() const {
    std::string out;
    // GetHost and GetID each lock for themselves. Holding recordLock_ around this call would
    // deadlock.
    StationText(GetHost(), kHostChars, &out, "address", GetID());
    return out;
}

int CIDevice::StopEventNotify() {
    if (!eventNotifyHandle_) return 0;
    NQNET_KDXStopEventNotify(eventNotifyHandle_);
    // The library destroyed the subscription; a second stop must not reach it.
    eventNotifyHandle_ = nullptr;
    return 1;
}

// ---- session and log pull -----------------------------------------------------------------

std::string CIDevice::SessionText() const {
    std::lock_guard<std::mutex> g(recordLock_);
    return session_;
}

void CIDevice::SetSessionText(const std::string& text) {
    std::lock_guard<std::mutex> g(recordLock_);
    session_ = text;
}

bool CIDevice::RequestLogPull() {
    // The exchange sets the flag and reads its old value in one step, so of several callers at
    // once a single one gets true. While the log is held the request stays pending, and
    // WaitPullRequest lets it through after the release.
    if (pullNow_.exchange(1) != 0) return false;
    Wake();
    return true;
}

void CIDevice::HoldLog(bool held) {
    logHeld_.store(held);
    Wake();
}

// ---- threads and waits ----------------------------------------------------------------------

bool CIDevice::StartThreads() {
    bool ok = true;
    // The log pull first, then the event link, as the stations expect them.
    try {
        // The run flag goes up before the thread exists, since a body that found it cleared would
        // return at once. The body is a virtual call, so the object must be fully constructed. Do
        // not call this again before StopThreads: assigning to a joinable std::thread terminates
        // the process.
        logRun_.store(true);
        logThread_ = std::thread([this] { LogPullThread(); });
    } catch (const std::system_error& e) {
        // Lowered again so that LogPullRunning, and with it StartLogRecord, does not report a
        // thread that was never made. The event link is still tried.
        logRun_.store(false);
        DeviceLog("Device %u: the log-pull thread cannot start (%s)", GetID(), e.what());
        ok = false;
    }
    try {
        eventRun_.store(true);
        eventThread_ = std::thread([this] { AlarmLinkThread(); });
    } catch (const std::system_error& e) {
        eventRun_.store(false);
        DeviceLog("Device %u: the event-link thread cannot start (%s)", GetID(), e.what());
        ok = false;
    }
    return ok;
}

// Callers change their flag first, without waitLock_. Taking the lock for a moment before
// notifying covers a waiter that has tested its condition but is not yet asleep; without it the
// notification could be lost and the waiter would sleep out its full timeout.
void CIDevice::Wake() {
    { std::lock_guard<std::mutex> g(waitLock_); }
    // Both worker threads share this condition variable, so waking just one could pick the wrong
    // one.
    waitCv_.notify_all();
}

void CIDevice::RequestStop() {
    // The flags are cleared before either signal, so a thread woken by the descriptor or by Wake
    // already sees that it must end.
    logRun_.store(false);
    eventRun_.store(false);
    if (stopFd_ >= 0) {
        // An eventfd takes writes of 8 bytes, hence the uint64_t. Nothing here reads the counter
        // back, so the descriptor stays readable for both threads.
        uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {}  // already signalled: the counter is non-zero
    }
    Wake();
}

void CIDevice::StopThreads() {
    // Both threads are told to stop before the first join, so they wind down side by side. The
    // joinable tests allow repeated calls and a thread that never started.
    RequestStop();
    if (logThread_.joinable()) logThread_.join();
    if (eventThread_.joinable()) eventThread_.join();
}

bool CIDevice::WaitEventLink(int ms) {
    std::unique_lock<std::mutex> g(waitLock_);
    // A Wake meant for the log pull only makes this test its condition again and sleep on for the
    // remaining time.
    waitCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !eventRun_.load(); });
    return eventRun_.load();
}

bool CIDevice::WaitLogPull(int ms) {
    std::unique_lock<std::mutex> g(waitLock_);
    // Unlike WaitPullRequest, this is not cut short by a pull request.
    waitCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !logRun_.load(); });
    return logRun_.load();
}

int CIDevice::StartLogRecord() {
    if (LogHeld()) {
        // The hold is lifted before the request, because a waiting pull ignores requests while
        // held. When the log was not held, no extra pull is asked for.
        HoldLog(false);
        // What accumulated while the pull was held comes in at once.
        RequestLogPull();
    }
    return LogPullRunning() ? 1 : 0;
}

int CIDevice::StopLogRecord() {
    // The thread is not ended; it stays in WaitNextPull until the hold is lifted.
    HoldLog(true);
    return 1;
}

bool CIDevice::WaitNextPull() {
    // The next period, or at once when a pull is asked for. A held pull
    // waits for StartLogRecord, which asks for one.
    const auto period = std::chrono::seconds(GetDeviceSettings().logPullSeconds);
    // The deadline is fixed once on the steady clock, so neither repeated waits nor a change of
    // the system time can stretch the period.
    const auto until = std::chrono::steady_clock::now() + period;
    while (LogPullRunning()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // With a period of 60 s and no request, the first wait lasts just under 60,000 ms, then
        // left is 0 and the loop ends. If the log is held at that point, it goes on waiting in
        // slices of 60,000 ms, and a StartLogRecord ends the current slice early.
        if (left.count() <= 0 && !LogHeld()) break;
        if (WaitPullRequest(left.count() > 0 ? static_cast<int>(left.count()) : 60000)) break;
    }
    if (!LogPullRunning()) return false;
    // Also set when the period simply ran out, so RequestLogPull returns false while the coming
    // pull is under way.
    SetPullNow(true);
    return true;
}

bool CIDevice::WaitPullRequest(int ms) {
    std::unique_lock<std::mutex> g(waitLock_);
    // wait_for returns the condition's value: false on a timeout, true for a request or a stop.
    // The final logRun_ test turns the stop into false.
    return waitCv_.wait_for(g, std::chrono::milliseconds(ms), [this] {
        return !logRun_.load() || (pullNow_.load() != 0 && !logHeld_.load());
    }) && logRun_.load();
}

void CIDevice::NoteLoginResult(int result, const std::string& account) {
    // The stored result starts at 1, so even a first success is logged. Results of -401, -401, 0
    // give two log lines, for the first refusal and for the success.
    if (lastLoginResult_.exchange(result) != result) {
        const std::string name = kdx::ToNarrow(GetName(), CP_UTF8);
        const char* why = result == -401 ? "the station refused the account or its password"
                          : result == -2 ? "the station answered without a result code"
                                         : "no answer or an unreadable reply (address, port, HTTPS setting?)";
        if (result == 0)
            DeviceLog("Device %u (%s): logged in as \"%s\"", GetID(), name.c_str(), account.c_str());
        else
            DeviceLog("Device %u (%s): login as \"%s\" failed (%d): %s", GetID(), name.c_str(), account.c_str(), result,
                      why);
    }
    if (result == 0) {
        // Success posts no event and leaves the session flag alone here.
        SetLinkStatus(kLinkLoggedIn);
        return;
    }
    const uint32_t status = result == -401 ? kLinkRefused : kLinkDown;
    SetLinkStatus(status);
    // Posted for each failure, repeated ones included, as this path does not ask LinkEventDue. The
    // status is stored first, so a client reacting to the event can already read it.
    PostClientEvent(LinkEventJson(GetID(), status));
    // With the session invalid, OnMessageCallback drops link-state messages for this device.
    SetSessionValid(false);
}
