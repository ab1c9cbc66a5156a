// Relay benchmark: 16 viewers on 4 relayed 1080p H.264 streams.
//
// The device is GStreamer's RTSP server serving a recorded 1080p file on four
// mounts (it only reads and packs, so its cost is that of an RTSP server).
// Reference run: the 16 viewers pull straight from it. Relay run: they pull
// through the library's relay, which takes one stream per mount from the
// device. Viewers run in a child process; the relay's CPU is this process's
// own, the device's is read from /proc.
//
// Printed: CPU per stream of the device (reference) and of the relay, the
// latency the relay adds (arrival of each RTP packet at a relayed viewer
// against its arrival at a direct viewer of the same stream), and as the last
// line "ratio relay_cpu_per_stream_vs_direct <relay/device> goal 1.0".
//
//   kdx_relay_bench [--seconds 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "egserver/bench/ProcessCpu.h"
#include "egserver/relay/tests/RelayPeers.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kStreams = 4;
constexpr int kViewersPerStream = 4;

// ---- a minimal viewer -----------------------------------------------------------------
struct Viewer {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string path;  // with query
    int stream = 0;
    bool probe = false;                    // a direct viewer that times packets for the latency
    std::map<uint16_t, int64_t> arrivals;  // RTP sequence -> ns
    uint64_t packets = 0;
    bool ok = false;
};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool ReadAnswer(int fd, std::string* buf, std::string* answer) {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
        const size_t end = buf->find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t length = 0;
            const size_t cl = buf->find("Content-Length: ");
            if (cl != std::string::npos && cl < end) length = std::strtoul(buf->c_str() + cl + 16, nullptr, 10);
            if (buf->size() >= end + 4 + length) {
                *answer = buf->substr(0, end + 4 + length);
                buf->erase(0, end + 4 + length);
                return true;
            }
        }
        if (Clock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf->append(chunk, size_t(n));
    }
}

// The phase's clock, set once every viewer plays: packets are timed from
// `gFromNs` on (a new viewer first gets the packets the relay keeps from the
// last key frame, which the direct viewer had earlier), and the viewers stop
// at `gUntilNs`.
std::atomic<int64_t> gFromNs{INT64_MAX}, gUntilNs{INT64_MAX};

void RunViewer(Viewer& v) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(v.port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "viewer on port %d: connect failed (%s)\n", v.port, std::strerror(errno));
        return (void)::close(fd);
    }
    const std::string url = "rtsp://" + v.host + ":" + std::to_string(v.port) + "/" + v.path;
    std::string buf, answer;
    int cseq = 1;
    const auto ask = [&](const std::string& req) {
        answer.clear();
        if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size()) && ReadAnswer(fd, &buf, &answer) &&
            answer.find(" 200 OK") != std::string::npos)
            return true;
        // Why a viewer never played is the first thing a failed run asks.
        std::fprintf(stderr, "viewer of port %d path %s: %s -> %s\n", v.port, v.path.c_str(),
                     req.substr(0, req.find(' ')).c_str(),
                     answer.empty() ? "no answer" : answer.substr(0, answer.find('\r')).c_str());
        return false;
    };
    if (!ask("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq++) +
             "\r\nAccept: application/sdp\r\n\r\n"))
        return (void)::close(fd);
    std::string base = url.substr(0, url.find('?')) + "/";
    if (size_t b = answer.find("Content-Base: "); b != std::string::npos)
        base = answer.substr(b + 14, answer.find("\r\n", b) - b - 14);
    const size_t m = answer.find("m=video");
    const size_t c = answer.find("a=control:", m);
    const std::string control = answer.substr(c + 10, answer.find("\r\n", c) - c - 10);
    if (!ask("SETUP " + base + control + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq++) +
             "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"))
        return (void)::close(fd);
    const size_t s = answer.find("Session: ");
    const std::string session = answer.substr(s + 9, answer.find_first_of(";\r", s) - s - 9);
    if (!ask("PLAY " + base + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq++) + "\r\nSession: " + session + "\r\n\r\n"))
        return (void)::close(fd);
    v.ok = true;
    std::vector<uint8_t> in(buf.begin(), buf.end());
    std::vector<uint8_t> chunk(256 * 1024);
    while (NowNs() < gUntilNs.load()) {
        const int64_t fromNs = gFromNs.load();
        size_t pos = 0;
        while (in.size() - pos >= 4 && in[pos] == '$') {
            const size_t len = size_t(in[pos + 2]) << 8 | in[pos + 3];
            if (in.size() - pos < 4 + len) break;
            if (in[pos + 1] == 0 && len >= 12) {
                ++v.packets;
                const uint16_t seq = uint16_t(in[pos + 6] << 8 | in[pos + 7]);
                const int64_t now = NowNs();
                if (now >= fromNs) v.arrivals.emplace(seq, now);
            }
            pos += 4 + len;
        }
        if (pos < in.size() && in[pos] != '$') {  // an RTSP message in between: skip it
            static constexpr uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
            const auto end = std::search(in.begin() + long(pos), in.end(), kEnd, kEnd + 4);
            if (end == in.end()) break;
            pos = size_t(end - in.begin()) + 4;
        }
        in.erase(in.begin(), in.begin() + long(pos));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        // The arrival time of a packet is that of the read that completed it.
        in.insert(in.end(), chunk.begin(), chunk.begin() + n);
    }
    ::close(fd);
}

