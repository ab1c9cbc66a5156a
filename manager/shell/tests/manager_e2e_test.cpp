// The built KDXManager, started headless in a temporary program folder
// against a KDXServer the test starts: the automatic login from the
// remembered values (the SCRAM exchange), the event subscription delivering a
// server event to the main window, the single instance, a refused login, and
// the orderly end on SIGTERM. The other operator is the socket-layer client
// of the end-to-end suites.
//
// The client's log is the window into it: "System Login" once the main window
// is up, "Event subscription holds", and one "Device event: device <id>,
// wParam <hex>" line for each WM_DEVICE_EVENT the main window receives.
//
// The suite shares one server (ManagerProgram::SetUpTestSuite): a test
// removes the devices it adds and finds their ids and the server's earlier
// log lines as they are, not as a fresh server has them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/crypto/secretbox.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/RememberMe.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "manager/shell/tests/manager_program.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using managertest::kOperator;
using managertest::kPassword;
using managertest::ManagerProgram;

namespace {

TEST_F(ManagerProgram, AutoLoginSubscribesGetsServerEventsRunsOnceAndEndsInOrder) {
    WriteConfig(1, 1, kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath())));
    const pid_t pid = Start();
    ASSERT_TRUE(WaitLog("System Login")) << Log() << readAll(home_ / "server.out");
    ASSERT_TRUE(WaitLog("Event subscription holds")) << Log();
    std::string log = Log();
    EXPECT_NE(log.find("Login of \"oper1\" to 127.0.0.1:" + std::to_string(server_.Port()) + ": ok"), std::string::npos)
        << log;
    // The server's window was found: no second server was started.
    EXPECT_EQ(log.find("No local KDXServer runs"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);

    // The login saved the values again: the password sealed, the files owner-only.
    const std::string config = ConfigText();
    EXPECT_EQ(config.find(kPassword), std::string::npos) << config;
    EXPECT_NE(config.find("password=kdx1:"), std::string::npos) << config;
    for (const fs::path& f : {home_ / "Data" / "config.ini", fs::path(KeyPath())})
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << f;

    // A second start raises the first and ends; the first keeps running.
    const pid_t second = Start();
    const int secondStatus = servertest::WaitStatus(second, 60s);
    ASSERT_TRUE(WIFEXITED(secondStatus)) << secondStatus;
    EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
    EXPECT_NE(readAll(home_ / "server.out").find("already running; raised its window"), std::string::npos)
        << readAll(home_ / "server.out");
    EXPECT_EQ(kill(pid, 0), 0);

    // Another operator adds a device; the server's link event for it reaches
    // the client's main window as WM_DEVICE_EVENT + 10 with the link state in
    // wParam (0x0100 in the high word; 10: no connection, nothing listens there).
    const std::string sealed = kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath()));
    const int closedPort = FreePort();
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"Event gate","type":3,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"pass",)"
           R"("web_user":"admin","web_password":"pass","doorpinpassword":"1234","rtspport":)" +
               std::to_string(closedPort) + R"(,"webport":)" + std::to_string(closedPort) + R"(,"https":0}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    const std::string id = DeviceIdOf("Event gate");
    EXPECT_TRUE(WaitLog("Device event: device " + id + ", wParam 0x0100000A")) << Log();
    EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + id + "}"), "res"), "ok");

    kill(pid, SIGTERM);
    const int status = servertest::WaitStatus(pid, 120s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    log = Log();
    const char* order[] = {"Signal 15: exit requested", "Main window closing", "Event subscription ended",
                           "KDXManager stopped"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }
}

// The first login derives the proof's keys and keeps them sealed; the next
// start proves the password from them; keys of another salt (the server set
// the password again) make it derive again.
TEST_F(ManagerProgram, RememberedKeysProveTheNextLoginAndStaleOnesAreDerivedAgain) {
    const std::string ok = "Login of \"oper1\" to 127.0.0.1:" + std::to_string(server_.Port()) + ": ok";
    const std::string kept = ok + " (the proof from the remembered keys)";
    auto login = [&](size_t logins) {
        const pid_t pid = Start();
        const bool in = servertest::WaitFor([&] { return Count("System Login") == logins; }, 120s);
        EXPECT_TRUE(Stop(pid)) << Log();
        return in;
    };
    WriteAutoLogin();
    ASSERT_TRUE(login(1)) << Log() << readAll(home_ / "server.out");
    EXPECT_EQ(Count(ok), 1u) << Log();
    EXPECT_EQ(Count(kept), 0u) << Log();
    const std::string config = ConfigText();
    EXPECT_NE(config.find("login key=kdx1:"), std::string::npos) << config;
    LoginProofKeys first;
    ASSERT_TRUE(ReadRememberedLoginKeys(ConfigPath(), KeyPath(), kOperator, kPassword, first));

    ASSERT_TRUE(login(2)) << Log();
    EXPECT_EQ(Count(kept), 1u) << Log();

    // Keys of another salt are not used: the proof is derived again, and the
    // keys of the server's salt take their place.
    LoginProofKeys stale = first;
    stale.salt.assign(16, 0x11);
    stale.clientKey.fill(0x22);
    ASSERT_TRUE(WriteRememberedLoginKeys(ConfigPath(), KeyPath(), kOperator, kPassword, stale));
    ASSERT_TRUE(login(3)) << Log();
    EXPECT_EQ(Count(ok), 3u) << Log();
    EXPECT_EQ(Count(kept), 1u) << Log();
    LoginProofKeys again;
    ASSERT_TRUE(ReadRememberedLoginKeys(ConfigPath(), KeyPath(), kOperator, kPassword, again));
    EXPECT_EQ(again.salt, first.salt);
    EXPECT_EQ(again.clientKey, first.clientKey);
}

