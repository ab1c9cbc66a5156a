// The session's one-shot device commands against a scripted device: the block
// each sends, the replies that succeed and those that fail, and what stays
// untouched on failure.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/device/DeviceCommands.h"

using namespace netclient;

namespace {
// A device that records each block and answers with the next scripted reply.
class ScriptedDevice {
public:
    // The handler serves one connection: it reads a block up to its "END\n", records it, takes the
    // oldest scripted reply and sends it. Tests queue a reply before the call that needs it.
    ScriptedDevice()
        : peer_([this](int fd) {
              const std::string block = nctest::TcpPeer::ReadUntil(fd, "END\n", 3000);
              std::string reply;
              {
                  std::lock_guard<std::mutex> lk(lock_);
                  // Recorded before the reply goes out, so once a command has read its reply,
                  // Last() already returns that command's block. Only commands without a reply
                  // need WaitBlocks().
                  blocks_.push_back(block);
                  // With nothing scripted the reply stays empty, and the command under test gets
                  // no text back.
                  if (!replies_.empty()) {
                      reply = replies_.front();
                      replies_.pop_front();
                  }
              }
              nctest::TcpPeer::Send(fd, reply);
          }) {}
    void Reply(std::string r) {
        std::lock_guard<std::mutex> lk(lock_);
        replies_.push_back(std::move(r));
    }
    std::string Last() {
        std::lock_guard<std::mutex> lk(lock_);
        return blocks_.empty() ? std::string() : blocks_.back();
    }
    // Waits (up to 3 s) until the device has recorded more than count
    // blocks: a command that reads no reply returns before the device has
    // read its block.
    void WaitBlocks(size_t count) {
        // 300 rounds of 10 ms make up the 3 s. Running out is not reported here; the caller's
        // comparison of the block fails instead.
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> lk(lock_);
                if (blocks_.size() > count) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    size_t Blocks() {
        std::lock_guard<std::mutex> lk(lock_);
        return blocks_.size();
    }
    int Port() const { return peer_.Port(); }
    int Accepted() const { return peer_.Accepted(); }

private:
    std::mutex lock_;
    std::deque<std::string> replies_;
    std::vector<std::string> blocks_;
    // Declared last because its handler uses the members above: they exist before the peer starts
    // and are destroyed only after it.
    nctest::TcpPeer peer_;
};

std::string MdLines(int op, int lines) {
    std::string r = "CMD:MD MCTP/1.0 SC\n";
    for (int i = 0; i < lines; ++i)
        r += "@" + std::to_string(op) + "@3@" + std::to_string(i) + "@" + std::to_string(i % 2) + "@" +
             std::to_string(i * 10) + "@" + std::to_string(i * 10 + 1) + "@" + std::to_string(i * 10 + 2) + "@" +
             std::to_string(i * 10 + 3) + "\n";
    return r + "END\n";
}

class DeviceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        s_.handle = &s_;
        // This is the 3 that the expected blocks carry as their channel field.
        s_.param.channel = 3;
        std::snprintf(s_.host, sizeof s_.host, "127.0.0.1");
        s_.port = dev_.Port();
    }
    ScriptedDevice dev_;
    ClientSession s_;
};
}  // namespace

