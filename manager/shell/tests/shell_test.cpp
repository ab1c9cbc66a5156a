// The remembered login values and the shared helper functions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/crypto/secretbox.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/RememberMe.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"

namespace fs = std::filesystem;

namespace {

// ---- remembered values ----------------------------------------------------------------------

struct RememberFiles {
    // Both paths below hang off this directory, so two instances in one test have separate config
    // and key files.
    TempDir dir;
    std::wstring config() const { return kdx::Utf8ToWide((dir.path / "config.ini").string()); }
    std::string key() const { return (dir.path / "client.key").string(); }
    // The raw file text, so a test can check what is on disk and not only what the reader makes of
    // it.
    std::string text() const { return readAll(dir.path / "config.ini"); }
};

TEST(RememberMe, DefaultsWithoutAFile) {
    RememberFiles f;
    const RememberMeValues v = ReadRememberMe(f.config(), f.key());
    EXPECT_EQ(v.user, L"admin");
    EXPECT_EQ(v.password, L"");
    EXPECT_EQ(v.autoLogin, 0);
    EXPECT_EQ(v.rememberMe, 0);
    EXPECT_EQ(v.serverAddr, L"127.0.0.1");
    EXPECT_EQ(v.serverPort, 5000);
    EXPECT_FALSE(fs::exists(f.key()));  // reading makes no key
}

TEST(RememberMe, PasswordIsSealedOwnerOnlyAndComesBack) {
    RememberFiles f;
    // Each value differs from the default read without a file, so one that was lost cannot pass as
    // restored. The user and password also carry non-ASCII characters through the round trip.
    RememberMeValues v{L"张三", L"Pa55 wörd!", 1, 1, L"site.example", 5443};
    ASSERT_TRUE(WriteRememberMe(f.config(), f.key(), v));
    const std::string text = f.text();
    EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
    EXPECT_NE(text.find("password=kdx1:"), std::string::npos) << text;
    // The mask drops bits beyond the ordinary permissions, so both files must be exactly 0600.
    for (const std::string& p : {kdx::WideToUtf8(f.config()), f.key()})
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << p;

    const RememberMeValues back = ReadRememberMe(f.config(), f.key());
    EXPECT_EQ(back.user, v.user);
    EXPECT_EQ(back.password, v.password);
    EXPECT_EQ(back.autoLogin, 1);
    EXPECT_EQ(back.rememberMe, 1);
    EXPECT_EQ(back.serverAddr, v.serverAddr);
    EXPECT_EQ(back.serverPort, 5443);

    // Two seals of one password differ (a fresh nonce each time).
    EXPECT_NE(SealRememberedPassword(L"same", f.key()), SealRememberedPassword(L"same", f.key()));

    // Remember-me off: the key is emptied and nothing comes back.
    v.rememberMe = 0;
    // v still holds the password, so the empty entry comes from the flag and not from an empty
    // input.
    ASSERT_TRUE(WriteRememberMe(f.config(), f.key(), v));
    EXPECT_NE(f.text().find("password=\r\n"), std::string::npos) << f.text();
    EXPECT_EQ(ReadRememberMe(f.config(), f.key()).password, L"");
}

TEST(RememberMe, ValuesThatDoNotOpenGiveNoPassword) {
    RememberFiles f;
    // No values were written in this directory, so sealing itself has to create the key file. An
    // empty result means sealing failed, and the indexing below needs a real text.
    const std::wstring mine = SealRememberedPassword(L"secret", f.key());
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(OpenRememberedPassword(mine, f.key()), L"secret");

    const auto other = kdx::crypto::SecretBox::FromKey(std::array<uint8_t, 32>{9, 9, 9});
    // The prefix "kdx1:" takes indexes 0 to 4, so index 12 is the eighth character after it.
    // Choosing between A and B guarantees that the character really changes.
    std::wstring tampered = mine;
    // A character inside the text (the last ones may carry only padding bits).
    tampered[12] = tampered[12] == L'A' ? L'B' : L'A';
    // In turn: sealed under another key, altered, three texts without a complete sealed value, and
    // nothing at all. Each gives an empty password; text lacking the prefix is not taken as a
    // plain password.
    for (const std::wstring& stored : {kdx::Utf8ToWide(other->Seal("secret")), tampered, std::wstring(L"c2VjcmV0"),
                                       std::wstring(L"secret"), std::wstring(L"kdx1:"), std::wstring()})
        EXPECT_EQ(OpenRememberedPassword(stored, f.key()), L"") << kdx::WideToUtf8(stored);

    // A key file others can read is not trusted: nothing opens, nothing seals.
    ::chmod(f.key().c_str(), 0644);
    // The same text opened above, so only the changed file mode can account for the refusal.
    EXPECT_EQ(OpenRememberedPassword(mine, f.key()), L"");
    EXPECT_EQ(SealRememberedPassword(L"secret", f.key()), L"");
}

// The login's derived keys: sealed, only for the user and password they were
// made for, and gone when the values are written again or "remember me" is off.
TEST(RememberMe, LoginKeysBelongToTheirUserAndPassword) {
    RememberFiles f;
    RememberMeValues v{L"oper1", L"Abcdef12", 1, 1, L"127.0.0.1", 5000};
    ASSERT_TRUE(WriteRememberMe(f.config(), f.key(), v));
    LoginProofKeys keys;
    // The two keys get different fill bytes, so a reader that swapped them would fail the
    // comparisons below.
    keys.salt.assign(16, 0x5a);
    keys.iterations = 600000;
    keys.clientKey.fill(0xc1);
    keys.storedKey.fill(0x5d);
    ASSERT_TRUE(WriteRememberedLoginKeys(f.config(), f.key(), "oper1", "Abcdef12", keys));
    EXPECT_NE(f.text().find("login key=kdx1:"), std::string::npos) << f.text();

    LoginProofKeys back;
    ASSERT_TRUE(ReadRememberedLoginKeys(f.config(), f.key(), "oper1", "Abcdef12", back));
    EXPECT_EQ(back.salt, keys.salt);
    EXPECT_EQ(back.iterations, 600000u);
    EXPECT_EQ(back.clientKey, keys.clientKey);
    EXPECT_EQ(back.storedKey, keys.storedKey);

    const struct {
        const char *user, *password;
    } others[] = {{"oper1", "Abcdef13"}, {"oper1", "Abcdef1"}, {"oper1", ""}, {"oper2", "Abcdef12"}, {"", ""}};
    // One character changed, one missing, no password, another user, and both empty: a near match
    // counts as no match.
    for (const auto& o : others)
        EXPECT_FALSE(ReadRememberedLoginKeys(f.config(), f.key(), o.user, o.password, back))
            << o.user << "/" << o.password;

    // Another install's key opens nothing.
    RememberFiles g;
    // Only config.ini is copied; g has no client.key when the read is made.
    fs::copy_file(kdx::WideToUtf8(f.config()), kdx::WideToUtf8(g.config()));
    EXPECT_FALSE(ReadRememberedLoginKeys(g.config(), g.key(), "oper1", "Abcdef12", back));

    // Writing the values again (a changed password) drops the keys.
    v.password = L"Newpass99";
    // This sets an order for callers: write the values first and the login keys after them, since
    // each write of the values removes the keys.
    ASSERT_TRUE(WriteRememberMe(f.config(), f.key(), v));
    EXPECT_FALSE(ReadRememberedLoginKeys(f.config(), f.key(), "oper1", "Abcdef12", back));

    // Remember-me off: keys are neither stored nor read.
    v.rememberMe = 0;
    ASSERT_TRUE(WriteRememberMe(f.config(), f.key(), v));
    // The user and password match the values just written, so the refusal comes from the flag
    // alone.
    EXPECT_FALSE(WriteRememberedLoginKeys(f.config(), f.key(), "oper1", "Newpass99", keys));
    EXPECT_EQ(f.text().find("login key=kdx1:"), std::string::npos) << f.text();
}

// ---- helpers ---------------------------------------------------------------------------------

TEST(Helpers, PasswordRule) {
    // The passing passwords are exactly eight characters long. "Ab1!" has four classes and fails
    // on length alone, while the tab case has length and classes enough and fails on the tab.
    struct Case {
        const wchar_t* password;
        bool passes;
    } cases[] = {
        {L"Abcdefg1", true},    // three classes
        {L"abcdefg1", false},   // two
        {L"Abc defg", true},    // the space is a special
        {L"Abcdefg)", true},    // ")" is a special of the rule
        {L"Ab1!", false},       // too short
        {L"Abcdefgé1", false},  // a byte outside the rule
        {L"Abcdef\t1", false}, {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PasswordPassesRule(c.password), c.passes) << kdx::WideToUtf8(c.password);
    // ...while the input rule of password fields refuses ")".
    EXPECT_EQ(FindInvalidPasswordChar(L"abc(d)"), L')');
    // These functions return the offending character itself, or 0 when the text has none.
    EXPECT_EQ(FindInvalidPasswordChar(L"a!#%_,*&-|(.@"), 0);
    EXPECT_EQ(FindInvalidNameChar(L"Gate 1"), 0);
    EXPECT_EQ(FindInvalidNameChar(L"Gate<1>"), L'<');
    EXPECT_EQ(FindInvalidAccountChar(L"a/b+c-d_e"), 0);
    EXPECT_EQ(FindInvalidAccountChar(L"a b"), L' ');
    // Empty text counts as hex, so a caller that needs digits has to check the length itself.
    EXPECT_TRUE(IsHexText(L""));
    EXPECT_TRUE(IsHexText(L"09afAF"));
    EXPECT_FALSE(IsHexText(L"0g"));
}

TEST(Helpers, ConversionsAndParsers) {
    // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one. A
    // month out of range gives 0.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
    EXPECT_EQ(HexAddressToText(L"C0A80101:1F90"), L"192.168.1.1:8080");
    EXPECT_EQ(HexAddressToText(L"no colon"), L"no colon");
    EXPECT_EQ(IpToText(0xC0A80001u), L"192.168.0.1");
    // A missing last part becomes 0. In the next case 300 is 0x12C, which keeps only 0x2C.
    EXPECT_EQ(DottedToNumber(L"1.2.3"), 0x01020300u);
    EXPECT_EQ(DottedToNumber(L"300.1.1.1"), 0x2C010101u);  // each part cut to 8 bits
    EXPECT_TRUE(IsValidIpText(L"10.0.0.255"));
    // The converter above accepts short and oversized addresses, so validity has to be checked
    // separately with this function.
    for (const wchar_t* bad : {L"", L"10.0.0.256", L"10.0.0", L"a.b.c.d", L" 10.0.0.1"})
        EXPECT_FALSE(IsValidIpText(bad)) << kdx::WideToUtf8(bad);

    uint32_t pairs[32][2];
    EXPECT_EQ(ParseIdPairList("1@2,x,3@4", pairs), 2);
    EXPECT_EQ(pairs[1][0], 3u);
    EXPECT_EQ(pairs[1][1], 4u);
    // The array starts uninitialized, so this zero shows that the parser clears the entry after
    // the last pair.
    EXPECT_EQ(pairs[2][0], 0u);
    std::string many;
    // Forty pairs go in and 32 come out: the count stops at the array's size.
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + "@1,";
    EXPECT_EQ(ParseIdPairList(many.c_str(), pairs), 32);

    COleDateTime ranges[4][2];
    // The last arguments are the room in the array and the leading number to select. Of the
    // entries starting with 1, "1@x" is dropped, leaving 0800-1200 and 1330-1800.
    EXPECT_EQ(ParseTimeRanges("1@0800@1200,2@0900@1000,1@1330@1800,1@x", ranges, 4, 1), 2);
    EXPECT_EQ(ranges[1][0].GetHour(), 13);
    EXPECT_EQ(ranges[1][0].GetMinute(), 30);
    // A time without a date falls on day zero of COleDateTime, 30 December 1899.
    EXPECT_EQ(ranges[1][1].GetYear(), 1899);

    std::vector<std::wstring> mails;
    // Blank lines and lines without an address are skipped, and the last line needs no line
    // ending.
    ParseEmailLines(mails, "a@b.c\r\nnot a mail\r\n\r\nd@e");
    EXPECT_EQ(mails, (std::vector<std::wstring>{L"a@b.c", L"d@e"}));

    // Comparing a difference leaves out any fixed offset, such as a time zone's, that both results
    // share.
    EXPECT_EQ(OleDateToTime(COleDateTime(1970, 1, 2, 0, 0, 0)) - OleDateToTime(COleDateTime(1970, 1, 1, 0, 0, 0)),
              86400);
}

}  // namespace
