// Reply fields, the manager request header, the encoders, MD5 as hex, the
// zero-filled buffer and the folders of a path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "netclient/core/Library.h"
#include "netclient/core/PeerAlphabets.h"
#include "netclient/core/TextHelpers.h"
#include "platform/base/tests/test_util.h"

using namespace netclient;

TEST(ReplyFields, ValuesUpToTheLineEndAndUnchangedReplies) {
    char reply[] = "Response=OK\r\nmaxpersonnum=300\r\nname=front door\r\n\r\n";
    const std::string before = reply;
    int v = 0;
    EXPECT_EQ(GetReplyInt(reply, "maxpersonnum=", &v), 1);
    EXPECT_EQ(v, 300);
    char text[32];
    EXPECT_EQ(GetReplyText(reply, "name=", text, sizeof text), 1);
    EXPECT_STREQ(text, "front door");
    EXPECT_EQ(reply, before);

    // the value runs to the next CR LF, even one on a later line
    EXPECT_EQ(GetReplyText("a=1\nb=2\r\n", "a=", text, sizeof text), 1);
    EXPECT_STREQ(text, "1\nb=2");
    // no CR LF anywhere after the key, or no key: nothing, out untouched
    std::strcpy(text, "keep");
    EXPECT_EQ(GetReplyText("a=1\n", "a=", text, sizeof text), 0);
    EXPECT_EQ(GetReplyInt("x=1\r\n", "y=", &v), 0);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(v, 300);
    // a value longer than the buffer is cut, never overrun
    EXPECT_EQ(GetReplyText("k=abcdefgh\r\n", "k=", text, 4), 1);
    EXPECT_STREQ(text, "abc");
}

TEST(ReplyFields, Between) {
    char out[16];
    EXPECT_EQ(GetBetween("HTTP/1.1 200\r\nContent-Length: 42\r\n\r\n", "Content-Length: ", out, sizeof out, "\r\n"), 1);
    EXPECT_STREQ(out, "42");
    EXPECT_EQ(GetBetween("<a>x</a>", "<b>", out, sizeof out, "</b>"), 0);
    EXPECT_EQ(GetBetween("<a>x", "<a>", out, sizeof out, "</a>"), 0);
}

TEST(ManagerHeader, FixedBlockAndRefusedTexts) {
    char out[kManagerHeaderSize];
    ASSERT_TRUE(BuildManagerRequestHeader(out, "GET /manager?action=x HTTP/1.1", "10.0.0.2", "ab12", 7));
    const std::string h = out;
    EXPECT_EQ(h.rfind("GET /manager?action=x HTTP/1.1\r\nAccept: text/plain, */*; q=0.01\r\n", 0), 0u);
    EXPECT_NE(h.find("\r\nContent-Length: 7\r\nHost: 10.0.0.2\r\nDNT: 1\r\n"), std::string::npos);
    EXPECT_NE(h.find("Cookie: UserType=admin; usercookie=ab12\r\n\r\n"), std::string::npos);
    // a caller text with a line break would add headers of its own
    EXPECT_FALSE(BuildManagerRequestHeader(out, "GET / HTTP/1.1", "h", "x\r\nEvil: 1", 0));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(BuildManagerRequestHeader(out, "GET / HTTP/1.1", std::string(5000, 'h').c_str(), "c", 0));
}

