// The server event receiver against the built KDXServer, started headless in
// a temporary program folder: the server's certificate pinned on first
// contact, a wrong cookie refused, the server going away, and a server that
// comes back with another certificate refused until its pin is given up.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "netclient/NQNetClient.h"
#include "netclient/core/Library.h"
#include "netclient/core/ServerTrust.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
std::string Field(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    at = json.find('"', json.find(':', at) + 1);
    return at == std::string::npos ? std::string() : json.substr(at + 1, json.find('"', at + 1) - at - 1);
}

std::string Fingerprint(const fs::path& crt) {
    const std::string out = runCapture("openssl x509 -noout -fingerprint -sha256 -in '" + crt.string() + "'");
    std::string hex;
    for (char c : out.substr(out.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::tolower(c));
    return hex;
}

class ServerProgramEvents : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-nc-server-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        fs::create_directories(home_ / "client");
        setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home_ / "KDXServer");
        port_ = FreePort();
        fs::create_directories(home_ / "Data");
        std::ofstream(home_ / "Data" / "config.ini")
            << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_ << "\r\n";
        // The library's own program folder (its pins) is not the server's.
        setenv("KDX_HOME", (home_ / "client").c_str(), 1);
        netclient::SetWaitTimes(5, -1, 1);
    }
    void TearDown() override {
        if (pid_ > 0 && kill(pid_, 0) == 0) {
            kill(pid_, SIGTERM);
            servertest::WaitStatus(pid_, 60s);
        }
        netclient::SetWaitTimes(5, -1, 10);
        unsetenv("KDX_HOME");
        if (!HasFailure()) fs::remove_all(home_);
    }
    void StartServer() {
        const size_t runs = servertest::RunningCount(home_);
        pid_ = servertest::SpawnServer(home_);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(servertest::WaitRunning(home_, runs)) << servertest::ServerLog(home_);
    }
    void StopServer() {
        kill(pid_, SIGTERM);
        EXPECT_EQ(servertest::WaitStatus(pid_, 60s), 0);
        pid_ = -1;
    }
    std::string Login() {
        const std::string out = runCapture(
            "/usr/bin/python3 '" + kdx_test::SourceDir() + "/server/protocol/tests/operator_client.py' 127.0.0.1 " +
            std::to_string(port_) + " '" + (home_ / "Data" / "server.crt").string() + "' login admin quorv 2>&1");
        return Field(out, "cookie");
    }
    static bool WaitState(NQNET_HANDLE r, int state, std::chrono::seconds limit = 60s) {
        return servertest::WaitFor([&] { return NQNET_GetKDXHeartBeatState(r) == state; }, limit);
    }

    fs::path home_;
    int port_ = 0;
    pid_t pid_ = -1;
};
}  // namespace

TEST_F(ServerProgramEvents, PinRefusalLossAndAChangedCertificate) {
    StartServer();
    const std::string cookie = Login();
    ASSERT_EQ(cookie.size(), 20u);
    const std::string first = Fingerprint(home_ / "Data" / "server.crt");

    // An operator's subscription: the certificate met on first contact is
    // pinned. (Whether the server then holds the subscription is its cookie
    // check's answer, the data callback of the device-link library.)
    NQNET_HANDLE r = NQNET_EGServerStartEventReceiver("127.0.0.1", port_, cookie.c_str(), 1);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(servertest::WaitFor([&] { return !netclient::ServerPin("127.0.0.1", port_).empty(); }, 60s));
    EXPECT_EQ(netclient::ServerPin("127.0.0.1", port_), first);

    // a cookie the server never gave out is refused
    NQNET_HANDLE wrong = NQNET_EGServerStartEventReceiver("127.0.0.1", port_, "00000000000000000000", 2);
    EXPECT_TRUE(WaitState(wrong, 10));
    NQNET_EGServerStopEventReceiver(wrong);

    // the server ends: the subscription is down and asked for again and again
    StopServer();
    ASSERT_TRUE(WaitState(r, 10));

    // it comes back with a certificate of its own making: the pin stands, the
    // new certificate is not taken
    fs::remove(home_ / "Data" / "server.crt");
    fs::remove(home_ / "Data" / "server.key");
    StartServer();
    const std::string second = Fingerprint(home_ / "Data" / "server.crt");
    ASSERT_NE(second, first);
    std::this_thread::sleep_for(3s);  // several attempts of the running receiver
    EXPECT_EQ(NQNET_GetKDXHeartBeatState(r), 10);
    EXPECT_EQ(netclient::ServerPin("127.0.0.1", port_), first);
    NQNET_EGServerStopEventReceiver(r);

    // once the operator gives the old pin up, the new certificate is learnt
    netclient::ForgetServerPin("127.0.0.1", port_);
    const std::string again = Login();
    NQNET_HANDLE fresh = NQNET_EGServerStartEventReceiver("127.0.0.1", port_, again.c_str(), 4);
    EXPECT_TRUE(servertest::WaitFor([&] { return netclient::ServerPin("127.0.0.1", port_) == second; }, 60s));
    NQNET_EGServerStopEventReceiver(fresh);
}
