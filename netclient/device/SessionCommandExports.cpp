// The exports of a session's pan-tilt-zoom, lens-correction, MAC and
// position commands, and the process-wide command result callback that the
// pan-tilt-zoom command reports to.
#include <atomic>

#include "netclient/NQNetClient.h"
#include "netclient/core/ClientSession.h"
#include "netclient/device/DeviceCommands.h"

namespace {
// Replaced by every export that takes one (also by null); read when a
// pan-tilt-zoom reply arrives, on the thread that sent the command.
std::atomic<CommandResultCallback> g_resultCallback{nullptr};

ClientSession* Session(NQNET_HANDLE h) { return static_cast<ClientSession*>(h); }

int Command(NQNET_HANDLE h, int code, const char* text) {
    return h ? netclient::DeviceCommand(*Session(h), code, text) : 0;
}
}  // namespace

extern "C" {

NQNET_API int NQNET_ClientPTZCtrl(NQNET_HANDLE session, int command, int value, CommandResultCallback callback) {
    g_resultCallback = callback;
    if (!session) return 0;
    int replyValue = -1;
    if (!netclient::PTZ(*Session(session), command, value, &replyValue)) return 0;
    if (CommandResultCallback cb = g_resultCallback.load()) cb(session, command, replyValue, 0);
    return 1;
}

NQNET_API int NQNET_ClientExportCorrectData(NQNET_HANDLE session, uint32_t) { return Command(session, 107, nullptr); }

NQNET_API int NQNET_ClientCheckZoom(NQNET_HANDLE session, const char* which) { return Command(session, 106, which); }

NQNET_API int NQNET_ClientCheckCorrectData(NQNET_HANDLE session, uint32_t, CommandResultCallback callback) {
    g_resultCallback = callback;
    return Command(session, 105, nullptr);
}

NQNET_API int NQNET_ClientClearCorrectData(NQNET_HANDLE session, uint32_t, CommandResultCallback callback) {
    g_resultCallback = callback;
    return Command(session, 104, nullptr);
}

NQNET_API int NQNET_ClientSetMac(NQNET_HANDLE session, const char* mac, CommandResultCallback callback) {
    g_resultCallback = callback;
    return Command(session, 102, mac);
}

NQNET_API int NQNET_ClientClearMac(NQNET_HANDLE session, CommandResultCallback callback) {
    g_resultCallback = callback;
    return Command(session, 103, nullptr);
}

NQNET_API void NQNET_SetCoverPosit(NQNET_HANDLE session, int a1, int a2, int a3, int a4, int a5, int a6) {
    if (session) netclient::SetPTZAdv7(*Session(session), a1, a2, a3, a4, a5, a6);
}

NQNET_API void NQNET_Set3DPosit(NQNET_HANDLE session, int a1, int a2, int a3, int a4) {
    if (session) netclient::SetPTZAdv9(*Session(session), a1, a2, a3, a4);
}

}  // extern "C"
