// Nine live tiles on a real screen: a 1080p H.264 stream at 25 frames per
// second into each 640 x 360 tile of a 3 x 3 grid filling a 1920 x 1080
// window, through the whole path the operator client takes (decoding, the
// DirectDraw renderer, the window layer and the sdl display on a private
// Xvfb). Its cost is the CPU of this process and of the X server per frame
// drawn, at steady state, beside "ffmpeg -threads 1 -i clip -vf scale=640:360
// -f null -" decoding and scaling the same stream (goal: at most 1.2 times its
// CPU per frame). ffmpeg's cost per frame is taken at steady state: its run
// over the first second of the clip (process start, probing, decoder set-up)
// is subtracted from its run over the whole clip, the median of three such
// pairs; ours is measured after the
// tiles have run for two seconds.
//
//   tiles_bench [--seconds N]
//
// The last line is "ratio netclient_9_tiles_cpu <ours / ffmpeg> goal 1.2"; a
// run in which a tile drew too few frames, the screen did not show the
// pictures, or ffmpeg failed prints no ratio and ends with 1.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/media/bench/bench_support.h"
#include "platform/ui/sdl_display_loader.h"
#include "platform/ui/tests/xvfb_screen.h"
#include "platform/ui/winuser.h"

using namespace std::chrono_literals;

namespace {
constexpr int kTileW = 640, kTileH = 360, kTiles = 9;

// Another process's CPU seconds so far (user and system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::atof(f.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void Pump(std::chrono::steady_clock::time_point until) {
    MSG m;
    while (std::chrono::steady_clock::now() < until) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Distinct colours in a tile's part of the screen, sampled on a grid.
size_t ColoursIn(const uitest::Screen& s, int left, int top) {
    std::set<uint32_t> seen;
    for (int y = top + 4; y < top + kTileH - 4 && y < s.height; y += 7)
        for (int x = left + 4; x < left + kTileW - 4 && x < s.width; x += 7) seen.insert(s.At(x, y));
    return seen.size();
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = std::max(4, displaybench::Arg(argc, argv, "--seconds", 8));
    constexpr int kWarmSeconds = 2;
    TempDir dir;
    setenv("KDX_HOME", dir.str().c_str(), 1);
    if (!uitest::XvfbDisplay::Available()) {
        std::fprintf(stderr, "no ratio: Xvfb is not installed\n");
        return 1;
    }
    uitest::XvfbDisplay screen;
    if (!screen.Start(dir.path / "fb", 1920, 1080) || !kdx::ui::LoadSdlDisplay()) {
        std::fprintf(stderr, "no ratio: the X server or the sdl display did not start\n");
        return 1;
    }

    const int clipSeconds = seconds + kWarmSeconds + 1;
    const std::string clip = dir.str() + "/clip.h264";
    const auto frames = displaybench::ClipFrames(clip, clipSeconds);
    if (frames.empty()) {
        std::fprintf(stderr, "no ratio: ffmpeg could not make the clip\n");
        return 1;
    }

    // ffmpeg decoding and scaling the clip to the tile, one thread, without its start.
    const double ffmpegPerFrame = displaybench::FfmpegSteadyCpuPerFrame(
        clip, frames.size(), "-vf scale=" + std::to_string(kTileW) + ":" + std::to_string(kTileH) + " -f null -");
    if (ffmpegPerFrame <= 0) {
        std::fprintf(stderr, "no ratio: ffmpeg could not decode the clip\n");
        return 1;
    }

    // The grid in one window filling the screen, as the live view shows nine devices.
    HWND top = displaybench::Window(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 3 * kTileW, 3 * kTileH);
    std::vector<HWND> tiles;
    std::vector<std::unique_ptr<displaybench::Stream>> streams;
    for (int i = 0; i < kTiles; ++i) {
        tiles.push_back(
            displaybench::Window(WS_CHILD | WS_VISIBLE, top, i % 3 * kTileW, i / 3 * kTileH, kTileW, kTileH));
        streams.push_back(std::make_unique<displaybench::Stream>());
        if (!tiles.back() || !streams.back()->Open(tiles.back(), false)) {
            std::fprintf(stderr, "no ratio: a tile's display could not open\n");
            return 1;
        }
    }
    Pump(std::chrono::steady_clock::now() + 500ms);

    // Fed in real time from a thread of its own; this one pumps the window's messages.
    std::atomic<bool> feeding{true};
    const auto start = std::chrono::steady_clock::now();
    std::thread feeder([&] {
        for (size_t i = 0; i < frames.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
            for (auto& s : streams) s->Put(frames[i], uint32_t(i * 40));
        }
        feeding = false;
    });
    auto drawn = [&] {
        uint64_t n = 0;
        for (auto& s : streams) n += s->display.PicturesDrawn();
        return n;
    };
    Pump(start + std::chrono::seconds(kWarmSeconds));
    const double cpu0 = displaybench::CpuSeconds(RUSAGE_SELF), x0 = ProcessCpuSeconds(screen.Pid());
    const uint64_t drawn0 = drawn();
    const auto t0 = std::chrono::steady_clock::now();
    Pump(start + std::chrono::seconds(kWarmSeconds + seconds));
    const double cpu = displaybench::CpuSeconds(RUSAGE_SELF) - cpu0, xCpu = ProcessCpuSeconds(screen.Pid()) - x0;
    const uint64_t inWindow = drawn() - drawn0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uitest::Screen shot;
    const bool read = screen.Read(&shot);
    feeder.join();
    for (auto& s : streams) s->display.Stop();
    size_t plainTiles = 0;
    for (int i = 0; i < kTiles && read; ++i)
        if (ColoursIn(shot, i % 3 * kTileW, i / 3 * kTileH) < 32) ++plainTiles;
    DestroyWindow(top);
    kdx::ui::ShutdownLoadedSdlDisplay();

    const double expected = double(kTiles) * 25 * wall;
    const double oursPerFrame = inWindow ? (cpu + xCpu) / double(inWindow) : 0;
    std::printf("clip: %zu frames of 1920x1080 H.264 at 25 fps\n", frames.size());
    std::printf("ffmpeg -threads 1, decode and scale to %dx%d: %.2f ms CPU per frame at steady state\n", kTileW, kTileH,
                ffmpegPerFrame * 1000);
    std::printf(
        "9 tiles over %.1f s: %llu frames drawn of %.0f, this process %.2f s CPU (%.0f%% of a core), the X server "
        "%.2f s; %.2f ms CPU per frame\n",
        wall, (unsigned long long)inWindow, expected, cpu, 100 * cpu / wall, xCpu, oursPerFrame * 1000);
    if (inWindow < expected * 0.8) {
        std::fprintf(stderr, "no ratio: the tiles drew %llu of %.0f frames\n", (unsigned long long)inWindow, expected);
        return 1;
    }
    if (!read || plainTiles > 0) {
        std::fprintf(stderr, "no ratio: %zu tiles show no picture on the screen\n", read ? plainTiles : size_t(kTiles));
        return 1;
    }
    std::printf("ratio netclient_9_tiles_cpu %.2f goal 1.2\n", oursPerFrame / ffmpegPerFrame);
    return 0;
}
