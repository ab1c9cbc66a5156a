#pragma once
// The decisions of the display's decode loops and of the session's view
// settings, apart from decoding and drawing so that each is checked on its own.
//
// Sections: codecs and key frames / live-view delay / fast forward /
//           session view settings
#include <cstddef>
#include <cstdint>

struct ClientSession;

namespace netclient {

// ---- codecs and key frames ---------------------------------------------------------
inline constexpr uint8_t kCodecH264 = 96;
inline constexpr uint8_t kCodecH265 = 98;
inline constexpr uint8_t kCodecMJPEG = 26;

// Bytes of the display's input buffer for a codec (0: no decoder for it).
uint32_t InputBufferSize(uint8_t codec);

// A frame the decoder can start from after a gap: H.264 when its first NAL
// unit (after a 4-byte start code) is a sequence parameter set; H.265 when it
// carries a parameter set or an IRAP picture; MJPEG always.
bool IsKeyFrame(uint8_t codec, const uint8_t* data, size_t length);

// The frame rate the loops start with: outside 1..30 (and always for a remote
// replay) it is 30.
int ClampFrameRate(int rate, bool remoteReplay);

// ---- live-view delay -------------------------------------------------------------------
// The live loop's hold-back: with D delay frames it waits until D frames are
// queued again after the queue ran low, then plays on while at least 2 are
// queued; empty polls grow D by itself while it stays below half the rate.
class LiveDelay {
public:
    // Step 1: whether a frame may be taken now (queued = the conduit's count).
    bool MayTake(int delayFrames, uint32_t queued);
    // Steps 2/3: a poll that found nothing.
    void OnEmptyPoll() { ++misses_; }
    // Step 3 for a frame that was taken: the new delay frames.
    int OnFrame(int delayFrames, float clockRate);
    // The frame count left behind by the last get (used when D is 0).
    void SetLeft(uint32_t left) { left_ = left; }
    bool catchUp = true;

private:
    int misses_ = 0;
    int threshold_ = 2;
    uint32_t left_ = 0;
};

// ---- fast forward ---------------------------------------------------------------------
// Replay above speed 1 decodes each key frame and the first frames after it:
// a frame is dropped when the count before it exceeds 2 x (group / 2^speed),
// group being the length of the last group of pictures (30 at start).
class FastForward {
public:
    bool Keep(bool keyFrame, int speed);

private:
    int count_ = 0;
    int group_ = 30;
};

// ---- session view settings ------------------------------------------------------------------
// Live-view delay in ms for a bit rate (the automatic setting).
int DelayForBitRate(int bitRate);
// Stores a delay (0 off, > 0 ms, < 0 automatic) and its value in frames.
void SetLiveViewDelay(ClientSession& s, int ms);
// The stored delay, the automatic value, or -1 without a frame rate.
int GetLiveViewDelay(const ClientSession& s);
// -4..4 accepted (1), else refused (0).
int SetReplaySpeed(ClientSession& s, int speed);
void SpeedSlower(ClientSession& s);
void SpeedFaster(ClientSession& s);
// Pause on (remembering the mode unless keepMode), off, single step, play.
void SetPause(ClientSession& s, bool on, bool keepMode);
void StepFrame(ClientSession& s);
void Play(ClientSession& s);
// Seek to seconds (capped at the replay length); 0 when the length is 0.
int Seek(ClientSession& s, int seconds);
// The zoom level after a signed step.
int ZoomStep(ClientSession& s, int step);

}  // namespace netclient
