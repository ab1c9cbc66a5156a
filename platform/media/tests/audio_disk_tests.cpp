// Wave audio, DirectSound and PlaySound on SDL's disk driver, which writes
// what a device plays to a file and reads what it records from another, in
// real time.
#include <algorithm>

#include "platform/media/dsound.h"
#include "platform/media/tests/audio_support.h"
#include "platform/media/wave_file.h"

namespace {

using namespace audiotest;

// Plays known 16-bit ramps through the wave, DirectSound and PlaySound calls and compares the raw
// file the device wrote with them, sample by sample; capture runs the other way, from a prepared
// input file. The driver is chosen in a namespace-scope initialiser, so it is set before a test
// opens a device. Each playing test that checks its output calls PlayFile before opening and reads
// that path back at the end. Completion arrives as messages on a CallbackThread, so tests wait for
// a count of messages before they look at the notes.
const bool diskDriver = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return true;
}();

TEST(WaveOut, WavFileComesOutSampleExactWithBuffersReturnedInOrder) {
    // A one-second WAV file, read back through the file reader.
    const auto samples = Ramp(8000);
    const WAVEFORMATEX f = Pcm(8000);
    const std::string wavPath = TempDir() + "/ramp.wav";
    const auto image = WavImage(f, samples.data(), samples.size() * 2);
    WriteFile(wavPath, image.data(), image.size());
    const auto file = ReadFile(wavPath);
    kdx::media::WaveImage wav;
    ASSERT_TRUE(kdx::media::ParseWave(file.data(), file.size(), &wav));
    ASSERT_EQ(wav.bytes, 16000u);

    const std::string out = PlayFile("waveout.raw");
    CallbackThread cb(100);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &wav.format, cb.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    WAVEHDR headers[16]{};
    // 16 buffers of 1000 bytes cover the 16000 bytes exactly; at 8000 samples of 2 bytes a second
    // each lasts 62.5 ms.
    ASSERT_TRUE(QueueAll(h, headers, 16, const_cast<uint8_t*>(wav.samples), 1000));
    // These three calls count on the queue still playing: buffer 3 starts 187.5 ms in and buffer
    // 15 is the last. Each refusal must also leave the queue untouched, or the order and the
    // samples checked below would differ.
    EXPECT_EQ(waveOutWrite(h, &headers[3], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(h, &headers[15], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);

    ASSERT_TRUE(cb.WaitFor(MM_WOM_DONE, 16));
    const auto done = cb.Notes(MM_WOM_DONE);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(done[i].lParam, reinterpret_cast<LPARAM>(&headers[i])) << "buffer " << i;
        EXPECT_EQ(done[i].wParam, reinterpret_cast<WPARAM>(h));
        // The mask leaves out the prepared flag, which is still set here because the header is
        // unprepared only on the next line.
        EXPECT_EQ(headers[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(cb.WaitFor(MM_WOM_CLOSE, 1));
    const auto all = cb.Notes();
    EXPECT_EQ(all.front().msg, MM_WOM_OPEN);  // posted before the thread had its queue
    EXPECT_EQ(all.back().msg, MM_WOM_CLOSE);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);

    const auto played = FromFirstSound(ReadFile(out));
    // The device may write on after the last buffer, so the file can be longer than the input;
    // what follows the ramp has to be pure silence.
    ASSERT_GE(played.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin()))
        << "the samples did not come out as written";
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(samples.size()), played.end(),
                            [](int16_t s) { return s == 0; }));
}

