// The session exports of the device commands.
#include "netclient/NQNetClient.h"
#include "netclient/core/ClientSession.h"
#include "netclient/device/DeviceCommands.h"

namespace {
ClientSession* Session(NQNET_HANDLE h) { return static_cast<ClientSession*>(h); }
}  // namespace

extern "C" {

NQNET_API int NQNET_ClientGetVideoParam(NQNET_HANDLE session, uint8_t* first, uint8_t* second, uint8_t* third) {
    return session ? netclient::GetVideoCtrl(*Session(session), first, second, third) : 0;
}

NQNET_API int NQNET_ClientSetVideoParam(NQNET_HANDLE session, uint8_t first, uint8_t second, uint8_t third, int mode) {
    return session ? netclient::SetVideoCtrl(*Session(session), first, second, third, mode) : 0;
}

NQNET_API int NQNET_ClientStopAlarm(NQNET_HANDLE session, int value) {
    return session ? netclient::StopAlarm(*Session(session), value) : 0;
}

NQNET_API int NQNET_ClientStartMD(NQNET_HANDLE session) { return session ? netclient::StartMD(*Session(session)) : 0; }

NQNET_API int NQNET_ClientStopMD(NQNET_HANDLE session) { return session ? netclient::StopMD(*Session(session)) : 0; }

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

}  // extern "C"
