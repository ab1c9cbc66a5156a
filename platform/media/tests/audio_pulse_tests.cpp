// Against a real sound server: a PulseAudio daemon started by the test as
// the user's own, with one null sink. What wave-out plays into the sink
// comes back through wave-in from the sink's monitor; a DirectSound buffer
// is lost when the daemon goes and restored when a new one is there.
#include <signal.h>
#include <sys/wait.h>

#include <cmath>

#include "platform/media/dsound.h"
#include "platform/media/tests/audio_support.h"
#include "tests/support/TestChild.h"

// What libpulse keeps of a connection whose server was killed under it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace {

using namespace audiotest;

class PulseDaemon {
public:
    PulseDaemon() {
        dir_ = TempDir() + "/pulse";
        std::filesystem::create_directories(dir_ + "/runtime");
        socket_ = dir_ + "/native";
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", (dir_ + "/runtime").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    ~PulseDaemon() { Stop(SIGTERM); }

    // True once the daemon answers on its socket.
    bool Start() {
        const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        std::vector<std::string> args = {
            "pulseaudio",          "-n",
            "--daemonize=no",      "--exit-idle-time=-1",
            "--log-target=stderr", "--log-level=error",
            "--load=" + protocol,  "--load=module-null-sink sink_name=kdxnull rate=8000 channels=1"};
        pid_ = kdx_test::StartChild("pulseaudio", args);
        if (pid_ < 0) return false;
        const std::string probe = "pactl -s unix:" + socket_ + " info >/dev/null 2>&1";
        for (int i = 0; i < 100; ++i) {
            if (std::system(probe.c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop(int sig) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// Power of one frequency in a signal (Goertzel), per sample.
double PowerAt(const std::vector<int16_t>& s, double hz, double rate) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double a = 0, b = 0;
    for (int16_t x : s) {
        const double c = x + k * a - b;
        b = a;
        a = c;
    }
    return (a * a + b * b - k * a * b) / static_cast<double>(s.size());
}

class Pulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        daemon_ = new PulseDaemon;
        ASSERT_TRUE(daemon_->Start()) << "pulseaudio did not start (Debian's pulseaudio and pulseaudio-utils)";
    }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }
    static PulseDaemon* daemon_;
};
PulseDaemon* Pulse::daemon_ = nullptr;

TEST_F(Pulse, WhatWaveOutPlaysComesBackFromTheSinkMonitor) {
    std::mutex mu;
    std::vector<int16_t> heard;
    std::atomic<bool> requeue{true};
    HWAVEIN in = nullptr;
    CallbackThread capture(0, [&](const Note& n) {
        if (n.msg != MM_WIM_DATA) return;
        auto* hdr = reinterpret_cast<WAVEHDR*>(n.lParam);
        {
            std::lock_guard lk(mu);
            const auto* s = reinterpret_cast<const int16_t*>(hdr->lpData);
            heard.insert(heard.end(), s, s + hdr->dwBytesRecorded / 2);
        }
        if (requeue) waveInAddBuffer(in, hdr, sizeof(WAVEHDR));
    });
    const WAVEFORMATEX f = Pcm(8000);
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, capture.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<char> inMemory(16 * 320);
    WAVEHDR inHeaders[16]{};
    ASSERT_TRUE(QueueAll(in, inHeaders, 16, inMemory.data(), 320));
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // The record stream reaches the monitor some time after the start
    // returns (long on a busy machine): a tone played before would be missed.
    ASSERT_TRUE(capture.WaitFor(MM_WIM_DATA, 1)) << "the monitor delivered nothing";

    // 1.6 s of a 1 kHz tone in 16 buffers.
    std::vector<int16_t> tone(12800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
    CallbackThread playback;
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, playback.Id(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    WAVEHDR outHeaders[16]{};
    ASSERT_TRUE(QueueAll(out, outHeaders, 16, tone.data(), 1600));
    ASSERT_TRUE(playback.WaitFor(MM_WOM_DONE, 16));
    // The tail through the server: 15 more captured buffers of 20 ms.
    ASSERT_TRUE(capture.WaitFor(MM_WIM_DATA, capture.Notes(MM_WIM_DATA).size() + 15));
    requeue = false;
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    std::lock_guard lk(mu);
    ASSERT_GT(heard.size(), 8000u);
    const double tonePower = PowerAt(heard, 1000, 8000), otherPower = PowerAt(heard, 2500, 8000);
    EXPECT_GT(tonePower, 100 * otherPower) << "the 1 kHz tone did not come back";
    double energy = 0;
    for (int16_t s : heard) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / heard.size()), 1000) << "the monitor heard (almost) nothing";
}

TEST_F(Pulse, DirectSoundBufferLostWithTheServerIsRestoredWithTheNext) {
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Pcm(8000);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
    d.dwBufferBytes = 32000;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* buf = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &buf, nullptr), DS_OK);
    ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    daemon_->Stop(SIGKILL);
    DWORD status = 0;
    for (int i = 0; i < 500 && !(status & DSBSTATUS_BUFFERLOST); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(buf->GetStatus(&status), DS_OK);
    }
    ASSERT_TRUE(status & DSBSTATUS_BUFFERLOST);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(buf->Lock(0, 8000, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    EXPECT_EQ(buf->Restore(), DSERR_BUFFERLOST);  // no server yet

    ASSERT_TRUE(daemon_->Start());
    HRESULT restored = DSERR_BUFFERLOST;
    for (int i = 0; i < 100 && restored != DS_OK; ++i) {  // every 10 ms, as the replay writer does
        restored = buf->Restore();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(restored, DS_OK);
    ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The new server takes a moment (about two seconds) before it asks for samples.
    DWORD first = 0, later = 0;
    buf->GetCurrentPosition(&first, nullptr);
    for (int i = 0; i < 1000 && later == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        buf->GetCurrentPosition(&later, nullptr);
    }
    EXPECT_NE(first, later) << "the restored buffer does not play";
    ASSERT_EQ(buf->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    buf->Release();
    ds->Release();
}

}  // namespace
