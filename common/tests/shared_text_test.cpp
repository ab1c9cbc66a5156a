// The shared text functions, table by table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/SharedText.h"
#include "platform/base/codepage.h"

TEST(SharedText, SplitToIntsAndJoinInts) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<int> want;
    } cases[] = {
        {"10;20;30;", ";", {10, 20, 30}},
        {"10;20", ";", {10}},  // a last part without a separator is dropped
        {"", ";", {}},
        {" -5; +7;", ";", {-5, 7}},
        {"1;x;3;", ";", {1, 3}},            // not a number: skipped
        {"1;99999999999;3;", ";", {1, 3}},  // does not fit: skipped
        {"2147483647;-2147483648;", ";", {2147483647, -2147483648}},
        {";;4;", ";", {4}},
        {"1, 2, ", ", ", {1, 2}},
        {"1;2;", "", {}},
    };
    // Each number counts only once its separator has been seen, so "10;20" gives 10 alone. An
    // empty separator gives no numbers at all.
    for (const auto& c : cases) EXPECT_EQ(SplitToInts(c.text, c.sep), c.want) << c.text;
    EXPECT_EQ(JoinInts({1, 2, 3}, ";"), "1;2;3;");
    EXPECT_EQ(JoinInts({}, ";"), "");
    EXPECT_EQ(JoinInts({-1}, ","), "-1,");
    // The round trip keeps the last number because JoinInts ends it with a separator too:
    // "3;7;120;".
    EXPECT_EQ(SplitToInts(JoinInts({3, 7, 120}, ";"), ";"), (std::vector<int>{3, 7, 120}));
}

TEST(SharedText, SplitStringAndLeadingZeros) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V want;
    } cases[] = {
        {" a ; b", {"a", "b"}}, {"a;;b", {"a", "", "b"}}, {"a;", {"a", ""}}, {"", {""}}, {"\ta ;", {"\ta", ""}},
    };
    // Unlike SplitToInts, this keeps the last part and empty parts, so "" gives one empty string.
    // Spaces around a part are trimmed, tabs are not.
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, ";"), c.want) << c.text;

    struct Zeros {
        const char* a;
        const char* b;
        bool equal;
    } zeros[] = {
        {"000123", "123", true}, {"0", "", true}, {"12", "012", true},    {"120", "12", false},
        {"000", "0", true},      {"", "", true},  {"1203", "123", false},
    };
    // Only zeros at the front are ignored: "0" equals "", but "120" differs from "12".
    for (const auto& z : zeros) EXPECT_EQ(EqualIgnoringLeadingZeros(z.a, z.b), z.equal) << z.a << " " << z.b;
}

TEST(SharedText, UrlEncodeAndSafeText) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"%&+/=?", "%25%26%2B%2F%3D%3F"},
        {"A-z_0.~*'()!$,;:@", "A-z_0.~*'()!$,;:@"},
        {"\x01\x7f\xe9\xff", "%01%7F%E9%FF"},
        {"", ""},
    };
    // Bytes above 0x7F are escaped one at a time with upper-case digits, whatever character they
    // belong to.
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in.c_str()), c.want) << c.in;
    // 3 x length + 1 may reach 10,000 but not exceed it.
    EXPECT_EQ(UrlEncode(std::string(3333, 'a').c_str()).size(), 3333u);
    ::testing::internal::CaptureStdout();
    // 3 x 3334 + 1 is 10,003. The limit is reckoned as if every byte needed escaping, so even
    // plain letters are refused.
    EXPECT_EQ(UrlEncode(std::string(3334, 'a').c_str()), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: Generated URL would be unreasonably large.");

    EXPECT_TRUE(IsUrlSafeText(""));
    EXPECT_TRUE(IsUrlSafeText("Az09-_!.~*'()+$"));
    // The percent sign is refused, so text that is already escaped does not pass.
    for (const char* bad : {"a b", "a/b", "a%", "a=b", "\xe9"}) EXPECT_FALSE(IsUrlSafeText(bad)) << bad;
}

