// PCM through a looping DirectSound buffer.
#include "netclient/audio/DirectSoundPlayer.h"

#include "netclient/media/BufferConduit.h"
#include "platform/base/kernel.h"
#include "platform/media/dsound.h"

namespace {
constexpr uint32_t kPassMs = 10;
// Bounds each wait for queued PCM, so that a stop is noticed while the queue is empty.
constexpr uint32_t kReadTimeoutMs = 20;

template <class T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}
}  // namespace

CDirectSound::CDirectSound() = default;

// The thread uses the sound buffer and the queue, so it is stopped before they are released.
CDirectSound::~CDirectSound() {
    Stop();
    ReleaseBuffers();
}

void CDirectSound::ReleaseBuffers() {
    if (queue_) queue_->Release();
    queue_.reset();
    ReleaseCom(secondary_);
    ReleaseCom(primary_);
    ReleaseCom(ds_);
}

// Must not run beside the thread, as it first releases the buffers in use. After a failure the
// objects already made stay in the members until the next ReleaseBuffers.
int32_t CDirectSound::Init(HWND window, int channels, int samplesPerSecond, int bitsPerSample) {
    ReleaseBuffers();
    HRESULT hr = DirectSoundCreate8(nullptr, &ds_, nullptr);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = ds_->SetCooperativeLevel(window, DSSCL_PRIORITY))) return hr;
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(hr = ds_->CreateSoundBuffer(&d, &primary_, nullptr))) return hr;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(samplesPerSecond);
    f.wBitsPerSample = WORD(bitsPerSample);
    f.nBlockAlign = WORD(bitsPerSample / 8 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    if (FAILED(hr = primary_->SetFormat(&f))) return hr;
    // Two seconds, rounded up to a multiple of 4 so that four segments fill the buffer exactly:
    // 8000 Hz mono at 16 bits gives 32000 bytes and segments of 8000.
    bufferSize_ = (f.nAvgBytesPerSec * 2 + 3) / 4 * 4;
    segmentSize_ = bufferSize_ / 4;
    d = DSBUFFERDESC{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    d.dwBufferBytes = bufferSize_;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(hr = ds_->CreateSoundBuffer(&d, &buffer, nullptr))) return hr;
    // The query takes a reference of its own, so the first interface is released whether or not it
    // succeeded.
    hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&secondary_));
    buffer->Release();
    if (FAILED(hr)) return hr;
    queue_ = std::make_unique<CBufferConduit>();
    if (!queue_->Create(bufferSize_, 0, 8192, 0)) return 1;
    writePos_ = 0;
    return 0;
}

bool CDirectSound::Write(const void* data, uint32_t length) { return queue_ && queue_->Put(data, length, 0, 0, 0); }

bool CDirectSound::IsPlaying() {
    DWORD status = 0;
    return secondary_ && SUCCEEDED(secondary_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void CDirectSound::RestoreIfLost() {
    DWORD status = 0;
    if (!secondary_ || FAILED(secondary_->GetStatus(&status)) || !(status & DSBSTATUS_BUFFERLOST)) return;
    while (secondary_->Restore() == DSERR_BUFFERLOST && !StopRequested()) Sleep(10);
}

// Lock hands back two parts when the range runs past the buffer's end, hence the loop over both.
// The new writePos_ may equal bufferSize_; Thread wraps it before the next fill.
bool CDirectSound::FillSegment() {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(secondary_->Lock(writePos_, segmentSize_, &p1, &n1, &p2, &n2, 0))) return false;
    // Half a second of stream at once: the buffer loops what it has meanwhile.
    for (auto [p, n] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
        if (!p || n == 0) continue;
        uint32_t rest = 0;
        // An empty queue keeps the thread here, with the segment locked, until PCM comes or a stop
        // is requested.
        while (queue_->Read(p, n, &rest, kReadTimeoutMs) == 0)
            if (StopRequested()) break;
    }
    secondary_->Unlock(p1, n1, p2, n2);
    writePos_ += segmentSize_;
    return true;
}

int CDirectSound::Thread() {
    ThreadStarted();
    if (!secondary_ || !queue_) return 0;
    while (!WaitForStop(kPassMs)) {
        DWORD play = 0, write = 0;
        if (FAILED(secondary_->GetCurrentPosition(&play, &write))) continue;
        // Both tests mean that at most one segment is left to play. With a buffer of 32000 and
        // segments of 8000, writePos_ 0 and play 24500 leave 7500 bytes up to the wrap, so it
        // fills; writePos_ 16000 and play 3000 leave 13000, so it waits.
        const bool behind = writePos_ < play && play - writePos_ >= 3 * segmentSize_;
        const bool ahead = writePos_ >= play && writePos_ - play <= segmentSize_;
        if (!behind && !ahead) continue;
        if (writePos_ == 0 || writePos_ >= bufferSize_) writePos_ = 0;
        RestoreIfLost();
        FillSegment();
        // Playing starts only after a segment has been filled, and a buffer found stopped later is
        // started again here.
        if (!IsPlaying()) secondary_->Play(0, 0, DSBPLAY_LOOPING);
    }
    return 0;
}
