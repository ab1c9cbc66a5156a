// The person editor's checks before a save and the stored forms it sends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/json/ZBJson.h"
#include "manager/personnel/PersonForm.h"

namespace {

// The baseline for the cases below: the "valid" row shows that it passes CheckPersonForm with no
// problem and control 0, so whatever a changed copy reports comes from the change. Keep it valid
// when a check is added, or unrelated rows start to fail.
PersonForm ValidForm() {
    PersonForm f;
    f.number = L"00000012";
    f.userId = L"zs01";
    f.name = L"Zhang San";
    f.room = L"305";
    f.cardNum = L"00ABCDEF";
    f.validFrom = 20240101;
    f.validTo = 20991231;
    return f;
}

TEST(PersonForm, TelephoneStoredForms) {
    struct Case {
        const wchar_t* typed;
        FormProblem::Check check;
        // Null where the input is refused: what the function leaves in its output is then not
        // checked.
        const wchar_t* stored;
    };
    const Case cases[] = {
        {L"192.168.1.10", FormProblem::kNone, L"C0A8010A:13C4"},
        {L"192.168.1.10:", FormProblem::kNone, L"c0a8010a:13c4"},
        {L"192.168.1.10:80", FormProblem::kNone, L"C0A8010A:50"},
        {L"192.168.1.300", FormProblem::kNone, L"192.168.1.300"},  // not an address: a SIP number
        {L"7001", FormProblem::kNone, L"7001"},
        {L"", FormProblem::kNone, L""},
        {L"a-b_c.d!~'*()+$", FormProblem::kNone, L"a-b_c.d!~'*()+$"},
        {L"70 01", FormProblem::kSipChars, nullptr},
        {L"sip@host", FormProblem::kSipChars, nullptr},
        {L":5060", FormProblem::kAddress, nullptr},
        {L"1.2.3:80", FormProblem::kAddress, nullptr},
        {L"192.168.1.10:70000", FormProblem::kPort, nullptr},
        {L"192.168.1.10:8o", FormProblem::kPort, nullptr},
        {L"192.168.1.10:99999999999999999999999", FormProblem::kPort, nullptr},
    };
    for (const Case& c : cases) {
        // Starts with a text that no row expects, so the empty input, whose stored form is empty,
        // passes only if the function writes its output.
        std::wstring stored = L"unchanged";
        EXPECT_EQ(StoredTelephone(c.typed, stored), c.check) << c.typed;
        if (c.stored) {
            EXPECT_EQ(stored, c.stored) << c.typed;
        }
    }
    std::wstring stored;
    // 512 characters is the longest SIP number accepted; one more is refused for its length
    // although every character is allowed.
    EXPECT_EQ(StoredTelephone(std::wstring(512, L'1'), stored), FormProblem::kNone);
    EXPECT_EQ(StoredTelephone(std::wstring(513, L'1'), stored), FormProblem::kSipLength);
}

// Each case changes a fresh valid form and expects both the problem and the control the editor
// should point to. Control is 0 when nothing is wrong, and also for a bad person number, which
// names no box.
TEST(PersonForm, ChecksInOrderWithTheBoxTheyName) {
    struct Case {
        const char* what;
        std::function<void(PersonForm&)> change;
        FormProblem::Check check;
        int control;
    };
    // Most limits are tested on both sides. The name rows fit a limit of 64 bytes in UTF-8: 21
    // wide characters take 63 bytes and pass, 22 take 66 and fail, while plain letters pass at 64
    // and fail at 65. The PIN rows on length and digits set pin and pinAgain together, so that the
    // repeat check cannot be what refuses them.
    const Case cases[] = {
        {"valid", [](PersonForm&) {}, FormProblem::kNone, 0},
        {"number 0", [](PersonForm& f) { f.number = L"00000000"; }, FormProblem::kNumber, 0},
        {"name blank", [](PersonForm& f) { f.name = L"   "; }, FormProblem::kName, 1342},
        {"name 21 wide", [](PersonForm& f) { f.name = std::wstring(21, L'\u4e2d'); }, FormProblem::kNone, 0},
        {"name 22 wide", [](PersonForm& f) { f.name = std::wstring(22, L'\u4e2d'); }, FormProblem::kName, 1342},
        {"name 64", [](PersonForm& f) { f.name = std::wstring(64, L'a'); }, FormProblem::kNone, 0},
        {"name 65", [](PersonForm& f) { f.name = std::wstring(65, L'a'); }, FormProblem::kName, 1342},
        {"id number 20", [](PersonForm& f) { f.authNum = std::wstring(20, L'1'); }, FormProblem::kAuthNum, 1357},
        {"id number wide", [](PersonForm& f) { f.authNum = L"A\u00e9"; }, FormProblem::kAuthNum, 1357},
        {"mobile 16", [](PersonForm& f) { f.mobile = std::wstring(16, L'1'); }, FormProblem::kMobile, 1356},
        {"mobile letters", [](PersonForm& f) { f.mobile = L"139x"; }, FormProblem::kMobile, 1356},
        {"telephone port", [](PersonForm& f) { f.telephone = L"1.2.3.4:65536"; }, FormProblem::kPort, 1359},
        {"room 0", [](PersonForm& f) { f.room = L"0"; }, FormProblem::kRoom, 1361},
        {"room empty", [](PersonForm& f) { f.room = L""; }, FormProblem::kRoom, 1361},
        {"room 1e9", [](PersonForm& f) { f.room = L"1000000000"; }, FormProblem::kRoom, 1361},
        {"room max", [](PersonForm& f) { f.room = L"999999999"; }, FormProblem::kNone, 0},
        {"room sign", [](PersonForm& f) { f.room = L"-5"; }, FormProblem::kRoom, 1361},
        {"remark 128", [](PersonForm& f) { f.remark = std::wstring(128, L'r'); }, FormProblem::kRemark, 1364},
        {"validity reversed", [](PersonForm& f) { f.validTo = 20231231; }, FormProblem::kValidity, 1377},
        {"validity one day", [](PersonForm& f) { f.validTo = f.validFrom; }, FormProblem::kNone, 0},
        {"pin 13", [](PersonForm& f) { f.pin = f.pinAgain = std::wstring(13, L'1'); }, FormProblem::kPinLength, 1379},
        {"pin 12", [](PersonForm& f) { f.pin = f.pinAgain = std::wstring(12, L'1'); }, FormProblem::kNone, 0},
        {"pin letters", [](PersonForm& f) { f.pin = f.pinAgain = L"12a"; }, FormProblem::kPinDigits, 1379},
        {"pin again", [](PersonForm& f) { f.pin = L"1234"; }, FormProblem::kPinAgain, 1381},
        {"card empty", [](PersonForm& f) { f.cardNum = L""; }, FormProblem::kCardEmpty, 1369},
        {"card not hex", [](PersonForm& f) { f.cardNum = L"12G4"; }, FormProblem::kCardNotHex, 1369},
        {"card 23", [](PersonForm& f) { f.cardNum = std::wstring(23, L'F'); }, FormProblem::kNone, 0},
        {"card 24", [](PersonForm& f) { f.cardNum = std::wstring(24, L'F'); }, FormProblem::kCardTooLong, 1369},
        // the first failing check is the one shown
        {"name before room",
         [](PersonForm& f) {
             // A room of 0 alone gives kRoom and 1361, as a row above shows, so getting kName and
             // 1342 here proves that the name is checked before the room.
             f.name = L"";
             f.room = L"0";
         },
         FormProblem::kName, 1342},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one row's change never reaches the next.
        PersonForm f = ValidForm();
        c.change(f);
        const FormProblem p = CheckPersonForm(f);
        EXPECT_EQ(p.check, c.check) << c.what;
        EXPECT_EQ(p.control, c.control) << c.what;
    }
}

TEST(PersonForm, UserIdCharactersAndDoorTicks) {
    // An empty id passes: this function judges the characters only, not whether an id was entered.
    EXPECT_TRUE(UserIdCharactersAllowed(""));
    EXPECT_TRUE(UserIdCharactersAllowed("Ab9`~!@#$%^&*()_+=-{}|:\"<>?[]\\;',./"));
    EXPECT_FALSE(UserIdCharactersAllowed("a b"));
    // These bytes are all above 0x7F, so text outside ASCII is refused even though it arrives as a
    // narrow string.
    EXPECT_FALSE(UserIdCharactersAllowed("\xe5\xbc\xa0"));
    struct Case {
        bool d1, d2;
        uint8_t right;
    };
    // The stored right is a code, not a bit mask: 2 is both doors, 0 the first only, 1 the second
    // only and 3 neither. Zero therefore still opens a door.
    for (const Case c : {Case{true, true, 2}, Case{true, false, 0}, Case{false, true, 1}, Case{false, false, 3}}) {
        EXPECT_EQ(DoorRight(c.d1, c.d2), c.right);
        // The ticks start as the opposite of what is expected, so DoorTicks must write both of
        // them to pass.
        bool d1 = !c.d1, d2 = !c.d2;
        DoorTicks(c.right, d1, d2);
        EXPECT_EQ(d1, c.d1);
        EXPECT_EQ(d2, c.d2);
    }
    bool d1 = true, d2 = true;
    // A code outside 0 to 3 clears both ticks; they start set, so leaving them alone would fail.
    DoorTicks(9, d1, d2);
    EXPECT_FALSE(d1 || d2);
}

TEST(PersonForm, ModifyPayloadCarriesTodayAndNoAddTime) {
    PersonForm f = ValidForm();
    f.telephone = L"192.168.1.10:80";
    // With only the second door off, the right becomes 0, which is what rightofdoor must carry
    // below.
    f.door2 = false;
    ZBJson d(false);
    // The fallback given to each getter differs from the value expected, so a missing member
    // cannot pass for a right one. That matters most for add_card_time, where the empty text
    // itself is the expected value.
    ASSERT_TRUE(d.parse(SetPersonPayload(f, false, "20241215093000", 20241215).c_str()));
    EXPECT_STREQ(d.getString("oper", ""), "modify");
    EXPECT_STREQ(d.getString("add_card_time", "x"), "");
    EXPECT_EQ(d.getNumber("createdate", 0), 20241215);
    // The number is typed as 00000012 and sent as decimal 12; the leading zeros must not make it
    // octal.
    EXPECT_EQ(d.getNumber("id", 0), 12);
    EXPECT_EQ(d.getNumber("virtualnum", 0), 305);
    EXPECT_STREQ(d.getString("sipnum", ""), "C0A8010A:50");
    EXPECT_STREQ(d.getString("cardNum", ""), "00ABCDEF");
    EXPECT_EQ(d.getNumber("rightofdoor", -1), 0);
    EXPECT_EQ(d.getNumber("cardendvalidtime", 0), 235959);

    f.imei = L"356938035643809";
    // The local record takes the add time from the same arguments whose time the modify payload
    // left empty.
    const PERSONEL_UNIT u = SavedPersonRecord(f, "20241215093000", 20241215);
    EXPECT_EQ(u.CardState, 1);
    EXPECT_STREQ(u.imei, "356938035643809");  // the IMEI goes to the stations only
    EXPECT_STREQ(u.TelPhone, "C0A8010A:50");
    EXPECT_STREQ(u.fdAddCardTime, "20241215093000");
}

}  // namespace

