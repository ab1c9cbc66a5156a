// Live RTSP over TCP at scale: 16 clients of GStreamer's RTSP server (one
// shared 1080p H.264 stream at 25 frames per second and 4 Mbit/s, made by the
// ffmpeg command line and sent by the server in real time) received through the
// RTSP/TCP source's read path (the RTSP session, the interleaved reader, the
// depacketiser, the session's video queue, drained without decoding), in CPU
// per stream and the latency each frame gains between reading its last
// packet off the connection and being queued; beside
// "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" on the same stream,
// 16 at once, in the same run (goal: at most its CPU per stream). Both sides
// are measured at steady state: ours once every client plays, ffmpeg's from
// its processes' own CPU counters once each has passed its start, probing
// and first frames (which cost it about 0.6 s each).
//
//   rtsp_tcp_bench [--seconds N] [--streams N]
//
// The last line is "ratio netclient_rtsp_tcp_cpu <ours / ffmpeg> goal 1.0";
// a run in which either side received less than half the frames the stream
// carried in the window (or a client never played) prints no ratio and
// ends with 1.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/source/RtpDepacketizer.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"
#include "tests/support/TestPaths.h"

extern char** environ;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// A process's CPU time from /proc (user + system), or -1 when it is gone.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The newest "frame=N" of an ffmpeg -progress file (0 before the first).
uint64_t ProgressFrames(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t at = text.rfind("frame=");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 6, nullptr, 10);
}

pid_t Spawn(const std::vector<std::string>& args, int* out = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        *out = pipeFds[0];
    }
    return pid;
}

// One client: the RTSP session, the depacketiser and the session's queue, as
// the RTSP/TCP source reads them, and a reader that drains the queue.
struct Client {
    ClientSession session;
    CBufferConduit queue;
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    uint64_t frames = 0, bytes = 0;
    std::vector<double> latencyUs;
    std::thread reader, drainer;

