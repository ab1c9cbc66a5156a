// The sound players.
//
// Sections: common / replay player / live player
#include "netclient/audio/AVSound.h"

#include <algorithm>
#include <cstring>

#include "netclient/core/ClientSession.h"
#include "netclient/media/BufferConduit.h"
#include "platform/base/kernel.h"

namespace {
// Also bounds how late a play loop notices a stop while no audio arrives, since its flags are
// tested again after each wait for a frame.
constexpr uint32_t kWaitMs = 60;
constexpr uint32_t kRetryMs = 5;
// The largest even number that fits in 16 bits, so a full buffer still ends on a whole 16-bit
// sample.
constexpr size_t kMaxPcm = 65534;  // a decoded length is a 16-bit count
}  // namespace

// ---- common -------------------------------------------------------------------------

CAVSound::CAVSound() = default;

CAVSound::~CAVSound() { CAVSound::StopPlayer(); }

// The device is closed only after the join, because the thread may be inside wave_.Write until it
// has ended.
void CAVSound::StopPlayer() {
    RequestStop();
    Join();
    wave_.Close();
}

// The capacity bounds one incoming frame and is also what wave_.Open receives. channels is in and
// out: replayed PCM is forced to mono, so the wave format must be set from the value left here,
// not from the session's.
bool CAVSound::SetUpDecoder(int codec, int sampleRate, int& channels, bool live, uint32_t* capacity) {
    const uint32_t narrow = live ? 3096 : 1280;
    switch (codec) {
    case kAac: *capacity = 8192; return OpenAAC(sampleRate, channels) == 1;
    case kG722: *capacity = narrow; return OpenG722(sampleRate, channels) == 1;
    case kPcm:
        if (!live) {
            channels = 1;
            *capacity = 2500;
            return true;
        }
        *capacity = narrow;
        return Init(codec) == 1;
    default: *capacity = narrow; return Init(codec) == 1;
    }
}

void CAVSound::SetWaveFormat(int channels, int sampleRate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(sampleRate);
    f.wBitsPerSample = 16;
    // Two bytes for each channel's sample: stereo at 8000 Hz gives a block of 4 bytes and 32000
    // bytes a second.
    f.nBlockAlign = WORD(channels * 2);
    f.nAvgBytesPerSec = f.nBlockAlign * DWORD(sampleRate);
    wave_.SetFormat(&f);
}

// With a player frame of 1280 bytes, 3000 bytes of PCM go out as 1280, 1280 and 440. A refused
// piece is offered again every 5 ms, which ties the caller's pace to the device. Interrupted is
// virtual, so the same loop also gives up on silencing in the live player.
bool CAVSound::WritePcm(const uint8_t* pcm, size_t bytes) {
    const size_t frame = size_t(wave_.FrameBytes());
    // A frame size of 0 would make every piece empty and the loop endless, so the PCM is dropped
    // and counted as played.
    if (frame == 0) return true;
    for (size_t at = 0; at < bytes;) {
        const size_t n = std::min(frame, bytes - at);
        while (!wave_.Write(pcm + at, int(n))) {
            if (Interrupted()) return false;
            Sleep(kRetryMs);
        }
        at += n;
    }
    return true;
}

// ---- replay player ---------------------------------------------------------------------

int CAVSound::Thread() {
    ThreadStarted();
    if (!StopRequested() && session_ && conduit_) {
        const int codec = session_->audioCodec.load(), rate = session_->audioSampleRate.load();
        int channels = session_->audioChannels.load();
        uint32_t capacity = 0;
        if (SetUpDecoder(codec, rate, channels, false, &capacity)) {
            capacity_ = capacity;
            SetWaveFormat(channels, rate);
            // Without a device the frames are still taken, so that the
            // source is never held up by a player that cannot play.
            const bool playing = wave_.Open(int(capacity)) == 1;
            std::vector<uint8_t> frame(capacity), pcm(kMaxPcm);
            while (!StopRequested()) {
                uint32_t left = 0;
                FrameDesc desc;
                const uint32_t n = conduit_->WaitFrame(frame.data(), capacity, &left, &desc, kWaitMs);
                if (n == 0) continue;
                uint16_t out = 0;
                if (Decode(codec, frame.data(), int(n), pcm.data(), pcm.size(), &out) != 0 || out == 0) continue;
                // Frames are still decoded and written at full length, so the decoder state and
                // the pace of playing stay the same when the sound returns.
                if (session_->soundOn.load() == 0 || session_->speed.load() != 0) std::memset(pcm.data(), 0, out);
                if (playing) WritePcm(pcm.data(), out);
            }
        }
    }
    // Reached on every path, also when the session, conduit or decoder was lacking, so audioEnded
    // is set even if nothing was played.
    if (session_) session_->audioEnded = 1;
    if (conduit_) conduit_->Reset();
    wave_.Close();
    return 9;
}

// ---- live player ---------------------------------------------------------------------------

CSound_Static& CSound_Static::Instance() {
    static CSound_Static player;
    return player;
}

