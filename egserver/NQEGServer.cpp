// The exported interface: lifecycle, callbacks, sessions and the relay-mode
// source queries.
#include "egserver/NQEGServer.h"

#include <csignal>
#include <exception>
#include <new>
#include <vector>

#include <openssl/ssl.h>

#include "egserver/ActionContext.h"
#include "egserver/Client.h"
#include "egserver/HostBridge.h"
#include "egserver/OlderInterface.h"
#include "egserver/ServerCore.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RTSPClient.h"
#include "egserver/relay/SourceManager.h"
#if defined(KDX_HAVE_EGDEVICE)
#include "egserver/device/DeviceHost.h"
#endif

namespace nqeg {
// Called twice below: set-up stores the new core, close stores null.
void SetCore(ServerCore* core);
}

using nqeg::Core;

extern "C" {

int NQEGLibSetup() {
    // A repeated set-up keeps the existing core and reports success.
    if (Core()) return 1;
    if (OPENSSL_init_ssl(0, nullptr) != 1) return 0;
    // A peer that resets a TLS connection mid-write must not end the process.
    struct sigaction sa {};
    // The first call only reads the current action; a handler the host installed itself is left in
    // place, and just the default one, which ends the process, is replaced.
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
    nqeg::ClearOlderSessions();
    nqeg::ServerCore* core = Core();
    // The pointer is cleared before the delete, so that Core() no longer hands out the object
    // while it is being destroyed. Without a set-up core the delete of null does nothing, and
    // close still returns 0.
    nqeg::SetCore(nullptr);
    delete core;
    return 0;
}

int NQEGServerRun(NQEGServerConfig* config) {
    // -101 also stands for a library that was not set up; this is tested before the config
    // pointer.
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

int NQEGSetPlainMode(int enable) {
    if (!Core()) return NQEG_ERR_RUNNING;
    Core()->SetPlainMode(enable != 0);
    return 0;
}

// Bit n of the mask stands for command n: the list {2, 5} gives 4 | 32 = 36. Duplicates set the
// same bit again, and numbers outside 0 to 63 are skipped, since shifting a 64-bit value that far
// is undefined. A count of 0 yields an empty mask, which clears the earlier list.
int NQEGSetSharedCommands(const int* commands, int count) {
    if (!commands && count > 0) return NQEG_ERR_ARGUMENT;
    uint64_t mask = 0;
    for (int i = 0; i < count; ++i)
        if (commands[i] >= 0 && commands[i] < 64) mask |= uint64_t(1) << commands[i];
    nqeg::SetSharedCommands(mask);
    return 0;
}

int NQEGOutsideRequestLock(void (*work)(void*), void* arg) {
    if (work) OutsideRequestLock([&] { work(arg); });
    return 0;
}

int NQEGSetConnectionLimits(int perAddress, int idleMs) {
    if (!Core()) return NQEG_ERR_RUNNING;
    Core()->SetConnectionLimits(perAddress, idleMs);
    return 0;
}

int NQEGStopClient(CClient* client, int sourceId) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!client) return NQEG_ERR_ARGUMENT;
    // Knows must come first: the handle is dereferenced only after the client table has recognised
    // it. The protocol test then makes the downcast valid. An RTSP session is taken off its source
    // before StopClient ends it; a sourceId of -1 skips that step, and the result returned is
    // StopClient's alone.
    if (sourceId != -1 && Core()->Clients()->Knows(client) && client->AttachedProtocol() == nqeg::kProtocolRtsp)
        Core()->Sources()->RemoveClient(sourceId, static_cast<nqeg::CRTSPClient*>(client));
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
    if (!out) return NQEG_ERR_ARGUMENT;
    // A handle that never was a session, or one the host stopped (pooled, it
    // still holds its last connection's data), is not running.
    if (!Core()->Clients()->IsActive(client)) return NQEG_ERR_RUNNING;
    *out = *client->GetInfo();
    return 0;
}

uint32_t NQEGRequestPeerAddress() { return nqeg::RequestPeerAddress(); }

int NQEGGetClientBitRate(CClient* client, int* bitsPerSecond) {
    if (!Core() || !Core()->Running()) return NQEG_ERR_RUNNING;
    if (!bitsPerSecond) return NQEG_ERR_ARGUMENT;
    // Tested before the handle is dereferenced below, so a stale or null one must be turned away
    // here.
    if (!Core()->Clients()->IsActive(client)) return NQEG_ERR_RUNNING;
    *bitsPerSecond = client->GetBitRate();
    return 0;
}

int NQEGPostEventToClients(const char* text) {
    try {
        // With no core or a null text nothing is posted, and the result is still 0.
        if (Core() && text) Core()->PostEvent(text);
    } catch (const std::exception&) {
        // Out of memory: the text reaches fewer clients; the host's thread goes on.
    }
    return 0;
}

void NQEGSetLoginDuration(int) {}

namespace {
// Null both before set-up and while the server is stopped; the source exports below turn that into
// -101 and leave their out pointer unwritten.
nqeg::SourceManager* Sources() { return Core() && Core()->Running() ? Core()->Sources() : nullptr; }
}  // namespace

int NQEGStopSource(int id) {
    nqeg::SourceManager* m = Sources();
    return m ? m->Stop(id) : NQEG_ERR_RUNNING;
}

int NQEGGetSourceBitRate(int id, int* out) {
    nqeg::SourceManager* m = Sources();
    if (!m) return NQEG_ERR_RUNNING;
    // Starts at 0, so a query that fails without writing a value gives the caller 0. A null out is
    // allowed: the caller then gets only the result code.
    int v = 0;
    const int r = m->BitRate(id, &v);
    if (out) *out = v;
    return r;
}

int NQEGGetSourceClientCount(int id, int* out) {
    nqeg::SourceManager* m = Sources();
    if (!m) return NQEG_ERR_RUNNING;
    int v = 0;
    const int r = m->ClientCount(id, &v);
    if (out) *out = v;
    return r;
}

// The sessions themselves stay inside the library: out receives their count.
int NQEGGetSourceClient(int id, int, int* out) {
    nqeg::SourceManager* m = Sources();
    if (!m) return NQEG_ERR_RUNNING;
    std::vector<nqeg::CRTSPClient*> sessions;
    const int r = m->Clients(id, &sessions);
    // Any failure of the query is reported as a count of 0 with result -1, unlike the two exports
    // above, which pass the manager's own code through.
    if (out) *out = r == 0 ? int(sessions.size()) : 0;
    return r == 0 ? 0 : -1;
}

int NQEGGetSourceCount() {
    nqeg::SourceManager* m = Sources();
    // The count and the error share the return value, so a negative result means not running,
    // while 0 means running without sources.
    return m ? m->Count() : NQEG_ERR_RUNNING;
}

int NQEGSetSourceLimitedConn(int id, int limit) {
    nqeg::SourceManager* m = Sources();
    return m ? m->SetLimitedConn(id, limit) : NQEG_ERR_RUNNING;
}

// Fails for every id and leaves the info block untouched.
int NEGGetSourceInfo(int, void*) { return -1; }

}  // extern "C"
