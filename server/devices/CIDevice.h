#pragma once
// CIDevice: the server's object for one door station. It holds the station's
// record (DEVICE_UNIT) with an accessor per field and a change mask, the
// state of its login at the station, and two worker threads for the whole of
// its life: the event link (alarms and link state) and the access-log pull.
// EGDevice (text-protocol stations) derives from it; the HTTP stations'
// class plugs in through SetHttpDeviceFactory (DeviceMap.h).
//
// Threading contract:
// - The record, the session text and the change mask are guarded by the
//   object's own record lock: every accessor may be called from any thread,
//   and the text getters return copies. The lock is never held across
//   network I/O.
// - The device operations (Login, cards, schedules, doors) talk to the
//   station over the network; they are called on a thread that holds a
//   reference (DeviceMap::Find), never with the device-map lock held.
// - The flags (login busy, run flags, pull-now, session valid) are atomics.
// - The worker threads start with StartThreads (the factory calls it right
//   after construction, before the object is in the map). The destructor of
//   the most derived class calls StopThreads first; a thread never destroys
//   its own object (the map's references live elsewhere).
//
// Sections: change mask / the object / record accessors / device operations
// / threads and waits / state
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceUnit.h"
#include "common/records/PersonelUnit.h"

class ZBJson;

// ---- change mask ----------------------------------------------------------------
// One bit per field (group) a setter changed; the device commands read it to
// decide which columns to write and whether to log in again.
enum DeviceChange : uint32_t {
    kChangeIdentity = 0x1,  // Type, ID, ChannelCount, ParentRegionID, RecScheduleID, SetDescribe2
    kChangeHost = 0x2,      // HostType, Host
    kChangeName = 0x4,
    kChangeHttpPort = 0x8,
    kChangeRtspPort = 0x10,
    kChangeDescribe = 0x20,
    kChangeUser = 0x40,
    kChangePassword = 0x80,
    kChangeRecStreamMode = 0x200,
    kChangeProtocol = 0x400,
    kChangeChannelNum = 0x800,
    kChangeTrigger0 = 0x1000,
    kChangeTriggers = 0x2000,  // trigger ids 1 to 16
    kChangeTransSvrHost = 0x4000,
    kChangeTransSvrPort = 0x8000,
    kChangeTransType = 0x10000,
    kChangeSpareValue = 0x20000,
    kChangeParentGroup = 0x40000,
    kChangeGroupSeq = 0x80000,
    kChangeWebUser = 0x400000,
    kChangeWebPassword = 0x800000,
    kChangeHttps = 0x10000000,
};

// ---- the object ---------------------------------------------------------------------
class CIDevice {
public:
    explicit CIDevice(const DEVICE_UNIT& record);
    // Derived destructors call StopThreads first.
    virtual ~CIDevice();
    CIDevice(const CIDevice&) = delete;
    CIDevice& operator=(const CIDevice&) = delete;

