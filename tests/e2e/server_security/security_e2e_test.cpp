// The built server under an attacker's requests: the login's step 1 tells no
// known name from an unknown one and serves operators of one account at
// once; malformed logins, doubled Content-Length headers and plain-mode
// keywords in an HTTP request get their refusals; the configuration import
// is refused by right and size before its block is read, a trickled block
// holds neither the request threads nor a login for long, and huge blocks
// do not take the memory; a station's junk day list and a lying flood of
// records; the owner-only modes of the logs and record files.
//
// Peers: the built KDXServer, the server-commands suite's operator client
// (socket layer and JSON wrapper), a raw TLS client made on the socket
// layer, and the door-station simulator's station for the access-log pull.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/app/tests/server_process.h"
#include "socket/NQSockwire.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tools/doorsim/DoorStation.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

namespace {
using Clock = std::chrono::steady_clock;

std::string Res(const std::string& reply) { return TestOperator::Member(reply, "res"); }

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A TLS connection of the socket layer to the server.
std::unique_ptr<CNQSockwire> Connect(const e2e::ServerProgram& server, int recvMs = 20000) {
    CNQSockwire::InitSSL();
    auto sock = std::make_unique<CNQSockwire>(true);
    if (!sock->Create("127.0.0.1", server.Port(), 5000, 5000, static_cast<unsigned long>(recvMs)) ||
        !sock->SetTlsCAFile(server.CaFile().c_str()) || !sock->Connect())
        return nullptr;
    return sock;
}

// What arrives on sock until it closes, a reply is whole or the time is out.
std::string ReadReply(CNQSockwire& sock) {
    std::vector<char> buf(64 * 1024);
    int got = 0;
    if (!sock.RecvFullHttp(buf.data(), static_cast<int>(buf.size()), got)) return {};
    return std::string(buf.data(), size_t(got));
}

std::string RawExchange(const e2e::ServerProgram& server, const std::string& request) {
    auto sock = Connect(server);
    if (!sock || !sock->SendFull(request.data(), static_cast<int>(request.size()), 5000)) return {};
    return ReadReply(*sock);
}

// Step 1 and step 2 of the login, apart, as two clients interleave them.
std::string StepOne(TestOperator& op, const std::string& user) {
    return op.Command(33, TestOperator::StepOneData(user));
}

std::string StepTwo(TestOperator& op, const std::string& user, const std::string& password, const std::string& first) {
    return op.Command(33, TestOperator::StepTwoData(user, password, first));
}

mode_t Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An operator with the given rights, logged in.
std::unique_ptr<TestOperator> AddOperator(const e2e::ServerProgram& server, TestOperator& admin,
                                          const std::string& name, int rights) {
    const std::string add = R"({"oper":"add","user_name":")" + name + R"(","password":"pw )" + name + R"(","right":)" +
                            std::to_string(rights) + "}";
    if (Res(admin.Command(35, add)) != "ok") return nullptr;
    auto op = std::make_unique<TestOperator>(server.Port(), server.CaFile());
    if (op->Login(name, "pw " + name).empty()) return nullptr;
    return op;
}

class ServerSecurity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096", "LogPullSeconds=3600"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    }
    void TearDown() override { server_.keep = HasFailure(); }

    e2e::ServerProgram server_;
    std::unique_ptr<TestOperator> admin_;
};

// ---- the login --------------------------------------------------------------------------------
TEST_F(ServerSecurity, StepOneTellsNoNameApartAndOneAccountLogsInTwiceAtOnce) {
    // Every step 1 gets a fresh challenge, for a known name as for an unknown
    // one; the salt stays, for both.
    for (const std::string user : {"admin", "nobody here"}) {
        TestOperator probe(server_.Port(), server_.CaFile());
        const std::string a = StepOne(probe, user), b = StepOne(probe, user);
        EXPECT_EQ(Res(a), "ok") << user;
        EXPECT_EQ(TestOperator::Member(a, "challenge_code").size(), 24u) << user;
        EXPECT_NE(TestOperator::Member(a, "challenge_code"), TestOperator::Member(b, "challenge_code")) << user;
        EXPECT_EQ(TestOperator::Member(a, "salt"), TestOperator::Member(b, "salt")) << user;
    }

    // Two clients of one account, their steps interleaved: both log in.
    TestOperator first(server_.Port(), server_.CaFile()), second(server_.Port(), server_.CaFile());
    const std::string oneA = StepOne(first, "admin"), oneB = StepOne(second, "admin");
    EXPECT_EQ(Res(StepTwo(first, "admin", "quorv", oneA)), "ok");
    EXPECT_EQ(Res(StepTwo(second, "admin", "quorv", oneB)), "ok");
    // A proof replayed over its used challenge is refused.
    EXPECT_EQ(Res(StepTwo(first, "admin", "quorv", oneA)), "invalid pin");

    // Eight at once, each a whole login.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            TestOperator op(server_.Port(), server_.CaFile());
            if (!op.Login("admin", "quorv").empty()) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
}

