// Decisions of the display loops and the session's view settings.
//
// Sections: codecs and key frames / live-view delay / fast forward /
//           session view settings
#include "netclient/media/DisplayRules.h"

#include <algorithm>

#include "netclient/core/ClientSession.h"

namespace netclient {

// ---- codecs and key frames -------------------------------------------------------------

uint32_t InputBufferSize(uint8_t codec) {
    switch (codec) {
    case kCodecH264:
    case kCodecH265: return 1048576;
    case kCodecMJPEG: return 4194304;
    default: return 0;
    }
}

namespace {
// H.265 NAL unit types that let a decoder start: IRAP pictures (16..21) and
// the parameter sets in front of them (32..34).
bool IsHevcStartNal(uint8_t type) { return (type >= 16 && type <= 21) || (type >= 32 && type <= 34); }
}  // namespace

bool IsKeyFrame(uint8_t codec, const uint8_t* data, size_t length) {
    // The low five bits of the NAL header are its type: 0x67 & 0x1F = 7. Units after the first are
    // not looked at.
    if (codec == kCodecH264) return length > 4 && (data[4] & 0x1F) == 7;
    if (codec != kCodecH265) return true;
    // Every NAL unit of the access unit (start codes 00 00 01 or 00 00 00 01).
    for (size_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The H.265 type is in bits 1 to 6 of the byte after the start code: 0x40 gives 32,
            // 0x26 gives 19. A four-byte start code is matched at its second zero.
            if (IsHevcStartNal((data[i + 3] >> 1) & 0x3F)) return true;
            i += 2;
        }
    }
    return false;
}

int ClampFrameRate(int rate, bool remoteReplay) {
    if (remoteReplay || rate < 1 || rate > 30) return 30;
    return rate;
}

// ---- live-view delay ---------------------------------------------------------------------

bool LiveDelay::MayTake(int delayFrames, uint32_t queued) {
    if (delayFrames < 1) {
        catchUp = left_ > 1;
        return true;
    }
    if (queued > uint32_t(delayFrames)) {
        catchUp = true;
        threshold_ = 2;
        return true;
    }
    // With a delay of 5, a queue of 1 is refused and raises threshold_ to 5, so 2 to 4 are refused
    // too. At 5 a frame is taken, threshold_ falls back to 2, and 4, 3 and 2 then pass.
    if (queued >= uint32_t(threshold_)) {
        threshold_ = 2;
        return true;
    }
    ++misses_;
    catchUp = true;
    threshold_ = delayFrames;
    return false;
}

int LiveDelay::OnFrame(int delayFrames, float clockRate) {
    // Misses count from the last frame taken, refusals in MayTake included; the third adds a
    // frame. At a rate of 25 the growth ends at 13, as 12 is still below 12.5.
    if (misses_ > 2 && float(delayFrames) < clockRate / 2) ++delayFrames;
    misses_ = 0;
    return delayFrames;
}

// ---- fast forward -----------------------------------------------------------------------------

bool FastForward::Keep(bool keyFrame, int speed) {
    if (speed <= 1) return true;
    if (keyFrame) {
        // The count reached by now is the length of the group that ends here; at the start it is 0
        // and group_ keeps its 30.
        if (count_ > 0) group_ = count_;
        count_ = 1;
        return true;
    }
    // For a group of 30 at speed 2 the limit is 2 x (30 >> 2) = 14: the key frame and the next 14
    // frames are kept, the last 15 dropped.
    const bool keep = count_ <= 2 * (group_ >> speed);
    ++count_;
    return keep;
}

// ---- session view settings ---------------------------------------------------------------------

int DelayForBitRate(int bitRate) {
    if (bitRate <= 1048576) return 300;
    if (bitRate <= 2097152) return 500;
    if (bitRate <= 4194304) return 750;
    if (bitRate <= 8388608) return 1100;
    return 1500;
}

void SetLiveViewDelay(ClientSession& s, int ms) {
    const int fps = s.frameRate.load(std::memory_order_relaxed);
    if (ms == 0 || fps <= 0) {
        s.displayDelayMs = 0;
        s.delayFrames = 0;
        return;
    }
    s.displayDelayMs = ms;
    const int effective = ms < 0 ? DelayForBitRate(s.bitRate.load(std::memory_order_relaxed)) : ms;
    const int msPerFrame = 1000 / fps;
    // In whole milliseconds: 750 ms at 30 frames per second is 750 / 33 = 22 frames. A rate above
    // 1000 makes msPerFrame 0, which must not divide.
    s.delayFrames = msPerFrame > 0 ? effective / msPerFrame : 0;
}

int GetLiveViewDelay(const ClientSession& s) {
    if (s.frameRate.load(std::memory_order_relaxed) <= 0) return -1;
    const int ms = s.displayDelayMs.load(std::memory_order_relaxed);
    return ms < 0 ? DelayForBitRate(s.bitRate.load(std::memory_order_relaxed)) : ms;
}

int SetReplaySpeed(ClientSession& s, int speed) {
    if (speed < -4 || speed > 4) return 0;
    s.speed = speed;
    return 1;
}

void SpeedSlower(ClientSession& s) {
    if (s.speed.load() >= -3) s.speed.fetch_sub(1);
}

void SpeedFaster(ClientSession& s) {
    if (s.speed.load() <= 3) s.speed.fetch_add(1);
}

void SetPause(ClientSession& s, bool on, bool keepMode) {
    if (on) {
        if (!keepMode) {
            s.savedPlayMode = s.playMode.load();
            s.playMode = 2;
        }
        s.stepRequest = 1;
    } else {
        s.playMode = s.savedPlayMode.load();
    }
}

void StepFrame(ClientSession& s) {
    // savedPlayMode stays as it is, so SetPause off returns to the mode saved by the last pause.
    s.playMode = 2;
    s.stepRequest = 1;
}

void Play(ClientSession& s) { s.playMode = 0; }

int Seek(ClientSession& s, int seconds) {
    const int length = s.replayLength.load();
    if (length == 0) return 0;
    const int target = std::clamp(seconds, 0, length);
    s.seekTargetSeconds = target;
    s.replayPosition = target;
    s.seekPending = 1;
    // Modes 1 and 2 each need a request of their own besides seekPending; in other modes
    // seekPending alone marks the seek.
    if (s.playMode.load() == 1) s.seekRequest = 1;
    if (s.playMode.load() == 2) s.stepRequest = 1;
    return 1;
}

int ZoomStep(ClientSession& s, int step) {
    const int level = s.zoomLevel.load() + step;
    // Level 0 still counts as zoomed: from 2, a step of -2 gives 0 with zoomOn set, and only a
    // further step down clears it.
    if (level < 0) {
        s.zoomLevel = 0;
        s.zoomOn = 0;
    } else if (level <= 38) {
        s.zoomLevel = level;
        s.zoomOn = 1;
    } else {
        s.zoomLevel = 38;
    }
    return s.zoomLevel.load();
}

}  // namespace netclient
