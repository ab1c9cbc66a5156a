// The parameter lookup, the length readers and the folder maker.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "egserver/ActionContext.h"
#include "egserver/HttpRequest.h"
#include "egserver/SharedRoutines.h"

namespace {

// A key counts only where a parameter starts. For "id=" in "groupid=3&id=7&time=1" the copy inside
// "groupid=" is passed over and the value is 7; with no separate "id" the lookup fails instead of
// returning 3. A key written with its own "&", such as "&name=", needs that character in the text,
// so "name=" at the very start is not found.
TEST(GetParam, KeysMatchOnlyAtParameterBoundaries) {
    struct Case {
        const char* text;
        const char* key;
        // The terminator must really follow the value. "action=gettimeframe HTTP/1.1" has no "&"
        // after it, so that lookup fails rather than running on to the end of the text.
        const char* term;
        bool found;
        // Compared only when found is true. An empty value is still a hit, as with "usercookie="
        // directly before the line end.
        const char* value;
    } cases[] = {
        {"GET /manager?action=setpersonel&groupid=3&id=7&time=1 HTTP/1.1", "id=", "&", true, "7"},
        {"GET /manager?action=x&groupid=3&time=1", "id=", "&", false, ""},
        {"GET /manager?action=gettimeframe HTTP/1.1", "action=", "&", false, ""},
        {"GET /manager?action=a&time=1", "action=", "&", true, "a"},
        {"Cookie: usertype=1; usercookie=abc\r\n", "usercookie=", "\r\n", true, "abc"},
        {"Cookie: usercookie=\r\n", "usercookie=", "\r\n", true, ""},
        {"event_notify_subscribe?cookie=XY\r\n\r\n", "cookie=", "\r\n", true, "XY"},
        {"x&usercookie=1&cookie=2\r\n", "cookie=", "\r\n", true, "2"},
        {"a&oper=1&coper=2&", "&oper=", "&", true, "1"},
        {"name=Front desk\r\n&time=1", "&name=", "\r\n", false, ""},
        {"&name=Front desk\r\n&time=1", "&name=", "\r\n", true, "Front desk"},
    };
    for (const auto& c : cases) {
        // Known text goes in first, so a failed lookup that wrote to the caller's buffer would
        // show up.
        char out[100] = "unchanged";
        bool found = GetParam(c.text, c.key, out, sizeof out, c.term);
        EXPECT_EQ(found, c.found) << c.text << " / " << c.key;
        EXPECT_STREQ(out, c.found ? c.value : "unchanged") << c.text;
    }
}

// The limit counts the closing null: a 100-byte buffer takes 99 characters, and 100 are refused
// with the buffer left as it was. A cut value could pass for a different, valid one.
TEST(GetParam, ValueThatDoesNotFitIsRefusedNotCut) {
    std::string text = "x?action=" + std::string(100, 'a') + "&";
    char out[100] = "unchanged";
    EXPECT_FALSE(GetParam(text.c_str(), "action=", out, sizeof out, "&"));
    EXPECT_STREQ(out, "unchanged");
    text = "x?action=" + std::string(99, 'a') + "&";
    EXPECT_TRUE(GetParam(text.c_str(), "action=", out, sizeof out, "&"));
    EXPECT_EQ(std::string(out), std::string(99, 'a'));
}

// The spelling is matched by case, unlike in FrameRequest, which accepts any case. An unread
// spelling and a missing header both give 0, so a caller cannot tell them apart from the result.
TEST(GetContentLength, OnlyTheTwoSpellingsTheClientsUse) {
    EXPECT_EQ(nqeg::GetContentLength("GET / HTTP/1.1\r\nContent-Length: 12\r\n\r\n"), 12);
    EXPECT_EQ(nqeg::GetContentLength("GET / HTTP/1.1\r\nContent-length: 7\r\n\r\n"), 7);
    EXPECT_EQ(nqeg::GetContentLength("GET / HTTP/1.1\r\ncontent-length: 7\r\n\r\n"), 0);
    EXPECT_EQ(nqeg::GetContentLength("GET / HTTP/1.1\r\n\r\n"), 0);
}

// Only heads that every reader frames alike are taken; the rest are refused
// whole (400), so no request can hide in another's body. Each case is framed
// in one piece and again a byte at a time (a head read in pieces resumes
// where it stopped).
TEST(FrameRequest, OnlyHeadsThatFrameOneWay) {
    using nqeg::Frame;
    // Ends with its own line break, so a case appends header lines directly and must supply the
    // blank line itself.
    const std::string line = "GET /manager?action=config&time=1 HTTP/1.1\r\n";
    struct Case {
        std::string bytes;
        // Expected from both passes, whole and byte by byte.
        Frame frame;
        // Checked only for kWhole. In the first case "abcGET" follows a length of 3, so the body
        // is "abc" and the next request's bytes stay out of it.
        size_t body;
    } cases[] = {
        {line + "Host: a\r\nContent-Length: 3\r\n\r\nabcGET", Frame::kWhole, 3},
        {line + "content-LENGTH:3 \r\n\r\nabc", Frame::kWhole, 3},
        {line + "Host: a\r\n\r\n", Frame::kWhole, 0},
        // a person group's name ends its line inside the request line
        {"GET /manager?action=setpersongroup&name=Front desk\r\n&time=1 HTTP/1.1\r\nHost: a\r\n\r\n", Frame::kWhole, 0},
        {line + "Host: a\r\n", Frame::kNeedHeader, 0},
        {line + "Content-Length: 9\r\n\r\nabc", Frame::kNeedBody, 0},
        {line + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", Frame::kBadRequest, 0},
        {line + "transfer-encoding: identity\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Content-Length : 5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 5\nHost: a\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 5\n\r\nabcde", Frame::kBadRequest, 0},
        {"GET /manager?action=config&time=1 HTTP/1.1\nHost: a\n\n", Frame::kBadRequest, 0},
        {line + "Host: a\rContent-Length: 5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Host: a\r\n Content-Length: 5\r\n\r\nabcde", Frame::kBadRequest, 0},  // obs-fold
        {line + "Host: a\r\n\tx\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Content-Length: +5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 5 5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 5,5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 0x5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: -1\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Content-Length:\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Content-Length: 5\r\nContent-length: 5\r\n\r\nabcde", Frame::kBadRequest, 0},
        {line + "Content-Length: 99999999999999999999999\r\n\r\n", Frame::kBodyTooLarge, 0},
        {line + "Host: a" + std::string(1, '\0') + "b\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Host\r\n\r\n", Frame::kBadRequest, 0},
        {line + "Ho st: a\r\n\r\n", Frame::kBadRequest, 0},
        {"GET /x\r\nnot a header\r\n\r\n", Frame::kBadRequest, 0},
        {"\r\n" + line + "\r\n", Frame::kBadRequest, 0},
        {"/manager?action=x\r\n\r\n", Frame::kBadRequest, 0},
        {line + "X: " + std::string(nqeg::kMaxHeaderBytes, 'a') + "\r\n\r\n", Frame::kHeaderTooLarge, 0},
    };
    for (const Case& c : cases) {
        std::string whole = c.bytes;
        nqeg::HttpRequest req;
        // The message is cut to 120 characters because one case carries more than kMaxHeaderBytes
        // of filler.
        EXPECT_EQ(nqeg::FrameRequest(whole, req), c.frame) << c.bytes.substr(0, 120);
        if (c.frame == Frame::kWhole) {
            EXPECT_EQ(req.body.size(), c.body);
        }

        std::string pieces;
        // Remembers how far the head was read between calls, so it belongs to one growing buffer
        // and each case needs a fresh one.
        nqeg::HeadScan scan;
        Frame f = Frame::kNeedHeader;
        // Feeding stops at the first verdict that is not a wish for more. The "abcGET" case ends
        // after "abc", and a bad head may be refused before its blank line arrives. The
        // kNeedHeader and kNeedBody cases use up all their bytes and must still be waiting.
        for (size_t i = 0; i < c.bytes.size() && (f == Frame::kNeedHeader || f == Frame::kNeedBody); ++i) {
            pieces.push_back(c.bytes[i]);
            // The body bound has to be given here to reach the scan argument behind it.
            f = nqeg::FrameRequest(pieces, req, nqeg::kMaxBodyBytes, &scan);
        }
        EXPECT_EQ(f, c.frame) << "in pieces: " << c.bytes.substr(0, 120);
    }
    // A body above the caller's bound is refused before any of it is there.
    std::string big = line + "Content-Length: 4097\r\n\r\n";
    nqeg::HttpRequest req;
    // The same bytes get two verdicts, so the bound alone decides: too large under the anonymous
    // limit, merely incomplete under the default one.
    EXPECT_EQ(nqeg::FrameRequest(big, req, nqeg::kMaxAnonymousBodyBytes), Frame::kBodyTooLarge);
    EXPECT_EQ(nqeg::FrameRequest(big, req), Frame::kNeedBody);
}

// Name and token are compared whole and without regard to case, so "closed" and "X-Connection" do
// not count, while "TE, close " does after splitting at the comma and trimming. HTTP/1.0 without
// the header is not taken as closing.
TEST(ClientCloses, OnlyTheCloseTokenOfTheConnectionHeader) {
    struct Case {
        const char* head;
        bool closes;
    } cases[] = {
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nconnection:CLOSE\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: TE, close \r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: closed\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nX-Connection: close\r\n\r\n", false},
        // Only the head counts: a body that says so is not a header.
        {"GET /close HTTP/1.1\r\nHost: a\r\n\r\nConnection: close\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nqeg::ClientCloses(c.head), c.closes) << c.head;
}

// Only "%" followed by two hex digits is an escape. "%zz" has none, "%4" is one short and "100%"
// ends too early, so they pass through unchanged instead of failing the call.
TEST(PercentDecode, DecodesEscapesAndKeepsTheRest) {
    EXPECT_EQ(nqeg::PercentDecode("a%40b.org"), "a@b.org");
    EXPECT_EQ(nqeg::PercentDecode("May%20Day"), "May Day");
    EXPECT_EQ(nqeg::PercentDecode("100%"), "100%");
    EXPECT_EQ(nqeg::PercentDecode("%zz%4"), "%zz%4");
    // Each escape yields one raw byte, so three of them build a single UTF-8 character.
    EXPECT_EQ(nqeg::PercentDecode("%e4%b8%ad"), "\xe4\xb8\xad");
}

TEST(EnsureDirectory, MakesMissingFoldersOfAFilePath) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const std::string root = std::filesystem::temp_directory_path() / ("kdx-egs-dir-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // The last part of the path is taken as a file name, so the folders to make are a and a/b.
    EXPECT_TRUE(EnsureDirectory((root + "/a/b/file.log2").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b"));
    EXPECT_TRUE(EnsureDirectory((root + "/a/b/other.log2").c_str()));  // exists already
    // Without a slash there is no folder to make, which is reported as false, as is a null path.
    EXPECT_FALSE(EnsureDirectory("nofolder.log2"));
    EXPECT_FALSE(EnsureDirectory(nullptr));
    // Reached even after a failed check, since EXPECT does not leave the test.
    std::filesystem::remove_all(root);
}

}  // namespace

namespace {
// The "config" envelope decides the request lock's mode and whether the
// connection counts as logged in: a doubled or disguised member never
// picks the lighter mode or a cookie.
TEST(ConfigEnvelope, SharedCommandsAndCookieOnlyFromOneClearMember) {
    // One bit per command number: bit 34 marks command 34 alone. The cast matters, as shifting a
    // 32-bit int by 34 is undefined.
    nqeg::SetSharedCommands(uint64_t(1) << 34);
    const struct {
        const char* envelope;
        bool shared;
        // Empty stands for no usable cookie, whether it is missing, doubled or holds an escape.
        const char* cookie;
    } cases[] = {
        {R"({"cmd":34,"cookie":"ABC","data":"{}"})", true, "ABC"},
        {R"({ "cmd" : 34 , "cookie" : "ABC" })", true, "ABC"},
        {R"({"cmd":35,"cookie":"ABC","data":"{}"})", false, "ABC"},
        {R"({"cmd":34,"cmd":35,"data":"{}"})", false, ""},                      // named twice
        {R"({"data":{"cmd":34},"cmd":35})", false, ""},                         // nested copy
        {R"({"cmd":340,"data":"{}"})", false, ""},                              // another number
        {R"({"cmd":"34","data":"{}"})", false, ""},                             // a string
        {R"({"cmd":34x})", false, ""},                                          // not a number
        {R"({"cmd":34,"cookie":"A\"B"})", true, ""},                            // escaped text
        {R"({"cmd":34,"cookie":"A","data":"{\"cookie\":\"B\"}"})", true, "A"},  // escaped inner key
        {R"({"cmd":34,"cookie":"A","cookie":"B"})", true, ""},
    };
    for (const auto& c : cases) {
        // The two answers are independent: a doubled cookie leaves command 34 shared but yields no
        // cookie.
        EXPECT_EQ(nqeg::IsSharedCommand(c.envelope), c.shared) << c.envelope;
        EXPECT_EQ(nqeg::EnvelopeCookie(c.envelope), c.cookie) << c.envelope;
    }
    // The mask outlives the test, so it is cleared for whatever runs next in this process; with no
    // bit set, command 34 is no longer shared.
    nqeg::SetSharedCommands(0);
    EXPECT_FALSE(nqeg::IsSharedCommand(R"({"cmd":34})"));
}
}  // namespace
