// The alarm sound clip played through the platform's PlaySound on SDL's
// disk driver, which writes what the device plays to a file.
#include <thread>

#include "manager/controls/AlarmSoundClip.h"
#include "platform/base/paths.h"
#include "platform/media/tests/audio_support.h"

namespace {

using namespace audiotest;

const bool diskDriver = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return true;
}();

// A WAV file whose samples hold the bytes CR, LF and ^Z (a text-mode read
// would change or stop at them).
std::vector<int16_t> AwkwardSamples() {
    std::vector<int16_t> s = Ramp(2000, 3);
    for (size_t i = 0; i < s.size(); i += 7) s[i] = static_cast<int16_t>(0x0A0D);
    for (size_t i = 3; i < s.size(); i += 11) s[i] = 0x1A;
    return s;
}

TEST(AlarmSoundClip, LoadsRawBytesAndPlaysThemLooping) {
    const auto samples = AwkwardSamples();
    const auto image = WavImage(Pcm(8000), samples.data(), samples.size() * 2);
    const std::string wav = TempDir() + "/Bell.wav";
    WriteFile(wav, image.data(), image.size());

    AlarmSoundClip clip;
    ASSERT_EQ(clip.Load(kdx::UnmapPath(wav).c_str()), 1);
    EXPECT_EQ(clip.m_loaded, 1);
    ASSERT_EQ(clip.Size(), image.size());
    EXPECT_EQ(std::memcmp(clip.Data(), image.data(), image.size()), 0);

    const std::string out = PlayFile("alarm.raw");
    ASSERT_TRUE(clip.PlayLooping());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // A second load stops the playing sound before it reads: with nothing
    // playing, a no-stop request is accepted again.
    EXPECT_EQ(clip.Load(L"C:\\no\\such\\Sound\\Bell.wav"), 0);
    EXPECT_EQ(clip.m_loaded, 1);  // a failed load keeps the flag
    EXPECT_EQ(clip.Data(), nullptr);
    const auto played = FromFirstSound(ReadFile(out));
    ASSERT_GE(played.size(), 2 * samples.size());
    for (size_t i = 0; i < 2 * samples.size(); ++i) ASSERT_EQ(played[i], samples[i % samples.size()]) << "sample " << i;

    PlayFile("alarm2.raw");
    ASSERT_EQ(clip.Load(kdx::UnmapPath(wav).c_str()), 1);
    const auto* name = reinterpret_cast<LPCWSTR>(clip.Data());
    EXPECT_TRUE(PlaySoundW(name, nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    clip.Release();
    EXPECT_FALSE(clip.PlayLooping());
}

TEST(AlarmSoundClip, PathsThatDoNotFitOrFilesThatDoNotOpenFail) {
    AlarmSoundClip clip;
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'a') + L"\\Bell.wav";
    EXPECT_EQ(clip.Load(longPath.c_str()), 0);
    EXPECT_EQ(clip.Load(nullptr), 0);
    EXPECT_EQ(clip.m_loaded, 0);
    const std::string empty = TempDir() + "/empty.wav";
    WriteFile(empty, "", 0);
    EXPECT_EQ(clip.Load(kdx::UnmapPath(empty).c_str()), 1);  // an empty file loads; nothing plays
    EXPECT_EQ(clip.Size(), 0u);
    EXPECT_FALSE(clip.PlayLooping());
}

}  // namespace