TEST_F(ManagerProgram, RefusedLoginsLeaveTheRememberedValuesAsTheyWere) {
    // A value sealed under another install's key reads as no password, and
    // automatic login with no password is refused by the server; so is an
    // automatic login with "remember me" off. The right password to a port
    // where nothing listens fails and says so.
    const auto foreignBox = kdx::crypto::SecretBox::FromKey(std::array<uint8_t, 32>{1, 2, 3});
    const std::string foreign = foreignBox->Seal(kPassword);
    const std::string sealed = kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath()));
    const int closedPort = FreePort();
    const std::string to = "Login of \"oper1\" to 127.0.0.1:";
    struct Case {
        int rememberMe;
        bool sealedHere;
        int port;
        std::string logged;
    } cases[] = {
        {1, false, server_.Port(), to + std::to_string(server_.Port()) + ": refused"},
        {0, false, server_.Port(), to + std::to_string(server_.Port()) + ": refused"},
        {1, true, closedPort, to + std::to_string(closedPort) + ": failed (-10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        WriteConfig(1, c.rememberMe, !c.rememberMe ? "" : c.sealedHere ? sealed : foreign, c.port);
        const std::string before = ConfigText();
        const pid_t pid = Start();
        ASSERT_TRUE(WaitLog(c.logged)) << Log() << readAll(home_ / "server.out");
        // The dialog stays open with its message; nothing was written.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(kill(pid, 0), 0);
        EXPECT_EQ(ConfigText(), before);
        EXPECT_EQ(Log().find("System Login"), std::string::npos);

        kill(pid, SIGTERM);
        const int status = servertest::WaitStatus(pid, 120s);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(Log().find("Login cancelled"), std::string::npos) << Log();
        EXPECT_EQ(ConfigText(), before);
        fs::remove_all(home_ / "Log");
    }
}

// The login to 127.0.0.1 starts the program folder's KDXServer only when
// none runs. The server here runs for another session (a runtime folder of
// its own, as a server started headless from another shell has): neither its
// lock nor its windows can be seen from the client, but it answers on the
// port, and no second server starts. With nothing on the port, one starts.
TEST_F(ManagerProgram, ALocalServerOfAnotherSessionCountsAsRunning) {
    const fs::path fake = home_ / "KDXServer";
    std::ofstream(fake) << "#!/bin/sh\necho started >> \"$(dirname \"$0\")/server-starts\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    const std::string serverSession = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    fs::create_directories(home_ / "session");
    fs::permissions(home_ / "session", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home_ / "session").c_str(), 1);
    const std::string sealed = kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath()));

    WriteConfig(1, 1, sealed);
    pid_t pid = Start();
    EXPECT_TRUE(WaitLog("System Login")) << Log();
    EXPECT_TRUE(Stop(pid)) << Log();
    EXPECT_FALSE(fs::exists(home_ / "server-starts")) << "a second server was started";
    EXPECT_EQ(Log().find("No local KDXServer runs"), std::string::npos) << Log();

    WriteConfig(1, 1, sealed, FreePort());
    pid = Start();
    EXPECT_TRUE(servertest::WaitFor([&] { return fs::exists(home_ / "server-starts"); }, 60s)) << Log();
    EXPECT_TRUE(WaitLog("No local KDXServer runs: starting one")) << Log();
    EXPECT_TRUE(Stop(pid)) << Log();
    setenv("XDG_RUNTIME_DIR", serverSession.c_str(), 1);
}