namespace {

// Type 1 keeps the card's text; the other types here read it as a decimal number and write
// upper-case hexadecimal without padding: 3735928559 is DEADBEEF, and zero is a single 0. Text of
// type 1 is kept up to 19 characters.
TEST(PersonForm, QrPayloadByTheLoadedCardType) {
    struct Case {
        const wchar_t* card;
        uint8_t type;
        const char* payload;
    };
    const Case cases[] = {
        {L"3735928559", 0, "DEADBEEF"},    // an ID card's decimal number
        {L"3735928559", 255, "DEADBEEF"},  // other cards too
        {L"4294967296", 0, "0"},           // the low 32 bits
        {L"0000000000", 0, "0"},           // the editor's text for no card
        {L"C0FFEE", 0, "0"},               // read as decimal: nothing
        {L"00ABCDEF", 1, "00ABCDEF"},      // an IC card's text as it stands
        {L"1234567890123456789", 1, "1234567890123456789"},
        {L"12345678901234567890", 1, ""},  // 20 characters: empty
    };
    // The type is cast to int because a uint8_t would be printed as a character.
    for (const Case& c : cases) EXPECT_EQ(QrPayload(c.card, c.type), c.payload) << c.card << " " << int(c.type);
}

// The name and the card number both end up in the file name, so slashes and backslashes in either
// become underscores. Dots inside a longer name stay, but a name that is just two dots becomes one
// underscore.
TEST(PersonForm, QrFileNameKeepsNamesInsideTheFolder) {
    EXPECT_EQ(QrFilePath(L"C:\\kdx\\", L"Zhang San", L"00ABCDEF"), L"C:\\kdx\\qrcode\\Zhang San(00ABCDEF).bmp");
    EXPECT_EQ(QrFilePath(L"C:\\kdx\\", L"..\\..\\evil", L"0"), L"C:\\kdx\\qrcode\\.._.._evil(0).bmp");
    EXPECT_EQ(QrFilePath(L"C:\\kdx\\", L"..", L"a/b"), L"C:\\kdx\\qrcode\\_(a_b).bmp");
}

}  // namespace