    // ---- record accessors ----------------------------------------------------------
    // A setter that changes its field ORs the field's bit into the change
    // mask; setting the value a field already has changes nothing. Setters
    // with a range (Type, ID, HostType, TransSvrHostType) ignore other values.
    uint32_t GetType() const;
    void SetType(uint32_t type);  // byte 0 must be 3; always sets kChangeIdentity
    uint32_t GetID() const;
    void SetID(uint32_t id);  // ignores 0; always sets kChangeIdentity
    uint32_t GetParentID() const;
    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    uint32_t GetHostType() const;
    void SetHostType(uint32_t type);  // 1 or 2
    uint32_t GetParentRegionID() const;
    void SetParentRegionID(uint32_t id);
    std::wstring GetHost() const;
    void SetHost(const std::wstring& host);
    uint32_t GetRtspPort() const;
    void SetRtspPort(uint32_t port);
    uint32_t GetHttpPort() const;
    void SetHttpPort(uint32_t port);
    uint32_t GetRecStreamMode() const;
    void SetRecStreamMode(uint32_t mode);
    uint32_t GetProtocol() const;
    void SetProtocol(uint32_t protocol);
    std::wstring GetDescribe() const;
    void SetDescribe(const std::wstring& text);   // kChangeDescribe
    void SetDescribe2(const std::wstring& text);  // kChangeIdentity
    std::wstring GetUser() const;
    void SetUser(const std::wstring& user);
    std::wstring GetPassword() const;
    void SetPassword(const std::wstring& password);
    std::wstring GetWebUser() const;  // Field50
    void SetWebUser(const std::wstring& user);
    std::wstring GetWebPassword() const;  // Field51
    void SetWebPassword(const std::wstring& password);
    uint32_t GetChannelCount() const;
    void SetChannelCount(uint32_t count);
    uint32_t GetChannelNum() const;
    void SetChannelNum(uint32_t num);
    // Index 0 to 16; a larger index reads 0 and sets nothing (result 0).
    uint32_t GetTriggerID(uint32_t index) const;
    int SetTriggerID(uint32_t index, uint32_t id);
    uint32_t GetRecScheduleID() const;
    void SetRecScheduleID(uint32_t id);
    uint32_t GetTransType() const;
    void SetTransType(uint32_t type);
    std::wstring GetTransSvrHost() const;
    void SetTransSvrHost(const std::wstring& host);
    uint32_t GetTransSvrHostType() const;
    void SetTransSvrHostType(uint32_t type);  // 1 or 2
    uint32_t GetTransSvrPort() const;
    void SetTransSvrPort(uint32_t port);
    // Door 0 is Field47, door 1 Field48 (no mask bit); another door reads empty.
    std::wstring GetDoorPinPassword(int door) const;
    void SetDoorPinPassword(int door, const std::wstring& pin);
    uint32_t GetSpareValue() const;
    void SetSpareValue(uint32_t value);
    uint32_t GetLinkStatus() const;
    void SetLinkStatus(uint32_t status);  // no mask bit
    uint32_t GetParentGroupID() const;
    void SetParentGroupID(uint32_t id);
    int32_t GetGroupSeq() const;
    void SetGroupSeq(int32_t seq);
    uint32_t GetHttps() const;  // Field37
    void SetHttps(uint32_t https);
    // The device groups the device belongs to (Field49; no mask bit).
    std::vector<uint32_t> GetDeviceGroups() const;
    void SetDeviceGroups(const std::vector<uint32_t>& groups);

    // The whole record, copied in or out under the record lock.
    void SetRecord(const DEVICE_UNIT& record);
    DEVICE_UNIT GetRecord() const;
    void CopyRecordTo(DEVICE_UNIT* out) const;
    uint32_t ChangeMask() const;
    void ClearChangeMask();
    // Host in the ANSI code page (empty when it is longer than 254 characters).
    std::string GetHostText() const;
    // Kept from the record layout; nothing in the server reads them.
    void SetOwnerValue(uint32_t value) { ownerWrite_ = value; }
    uint32_t GetOwnerValue() const { return ownerRead_; }

    // ---- device operations -------------------------------------------------------------
    // Results as the station's: 0 done, -1 no exchange or no readable reply,
    // otherwise minus the station's code (unless an operation says more).
    // Logs in at the station's web interface; true with a session (or while
    // another login runs).
    virtual bool Login() = 0;
    // Keeps the station session alive; false when the class has none to keep.
    virtual bool KeepSession() = 0;
    // The access-log pull: StopLogRecord holds it (the record disk is short
    // or the server ends), StartLogRecord lets it run again. 1 when running.
    // Both classes hold their own pull thread (a second, library pull would
    // write the same record files beside it).
    virtual int StartLogRecord();
    virtual int StopLogRecord();
    // The device-link library's event subscription of the device, when a
    // class starts one; StopEventNotify ends it (1 when there was one).
    virtual bool StartEventNotify() = 0;
    int StopEventNotify();
    // 1 done; 0 failed with *error set (-1 transport, -2 refused, -5 the
    // station is not in management-centre mode).
    virtual int SetPersonCard(PERSONEL_UNIT* person, int value, int* error) = 0;
    // One page of the station's cards: into the reply's "data" (request and
    // reply given) or into records. The number of cards given back, -1 / 0 on
    // failures.
    virtual int GetCardsPage(ZBJson* request, ZBJson* reply, PERSONEL_UNIT* records, uint32_t page,
                             uint32_t pageSize) = 0;
    // Pushes the person groups and schedules; *result "" when all was sent,
    // else "connect failed", "no center mode" or "invalid auth".
    virtual void SyncSchedules(std::string* result) = 0;
    // 0 when the door opened; *lockDuration is left as the caller set it.
    virtual int OpenDoor(int door, int* lockDuration) = 0;
    virtual bool AcceptRequest(uint32_t) { return true; }
    virtual bool SyncUsers(ZBJson* request, std::string* result) = 0;
    virtual bool DeleteCards(ZBJson* request, std::string* result) = 0;
    // Persons added from the station's cards; *error -1 when the person table
    // could not be read.
    virtual int ImportCardsFromDevice(int unused, int* error) = 0;
    // The station's card groups into the reply's "data" and, when given, into
    // records (room for 100). The number of groups, or -1.
    virtual int GetCardGroups(ZBJson* reply, PERSON_GROUP_UNIT* records) = 0;

