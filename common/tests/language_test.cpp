// Language files and look-ups: the file format, program ids, fallbacks to the
// English file and to the program's string table, and the shipped files.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "common/CLanguage.h"
#include "common/strings/ProgramStrings.h"
#include "platform/base/codepage.h"
#include "platform/base/profile.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The defaults read as the server does: program 2 with the client, 1, as second program, so keys
// that begin with 2-, 1- or 0- become entries and those of program 3 do not.
LanguageStringMap Parse(const std::string& text, int program = 2, int second = 1) {
    LanguageStringMap m;
    ParseLanguageText(text, program, second, m);
    return m;
}

// Binary mode keeps the \r\n line ends of the texts as given, and a missing parent folder is made
// first.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, not an error, so the caller has to check for
// it.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program folder of its own (KDX_HOME) with language files and Data/config.ini.
class LanguageHome : public ::testing::Test {
protected:
    // Process id and test name give each test its own folder, so test processes running side by
    // side do not disturb each other. The old instance goes last, so that the next instance()
    // starts with KDX_HOME and the files in place.
    void SetUp() override {
        home = fs::temp_directory_path() / ("kdx-lang-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "Data");
        ::setenv("KDX_HOME", home.c_str(), 1);
        // Each file lacks some ids on purpose: the fallback tests depend on which of 236, 331 and
        // 512 stands where.
        Write(home / "language" / "english.lan",
              "2-0-236=Exit the system?\r\n2-0-331=Server starting\r\n1-0-512=daily report\r\n");
        // French has neither 236 nor 512, and its 331 has spaces around it that must not reach the
        // caller.
        Write(home / "language" / "French.lan", "2-0-331=  Demarrage  \r\n0-0-100075=D'accord\r\n");
        Write(home / "language" / "chinese.lan", "2-0-331=服务启动中\r\n");
        CLanguage::DeleteInstance();
    }
    void TearDown() override {
        CLanguage::DeleteInstance();
        ::unsetenv("KDX_HOME");
        fs::remove_all(home);
    }
    // Call this before StartServer(): the tests rely on InitLanguage reading the id, and a change
    // of language needs a new instance.
    void SelectLanguage(const wchar_t* id) {
        std::wstring cfg = (home / "Data" / "config.ini").wstring();
        WritePrivateProfileStringW(L"Selected Language", L"Language ID", id, cfg.c_str());
    }
    // The second program id is set before InitLanguage, so that the client's texts are there for
    // TranslateString2 as well as the server's own.
    CLanguage* StartServer() {
        CLanguage* lang = CLanguage::instance();
        lang->SetSecondProgramId(1);
        lang->InitLanguage(CLanguage::kServerProgram, nullptr);
        return lang;
    }
    fs::path home;
};

}  // namespace

TEST(LanguageFile, LinesBecomeEntriesByTheFormatRules) {
    struct Case {
        const char* line;
        const wchar_t* key;
        const wchar_t* want;  // null: no entry
    } cases[] = {
        {"2-0-331=  Server starting  \r\n", L"2-0-331", L"Server starting"},
        {"2-0-7=a=b", L"2-0-7", L"a"},
        {"==2-0-8===x", L"2-0-8", L"x"},
        {"1-0-512=client text", L"1-0-512", L"client text"},  // the second program's
        {"0-0-100075=OK!", L"0-0-100075", L"OK!"},            // public
        {"3-0-110=receiver only", L"3-0-110", nullptr},       // another program's
        {"2-0-9", L"2-0-9", nullptr},                         // no value
        {"2-0-10=", L"2-0-10", nullptr},
        {"nodash=value", L"nodash", nullptr},
        {"2-1000-1147=设备名称", L"2-1000-1147", L"设备名称"},
        {"\xEF\xBB\xBF"
         "2-0-1=after a byte-order mark",
         L"2-0-1", L"after a byte-order mark"},
        {"2-128-|2|0=\tnested\t", L"2-128-|2|0", L"nested"},
    };
    for (const auto& c : cases) {
        // Each line is parsed alone into a fresh map. A run of equals signs counts as one
        // separator and leading ones are skipped, so ==2-0-8===x gives key 2-0-8 and value x; a
        // third part, like the b of a=b, is ignored.
        auto m = Parse(c.line);
        auto it = m.find(c.key);
        if (!c.want) {
            EXPECT_EQ(it, m.end()) << c.line;
        } else {
            // This has to stop the test, as the next check reads through the iterator.
            ASSERT_NE(it, m.end()) << c.line;
            EXPECT_EQ(it->second, c.want) << c.line;
        }
    }
    // The first entry of a key wins; lines keep coming after bad ones.
    auto m = Parse("2-0-5=first\n\n===\nbad line\n2-0-5=second\n2-0-6=six");
    EXPECT_EQ(m[L"2-0-5"], L"first");
    EXPECT_EQ(m[L"2-0-6"], L"six");
    // Six lines leave two entries: the empty line, the one of equals signs and the one without a
    // value give none, and the second 2-0-5 is dropped.
    EXPECT_EQ(m.size(), 2u);
    // The client reads its own entries, not the server's.
    auto client = Parse("2-0-5=server\n1-0-5=client\n", 1, 0);
    // count() is used because operator[] would insert the key it looks for.
    EXPECT_EQ(client.count(L"2-0-5"), 0u);
    EXPECT_EQ(client[L"1-0-5"], L"client");
}

