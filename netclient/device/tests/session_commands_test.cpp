// The exports of the session's pan-tilt-zoom and lens commands against a
// scripted device: the result callback's rules and the blocks sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"

namespace {

struct Result {
    NQNET_HANDLE session;
    int32_t command, value;
};
std::vector<Result> g_results;
void OnResult(NQNET_HANDLE s, int32_t command, int32_t value, uintptr_t) { g_results.push_back({s, command, value}); }

TEST(SessionCommands, PanTiltZoomReportsTheAnsweredValueAndLensCommandsOnlyReplaceTheCallback) {
    std::mutex mu;
    std::vector<std::string> blocks;
    std::vector<std::string> replies = {"CMD:PTZ MCTP/1.0 SC\nOK@15\nEND\n",
                                        "CMD:PTZ MCTP/1.0 SC\nOK\nEND\n",
                                        "CMD:PTZ MCTP/1.0 SC\nFAIL\nEND\n",
                                        "OK",
                                        "OK",
                                        "x",
                                        "OK"};
    size_t next = 0;
    nctest::TcpPeer device([&](int fd) {
        const std::string block = nctest::TcpPeer::ReadUntil(fd, "END\n", 2000);
        std::lock_guard lk(mu);
        blocks.push_back(block);
        if (next < replies.size() && block.find("PTZ-ADV") == std::string::npos)
            nctest::TcpPeer::Send(fd, replies[next++]);
    });
    ClientSession s;
    std::strcpy(s.host, "127.0.0.1");
    s.port = device.Port();
    s.param.channel = 2;
    NQNET_HANDLE h = &s;

    EXPECT_EQ(NQNET_ClientPTZCtrl(h, 22, 3, &OnResult), 1);
    EXPECT_EQ(NQNET_ClientPTZCtrl(h, 4, 0, &OnResult), 1);
    EXPECT_EQ(NQNET_ClientPTZCtrl(h, 4, 0, &OnResult), 0);
    ASSERT_EQ(g_results.size(), 2u);
    EXPECT_EQ(g_results[0].session, h);
    EXPECT_EQ(g_results[0].value, 15);
    EXPECT_EQ(g_results[1].value, -1) << "OK without '@'";

    EXPECT_EQ(NQNET_ClientCheckZoom(h, "1"), 1);
    EXPECT_EQ(NQNET_ClientSetMac(h, "00:11:22:33:44:55", &OnResult), 1);
    EXPECT_EQ(NQNET_ClientClearMac(h, nullptr), 0);
    EXPECT_EQ(NQNET_ClientCheckZoom(h, "x"), 1);
    EXPECT_EQ(g_results.size(), 2u) << "lens and MAC commands call nobody";
    EXPECT_EQ(NQNET_ClientSetMac(h, "00:11\n@", nullptr), 0) << "a line break or '@' is not sent";
    NQNET_Set3DPosit(h, 1, 2, 3, 4);
    EXPECT_EQ(NQNET_ClientPTZCtrl(nullptr, 1, 1, nullptr), 0);

    // The position command reads no reply: its block is checked once the device has it.
    EXPECT_TRUE(nctest::WaitUntil([&] {
        std::lock_guard lk(mu);
        return blocks.size() >= 8;
    }));
    std::lock_guard lk(mu);
    ASSERT_GE(blocks.size(), 8u);
    EXPECT_EQ(blocks[0], "CMD:PTZ MCTP/1.0\n@2@22@3\nEND\n");
    EXPECT_EQ(blocks[3], "CMD:CHECKZOOMW MCTP/1.0\n@\nEND\n");
    EXPECT_EQ(blocks[4], "CMD:SETMAC MCTP/1.0\n@00:11:22:33:44:55\nEND\n");
    EXPECT_EQ(blocks[6], "CMD:CHECKZOOMT MCTP/1.0\n@\nEND\n");
    EXPECT_EQ(blocks[7], "CMD:PTZ-ADV MCTP/1.0\n@0@10@1@2@3@4@0@0@0\nEND\n");
}

}  // namespace