// The child: viewers given as "R|D:port:stream:path" arguments.
int ViewersMain(int argc, char** argv, int seconds) {
    std::vector<Viewer> viewers;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() < 3 || arg[1] != ':') continue;
        Viewer v;
        v.probe = arg[0] == 'D';
        std::istringstream is(arg.substr(2));
        std::string port, stream;
        std::getline(is, port, ':');
        std::getline(is, stream, ':');
        std::getline(is, v.path);
        v.port = std::atoi(port.c_str());
        v.stream = std::atoi(stream.c_str());
        viewers.push_back(v);
    }
    // A viewer that is turned away while its source starts asks again, as a
    // player would, for as long as a relayed source may take to start on a
    // loaded machine. The measured phase begins once every viewer plays.
    const auto giveUp = Clock::now() + 30s;
    gUntilNs = NowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(60s).count();
    std::vector<std::thread> threads;
    for (auto& v : viewers)
        threads.emplace_back([&v, giveUp] {
            while (!v.ok && Clock::now() < giveUp) {
                RunViewer(v);
                if (!v.ok) std::this_thread::sleep_for(500ms);
            }
        });
    while (Clock::now() < giveUp && !std::all_of(viewers.begin(), viewers.end(), [](const Viewer& v) { return v.ok; }))
        std::this_thread::sleep_for(50ms);
    const int64_t now = NowNs();
    gFromNs = now + std::chrono::duration_cast<std::chrono::nanoseconds>(1s).count();
    gUntilNs = now + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::seconds(seconds + 2)).count();
    std::printf("playing\n");
    std::fflush(stdout);
    for (auto& t : threads) t.join();
    std::vector<double> added;
    uint64_t packets = 0;
    int ok = 0, silent = 0;
    for (auto& v : viewers) {
        ok += v.ok;
        if (!v.ok) std::fprintf(stderr, "viewer of port %d path %s never played\n", v.port, v.path.c_str());
        if (v.ok && v.packets == 0) {
            ++silent;
            std::fprintf(stderr, "viewer of port %d path %s played but received nothing\n", v.port, v.path.c_str());
        }
        if (v.probe) continue;
        packets += v.packets;
        for (auto& probe : viewers) {
            if (!probe.probe || probe.stream != v.stream) continue;
            for (auto& [seq, t] : v.arrivals)
                if (auto it = probe.arrivals.find(seq); it != probe.arrivals.end())
                    added.push_back(double(t - it->second) / 1e6);
        }
    }
    std::sort(added.begin(), added.end());
    const auto pct = [&](double p) { return added.empty() ? 0.0 : added[size_t(p * double(added.size() - 1))]; };
    std::printf("viewers %d ok %d packets %llu matched %zu added_ms p50 %.3f p90 %.3f p99 %.3f\n", int(viewers.size()),
                ok, static_cast<unsigned long long>(packets), added.size(), pct(0.5), pct(0.9), pct(0.99));
    // A phase whose viewers did not all play measured an idle source: the
    // parent must not turn it into a ratio.
    return ok == int(viewers.size()) && silent == 0 && packets > 0 ? 0 : 3;
}

// ---- the parent -------------------------------------------------------------------------------
using benchcpu::ProcessCpuMs;
using benchcpu::SelfCpuMs;

struct Run {
    double deviceMsPerS = 0, relayMsPerS = 0;
    std::string viewers;
    bool played = false;  // every viewer played and received packets
};