TEST(Encoders, Base64AndPeerAlphabets) {
    EXPECT_EQ(Base64EncodeText("admin:12345", 11), "YWRtaW46MTIzNDU=");
    EXPECT_EQ(Base64EncodeText("ab", 2), "YWI=");
    EXPECT_EQ(Base64DecodeText("YWRt aW46MTIz\nNDU="), "admin:12345");      // blanks skipped
    EXPECT_EQ(Base64DecodeText("YQ==Ymm"), "a");                            // '=' ends it
    EXPECT_EQ(Base64DecodeText("AAEA/w=="), std::string("\0\1\0\xff", 4));  // binary: zero bytes kept
    EXPECT_EQ(Base64DecodeText("YWJj", 2), "ab");                           // bounded
    // the peers' alphabets keep the layout, with their own characters
    const std::string rec = EncodeCredentials("admin:12345", 11);
    ASSERT_EQ(rec.size(), 16u);
    EXPECT_EQ(rec.back(), '=');
    for (size_t i = 0; i + 1 < rec.size(); ++i) {
        const size_t std =
            std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find("YWRtaW46MTIzNDU="[i]);
        EXPECT_EQ(rec[i], kRecorderBase64Alphabet[std]) << i;
    }
    EXPECT_EQ(EncodeDeviceText("", 0), "");
}

TEST(Encoders, Md5Hex) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Buffers, ZeroBufferBounds) {
    ZeroBuffer none(0), tooLarge(ZeroBuffer::kMaxSize + 1), one(1), max(ZeroBuffer::kMaxSize);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(tooLarge.get(), nullptr);
    ASSERT_NE(one.get(), nullptr);
    EXPECT_EQ(one.get()[0], 0);
    ASSERT_NE(max.get(), nullptr);
    EXPECT_EQ(max.get()[ZeroBuffer::kMaxSize - 1], 0);
}

TEST(Folders, MakeDirectoryPath) {
    TempDir dir;
    const std::string file = dir.str() + "/a/b/c.h264";
    EXPECT_TRUE(MakeDirectoryPath(file.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(MakeDirectoryPath("bare.h264"));
    EXPECT_FALSE(MakeDirectoryPath(nullptr));
}

TEST(WaitTimes, Corrections) {
    struct Case {
        int in[3];
        int out[3];
    } cases[] = {{{0, -5, -1}, {5, 1, 10}}, {{3, -1, 0}, {3, -1, 0}}, {{7, 4, 20}, {7, 4, 20}}};
    for (const auto& c : cases) {
        WaitTimes w = SetWaitTimes(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(w.connectTimeoutSeconds, c.out[0]);
        EXPECT_EQ(w.reconnectCount, c.out[1]);
        EXPECT_EQ(w.reconnectWait, c.out[2]);
    }
    SetWaitTimes(5, -1, 10);
}

TEST(LibraryLog, LinesAndTheSizeLimit) {
    TempDir dir;
    setenv("KDX_HOME", dir.str().c_str(), 1);
    const auto log = dir.path / "log" / "net_client.log";
    ASSERT_TRUE(OpenLibraryLog());
    NetLog("capture error : %d", 13);
    CloseLibraryLog();
    EXPECT_EQ(readAll(log), "NET_CLIENT: capture error : 13\n");
    NetLog("dropped while closed");

    // exactly 10 MB is appended to; one byte more starts afresh
    std::filesystem::resize_file(log, 10485760);
    ASSERT_TRUE(OpenLibraryLog());
    NetLog("x");
    CloseLibraryLog();
    EXPECT_EQ(std::filesystem::file_size(log), 10485760u + 14);
    std::filesystem::resize_file(log, 10485761);
    ASSERT_TRUE(OpenLibraryLog());
    NetLog("x");
    CloseLibraryLog();
    EXPECT_EQ(std::filesystem::file_size(log), 14u);
    unsetenv("KDX_HOME");
}

TEST(LibraryLog, ProgramFolderWithItsOwnLogFolder) {
    // The client's "Log" folder is the library's "log" too, as on the original platform.
    TempDir dir;
    std::filesystem::create_directories(dir.path / "Log");
    setenv("KDX_HOME", dir.str().c_str(), 1);
    ASSERT_TRUE(OpenLibraryLog());
    NetLog("in the one folder");
    CloseLibraryLog();
    EXPECT_EQ(readAll(dir.path / "Log" / "net_client.log"), "NET_CLIENT: in the one folder\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "log"));
    unsetenv("KDX_HOME");
}
