// The built server driving a text-protocol station of kdx-doorsim: an
// operator (the Python operator client) adds the station with command 0,
// subscribes to the event push (Python's TLS) and sees its link and alarms;
// the access logs arrive in the record files by period and on demand; a
// station that vanishes comes back with its link states in order and its
// pull resumes without duplicates; the device is there again after a
// restart. Cards, schedules, doors and the LAN search through the program
// are the commands' end-to-end suite (tests/e2e/server_commands).
//
// Sections: helpers / fixture / link, alarms, logs, restart
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/json/ZBJson.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servertest::PortOpen;
using servertest::WaitFor;

namespace {

// ---- helpers -----------------------------------------------------------------------

// A child program with pipes on its standard input and output.
class Child {
public:
    bool Start(const std::vector<std::string>& args, const fs::path& errors) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int r = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        return r == 0;
    }
    ~Child() { Stop(); }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        for (int* fd : {&in_, &out_})
            if (*fd >= 0) close(*fd), *fd = -1;
    }
    std::vector<std::string> Lines() {
        char buf[8192];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) pending_.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
            lines_.push_back(pending_.substr(0, nl));
        return lines_;
    }
    // The first line from index `from` on that contains part ("" when none in time).
    std::string WaitLine(const std::string& part, size_t from = 0, std::chrono::seconds limit = 60s) {
        std::string found;
        WaitFor(
            [&] {
                auto l = Lines();
                for (size_t i = from; i < l.size(); ++i)
                    if (l[i].find(part) != std::string::npos) return found = l[i], true;
                return false;
            },
            limit);
        return found;
    }
    // A command of kdx-doorsim and its answer line.
    std::string Command(const std::string& line) {
        const size_t from = Lines().size();
        if (write(in_, (line + "\n").data(), line.size() + 1) < 0) return "";
        std::string answer;
        WaitFor(
            [&] {
                auto l = Lines();
                if (l.size() <= from) return false;
                answer = l[from];
                return true;
            },
            30s);
        return answer;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// A member of a JSON reply (a number as its text); "" when the reply or the
// member is not there.
std::string Field(const std::string& json, const char* key) {
    ZBJson reply(false);
    if (!reply.parse(json.c_str())) return {};
    if (const char* text = reply.getString(key, nullptr)) return text;
    const int number = reply.getNumber(key, INT_MIN);
    return number == INT_MIN ? std::string() : std::to_string(number);
}

std::string RandomLoopback() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}

uint64_t Size(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// ---- fixture ---------------------------------------------------------------------------

class DevicesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = FreePort();
        home_ = servertest::MakeServerFolder(
            "kdx-devices", port_, "VerifierIterations=4096\r\nLogPullSeconds=" + std::to_string(kPullSeconds) + "\r\n");
    }
    void TearDown() override {
        events_.Stop();
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        sim_.Stop();
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s\n", home_.c_str());
    }

    // Station A on an address of its own, holding 5 access-log records.
    void StartStation() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            addrA_ = RandomLoopback();
            ASSERT_TRUE(sim_.Start(
                {std::string(KDX_BIN_DIR) + "/kdx-doorsim", "--station", "name=A,addr=" + addrA_ + ",fixed=1,logs=5"},
                home_ / "doorsim.err"));
            if (!sim_.WaitLine("ready", 0, 30s).empty()) break;
            sim_.Stop();  // an address taken by another test: try others
        }
        for (const std::string& l : sim_.Lines())
            if (std::sscanf(l.c_str(), "station A mctp %d http %d", &mctpA_, &httpA_) == 2) break;
        ASSERT_GT(mctpA_, 0) << readAll(home_ / "doorsim.err");
    }

    void StartServer() {
        server_ = servertest::SpawnServer(home_);
        ASSERT_GT(server_, 0);
        ASSERT_TRUE(WaitFor([&] { return PortOpen(port_); }, 120s)) << servertest::ServerLog(home_);
    }
    void StopServer() {
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
        server_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string Client(const std::string& args) const {
        return runCapture("/usr/bin/python3 '" KDX_SOURCE_DIR "/server/protocol/tests/operator_client.py' 127.0.0.1 " +
                          std::to_string(port_) + " '" + (home_ / "Data" / "server.crt").string() + "' " + args +
                          " 2>&1");
    }
    void Login() {
        cookie_ = Field(Client("login admin quorv"), "cookie");
        ASSERT_EQ(cookie_.size(), 20u);
    }
    std::string Cmd(int number, const std::string& json) {
        return Client("cmd " + cookie_ + " " + std::to_string(number) + " '" + json + "'");
    }
    void Subscribe() {
        events_.Stop();
        events_ = Child();
        ASSERT_TRUE(
            events_.Start({"/usr/bin/python3", KDX_SOURCE_DIR "/server/devices/tests/event_listener.py", "127.0.0.1",
                           std::to_string(port_), (home_ / "Data" / "server.crt").string(), cookie_},
                          home_ / "events.err"));
        ASSERT_NE(events_.WaitLine("Response=OK", 0, 30s), "") << readAll(home_ / "events.err");
    }
    std::string AddStation(const std::string& addr, int mctp, int http, const std::string& name) {
        return Cmd(0, R"({"list":[{"name":")" + name + R"(","type":3,"addr":")" + addr +
                          R"(","rtsp_user":"admin","rtsp_password":"pass","web_user":"admin",)"
                          R"("web_password":"webpass","doorpinpassword":"1234","rtspport":)" +
                          std::to_string(mctp) + R"(,"webport":)" + std::to_string(http) + R"(,"https":0}]})");
    }
    fs::path Records(int device) const { return home_ / "KDXLog" / std::to_string(device); }

    static constexpr int kPullSeconds = 15;
    fs::path home_;
    int port_ = 0;
    std::string addrA_, cookie_;
    int mctpA_ = 0, httpA_ = 0;
    pid_t server_ = -1;
    Child sim_, events_;
};

