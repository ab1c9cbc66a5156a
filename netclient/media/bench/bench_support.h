#pragma once
// What the display benchmarks share: CPU clocks, their arguments, the 1080p
// H.264 clip they feed, and ffmpeg's steady-state cost on it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"
#include "platform/ui/winuser.h"

namespace displaybench {

// CPU seconds (user and system) of RUSAGE_SELF or RUSAGE_CHILDREN.
inline double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// An H.264 clip of `seconds` at 25 frames per second (by default a 1920 x
// 1080 main stream at 4 Mbit/s), a key frame every two seconds, with its
// parameter sets and access unit delimiters in the stream, as cameras send it.
inline bool MakeClip(const std::string& path, int seconds, const std::string& size = "1920x1080", int kbps = 4000) {
    return nctest::Ffmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=25 -t " + std::to_string(seconds) +
                          " -c:v libx264 -preset veryfast -b:v " + std::to_string(kbps) +
                          "k -bf 0 -g 50 -pix_fmt yuv420p -x264-params repeat-headers=1 -bsf:v "
                          "h264_metadata=aud=insert " +
                          path);
}

// The clip's access units (empty when ffmpeg could not make it).
inline std::vector<std::vector<uint8_t>> ClipFrames(const std::string& path, int seconds) {
    std::printf("making a %d s 1080p clip with ffmpeg ...\n", seconds);
    std::fflush(stdout);
    if (!MakeClip(path, seconds)) return {};
    return nctest::AccessUnits(nctest::ReadBytes(path), false);
}

// A window of the benchmarks' own class, filled with the window colour.
inline HWND Window(DWORD style, HWND parent, int x, int y, int w, int h) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"NetclientBenchWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"NetclientBenchWindow", L"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// One H.264 stream at 25 frames per second: its session, queue and display
// on a window, with the Direct3D renderer or, as the client's live view,
// DirectDraw.
struct Stream {
    ClientSession session;
    CBufferConduit conduit;
    CAVDisplay display;
    std::atomic<uint64_t> refused{0};

    bool Open(HWND window, bool direct3d) {
        if (!conduit.Create(4194304, 0, 8192, 1)) return false;
        session.handle = &session;
        session.videoQueue = &conduit;
        session.videoCodec = netclient::kCodecH264;
        session.frameRate = 25;
        session.param.view = 1;
        session.param.tryRGBfirst = direct3d ? 1 : 0;
        session.param.videoWindow = window;
        display.Attach(&session);
        display.SetWindow(window);
        return display.OpenDecoder() && display.Start() == 0;
    }
    void Put(const std::vector<uint8_t>& frame, uint32_t stamp) {
        if (!conduit.Put(frame.data(), uint32_t(frame.size()), 1, stamp, 0)) ++refused;
    }
};

// ffmpeg's CPU seconds per frame on `frames` frames of the clip, one thread,
// `output` its output options, at steady state: its run over the first 25
// frames (process start, probing and decoder set-up, about 0.6 s) is
// subtracted from its run over the whole clip. The median of three such
// pairs: on a loaded machine one pair's difference can be far off. 0 when
// ffmpeg failed.
inline double FfmpegSteadyCpuPerFrame(const std::string& clip, size_t frames, const std::string& output,
                                      double* whole = nullptr, double* start = nullptr) {
    constexpr size_t kStartFrames = 25;
    auto run = [&](const std::string& limit, double* cpu) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const bool ok =
            std::system(("ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + clip + limit + " " + output)
                            .c_str()) == 0;
        *cpu = CpuSeconds(RUSAGE_CHILDREN) - before;
        return ok;
    };
    if (frames <= 2 * kStartFrames) return 0;
    std::vector<double> all(3), first(3), perFrame;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!run("", &all[i]) || !run(" -frames:v " + std::to_string(kStartFrames), &first[i])) return 0;
        if (all[i] > first[i]) perFrame.push_back((all[i] - first[i]) / (double(frames) - double(kStartFrames)));
    }
    if (perFrame.size() < 2) return 0;
    std::sort(perFrame.begin(), perFrame.end());
    std::sort(all.begin(), all.end());
    std::sort(first.begin(), first.end());
    if (whole) *whole = all[1];
    if (start) *start = first[1];
    return perFrame[perFrame.size() / 2];
}

}  // namespace displaybench
