// A fleet of simulated text-protocol stations on one server program: the
// built KDXServer (headless, its own program folder) with N stored stations
// (default 200), and one kdx-doorsim running them, each on a loopback
// address of its own with 1,000 access-log records. Measured from outside
// through /proc: the server's CPU, memory and threads at rest without a
// station (the reference run), while the N first pulls run, and at rest with
// the N event links up; then the exit.
//
//   kdx_devices_fleet_bench [stations] [rest seconds] [server's open-file limit]
//
// The open-file limit (soft) is the server's own to change; giving one shows
// how the fleet fares with it (a desktop session's default is 1,024).
//
// The last line compares the resident memory at rest with and without the
// stations: "ratio rest_rss_with_stations_over_without <value> goal 4".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "server/db/AdoDatabase.h"
#include "tests/support/TestPaths.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using servertest::PortOpen;
using servertest::WaitFor;

constexpr int kRecords = 1000;
constexpr int kMaxStations = 250;
// Connections the simulator serves at once: each station's alarm link and
// log pull, and its web logins now and then.
int SimulatorConnections(int stations) { return 3 * stations + 16; }

struct Sample {
    double cpuSeconds = 0;  // user + system
    long rssKb = 0, peakKb = 0;
    int threads = 0;
};

Sample Read(pid_t pid) {
    Sample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(text.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (in >> field) f.push_back(field);
        // fields after the name start at "state" (3); utime is 14, stime 15
        if (f.size() > 13) s.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) s.threads = std::atoi(line.c_str() + 8);
    }
    return s;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& out, int* stdoutPipe = nullptr) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int p[2] = {-1, -1};
    if (stdoutPipe) {
        if (pipe(p) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (stdoutPipe) {
        close(p[1]);
        *stdoutPipe = p[0];
    }
    return pid;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Address(int i) { return "127.77." + std::to_string(i / 200 + 1) + "." + std::to_string(i % 200 + 1); }

struct Server {
    fs::path home;
    int port = 0;
    pid_t pid = -1;
    rlim_t fileLimit = 0;  // 0: as this program has it
    bool Start() {
        rlimit before{};
        getrlimit(RLIMIT_NOFILE, &before);
        if (fileLimit) {
            rlimit lower = before;
            lower.rlim_cur = fileLimit;
            setrlimit(RLIMIT_NOFILE, &lower);
        }
        pid = Spawn({(home / "KDXServer").string()}, (home / "server.out").string());
        setrlimit(RLIMIT_NOFILE, &before);
        return pid > 0 && WaitFor([&] { return PortOpen(port); }, std::chrono::seconds(120));
    }
    double Stop() {
        const auto t = Clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        return Seconds(Clock::now() - t);
    }
};

// CPU share of one core and the memory over a quiet window.
struct Rest {
    double cpuPercent;
    long rssKb;
    int threads;
};
Rest Measure(pid_t pid, int seconds) {
    const Sample a = Read(pid);
    const auto t = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Sample b = Read(pid);
    return {100.0 * (b.cpuSeconds - a.cpuSeconds) / Seconds(Clock::now() - t), b.rssKb, b.threads};
}

}  // namespace

int main(int argc, char** argv) {
    const int stations = argc > 1 ? std::atoi(argv[1]) : 200;
    const int restSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    // The server runs two threads per station and the simulator one per
    // station and one per connection: a fleet past this would crowd a
    // shared machine.
    if (stations < 1 || stations > kMaxStations || restSeconds < 1) {
        std::fprintf(stderr, "stations: 1 to %d; rest seconds: 1 or more\n", kMaxStations);
        return 2;
    }
    TempDir home;
    fs::create_directories(home.path / "Data");
    fs::create_directories(home.path / "run");
    fs::permissions(home.path / "run", fs::perms::owner_all);
    setenv("KDX_HOME", home.str().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home.path / "run").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home.path / "KDXServer");
    Server server{home.path, FreePort()};
    if (argc > 3) server.fileLimit = static_cast<rlim_t>(std::atol(argv[3]));
    std::ofstream(home.path / "Data" / "config.ini")
        << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << server.port << "\r\nVerifierIterations=4096\r\n";

    // The reference: the same server without a station.
    if (!server.Start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Rest idle = Measure(server.pid, restSeconds);
    server.Stop();

    // The stations, on free ports of their addresses.
    std::vector<std::string> simArgs = {kdx_test::BinDir() + "/kdx-doorsim", "--connections",
                                        std::to_string(SimulatorConnections(stations))};
    for (int i = 0; i < stations; ++i) {
        simArgs.push_back("--station");
        simArgs.push_back("name=S" + std::to_string(i) + ",addr=" + Address(i) +
                          ",fixed=1,logs=" + std::to_string(kRecords));
    }
    int simOut = -1;
    const pid_t sim = Spawn(simArgs, (home.path / "doorsim.out").string(), &simOut);
    std::string said;
    const bool ready = WaitFor(
        [&] {
            pollfd p{simOut, POLLIN, 0};
            char buf[4096];
            while (poll(&p, 1, 0) > 0) {
                const ssize_t n = read(simOut, buf, sizeof buf);
                if (n <= 0) break;
                said.append(buf, static_cast<size_t>(n));
            }
            return said.find("ready\n") != std::string::npos;
        },
        std::chrono::seconds(120));
    if (!ready) {
        std::fprintf(stderr, "the simulator did not start: %s\n", said.c_str());
        kill(sim, SIGKILL);
        return 1;
    }

    // Their rows, with plain secrets that the server seals at its start.
    if (!DbOpen(SystemDataDb, BuildConnectionString(kdx::Utf8ToWide((home.path / "Data" / "SystemData.db").string()))))
        return 1;
    std::istringstream lines(said);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        char name[32] = {};
        int mctp = 0, http = 0;
        if (std::sscanf(line.c_str(), "station S%31s mctp %d http %d", name, &mctp, &http) != 3) continue;
        const int i = std::atoi(name);
        char label[40];
        std::snprintf(label, sizeof label, "S%s", name);
        if (DbExecute(SystemDataDb,
                      "INSERT INTO [tbDevice] ([ID],[Type],[ChannelNum],[HostType],[Host],[Protocol],[HttpPort],"
                      "[RtspPort],[Name],[User],[Password],[Field50],[Field51],[Field47]) "
                      "VALUES (?,3,1,1,?,1,?,?,?,'admin','pass','admin','webpass','1234')",
                      {FieldValue((i + 1) * 10), FieldValue(Address(i)), FieldValue(http), FieldValue(mctp),
                       FieldValue(std::string(label))}))
            ++rows;
    }
    DbClose(SystemDataDb);
    if (rows != stations) {
        std::fprintf(stderr, "%d of %d stations stored\n", rows, stations);
        kill(sim, SIGKILL);
        return 1;
    }

    // The first pulls run at once with the devices' start.
    const auto start = Clock::now();
    if (!server.Start()) {
        std::fprintf(stderr, "the server did not start with its stations\n");
        kill(sim, SIGKILL);
        waitpid(sim, nullptr, 0);
        return 1;
    }
    const auto listening = Clock::now();
    long peakRss = 0;
    int peakThreads = 0, simPeakThreads = 0;
    auto pulled = [&] {
        int done = 0;
        for (int i = 0; i < stations; ++i) {
            std::error_code ec;
            const auto size =
                fs::file_size(home.path / "KDXLog" / std::to_string((i + 1) * 10) / "20240101_1.log2", ec);
            done += !ec && size == kRecords * 704u;
        }
        const Sample s = Read(server.pid);
        peakRss = std::max(peakRss, s.rssKb);
        peakThreads = std::max(peakThreads, s.threads);
        simPeakThreads = std::max(simPeakThreads, Read(sim).threads);
        return done == stations;
    };
    const Sample beforePull = Read(server.pid);
    const bool complete = WaitFor(pulled, std::chrono::seconds(600));
    const auto pullEnd = Clock::now();
    const Sample afterPull = Read(server.pid);
    const double pullSeconds = Seconds(pullEnd - start);
    const double pullCpu = 100.0 * (afterPull.cpuSeconds - beforePull.cpuSeconds) / Seconds(pullEnd - listening);

    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Rest busy = Measure(server.pid, restSeconds);
    const int simRestThreads = Read(sim).threads;
    const double exitSeconds = server.Stop();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    close(simOut);

    std::printf("stations %d, %d records each, %d cores\n", stations, kRecords,
                int(std::thread::hardware_concurrency()));
    std::printf("rest without stations:   cpu %.2f %% of a core, rss %ld KB, threads %d\n", idle.cpuPercent, idle.rssKb,
                idle.threads);
    std::printf(
        "first pulls:             %s in %.1f s from the start (%d records), cpu %.1f %% of a core, peak rss "
        "%ld KB, peak threads %d\n",
        complete ? "all done" : "NOT all done", pullSeconds, stations * kRecords, pullCpu, peakRss, peakThreads);
    std::printf("rest with stations:      cpu %.2f %% of a core, rss %ld KB, threads %d\n", busy.cpuPercent, busy.rssKb,
                busy.threads);
    std::printf("exit with stations:      %.2f s\n", exitSeconds);
    std::printf("simulator:               threads at rest %d, peak %d (bound: %d connections)\n", simRestThreads,
                simPeakThreads, SimulatorConnections(stations));
    // Without every station pulled the rest measured fewer stations than it names.
    if (!complete || idle.rssKb <= 0 || busy.rssKb <= 0) {
        std::fprintf(stderr, "not every station's records arrived: no ratio\n");
        return 1;
    }
    std::printf("ratio rest_rss_with_stations_over_without %.2f goal 4\n", double(busy.rssKb) / double(idle.rssKb));
    return 0;
}
