#pragma once
// EGDevice: a door station of the text protocol. Its alarms come over a
// permanent "ALARMCENTER" link on the station's stream port, its access log
// is pulled from port 8081, its cards are read from port 8082; cards,
// schedules, doors and door settings otherwise go through the device-link
// library's exports, with the session of a login at the station's web port.
//
// Threads: the event-link thread (AlarmLinkThread, EGDeviceLink.cpp) and the
// log-pull thread (LogPullThread, EGDeviceLogPull.cpp), both for the
// object's whole life. The operations run on the caller's thread.
#include <memory>
#include <string>

#include "server/devices/CIDevice.h"

class EGDevice : public CIDevice {
public:
    explicit EGDevice(const DEVICE_UNIT& record) : CIDevice(record) {}
    ~EGDevice() override;

    bool Login() override;
    bool KeepSession() override { return false; }
    bool StartEventNotify() override;
    int SetPersonCard(PERSONEL_UNIT* person, int value, int* error) override;
    int GetCardsPage(ZBJson* request, ZBJson* reply, PERSONEL_UNIT* records, uint32_t page, uint32_t pageSize) override;
    void SyncSchedules(std::string* result) override;
    int OpenDoor(int door, int* lockDuration) override;
    bool SyncUsers(ZBJson* request, std::string* result) override;
    bool DeleteCards(ZBJson* request, std::string* result) override;
    int ImportCardsFromDevice(int unused, int* error) override;
    int GetCardGroups(ZBJson* reply, PERSON_GROUP_UNIT* records) override;

protected:
    int AlarmLinkThread() override;
    int LogPullThread() override;

private:
    class LogPull;
};

// The ports of the text-protocol services behind the stream port's link.
inline constexpr int kStationLogPort = 8081;
inline constexpr int kStationCardPort = 8082;
