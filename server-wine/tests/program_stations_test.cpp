// The built KDXServer-wine with door stations of the simulator: the program
// reaches its stations on their fixed ports (card and schedule service 8082,
// log service 8081), so the test takes a network of its own where it may (a
// new network namespace with its loopback up, which the program inherits)
// and the host's loopback otherwise, skipping when those ports are taken.
//
// Sections: a network of its own / fixture / cards and schedules / log pull
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/records/PersonelUnit.h"
#include "server-wine/tests/wine_client.h"
#include "server/app/tests/server_process.h"
#include "tools/doorsim/DoorStation.h"

namespace fs = std::filesystem;
using servertest::WaitFor;
using winetest::kOk;
using winetest::Request;
using winetest::Sqlite;

namespace {
constexpr const char* kProgram = "KDXServer-wine";

// ---- a network of its own ----------------------------------------------------------
bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Moves this process into a new network namespace (directly as root, else
// inside a new user namespace mapping it to itself) and brings its loopback
// up. Must run before the process has threads. False where not allowed.
bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return up;
}

// ---- fixture ---------------------------------------------------------------------------
// One server and two stations of one account: the card and schedule service
// on 8082 holds two cards, the log service on 8081 one day of access logs.
class WineStations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        privateNetwork_ = EnterPrivateNetwork();
        doorsim::StationConfig config;
        config.user = "admin";
        config.password = "pass";
        cards_ = std::make_unique<doorsim::Station>(config);
        logs_ = std::make_unique<doorsim::Station>(config);
        PERSONEL_UNIT p{};
        std::strcpy(p.CardNum, "AB12");
        std::strcpy(p.PersonName, "Ann");
        cards_->AddCard(p);
        std::strcpy(p.CardNum, "CD34");
        std::strcpy(p.PersonName, "Bob");
        cards_->AddCard(p);
        std::vector<doorsim::TcpLogRecord> day(3);
        for (uint32_t i = 0; i < day.size(); ++i) day[i] = {20240101, 80000 + i, 100 + i, 0, 0, 0x10000000u, 0, ""};
        logs_->AddTcpLogs(20240101, 1, day);
        // On the host's loopback the other test of this suite, run beside
        // this one, may hold the ports for a few seconds.
        const bool started = WaitFor(
            [] {
                if (!cards_->Start(8082)) return false;
                if (logs_->Start(8081)) return true;
                cards_->Stop();
                return false;
            },
            std::chrono::seconds(privateNetwork_ ? 0 : 90));
        if (!started) {
            skip_ = "ports 8082 and 8081 are taken on this host's loopback (no network namespace allowed)";
            return;
        }
        port_ = FreePort();
        home_ = servertest::MakeServerFolder("kdx-wine-stations", port_, "VerifierIterations=4096\r\n", kProgram);
        // The record disk: the second drive, a folder of the test.
        fs::create_directories(home_ / "disk");
        setenv("KDX_DRIVES", ("D=" + (home_ / "disk").string()).c_str(), 1);
        pid_ = servertest::SpawnServer(home_, kProgram);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(WaitFor([] { return servertest::PortOpen(port_); })) << readAll(home_ / "server.out");
    }
    static void TearDownTestSuite() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            servertest::WaitStatus(pid_);
        }
        if (cards_) cards_->Stop();
        if (logs_) logs_->Stop();
        cards_.reset();
        logs_.reset();
        unsetenv("KDX_DRIVES");
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        RecordProperty("network", privateNetwork_ ? "namespace" : "host loopback");
        cookie_ = winetest::AdminCookie(home_, port_);
        ASSERT_EQ(cookie_.size(), 32u);
    }
    static std::string Do(const std::string& action) { return Request(home_, port_, action, cookie_); }
    static fs::path Data(const char* name) { return home_ / "Data" / name; }
    // Adds the station as device "Gate" at 127.0.0.1; its id.
    static std::string AddGate(const std::string& password) {
        EXPECT_EQ(Do("adddevice&type=1283&name=Gate&addr=127.0.0.1&user=admin&password=" + password), kOk);
        return Sqlite(Data("serverdata.db3"), "SELECT ID FROM tbDevice WHERE Name = 'Gate'");
    }

    static inline bool privateNetwork_ = false;
    static inline std::string skip_;
    static inline std::unique_ptr<doorsim::Station> cards_, logs_;
    static inline fs::path home_;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
    static inline std::string cookie_;
};

