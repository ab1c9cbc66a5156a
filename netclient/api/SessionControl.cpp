// The calls that steer a running session: view and window, audio and talk,
// recordings and snapshots, picture transforms and zoom, the live-view delay,
// the motion-detection overlays and the stream information.
//
// Sections: view and window / audio and talk / recording and snapshot /
//           transforms and zoom / motion-detection overlays / stream
//           information / callback setters
#include <atomic>
#include <cstring>
#include <mutex>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/audio/AVSound.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"
#include "platform/base/kernel.h"

using netclient::SessionOf;
using netclient::StreamSession;

// ---- view and window ---------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientStartView(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    SetSessionView(*s, 1);
    return 1;
}

// Blocks until the display has left the render it is in, checking every 10 ms, so no picture from
// the old view is still being drawn on return. A call made from inside that render would wait for
// itself.
extern "C" NQNET_API int NQNET_ClientStopView(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    SetSessionView(*s, 0);
    // Pairs with the display, which raises inRender before it reads the view.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (s->inRender.load()) Sleep(10);
    return 1;
}

extern "C" NQNET_API int NQNET_ClientSetWnd(NQNET_HANDLE handle, HWND window) {
    StreamSession* s = SessionOf(handle);
    if (s && s->display) s->display->SetWindow(window);
    return 1;
}

extern "C" NQNET_API int NQNET_ClientRefreshWnd(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // Without a display there is nothing to redraw, and that counts as success.
    if (!s->display) return 1;
    return s->display->Refresh();
}

// ---- audio and talk -------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientPlayAudio(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // A replay has its own audio queue and needs only the soundOn flag. Live sessions go through
    // the single shared player, so starting sound for one takes the player away from another.
    if (!netclient::IsReplay(*s)) {
        // The player finishes its current play before it takes another session.
        CSound_Static& player = CSound_Static::Instance();
        player.Silence();
        player.Play(s);
    }
    s->soundOn = 1;
    return 1;
}

extern "C" NQNET_API int NQNET_ClientStopAudio(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // The flag drops first, before the sound already on its way is dealt with: in the shared
    // player for a live session, in the session's own queue for a replay.
    s->soundOn = 0;
    if (!netclient::IsReplay(*s))
        CSound_Static::Instance().Silence();
    else if (s->ownAudioConduit)
        s->ownAudioConduit->Reset();
    return 1;
}

extern "C" NQNET_API int NQNET_ClientIsAudioOpen(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s ? s->soundOn.load() : 0;
}

extern "C" NQNET_API int NQNET_ClientStartTalk(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    // Transport 2 is the one ChooseSource maps to the plain UDP source; talk is refused on it.
    if (!s || s->param.transport == 2) return 0;
    // A running talk ends before the new one is made. If the new one then fails, the session is
    // left with no talk and NQNET_ClientIsTalking returns 0.
    s->talk.reset();
    const netclient::TalkMaker maker = netclient::FindTalkMaker();
    if (!maker) return 0;
    auto talk = maker(*s);
    // Start must return exactly 1 here, unlike a source's Start, where 0 means success. A talk
    // that fails is destroyed on return and never reaches the session.
    if (!talk || talk->Start() != 1) return 0;
    s->talk = std::move(talk);
    return 1;
}

extern "C" NQNET_API void NQNET_ClientStopTalk(NQNET_HANDLE handle) {
    if (StreamSession* s = SessionOf(handle)) s->talk.reset();
}

extern "C" NQNET_API int NQNET_ClientIsTalking(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    // The pointer itself is the state: it is stored only after a successful Start and reset when
    // the talk stops.
    return s && s->talk ? 1 : 0;
}

// ---- recording and snapshot ----------------------------------------------------------------------

namespace {
// 30 minutes x 60 seconds x 1,000 = 1,800,000 ms.
constexpr uint32_t kMaxAlarmRecordMs = 1800000;

// Zero and negative seconds both give 0; 90 gives 90,000.
uint32_t SecondsToMs(int seconds) { return seconds > 0 ? uint32_t(seconds) * 1000u : 0u; }

// A path that fits the session's 256-byte field; a longer one would be cut
// into another path.
bool UsablePath(const char* path) { return path && *path && std::strlen(path) < sizeof(StreamSession::recordPath); }
}  // namespace

extern "C" NQNET_API int NQNET_ClientStartRecord(NQNET_HANDLE handle, const char* path, int seconds) {
    StreamSession* s = SessionOf(handle);
    if (!s || !s->sourceObject) return 0;
    netclient::ISessionSource& src = *s->sourceObject;
    // A recording that is already running is kept as it is: the call succeeds, but the new path
    // and duration are ignored.
    if (src.IsRecording()) return 1;
    if (!UsablePath(path)) return 0;
    // Path, start tick and duration are all written before StartRecord, so the source finds them
    // complete when it begins.
    std::memcpy(s->recordPath, path, std::strlen(path) + 1);
    s->recordStartTick = GetTickCount();
    s->recordDurationMs = SecondsToMs(seconds);
    return src.StartRecord();
}