TEST(SharedText, EscapeSqlQuotesNeverSplitsADoubledQuote) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"O'Brien", "O''Brien"},
        {"''", "''''"},
        {"", ""},
        {std::string(200, 'x'), std::string(129, 'x')},
        // 128 letters then a quote: the pair would need bytes 129 and 130, so it goes.
        {std::string(128, 'x') + "'", std::string(128, 'x')},
        {std::string(127, 'x') + "'", std::string(127, 'x') + "''"},
    };
    for (const auto& c : cases) {
        // 130 bytes hold 129 characters and the terminator: 127 letters and a doubled quote fill
        // them exactly.
        char out[130] = {};
        EscapeSqlQuotes(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.want) << c.in.size();
    }
}

TEST(SharedText, Base64DecodeOfTheSecDataText) {
    struct Case {
        std::string in;
        int result;
        std::string want;  // the bytes written, terminator included
    } cases[] = {
        {"QUJD", 0, std::string("ABC\0", 4)},
        {"QUJDRA==", 0, std::string("ABCD\0", 5)},  // '=' after 2: 2 bytes, the 2nd is 0
        {"QUI=", 0, std::string("AB\0", 3)},        // after 3: 3 bytes, the last one 0 already
        {"", 0, std::string("\0", 1)},
        {"QUJD====", 0, std::string("ABC\0", 4)},
        {"Q!JD", 0, std::string("@\x02\x43\0", 4)},  // a foreign character counts as 0
        {"QUJDRA", -1, ""},
        {"QUJ", -1, ""},
    };
    for (const auto& c : cases) {
        unsigned char out[32];
        // The filler differs from 0, so a zero written by the decoder can be told from a byte it
        // left alone.
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(Base64Decode(out, c.in.data(), static_cast<int>(c.in.size())), c.result) << c.in;
        // The length is given because the decoded bytes may include zeros.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.want.size()), c.want) << c.in;
        // For a refused text want is empty, so this checks that not even the first byte was
        // written.
        EXPECT_EQ(out[c.want.size()], 0xAA) << c.in;  // nothing beyond
    }
}

TEST(SharedText, RandomAlnum10) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char out[11];
        // The eleventh byte is a marker that shows a write past the ten characters.
        out[10] = '#';
        EXPECT_EQ(RandomAlnum10(out), out);
        EXPECT_EQ(out[10], '#');  // no terminator written
        // With no terminator in the buffer the length has to be given.
        std::string s(out, 10);
        for (char c : s) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
        seen.insert(s);
    }
    // A repeated text would leave the set smaller than 50.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(SharedText, CodePageConversionsRespectTheirBuffers) {
    // The byte counts below hold for UTF-8, so the code page is fixed and not taken from the
    // machine.
    kdx::SetAnsiCodePage("UTF-8");
    char out[8];
    EXPECT_TRUE(WideToAnsi(out, sizeof out, L"abc"));
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(WideToAnsi(out, 3, L"abc"));  // no room for the terminator
    // Four bytes are just enough: three letters and the terminator.
    EXPECT_TRUE(WideToAnsi(out, 4, L"abc"));
    // Three characters fit by count, but not as 9 UTF-8 bytes: refused, not cut.
    EXPECT_FALSE(WideToAnsi(out, sizeof out, L"设备名"));
    // A refused conversion leaves an empty string, not the "abc" of the call before.
    EXPECT_STREQ(out, "");

    wchar_t w[4];
    // The literal is in two pieces because a and b are hex digits and would be read as part of
    // \xbe. Its five bytes become three wide characters, which with the terminator fill w.
    EXPECT_TRUE(AnsiToWide(w, 4,
                           "\xe8\xae\xbe"
                           "ab"));
    EXPECT_EQ(std::wstring(w), L"设ab");
    // The size counts wide characters and must include the terminator.
    EXPECT_FALSE(AnsiToWide(w, 3, "abc"));
    EXPECT_EQ(AnsiToCString("\xe9\x97\xa8"), L"门");
    EXPECT_EQ(WideToStdString(L"门"), "\xe9\x97\xa8");
    kdx::SetAnsiCodePage("");
}
