#pragma once
// A device object for tests of the code around the devices (runtime, map,
// commands): it holds its record, reaches no station, runs no thread and
// tells what is asked of it ("login", "ping", "stop pull", "start pull",
// "open door", "delete").
#include <functional>
#include <string>

#include "server/devices/CIDevice.h"

class FakeDevice : public CIDevice {
public:
    using Note = std::function<void(const std::string& what)>;

    FakeDevice(uint32_t id, Note note, uint32_t type = 3) : CIDevice(Record(id, type)), note_(std::move(note)) {}
    ~FakeDevice() override {
        StopThreads();
        Tell("delete");
    }

    bool Login() override { return Tell("login"), true; }
    bool KeepSession() override { return Tell("ping"), false; }
    int StartLogRecord() override { return Tell("start pull"), 1; }
    int StopLogRecord() override { return Tell("stop pull"), 1; }
    bool StartEventNotify() override { return false; }
    int SetPersonCard(PERSONEL_UNIT*, int, int* error) override {
        if (error) *error = -1;
        return 0;
    }
    int GetCardsPage(ZBJson*, ZBJson*, PERSONEL_UNIT*, uint32_t, uint32_t) override { return -1; }
    void SyncSchedules(std::string* result) override { *result = "connect failed"; }
    int OpenDoor(int, int*) override { return Tell("open door"), 0; }
    bool SyncUsers(ZBJson*, std::string* result) override { return *result = "connect failed", false; }
    bool DeleteCards(ZBJson*, std::string* result) override { return *result = "connect failed", false; }
    int ImportCardsFromDevice(int, int*) override { return 0; }
    int GetCardGroups(ZBJson*, PERSON_GROUP_UNIT*) override { return -1; }

protected:
    int AlarmLinkThread() override { return 0; }
    int LogPullThread() override { return 0; }

private:
    static DEVICE_UNIT Record(uint32_t id, uint32_t type) {
        DEVICE_UNIT r;
        r.ID = id;
        r.Type = type;
        return r;
    }
    void Tell(const char* what) {
        if (note_) note_(std::string(what) + " " + std::to_string(GetID()));
    }
    Note note_;
};