// ---- cards and schedules -------------------------------------------------------------------
TEST_F(WineStations, CardsComeFromAndSchedulesGoToTheStation) {
    const std::string id = AddGate("pass");
    ASSERT_FALSE(id.empty());
    const std::string cards = Do("getcardfromdevice&chan=" + id);
    ASSERT_EQ(cards.size(), 2 * sizeof(PERSONEL_UNIT));
    PERSONEL_UNIT p{};
    std::memcpy(&p, cards.data() + sizeof p, sizeof p);
    EXPECT_STREQ(p.CardNum, "CD34");
    EXPECT_STREQ(p.PersonName, "Bob");

    // Two groups beside the ten card-validity and ten holiday schedules a
    // first start makes: 22 records, each sent under the station's account.
    ASSERT_EQ(Sqlite(Data("serverdata.db3"),
                     "INSERT INTO tbPersonGroup (ID, fdParentID, fdScheduleID, fdName) VALUES (1, 0, 1, 'Staff'), "
                     "(2, 1, 1, 'Night'); UPDATE tbHolidaySchedule SET fdName = 'Public', fdDate = '2024-01-01' "
                     "WHERE fdID = 1"),
              "");
    EXPECT_EQ(Do("setgroupscheduletodevice&chan=" + id), kOk);
    EXPECT_TRUE(WaitFor([] { return cards_->ReceivedSchedules().size() == 22; }, std::chrono::seconds(30)))
        << cards_->ReceivedSchedules().size();

    // A refused login is the station's status in the reply, not a success.
    EXPECT_EQ(Do("modifydevice&id=" + id + "&type=1283&name=Gate&addr=127.0.0.1&user=admin&password=wrong"), kOk);
    const std::string refused = "Response=Error\r\nErrorCode=401\r\n\r\n";
    EXPECT_EQ(Do("getcardfromdevice&chan=" + id), refused);
    EXPECT_EQ(Do("setgroupscheduletodevice&chan=" + id), refused);
    EXPECT_EQ(cards_->ReceivedSchedules().size(), 22u);
    EXPECT_EQ(Do("deletedevice&id=" + id), kOk);
}

// ---- log pull --------------------------------------------------------------------------------
TEST_F(WineStations, TheLogPullFilesTheStationsDayOnTheRecordDisk) {
    const std::string id = AddGate("pass");
    ASSERT_FALSE(id.empty());
    const fs::path day = home_ / "disk" / "KDXLog" / "Gate" / "20240101_1.log";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(day) && fs::file_size(day) >= 3 * 48; }))
        << servertest::ServerLog(home_, "Trans_Log");
    // A sync wakes the pull and answers the days that pull brought: a day
    // the station gained since. The answer waits for the pull a short while
    // only, so on a slow machine a later day is tried.
    std::string dates, added;
    for (uint32_t date = 20240102; date < 20240107 && dates.find("&" + added + "&") == std::string::npos; ++date) {
        logs_->AddTcpLogs(date, 1, {{date, 90000, 200, 0, 0, 0x10000000u, 0, ""}});
        added = std::to_string(date);
        dates = Do("synclogfromdevice&chan=" + id);
    }
    std::string files;
    for (const auto& e : fs::directory_iterator(day.parent_path())) files += e.path().filename().string() + " ";
    EXPECT_NE(dates.find("&" + added + "&"), std::string::npos) << dates << files;
    EXPECT_EQ(dates.find("&20240101&"), std::string::npos) << "a day already held brings nothing new";
    EXPECT_GE(logs_->Counter("log_login"), 1);

    // The log query lists the pulled day's file with its bytes: a block of
    // the device's name, the day, the file number and the file.
    const std::string pulled = readAll(day);
    const std::string listed = Do("logquery&type=0&chan=" + id + "&starttime=20240101&endtime=20240101");
    const std::string head = std::string("\x04\0\0\0Gate", 8);
    ASSERT_EQ(listed.size(), head.size() + 12 + pulled.size()) << listed.size();
    EXPECT_EQ(listed.substr(0, head.size()), head);
    uint32_t date = 0;
    std::memcpy(&date, listed.data() + head.size(), 4);
    EXPECT_EQ(date, 20240101u);
    EXPECT_EQ(listed.substr(head.size() + 12), pulled);

    // Deleting the device ends its pull; the server still ends in order.
    EXPECT_EQ(Do("deletedevice&id=" + id), kOk);
    EXPECT_EQ(Do("synclogfromdevice&chan=" + id), "Response=Success\r\n&\r\n\r\n");
    kill(pid_, SIGTERM);
    const int status = servertest::WaitStatus(pid_);
    pid_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
