// Names from outside and the command reader: tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/ftp/src/command_reader.h"
#include "platform/ftp/src/names.h"

using namespace kdx::ftp;

// Dots are refused just as the exact names "." and "..", so "..hidden" passes. Length stops at
// 255: that many letters pass, one more fails.
TEST(FtpNames, SafeNamesAreOneComponentWithoutControls) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"snap_0001_2024-05-07_1.jpg", true},
        {"caf\xC3\xA9.jpg", true},           // UTF-8 é
        {"\xE5\x90\x8D\xE5\xAD\x97", true},  // UTF-8 CJK
        {"..hidden", true},
        {"a b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"/", false},
        {"a\x01z", false},
        {"tab\there", false},
        {"del\x7F", false},
        {"c1\xC2\x85", false},            // U+0085, a C1 control
        {"\xFF.jpg", false},              // not UTF-8
        {"\xC0\xAF.jpg", false},          // an overlong '/'
        {"\xED\xA0\x80", false},          // a surrogate
        {"x\xE2\x80\xAEgnp.exe", false},  // U+202E, right-to-left override
        {"x\xE2\x80\xAAy", false},        // U+202A, left-to-right embedding
        {"x\xE2\x81\xA6y", false},        // U+2066, left-to-right isolate
        {"x\xE2\x81\xA9y", false},        // U+2069, pop directional isolate
        {"x\xE2\x80\x8Fy", true},         // U+200F, a mark, reorders nothing
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeName(c.name), c.safe) << c.name;
}

// An absolute argument replaces the current folder and a relative one is appended. Dot components
// are refused, not worked out, even in "b/../c", which would have stayed under "/a".
TEST(FtpNames, FoldersResolveInsideTheConnectionsTree) {
    const struct {
        const char* cwd;
        const char* arg;
        const char* out;  // null: refused
    } cases[] = {
        {"/", "pics", "/pics"},    {"/pics", "2024", "/pics/2024"}, {"/pics", "/other", "/other"},
        {"/", "/", "/"},           {"/", "a//b/", "/a/b"},          {"/a", "..", nullptr},
        {"/a", "b/../c", nullptr}, {"/a", "./b", nullptr},          {"/", "a\\b", nullptr},
        {"/", "", nullptr},        {"/", "bad\x01", nullptr},
    };
    for (const auto& c : cases) {
        std::string out;
        const bool ok = ResolveFolder(c.cwd, c.arg, &out);
        EXPECT_EQ(ok, c.out != nullptr) << c.cwd << " + " << c.arg;
        // A failed EXPECT does not stop the test, so without c.out here a wrongly accepted
        // argument would compare out with a null pointer.
        if (ok && c.out) {
            EXPECT_EQ(out, c.out);
        }
    }
    // Step n would make the path 10n characters long, so 200 steps would reach 2000: kMaxFolder
    // must be below that for a refusal to come. deep keeps the last accepted path.
    std::string deep = "/", out;
    bool ok = true;
    for (int i = 0; i < 200 && ok; ++i) {
        ok = ResolveFolder(deep, "abcdefghi", &out);
        if (ok) deep = out;
    }
    EXPECT_FALSE(ok) << "the folder path must stay bounded";
    EXPECT_LE(deep.size(), kMaxFolder);
}

TEST(FtpNames, TargetPathsMustBeAbsoluteWithoutDotComponents) {
    const struct {
        const char* target;
        const char* fsPath;  // null: refused
    } cases[] = {
        {"/srv/rec/KDXRecord/Gate 1/2024-05-07/a.jpg", "/srv/rec/KDXRecord/Gate 1/2024-05-07/a.jpg"},
        {"C:\\KDXRecord\\dev\\a.jpg", "/KDXRecord/dev/a.jpg"},
        {"relative/a.jpg", nullptr},
        {"KDXRecord\\a.jpg", nullptr},
        {"/srv/rec/../etc/a.jpg", nullptr},
        {"C:\\KDXRecord\\..\\a.jpg", nullptr},
        {"/srv/./a.jpg", nullptr},
        {"/srv/rec/", nullptr},
        {"/srv/rec/a\nb.jpg", nullptr},
        {"Q:\\KDXRecord\\a.jpg", nullptr},  // a drive letter with no mount point
        {"", nullptr},
    };
    // The mapping must be set before the first call. It puts drive C at the root, so
    // "C:\KDXRecord\dev\a.jpg" becomes "/KDXRecord/dev/a.jpg", and gives Q no entry. It stays set
    // for the rest of the process.
    setenv("KDX_DRIVES", "C=/", 1);
    for (const auto& c : cases) {
        std::string fs;
        const bool ok = MapTargetPath(c.target, &fs);
        EXPECT_EQ(ok, c.fsPath != nullptr) << c.target;
        if (ok && c.fsPath) {
            EXPECT_EQ(fs, c.fsPath);
        }
    }
}

