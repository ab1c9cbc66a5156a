/*
 * Tests the pieces of a line-based text protocol in isolation: reading lines, composing login
 * blocks, parsing the login reply, collecting a reply up to its END line and scanning a byte
 * stream for event blocks. The Base64 coding that login fields use is checked last. Scan drives an
 * EventScanner as a receive loop would: it asks Room, writes at WritePtr, then calls Commit, which
 * hands over the decoded pairs. Fill then shows what stayed buffered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "egserver/device/Base64.h"
#include "egserver/device/MctpProtocol.h"
#include "egserver/device/StationSecrets.h"

using namespace kdx::mctp;
using kdx::device::Base64DecodeText;
using kdx::device::Base64Encode;

TEST(LineReader, CountsAndReadsLines) {
    const char* alarm = "CMD:ALARM MCTP/1.0 SC\n@3@7\nEND\n";
    struct {
        const char* text;
        int lines;
    } cases[] = {{alarm, 3}, {"a\nb", 2}, {"", 0}, {nullptr, 0}};
    for (auto& c : cases) {
        LineReader r(c.text);
        EXPECT_EQ(r.CountLines(), c.lines) << (c.text ? c.text : "(null)");
    }
    LineReader r(alarm);
    // Counting must not use up the text: the first read after it still returns the first line.
    r.CountLines();
    char line[64];
    ASSERT_TRUE(r.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "CMD:ALARM MCTP/1.0 SC\n");
    ASSERT_TRUE(r.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "@3@7\n");
    ASSERT_TRUE(r.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "END\n");
    // A read past the last line has to report false and leave the caller's buffer alone, which
    // this marker text shows.
    std::strcpy(line, "untouched");
    EXPECT_FALSE(r.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "untouched");
    // A line longer than the buffer is cut, never overrun.
    LineReader longLine("0123456789abcdef\nx");
    longLine.CountLines();
    char small[8];
    ASSERT_TRUE(longLine.ReadLine(small, sizeof small));
    EXPECT_STREQ(small, "0123456");
    // The rest of the cut line is dropped, so this read gives the next line, "x", and not
    // "789abcd".
    ASSERT_TRUE(longLine.ReadLine(small, sizeof small));
    EXPECT_STREQ(small, "x");
}

TEST(LoginBlock, EncodesCredentialsAndBounds) {
    EXPECT_EQ(LoginBlock(Service::AlarmCenter, "admin", ""), "CMD:ALARMCENTER MCTP/1.0 CS\n@YWRtaW4=@@\nEND\n");
    // For the two card services the last argument becomes a third field after user and password;
    // the Log block below has none and ends at the "@" behind the password.
    EXPECT_EQ(LoginBlock(Service::SetCard, "a", "b", 2), "CMD:AUTH_USERNAME SET_CARD/1.0 CS\n@YQ==@Yg==@2@\nEND\n");
    EXPECT_EQ(LoginBlock(Service::GetCard, "a", "b", 1), "CMD:AUTH_USERNAME GET_CARD/1.0 CS\n@YQ==@Yg==@1@\nEND\n");
    EXPECT_EQ(LoginBlock(Service::Log, "a", "b"), "CMD:AUTH_USERNAME LOG/1.0 CS\n@YQ==@Yg==@\nEND\n");
    // 189 bytes are 63 groups of three, and each group becomes four characters: 252, with no
    // padding.
    std::string user(189, 'u');
    EXPECT_EQ(Base64Encode(user.data(), user.size()).size(), 252u);
}

TEST(LoginReply, ReadsResultLine) {
    int32_t n[2] = {};
    // The return value counts the numbers stored in n, not the result they carry; -1 stands for
    // another command's reply or a malformed one.
    EXPECT_EQ(ParseLoginReply("CMD:ALARMCENTER MCTP/1.0 SC\n@1\nEND\n", "ALARMCENTER", 99, n, 1), 1);
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(ParseLoginReply("CMD:OTHER MCTP/1.0 SC\n@1\nEND\n", "ALARMCENTER", 99, n, 1), -1);
    EXPECT_EQ(ParseLoginReply("CMD:AUTH_USERNAME LOG/1.0 SC\n@1@0@\nEND\n", "AUTH_USERNAME", 9, n, 2), 2);
    EXPECT_EQ(ParseLoginReply("CMD:AUTH_USERNAME LOG/1.0 SC\n@1\nEND\n", "AUTH_USERNAME", 9, n, 2), 1);
    EXPECT_EQ(ParseLoginReply("CMD:AUTH_USERNAME", "AUTH_USERNAME", 9, n, 2), -1);  // no second line
    // A result line longer than the service's buffer is malformed.
    EXPECT_EQ(ParseLoginReply("CMD:AUTH_USERNAME X\n@1@1@          \nEND\n", "AUTH_USERNAME", 9, n, 2), -1);
    // 99999999999 does not fit an int32_t, so reading stops at the first field and the later 1 is
    // not counted. The reply is still well formed, hence 0 and not -1.
    EXPECT_EQ(ParseLoginReply("CMD:AUTH_USERNAME X\n@99999999999@1@\nEND\n", "AUTH_USERNAME", 99, n, 2), 0);
}

TEST(ReplyReader, StopsAtEndAndBoundsOverflow) {
    ReplyReader r;
    std::string text = "CMD:ALARMCENTER MCTP/1.0 SC\n@1\nEND\nCMD:NEXT";
    size_t i = 0;
    ReplyReader::Status s = ReplyReader::kMore;
    // The loop stops on the byte that completes the END line, so nothing of "CMD:NEXT" reaches the
    // reader.
    for (; i < text.size() && s == ReplyReader::kMore; ++i) s = r.Feed(text[i]);
    EXPECT_EQ(s, ReplyReader::kDone);
    EXPECT_EQ(std::string(r.Text()), text.substr(0, text.find("END\n") + 4));
    r.Reset();
    s = ReplyReader::kMore;
    // 5000 only bounds the loop: kOverflow has to come within it, with Size standing at kMaxReply.
    for (i = 0; i < 5000 && s == ReplyReader::kMore; ++i) s = r.Feed('x');
    EXPECT_EQ(s, ReplyReader::kOverflow);
    EXPECT_EQ(r.Size(), ReplyReader::kMaxReply);
}

namespace {
using Alarms = std::vector<std::pair<int, int>>;
// Splits the bytes into pieces no larger than Room() and commits each before asking again. This
// ends only because the scanner has room after each Commit: a full one would make n zero and the
// loop would never advance.
Alarms Scan(EventScanner& s, const std::string& bytes) {
    Alarms out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t n = std::min(s.Room(), bytes.size() - pos);
        std::memcpy(s.WritePtr(), bytes.data() + pos, n);
        s.Commit(n, [&](int p, int v) { out.emplace_back(p, v); });
        pos += n;
    }
    return out;
}
// The second number counts up from 10, so an expected pair shows which value line it came from.
std::string Md(int lines) {
    std::string b = "CMD:MD MCTP/1.0 SC\n";
    for (int i = 0; i < lines; ++i) b += "@1@" + std::to_string(10 + i) + "@3@4@5@6@7@8\n";
    return b + "END\n";
}
}  // namespace

// ALARM yields its two numbers as they stand, TAMPER_ALARM yields 1 in place of the first, and MD
// yields 0 with the second number of its value lines. Two MD lines give two pairs, while seventeen
// give none.
TEST(EventScanner, DecodesBlocksFromTheTable) {
    struct Case {
        std::string bytes;
        Alarms want;
    } cases[] = {
        {"CMD:ALARM MCTP/1.0 SC\n@3@7\nEND\n", {{3, 7}}},
        {"CMD:TAMPER_ALARM MCTP/1.0 SC\n@3@7\nEND\n", {{1, 7}}},
        {Md(2), {{0, 10}, {0, 11}}},
        {Md(17), {}},
        {"CMD:MD MCTP/1.0 SC\n@1@2@3\nEND\n", {}},                              // value line without eight numbers
        {"CMD:ALARM X\n@1@2\nextra\nEND\nCMD:ALARM X\n@5@6\nEND\n", {{5, 6}}},  // four lines dropped, next kept
        {"CMD:ALARMCENTER MCTP/1.0 SC\n@1\nEND\n", {}},
        {"CMD:ALIVE MCTP/1.0 SC\nEND\n", {}},
        {"junkCMD:ALARM X\n@2@4\nEND\n", {{2, 4}}},
        {"END\nCMD:ALARM X\n@8@9\nEND\n", {{8, 9}}},  // empty block first
    };
    for (auto& c : cases) {
        EventScanner s;
        EXPECT_EQ(Scan(s, c.bytes), c.want) << c.bytes;
        // Each case ends with a complete block, so nothing may stay buffered, whether the block
        // was decoded or dropped.
        EXPECT_EQ(s.Fill(), 0u) << c.bytes;
    }
}

TEST(EventScanner, JoinsSplitBlocksAndSurvivesFloods) {
    EventScanner s;
    // The cut falls inside the value line, so nothing is reported until the next piece brings "@7"
    // and the END line.
    EXPECT_TRUE(Scan(s, "CMD:ALARM X\n@3").empty());
    EXPECT_EQ(Scan(s, "@7\nEND\nCMD:ALARM X\n@1@2\nEND\n"), (Alarms{{3, 7}, {1, 2}}));
    // A block that never ends fills the buffer; what follows still decodes.
    std::string flood = "CMD:ALARM X\n" + std::string(3000, 'y');
    EXPECT_TRUE(Scan(s, flood).empty());
    EXPECT_LT(s.Fill(), EventScanner::kBufferSize);
    // Drops what is left of the flood, so the next check starts from an empty scanner.
    s.Clear();
    EXPECT_EQ(Scan(s, std::string(2000, 'z') + "CMD:ALARM X\n@4@5\nEND\n"), (Alarms{{4, 5}}));
}

TEST(Base64, OwnAlphabetRoundTripAndDecodeRules) {
    const char* own = kdx::station::kOwnBase64Alphabet;
    // A character used twice would make the set smaller than 64 and decoding ambiguous.
    EXPECT_EQ(std::set<char>(own, own + 64).size(), 64u);
    std::string text = "Mon-Fri 08:00-18:00";
    std::string enc = Base64Encode(text.data(), text.size(), own);
    std::string dec;
    Base64DecodeText(enc.c_str(), own, &dec, 1000);
    EXPECT_EQ(dec, text);
    // Four bytes make two groups of four characters; the second holds a single byte, so positions
    // 6 and 7 are padding, with this alphabet too.
    EXPECT_EQ(Base64Encode("abcd", 4, own).substr(6), "==");
    dec.clear();
    Base64DecodeText("YWJj=ZGVm", kdx::device::kStdBase64Alphabet, &dec, 1000);  // "=" ends the text
    EXPECT_EQ(dec, "abc");
    dec.clear();
    // Without the space, the line break and "!", the text is "YWJj", which is "abc"; the limit of
    // 2 keeps "ab".
    Base64DecodeText("Y W\nJj!", kdx::device::kStdBase64Alphabet, &dec, 2);  // skips, and bounded
    EXPECT_EQ(dec, "ab");
}
