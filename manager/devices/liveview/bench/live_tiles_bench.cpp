// The live view of nine stations on a real screen, against a minimal player.
// The client's own layout: the live pane over a 1920 x 1080 screen (full
// screen) with nine windows, each player a cell of the grid with its picture
// inside the frame above its bar, as the client places them; every picture
// plays the sub stream the client pulls for nine windows (640 x 360 H.264 at
// 25 frames per second). Ours is the path the client takes: decoding, the
// DirectDraw renderer, the window layer and the sdl display. The reference
// is live_reference_player (built beside the benchmarks): SDL2 and FFmpeg
// showing the same clip in the same nine rectangles. Each side runs as a
// process of its own on a private Xvfb and is measured over the same
// seconds after a warm-up: its CPU and its X server's per picture shown, and
// its resident memory at the end. Three runs each, interleaved; the medians.
// Each side also runs once idle (its window up and FFmpeg loaded, no
// stream): the memory a program has before it shows any video, which the
// client's libraries (the window layer, fonts, the network and storage
// code) and its window's own pixels raise above a minimal player's.
//
//   manager_live_tiles_bench [--seconds N] [--runs N]
//
// Last lines: "ratio live_view_9_tiles_cpu <ours / player> goal 1.2" and
// "ratio live_view_9_tiles_rss <ours / player> goal 1.2". A run in which a
// side showed too few pictures, or the screen did not show them, prints no
// ratio and ends with 1.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "common/MemoryPolicy.h"
#include "manager/devices/liveview/LiveLayout.h"
#include "netclient/core/Ffmpeg.h"
#include "netclient/media/bench/bench_support.h"
#include "platform/ui/sdl_display_loader.h"
#include "platform/ui/tests/xvfb_screen.h"
#include "platform/ui/winuser.h"

extern char** environ;
using namespace std::chrono_literals;

