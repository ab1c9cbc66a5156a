// Without a sound device: SDL's dummy driver plays nowhere and records
// silence, but in real time, so that players pace themselves as they would.
#include "platform/media/tests/audio_support.h"

namespace {

using namespace audiotest;

const bool dummyDriver = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

TEST(DummyDriver, BuffersComeBackAtThePaceOfPlaying) {
    CallbackThread cb;
    HWAVEOUT h = nullptr;
    const WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, cb.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<char> data(16 * 320, 5);
    WAVEHDR headers[16]{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(QueueAll(h, headers, 16, data.data(), 320));  // 20 ms each
    ASSERT_TRUE(cb.WaitFor(MM_WOM_DONE, 16));
    // 320 ms of sound cannot be done in much less (a lower bound only).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    const auto done = cb.Notes(MM_WOM_DONE);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(done[i].lParam, reinterpret_cast<LPARAM>(&headers[i]));
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST(DummyDriver, CaptureDeliversSilence) {
    HWAVEIN h = nullptr;
    CallbackThread cb;
    const WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, cb.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<char> data(4 * 320, 9);
    WAVEHDR headers[4]{};
    ASSERT_TRUE(QueueAll(h, headers, 4, data.data(), 320));
    EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(cb.WaitFor(MM_WIM_DATA, 4));
    for (char c : data) ASSERT_EQ(c, 0);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace
