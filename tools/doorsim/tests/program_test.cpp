// The simulator as a program: several stations, each with its own ports and
// credentials, reachable until the program is told to stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "egserver/device/NQEGDeviceApi.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestChild.h"

namespace {
// Whether something listens on the address and port.
bool Listens(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}
std::string LoopbackOfItsOwn() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}
}  // namespace

// Stations A and B with their own web passwords (the management account
// "kdxmgr" logs in with each one's, the web user too); C on an address of
// its own has the fixed service ports a real station has, D there too but
// told fixed=0 does not.
TEST(DoorsimProgram, RunsSeveralStationsWithTheirOwnCredentials) {
    const std::string c = LoopbackOfItsOwn(), d = LoopbackOfItsOwn();
    const std::string cKeys = "name=C,addr=" + c, dKeys = "name=D,fixed=0,addr=" + d;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string exe = kdx_test::BinDir() + "/kdx-doorsim";
    const pid_t pid = kdx_test::StartChild(exe,
                                           {exe, "--station", "name=A,webpassword=alpha,https=1", "--station",
                                            "name=B,webpassword=beta", "--station", cKeys, "--station", dKeys},
                                           kdx_test::ChildFiles().Dup2(out[1], 1).Close(out[0]));
    ASSERT_GT(pid, 0);
    ::close(out[1]);

    std::map<std::string, std::pair<int, int>> stations;  // name -> http port, https
    std::FILE* f = ::fdopen(out[0], "r");
    char line[512];
    while (stations.size() < 4 && std::fgets(line, sizeof line, f)) {
        char name[64], sha[80];
        int mctp = 0, http = 0, https = 0;
        if (std::sscanf(line, "station %63s mctp %d http %d https %d sha256 %79s", name, &mctp, &http, &https, sha) ==
            5)
            stations[name] = {http, https};
    }
    ASSERT_EQ(stations.size(), 4u);
    char* cookie = nullptr;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["A"].first, 1, "admin", "alpha", &cookie, nullptr), 0);
    std::free(cookie);
    cookie = nullptr;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["B"].first, 0, "admin", "alpha", &cookie, nullptr), -401);
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["B"].first, 0, "admin", "beta", &cookie, nullptr), 0);
    std::free(cookie);
    cookie = nullptr;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["B"].first, 0, "kdxmgr", "beta", &cookie, nullptr), 0);
    std::free(cookie);
    cookie = nullptr;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["B"].first, 0, "kdxmgr", "alpha", &cookie, nullptr), -401);
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", stations["B"].first, 0, "guest", "beta", &cookie, nullptr), -401);
    for (int port : {8081, 8082}) {
        EXPECT_TRUE(Listens(c, port)) << c << ":" << port;
        EXPECT_FALSE(Listens(d, port)) << d << ":" << port;
    }

    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::fclose(f);
}