namespace {
constexpr int kScreenW = 1920, kScreenH = 1080, kTiles = 9, kFps = 25;
constexpr int kStreamW = 640, kStreamH = 360;

struct Rect {
    int x, y, w, h;
};
struct Layout {
    std::vector<Rect> cells, pictures, bars;  // pictures and bars inside their cells
};

// Where the client's live pane puts nine players and their pictures.
Layout ClientLayout() {
    Layout l;
    for (const liveview::Cell& c : liveview::LayoutCells(kTiles, kScreenW, kScreenH)) {
        const liveview::PlayerCells p = liveview::PlayerLayout(c.width, c.height, true, false, kStreamW, kStreamH);
        l.cells.push_back({c.x, c.y, c.width, c.height});
        l.pictures.push_back({c.x + p.picture.x, c.y + p.picture.y, p.picture.width, p.picture.height});
        l.bars.push_back({p.bar.x, p.bar.y, p.bar.width, p.bar.height});
    }
    return l;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::atof(f.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// ---- ours: the child process ---------------------------------------------------------------
// The window's messages until `until`, as the client's message loop runs
// them: waiting for the next one (a timer of the thread's own wakes it).
void Pump(std::chrono::steady_clock::time_point until) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    MSG m;
    while (std::chrono::steady_clock::now() < until && GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    KillTimer(nullptr, timer);
}

// Plays the clip in the client's layout with the same protocol as the
// reference player: "warm", then "done <pictures> <CPU s> <RSS kB>", then
// waits for its input to close. Idle: the windows without streams.
int PlayOurs(const std::string& clip, int warm, int measure, bool idle) {
    kdx::MapLargeBlocks();  // as the client's start
    if (!kdx::ui::LoadSdlDisplay() || !netclient::Ffmpeg()) return 1;
    const auto frames = nctest::AccessUnits(nctest::ReadBytes(clip), false);
    if (frames.empty()) return 1;
    const Layout l = ClientLayout();
    HWND pane = displaybench::Window(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, kScreenW, kScreenH);
    std::vector<std::unique_ptr<displaybench::Stream>> streams;
    for (int i = 0; i < kTiles; ++i) {
        const Rect& c = l.cells[size_t(i)];
        const Rect& p = l.pictures[size_t(i)];
        const Rect& b = l.bars[size_t(i)];
        HWND player = displaybench::Window(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, pane, c.x, c.y, c.w, c.h);
        displaybench::Window(WS_CHILD | WS_VISIBLE, player, b.x, b.y, b.w, b.h);
        HWND picture = displaybench::Window(WS_CHILD | WS_VISIBLE, player, p.x - c.x, p.y - c.y, p.w, p.h);
        if (idle) continue;
        streams.push_back(std::make_unique<displaybench::Stream>());
        if (!streams.back()->Open(picture, false)) return 1;
    }
    Pump(std::chrono::steady_clock::now() + 500ms);
    const auto start = std::chrono::steady_clock::now();
    const size_t ticks = size_t(warm + measure) * kFps;
    std::thread feeder([&] {
        for (size_t k = 0; k < ticks; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 / kFps * k));
            for (auto& s : streams) s->Put(frames[k % frames.size()], uint32_t(k * 1000 / kFps));
        }
    });
    auto drawn = [&] {
        uint64_t n = 0;
        for (auto& s : streams) n += s->display.PicturesDrawn();
        return n;
    };
    Pump(start + std::chrono::seconds(warm));
    const double cpu0 = displaybench::CpuSeconds(RUSAGE_SELF);
    const uint64_t drawn0 = drawn();
    std::printf("warm\n");
    std::fflush(stdout);
    Pump(start + std::chrono::seconds(warm + measure));
    std::printf("done %llu %.3f %ld\n", (unsigned long long)(drawn() - drawn0),
                displaybench::CpuSeconds(RUSAGE_SELF) - cpu0, RssKb());
    std::fflush(stdout);
    feeder.join();
    // The screen is read while the pictures are still up.
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {}
    for (auto& s : streams) s->display.Stop();
    DestroyWindow(pane);
    kdx::ui::ShutdownLoadedSdlDisplay();
    return 0;
}

// ---- the parent: one side's run --------------------------------------------------------------
struct Run {
    bool ok = false;
    double cpuPerPicture = 0;  // the side's and its X server's, seconds
    double pictures = 0, seconds = 0, rssMb = 0;
};

// Distinct colours in a rectangle of the screen, sampled on a grid.
size_t ColoursIn(const uitest::Screen& s, const Rect& r) {
    std::set<uint32_t> seen;
    for (int y = r.y + 4; y < r.y + r.h - 4 && y < s.height; y += 7)
        for (int x = r.x + 4; x < r.x + r.w - 4 && x < s.width; x += 7) seen.insert(s.At(x, y));
    return seen.size();
}

Run RunSide(const std::vector<std::string>& command, const std::filesystem::path& fb, int measure, const Layout& layout,
            bool idle = false) {
    Run run;
    uitest::XvfbDisplay screen;
    if (!screen.Start(fb, kScreenW, kScreenH)) return run;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) return run;
    FILE* text = fdopen(out[0], "r");
    char line[256] = {};
    double x0 = 0;
    unsigned long long pictures = 0;
    double cpu = 0;
    long rss = 0;
    bool done = false;
    while (text && std::fgets(line, sizeof line, text)) {
        if (std::strncmp(line, "warm", 4) == 0) x0 = ProcessCpuSeconds(screen.Pid());
        if (std::sscanf(line, "done %llu %lf %ld", &pictures, &cpu, &rss) == 3) {
            done = true;
            break;
        }
    }
    const double xCpu = ProcessCpuSeconds(screen.Pid()) - x0;
    uitest::Screen shot;
    const bool read = done && screen.Read(&shot);
    close(in[1]);
    if (text) std::fclose(text);
    waitpid(pid, nullptr, 0);
    size_t plain = 0;
    for (const Rect& p : layout.pictures)
        if (!idle && (!read || ColoursIn(shot, p) < 32)) ++plain;
    const double expected = idle ? 0 : double(kTiles) * kFps * measure;
    run.pictures = double(pictures);
    run.seconds = measure;
    run.rssMb = double(rss) / 1024;
    run.cpuPerPicture = pictures ? (cpu + xCpu) / double(pictures) : 0;
    run.ok = done && plain == 0 && double(pictures) >= expected * 0.8;
    const char* side = command.size() > 1 && command[1] == "--ours" ? "ours" : "player";
    if (idle)
        std::printf("  %s idle: RSS %.1f MB\n", side, run.rssMb);
    else
        std::printf(
            "  %s: %llu pictures of %.0f, %.2f s CPU + X server %.2f s: %.2f ms a picture, %.0f%% of a core; "
            "RSS %.1f MB%s\n",
            side, pictures, expected, cpu, xCpu, run.cpuPerPicture * 1000, 100 * (cpu + xCpu) / measure, run.rssMb,
            plain ? " (tiles without a picture)" : "");
    std::fflush(stdout);
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kWarm = 3;
    if (argc >= 6 && std::strcmp(argv[1], "--ours") == 0) {
        setenv("KDX_HOME", argv[5], 1);
        return PlayOurs(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc > 6 && std::strcmp(argv[6], "idle") == 0);
    }
    const int seconds = std::max(4, displaybench::Arg(argc, argv, "--seconds", 10));
    const int runs = std::max(1, displaybench::Arg(argc, argv, "--runs", 3));
    if (!uitest::XvfbDisplay::Available()) {
        std::fprintf(stderr, "no ratio: Xvfb is not installed\n");
        return 1;
    }
    TempDir dir;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string player = (self.parent_path().parent_path() / "bench-tools" / "live_reference_player").string();
    if (access(player.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no ratio: %s is not built\n", player.c_str());
        return 1;
    }
    const std::string clip = dir.str() + "/sub.h264";
    std::printf("making the %dx%d sub stream clip with ffmpeg ...\n", kStreamW, kStreamH);
    std::fflush(stdout);
    if (!displaybench::MakeClip(clip, 20, "640x360", 1000)) {
        std::fprintf(stderr, "no ratio: ffmpeg could not make the clip\n");
        return 1;
    }
    const Layout layout = ClientLayout();
    std::vector<std::string> rects;
    for (const Rect& p : layout.pictures)
        rects.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.w) + "," +
                        std::to_string(p.h));
    std::printf("9 pictures of %dx%d in cells of %dx%d, %d s measured after %d s\n", layout.pictures[0].w,
                layout.pictures[0].h, layout.cells[0].w, layout.cells[0].h, seconds, kWarm);

    std::vector<double> cpuRatio, rssRatio, rssMb, playerRssMb;
    bool failed = false;
    for (int r = 0; r < runs && !failed; ++r) {
        std::vector<std::string> ours = {self.string(),           "--ours", clip, std::to_string(kWarm),
                                         std::to_string(seconds), dir.str()};
        std::vector<std::string> reference = {player,
                                              clip,
                                              std::to_string(kWarm),
                                              std::to_string(seconds),
                                              std::to_string(kScreenW),
                                              std::to_string(kScreenH)};
        reference.insert(reference.end(), rects.begin(), rects.end());
        std::printf("run %d\n", r + 1);
        // Interleaved: the side that goes first alternates.
        Run a, b;
        if (r % 2 == 0) {
            a = RunSide(ours, dir.path / ("fb-ours" + std::to_string(r)), seconds, layout);
            b = RunSide(reference, dir.path / ("fb-ref" + std::to_string(r)), seconds, layout);
        } else {
            b = RunSide(reference, dir.path / ("fb-ref" + std::to_string(r)), seconds, layout);
            a = RunSide(ours, dir.path / ("fb-ours" + std::to_string(r)), seconds, layout);
        }
        if (!a.ok || !b.ok) {
            failed = true;
            break;
        }
        cpuRatio.push_back(a.cpuPerPicture / b.cpuPerPicture);
        rssRatio.push_back(a.rssMb / b.rssMb);
        rssMb.push_back(a.rssMb);
        playerRssMb.push_back(b.rssMb);
    }
    if (failed) {
        std::fprintf(stderr, "no ratio: a side showed too few pictures or none on the screen\n");
        return 1;
    }
    std::printf("idle\n");
    const std::vector<std::string> oursIdle = {self.string(), "--ours", clip, "1", "2", dir.str(), "idle"};
    const std::vector<std::string> playerIdle = {
        player, clip, "1", "2", std::to_string(kScreenW), std::to_string(kScreenH)};
    const Run a = RunSide(oursIdle, dir.path / "fb-ours-idle", 2, layout, true);
    const Run b = RunSide(playerIdle, dir.path / "fb-ref-idle", 2, layout, true);
    if (!a.ok || !b.ok) {
        std::fprintf(stderr, "no ratio: a side did not run idle\n");
        return 1;
    }
    std::printf(
        "memory floor: ours idle %.1f MB, the player idle %.1f MB; with nine streams ours adds %.1f MB, the "
        "player %.1f MB\n",
        a.rssMb, b.rssMb, Median(rssMb) - a.rssMb, Median(playerRssMb) - b.rssMb);
    std::printf("ratio live_view_9_tiles_cpu %.2f goal 1.2\n", Median(cpuRatio));
    std::printf("ratio live_view_9_tiles_rss %.2f goal 1.2\n", Median(rssRatio));
    return 0;
}