Run RunPhase(const std::vector<std::string>& viewerArgs, int devicePid, int seconds) {
    std::vector<std::string> argv = {"/proc/self/exe", "--viewers"};
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) argv[0] = std::string(self, size_t(n));
    argv.push_back(std::to_string(seconds));
    argv.insert(argv.end(), viewerArgs.begin(), viewerArgs.end());
    Subprocess child(argv);
    // Every viewer plays (or the child gave up on one), then a second to settle.
    child.ReadUntil([](const std::string& o) { return o.find("playing\n") != std::string::npos; }, 60s);
    std::this_thread::sleep_for(1s);
    const double d0 = ProcessCpuMs(devicePid), r0 = SelfCpuMs();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    Run r;
    r.deviceMsPerS = (ProcessCpuMs(devicePid) - d0) / wall;
    r.relayMsPerS = (SelfCpuMs() - r0) / wall;
    r.played = child.Finish(60s) == 0;
    r.viewers = child.Output();
    if (const size_t at = r.viewers.find("playing\n"); at != std::string::npos) r.viewers.erase(at, 8);
    return r;
}
}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    if (argc >= 3 && std::strcmp(argv[1], "--viewers") == 0) return ViewersMain(argc - 1, argv + 1, std::atoi(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--seconds") == 0) seconds = std::atoi(argv[2]);

    // A recorded 1080p stream, long enough for both runs.
    const std::string file = "/tmp/kdx-relay-bench-" + std::to_string(::getpid()) + ".mp4";
    std::printf("making %s\n", file.c_str());
    std::fflush(stdout);
    RunProgram({"/usr/bin/ffmpeg",
                "-hide_banner",
                "-loglevel",
                "error",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=1920x1080:rate=25",
                "-t",
                std::to_string(2 * seconds + 20),
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-tune",
                "zerolatency",
                "-g",
                "25",
                "-b:v",
                "4M",
                "-pix_fmt",
                "yuv420p",
                "-y",
                file},
               {}, std::chrono::minutes(10));
    std::vector<std::string> deviceArgs = {"--file", file};
    for (int s = 0; s < kStreams; ++s) deviceArgs.insert(deviceArgs.end(), {"--mount", "/s" + std::to_string(s)});
    relaytest::GstDevice device(deviceArgs);
    if (device.Port() <= 0 || device.Pid() <= 0) {
        std::fprintf(stderr, "the GStreamer RTSP server did not start\n");
        return 1;
    }
    testhost::Host::EnablePlainMode();
    testhost::Host& host = testhost::Host::Instance();
    for (int s = 0; s < kStreams; ++s)
        host.SetDevice(200 + 10 * s, relaytest::Device(device.Port(), "s" + std::to_string(s)));

    std::vector<std::string> direct, relayed;
    for (int s = 0; s < kStreams; ++s)
        for (int v = 0; v < kViewersPerStream; ++v) {
            direct.push_back("R:" + std::to_string(device.Port()) + ":" + std::to_string(s) + ":s" + std::to_string(s));
            relayed.push_back("R:" + std::to_string(host.Port()) + ":" + std::to_string(s) + ":" +
                              std::to_string(200 + 10 * s) + "?cookie=GOOD");
        }
    // Each relayed stream also has one direct viewer that times its packets.
    for (int s = 0; s < kStreams; ++s)
        relayed.push_back("D:" + std::to_string(device.Port()) + ":" + std::to_string(s) + ":s" + std::to_string(s));

    const Run ref = RunPhase(direct, device.Pid(), seconds);
    std::printf("direct: device %.1f ms CPU/s for %d streams (%.1f per stream); %s", ref.deviceMsPerS, kStreams,
                ref.deviceMsPerS / kStreams, ref.viewers.c_str());
    const Run relay = RunPhase(relayed, device.Pid(), seconds);
    std::printf("relay:  relay %.1f ms CPU/s for %d streams (%.1f per stream); device %.1f ms CPU/s; %s",
                relay.relayMsPerS, kStreams, relay.relayMsPerS / kStreams, relay.deviceMsPerS, relay.viewers.c_str());
    ::unlink(file.c_str());
    if (!ref.played || !relay.played || ref.deviceMsPerS <= 0) {
        std::fprintf(stderr, "a phase's viewers did not all play (direct %s, relay %s): no ratio\n",
                     ref.played ? "ok" : "failed", relay.played ? "ok" : "failed");
        testhost::Host::Shutdown();
        return 1;
    }
    const double ratio = relay.relayMsPerS / ref.deviceMsPerS;
    std::printf("ratio relay_cpu_per_stream_vs_direct %.3f goal 1.0\n", ratio);
    testhost::Host::Shutdown();
    return 0;
}