TEST_F(ManagerProgram, AnotherCertificateThanThePinnedOneIsReportedAsSuch) {
    WriteConfig(1, 1, kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath())));
    // The pin of an earlier login, and the server now shows another certificate.
    std::ofstream(home_ / "Data" / "server_pins")
        << "127.0.0.1:" << server_.Port() << " " << std::string(64, 'a') << "\n";
    const std::string before = ConfigText();
    const size_t serverLogBefore = server_.Log().size();
    const pid_t pid = Start();
    ASSERT_TRUE(WaitLog("Server call failed (-11): The server presented a different certificate"))
        << Log() << readAll(home_ / "server.out");
    EXPECT_EQ(Log().find("(-10)"), std::string::npos) << Log();
    EXPECT_EQ(ConfigText(), before);
    kill(pid, SIGTERM);
    const int status = servertest::WaitStatus(pid, 120s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing reached the server: no login of this operator is in its log.
    EXPECT_EQ(server_.Log().find("oper1", serverLogBefore), std::string::npos);
}

// The proxy itself, in this process, against the server: the login through
// the SCRAM exchange, JSON commands with data, replies read back, refusals
// and an absent server.
TEST_F(ManagerProgram, ProxyCommandsReachTheServerAndRepliesAreRead) {
    // The media library keeps its pins in this folder's Data/server_pins.
    setenv("KDX_HOME", home_.c_str(), 1);
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    CEntranceGuardServer proxy;
    proxy.Server().Host = L"127.0.0.1";
    proxy.Server().TransSvrPort = static_cast<uint32_t>(server_.Port());
    std::string res;
    EXPECT_EQ(proxy.Login(kOperator, "Wrong123", res), 0);
    EXPECT_EQ(res, "invalid pin");
    EXPECT_TRUE(proxy.Cookie().empty());
    ASSERT_EQ(proxy.Login(kOperator, kPassword, res), 1) << res;
    EXPECT_EQ(res, "ok");
    EXPECT_EQ(proxy.Rights(), -1);
    EXPECT_EQ(proxy.Cookie().size(), 20u);

    DEVICE_UNIT dev;
    dev.Type = 3;
    dev.Name = L"Gate \"P\"";  // JSON escaping of the payload
    dev.Host = L"127.0.0.1";
    dev.User = L"admin";
    dev.Password = L"pass";
    dev.RtspPort = static_cast<uint32_t>(FreePort());
    dev.HttpPort = dev.RtspPort;
    ASSERT_EQ(proxy.AddDevices(&dev), 0);
    EXPECT_EQ(proxy.AddDevices(&dev), 1) << "a second station at the same address is refused, and said so";
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(proxy.SendCommand(5, "", &reply, &length), 0);
    std::string devices(reply, static_cast<size_t>(length));
    delete[] reply;
    EXPECT_NE(devices.find(R"(Gate \\\"P\\\")"), std::string::npos) << devices;
    dev.ID = static_cast<uint32_t>(std::stoul(DeviceIdOf("Gate \"P\"")));
    dev.Name = L"Gate Q";
    EXPECT_EQ(proxy.ModifyDevice(&dev), 0);
    ASSERT_EQ(proxy.SendCommand(5, "", &reply, &length), 0);
    devices.assign(reply, static_cast<size_t>(length));
    delete[] reply;
    EXPECT_NE(devices.find("Gate Q"), std::string::npos) << devices;
    EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + std::to_string(dev.ID) + "}"), "res"), "ok");

    WORK_SHIFT_UNIT shifts[4];
    int before = -1;
    ASSERT_EQ(proxy.GetWorkShifts(shifts, 4, &before), 0);
    ASSERT_LT(before, 3);
    WORK_SHIFT_UNIT shift{};
    std::snprintf(shift.name, sizeof shift.name, "Early");
    shift.perid_unit = 1;
    shift.pairCount = 2;
    shift.pairs[0][0] = 1;
    shift.pairs[0][1] = 2;
    shift.pairs[1][0] = 3;
    shift.pairs[1][1] = 4;
    EXPECT_EQ(proxy.SetWorkShift(&shift, 0), 0);
    int count = -1;
    ASSERT_EQ(proxy.GetWorkShifts(shifts, 4, &count), 0);
    ASSERT_EQ(count, before + 1);
    const WORK_SHIFT_UNIT& early = shifts[count - 1];
    EXPECT_STREQ(early.name, "Early");
    ASSERT_EQ(early.pairCount, 2u);
    EXPECT_EQ(early.pairs[1][0], 3u);
    EXPECT_EQ(early.pairs[1][1], 4u);

    SMTP_SERVER_UNIT smtp{};
    smtp.port = 465;
    smtp.ssl = 1;
    std::snprintf(smtp.serveraddr, sizeof smtp.serveraddr, "mail.example.org");
    std::snprintf(smtp.user, sizeof smtp.user, "reports");
    std::snprintf(smtp.password, sizeof smtp.password, "mailpw");
    EXPECT_EQ(proxy.SetSmtpServer(&smtp), 0);
    SMTP_SERVER_UNIT back{};
    EXPECT_EQ(proxy.GetSmtpServer(&back), 0);
    EXPECT_STREQ(back.serveraddr, "mail.example.org");
    EXPECT_STREQ(back.user, "reports");
    EXPECT_EQ(back.port, 465);
    EXPECT_EQ(back.ssl, 1);

    // No server there: -10, before anything else.
    CEntranceGuardServer absent;
    absent.Server().Host = L"127.0.0.1";
    absent.Server().TransSvrPort = static_cast<uint32_t>(FreePort());
    EXPECT_EQ(absent.SendCommand(5, "", nullptr, nullptr), -10);
    EXPECT_EQ(absent.Login(kOperator, kPassword, res), -10);
    NQNET_Cleanup();
    unsetenv("KDX_HOME");
}

}  // namespace