// Each case pairs a call with the exact block it must send, the scripted reply and the result. For
// the video, alarm and motion commands the success flag is the third value of the reply line:
// "@1@5@1" succeeds and "@1@5@0" is a refusal. The "stop md" case has that flag set but carries an
// extra line, and must still fail.
TEST_F(DeviceCommands, BlocksAndRepliesOfTheSimpleCommands) {
    struct Case {
        const char* what;
        std::function<int()> call;
        std::string block, reply;
        int result;
    } cases[] = {
        {"set video kind 1", [&] { return NQNET_ClientSetVideoParam(&s_, 1, 2, 3, 1); },
         "CMD:VCTRL MCTP/1.0 CS\n@3@3@1@2@3@\nEND\n", "CMD:VCTRL MCTP/1.0 SC\n@3@3@1@\nEND\n", 1},
        {"set video kind 2", [&] { return NQNET_ClientSetVideoParam(&s_, 1, 2, 3, 2); },
         "CMD:VCTRL MCTP/1.0 CS\n@4@3@1@2@3@\nEND\n", "CMD:VCTRL MCTP/1.0 SC\n@4@3@1@\nEND\n", 1},
        {"set video other kind, refused", [&] { return NQNET_ClientSetVideoParam(&s_, 1, 2, 3, 9); },
         "CMD:VCTRL MCTP/1.0 CS\n@2@3@1@2@3@\nEND\n", "CMD:VCTRL MCTP/1.0 SC\n@2@3@0@\nEND\n", 0},
        {"stop alarm", [&] { return NQNET_ClientStopAlarm(&s_, 5); }, "CMD:ALARM MCTP/1.0 CS\n@1@5@3\nEND\n",
         "CMD:ALARM MCTP/1.0 SC\n@1@5@1\nEND\n", 1},
        {"stop alarm refused", [&] { return NQNET_ClientStopAlarm(&s_, 5); }, "CMD:ALARM MCTP/1.0 CS\n@1@5@3\nEND\n",
         "CMD:ALARM MCTP/1.0 SC\n@1@5@0\nEND\n", 0},
        {"start md", [&] { return NQNET_ClientStartMD(&s_); }, "CMD:MD MCTP/1.0 CS\n@3@3@0@0@0@0@0@0\nEND\n",
         "CMD:MD MCTP/1.0 SC\n@3@3@1@0@0@0@0@0\nEND\n", 1},
        {"stop md, four lines", [&] { return NQNET_ClientStopMD(&s_); }, "CMD:MD MCTP/1.0 CS\n@4@3@0@0@0@0@0@0\nEND\n",
         "CMD:MD MCTP/1.0 SC\n@4@3@1@0@0@0@0@0\n@1\nEND\n", 0},
        {"check zoom 1", [&] { return DeviceCommand(s_, 106, "1"); }, "CMD:CHECKZOOMW MCTP/1.0\n@\nEND\n", "OK", 1},
        {"check zoom 2", [&] { return DeviceCommand(s_, 106, "2"); }, "CMD:CHECKZOOMT MCTP/1.0\n@\nEND\n", "FAIL", 0},
        {"set mac", [&] { return DeviceCommand(s_, 102, "00:11:22:33:44:55"); },
         "CMD:SETMAC MCTP/1.0\n@00:11:22:33:44:55\nEND\n", "200 OK", 1},
        {"clear mac", [&] { return DeviceCommand(s_, 103, nullptr); }, "CMD:CLEANMAC MCTP/1.0\nEND\n", "OK", 1},
        {"3D position", [&] { return SetPTZAdv9(s_, 4, 5, 6, 7); }, "CMD:PTZ-ADV MCTP/1.0\n@0@10@4@5@6@7@0@0@0\nEND\n",
         "", 1},
        {"cover position", [&] { return SetPTZAdv7(s_, 1, 2, 3, 4, 5, 6); },
         "CMD:PTZ-ADV MCTP/1.0\n@1@1@2@3@4@5@6\nEND\n", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Queued even when it is empty, as for the two position commands. Every connection takes
        // one entry, so leaving it out is harmless only while the queue is empty; queuing it keeps
        // replies and cases in step.
        dev_.Reply(c.reply);
        // Taken before the call. Read afterwards, the count could already include the new block,
        // and the wait would then run its full 3 s for one more.
        const size_t before = dev_.Blocks();
        EXPECT_EQ(c.call(), c.result);
        dev_.WaitBlocks(before);
        EXPECT_EQ(dev_.Last(), c.block);
    }
}

TEST_F(DeviceCommands, VideoValuesAndPanTiltZoomAnswers) {
    uint8_t a = 9, b = 9, c = 9;
    dev_.Reply("CMD:VCTRL MCTP/1.0 SC\n@1@3@50@60@300@\nEND\n");
    ASSERT_EQ(NQNET_ClientGetVideoParam(&s_, &a, &b, &c), 1);
    EXPECT_EQ(dev_.Last(), "CMD:VCTRL MCTP/1.0 CS\n@1@3@0@0@0@\nEND\n");
    EXPECT_EQ(a, 50);
    EXPECT_EQ(b, 60);
    // 300 - 256 = 44: the value is reduced to its low eight bits, not limited to 255 or refused.
    EXPECT_EQ(c, 44);                                     // taken as a byte
    dev_.Reply("CMD:VCTRL MCTP/1.0 SC\n@1@3@50\nEND\n");  // too few values: nothing changes
    // Set back to a value the earlier reply did not contain, so a partial write by the failing
    // call would show.
    a = b = c = 9;
    EXPECT_EQ(NQNET_ClientGetVideoParam(&s_, &a, &b, &c), 0);
    EXPECT_EQ(a, 9);

    int value = 0;
    // The number after the first '@' becomes the value, while the "OK" on a later line decides the
    // result.
    dev_.Reply("CMD:PTZ MCTP/1.0 SC\n@17\nOK\nEND\n");
    EXPECT_EQ(PTZ(s_, 22, 0, &value), 1);
    EXPECT_EQ(value, 17);
    EXPECT_EQ(dev_.Last(), "CMD:PTZ MCTP/1.0\n@3@22@0\nEND\n");
    dev_.Reply("OK\nEND\n");
    // Without an '@' the command still succeeds, and the 17 from the call before is overwritten
    // with -1.
    EXPECT_EQ(PTZ(s_, 1, 2, &value), 1);
    EXPECT_EQ(value, -1);

    // the proprietary UDP stream has no command link
    const int before = dev_.Accepted();
    s_.param.transport = 2;
    EXPECT_EQ(NQNET_ClientGetVideoParam(&s_, &a, &b, &c), 0);
    EXPECT_EQ(NQNET_ClientStartMD(&s_), 0);
    // An unchanged count of accepted connections shows that the calls were refused before
    // connecting, not failed by a bad reply.
    EXPECT_EQ(dev_.Accepted(), before);
    // caller texts that would add lines are refused before connecting
    s_.param.transport = 1;
    EXPECT_EQ(DeviceCommand(s_, 102, "00:11\nCMD:REBOOT"), 0);
    EXPECT_EQ(DeviceCommand(s_, 108, "1@2"), 0);
    EXPECT_EQ(dev_.Accepted(), before);
    EXPECT_EQ(NQNET_ClientGetVideoParam(nullptr, &a, &b, &c), 0);
}

TEST_F(DeviceCommands, MotionDetectionAreasAreReadWholeOrNotAtAll) {
    MotionDetectInfo info{};
    // Sixteen areas between the "CMD" and "END" lines make eighteen lines, the length a whole
    // answer must have.
    dev_.Reply(MdLines(2, 16));
    ASSERT_EQ(NQNET_ClientGetMDInfo(&s_, &info), 1);
    EXPECT_EQ(dev_.Last(), "CMD:MD MCTP/1.0 CS\n@2@3@0@0@0@0@0@0\nEND\n");
    EXPECT_EQ(info.enable[1], 1);
    EXPECT_EQ(info.enable[2], 0);
    EXPECT_EQ(info.area[15][0], 150);
    EXPECT_EQ(info.area[15][3], 153);
    EXPECT_EQ(s_.motionInfo.area[15][3], 153);  // the session keeps a copy

    // seventeen lines: a failure that leaves both as they were
    MotionDetectInfo other{};
    // A marker that the scripted reply would replace with 0, the first coordinate of area 0, if
    // the areas were copied as they are parsed.
    other.area[0][0] = 77;
    dev_.Reply(MdLines(2, 15));
    EXPECT_EQ(NQNET_ClientGetMDInfo(&s_, &other), 0);
    EXPECT_EQ(other.area[0][0], 77);
    // Still the value from the first, whole answer: the session's copy is replaced only on
    // success.
    EXPECT_EQ(s_.motionInfo.area[15][3], 153);

    // saving sends all sixteen areas
    info.area[2][2] = 999;
    dev_.Reply("CMD:MD MCTP/1.0 SC\n@1@3@1@0@0@0@0@0\nEND\n");
    // The device confirms all sixteen areas with one line whose third value is 1. Only after that
    // does the session take over the changed area.
    ASSERT_EQ(NQNET_ClientSaveMDInfo(&s_, &info), 1);
    const std::string block = dev_.Last();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix:
    // the header and the first three areas. The 999 must appear as the third coordinate of area 2.
    EXPECT_EQ(block.rfind("CMD:MD MCTP/1.0 CS\n@1@3@0@0@0@1@2@3\n@1@3@1@1@10@11@12@13\n@1@3@2@0@20@21@999@23\n", 0), 0u)
        << block;
    // One header line, sixteen areas and the "END" line: 1 + 16 + 1 = 18.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 18);
    EXPECT_EQ(s_.motionInfo.area[2][2], 999);
}

// Runs through the results of the recorder's HTTP form, one cause after another: answered, refused
// cookie, no reply, nobody listening, and the transport without a command link.
TEST_F(DeviceCommands, RecorderPanTiltZoomThroughItsHttpApi) {
    std::string request;
    // The handler fills the captured text before it answers. The call returns 1 only once it has
    // an answer, so the request is complete when the checks read it.
    nctest::TcpPeer recorder([&](int fd) {
        request = nctest::TcpPeer::ReadUntil(fd, "\r\n\r\n");
        nctest::TcpPeer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    // Channel 31 must go out as "chan=3" in the request line below, unlike the text commands,
    // which send the session's channel as it is.
    s_.param.channel = 31;
    s_.param.recorderPort = uint32_t(recorder.Port());
    EXPECT_EQ(RecorderPTZ(s_, 2, 12, 5, "c00k13", false), 1);
    EXPECT_EQ(
        request.rfind("GET /manager?action=ptzcontrol&chan=3&cmd=2&arg1=12&arg2=5&time=1403160041502 HTTP/1.1\r\n", 0),
        0u)
        << request;
    EXPECT_NE(request.find("Cookie: UserType=admin; usercookie=c00k13\r\n\r\n"), std::string::npos);
    // a cookie that would add headers is not sent
    EXPECT_EQ(RecorderPTZ(s_, 2, 12, 5, "x\r\nHost: evil", false), -4);

    // Takes the request and sends nothing, so the connection and the send succeed and only the
    // reply is missing: -5, not -4 or -11.
    nctest::TcpPeer mute([](int fd) { nctest::TcpPeer::ReadUntil(fd, "\r\n\r\n"); });
    s_.param.recorderPort = uint32_t(mute.Port());
    EXPECT_EQ(RecorderPTZ(s_, 2, 12, 5, "c", false), -5);
    s_.param.recorderPort = uint32_t(FreePort());
    EXPECT_EQ(RecorderPTZ(s_, 2, 12, 5, "c", false), -11);
    s_.param.transport = 2;
    // The port still has no listener, so 0 instead of -11 shows that the transport is checked
    // before connecting.
    EXPECT_EQ(RecorderPTZ(s_, 2, 12, 5, "c", false), 0);
}

TEST_F(DeviceCommands, UploadAddressOfTheUploadReceiver) {
    // "dXNlcg==" = base64("user"), "cGFzcw==" = base64("pass"), "cXVvcnY=" = base64("quorv")
    const std::string block =
        "CMD:RECORD_SERVER_URL MCTP/1.0 CS\n@dXNlcg==@cGFzcw==@192.168.1.9@2121@cXVvcnY=@cXVvcnY=@\nEND\n";
    dev_.Reply("CMD:RECORD_SERVER_URL MCTP/1.0 SC\n200 OK\nEND\n");
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(dev_.Port()), "user", "pass", "192.168.1.9", 2121,
                                                "quorv", "quorv"),
              1);
    // The fields run in this order: device user and password, receiver host and port, upload user
    // and password. Only the four account texts are encoded; host and port go as plain text, which
    // is why a '@' in the host has to be refused.
    EXPECT_EQ(dev_.Last(), block);
    dev_.Reply("CMD:RECORD_SERVER_URL MCTP/1.0 SC\n401 Unauthorized\nEND\n");
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(dev_.Port()), "user", "pass", "192.168.1.9", 2121,
                                                "quorv", "quorv"),
              0);
    // empty accounts stay empty fields
    dev_.Reply("200 OK");
    // An empty user and a null password give the same empty field, hence "@@@" before the host.
    // "YQ==" is base64 of "a". The bare "200 OK" is enough for success, without header or "END"
    // line.
    EXPECT_EQ(
        NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(dev_.Port()), "", nullptr, "10.0.0.1", 21, "a", ""), 1);
    EXPECT_EQ(dev_.Last(), "CMD:RECORD_SERVER_URL MCTP/1.0 CS\n@@@10.0.0.1@21@YQ==@@\nEND\n");

    // a receiver address that would add fields or lines is refused before connecting
    const int before = dev_.Accepted();
    EXPECT_EQ(
        NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(dev_.Port()), "u", "p", "1.2.3.4@9", 21, "a", "b"), 0);
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(dev_.Port()), "u", "p", "h\nEND\n", 21, "a", "b"),
              0);
    EXPECT_EQ(dev_.Accepted(), before);
    // no device listening
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl("127.0.0.1", uint16_t(FreePort()), "u", "p", "h", 21, "a", "b"), 0);
}

// Text mode keeps the port. The HTTP form takes 80 for 554 and otherwise subtracts 2000, so 8554
// becomes 6554. 2000 would become 0, and 70000 lies above 65535; neither is a port, so both give
// 0.
TEST(AlarmOutput, ThePortOfEachForm) {
    struct Case {
        int port;
        bool textMode;
        int target;
    } cases[] = {{554, false, 80},   {2080, false, 80}, {8554, false, 6554}, {554, true, 554},
                 {9000, true, 9000}, {2000, false, 0},  {70000, true, 0}};
    for (const Case& c : cases) EXPECT_EQ(AlarmOutPort(c.port, c.textMode), c.target) << c.port << " " << c.textMode;
}