namespace {

std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

TEST(ServerChannels, QueryAndTheTableCallsWithTheirBounds) {
    // The server thread may still be sending one answer when the next is set.
    std::mutex mu;
    std::string received, answer;
    auto setAnswer = [&](std::string a) {
        std::lock_guard lk(mu);
        answer = std::move(a);
    };
    auto lastRequest = [&] {
        std::lock_guard lk(mu);
        return received;
    };
    nctest::TcpPeer server([&](int fd) {
        std::string ans, got = nctest::TcpPeer::ReadUntil(fd, "\n", 2000);
        {
            std::lock_guard lk(mu);
            ans = answer;
        }
        auto keep = [&] {
            std::lock_guard lk(mu);
            received = got;
        };
        if (got.rfind("ZENTU CMD=UPDATE", 0) == 0) {
            keep();
            nctest::TcpPeer::Send(fd, ans.substr(0, ans.find('|')));
            if (ans.find('|') == std::string::npos) return;
            got += nctest::TcpPeer::ReadUntil(fd, std::string("\x03\0\0\0", 4), 2000);
            keep();
            nctest::TcpPeer::Send(fd, ans.substr(ans.find('|') + 1));
            return;
        }
        if (got.rfind("SYSTEM", 0) == 0 && got.find("END\n") == std::string::npos)
            got += nctest::TcpPeer::ReadUntil(fd, "END\n", 900);
        keep();
        nctest::TcpPeer::Send(fd, ans);
    });
    const int port = server.Port();
    setAnswer("SYSTEM OK\nchannel:12\nEND\n");
    EXPECT_EQ(NQNET_QueryServerChannel("127.0.0.1", port, "10.0.0.9", 554, 3, "admin", "pw"), 12);
    EXPECT_EQ(lastRequest(), "SYSTEM QUERY KEY\nhost:10.0.0.9\nchannel:3\nrtsp port:554\nuser:admin\npsw:pw\nEND\n");
    setAnswer("SYSTEM FAIL\n");
    EXPECT_EQ(NQNET_QueryServerChannel("127.0.0.1", port, "10.0.0.9", 554, 3, "admin", "pw"), -1);
    EXPECT_EQ(NQNET_QueryServerChannel("127.0.0.1", port, "10.0.0.9\nuser:x", 554, 3, "admin", "pw"), -4);

    auto reply = std::make_unique<ServerChannelReply>();
    std::string records(250 * 392, '\0');
    for (size_t i = 0; i < records.size(); ++i) records[i] = char(i % 251);
    setAnswer(Words({0x301, 250}) + records);
    EXPECT_EQ(NQNET_ClientGetServerChannels("127.0.0.1", port, "admin", "pw", reply.get()), 1)
        << "the status's low byte";
    EXPECT_EQ(lastRequest(), "ZENTU CMD=GET CHANNEL AUTH=YWRtaW46cHc=\r\n");
    EXPECT_EQ(reply->count, 200) << "at most 200 records";
    EXPECT_EQ(std::memcmp(reply->records, records.data(), 200 * 392), 0);
    setAnswer(Words({0, -3}));
    EXPECT_EQ(NQNET_ClientGetServerChannels("127.0.0.1", port, "admin", "pw", reply.get()), 0);
    EXPECT_EQ(reply->count, 0);
    setAnswer(Words({0, 2}) + std::string(392, 'x'));  // one record short
    EXPECT_EQ(NQNET_ClientGetServerChannels("127.0.0.1", port, "admin", "pw", reply.get()), -7);

    const uint32_t request[] = {2, 7, 3};
    setAnswer("ZENTU 200 OK\r\n|" + Words({-2, 1}) + std::string(396, 'r'));
    EXPECT_EQ(NQNET_ClientUpdateServerChannel("127.0.0.1", port, "admin", "pw", request, reply.get()), -2);
    EXPECT_EQ(lastRequest().substr(lastRequest().size() - 12), Words({2, 7, 3}));
    EXPECT_EQ(reply->count, 1);
    EXPECT_EQ(reply->records[395], 'r');
    setAnswer("ZENTU 401\r\n");
    EXPECT_EQ(NQNET_ClientUpdateServerChannel("127.0.0.1", port, "admin", "pw", request, reply.get()), -1);
    EXPECT_EQ(NQNET_ClientGetServerChannels("127.0.0.1", FreePort(), "a", "b", reply.get()), -3);
}

}  // namespace
