// Access-log pull throughput: 100,000 station records pulled over the text
// protocol from the simulator into a record file. Each 48-byte record becomes
// a 704-byte unit of the file, so the reference is the floor that format sets:
// writing the same record file bytes with nothing received. The raw loopback
// time of the received bytes is printed beside it. The last line is
// "ratio log_pull <write floor / pull time> goal 0.8", from the median
// iteration of each; a pull that did not fill the file prints no ratio and
// the program exits with 1.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "tools/doorsim/DoorStation.h"

namespace {
constexpr size_t kRecords = 100000;
std::string g_folder;
std::vector<double> g_pullSeconds, g_firstUnitSeconds, g_rawSeconds, g_writeSeconds;
// The pull's phases as its host callbacks show them: the folder is asked
// for once connected, a day file's path once the day list is in.
std::vector<double> g_connectedSeconds, g_dayListSeconds;
std::chrono::steady_clock::time_point g_pullStart;
bool g_failed = false;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double SinceStart() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_pullStart).count(); }

void OnMessage(int message, int param, void* data, void*) {
    if (message == 10) {
        g_connectedSeconds.push_back(SinceStart());
        std::snprintf(static_cast<char*>(data), 256, "%s", g_folder.c_str());
    }
    if (message == 11) {
        g_dayListSeconds.push_back(SinceStart());
        std::fill_n(static_cast<char*>(data), param, 0);
    }
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void BM_TcpLogPullIntoRecordFiles(benchmark::State& state) {
    doorsim::Station station(doorsim::StationConfig{});
    std::vector<doorsim::TcpLogRecord> recs(kRecords);
    for (size_t i = 0; i < kRecords; ++i) {
        recs[i].date = 20240601;
        recs[i].time = static_cast<uint32_t>(i % 240000);
        recs[i].card = static_cast<uint32_t>(i + 1);
        recs[i].kind = 0x31000000u;
        recs[i].text = "1001";
    }
    station.AddTcpLogs(20240601, 1, recs);
    if (!station.Start()) {
        g_failed = true;
        state.SkipWithError("simulator did not start");
        return;
    }
    kdx::device::SetHostMessageCallback(&OnMessage);
    char tmpl[] = "/tmp/kdx-log-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const uint64_t want = kRecords * sizeof(DEVICE_LOG_UNIT);
    int run = 0;
    for (auto _ : state) {
        g_folder = root + "/run" + std::to_string(run++);
        const std::string file = kdx::records::JoinPath(g_folder, kdx::records::RecordFileName(20240601, 1));
        const auto t0 = std::chrono::steady_clock::now();
        g_pullStart = t0;
        void* pull = NQEGStartLogRecord("127.0.0.1", station.MctpPort(), "admin", "pass", nullptr);
        bool first = false;
        const auto deadline = t0 + std::chrono::seconds(60);
        for (uint64_t size; (size = FileSize(file)) < want;) {
            if (std::chrono::steady_clock::now() > deadline) {
                NQEGStopLogRecord(pull);
                g_failed = true;
                state.SkipWithError("the pull did not fill the record file within 60 s");
                break;
            }
            if (!first && size > 0) {
                first = true;
                g_firstUnitSeconds.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (g_failed) break;
        g_pullSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        NQEGStopLogRecord(pull);
        // Each run's 70 MB go before the next, so that runs start alike.
        state.PauseTiming();
        // KDX_LOG_PULL_KEEP=path keeps the first pull's file there, to
        // compare the bytes of two builds' pulls.
        if (const char* keep = std::getenv("KDX_LOG_PULL_KEEP"); keep && run == 1) std::filesystem::rename(file, keep);
        std::filesystem::remove_all(g_folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * 48));
    std::filesystem::remove_all(root);
    station.Stop();
}
BENCHMARK(BM_TcpLogPullIntoRecordFiles)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through a loopback TCP connection, with nothing done to them.
void BM_LoopbackRawBytes(benchmark::State& state) {
    const std::string payload(kRecords * 48, 'r');
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 1);
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::thread sender([&] {
            int s = ::accept(lfd, nullptr, nullptr);
            size_t off = 0;
            while (off < payload.size()) {
                ssize_t n = ::send(s, payload.data() + off, payload.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            ::close(s);
        });
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        size_t got = 0;
        for (ssize_t n; (n = ::recv(c, buf.data(), buf.size(), 0)) > 0;) got += static_cast<size_t>(n);
        ::close(c);
        sender.join();
        if (got != payload.size()) {
            g_failed = true;
            state.SkipWithError("the loopback bytes did not all arrive");
            break;
        }
        g_rawSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
    ::close(lfd);
}
BENCHMARK(BM_LoopbackRawBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any pull into these files: the same 100,000 units written
// into a fresh record file in 1 MB writes, nothing received.
void BM_RecordFileWriteFloor(benchmark::State& state) {
    char tmpl[] = "/tmp/kdx-log-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    std::vector<DEVICE_LOG_UNIT> block(1024 * 1024 / sizeof(DEVICE_LOG_UNIT));
    std::memset(block.data(), 0, block.size() * sizeof(DEVICE_LOG_UNIT));
    for (auto& u : block) u.date = 20240601;
    for (auto _ : state) {
        const std::string file = root + "/floor.log2";
        const auto t0 = std::chrono::steady_clock::now();
        {
            kdx::records::RecordFileWriter w;
            if (!w.Open(file)) {
                g_failed = true;
                state.SkipWithError("record file cannot be written");
                break;
            }
            for (size_t done = 0; done < kRecords; done += block.size())
                w.Append(block.data(), std::min(block.size(), kRecords - done));
        }
        if (FileSize(file) != kRecords * sizeof(DEVICE_LOG_UNIT)) {
            g_failed = true;
            state.SkipWithError("the floor's record file is short");
            break;
        }
        g_writeSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_RecordFileWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double pull = Median(g_pullSeconds), raw = Median(g_rawSeconds), floor = Median(g_writeSeconds);
    std::printf(
        "log_pull: pull %.1f ms (first unit in the file after %.1f ms), raw loopback %.1f ms, "
        "writing the 70 MB record file alone %.1f ms\n",
        pull * 1e3, Median(g_firstUnitSeconds) * 1e3, raw * 1e3, floor * 1e3);
    std::printf("log_pull phases: connected after %.1f ms, day list in after %.1f ms\n",
                Median(g_connectedSeconds) * 1e3, Median(g_dayListSeconds) * 1e3);
    if (g_failed || pull <= 0 || floor <= 0 || raw <= 0) {
        std::fprintf(stderr, "a run failed: no ratio\n");
        return 1;
    }
    std::printf("ratio log_pull %.3f goal 0.8\n", floor / pull);
    return 0;
}
