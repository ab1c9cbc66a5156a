#pragma once
// What the audio tests share: a callback thread with a message queue (as the
// wave classes of the programs have), PCM test signals, WAV images and the
// disk driver's files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/mmsystem.h"
#include "platform/ui/winuser.h"

namespace audiotest {

struct Note {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A thread that takes the device notifications from its queue. It starts
// its queue only after `startDelayMs`, as a thread that the caller starts
// right before waveOutOpen may; nothing may be lost meanwhile.
class CallbackThread {
public:
    using Handler = std::function<void(const Note&)>;
    explicit CallbackThread(int startDelayMs = 0, Handler handler = nullptr) : handler_(std::move(handler)) {
        thread_ = std::thread([this, startDelayMs] {
            tid_ = GetCurrentThreadId();
            std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs));
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != kEnd) {
                const Note n{m.message, m.wParam, m.lParam};
                if (handler_) handler_(n);
                std::lock_guard lk(mu_);
                notes_.push_back(n);
            }
        });
        while (!tid_) std::this_thread::yield();
    }
    ~CallbackThread() {
        while (!PostThreadMessageW(tid_, kEnd, 0, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        thread_.join();
    }
    DWORD_PTR Id() const { return tid_; }
    std::vector<Note> Notes(UINT msg = 0) {
        std::lock_guard lk(mu_);
        std::vector<Note> out;
        for (const auto& n : notes_)
            if (!msg || n.msg == msg) out.push_back(n);
        return out;
    }
    // Waits until `count` notes of `msg` arrived (false after `ms`).
    bool WaitFor(UINT msg, size_t count, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Notes(msg).size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    static constexpr UINT kEnd = WM_APP + 77;
    Handler handler_;
    std::mutex mu_;
    std::vector<Note> notes_;
    std::atomic<DWORD> tid_{0};
    std::thread thread_;
};

// Prepares `n` headers over consecutive `bytes`-sized parts of `memory` and
// queues them on the device (waveOutWrite / waveInAddBuffer).
inline ::testing::AssertionResult QueueAll(HWAVEOUT h, WAVEHDR* headers, int n, void* memory, DWORD bytes) {
    for (int i = 0; i < n; ++i) {
        headers[i].lpData = static_cast<LPSTR>(memory) + static_cast<size_t>(i) * bytes;
        headers[i].dwBufferLength = bytes;
        if (waveOutPrepareHeader(h, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveOutWrite(h, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return ::testing::AssertionFailure() << "buffer " << i << " not queued";
    }
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult QueueAll(HWAVEIN h, WAVEHDR* headers, int n, void* memory, DWORD bytes) {
    for (int i = 0; i < n; ++i) {
        headers[i].lpData = static_cast<LPSTR>(memory) + static_cast<size_t>(i) * bytes;
        headers[i].dwBufferLength = bytes;
        if (waveInPrepareHeader(h, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(h, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return ::testing::AssertionFailure() << "buffer " << i << " not queued";
    }
    return ::testing::AssertionSuccess();
}

inline WAVEFORMATEX Pcm(DWORD rate, WORD channels = 1, WORD bits = 16) {
    const WORD block = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits, 0};
}

// 16-bit samples that are never 0, so that where they start in a recording
// shows.
inline std::vector<int16_t> Ramp(size_t n, int seed = 1) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(((i * 37 + seed) % 20000) + 100);
    return s;
}

inline std::vector<uint8_t> WavImage(const WAVEFORMATEX& f, const void* data, size_t bytes) {
    std::vector<uint8_t> w;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    put32(static_cast<uint32_t>(4 + 8 + 16 + 8 + bytes));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    const auto* fb = reinterpret_cast<const uint8_t*>(&f);
    w.insert(w.end(), fb, fb + 16);
    tag("data");
    put32(static_cast<uint32_t>(bytes));
    const auto* db = static_cast<const uint8_t*>(data);
    w.insert(w.end(), db, db + bytes);
    return w;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const void* data, size_t bytes) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// A folder of its own for the test program's files.
inline std::string TempDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kdx-media-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) return std::string("/tmp");
        static std::string made = d;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return made;
    }();
    return dir;
}

// With SDL's disk driver: the file the next device opened writes.
inline std::string PlayFile(const std::string& name) {
    const std::string path = TempDir() + "/" + name;
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    return path;
}

// 16-bit samples of a recording from the first one that is not silence.
inline std::vector<int16_t> FromFirstSound(const std::vector<uint8_t>& raw) {
    std::vector<int16_t> s(raw.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), raw.data(), s.size() * 2);
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return std::vector<int16_t>(s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
}

}  // namespace audiotest
