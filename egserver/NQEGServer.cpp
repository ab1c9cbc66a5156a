// The exported interface: lifecycle, callbacks, sessions and the relay-mode
// source queries.
#include "egserver/NQEGServer.h"

#include <csignal>
#include <exception>
#include <new>

#include <openssl/ssl.h>

#include "egserver/Client.h"
#include "egserver/HostBridge.h"
#include "egserver/ServerCore.h"
#include "egserver/SharedRoutines.h"
#if defined(KDX_HAVE_EGDEVICE)
#include "egserver/device/DeviceHost.h"
#endif

namespace nqeg {
void SetCore(ServerCore* core);
}

using nqeg::Core;

extern "C" {

int NQEGLibSetup() {
    if (Core()) return 1;
    if (OPENSSL_init_ssl(0, nullptr) != 1) return 0;
    // A peer that resets a TLS connection mid-write must not end the process.
    struct sigaction sa {};
    if (sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    nqeg::ServerCore* core = new (std::nothrow) nqeg::ServerCore();
    if (!core) return 0;
    nqeg::SetCore(core);
#if defined(KDX_HAVE_EGDEVICE)
    kdx::device::SetHostNotifier(
        [](UINT message, WPARAM wParam, LPARAM lParam) { nqeg::NotifyHost(message, wParam, lParam); });
#endif
    RequestMutex();
    return 1;
}

int NQEGLibClose() {
    nqeg::ServerCore* core = Core();
    nqeg::SetCore(nullptr);
    delete core;
    return 0;
}

int NQEGServerRun(NQEGServerConfig* config) {
    if (!Core()) return NQEG_ERR_RUNNING;
    if (!config) return NQEG_ERR_ARGUMENT;
    return Core()->Run(*config);
}

int NQEGServerStop() {
    if (!Core()) return NQEG_ERR_RUNNING;
    return Core()->Stop();
}

int NQEGSetDataCallback(DataCallback cb) {
    nqeg::SetHostDataCallback(cb);
    return 0;
}

int NQEGSetCmdCallback(CmdCallback cb) {
    nqeg::SetHostCmdCallback(cb);
    return 0;
}

int NQEGSetMessageCallback(MessageCallback cb) {
#if defined(KDX_HAVE_EGDEVICE)
    kdx::device::SetHostMessageCallback(cb);
#else
    (void)cb;  // no device-side client is built in to call it
#endif
    return 0;
}

int NQEGSetLogFunction(NQEGLogFunction fn) {
    nqeg::SetHostLogFunction(fn);
    return 0;
}

int NQEGStopClient(CClient* client, int /*sourceId: no relay sources in TLS mode*/) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!client) return NQEG_ERR_ARGUMENT;
    return Core()->Clients()->StopClient(client);
}

int NQEGGetClientCount(int* count) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!count) return NQEG_ERR_ARGUMENT;
    *count = Core()->Clients()->ActiveCount();
    return 0;
}

int NQEGGetClientInfo(CClient* client, ClientInfo* out) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!client || !out || !Core()->Clients()->Knows(client)) return NQEG_ERR_ARGUMENT;
    *out = *client->GetInfo();
    return 0;
}

int NQEGGetClientBitRate(CClient* client, int* bitsPerSecond) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!client || !bitsPerSecond || !Core()->Clients()->Knows(client)) return NQEG_ERR_ARGUMENT;
    *bitsPerSecond = client->GetBitRate();
    return 0;
}

int NQEGPostEventToClients(const char* text) {
    try {
        if (Core() && Core()->Running() && text) Core()->Clients()->PostEvent(text);
    } catch (const std::exception&) {
        // Out of memory: the text reaches fewer clients; the host's thread goes on.
    }
    return 0;
}

void NQEGSetLoginDuration(int) {}

// The listener runs in TLS mode, so the relay holds no media sources: every
// id is unknown.
int NQEGStopSource(int) { return (Core() && Core()->Running()) ? -2 : NQEG_ERR_RUNNING; }

int NQEGGetSourceBitRate(int, int* out) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (out) *out = 0;
    return -1;
}

int NQEGGetSourceClientCount(int id, int* out) { return NQEGGetSourceBitRate(id, out); }
int NQEGGetSourceClient(int id, int, int* out) { return NQEGGetSourceBitRate(id, out); }
int NQEGGetSourceCount() { return (Core() && Core()->Running()) ? 0 : NQEG_ERR_RUNNING; }
int NQEGSetSourceLimitedConn(int, int) { return (Core() && Core()->Running()) ? -1 : NQEG_ERR_RUNNING; }
int NEGGetSourceInfo(int, void*) { return -1; }

}  // extern "C"
