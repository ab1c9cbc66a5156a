/*
 * Checks the conversions between UTF-8, the ANSI code page and wide strings, through the
 * Windows-style calls and the kdx helpers built for the same job. Bad input is tried both ways: by
 * default it turns into a replacement character, and with the strict flag the call returns 0 and
 * sets an error. Expected lengths count wchar_t elements of 32 bits, so an emoji is one element.
 * The ANSI code page is a shared setting, which the last test changes and then resets.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/kernel.h"

namespace {
struct DecodeCase {
    const char* name;
    std::string bytes;
    DWORD flags;
    int expectLen;  // 0: failure expected
    std::wstring expect;
};

// Each row is converted with an explicit byte count, so no terminator is included in the expected
// length. In the lenient truncated row, both leftover bytes become U+FFFD, which makes 2 + 2 = 4.
TEST(CodePage, Utf8DecodingTable) {
    const DecodeCase cases[] = {
        {"ascii", "abc", 0, 3, L"abc"},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", 0, 2, L"\u4E2D\u6587"},
        {"astral", "\xF0\x9F\x98\x80", 0, 1, L"\U0001F600"},
        {"truncated tail is replaced", "ab\xE4\xB8", 0, 4, L"ab\uFFFD\uFFFD"},
        {"truncated tail fails when strict", "ab\xE4\xB8", MB_ERR_INVALID_CHARS, 0, L""},
        {"overlong slash is invalid", "\xC0\xAF", MB_ERR_INVALID_CHARS, 0, L""},
        {"encoded surrogate is invalid", "\xED\xA0\x80", MB_ERR_INVALID_CHARS, 0, L""},
        {"stray continuation", "\x80z", 0, 2, L"\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t out[16] = {};
        // Clears the error of an earlier row, which could otherwise satisfy the check below.
        SetLastError(0);
        int n = MultiByteToWideChar(CP_UTF8, c.flags, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 16);
        EXPECT_EQ(n, c.expectLen);
        if (c.expectLen)
            EXPECT_EQ(std::wstring(out, n), c.expect);
        else
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePage, LengthConventions) {
    // -1 counts the terminator; a zero output size asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD", -1, nullptr, 0), 2);
    wchar_t small[1];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Three UTF-8 bytes for the character plus the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 4);
    // An input length of zero is an error, unlike an output size of zero.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The same input runs twice: strict conversion refuses it, while the lenient one writes the three
// bytes of U+FFFD between the two letters.
TEST(CodePage, WideToUtf8RejectsLoneSurrogateWhenStrict) {
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    char out[16];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, bad, 3, out, 16, nullptr, nullptr), 0);
    int n = WideCharToMultiByte(CP_UTF8, 0, bad, 3, out, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(out, n),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(CodePage, AnsiCodePageFollowsTheSetting) {
    kdx::SetAnsiCodePage("GBK");
    EXPECT_EQ(GetACP(), 936u);
    std::string gbk = kdx::ToNarrow(L"\u4E2D\u6587", CP_ACP);
    EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(kdx::ToWide(gbk, CP_ACP), L"\u4E2D\u6587");
    // An emoji has no GBK form: the default character stands in and is reported.
    BOOL used = FALSE;
    char out[16];
    int n = WideCharToMultiByte(CP_ACP, 0, L"a\U0001F600b", 3, out, 16, nullptr, &used);
    EXPECT_EQ(std::string(out, n), "a?b");
    EXPECT_TRUE(used);
    // A truncated double-byte sequence decodes to a replacement, or fails when strict.
    EXPECT_EQ(kdx::ToWide("a\xD6", CP_ACP), L"a\uFFFD");
    wchar_t w[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xD6", 2, w, 8), 0);
    // Explicit code page numbers work too.
    EXPECT_EQ(kdx::ToNarrow(L"\u4E2D", 936), "\xD6\xD0");
    // Other tests in this process would otherwise keep running with GBK.
    kdx::SetAnsiCodePage("");
}
}  // namespace