extern "C" NQNET_API int NQNET_ClientStopRecord(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s || !s->sourceObject) return 0;
    // Stopping when nothing is being recorded counts as success, so a host may call this without
    // checking first.
    if (!s->sourceObject->IsRecording()) return 1;
    return s->sourceObject->StopRecord();
}

extern "C" NQNET_API int NQNET_ClientStartAlarmRecord(NQNET_HANDLE handle, const char* path, int seconds) {
    StreamSession* s = SessionOf(handle);
    if (!s || !s->sourceObject) return 0;
    netclient::ISessionSource& src = *s->sourceObject;
    // The tick count is an unsigned 32-bit number of milliseconds that wraps after about 49.7
    // days. The unsigned subtraction below still gives the right elapsed time across one wrap.
    const uint32_t now = GetTickCount();
    if (src.IsAlarmRecording()) {
        // The running recording is extended, never beyond 30 minutes from its start.
        const uint64_t end = uint64_t(now - s->alarmStartTick.load()) + SecondsToMs(seconds);
        // The new duration counts from the original start, not from now. With 600,000 ms elapsed,
        // 300 more seconds give 900,000; with 1,700,000 elapsed the sum is 2,000,000 and is cut to
        // 1,800,000. The sum is 64 bits wide so that it cannot wrap before the comparison.
        s->alarmDurationMs = uint32_t(end < kMaxAlarmRecordMs ? end : kMaxAlarmRecordMs);
        return 1;
    }
    // The path is checked only for a new recording; an extension keeps writing under the path it
    // began with.
    if (!UsablePath(path)) return 0;
    std::memcpy(s->alarmRecordPath, path, std::strlen(path) + 1);
    s->alarmStartTick = now;
    s->alarmDurationMs = SecondsToMs(seconds);
    return src.StartAlarmRecord();
}

extern "C" NQNET_API int NQNET_ClientStopAlarmRecord(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s || !s->sourceObject) return 0;
    if (!s->sourceObject->IsAlarmRecording()) return 1;
    return s->sourceObject->StopAlarmRecord();
}

extern "C" NQNET_API uint32_t NQNET_ClientSetRecordFlag(NQNET_HANDLE handle, uint32_t flag) {
    StreamSession* s = SessionOf(handle);
    if (!s || !s->sourceObject) return 0;
    s->sourceObject->SetRecordFlag(flag);
    return flag;
}

extern "C" NQNET_API int NQNET_ClientCapturePicture(NQNET_HANDLE handle, const char* path) {
    StreamSession* s = SessionOf(handle);
    // The display takes the picture, so a session that has none cannot deliver a snapshot.
    if (!s || !path || !*path || !s->display) return 0;
    return s->display->RequestSnapshot(path);
}

// ---- transforms and zoom ---------------------------------------------------------------------------

extern "C" NQNET_API void NQNET_ClientRotate180(NQNET_HANDLE handle, int on) {
    if (StreamSession* s = SessionOf(handle)) s->rotate180 = on;
}

extern "C" NQNET_API void NQNET_ClientVerticalFlip(NQNET_HANDLE handle, int on) {
    if (StreamSession* s = SessionOf(handle)) s->verticalFlip = on;
}

extern "C" NQNET_API void NQNET_ClientSetZoomStep(NQNET_HANDLE handle, int step) {
    // Sets the level outright, while NQNET_EptzZoom changes it by a delta through ZoomStep.
    // InitSession starts it at -1.
    if (StreamSession* s = SessionOf(handle)) s->zoomLevel = step;
}

extern "C" NQNET_API int NQNET_ClientGetZoomStep(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    return s ? s->zoomLevel.load() : 0;
}

extern "C" NQNET_API int NQNET_EptzZoom(NQNET_HANDLE handle, int delta) {
    StreamSession* s = SessionOf(handle);
    return s ? netclient::ZoomStep(*s, delta) : 0;
}

extern "C" NQNET_API void NQNET_SetLocalRect(NQNET_HANDLE handle, int left, int top, int right, int bottom) {
    StreamSession* s = SessionOf(handle);
    if (!s) return;
    // The four edges change together under the lock, so a reader that holds it cannot see a mix of
    // the old and the new rectangle.
    std::lock_guard<std::mutex> lk(s->overlayLock);
    s->zoomRect = ZoomRect{left, top, right, bottom};
}

extern "C" NQNET_API void NQNET_ShowLocalRect(NQNET_HANDLE handle, int show) {
    if (StreamSession* s = SessionOf(handle)) s->zoomRectShow = show;
}

