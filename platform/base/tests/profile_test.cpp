/*
 * Checks the reading and writing of INI files through the Windows profile calls. One test writes
 * and reads from two processes in turn, with the helper program as the second, for several
 * starting encodings. The others pin the lookup, trimming, truncation and deletion rules and the
 * finding of a file by a Windows path. Each test works on files in its own temporary folder.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "test_util.h"
#include "tests/support/TestPaths.h"

namespace {
std::wstring W(const std::string& s) { return kdx::Utf8ToWide(s); }

// The command goes through a shell, so each part is put in single quotes to keep blanks whole; a
// part must not itself contain a single quote.
std::string helperRead(const std::string& file, const std::string& section, const std::string& key) {
    return runCapture(kdx_test::BuildPath(KDX_BASE_HELPER) + " ini '" + file + "' '" + section + "' '" + key + "'");
}

TEST(Profile, WritesAndReadsBackInEachEncodingAcrossProcesses) {
    TempDir dir;
    // The UTF-16 row states its length because its NUL bytes would end a plain C string: 2 bytes
    // of mark and 10 characters of 2 bytes make 22. Its digit is written \x31, as \0 followed by 1
    // would be read as one octal escape.
    struct Case {
        const char* name;
        std::string initial;  // bytes of the file before the first write
        std::string bom;
    } cases[] = {
        {"new file", "", ""},
        {"utf-16le with bom", std::string("\xFF\xFE[\0A\0]\0\r\0\n\0x\0=\0\x31\0\r\0\n\0", 22), "\xFF\xFE"},
        {"utf-8 with bom", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "\xEF\xBB\xBF"},
        {"8-bit", "[A]\r\nx=1\r\n", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.str() + "/cfg" + std::to_string(i++) + ".ini";
        // The first row creates no file here, so the first write has to make it.
        if (!c.initial.empty()) std::ofstream(file, std::ios::binary) << c.initial;
        ASSERT_TRUE(WritePrivateProfileStringW(L"KDXServer", L"Title", L"\u95E8\u7981 Server", W(file).c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"KDXServer", L"Port", L"5000", W(file).c_str()));
        std::string bytes = readAll(file);
        EXPECT_EQ(bytes.substr(0, c.bom.size()), c.bom);
        // a second process reads what this one wrote
        EXPECT_EQ(helperRead(file, "kdxserver", "TITLE"), "\u95E8\u7981 Server");
        EXPECT_EQ(GetPrivateProfileIntW(L"KDXServer", L"Port", 1, W(file).c_str()), 5000u);
        // The entry that was there before must survive the writes to another section.
        if (!c.initial.empty()) {
            EXPECT_EQ(helperRead(file, "A", "x"), "1");
        }
        // and this one reads what the second process wrote
        ASSERT_EQ(
            system(
                (kdx_test::BuildPath(KDX_BASE_HELPER) + " ini-write '" + file + "' Login User '\u5F20\u4E09'").c_str()),
            0);
        // This process has already read the file, so an outdated copy kept in memory would show
        // here.
        wchar_t buf[64];
        GetPrivateProfileStringW(L"Login", L"User", L"", buf, 64, W(file).c_str());
        EXPECT_EQ(std::wstring(buf), L"\u5F20\u4E09");
    }
    // no temporary files are left behind
    for (auto& e : std::filesystem::directory_iterator(dir.path)) EXPECT_EQ(e.path().extension(), ".ini") << e.path();
}

TEST(Profile, LookupRules) {
    TempDir dir;
    std::string file = dir.str() + "/a.ini";
    std::ofstream(file, std::ios::binary)
        << "; comment\r\n[S]\r\n  Key = \"quoted value\" \r\nN=-12\r\nH=0x1F\r\n[T]\r\nk=v\r\n";
    std::wstring f = W(file);
    wchar_t buf[64];
    // Names match without regard to case, and the blanks and quotes around the value are dropped.
    // The result counts characters without the closing NUL: "quoted value" gives 12.
    EXPECT_EQ(GetPrivateProfileStringW(L"s", L"key", L"d", buf, 64, f.c_str()), 12u);
    EXPECT_EQ(std::wstring(buf), L"quoted value");
    // Trailing blanks of the default are dropped too, so five characters come back as three.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"missing", L"def  ", buf, 64, f.c_str()), 3u);
    EXPECT_EQ(std::wstring(buf), L"def");
    // truncation copies size-1 characters
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Key", L"", buf, 6, f.c_str()), 5u);
    EXPECT_EQ(std::wstring(buf), L"quote");
    // The call returns an unsigned number, so a negative value is cast back before comparing.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"S", L"N", 0, f.c_str())), -12);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"H", 0, f.c_str()), 31u);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"none", 7, f.c_str()), 7u);
    // section names as a double-NUL list
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, f.c_str());
    // Each name is followed by its own NUL, which the count includes: S, NUL, T, NUL make 4. The
    // explicit length keeps the comparison from stopping at the first NUL.
    EXPECT_EQ(std::wstring(buf, n), std::wstring(L"S\0T\0", 4));
    // deleting a key, then a section
    WritePrivateProfileStringW(L"S", L"N", nullptr, f.c_str());
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"N", 99, f.c_str()), 99u);
    WritePrivateProfileStringW(L"T", nullptr, nullptr, f.c_str());
    EXPECT_EQ(GetPrivateProfileStringW(L"T", L"k", L"gone", buf, 64, f.c_str()), 4u);
    EXPECT_NE(readAll(file).find("; comment"), std::string::npos);  // comments survive rewrites
    // a missing file gives the default
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"N", 5, (f + L"x").c_str()), 5u);
}

TEST(Profile, BackslashPathsResolveWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "Data");
    std::ofstream(dir.path / "Data" / "Config.INI") << "[STRING]\nName=x\n";
    // The folder and file names differ in case from those on disk, so opening the converted path
    // as it stands would fail on a case-sensitive file system.
    std::wstring winPath = kdx::UnmapPath(dir.str()) + L"\\data\\config.ini";
    wchar_t buf[16];
    GetPrivateProfileStringW(L"STRING", L"Name", L"", buf, 16, winPath.c_str());
    EXPECT_EQ(std::wstring(buf), L"x");
}
}  // namespace