// The main frame's device list refresh: a device another operator adds
// reaches the client's device map with the next refresh, and one deleted on
// the server leaves it (a refresh about every 0.6 s with SleepTime 1).
namespace {
TEST_F(ManagerProgram, DeviceListRefreshMirrorsTheServersDevices) {
    WriteConfig(1, 1, kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath())));
    std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
    const int devices = std::stoi(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbDevice"));
    const pid_t pid = Start();
    ASSERT_TRUE(WaitLog("System Login")) << Log() << readAll(home_ / "server.out");
    ASSERT_TRUE(WaitLog("Device list: " + std::to_string(devices) + " devices")) << Log();

    const std::string sealed = kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath()));
    const int closedPort = FreePort();
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"Refresh gate","type":3,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"pass",)"
           R"("web_user":"admin","web_password":"pass","rtspport":)" +
               std::to_string(closedPort) + R"(,"webport":)" + std::to_string(closedPort) + R"(,"https":0}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    EXPECT_TRUE(WaitLog("Device list: " + std::to_string(devices + 1) + " devices")) << Log();

    const std::string id = DeviceIdOf("Refresh gate");
    const std::string removed = admin_->Command(2, R"({"id":)" + id + "}");
    ASSERT_EQ(e2e::TestOperator::Member(removed, "res"), "ok") << removed;
    EXPECT_TRUE(WaitLog("Device " + id + " left the list")) << Log();
    // The devices' secrets stay out of the log.
    EXPECT_EQ(Log().find("pass"), std::string::npos);

    kill(pid, SIGTERM);
    const int status = servertest::WaitStatus(pid, 120s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
}  // namespace

// The test hook: commands through the private FIFO reach the main window
// (a page shown, the window written as PNG, an unknown verb answered), and a
// FIFO others may write to leaves the hook off.
namespace {
TEST_F(ManagerProgram, TestHookRunsCommandsOnlyFromAPrivateFifo) {
    WriteAutoLogin();
    EnableCommands();
    const pid_t pid = StartLoggedIn();
    EXPECT_EQ(Command("page 6"), "shown 0");
    const fs::path png = home_ / "frame.png";
    EXPECT_EQ(Command("dump " + png.string()), "written");
    std::ifstream in(png, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_EQ(Command("frobnicate 1"), "unknown command");
    EXPECT_TRUE(Stop(pid));

    // A FIFO the group may write to: the client runs, the hook stays off.
    const fs::path open = home_ / "open.fifo";
    ASSERT_EQ(mkfifo(open.c_str(), 0600), 0);
    ASSERT_EQ(chmod(open.c_str(), 0620), 0);
    setenv("KDX_MANAGER_TEST_COMMANDS", open.c_str(), 1);
    const pid_t second = Start();
    EXPECT_TRUE(WaitLog("is not a private FIFO")) << Log();
    EXPECT_TRUE(Stop(second));
}
}  // namespace

// An exit request at any moment of the start ends the client as a close
// does: status 0 (a window left undestroyed would be a leak report and
// another status) and its last line written. A request during the automatic
// login, which runs no message loop, once left its quit queued ahead of the
// new main window's close.
namespace {
TEST_F(ManagerProgram, AnExitRequestAtAnyMomentOfTheStartEndsItCleanly) {
    WriteAutoLogin();
    for (const char* moment : {"KDXManager starting", "Login of \"oper1\"", "System Login"}) {
        const size_t seen = Count(moment), stopped = Count("KDXManager stopped");
        const pid_t pid = Start();
        EXPECT_TRUE(servertest::WaitFor([&] { return Count(moment) > seen; }, 120s)) << moment << "\n" << Log();
        EXPECT_TRUE(Stop(pid)) << moment << "\n" << Log() << readAll(home_ / "server.out");
        EXPECT_EQ(Count("KDXManager stopped"), stopped + 1) << moment << "\n" << Log();
    }
}
}  // namespace