TEST(FtpNames, CallerNamesAreInTheSystemCodePage) {
    std::string out;
    // The page set last governs the ToCallerName calls after it, so the order matters: the same
    // emoji is refused under GBK and passes unchanged under UTF-8.
    kdx::SetAnsiCodePage("GBK");
    EXPECT_TRUE(ToCallerName("\xE5\x90\x8D\xE5\xAD\x97.jpg", &out));  // 名字 in UTF-8
    EXPECT_EQ(out, "\xC3\xFB\xD7\xD6.jpg");                           // ... in GBK
    EXPECT_FALSE(ToCallerName("\xF0\x9F\x98\x80.jpg", &out));         // an emoji GBK cannot hold
    kdx::SetAnsiCodePage("UTF-8");
    EXPECT_TRUE(ToCallerName("\xF0\x9F\x98\x80.jpg", &out));
    EXPECT_EQ(out, "\xF0\x9F\x98\x80.jpg");
    kdx::SetAnsiCodePage("");
    // Inner quotes are doubled and the whole is wrapped, so the three at the end are one doubled
    // quote and the closing one.
    EXPECT_EQ(QuotePath("/say \"hi\""), "\"/say \"\"hi\"\"\"");
}

namespace {
// Drains the reader after each piece, since one piece may complete several lines or none. A
// too-long line leaves a marker, so its place in the order is checked too.
std::vector<std::string> linesOf(CommandReader& reader, const std::string& bytes, size_t chunk) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
        reader.Feed(bytes.data() + pos, std::min(chunk, bytes.size() - pos));
        std::string line;
        for (;;) {
            const auto st = reader.Next(&line);
            if (st == CommandReader::Status::kMore) break;
            out.push_back(st == CommandReader::Status::kTooLong ? "<too long>" : line);
        }
    }
    return out;
}
}  // namespace

TEST(FtpCommandReader, LinesWhicheverWayTheBytesArrive) {
    // A bare LF ends a line as CRLF does, while a CR inside a line is data. QUIT after the run of
    // x shows that the reader recovers after an oversized line, and the run of y passes because
    // the line ending does not count towards kMaxLine.
    const std::string bytes = "USER dev\r\nPASS x\nNOOP\r\n\r\nSTOR a\xFF\xFE.jpg\r\nSTOR a\rb\r\n" +
                              std::string(CommandReader::kMaxLine + 1, 'x') + "\r\nQUIT\r\n" +
                              std::string(CommandReader::kMaxLine, 'y') + "\r\n" +
                              std::string(CommandReader::kMaxLine + 1, 'z') + "\n";
    const std::vector<std::string> expected = {"USER dev",
                                               "PASS x",
                                               "NOOP",
                                               "",
                                               "STOR a\xFF\xFE.jpg",
                                               "STOR a\rb",
                                               "<too long>",
                                               "QUIT",
                                               std::string(CommandReader::kMaxLine, 'y'),
                                               "<too long>"};
    // Chunks of 1 split CR from LF across Feed calls.
    for (size_t chunk : {1, 2, 3, 7, 4096}) {
        CommandReader reader;
        EXPECT_EQ(linesOf(reader, bytes, chunk), expected) << "chunk " << chunk;
    }
    CommandReader reader;
    // The 21 bytes are AUTH TLS with its CRLF (10) and an unfinished USER line (11). If Reset kept
    // that rest, the CRLF fed next would complete "USER sneaky" instead of an empty line.
    reader.Feed("AUTH TLS\r\nUSER sneaky", 21);
    std::string line;
    ASSERT_EQ(reader.Next(&line), CommandReader::Status::kLine);
    reader.Reset();
    reader.Feed("\r\n", 2);
    EXPECT_EQ(reader.Next(&line), CommandReader::Status::kLine);
    EXPECT_EQ(line, "") << "nothing fed before the reset may survive it";
}

// The verb is folded to upper case, and a single space separates it from the argument, so "CWD
// /x" yields " /x". A missing argument and a lone trailing space both give an empty one.
TEST(FtpCommandReader, VerbsAreThreeOrFourLetters) {
    const struct {
        const char* line;
        const char* verb;  // null: syntax error
        const char* arg;
    } cases[] = {
        {"stor a b.jpg", "STOR", "a b.jpg"},
        {"PWD", "PWD", ""},
        {"CWD  /x", "CWD", " /x"},
        {"USER ", "USER", ""},
        {"AB", nullptr, nullptr},
        {"STORE x", nullptr, nullptr},
        {"ST0R x", nullptr, nullptr},
        {"", nullptr, nullptr},
        {" USER x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Command cmd;
        const bool ok = ParseCommand(c.line, &cmd);
        EXPECT_EQ(ok, c.verb != nullptr) << c.line;
        if (ok && c.verb) {
            EXPECT_EQ(cmd.verb, c.verb);
            EXPECT_EQ(cmd.arg, c.arg);
        }
    }
}
