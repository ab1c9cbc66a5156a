#pragma once
// The per-stream session behind an NQNET handle: the caller's ClientParam copy
// and every field that the sources, the display, the sound players, the event
// receiver and the device commands share.
//
// Threading: words written by one thread and read by another (the caller's
// settings, the state word, the stream description, replay control) are
// relaxed atomics: single words with no ordering between them, as the session
// view always treated them. The overlay data (motion regions, alarm mask,
// motion-grid areas, the motion-detection copy) is written by the event
// receiver and the device commands and read by the display under overlayLock.
//
// Sections: overlay data / source status seam / the session
#include <atomic>
#include <cstdint>
#include <mutex>

#include "netclient/NQNetClient.h"

class CIConduit;
class CAVDisplay;

// ---- overlay data ----------------------------------------------------------------
struct RegionRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One area of the motion grid: columns and rows of the grid, and whether it is
// drawn in the highlight colour (1) or the normal one.
struct MotionGridArea {
    int8_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t colourFlag = 0;
};
static_assert(sizeof(MotionGridArea) == 8);

struct ZoomRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Overlay mode bits.
inline constexpr uint32_t kOverlayMotionRegions = 1;  // the device's motion-detection areas
inline constexpr uint32_t kOverlayAlarmRegions = 2;   // reported regions, 32 x 24 space
inline constexpr uint32_t kOverlayMotionGrid = 4;     // the motion grid and its areas
inline constexpr uint32_t kOverlayGridAlarms = 8;     // reported regions in grid cells

// ---- source status seam -----------------------------------------------------------
// What the display's overlay asks of the session's stream source ("REC",
// "ALARM"). The source classes implement it.
class ISourceStatus {
public:
    virtual ~ISourceStatus() = default;
    // A normal recording is running, or the source's own record flag is set.
    virtual bool OverlayRecording() const = 0;
    virtual bool OverlayAlarmOut() const = 0;
};

// ---- the session ----------------------------------------------------------------------
struct ClientSession {
    template <typename T>
    using Word = std::atomic<T>;

    ClientSession() = default;
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    ClientParam param{};
    // The session's own address as the handle every notification carries.
    NQNET_HANDLE handle = nullptr;
    Word<int32_t> state{1};  // ClientState

    // Host and port parsed from the address (the device's command port).
    char host[512] = {};
    char path[256] = {};
    int32_t port = 554;

    // Frame queues: not owned here.
    CIConduit* videoQueue = nullptr;
    CIConduit* audioQueue = nullptr;
    CAVDisplay* display = nullptr;
    ISourceStatus* source = nullptr;

    Word<int32_t> localReplay{0};
    Word<int32_t> remoteReplay{0};

    // ---- stream description ----
    Word<int32_t> frameRate{25};
    // The stream's description named its frame rate (frameRate is not the default).
    Word<int32_t> frameRateKnown{0};
    Word<int32_t> bitRate{512};
    Word<uint8_t> videoCodec{0};
    Word<uint8_t> audioCodec{0};
    Word<int32_t> audioSampleRate{8000};
    Word<int32_t> audioChannels{1};
    Word<int32_t> audioBits{16};
    Word<int32_t> width{720};
    Word<int32_t> height{576};
    Word<int32_t> maxWidth{4096};  // replay: larger pictures are not drawn
    Word<int32_t> maxHeight{4096};

    // ---- display ----
    Word<int32_t> displayDelayMs{0};
    Word<int32_t> delayFrames{0};
    Word<int32_t> queuedFrames{0};
    Word<int32_t> hasPicture{0};
    Word<int32_t> inRender{0};
    Word<int32_t> windowWidth{0};
    Word<int32_t> windowHeight{0};
    Word<int32_t> verticalFlip{0};
    Word<int32_t> reopenDecoder{0};
    char snapshotPath[256] = {};  // guarded by the display's snapshot lock

    // ---- replay control ----
    Word<int32_t> speed{0};     // -4 .. 4
    Word<int32_t> playMode{0};  // 0 play, 1 hold, 2 paused
    Word<int32_t> savedPlayMode{0};
    Word<int32_t> stepRequest{0};
    Word<int32_t> seekPending{0};
    Word<int32_t> seekRequest{0};
    Word<int32_t> seekTargetSeconds{0};
    Word<int32_t> seekTargetMs{0};
    Word<int32_t> replayLength{0};
    Word<int32_t> replayPosition{0};
    Word<uint32_t> replayStartStamp{0};

