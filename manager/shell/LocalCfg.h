#pragma once
// The frame's block of local preview and alarm settings. The frame fills it
// from Data/config.ini [LocalCfg] at start; the local preview and alarm
// linkage panes edit it in place; the live view and the alarm chain read it.
// All of that happens on the user-interface thread, so it has no lock.
#include <cstdint>

struct LOCAL_CFG_UNIT {
    uint32_t recordLength = 0;       // minutes; nothing of the client fills it
    uint32_t alarmDuration = 30;     // "AlarmDuration"
    uint8_t alarmRecord = 0;         // "AlarmRecord"
    uint8_t alarmPopWindow = 0;      // "AlarmTamblinWindow"
    uint8_t alarmSound = 0;          // "AlarmSound"
    wchar_t snapshotPath[260] = {};  // "SnapshotPath"
    wchar_t alarmRecPath[260] = {};  // "AlarmRecPath"
    int priStreamGridLimit = 4;      // "PriStreamGridLimit"
};

// The process's one block (the frame's).
inline LOCAL_CFG_UNIT& TheLocalCfg() {
    static LOCAL_CFG_UNIT cfg;
    return cfg;
}