    bool Start(int port) {
        if (!queue.Create(4194304, 0, 8192, 1)) return false;
        session.handle = &session;
        session.videoQueue = &queue;
        session.param.transport = 1;
        session.param.deviceKind = 4;
        std::snprintf(session.host, sizeof session.host, "127.0.0.1");
        std::snprintf(session.path, sizeof session.path, "/bench");
        session.port = port;
        session.serverKind = -1;
        reader = std::thread([this] { Read(); });
        drainer = std::thread([this] {
            std::vector<uint8_t> frame(1048576);
            uint32_t left = 0;
            FrameDesc d;
            while (!stop) queue.WaitFrame(frame.data(), uint32_t(frame.size()), &left, &d, 100);
        });
        return true;
    }
    void Read() {
        CRtspSession rtsp(&session);
        if (!rtsp.Open() || rtsp.Start() != RtspResult::kOk) return;
        playing = true;
        netclient::RtpDepacketizer depacketizer;
        depacketizer.SetParameterSets(rtsp.SpsText(), rtsp.PpsText());
        netclient::RtpFrameState st;
        std::vector<uint8_t> packet(32768), frame(netclient::RtpDepacketizer::kMaxFrame);
        while (!stop) {
            size_t n = 0;
            const int channel = rtsp.ReadInterleaved(packet.data(), packet.size() - 1, &n);
            if (channel < 0) break;
            if (channel != 0) continue;
            const auto read = Clock::now();
            bytes += n;
            if (!depacketizer.Input(frame.data(), frame.size(), packet.data(), n, netclient::kVideoH264, st)) continue;
            if (st.firstKeyNow) queue.Reset();
            if (!st.complete || !st.keySeen) continue;
            const uint32_t time = ((uint32_t(packet[4]) << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7]) / 90;
            st.keySeen = queue.Put(frame.data(), st.length, 1, time, 0) ? 1 : 0;
            latencyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - read).count());
            ++frames;
        }
        rtsp.TearDown();
    }
    void Join() {
        stop = true;
        queue.Close();
        if (reader.joinable()) reader.join();
        if (drainer.joinable()) drainer.join();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = Arg(argc, argv, "--seconds", 20);
    const int streams = Arg(argc, argv, "--streams", 16);
    char dir[] = "/tmp/kdx-rtspbench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("KDX_HOME", dir, 1);
    const std::string clip = std::string(dir) + "/stream.mkv";
    std::printf("making a 1080p clip with ffmpeg ...\n");
    std::fflush(stdout);
    // Long enough for both sides, each of which starts it afresh.
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t " +
        std::to_string(seconds + 15) +
        " -c:v libx264 -preset veryfast -b:v 4M -maxrate 4M -bufsize 8M -bf 0 -g 50 -pix_fmt yuv420p " + clip;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    int serverOut = -1;
    const pid_t server = Spawn(
        {"/usr/bin/python3", kdx_test::SourceDir() + "/netclient/source/tests/rtsp_server.py", "--bench-file", clip},
        &serverOut);
    char line[128] = {};
    FILE* serverText = server > 0 ? fdopen(serverOut, "r") : nullptr;
    if (!serverText || !std::fgets(line, sizeof line, serverText) || std::strncmp(line, "READY ", 6) != 0) {
        std::fprintf(stderr, "the GStreamer RTSP server did not start\n");
        return 1;
    }
    const int port = std::atoi(line + 6);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/bench";
    std::printf("%d clients of %s (one shared 1920x1080 H.264 stream, 25 fps, 4 Mbit/s), %d s each side\n", streams,
                url.c_str(), seconds);
    std::fflush(stdout);

    // Ours: every client connected and playing before the measured window.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < streams; ++i) {
        clients.push_back(std::make_unique<Client>());
        if (!clients.back()->Start(port)) return 1;
    }
    for (int i = 0; i < 200 && !std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->playing.load(); });
         ++i)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(3s);  // past the first key frame
    uint64_t framesBefore = 0;
    for (auto& c : clients) framesBefore += c->frames;
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double oursCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double oursWall = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t frames = 0, bytes = 0;
    std::vector<double> latency;
    for (auto& c : clients) {
        c->Join();
        frames += c->frames;
        bytes += c->bytes;
        latency.insert(latency.end(), c->latencyUs.begin(), c->latencyUs.end());
    }
    frames -= framesBefore;
    const uint64_t carried = uint64_t(oursWall * 25) * uint64_t(streams);
    const bool allPlayed = std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->playing.load(); });
    std::sort(latency.begin(), latency.end());
    double mean = 0;
    for (double l : latency) mean += l;
    mean = latency.empty() ? 0 : mean / double(latency.size());
    const double p99 = latency.empty() ? 0 : latency[size_t(double(latency.size() - 1) * 0.99)];

    // ffmpeg: the same number of clients of the same stream, measured once
    // every one of them reports frames (its start and probing left out).
    std::vector<pid_t> ffmpegs;
    std::vector<std::string> progress;
    for (int i = 0; i < streams; ++i) {
        progress.push_back(std::string(dir) + "/ffmpeg" + std::to_string(i) + ".progress");
        ffmpegs.push_back(
            Spawn({"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-nostdin", "-stats_period", "0.5", "-progress",
                   progress.back(), "-rtsp_transport", "tcp", "-i", url, "-c", "copy", "-f", "null", "-"}));
    }
    auto ffmpegState = [&](double* cpu, uint64_t* got) {
        *cpu = 0;
        *got = 0;
        for (int i = 0; i < streams; ++i) {
            const double c = ProcessCpuSeconds(ffmpegs[size_t(i)]);
            if (c >= 0) *cpu += c;
            *got += ProgressFrames(progress[size_t(i)]);
        }
    };
    for (int i = 0; i < 400; ++i) {
        if (std::all_of(progress.begin(), progress.end(), [](const std::string& f) { return ProgressFrames(f) > 0; }))
            break;
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(2s);
    double ffmpegCpuBefore = 0, ffmpegCpuAfter = 0;
    uint64_t ffmpegFramesBefore = 0, ffmpegFramesAfter = 0;
    ffmpegState(&ffmpegCpuBefore, &ffmpegFramesBefore);
    const auto ffStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ffmpegState(&ffmpegCpuAfter, &ffmpegFramesAfter);
    const double ffmpegWall = std::chrono::duration<double>(Clock::now() - ffStart).count();
    for (pid_t p : ffmpegs) kill(p, SIGINT);
    for (pid_t p : ffmpegs) waitpid(p, nullptr, 0);
    const double ffmpegCpu = ffmpegCpuAfter - ffmpegCpuBefore;
    const uint64_t ffmpegFrames = ffmpegFramesAfter - ffmpegFramesBefore;
    const uint64_t ffmpegCarried = uint64_t(ffmpegWall * 25) * uint64_t(streams);

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::string rm = std::string("rm -rf ") + dir;
    (void)!std::system(rm.c_str());

    const double oursPerStream = oursCpu / oursWall / streams;
    const double ffmpegPerStream = ffmpegCpu / ffmpegWall / streams;
    std::printf(
        "ours: %llu frames (%.1f per stream per second), %.1f MB; %.2f s CPU in %.2f s: %.2f%% of a core per stream\n",
        (unsigned long long)frames, double(frames) / oursWall / streams, double(bytes) / 1e6, oursCpu, oursWall,
        100 * oursPerStream);
    std::printf("ours: latency per frame from its last packet read to queued: mean %.1f us, p99 %.1f us\n", mean, p99);
    std::printf(
        "ffmpeg -rtsp_transport tcp -c copy -f null: %llu frames, %.2f s CPU in %.2f s: %.2f%% of a core per stream\n",
        (unsigned long long)ffmpegFrames, ffmpegCpu, ffmpegWall, 100 * ffmpegPerStream);
    // A side that did not receive the stream measured nothing.
    if (!allPlayed || frames * 2 < carried || ffmpegFrames * 2 < ffmpegCarried || ffmpegCpu <= 0) {
        std::fprintf(stderr,
                     "no ratio: %s; ours %llu and ffmpeg %llu frames of about %llu and %llu the stream carried\n",
                     allPlayed ? "every client played" : "a client never played", (unsigned long long)frames,
                     (unsigned long long)ffmpegFrames, (unsigned long long)carried, (unsigned long long)ffmpegCarried);
        return 1;
    }
    std::printf("ratio netclient_rtsp_tcp_cpu %.2f goal 1.0\n", oursPerStream / ffmpegPerStream);
    return 0;
}
