// The display's cost on a 1080p H.264 stream at 25 frames per second, made by
// the ffmpeg command line: decoded, converted and drawn into a 640 x 360 tile
// of a headless window, in CPU time per frame, beside
// "ffmpeg -threads 1 -i clip -f null -" on the same clip in the same run
// (goal: at most 2.2 times its CPU per frame); then 16 such tiles fed in real
// time at once: total CPU and the frames that were not drawn. ffmpeg's cost
// per frame is taken at steady state: its run over the first second of the
// clip (the process start, probing and decoder set-up, about 0.6 s, and 25
// frames) is subtracted from its run over the whole clip.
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
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"
#include "platform/ui/winuser.h"

using namespace std::chrono_literals;

namespace {
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

HWND Tile(int x, int y, int w, int h) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"NetclientBenchTile";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"NetclientBenchTile", L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                           nullptr);
}

// One stream: its session, queue and display on a tile.
struct Stream {
    ClientSession session;
    CBufferConduit conduit;
    CAVDisplay display;
    std::atomic<uint64_t> refused{0};

    bool Open(HWND window) {
        if (!conduit.Create(4194304, 0, 8192, 1)) return false;
        session.handle = &session;
        session.videoQueue = &conduit;
        session.videoCodec = netclient::kCodecH264;
        session.frameRate = 25;
        session.param.view = 1;
        session.param.tryRGBfirst = 1;
        session.param.videoWindow = window;
        display.Attach(&session);
        display.SetWindow(window);
        return display.OpenDecoder() && display.Start() == 0;
    }
    void Put(const std::vector<uint8_t>& frame, uint32_t stamp) {
        if (!conduit.Put(frame.data(), uint32_t(frame.size()), 1, stamp, 0)) ++refused;
    }
};

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = Arg(argc, argv, "--seconds", 10);
    const int tileSeconds = Arg(argc, argv, "--tiles-seconds", 4);
    TempDir dir;
    setenv("KDX_HOME", dir.str().c_str(), 1);
    const std::string clip = dir.str() + "/clip.h264";
    std::printf("making a %d s 1080p clip with ffmpeg ...\n", seconds);
    std::fflush(stdout);
    if (!nctest::Ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + std::to_string(seconds) +
                        " -c:v libx264 -preset veryfast -b:v 4M -bf 0 -g 50 -pix_fmt yuv420p -x264-params "
                        "repeat-headers=1 -bsf:v h264_metadata=aud=insert " +
                        clip)) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const auto frames = nctest::AccessUnits(nctest::ReadBytes(clip), false);
    const double n = double(frames.size());

    // ffmpeg's own decoding of the clip, one thread, without its start.
    auto ffmpegCpu = [&](const std::string& limit, double* cpu) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const bool ok =
            std::system(("ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + clip + limit + " -f null -")
                            .c_str()) == 0;
        *cpu = CpuSeconds(RUSAGE_CHILDREN) - before;
        return ok;
    };
    constexpr size_t kStartFrames = 25;
    double ffmpegAll = 0, ffmpegStart = 0;
    if (frames.size() <= 2 * kStartFrames || !ffmpegCpu("", &ffmpegAll) ||
        !ffmpegCpu(" -frames:v " + std::to_string(kStartFrames), &ffmpegStart) || ffmpegAll <= ffmpegStart) {
        std::fprintf(stderr, "no ratio: ffmpeg could not decode the clip\n");
        return 1;
    }
    const double ffmpegPerFrame = (ffmpegAll - ffmpegStart) / (n - double(kStartFrames));

    // One tile: every frame decoded, converted and drawn.
    double oursPerFrame = 0;
    {
        HWND tile = Tile(0, 0, 640, 360);
        Stream s;
        if (!s.Open(tile)) {
            std::fprintf(stderr, "the display could not open\n");
            return 1;
        }
        const double before = CpuSeconds(RUSAGE_SELF);
        for (size_t i = 0; i < frames.size(); ++i)
            while (!s.conduit.Put(frames[i].data(), uint32_t(frames[i].size()), 1, uint32_t(i * 40), 0))
                std::this_thread::sleep_for(2ms);
        const auto limit = std::chrono::steady_clock::now() + 120s;
        while (s.display.PicturesDrawn() < frames.size() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(2ms);
        oursPerFrame = (CpuSeconds(RUSAGE_SELF) - before) / n;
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
    std::vector<std::unique_ptr<Stream>> grid;
    std::vector<HWND> tiles;
    for (int i = 0; i < 16; ++i) {
        tiles.push_back(Tile(i % 4 * 480, i / 4 * 270, 480, 270));
        grid.push_back(std::make_unique<Stream>());
        if (!grid.back()->Open(tiles.back())) return 1;
    }
    const size_t fed = std::min(frames.size(), size_t(tileSeconds) * 25);
    const double before = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < fed; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        for (auto& s : grid) s->Put(frames[i], uint32_t(i * 40));
    }
    std::this_thread::sleep_for(1s);  // what is still queued gets its chance
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - before;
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
        "ffmpeg -threads 1 -f null: %.2f ms CPU per frame at steady state (%.2f s for the whole clip, %.2f s "
        "for its start and first %zu frames)\n",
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
