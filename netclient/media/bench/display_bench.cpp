// The display's cost on a 1080p H.264 stream at 25 frames per second, made by
// the ffmpeg command line: decoded, converted and drawn into a 640 x 360 tile
// of a headless window, in CPU time per frame, beside
// "ffmpeg -threads 1 -i clip -f null -" on the same clip in the same run
// (goal: at most 2.2 times its CPU per frame); then 16 such tiles fed in real
// time at once: total CPU and the frames that were not drawn. ffmpeg's cost
// per frame is taken at steady state: its run over the first second of the
// clip (the process start, probing and decoder set-up, about 0.6 s, and 25
// frames) is subtracted from its run over the whole clip (the median of three
// such pairs).
//
//   display_bench [--seconds N] [--tiles-seconds N]
//
// The last line is "ratio netclient_1080p_tile <ours / ffmpeg> goal 2.2"; a
// run in which the tile did not draw every frame, ffmpeg failed, or the 16
// tiles drew nothing prints no ratio and ends with 1.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/media/bench/bench_support.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"
#include "platform/ui/winuser.h"

using namespace std::chrono_literals;

namespace {
HWND Tile(int x, int y, int w, int h) { return displaybench::Window(WS_POPUP | WS_VISIBLE, nullptr, x, y, w, h); }

}  // namespace

int main(int argc, char** argv) {
    const int seconds = displaybench::Arg(argc, argv, "--seconds", 10);
    const int tileSeconds = displaybench::Arg(argc, argv, "--tiles-seconds", 4);
    TempDir dir;
    setenv("KDX_HOME", dir.str().c_str(), 1);
    const std::string clip = dir.str() + "/clip.h264";
    const auto frames = displaybench::ClipFrames(clip, seconds);
    if (frames.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const double n = double(frames.size());

    // ffmpeg's own decoding of the clip, one thread, without its start.
    constexpr size_t kStartFrames = 25;
    double ffmpegAll = 0, ffmpegStart = 0;
    const double ffmpegPerFrame =
        displaybench::FfmpegSteadyCpuPerFrame(clip, frames.size(), "-f null -", &ffmpegAll, &ffmpegStart);
    if (ffmpegPerFrame <= 0) {
        std::fprintf(stderr, "no ratio: ffmpeg could not decode the clip\n");
        return 1;
    }

    // One tile: every frame decoded, converted and drawn.
    double oursPerFrame = 0;
    {
        HWND tile = Tile(0, 0, 640, 360);
        displaybench::Stream s;
        if (!s.Open(tile, true)) {
            std::fprintf(stderr, "the display could not open\n");
            return 1;
        }
        const double before = displaybench::CpuSeconds(RUSAGE_SELF);
        for (size_t i = 0; i < frames.size(); ++i)
            while (!s.conduit.Put(frames[i].data(), uint32_t(frames[i].size()), 1, uint32_t(i * 40), 0))
                std::this_thread::sleep_for(2ms);
        const auto limit = std::chrono::steady_clock::now() + 120s;
        while (s.display.PicturesDrawn() < frames.size() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(2ms);
        oursPerFrame = (displaybench::CpuSeconds(RUSAGE_SELF) - before) / n;
        const uint64_t drawn = s.display.PicturesDrawn();
        s.display.Stop();
        DestroyWindow(tile);
        if (drawn < frames.size()) {
            std::fprintf(stderr, "no ratio: the tile drew %llu of %zu frames\n", (unsigned long long)drawn,
                         frames.size());
            return 1;
        }
    }

    // Sixteen tiles of a 4 x 4 grid, fed in real time.
    std::vector<std::unique_ptr<displaybench::Stream>> grid;
    std::vector<HWND> tiles;
    for (int i = 0; i < 16; ++i) {
        tiles.push_back(Tile(i % 4 * 480, i / 4 * 270, 480, 270));
        grid.push_back(std::make_unique<displaybench::Stream>());
        if (!grid.back()->Open(tiles.back(), true)) return 1;
    }
    const size_t fed = std::min(frames.size(), size_t(tileSeconds) * 25);
    const double before = displaybench::CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < fed; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        for (auto& s : grid) s->Put(frames[i], uint32_t(i * 40));
    }
    std::this_thread::sleep_for(1s);  // what is still queued gets its chance
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = displaybench::CpuSeconds(RUSAGE_SELF) - before;
    uint64_t drawn = 0, refused = 0;
    for (auto& s : grid) {
        s->display.Stop();
        drawn += s->display.PicturesDrawn();
        refused += s->refused.load();
    }
    for (HWND t : tiles) DestroyWindow(t);
    const uint64_t total = fed * 16;

    std::printf("clip: %zu frames of 1920x1080 H.264 at 25 fps (%.1f MB)\n", frames.size(),
                double(nctest::ReadBytes(clip).size()) / 1e6);
    std::printf(
        "ffmpeg -threads 1 -f null: %.2f ms CPU per frame at steady state (medians: %.2f s for the whole "
        "clip, %.2f s for its start and first %zu frames)\n",
        ffmpegPerFrame * 1000, ffmpegAll, ffmpegStart, kStartFrames);
    std::printf("one 640x360 tile (decode, convert, draw): %.2f ms CPU per frame\n", oursPerFrame * 1000);
    std::printf(
        "16 tiles, %zu frames each in real time: %.2f s CPU in %.2f s (%.0f%% of one core), "
        "%llu of %llu frames drawn, %llu dropped (%llu refused by full queues)\n",
        fed, cpu, wall, 100 * cpu / wall, (unsigned long long)drawn, (unsigned long long)total,
        (unsigned long long)(total - drawn), (unsigned long long)refused);
    if (drawn == 0) {
        std::fprintf(stderr, "no ratio: the 16 tiles drew none of %llu frames\n", (unsigned long long)total);
        return 1;
    }
    std::printf("ratio netclient_1080p_tile %.2f goal 2.2\n", oursPerFrame / ffmpegPerFrame);
    return 0;
}
