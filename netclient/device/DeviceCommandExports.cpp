// The exports of the device commands: the session's, the alarm output and
// the door station's.
#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/ClientSession.h"
#include "netclient/device/DeviceCommands.h"
#include "netclient/device/DoorStationCommands.h"

namespace {
// Gives the device commands their C entry points: the opaque handle is cast back to a
// ClientSession and the call is passed to the netclient function that talks to the device. The
// cast checks nothing, so a handle must be null or point to a live session. Exports that work on a
// session answer 0 for null before the cast result is dereferenced. The door and record server
// exports take a host and port instead and need no session.
ClientSession* Session(NQNET_HANDLE h) { return static_cast<ClientSession*>(h); }

// The device's answer, then the session's source flag: with no session the
// result is 0 even after the device switched.
int AlarmOutput(NQNET_HANDLE session, const char* host, int port, int channel, const char* user, const char* password,
                int textMode, bool on) {
    // The device is asked before the session is looked at, so a null session does not stop the
    // switching.
    if (!netclient::AlarmOut(host, port, channel, user, password, textMode != 0, on ? 1 : 0) || !session) return 0;
    netclient::ISessionSource* source = netclient::SessionOf(session)->sourceObject.get();
    // A session without a source object also gives 0, although the device has switched by now.
    if (!source) return 0;
    // The setter runs only when the flag has to change. If the flag is already on, the result is 1
    // without a call; otherwise the setter's own result is returned.
    if (on) return source->IsAlarmOutOn() ? 1 : source->SetAlarmOutOn();
    return source->IsAlarmOutOn() ? source->SetAlarmOutOff() : 1;
}
}  // namespace

extern "C" {

// Each of the three pointers may be null; the values for those are dropped.
NQNET_API int NQNET_ClientGetVideoParam(NQNET_HANDLE session, uint8_t* first, uint8_t* second, uint8_t* third) {
    return session ? netclient::GetVideoCtrl(*Session(session), first, second, third) : 0;
}

// Mode 1 and mode 2 select operations of their own; other values fall back to the general set
// operation.
NQNET_API int NQNET_ClientSetVideoParam(NQNET_HANDLE session, uint8_t first, uint8_t second, uint8_t third, int mode) {
    return session ? netclient::SetVideoCtrl(*Session(session), first, second, third, mode) : 0;
}

NQNET_API int NQNET_ClientStopAlarm(NQNET_HANDLE session, int value) {
    return session ? netclient::StopAlarm(*Session(session), value) : 0;
}

NQNET_API int NQNET_ClientStartMD(NQNET_HANDLE session) { return session ? netclient::StartMD(*Session(session)) : 0; }

NQNET_API int NQNET_ClientStopMD(NQNET_HANDLE session) { return session ? netclient::StopMD(*Session(session)) : 0; }

// Null info is refused here because SaveMDInfo takes a reference. GetMDInfo takes the pointer and
// makes that check itself.
NQNET_API int NQNET_ClientSaveMDInfo(NQNET_HANDLE session, const MotionDetectInfo* info) {
    return session && info ? netclient::SaveMDInfo(*Session(session), *info) : 0;
}

NQNET_API int NQNET_ClientGetMDInfo(NQNET_HANDLE session, MotionDetectInfo* info) {
    return session ? netclient::GetMDInfo(*Session(session), info) : 0;
}

NQNET_API int NQNET_ClientSetKDXRecordServerUrl(const char* deviceHost, uint16_t devicePort, const char* deviceUser,
                                                const char* devicePassword, const char* serverHost, uint16_t serverPort,
                                                const char* ftpUser, const char* ftpPassword) {
    return netclient::SetRecordServerUrl(deviceHost, devicePort, deviceUser, devicePassword, serverHost, serverPort,
                                         ftpUser, ftpPassword);
}

NQNET_API int NQNET_ClientStartAlarmOut(NQNET_HANDLE session, const char* host, int port, int channel, const char* user,
                                        const char* password, int textMode) {
    return AlarmOutput(session, host, port, channel, user, password, textMode, true);
}

NQNET_API int NQNET_ClientStopAlarmOut(NQNET_HANDLE session, const char* host, int port, int channel, const char* user,
                                       const char* password, int textMode) {
    return AlarmOutput(session, host, port, channel, user, password, textMode, false);
}

NQNET_API int NQNET_ClientKDXKeepDoorOpen(const char* host, int port, char* text, int textLength, int get) {
    return netclient::KeepDoorOpen(host, port, text, textLength, get);
}

// Closing is door command 0 of the same DoorControl that NQNET_ClientKDXHoldDoor uses, so holding
// with door 0 makes the same call.
NQNET_API int NQNET_ClientKDXCloseDoor(const char* host, int port, const char* password) {
    return netclient::DoorControl(host, port, password, 0);
}

NQNET_API int NQNET_ClientKDXHoldDoor(const char* host, int port, const char* password, int door) {
    return netclient::DoorControl(host, port, password, door);
}

}  // extern "C"
