#pragma once
// One media session of a device: what the client knows of a session of the
// media library that the device object opened for one of its streams.
#include <cstdint>

#include "netclient/NQNetClient.h"

class CIDevice;

struct DeviceSession {
    CIDevice* owner = nullptr;      // fixed for the session's life
    NQNET_HANDLE handle = nullptr;  // null: not connected
    int viewing = 0;                // renders into a window
    int recording = 0;              // NQNET_ClientStartRecord's result
    int alarmRecording = 0;
    int audio = 0;    // NQNET_ClientPlayAudio's result
    int talk = 0;     // NQNET_ClientStartTalk's result
    int autoPan = 0;  // the last pan-tilt-zoom command sent was the auto pan
    int stream = 0;   // 0 main, 1 sub, 2 third; kept across disconnects

    // What a disconnect forgets: everything but owner and stream number.
    void Clear() {
        handle = nullptr;
        viewing = recording = alarmRecording = audio = talk = autoPan = 0;
    }
};