TEST(LanguageFile, OverlongLinesAreCutAndReadingGoesOn) {
    std::string longValue(5000, 'v');
    std::string text = "2-0-1=" + longValue + "=tail\n2-0-2=next\n";
    auto m = Parse(text);
    // A line keeps 4095 bytes; the 6 of "2-0-1=" leave 4089 for the value.
    EXPECT_EQ(m[L"2-0-1"].size(), 4095u - 6u);
    // The rest of the cut line is skipped up to its line end, so the next entry is read from its
    // own start.
    EXPECT_EQ(m[L"2-0-2"], L"next");
    // A cut never splits a UTF-8 character: 2-byte characters up to the limit.
    std::string twoByte;
    for (int i = 0; i < 3000; ++i) twoByte += "\xC3\xA9";
    // After the 6 bytes of the key 4089 remain, an odd number: 2044 two-byte characters fit and
    // the last byte would be half of another.
    auto m2 = Parse("2-0-3=" + twoByte + "\n");
    // Without this check a missing entry would give an empty value, and the loop below would pass
    // without comparing anything.
    ASSERT_EQ(m2.count(L"2-0-3"), 1u);
    for (wchar_t c : m2[L"2-0-3"]) ASSERT_EQ(c, L'\u00e9');
}

TEST_F(LanguageHome, NoLanguageSelectedUsesTheStringTable) {
    CLanguage* lang = StartServer();
    // SetUp writes no config.ini, so no id is selected. The English file exists but is not
    // consulted: 236 gives the table's Chinese text below.
    EXPECT_FALSE(lang->IsLanguageLoaded());
    EXPECT_EQ(lang->TranslateString(236), L"确定退出系统吗");
    // An id found nowhere gives an empty string.
    EXPECT_EQ(lang->TranslateString(999999), L"");
    EXPECT_EQ(lang->TranslatePublicString(100075), L"");
    // With no public entry loaded, OK (1) and Cancel (2) still have texts of their own.
    EXPECT_EQ(lang->DialogButtonText(1), L"OK");
    EXPECT_EQ(lang->DialogButtonText(2), L"Cancel");
    EXPECT_EQ(lang->DialogButtonText(6), L"");  // Yes keeps its own text
}

TEST_F(LanguageHome, FallbacksGoToTheEnglishFileThenToTheStringTable) {
    SelectLanguage(L"1036");  // French
    CLanguage* lang = StartServer();
    EXPECT_TRUE(lang->IsLanguageLoaded());
    EXPECT_EQ(lang->CurrentLocaleId(), 1036u);
    // Both files have 331; the selected language wins over the English one, and its value arrives
    // trimmed.
    EXPECT_EQ(lang->TranslateString(331), L"Demarrage");
    EXPECT_EQ(lang->TranslateString(236), L"Exit the system?");  // English file
    EXPECT_EQ(lang->TranslateString2(512), L"daily report");     // the client's text
    // Neither file has 235, so the look-up goes on to the last step.
    EXPECT_EQ(lang->TranslateString(235), L"操作数据库失败");    // string table
    EXPECT_EQ(lang->DialogButtonText(1), L"D'accord");
    // No file here has a public text for Cancel, so the built-in one stands beside the French OK.
    EXPECT_EQ(lang->DialogButtonText(2), L"Cancel");

    // The running instance keeps its language; only a new one picks up the id written next.
    CLanguage::DeleteInstance();
    SelectLanguage(L"2052");  // Chinese: no English merge
    lang = StartServer();
    EXPECT_EQ(lang->TranslateString(331), L"服务启动中");
    // The English file does have 236, so the table's text shows that it was passed over.
    EXPECT_EQ(lang->TranslateString(236), L"确定退出系统吗");
}

TEST_F(LanguageHome, LoadLanguageWritesTheIdBackEvenWithoutAFile) {
    CLanguage* lang = StartServer();
    fs::remove(home / "language" / "korean.lan");
    // True here means that the id is selectable, not that a file was read; IsLanguageLoaded()
    // tells that.
    EXPECT_TRUE(lang->LoadLanguage(6, 1042));
    EXPECT_FALSE(lang->IsLanguageLoaded());
    EXPECT_EQ(lang->TranslateString(236), L"Exit the system?");  // still the English merge
    std::wstring cfg = (home / "Data" / "config.ini").wstring();
    // The default of 0 differs from 1042, so a key that was never written fails the check.
    EXPECT_EQ(GetPrivateProfileIntW(L"Selected Language", L"Language ID", 0, cfg.c_str()), 1042u);
    EXPECT_FALSE(lang->LoadLanguage(0, 4242));  // not selectable
    std::wstring path;
    EXPECT_FALSE(CLanguage::MakeLanguageFilePath(4242, path));
    EXPECT_TRUE(CLanguage::MakeLanguageFilePath(1042, path));
    // The path has backslashes whatever the platform. The narrow copy serves the failure message
    // only.
    EXPECT_TRUE(path.ends_with(L"\\language\\korean.lan")) << std::string(path.begin(), path.end());
}