    // ---- log pull ---------------------------------------------------------------------------
    // Wakes the access-log pull at once (commands "pull now"); false when a
    // pull was already asked for or runs.
    bool RequestLogPull();
    // 1 while a pull is asked for or running, 0 while the pull waits.
    bool LogPullPending() const { return pullNow_.load() != 0; }
    bool SessionValid() const { return sessionValid_.load(); }
    std::string SessionText() const;

    // ---- threads ------------------------------------------------------------------------------
    // Starts the log-pull thread, then the event-link thread. False (logged)
    // when a thread cannot be made; the object then runs without it.
    bool StartThreads();
    // Asks both threads to end; returns at once.
    void RequestStop();
    // RequestStop and join both threads. Not from one of the two threads.
    void StopThreads();

protected:
    // Thread bodies; each returns when its run flag is cleared.
    virtual int AlarmLinkThread() = 0;
    virtual int LogPullThread() = 0;

    bool EventLinkRunning() const { return eventRun_.load(); }
    bool LogPullRunning() const { return logRun_.load(); }
    // Waits up to ms, ending early when the run flag clears (false then).
    bool WaitEventLink(int ms);
    // Waits up to ms for a pull request or a cleared run flag; true when a
    // pull was asked for.
    bool WaitPullRequest(int ms);
    bool WaitLogPull(int ms);
    // Between pulls: the pull period, or less when a pull is asked for; the
    // pull-now flag is set again for the pull that follows. False when the
    // thread is to end.
    bool WaitNextPull();
    // A descriptor that becomes readable when the threads are asked to end:
    // socket waits poll it beside their socket.
    int StopFd() const { return stopFd_; }

    void SetSessionText(const std::string& text);
    void SetSessionValid(bool valid) { sessionValid_.store(valid); }
    // Login admission: true for the caller that may log in now.
    bool BeginLogin() { return !loginBusy_.exchange(true); }
    void EndLogin() { loginBusy_.store(false); }
    // A station login's result (0 or a failure code, -401 a refusal) as the
    // link state, with the link event to operators when it failed. The
    // server log says why a login failed (with the account tried, never the
    // password) whenever the outcome differs from the last one.
    void NoteLoginResult(int result, const std::string& account = {});
    void SetPullNow(bool on) { pullNow_.store(on ? 1 : 0); }
    bool LogHeld() const { return logHeld_.load(); }
    void HoldLog(bool held);

    void* eventNotifyHandle_ = nullptr;  // the library's subscription, when one runs
    uint32_t logRecordStarted_ = 0;
    void* logRecordHandle_ = nullptr;

private:
    template <typename T>
    void SetField(T DEVICE_UNIT::*field, const T& value, uint32_t bit);
    void Wake();

    mutable std::mutex recordLock_;  // record_, session_, changeMask_
    DEVICE_UNIT record_;
    std::string session_;
    uint32_t changeMask_ = 0;
    uint32_t ownerRead_ = 0, ownerWrite_ = 0;

    std::atomic<bool> loginBusy_{false};
    std::atomic<int> lastLoginResult_{1};  // 1: no login yet
    std::atomic<bool> eventRun_{false};
    std::atomic<bool> logRun_{false};
    std::atomic<int> pullNow_{0};
    std::atomic<bool> sessionValid_{false};
    std::atomic<bool> logHeld_{false};

    std::mutex waitLock_;
    std::condition_variable waitCv_;
    int stopFd_ = -1;  // eventfd
    std::thread eventThread_, logThread_;
};

// Every card of a station of either class: pages 1, 2, ... of 1000 until one
// gives none, at most 10 pages. records holds 10,000; the number read.
int LoadDeviceCards(CIDevice* device, PERSONEL_UNIT* records);
