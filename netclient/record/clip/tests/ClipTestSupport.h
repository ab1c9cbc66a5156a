#pragma once
// What the clip tests share: a log of the clip callback's calls, ffprobe's
// view of an output, an H.264 clip cut into access units.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/core/tests/MediaTestSupport.h"

namespace cliptest {

using namespace std::chrono_literals;

struct Call {
    int code;
    int value;
    uintptr_t user;
};

// Every call of the clip callback, per clip handle.
class ClipLog {
public:
    ClipLog() {
        current_ = this;
        NQNET_SetClipCallback(&ClipLog::Callback);
    }
    ~ClipLog() {
        NQNET_SetClipCallback(nullptr);
        current_ = nullptr;
    }
    std::vector<Call> Calls(NQNET_HANDLE clip) {
        std::lock_guard<std::mutex> lk(lock_);
        std::vector<Call> out;
        for (const auto& [h, c] : calls_)
            if (h == clip) out.push_back(c);
        return out;
    }
    std::vector<int> Codes(NQNET_HANDLE clip) {
        std::vector<int> out;
        for (const Call& c : Calls(clip)) out.push_back(c.code);
        return out;
    }
    // The codes other than progress, in order.
    std::vector<int> Results(NQNET_HANDLE clip) {
        std::vector<int> out;
        for (const Call& c : Calls(clip))
            if (c.code != 0) out.push_back(c.code);
        return out;
    }
    bool WaitResults(NQNET_HANDLE clip, size_t n, std::chrono::milliseconds limit = 60s) {
        std::unique_lock<std::mutex> lk(lock_);
        return cv_.wait_for(lk, limit, [&] {
            size_t k = 0;
            for (const auto& [h, c] : calls_)
                if (h == clip && c.code != 0) ++k;
            return k >= n;
        });
    }

private:
    static void Callback(NQNET_HANDLE clip, int32_t code, int32_t value, uintptr_t user) {
        ClipLog* self = current_;
        if (!self) return;
        {
            std::lock_guard<std::mutex> lk(self->lock_);
            self->calls_.emplace_back(clip, Call{code, value, user});
        }
        self->cv_.notify_all();
    }
    static inline ClipLog* current_ = nullptr;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::pair<NQNET_HANDLE, Call>> calls_;
};

// ffprobe's entries of one stream ("v:0", "a:0") of a file, comma-separated
// in the order asked, frames counted.
inline std::string Probe(const std::string& file, const std::string& stream, const std::string& entries) {
    const std::string cmd = "ffprobe -v error -count_frames -select_streams " + stream +
                            " -show_entries stream=" + entries + " -of csv=p=0 '" + file + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

// ffmpeg decodes the whole file without an error message.
inline bool DecodesCleanly(const std::string& file) {
    const std::string cmd = "ffmpeg -hide_banner -nostdin -v error -i '" + file + "' -f null - 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) return false;
    }
    if (!out.empty()) ADD_FAILURE() << out;
    return out.empty();
}

// An H.264 clip (key frame every `gop` frames, parameter sets in front of
// each) cut into access units.
inline std::vector<std::vector<uint8_t>> H264Frames(const std::string& dir, int width, int height, int frames,
                                                    int gop) {
    const std::string file = dir + "/src_" + std::to_string(width) + "x" + std::to_string(height) + ".h264";
    EXPECT_TRUE(nctest::Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":rate=25 -frames:v " + std::to_string(frames) +
                               " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -bf 0 -g " + std::to_string(gop) +
                               " -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " + file));
    return nctest::AccessUnits(nctest::ReadBytes(file), false);
}

}  // namespace cliptest