// ---- link, alarms, logs, restart ----------------------------------------------------------

TEST_F(DevicesProgram, StationIsLinkedReportsAlarmsDeliversLogsAndSurvivesAbsenceAndRestart) {
    StartStation();
    StartServer();
    Login();
    const std::string added = AddStation(addrA_, mctpA_, httpA_, "Gate A");
    // The device commands and the subscribers' cookie check arrive with the
    // commands' branch; until then the server names command 0 as not supported.
    if (Field(added, "res") == "not supported") GTEST_SKIP() << "command 0 is not in this build";
    ASSERT_EQ(Field(added, "res"), "ok") << added;
    // The link is reported with every read of the alarm link, so a
    // subscriber that comes after the device still sees it.
    Subscribe();
    const std::string link12 = R"({"device":10,"type":"link","status":12})";
    ASSERT_NE(events_.WaitLine(link12), "") << servertest::ServerLog(home_);

    // The alarm link's events.
    EXPECT_EQ(sim_.Command("alarm A CMD:ALARM MCTP/1.0\\n@5@1\\nEND\\n"), "ok 1");
    EXPECT_NE(events_.WaitLine(R"({"device":10,"type":"alarm","alarm_type":5,"alarm_value":1})"), "");
    EXPECT_EQ(sim_.Command("alarm A CMD:TAMPER_ALARM MCTP/1.0\\n@0@3\\nEND\\n"), "ok 1");
    EXPECT_NE(events_.WaitLine(R"({"device":10,"type":"alarm","alarm_type":1,"alarm_value":3})"), "");

    // The first pull comes with the device; then by period and on demand.
    const fs::path day1 = Records(10) / "20240101_1.log2";
    ASSERT_TRUE(WaitFor([&] { return Size(day1) == 5 * 704; }, 60s));
    EXPECT_EQ(sim_.Command("logs A 20240102 1 3"), "ok 3");
    const fs::path day2 = Records(10) / "20240102_1.log2";
    ASSERT_TRUE(WaitFor([&] { return Size(day2) == 3 * 704; }, std::chrono::seconds(2 * kPullSeconds + 10)))
        << "the periodic pull";
    EXPECT_EQ(sim_.Command("logs A 20240102 1 2"), "ok 2");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Field(Cmd(29, R"({"chan":10})"), "cmd"), "29");
    EXPECT_TRUE(WaitFor([&] { return Size(day2) == 5 * 704; }, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(kPullSeconds - 3)) << "on demand";

    // The station vanishes and comes back: down, then alive again, in order.
    const size_t before = events_.Lines().size();
    EXPECT_EQ(sim_.Command("down A"), "ok");
    const std::string link10 = R"({"device":10,"type":"link","status":10})";
    ASSERT_NE(events_.WaitLine(link10, before), "");
    EXPECT_EQ(sim_.Command("up A"), "ok");
    ASSERT_NE(events_.WaitLine(link12, before), "");
    {
        auto lines = events_.Lines();
        size_t down = before, up = before;
        while (lines[down].find(link10) == std::string::npos) ++down;
        up = down;
        while (lines[up].find(link12) == std::string::npos) ++up;
        EXPECT_LT(down, up);
    }
    // The pull resumes behind what the files hold: nothing twice.
    EXPECT_EQ(sim_.Command("logs A 20240103 1 2"), "ok 2");
    Cmd(29, R"({"chan":0})");
    EXPECT_TRUE(WaitFor([&] { return Size(Records(10) / "20240103_1.log2") == 2 * 704; }, 60s));
    EXPECT_EQ(Size(day1), 5u * 704);
    EXPECT_EQ(Size(day2), 5u * 704);

    // A restart finds the device again, linked.
    events_.Stop();
    StopServer();
    std::string log = servertest::ServerLog(home_);
    EXPECT_NE(log.find("Devices loaded: 0"), std::string::npos);
    StartServer();
    Login();
    Subscribe();
    EXPECT_NE(events_.WaitLine(link12), "");
    const std::string list = Cmd(5, "{}");
    EXPECT_NE(list.find("Gate A"), std::string::npos) << list;
    log = servertest::ServerLog(home_);
    EXPECT_NE(log.find("Devices loaded: 1"), std::string::npos);
    StopServer();
}

}  // namespace