TEST_F(LanguageHome, UnselectableIdInConfigLoadsNothing) {
    SelectLanguage(L"9999");
    CLanguage* lang = StartServer();
    EXPECT_FALSE(lang->IsLanguageLoaded());
    EXPECT_EQ(lang->CurrentLocaleId(), 0u);
    // The table's text ends in dots and the English file's does not, which shows that the English
    // file was not merged either.
    EXPECT_EQ(lang->TranslateString(331), L"Server starting......");
}

TEST_F(LanguageHome, KeysOfDialogsAndMenus) {
    CLanguage* lang = CLanguage::instance();
    lang->InitLanguage(CLanguage::kClientProgram, nullptr);
    // Keys are program, dialog or menu, then item; the client's program number, 1, comes first.
    EXPECT_EQ(lang->DialogControlKey(L"227", 1147), L"1-227-1147");
    EXPECT_EQ(lang->DialogControlKey(L"227", 0), L"1-227-0");
    EXPECT_EQ(lang->MenuCommandKey(L"178", 32884), L"1-178-32884");
    EXPECT_EQ(lang->MenuPopupKey(L"178", L"", 4), L"1-178-|4");
    // A nested popup appends its position to the parent's key: "1-178-|4" and position 0 give
    // "1-178-|4|0". An empty parent key, as above, starts a new one.
    EXPECT_EQ(lang->MenuPopupKey(L"178", L"1-178-|4", 0), L"1-178-|4|0");
}

TEST_F(LanguageHome, StringTableTextsStayPutUnderConcurrentLookups) {
    CLanguage* lang = StartServer();
    // The address is kept, not a copy: callers may hold the returned reference, so later look-ups
    // must not move the text.
    const std::wstring* first = &lang->TranslateString(235);
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes its own slot only, so no lock is
    // needed.
    std::vector<const std::wstring*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                lang->TranslateString(192 + (i % 2) * 125);  // 192 and 317
                seen[t] = &lang->TranslateString(235);
            }
        });
    // All threads are joined before their slots are read.
    for (auto& th : threads) th.join();
    for (auto* p : seen) EXPECT_EQ(p, first);
    EXPECT_EQ(*first, L"操作数据库失败");
}

TEST(ShippedLanguageFiles, AgreeWithTheStringTables) {
    auto load = [](const char* name) {
        LanguageStringMap m;
        std::string text = ReadText(fs::path(kdx_test::BinDir()) / "language" / name);
        EXPECT_FALSE(text.empty()) << name;
        // One pass for each program fills the same map; the program number at the head of a key
        // keeps their entries apart.
        for (int program = 1; program <= 3; ++program) ParseLanguageText(text, program, 0, m);
        return m;
    };
    LanguageStringMap zh = load("chinese.lan"), en = load("english.lan");
    EXPECT_EQ(zh[L"2-0-236"], L"确定退出系统吗");
    EXPECT_EQ(en[L"2-0-236"], L"Exit the system?");  // glosses start a sentence
    EXPECT_EQ(en[L"2-0-316"], L"Port in use");
    EXPECT_EQ(zh[L"2-0-331"], L"服务器启动中......");        // Chinese for an English original
    EXPECT_EQ(en[L"2-292-1287"], L"Start with the system");  // a dialog control
    EXPECT_EQ(zh[L"2-292-1287"], L"开机自动启动");           // without the original's place-holder dots
    EXPECT_EQ(zh[L"2-129-32772"], L"退出");                  // a menu item
    // The Chinese file carries the Chinese originals, which are the string
    // tables' texts; an English original or one that is a place-holder of dots
    // has a Chinese text of its own there.
    for (int program = 1; program <= 3; ++program) {
        ResourceStringTable table = ProgramStringTable(program);
        std::set<UINT> ids;
        for (size_t i = 0; i < table.count; ++i) {
            EXPECT_TRUE(ids.insert(table.entries[i].id).second) << "duplicate id " << table.entries[i].id;
            std::wstring key = std::to_wstring(program) + L"-0-" + std::to_wstring(table.entries[i].id);
            // The file's values are trimmed; the table keeps a text's own spaces.
            std::wstring text = table.entries[i].text;
            while (!text.empty() && text.back() == L' ') text.pop_back();
            // One character from U+3000 up marks a text as Chinese; the others are not compared.
            const bool chinese = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x3000; });
            auto it = zh.find(key);
            // An id without an entry in the file is let through; only a differing text fails.
            if (chinese && text.rfind(L"..", 0) != 0 && it != zh.end()) {
                EXPECT_EQ(it->second, text);
            }
        }
    }
    EXPECT_GT(ProgramStringTable(2).count, 8u);
    // An unknown program gets an empty table, so callers can loop over it without a check.
    EXPECT_EQ(ProgramStringTable(7).count, 0u);
}
