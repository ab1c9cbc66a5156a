// The built KDXServer-wine answers "searchdevice" with the LAN search: two
// stations of kdx-doorsim answer the probes on a loopback address of their
// own (the test-only SearchProbeAddress), each found once as its 220-byte
// reply record.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/records/NetParam.h"
#include "server-wine/tests/wine_client.h"
#include "server/devices/LanSearch.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

namespace fs = std::filesystem;
using winetest::Request;

namespace {
constexpr const char* kProgram = "KDXServer-wine";

// A loopback address no other test running beside this one picks.
std::string RandomLoopback() {
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}

std::vector<NetParam> Records(const std::string& body) {
    std::vector<NetParam> out(body.size() / sizeof(NetParam));
    if (!out.empty()) std::memcpy(out.data(), body.data(), out.size() * sizeof(NetParam));
    return out;
}

TEST(WineSearch, SearchdeviceAnswersEveryStationOnceAsItsReplyRecord) {
    const std::string where = RandomLoopback();
    const int port = FreePort();
    const fs::path home = servertest::MakeServerFolder(
        "kdx-wine-search", port, "VerifierIterations=4096\r\nSearchProbeAddress=" + where + "\r\n", kProgram);
    const pid_t pid = servertest::SpawnServer(home, kProgram);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(servertest::WaitFor([&] { return servertest::PortOpen(port); })) << readAll(home / "server.out");
    const std::string cookie = winetest::AdminCookie(home, port);
    ASSERT_EQ(cookie.size(), 32u);

    // Nobody answers yet: the search ends with nothing.
    EXPECT_EQ(Request(home, port, "searchdevice", cookie), "");

    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--search", where, "--station", "name=Gate,mctp=0,http=0,mac=02:00:00:00:34:01", "--station",
                           "name=Yard,mctp=0,http=0,mac=02:00:00:00:34:02"}));
    const std::vector<NetParam> found = Records(Request(home, port, "searchdevice", cookie));
    ASSERT_EQ(found.size(), 2u) << "each station once";
    std::vector<std::string> seen;
    for (const NetParam& r : found) {
        EXPECT_EQ(std::string(r.message, strnlen(r.message, sizeof r.message)), kSearchMakerWord);
        seen.push_back(std::string(r.name, strnlen(r.name, sizeof r.name)) + " " + MacText(r));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Gate 02:00:00:00:34:01", "Yard 02:00:00:00:34:02"}));

    kill(pid, SIGTERM);
    EXPECT_EQ(servertest::WaitStatus(pid), 0);
    sim.Stop();
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace
