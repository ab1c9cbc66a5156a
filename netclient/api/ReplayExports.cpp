// The local replay exports (a session over a file) and the replay speed
// calls of local and remote replay sessions.
//
// Sections: local replay / play state / speed
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/media/DisplayRules.h"

using netclient::SessionOf;
using netclient::StreamSession;

// ---- local replay -----------------------------------------------------------------------------------

extern "C" NQNET_API NQNET_HANDLE NQNET_OpenFile(const char* path, HWND window, uint32_t startSecond,
                                                 uint32_t userValue) {
    // A longer path would be cut into another file's name.
    if (!path || !*path || std::strlen(path) >= sizeof(ClientSession::localFilePath)) return nullptr;
    auto s = std::unique_ptr<StreamSession>(new (std::nothrow) StreamSession());
    if (!s) return nullptr;
    ClientParam param{};
    param.view = 1;
    param.videoWindow = window;
    // InitSession writes the live defaults for size, frame rate, bit rate and audio (720 by 576 at
    // 25 frames, for example), so the replay's own values must be set after it or they would be
    // overwritten.
    netclient::InitSession(*s, param);
    std::memcpy(s->localFilePath, path, std::strlen(path) + 1);
    // ChooseSource reads this flag inside CreateSource: while remoteReplay is zero it selects the
    // local file source and gives the session its own audio queue. It therefore has to be set
    // before CreateSource runs.
    s->localReplay = 1;
    s->audioChannels = 1;
    s->width = 1600;
    s->height = 1200;
    s->frameRate = 30;
    s->bitRate = 2048;
    s->audioSampleRate = 8000;
    s->localUserValue = userValue;
    if (startSecond != 0) {
        // The limit comes before the cast because a larger value would turn negative:
        // 3,000,000,000 becomes 2,147,483,647. The target and its flag are both in place before
        // the source starts.
        s->seekTargetSeconds = int32_t(std::min<uint32_t>(startSecond, INT32_MAX));
        s->seekPending = 1;
    }
    // CreateSource can fail before any source object exists, so the pointer is tested before
    // Close. The unique_ptr then frees the session.
    if (!netclient::CreateSource(*s) || s->sourceObject->Start() != 0) {
        if (s->sourceObject) s->sourceObject->Close();
        return nullptr;
    }
    // Ownership passes to the caller, who gives it back through NQNET_CloseFile or
    // NQNET_ClientStop.
    return s.release();
}

// A local replay ends as every session does.
extern "C" NQNET_API int NQNET_CloseFile(NQNET_HANDLE handle) { return NQNET_ClientStop(handle); }

extern "C" NQNET_API int NQNET_ReplayIsEnd(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s ? s->replayEnd.load() : 0;
}

extern "C" NQNET_API int NQNET_ReplaySeek(NQNET_HANDLE handle, uint32_t second) {
    StreamSession* s = SessionOf(handle);
    return s ? netclient::Seek(*s, int(std::min<uint32_t>(second, INT32_MAX))) : 0;
}

extern "C" NQNET_API uint32_t NQNET_ReplayCurTime(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // A position of 130 in a replay of 120 seconds is reported as 120. A negative length counts as
    // 0, which also keeps the upper bound of the clamp from falling below its lower bound.
    return uint32_t(std::clamp(s->replayPosition.load(), 0, std::max(s->replayLength.load(), 0)));
}

extern "C" NQNET_API uint32_t NQNET_ReplayTotalTime(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s ? uint32_t(std::max(s->replayLength.load(), 0)) : 0;
}

// ---- play state -----------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ReplayPause(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    s->playMode = 1;
    return 1;
}

extern "C" NQNET_API int NQNET_ReplayContinue(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    netclient::Play(*s);
    return 1;
}

extern "C" NQNET_API int NQNET_ReplayStepByStep(NQNET_HANDLE handle, int on, int keep) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    netclient::SetPause(*s, on != 0, keep != 0);
    return 1;
}

// ---- speed -------------------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_GetSpeed(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s ? s->speed.load() : 0;
}

extern "C" NQNET_API int NQNET_SetSpeed(NQNET_HANDLE handle, int step) {
    StreamSession* s = SessionOf(handle);
    // A step outside -4 to 4 is refused, not cut to the nearest limit: 5 returns 0 and leaves both
    // the source and the session as they were.
    if (!s || step < -4 || step > 4) return 0;
    // A remote replay asks its server for the new pace as well.
    if (s->remoteReplay.load() && s->sourceObject) s->sourceObject->SetSpeed(step);
    return netclient::SetReplaySpeed(*s, step);
}

extern "C" NQNET_API int NQNET_SpeedSlow(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    // At the slowest step the call returns 0 and changes nothing, so a host can tell that the
    // limit is reached. NQNET_SpeedFast does the same at 4.
    if (!s || s->speed.load() <= -4) return 0;
    netclient::SpeedSlower(*s);
    return 1;
}

extern "C" NQNET_API int NQNET_SpeedFast(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s || s->speed.load() >= 4) return 0;
    netclient::SpeedFaster(*s);
    return 1;
}

extern "C" NQNET_API int NQNET_SpeedNormal(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // Step 0 is the middle of the range and also the value InitSession gives a new session.
    s->speed = 0;
    return 1;
}
