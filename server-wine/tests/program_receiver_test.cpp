// The older build's upload receiver through the built programs: KDXServer-wine
// started headless in a temporary program folder starts KDXRecordServer-wine
// beside it; a station written into the older build's device table
// (data\serverdata.db3, with the sqlite3 shell) uploads with curl from its
// loopback address and the files land under the device and date; another
// address is refused; Ctrl-C (SIGINT) to the server ends the receiver too.
// The build's watchdog KDXServerGuardian runs beside it under its own name
// and is told of the exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "server-wine/tests/wine_client.h"
#include "server/app/tests/server_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servertest::CountIn;
using servertest::WaitFor;

namespace {
constexpr const char* kServer = "KDXServer-wine";
constexpr const char* kReceiver = "KDXRecordServer-wine";
constexpr const char* kReceiverLog = "RecordServerLog-wine";
constexpr const char* kGuardian = "KDXServerGuardian";

// The processes whose first argument is program (the server starts its
// companions by their full path).
std::vector<pid_t> Running(const fs::path& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = readAll(e.path() / "cmdline");
        if (cmdline.c_str() == program.string()) out.push_back(std::stoi(name));
    }
    return out;
}

class WineReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        ftpPort_ = FreePort();
        home_ = servertest::MakeServerFolder("kdx-wine-receiver", FreePort(),
                                             "VerifierIterations=4096\r\n[RecordServer]\r\nPort=" +
                                                 std::to_string(ftpPort_) + "\r\nHost=127.0.0.1\r\nSaveDisk=D\r\n",
                                             kServer);
        for (const char* program : {kReceiver, kGuardian})
            fs::create_symlink(fs::path(kdx_test::BinDir()) / program, home_ / program);
        fs::create_directories(home_ / "disk");
        setenv("KDX_DRIVES", ("D=" + (home_ / "disk").string()).c_str(), 1);
    }
    void TearDown() override {
        // The watchdog first: it would start the server again.
        for (pid_t pid : Running(home_ / kGuardian)) kill(pid, SIGKILL);
        for (pid_t pid : {receiver_, server_})
            if (pid > 0) kill(pid, SIGKILL);
        if (server_ > 0) waitpid(server_, nullptr, 0);
        unsetenv("KDX_DRIVES");
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s\n", home_.c_str());
    }

    std::string ReceiverLog() const { return servertest::ServerLog(home_, kReceiverLog); }
    // curl's exit status for one upload.
    int Upload(const std::string& name, const std::string& data, const char* from) {
        const fs::path local = home_ / "upload.bin";
        std::ofstream(local, std::ios::binary | std::ios::trunc) << data;
        const std::string cmd = "curl -sS --max-time 30 --ftp-method nocwd --user quorv:quorv --interface " +
                                std::string(from) + " -T '" + local.string() +
                                "' 'ftp://127.0.0.1:" + std::to_string(ftpPort_) + "/" + name + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Filed(const std::string& relative) const {
        const fs::path p = home_ / "disk" / "KDXRecord" / relative;
        return fs::exists(p) ? readAll(p) : std::string("<missing>");
    }

    fs::path home_;
    int ftpPort_ = 0;
    pid_t server_ = -1, receiver_ = -1;
};

TEST_F(WineReceiver, FilesUploadsOfTheOlderBuildsStationsAndEndsWithTheServer) {
    server_ = servertest::SpawnServer(home_, kServer);
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(WaitFor([&] {
        return CountIn(servertest::ServerLog(home_, "Trans_Log"), "KDXServer-wine is running");
    })) << readAll(home_ / "server.out");
    const std::string listening = "FTP service listening on 127.0.0.1 port " + std::to_string(ftpPort_);
    ASSERT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), listening) > 0; })) << readAll(home_ / "server.out");
    std::smatch pid;
    const std::string log = ReceiverLog();
    ASSERT_TRUE(std::regex_search(log, pid, std::regex(R"(KDXRecordServer-wine starting in .* \(pid (\d+)\))")));
    receiver_ = std::stoi(pid[1]);
    // The build's own watchdog, by its own name.
    EXPECT_TRUE(WaitFor([&] { return Running(home_ / kGuardian).size() == 1; }, 30s));
    EXPECT_EQ(CountIn(servertest::ServerLog(home_, "Trans_Log"), "Watchdog started"), 1u);
    // It reads the older build's file, not KDXServer's.
    EXPECT_FALSE(fs::exists(home_ / "Data" / "SystemData.db"));
    EXPECT_EQ(CountIn(ReceiverLog(), "connecting to the database failed"), 0u);

    // A station of the older build's table, its text in the system code page.
    EXPECT_EQ(winetest::Sqlite(home_ / "Data" / "serverdata.db3",
                               "PRAGMA busy_timeout = 10000; INSERT INTO tbDevice (ID, Type, Host, RtspPort, Name, "
                               "User, Password) VALUES (30, 1, '127.0.0.2', 1, 'Gate', 'admin', 'pass')"),
              "10000");
    EXPECT_TRUE(WaitFor([&] { return Upload("snap_0001_2024-05-07_1.jpg", "older", "127.0.0.2") == 0; }, 60s));
    EXPECT_EQ(Filed("30/2024-05-07/snap_0001_2024-05-07_1.jpg"), "older");
    EXPECT_EQ(Upload("snap_0002_2024-5-8_1.jpg", "second", "127.0.0.2"), 0);
    EXPECT_EQ(Filed("30/2024-05-08/snap_0002_2024-5-8_1.jpg"), "second");
    // An address that is no device of the table is refused.
    EXPECT_NE(Upload("snap_0003_2024-05-07_1.jpg", "x", "127.0.0.5"), 0);
    EXPECT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "FTP: 127.0.0.5") > 0; }, 10s)) << ReceiverLog();

    // Ctrl-C to the server: the receiver goes with it, in order.
    ASSERT_EQ(kill(server_, SIGINT), 0);
    EXPECT_EQ(servertest::WaitStatus(server_), 0);
    server_ = -1;
    EXPECT_TRUE(WaitFor([&] { return kill(receiver_, 0) != 0; }, 60s)) << ReceiverLog();
    EXPECT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "KDXRecordServer-wine stopped") > 0; }, 10s));
    receiver_ = -1;
    // The exit notice reached the watchdog under its title: it has quit.
    EXPECT_TRUE(WaitFor([&] { return Running(home_ / kGuardian).empty(); }, 30s));
}
}  // namespace
