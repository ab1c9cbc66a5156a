// Remote replay sessions: the start export (the session's source chosen by
// transport and device kind; the file server's source registered here) and
// the calls that steer a running replay.
#include <cstring>
#include <memory>
#include <new>

#include "netclient/NQNetClient.h"
#include "netclient/api/SourceAdapter.h"
#include "netclient/api/StreamSession.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/record/remote/AVSourceFsTcp.h"

using netclient::SessionOf;
using netclient::StreamSession;

namespace {

const bool g_registered = [] {
    netclient::RegisterSourceMaker(netclient::SourceClass::kFileServerTcp,
                                   &netclient::MakeAdaptedSource<CAVSource_FS_TCP>);
    return true;
}();

// A time text fits the session's 20-byte fields with room to spare (at most
// 18 characters); a longer one is refused rather than cut to another time.
bool FitsTimeField(const char* text) { return text && std::strlen(text) <= 18; }

StreamSession* RemoteSession(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s && s->remoteReplay.load() ? s : nullptr;
}

}  // namespace

extern "C" NQNET_API NQNET_HANDLE NQNET_ClientRemoteReplay(const ClientParam* param, const char* startTime, uint32_t,
                                                           int speedStep) {
    if (!param || !FitsTimeField(startTime)) return nullptr;
    auto s = std::unique_ptr<StreamSession>(new (std::nothrow) StreamSession());
    if (!s) return nullptr;
    netclient::InitSession(*s, *param);
    s->remoteReplay = 1;
    s->speed = speedStep;
    std::strcpy(s->replayStartTime, startTime);
    std::strcpy(s->replayCurrentTime, startTime);
    if (!netclient::CreateSource(*s) || s->sourceObject->Start() != 0) {
        if (s->sourceObject) s->sourceObject->Close();
        return nullptr;
    }
    return s.release();
}

extern "C" NQNET_API int NQNET_ClientRemoteReplaySpeed(NQNET_HANDLE handle, int step) {
    StreamSession* s = RemoteSession(handle);
    if (!s || step < -4 || step > 4) return 0;
    if (s->sourceObject) s->sourceObject->SetSpeed(step);
    return netclient::SetReplaySpeed(*s, step);
}

extern "C" NQNET_API int NQNET_ClientRemoteReplayPause(NQNET_HANDLE handle, int pause) {
    StreamSession* s = RemoteSession(handle);
    if (!s) return 0;
    s->playMode = pause ? 1 : 0;
    return 1;
}

extern "C" NQNET_API int NQNET_ClientRemoteReplayStepByStep(NQNET_HANDLE handle) {
    StreamSession* s = RemoteSession(handle);
    if (!s) return 0;
    netclient::StepFrame(*s);
    return 1;
}

extern "C" NQNET_API int NQNET_ClientRemoteReplayUpdateTime(NQNET_HANDLE handle, const char* time) {
    StreamSession* s = RemoteSession(handle);
    if (s && FitsTimeField(time)) std::strcpy(s->replayStartTime, time);
    return 0;
}