    // ---- audio ----
    Word<int32_t> soundOn{0};
    Word<int32_t> audioEnded{0};

    // ---- overlay (guarded by overlayLock where not atomic) ----
    std::mutex overlayLock;
    Word<uint32_t> overlayMode{kOverlayAlarmRegions};
    Word<int32_t> gridRows{24};
    Word<int32_t> gridColumns{32};
    uint32_t alarmMask = 0;
    RegionRect regions[16];
    uint32_t regionTicks[16] = {};
    MotionGridArea gridAreas[8];
    MotionDetectInfo motionInfo{};  // the last block read from or saved to the device
    Word<int32_t> zoomRectShow{0};
    ZoomRect zoomRect;
    Word<int32_t> zoomLevel{0};
    Word<int32_t> zoomOn{0};

    // ---- stream start and session control (netclient/api) ----
    // The paths are written by the control calls before they arm a recording
    // and read by the receivers once it is armed.
    char recordPath[256] = {};
    char alarmRecordPath[256] = {};
    // Recording limits (ms; 0 = none) and their start tick counts.
    Word<uint32_t> recordStartTick{0};
    Word<uint32_t> recordDurationMs{0};
    Word<uint32_t> alarmStartTick{0};
    Word<uint32_t> alarmDurationMs{0};
    Word<int32_t> rotate180{0};
    // 1 the maker's RTSP server banner, 2 recorder monitor or replay URL, -1 an
    // address with its own path, 0 others.
    Word<int32_t> serverKind{0};
    Word<uint32_t> relayFlag{0};  // NQNET_ClientStart_Trans: ask the server for the channel
    Word<uint32_t> relayChannel{0};
    Word<int32_t> receiveRate{0};  // units of 1024 bit/s, written by the RTSP over TCP source
    Word<int32_t> rtcpActive{0};   // the receivers send RTCP receiver reports

    // ---- live sources (netclient/source) ----
    char hostCopy[512] = {};         // the host text before it was cut at its first '/'
    Word<uint32_t> streamTimeMs{0};  // time stamp of the newest video frame
    // The last RTCP sender report per track (SSRC as received, the middle 32
    // bits of its NTP time, the tick count of its arrival).
    struct SenderReport {
        Word<uint32_t> ssrc{0};
        Word<uint32_t> lsr{0};
        Word<uint32_t> tick{0};
    } senderReports[2];
    // Remote replay: the start time text, the position text, the record id.
    char replayStartTime[20] = {};
    char replayCurrentTime[20] = {};
    Word<int32_t> recordId{0};

    // ---- local replay (netclient/record/replay) ----
    // The replay words above serve it too: replayLength the total seconds,
    // replayPosition the current second, seekTargetSeconds and seekPending
    // the seek, seekRequest the picture shown after a seek in pause,
    // replayStartStamp the time stamp of the file's first indexed frame.
    char localFilePath[260] = {};
    uintptr_t localUserValue = 0;
    Word<int32_t> replayEnd{0};  // 1 while the file source waits at the end or has stopped
};

// ---- words of the caller's ClientParam that other threads change ----------------------
// The view flag and the video window are set by the caller's thread while the
// display reads them; both go through atomic references.
inline HWND SessionVideoWindow(ClientSession& s) {
    return std::atomic_ref<HWND>(s.param.videoWindow).load(std::memory_order_relaxed);
}
inline void SetSessionVideoWindow(ClientSession& s, HWND window) {
    std::atomic_ref<HWND>(s.param.videoWindow).store(window, std::memory_order_relaxed);
}
inline uint16_t SessionView(ClientSession& s) {
    return std::atomic_ref<uint16_t>(s.param.view).load(std::memory_order_relaxed);
}
inline void SetSessionView(ClientSession& s, uint16_t view) {
    std::atomic_ref<uint16_t>(s.param.view).store(view, std::memory_order_relaxed);
}