TEST_F(ServerSecurity, MalformedRequestsGetTheirRefusals) {
    // Login data that is no login object: refused as any unreadable command.
    for (const std::string data : {"oops", "[]", R"({"user":{"a":{"b":1}}})", R"({"user":"admin","auth_code":7})"}) {
        const std::string reply = admin_->Command(33, data);
        EXPECT_EQ(Res(reply), "bad request") << data << ": " << reply;
    }
    // Two Content-Length headers: request smuggling, refused with 400.
    const std::string body = R"({"cmd":5,"cookie":")" + admin_->Cookie() + R"(","data":"{}"})";
    const std::string twice =
        "GET /manager?action=config&time=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nContent-Length: 2\r\n\r\n" + body;
    EXPECT_NE(RawExchange(server_, twice).find(" 400 "), std::string::npos);
    // An HTTP request line that starts like a plain-mode keyword is the action
    // API's, which does not know it: 405.
    const std::string options = RawExchange(server_, "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(options.find(" 405 "), std::string::npos) << options;
}

// ---- the configuration import -------------------------------------------------------------------
TEST_F(ServerSecurity, ImportIsRefusedByRightBeforeItsBlockAndATrickleHoldsNothing) {
    auto none = AddOperator(server_, *admin_, "norights", 0);
    auto clerk = AddOperator(server_, *admin_, "clerk", 0x2);
    ASSERT_TRUE(none && clerk);
    // No right for persons: the first reply refuses, no block is asked for.
    const e2e::HttpReply refused = none->Import(4, std::string(960, '\0'));
    EXPECT_NE(refused.body.find("Response=Error"), std::string::npos) << refused.body;

    // 80 persons blocks announced at 1 MiB, each sent a byte every 2 s.
    constexpr int kTrickles = 80;
    constexpr uint32_t kAnnounced = 1092 * 960;
    const std::string head =
        "GET /manager?action=importdata&type=4&time=1 HTTP/1.1\r\nHost: x\r\nCookie: "
        "UserType=admin; usercookie=" +
        clerk->Cookie() + "\r\n\r\n";
    std::vector<std::unique_ptr<CNQSockwire>> trickles;
    // A block the server has neither answered nor closed still holds its slot.
    // Blocks are cut once they fall behind (after their first 10 s), so on a
    // loaded machine the 80 connections may outlast the first ones' slots:
    // what counts is how many are held at once, not how many were admitted.
    const auto stillHeld = [&] {
        int held = 0;
        for (auto& s : trickles) {
            pollfd p{static_cast<int>(s->getSocket()), POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) ++held;
        }
        return held;
    };
    int admitted = 0, mostHeld = 0;
    for (int i = 0; i < kTrickles; ++i) {
        auto sock = Connect(server_);
        if (!sock || !sock->SendFull(head.data(), int(head.size()), 5000)) continue;
        const std::string first = ReadReply(*sock);
        if (first.find("Response=Success") == std::string::npos) continue;
        ++admitted;
        mostHeld = std::max(mostHeld, stillHeld() + 1);
        char length[4];
        std::memcpy(length, &kAnnounced, 4);
        sock->SendFull(length, 4, 5000);
        trickles.push_back(std::move(sock));
    }
    EXPECT_GE(admitted, 1);
    EXPECT_LE(mostHeld, 2) << "one operator reads few blocks at a time (" << admitted << " admitted in all)";
    std::atomic<bool> stop{false};
    std::atomic<int> open{0};
    std::thread trickler([&] {
        while (!stop) {
            int alive = 0;
            for (auto& s : trickles)
                if (s && s->SendFull("\0", 1, 1000)) ++alive;
            open = alive;
            for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(3s);
    // The admin logs in and is served meanwhile (the probe: under 1 s).
    const auto start = Clock::now();
    TestOperator fresh(server_.Port(), server_.CaFile());
    EXPECT_FALSE(fresh.Login("admin", "quorv").empty());
    const double login = SecondsSince(start);
    EXPECT_LT(login, 10.0);
    std::printf("ratio trickle_login_seconds %.3f goal 1\n", login);
    EXPECT_EQ(Res(fresh.Command(5, "{}")), "ok");
    // A trickled block is cut once it falls behind the minimum rate (after
    // its first 10 s).
    EXPECT_TRUE(servertest::WaitFor([&] { return open.load() == 0; }, 60s));
    stop = true;
    trickler.join();
}

// One "importdata" exchange sent whole whatever the server answers: the
// first reply when it refuses, else the reply after the block ("" when the
// connection ended first).
std::string ImportWhole(const e2e::ServerProgram& server, const std::string& cookie, uint32_t announced,
                        const std::string& block) {
    auto sock = Connect(server, 120000);
    const std::string head =
        "GET /manager?action=importdata&type=4&time=1 HTTP/1.1\r\nHost: x\r\nCookie: "
        "UserType=admin; usercookie=" +
        cookie + "\r\n\r\n";
    if (!sock || !sock->SendFull(head.data(), int(head.size()), 5000)) return {};
    const std::string first = ReadReply(*sock);
    if (first.find("Response=Success") == std::string::npos) return first;
    char length[4];
    std::memcpy(length, &announced, 4);
    if (!sock->SendFull(length, 4, 5000)) return {};
    for (size_t at = 0; at < block.size(); at += 1 << 20) {
        const int n = int(std::min<size_t>(1 << 20, block.size() - at));
        if (!sock->SendFull(block.data() + at, n, 30000)) break;
    }
    return ReadReply(*sock);
}

TEST_F(ServerSecurity, HugeImportBlocksDoNotTakeTheMemory) {
    const pid_t pid = server_.Pid();
    const long before = e2e::StatusMiB(pid, "VmRSS:");
    // Six 250 MB blocks at once, sent whole: refused by size before they are
    // read. Then four of a size a person table may have (95 MB): the bodies
    // in flight are bounded (the others refused at once) and what was read
    // is given back.
    for (auto [count, bytes] : {std::pair{6, size_t(273066) * 960}, std::pair{4, size_t(98999) * 960}}) {
        const std::string block(bytes, '\0');
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&] { ImportWhole(server_, admin_->Cookie(), uint32_t(block.size()), block); });
        for (auto& t : threads) t.join();
    }
    const long peak = e2e::StatusMiB(pid, "VmHWM:"), after = e2e::StatusMiB(pid, "VmRSS:");
    std::printf("ratio import_peak_rss_mib %ld goal 300\n", peak);
    std::printf("server RSS %ld MiB before, %ld MiB after, peak %ld MiB\n", before, after, peak);
    // Loose bounds: the probe's server peaked at 3.9-5.0 GB and kept 2.9 GB;
    // under AddressSanitizer freed blocks wait in its quarantine a while.
    EXPECT_LT(peak - before, 300);
    EXPECT_LT(after - before, 300);
    // The server still serves.
    EXPECT_NE(admin_->Action("getmaxpersonnum").body.find("maxpersonnum="), std::string::npos);
}

// ---- the access-log pull and the modes of logs and records ---------------------------------------
std::string RandomLoopback() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + ".9";
}

TEST_F(ServerSecurity, JunkDaysAreSkippedAPullIsBoundedAndRecordsAreTheOwners) {
    doorsim::StationConfig cfg;
    cfg.bindAddress = RandomLoopback();
    cfg.fixedServicePorts = true;
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    kdx::logwire::TcpLogRecord r;
    r.date = 20260105;
    r.time = 81500;
    r.card = 4711;
    r.kind = 1;
    station.AddTcpLogs(20260105, 1, {r});
    // A lying station: more records for one day than one pull takes, and
    // days that are none (listed last: the simulator answers the requests in
    // its list's order, whatever day they name).
    station.AddTcpLogs(20260106, 1, std::vector<kdx::logwire::TcpLogRecord>(100500, r));
    for (auto [date, index] : {std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}, std::pair{20260230u, 1u}})
        station.AddTcpLogs(date, index, {r});

    const std::string item =
        e2e::DeviceItem("Gate", cfg.bindAddress.c_str(), station.MctpPort(), station.HttpPort(), "1234");
    ASSERT_EQ(TestOperator::Number(admin_->Command(0, "{\"list\":[" + item + "]}"), "added"), 1);
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return server_.Log().find("records pulled; the rest at the next pull") != std::string::npos; }, 120s))
        << server_.Log();
    const fs::path root = server_.Home() / "KDXLog";
    fs::path folder;
    for (const auto& e : fs::directory_iterator(root)) folder = e.path();
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
        EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"20260105_1.log2", "20260106_1.log2"}));
    // One pull writes at most 100,000 records (in pieces: a piece that would
    // pass the bound waits for the next pull).
    const auto held = fs::file_size(folder / "20260106_1.log2") / 704;
    EXPECT_LE(held, 99999u);
    EXPECT_GE(held, 90000u);
    const std::string log = server_.Log();
    EXPECT_NE(log.find("lists day 20260230, file 1, which is no day; skipped"), std::string::npos);
    EXPECT_NE(log.find("lists day 4294967295, file 4294967295, which is no day; skipped"), std::string::npos);
    for (const fs::path& p : {root, folder, server_.Home() / "ServerLog"}) EXPECT_EQ(Mode(p), 0700u) << p;
}

}  // namespace