TEST(WaveOut, ResetGivesEveryQueuedBufferBackInOrder) {
    PlayFile("reset.raw");
    CallbackThread cb;
    HWAVEOUT h = nullptr;
    const WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, cb.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // Each buffer holds half a second and all of them 8 seconds, so the reset comes while nearly
    // everything is still waiting and the buffers return through it, not by being played.
    std::vector<char> data(16 * 8000, 1);
    WAVEHDR headers[16]{};
    EXPECT_EQ(waveOutWrite(h, &headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);  // no data
    for (int i = 0; i < 16; ++i) {
        headers[i].lpData = data.data() + i * 8000;
        headers[i].dwBufferLength = 8000;
        // The header has its data by now but is not prepared, so this write isolates the missing
        // prepare step; the one before the loop failed for want of data.
        if (i == 0) {
            EXPECT_EQ(waveOutWrite(h, &headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
        }
        ASSERT_EQ(waveOutPrepareHeader(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    // The flags are checked without waiting, since the reset must have taken every header off the
    // queue before it returns. The messages reach another thread and need the wait that follows.
    for (auto& hdr : headers) EXPECT_FALSE(hdr.dwFlags & WHDR_INQUEUE);
    ASSERT_TRUE(cb.WaitFor(MM_WOM_DONE, 16));
    const auto done = cb.Notes(MM_WOM_DONE);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(done[i].lParam, reinterpret_cast<LPARAM>(&headers[i]));
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, FormatsOutsidePcmAreRefused) {
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Pcm(8000);
    // 16-bit mono has frames of 2 bytes, so a block size of 4 contradicts the other fields.
    f.nBlockAlign = 4;
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    f = Pcm(8000, 1, 24);
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    // The good format is restored first, so that the device number, and then the callback kind, is
    // the only reason left to refuse.
    f = Pcm(8000);
    EXPECT_EQ(waveOutOpen(&h, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_NOTSUPPORTED);
    EXPECT_GE(waveOutGetNumDevs(), 1u);
}

TEST(WaveIn, CapturesEightKilohertzMonoFramesInOrder) {
    const auto input = Ramp(16000, 7);
    const std::string in = TempDir() + "/capture-in.raw";
    WriteFile(in, input.data(), input.size() * 2);
    // Has to be set before waveInOpen, as the driver takes its input path from the environment
    // when the device opens.
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);

    // A frame of 320 bytes is 160 samples or 20 ms. The 40 wanted frames take 6400 samples, well
    // within the 16000 of the input file.
    constexpr int kFrame = 320, kWanted = 40;
    std::mutex mu;
    std::vector<int16_t> got;
    std::vector<DWORD> recorded;
    // Atomic because the test thread clears it while the callback thread reads it.
    std::atomic<bool> requeue{true};
    HWAVEIN h = nullptr;
    // As the talk sender's capture thread: each full buffer is copied and handed back at once.
    CallbackThread cb(50, [&](const Note& n) {
        if (n.msg != MM_WIM_DATA) return;
        auto* hdr = reinterpret_cast<WAVEHDR*>(n.lParam);
        {
            std::lock_guard lk(mu);
            recorded.push_back(hdr->dwBytesRecorded);
            const auto* s = reinterpret_cast<const int16_t*>(hdr->lpData);
            got.insert(got.end(), s, s + hdr->dwBytesRecorded / 2);
        }
        // Only 16 buffers exist, so 40 data messages can arrive only if buffers are handed back
        // here. The handle is captured by reference because waveInOpen fills it after this lambda
        // is made.
        if (requeue) waveInAddBuffer(h, hdr, sizeof(WAVEHDR));
    });
    const WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, cb.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<char> memory(16 * kFrame);
    WAVEHDR headers[16]{};
    ASSERT_TRUE(QueueAll(h, headers, 16, memory.data(), kFrame));
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(cb.WaitFor(MM_WIM_DATA, kWanted));
    // Cleared before the reset, which returns the waiting buffers as data messages too: handing
    // those back would queue them again and keep waveInClose from succeeding.
    requeue = false;
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(cb.WaitFor(MM_WIM_CLOSE, 1));

    std::lock_guard lk(mu);
    // Only the first 40 buffers must be full; those returned by the reset may hold less.
    for (int i = 0; i < kWanted; ++i) EXPECT_EQ(recorded[i], DWORD(kFrame)) << "buffer " << i;
    ASSERT_GE(got.size(), size_t(kWanted * kFrame / 2));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + kWanted * kFrame / 2, input.begin()))
        << "the frames are not the input in order";
}

TEST(DirectSound, LoopingBufferPlaysOverAndOverFromItsCursor) {
    const std::string out = PlayFile("dsound.raw");
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    // SetFormat on the primary buffer below needs this level; with DSSCL_NORMAL it is refused.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC pd{};
    pd.dwSize = sizeof pd;
    pd.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);

    // Half a second of buffer in two halves, written through Lock.
    DSBUFFERDESC sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    sd.dwBufferBytes = 8000;
    sd.lpwfxFormat = &f;
    IDirectSoundBuffer* plain = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&sd, &plain, nullptr), DS_OK);
    IDirectSoundBuffer8* buf = nullptr;
    ASSERT_EQ(plain->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buf)), DS_OK);
    // The queried interface holds a reference of its own, so the buffer lives on through it.
    plain->Release();
    const auto pattern = Ramp(4000, 3);
    void *p1, *p2;
    DWORD n1, n2;
    // From byte 6000 only 2000 bytes remain before the end at 8000, so the other 2000 come as a
    // second part at the buffer's start. Each part therefore gets the pattern bytes of its own
    // offset: 6000 onwards in the first, 0 onwards in the second.
    ASSERT_EQ(buf->Lock(6000, 4000, &p1, &n1, &p2, &n2, 0), DS_OK);  // wraps
    EXPECT_EQ(n1, 2000u);
    EXPECT_EQ(n2, 2000u);
    std::memcpy(p1, reinterpret_cast<const uint8_t*>(pattern.data()) + 6000, n1);
    std::memcpy(p2, pattern.data(), n2);
    ASSERT_EQ(buf->Unlock(p1, n1, p2, n2), DS_OK);
    // Fills the gap from 2000 to 5999. The range does not wrap, so there is no second part.
    ASSERT_EQ(buf->Lock(2000, 4000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p2, nullptr);
    std::memcpy(p1, reinterpret_cast<const uint8_t*>(pattern.data()) + 2000, n1);
    ASSERT_EQ(buf->Unlock(p1, n1, p2, n2), DS_OK);
    int16_t elsewhere[2];
    EXPECT_EQ(buf->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);

    ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buf->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Until the play cursor went round twice.
    int wraps = 0;
    DWORD last = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wraps < 2 && std::chrono::steady_clock::now() < giveUp) {
        DWORD play = 0, write = 0;
        ASSERT_EQ(buf->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_LT(play, 8000u);
        // A cursor smaller than the one before has passed the end, as from 7900 to 100. Polling
        // every 10 ms, about 160 bytes of sound, is fine enough to notice each round of half a
        // second.
        if (play < last) ++wraps;
        last = play;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(wraps, 2);
    ASSERT_EQ(buf->Stop(), DS_OK);
    buf->Release();
    primary->Release();
    ds->Release();

    const auto played = FromFirstSound(ReadFile(out));
    ASSERT_GE(played.size(), 8000u);
    // Two rounds of the 4000-sample buffer make 8000 samples, so the index modulo 4000 also checks
    // the seam between rounds.
    for (size_t i = 0; i < 8000; ++i) ASSERT_EQ(played[i], pattern[i % 4000]) << "sample " << i;
}

TEST(DirectSound, PrimaryFormatNeedsPriorityAndBadBuffersAreRefused) {
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(44100, 2);
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    IDirectSoundBuffer8* as8 = nullptr;
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&as8)), E_NOINTERFACE);
    primary->Release();
    d.dwFlags = 0;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    // Less than one 4-byte frame of 16-bit stereo.
    d.dwBufferBytes = 2;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
    WAVEFORMATEX odd = Pcm(44100, 2, 24);
    d.lpwfxFormat = &odd;
    // A whole number of 6-byte frames (58800), so only the 24-bit format is left to object to.
    d.dwBufferBytes = 352800;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
    ds->Release();
}

TEST(PlaySound, MemoryImageLoopsUntilStopped) {
    const auto sound = Ramp(2000, 5);  // a quarter of a second
    const WAVEFORMATEX f = Pcm(8000);
    const auto image = WavImage(f, sound.data(), sound.size() * 2);
    const std::string out = PlayFile("playsound.raw");
    // With SND_MEMORY the name argument is the address of the image itself. The image has to
    // outlive the asynchronous sound, which plays until the null name below stops it.
    const auto* name = reinterpret_cast<LPCWSTR>(image.data());
    ASSERT_TRUE(PlaySoundW(name, nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT));
    // SND_NOSTOP gives way to the loop already playing; had it cut in, the comparison of three
    // unbroken loops would fail.
    EXPECT_FALSE(PlaySoundW(name, nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    // Until three loops have come out: the disk device writes in real time,
    // and a loaded machine gives its thread less than the wall clock's time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FromFirstSound(ReadFile(out)).size() < 3 * sound.size() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    const auto played = FromFirstSound(ReadFile(out));
    ASSERT_GE(played.size(), 3 * sound.size());
    for (size_t i = 0; i < 3 * sound.size(); ++i) ASSERT_EQ(played[i], sound[i % sound.size()]) << "sample " << i;

    // Synchronous: back once the sound has played.
    PlayFile("playsound-sync.raw");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PlaySoundW(name, nullptr, SND_MEMORY));
    // The sound lasts 250 ms, and the bound of 200 leaves some tolerance for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(PlaySound, WhatIsNoSoundIsRefused) {
    const auto sound = Ramp(100);
    const WAVEFORMATEX f = Pcm(8000);
    auto image = WavImage(f, sound.data(), sound.size() * 2);
    const auto* name = reinterpret_cast<LPCWSTR>(image.data());
    EXPECT_FALSE(PlaySoundW(name, nullptr, SND_MEMORY | SND_LOOP));  // looping needs SND_ASYNC
    // SND_NODEFAULT rules out a fallback sound, so an unresolved name has to show as failure.
    EXPECT_FALSE(PlaySoundW(L"SystemAsterisk", nullptr, SND_ASYNC | SND_NODEFAULT));
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk header
    // come before it.
    image[20] = 3;  // IEEE float
    EXPECT_FALSE(PlaySoundW(name, nullptr, SND_MEMORY | SND_ASYNC));
    const char junk[16] = "RIFX";
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<LPCWSTR>(junk), nullptr, SND_MEMORY | SND_ASYNC));
}

}  // namespace
