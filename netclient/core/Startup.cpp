// NQNET_Startup, NQNET_Cleanup, NQNET_SetWaitTime and the session state word.
#include "log/ConsoleLog.h"
#include "netclient/NQNetClient.h"
#include "netclient/audio/AVSound.h"
#include "netclient/audio/VoiceCodec.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/media/Conduit.h"
#include "netclient/media/DisplayOverlay.h"
#include "platform/media/libloaderapi.h"
#include "socket/NQSockwire.h"

using namespace netclient;

extern "C" {

NQNET_API int NQNET_Startup(uint32_t /*value1*/, uint32_t /*value2*/, ClientNotifyCallback callback,
                            uint32_t /*value4*/) {
    ReadHostName();
    if (!OpenLibraryLog()) return 0;
    // The levelled console log stays quiet; nothing of the library raises it.
    g_consoleLog.level = 0;
    SetClientNotifyCallback(callback);
    CSound_Static& player = CSound_Static::Instance();
    // A second start-up keeps the running player and its live audio queue
    // (emptied): live sessions still hold the queue and write into it.
    if (player.IsRunning() && player.LiveConduit())
        player.LiveConduit()->Reset();
    else if (player.Init())
        player.Start();
    if (HMODULE d3d = LoadLibraryW(L"d3d9.dll")) {
        SetDirect3DPresent(true);
        FreeLibrary(d3d);
    } else {
        SetDirect3DPresent(false);
    }
    return CNQSockwire::InitSSL();
}

NQNET_API void NQNET_Cleanup(void) {
    CNQSockwire::CloseSSL();
    CSound_Static& player = CSound_Static::Instance();
    player.StopPlayer();
    player.Cleanup();
    CloseLibraryLog();
    ReleaseOverlayObjects();
    VoiceCodec::deleteInstance();
}

NQNET_API int NQNET_SetWaitTime(int connectTimeoutSeconds, int reconnectCount, int reconnectWait) {
    SetWaitTimes(connectTimeoutSeconds, reconnectCount, reconnectWait);
    return 1;
}

NQNET_API int NQNET_SetServerCookie(const char* cookie) { return SetOperatorCookie(cookie) ? 1 : 0; }

NQNET_API int NQNET_GetClientState(NQNET_HANDLE session) {
    if (!session) return 65535;
    return static_cast<ClientSession*>(session)->state.load();
}

}  // extern "C"