CSound_Static::CSound_Static() = default;

// The thread must be joined first: it holds playerLock_ and reads live_ during a play, and Cleanup
// takes that lock and frees the conduit.
CSound_Static::~CSound_Static() {
    CSound_Static::StopPlayer();
    Cleanup();
}

// The conduit is made before the lock is taken, so a failed Create leaves the former one in place.
// conduit_ is only a second pointer to what live_ owns.
bool CSound_Static::Init() {
    wake_.Reset();
    auto conduit = std::make_unique<CBufferConduit>();
    if (!conduit->Create(kLiveConduitBytes, 0, 8192, 1)) return false;
    std::lock_guard<std::mutex> lk(playerLock_);
    live_ = std::move(conduit);
    conduit_ = live_.get();
    return true;
}

CIConduit* CSound_Static::LiveConduit() { return live_.get(); }

// The wake is set under the lock because the thread resets it under the same lock; the end of an
// earlier play therefore cannot wipe out this one.
void CSound_Static::Play(ClientSession* session) {
    std::lock_guard<std::mutex> lk(playerLock_);
    session_ = session;
    current_ = session;
    wake_.Set();
}

// current_ is read without the lock, so a call for another session returns at once instead of
// waiting for a play. soundOff_ has to be set before locking, as the play being waited for holds
// the lock. session_ is compared again afterwards because a Play may have got in between.
void CSound_Static::Forget(const ClientSession* session) {
    if (!session || current_.load() != session) return;
    soundOff_ = 1;
    std::lock_guard<std::mutex> lk(playerLock_);
    if (session_ != session) return;
    session_ = nullptr;
    current_ = nullptr;
}

void CSound_Static::Cleanup() {
    std::lock_guard<std::mutex> lk(playerLock_);
    if (live_) live_->Release();
    live_.reset();
    conduit_ = nullptr;
}

// Unlike the base version it sets the wake event, since an idle thread sits in wake_.Wait; the
// stop is requested first so that the woken thread sees it.
void CSound_Static::StopPlayer() {
    RequestStop();
    wake_.Set();
    Join();
    wave_.Close();
}

// Runs with playerLock_ held by the caller and returns only when the play is over; the result
// tells Thread whether to play again, wait or end.
CSound_Static::PlayEnd CSound_Static::PlayOnce(std::vector<uint8_t>& frame, std::vector<uint8_t>& pcm) {
    // Clears the silencing that ended the previous play, which would otherwise end this one at its
    // first test.
    soundOff_ = 0;
    ClientSession* s = session_;
    if (!s || !live_) return PlayEnd::kFailed;
    const int codec = s->audioCodec.load(), rate = s->audioSampleRate.load();
    int channels = s->audioChannels.load();
    // Room for one second of PCM within limits: 8000 Hz mono gives 16000 bytes, while 48000 Hz
    // mono would need 96000 and is cut to 65534.
    pcm.resize(std::clamp<size_t>(size_t(rate) * size_t(channels) * 2, 8192, kMaxPcm));
    uint32_t capacity = 0;
    if (!SetUpDecoder(codec, rate, channels, true, &capacity)) return PlayEnd::kFailed;
    capacity_ = capacity;
    SetWaveFormat(channels, rate);
    if (!wave_.Open(int(capacity))) return PlayEnd::kFailed;
    frame.resize(capacity);
    for (;;) {
        uint32_t n = 0;
        while (n == 0) {
            if (soundOff_.load()) return PlayEnd::kSilenced;
            if (StopRequested()) return PlayEnd::kStopped;
            uint32_t left = 0;
            FrameDesc desc;
            n = live_->WaitFrame(frame.data(), capacity, &left, &desc, kWaitMs);
        }
        // Tested only once a frame has arrived; that frame is dropped, as the decoder in use was
        // set up for the old codec.
        if (s->audioCodec.load() != codec) return PlayEnd::kCodecChanged;
        uint16_t out = 0;
        if (Decode(codec, frame.data(), int(n), pcm.data(), pcm.size(), &out) == 0 && out > 0)
            WritePcm(pcm.data(), out);
    }
}

int CSound_Static::Thread() {
    ThreadStarted();
    if (OpenAAC(16000, 1) != 1 || OpenG722(16000, 1) != 1) return 9;
    std::vector<uint8_t> frame, pcm;
    for (;;) {
        wake_.Wait();
        if (StopRequested()) break;
        PlayEnd end;
        {
            std::lock_guard<std::mutex> lk(playerLock_);
            playing_ = true;
            end = PlayOnce(frame, pcm);
            // Done before the lock is released, so a waiting Play or Forget goes on only after the
            // device and conduit are finished with.
            wave_.Close();
            if (live_) live_->Reset();
            // A new codec is played at once; any other end waits for the next Play.
            if (end != PlayEnd::kCodecChanged) wake_.Reset();
            playing_ = false;
        }
        if (end == PlayEnd::kStopped) break;
    }
    wave_.Close();
    return 9;
}
