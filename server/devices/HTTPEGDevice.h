#pragma once
// HTTPEGDevice: a door station driven through its own web interface (models
// 6, 7 and 8). Login gives a session cookie and a session id; the event link
// holds the station's websocket subscription and renews the session every
// minute; the access-log pull reads the station's log pages behind a cursor
// kept in the device's record folder. Cards, groups, schedules and user
// uploads are form requests and file uploads of the same interface.
//
// Threads: the event link (AlarmLinkThread) and the log pull (LogPullThread),
// both in HTTPEGDeviceLink.cpp for the object's whole life. The operations
// run on the caller's thread; the session text and id are read as copies,
// so a login on another thread never shows half a session.
#include <mutex>
#include <string>
#include <vector>

#include "server/devices/CIDevice.h"

class HTTPEGDevice : public CIDevice {
public:
    // The first object loads the stations' certificate pins the server keeps
    // ("Data/station_pins") and registers where new ones are kept.
    explicit HTTPEGDevice(const DEVICE_UNIT& record);
    ~HTTPEGDevice() override;

    bool Login() override;
    bool KeepSession() override;
    bool StartEventNotify() override;
    int SetPersonCard(PERSONEL_UNIT* person, int value, int* error) override;
    int GetCardsPage(ZBJson* request, ZBJson* reply, PERSONEL_UNIT* records, uint32_t page, uint32_t pageSize) override;
    void SyncSchedules(std::string* result) override;
    int OpenDoor(int door, int* lockDuration) override;
    bool SyncUsers(ZBJson* request, std::string* result) override;
    bool DeleteCards(ZBJson* request, std::string* result) override;
    int ImportCardsFromDevice(int unused, int* error) override;
    int GetCardGroups(ZBJson* reply, PERSON_GROUP_UNIT* records) override;

    std::string SessionId() const;

protected:
    int AlarmLinkThread() override;
    int LogPullThread() override;

private:
    // The station's groups, page by page, at most `capacity`; -1 when the
    // station could not be read.
    int ReadStationGroups(std::vector<PERSON_GROUP_UNIT>* groups, size_t capacity);
    // One result per server group (0 sent or unchanged); stops at the first
    // failure when stopOnFailure.
    int ReconcileGroups(const std::vector<PERSON_GROUP_UNIT>& station, const std::vector<PERSON_GROUP_UNIT>& server,
                        bool stopOnFailure);
    bool UploadUsers(int dataType, const std::string& importPassword, const char* fileName, const std::string& data,
                     std::string* result, bool* renew);
    bool PullLogPages();

    mutable std::mutex sidLock_;
    std::string sid_;
};
