// Start-up of the server program with a large database: the built
// KDXServer (headless, its own program folder) whose SystemData.db holds
// about 100 MB of persons, started warm (its files in the page cache, their
// backups made) several times; each time from the spawn until its listener
// accepts a connection. The reference is `openssl s_server` on the same
// certificate, timed the same way in the same run.
//
//   kdx_server_startup_bench [runs] [megabytes]
//
// The goal is a warm start under 0.3 s; the last line gives the
// median start against the reference's and, as its goal, 0.3 s over the
// reference's median: "ratio startup <ours/reference> goal <0.3 s/reference>".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds from now until the port accepts; negative when it never did.
double UntilListening(int port, Clock::time_point from) {
    const auto end = from + 60s;
    while (Clock::now() < end) {
        if (servertest::PortOpen(port)) return std::chrono::duration<double>(Clock::now() - from).count();
        std::this_thread::sleep_for(1ms);
    }
    return -1;
}

bool StopServer(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (servertest::WaitStatus(pid, 120s) != -1) return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

pid_t SpawnReference(const fs::path& home, int port) {
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    const std::string cert = (home / "Data" / "server.crt").string(), key = (home / "Data" / "server.key").string();
    const char* argv[] = {"/usr/bin/openssl", "s_server", "-quiet",    "-accept", accept.c_str(), "-cert",
                          cert.c_str(),       "-key",     key.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int port = FreePort();
    const fs::path home = servertest::MakeServerFolder("kdx-startbench", port, "VerifierIterations=4096\r\n");
    auto runningCount = [&] { return servertest::CountIn(servertest::ServerLog(home), "KDXServer is running"); };
    auto backups = [&] { return servertest::CountIn(servertest::ServerLog(home), "SystemData.db written"); };

    // A first start makes the files; the persons then fill SystemData.db.
    pid_t pid = servertest::SpawnServer(home);
    if (pid <= 0 || !servertest::WaitFor([&] { return runningCount() >= 1; }) || !StopServer(pid)) {
        std::fprintf(stderr, "the first start failed; see %s\n", home.c_str());
        return 1;
    }
    fs::path db = home / "Data" / "SystemData.db";
    if (!fs::exists(db)) db = home / "data" / "SystemData.db";
    const long rows = long(megabytes) * 1024 * 1024 / 520;
    const std::string fill = "/usr/bin/sqlite3 '" + db.string() +
                             "' 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                             std::to_string(rows) +
                             ") INSERT INTO tbPersonel (ID,PersonName,fdUserName,CardNum,Remark) SELECT "
                             "i,printf(\"person %d\",i),printf(\"u%d\",i),printf(\"%010d\",i),hex(randomblob(200)) "
                             "FROM n; PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null";
    if (std::system(fill.c_str()) != 0) {
        std::fprintf(stderr, "filling %s failed\n", db.c_str());
        return 1;
    }
    std::printf("SystemData.db: %.1f MB, %ld persons\n", double(fs::file_size(db)) / (1024 * 1024), rows);

    // Warm-up: the files read once, their backups made.
    std::vector<double> ours;
    for (int i = -1; i < runs; ++i) {
        const size_t before = runningCount();
        const size_t copies = backups();
        const auto t0 = Clock::now();
        pid = servertest::SpawnServer(home);
        const double s = pid > 0 ? UntilListening(port, t0) : -1;
        const bool up = servertest::WaitFor([&] { return runningCount() > before; }, 120s) &&
                        servertest::WaitFor([&] { return backups() > copies; }, 300s);
        if (s < 0 || !up || !StopServer(pid)) {
            std::fprintf(stderr, "start %d failed; see %s\n", i + 1, home.c_str());
            return 1;
        }
        if (i >= 0) ours.push_back(s);
    }

    std::vector<double> reference;
    for (int i = 0; i < runs; ++i) {
        const int refPort = FreePort();
        const auto t0 = Clock::now();
        const pid_t ref = SpawnReference(home, refPort);
        const double s = ref > 0 ? UntilListening(refPort, t0) : -1;
        if (ref > 0) {
            ::kill(ref, SIGTERM);
            ::waitpid(ref, nullptr, 0);
        }
        if (s < 0) {
            std::fprintf(stderr, "openssl s_server did not start\n");
            return 1;
        }
        reference.push_back(s);
    }

    const double o = Median(ours), r = Median(reference);
    std::printf("warm start to listening, median of %d: %.3f s (goal < 0.3 s)\n", runs, o);
    std::printf("openssl s_server start, median of %d: %.3f s\n", runs, r);
    std::error_code ec;
    fs::remove_all(home, ec);
    std::printf("ratio startup %.2f goal %.2f\n", o / r, 0.3 / r);
    return 0;
}
