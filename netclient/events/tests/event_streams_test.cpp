// The scanners of the event receivers' streams: server event texts, recorder
// alarm records and device blocks, whole, split across reads and malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/events/EventStreams.h"

using namespace netclient;

TEST(ServerEvents, SplitAtBlankLinesWhateverTheReads) {
    ServerEventSplitter s;
    std::vector<std::string> got;
    auto sink = [&](const std::string& e) { got.push_back(e); };
    const std::string a = "{\"type\":\"a\"}\r\n\r\n", b = "{\"type\":\"b\"}\r\n\r\n";
    s.Feed((a + b).data(), a.size() + b.size(), sink);
    ASSERT_EQ(got, (std::vector<std::string>{a, b}));
    // one event cut inside its end mark
    const std::string c = "{\"type\":\"" + std::string(3000, 'c') + "\"}\r\n\r\n";
    s.Feed(c.data(), c.size() - 3, sink);
    EXPECT_EQ(got.size(), 2u);
    s.Feed(c.data() + c.size() - 3, 3, sink);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], c);  // longer than the 1024 bytes a read once allowed
    // an endless text is skipped, the next event still arrives
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 20; ++i) s.Feed(chunk.data(), chunk.size(), sink);
    s.Feed("\r\n\r\n", 4, sink);
    s.Feed(b.data(), b.size(), sink);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3], b);
    EXPECT_EQ(s.Skipped(), 1u);
}

TEST(RecorderAlarms, RecordsAndInputNumbers) {
    struct Case {
        std::vector<std::string> reads;
        std::vector<uint32_t> details;
    } cases[] = {
        {{"key=2&value=1:0:8:0::0&endkey=2&value=1:0:8:0::0&end"}, {0x0104, 0x0104}},
        {{"key=1&value=1:0:8:0::0&end"}, {}},
        {{"key=2&value=300:0:0:0::0&end"}, {0x2C00}},  // type byte of 300, input 0
        {{"key=2&value=1:0:3:0::0&end"}, {}},          // not one input
        {{"key=2&value=7:0:8388608:0::0&end"}, {0x0718}},
        {{"key=2&value=1:0:16777216:0::0&end"}, {}},
        {{"noise key=2&val", "ue=2:0:2:0::0&end trailing"}, {0x0202}},
        {{"key=2&value=1:0", ":1:0::0&en", "d"}, {0x0101}},
        {{"key=2&value=x&end"}, {}},
    };
    for (const auto& c : cases) {
        RecorderAlarmScanner s;
        std::vector<uint32_t> got;
        for (const auto& r : c.reads) s.Feed(r.data(), r.size(), [&](uint32_t d) { got.push_back(d); });
        EXPECT_EQ(got, c.details) << c.reads[0];
    }
    EXPECT_EQ(AlarmInputNumber(0), 0);
    EXPECT_EQ(AlarmInputNumber(1), 1);
    EXPECT_EQ(AlarmInputNumber(8), 4);
    EXPECT_EQ(AlarmInputNumber(12), -1);
}

TEST(DeviceBlocks, MotionAlarmsAndWhatIsDropped) {
    DeviceEventScanner s;
    std::vector<DeviceEvent> got;
    auto sink = [&](const DeviceEvent& e) { got.push_back(e); };
    const std::string md = "CMD:MD MCTP/1.0 CS\n@0@1@3@10@10@50@50@0\n@0@0@4@0@0@1@1@0\nEND\n";
    // split inside "END\n"
    s.Feed(md.data(), md.size() - 2, sink);
    EXPECT_TRUE(got.empty());
    s.Feed(md.data() + md.size() - 2, 2, sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].notifyClass, 0u);
    EXPECT_EQ(got[0].detail, 8u);
    EXPECT_EQ(got[0].regions[3].left, 10);
    EXPECT_EQ(got[0].regions[3].right, 50);

    std::string blocks = "CMD:ALARM MCTP/1.0 CS\n@2@5\nEND\n";
    blocks += "CMD:ALARM MCTP/1.0 CS\n@3@1\nEND\n";
    blocks += "CMD:ALARM MCTP/1.0 CS\n@4@1\nEND\n";        // another state: nothing
    blocks += "CMD:ALARM MCTP/1.0 CS\n@2@5\n@2@6\nEND\n";  // four lines: dropped, reading goes on
    blocks += "CMD:MD MCTP/1.0 CS\n";
    for (int i = 0; i < 18; ++i) blocks += "@0@1@1@1@1@2@2@0\n";  // twenty lines: dropped
    blocks += "END\n";
    blocks += "CMD:ALIVE MCTP/1.0 CS\nEND\n";
    blocks += "CMD:ALARM MCTP/1.0 CS\n@2@7\nEND\n";
    got.clear();
    s.Feed(blocks.data(), blocks.size(), sink);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].notifyClass, 20u);
    EXPECT_EQ(got[0].detail, 5u);
    EXPECT_EQ(got[1].notifyClass, 21u);
    EXPECT_EQ(got[2].detail, 7u);

    // a full buffer without a whole block is emptied, and blocks after it read
    got.clear();
    const std::string junk(5000, 'z');
    s.Feed(junk.data(), junk.size(), sink);
    EXPECT_LT(s.Held(), DeviceEventScanner::kBufferSize);
    s.Feed(md.data(), md.size(), sink);
    EXPECT_EQ(got.size(), 1u);
}