// A positive ms is the delay itself, zero switches the delay off, and a negative value has it
// worked out from the current bit rate.
extern "C" NQNET_API void NQNET_SetLiveViewPerformance(NQNET_HANDLE handle, int ms) {
    StreamSession* s = SessionOf(handle);
    if (!s) return;
    const int fps = s->frameRate.load();
    // An unknown frame rate also switches the delay off; without this test the division below
    // could divide by zero.
    if (fps <= 0 || ms == 0) {
        s->displayDelayMs = 0;
        s->delayFrames = 0;
        return;
    }
    const int delay = ms > 0 ? ms : netclient::DelayForBitRate(s->bitRate.load());
    s->displayDelayMs = delay;
    // Above 1,000 frames per second a frame lasts less than a millisecond.
    const int msPerFrame = 1000 / fps;
    // At 25 frames per second a frame lasts 40 ms, so a delay of 200 ms is 5 frames. At 2,000
    // frames per second msPerFrame is 0 and the other branch gives 200 x 2,000 / 1,000 = 400,
    // multiplied in 64 bits to avoid overflow. The result is not updated when the frame rate
    // changes later.
    s->delayFrames = msPerFrame > 0 ? delay / msPerFrame : int(int64_t(delay) * fps / 1000);
}

extern "C" NQNET_API int NQNET_GetLiveViewPerformance(NQNET_HANDLE handle, int autoValue) {
    StreamSession* s = SessionOf(handle);
    // The error value is -1 because 0 is a valid answer, meaning no delay.
    if (!s) return -1;
    if (autoValue == 0) return s->displayDelayMs.load();
    if (s->frameRate.load() == 0) return -1;
    // This is the value that NQNET_SetLiveViewPerformance would choose for a negative ms. It is
    // only reported here, not applied.
    return netclient::DelayForBitRate(s->bitRate.load());
}

extern "C" NQNET_API void NQNET_SetRestoreFrame(NQNET_HANDLE handle, int frames) {
    // Replaces the frame count alone and leaves displayDelayMs as it was. A later
    // NQNET_SetLiveViewPerformance overwrites it.
    if (StreamSession* s = SessionOf(handle)) s->delayFrames = frames;
}

extern "C" NQNET_API void NQNET_SetVertBlank(NQNET_HANDLE, int) {}

// ---- motion-detection overlays ---------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientShowMDRegion(NQNET_HANDLE handle, int mode) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // NQNET_ClientShowMDGrid writes the same field, so the last of the two calls decides what is
    // shown.
    s->overlayMode = uint32_t(mode);
    return 1;
}

extern "C" NQNET_API void NQNET_ClientShowMDGrid(NQNET_HANDLE handle, int show, int rows, int columns) {
    StreamSession* s = SessionOf(handle);
    if (!s) return;
    if (show) {
        // The grid size is written before the mode, so the grid is not switched on with its old
        // size.
        s->gridRows = rows;
        s->gridColumns = columns;
        s->overlayMode = kOverlayMotionGrid;
    } else {
        // Hiding the grid clears the whole overlay mode, including one set through
        // NQNET_ClientShowMDRegion. The rows and columns keep their values.
        s->overlayMode = 0;
    }
}

extern "C" NQNET_API void NQNET_ClientSetEditMDInfo(NQNET_HANDLE handle, const void* regions) {
    StreamSession* s = SessionOf(handle);
    if (!s || !regions) return;
    // The caller passes no length, so the buffer must hold at least 64 bytes. The assertion stops
    // the build if the field's size changes, since hosts would then supply too little or too much.
    static_assert(sizeof s->gridAreas == 64);
    std::lock_guard<std::mutex> lk(s->overlayLock);
    std::memcpy(s->gridAreas, regions, sizeof s->gridAreas);
}

// ---- stream information ------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_GetClientParam(NQNET_HANDLE handle, ClientStreamInfo* info) {
    StreamSession* s = SessionOf(handle);
    if (!s || !info) return 0;
    // The values are read one by one, so a change in the stream during the call can give a mix of
    // old and new. Until something replaces them they are the session's starting values, not
    // measurements. Width, height and frame rate are narrowed to 16 bits, which holds up to
    // 65,535.
    info->width = uint16_t(s->width.load());
    info->height = uint16_t(s->height.load());
    info->fps = uint16_t(s->frameRate.load());
    info->videoCodec = s->videoCodec.load();
    info->audioCodec = s->audioCodec.load();
    info->bitRate = uint32_t(s->bitRate.load());
    return 1;
}

extern "C" NQNET_API int NQNET_GetBitStreamInfo(NQNET_HANDLE handle, uint32_t* rate, uint32_t* other) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    // Either pointer may be null when the host does not want that value. The second value is
    // always reported as 0.
    if (rate) *rate = uint32_t(s->receiveRate.load());
    if (other) *other = 0;
    return 1;
}

// ---- callback setters --------------------------------------------------------------------------------
// Older hosts still set these; the library keeps nothing of them.

extern "C" NQNET_API void NQNET_SetRGBDataCallback(void*) {}
extern "C" NQNET_API void NQNET_SetDecodeCallBack(void*) {}
extern "C" NQNET_API void NQNET_SetCaptureCallBack(void*) {}
extern "C" NQNET_API void NQNET_SetDrawCallback(void*) {}
extern "C" NQNET_API void NQNET_SetAVCallback(void*) {}
// Returns 1 for any arguments, even a null handle, because it looks at none of them.
extern "C" NQNET_API int NQNET_ClientShowcallback(NQNET_HANDLE, uintptr_t, uintptr_t) { return 1; }
