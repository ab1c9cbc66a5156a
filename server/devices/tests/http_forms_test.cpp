// What an HTTP door station receives from the server and what the server
// reads from it: the card form and the user CSV keep a person's texts as
// data, the schedule and group fields, card and group pages with their
// announced totals, log item types and doors, the door-config reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "server/devices/HttpStationForms.h"

namespace {

// Taking the array by reference lets the compiler supply its size, so a text that is too long is
// cut to N-1 characters and still terminated. A plain pointer would not compile.
template <size_t N>
void Put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The form's fields as a station's parser splits them.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& form) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    // The <= matters: a form ending in "&" still yields its empty last pair, which the field count
    // then reveals.
    while (pos <= form.size()) {
        const size_t amp = form.find('&', pos);
        const std::string pair = form.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        const size_t eq = pair.find('=');
        // Decoding comes after splitting, so an encoded "&" or "=" stays inside its value. For a
        // pair without "=", npos + 1 wraps to 0 and the whole pair appears as both key and value.
        out.emplace_back(pair.substr(0, eq), kdx::crypto::PercentDecode(pair.substr(eq + 1)));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

TEST(HttpForms, CardFormKeepsTextsAsDataInTheStationsOrder) {
    PERSONEL_UNIT p{};
    // The name imitates another form field. Sent unencoded, it would split into an extra pair and
    // break the count of 20.
    Put(p.PersonName, "Ann&door_ctrl_1=1");
    Put(p.CardPassword, "12 34");
    Put(p.CardNum, "C1");
    p.fdDoorRight = 3;
    p.fdAppDoorCtrl = 0b1010;
    p.CardStartValidDate = 20240101;
    p.card_start_valid_time = 83000;
    p.CardEndValidDate = 20991231;
    p.card_end_valid_time = 235959;
    p.fdGroupID = 7;
    p.CardEnable = 1;
    const std::string form = CardForm(p);
    // The form ends with an empty line, which is cut off before splitting; otherwise it would end
    // up in the value of enable_card.
    ASSERT_EQ(form.substr(form.size() - 4), "\r\n\r\n");
    const auto f = Fields(form.substr(0, form.size() - 4));
    const std::vector<std::string> keys = {"username",
                                           "door_ctrl_0",
                                           "door_ctrl_1",
                                           "passwd",
                                           "app_door_option_0",
                                           "app_door_option_1",
                                           "app_door_option_2",
                                           "app_door_option_3",
                                           "gender",
                                           "identify_num",
                                           "card_num",
                                           "SOD",
                                           "EOD",
                                           "sip_num",
                                           "account",
                                           "cellphone_num",
                                           "room_num",
                                           "group_id",
                                           "sch_id",
                                           "enable_card"};
    // This has to be an ASSERT, because the loop and the checks below index f by position.
    ASSERT_EQ(f.size(), keys.size()) << form;
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(f[i].first, keys[i]);
    EXPECT_EQ(f[0].second, "Ann&door_ctrl_1=1");
    EXPECT_EQ(f[1].second + f[2].second, "00");  // neither door
    EXPECT_EQ(f[3].second, "12 34");
    // Bit i of fdAppDoorCtrl becomes option i, lowest bit first: 0b1010 has bits 1 and 3 set,
    // which reads 0, 1, 0, 1.
    EXPECT_EQ(f[4].second + f[5].second + f[6].second + f[7].second, "0101");
    // The time is a plain number, so 83000 has lost its leading zero and must be padded to six
    // digits: 20240101 and 083000.
    EXPECT_EQ(f[11].second, "20240101083000");
    EXPECT_EQ(f[12].second, "20991231235959");
}

TEST(HttpForms, DoorRightsBothWays) {
    // Right 0 opens the first door alone, 1 the second alone, 2 both and 3 neither. A value
    // outside these, such as 9, opens neither door.
    struct Case {
        uint8_t right;
        int d0, d1;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}, {3, 0, 0}, {9, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that both outputs are written, even when the answer is 0.
        int d0 = -1, d1 = -1;
        DoorControls(c.right, &d0, &d1);
        EXPECT_EQ(d0, c.d0) << int(c.right);
        EXPECT_EQ(d1, c.d1) << int(c.right);
        // Right 9 has no way back: it gives 0 and 0, which reads as right 3.
        if (c.right <= 3) {
            EXPECT_EQ(DoorRightOf(d0, d1), c.right);
        }
    }
    // Flags other than 0 and 1 still produce a right, here 0, the same as for the pair 1 and 0.
    EXPECT_EQ(DoorRightOf(2, 5), 0);
}

TEST(HttpForms, UserCsvLineHoldsOneRowWhateverTheTexts) {
    PERSONEL_UNIT p{};
    p.CardEnable = 1;
    Put(p.fdUserName, "u1");
    // The line break would start a second user row and the comma a new column. CR and LF each
    // become a space, and the comma is kept by quoting the field.
    Put(p.PersonName, "Bo\r\n1,Mallory");
    Put(p.AuthNum, "say \"hi\"");
    Put(p.CardNum, "C2");
    p.fdDoorRight = 1;
    // The odd numbers set here (sex 7, account 0xFFFFFFFF, schedule 255 and the 65535 passed
    // below) must not reach the station: none of them stands as a value in the expected row.
    p.Sex = 7;
    p.CardStartValidDate = 20240101;
    p.card_start_valid_time = 73000;
    p.account = 0xFFFFFFFFu;
    p.fdSchID = 255;
    p.fdAppDoorCtrl = 0b0001;
    const std::string line = UserCsvLine(p, 65535, true);
    // Quotes inside a text are doubled, 73000 is padded to 073000, and the end date that was not
    // set is written as zeros. Door right 1 appears as 0,1 and the app door bits 0b0001 as
    // 1,0,0,0, lowest bit first.
    EXPECT_EQ(
        line,
        "1,u1,\"Bo  1,Mallory\",0,\"say \"\"hi\"\"\",C2,,0,1,2,20240101073000,00000000000000,0,,0,,0,0,1,0,0,0,\n");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // The flag adds the UserId column. Header and lines must be built with the same value, or
    // every column after Enable shifts by one.
    EXPECT_EQ(UserCsvHeader(false).rfind("Enable,Username,", 0), 0u);
    EXPECT_EQ(UserCsvHeader(true).rfind("Enable,UserId,Username,", 0), 0u);
    EXPECT_EQ(UserCsvLine(p, 3, false).find("u1"), std::string::npos);
}

TEST(HttpForms, ScheduleAndGroupFields) {
    VALID_CARD_SCHEDULE_UNIT s{};
    Put(s.name, "schedule_1");
    s.holidayid = 2;
    // A span is recognized by its "@". The value is the name, "@" and the holiday ID, then the
    // spans, with a comma after each part. Text without "@" is dropped, while the leading part
    // stays even for an empty unit.
    Put(s.datetime, "1@0800@1200");
    EXPECT_EQ(CardScheduleValue(s), "schedule_1@2,1@0800@1200,");
    Put(s.datetime, "no spans");
    EXPECT_EQ(CardScheduleValue(s), "schedule_1@2,");
    EXPECT_EQ(CardScheduleValue(VALID_CARD_SCHEDULE_UNIT{}), "@0,");
    HOLIDAY_SCHEDULE_UNIT h{};
    Put(h.name, "Holiday 1");
    EXPECT_EQ(HolidayScheduleValue(h), "Holiday 1,");
    Put(h.date, "20240101-20240103");  // a range without "@" is not sent
    EXPECT_EQ(HolidayScheduleValue(h), "Holiday 1,");
    // The unit's own first number, 7, appears in neither request: adding sends no ID, and changing
    // takes the ID from the argument, 4. The "&" in the name is encoded so that it cannot start a
    // new parameter.
    PERSON_GROUP_UNIT g{7, 0, 3, {}};
    Put(g.name, "A&B");
    EXPECT_EQ(AddGroupBody(g), "schid=3&groupname=A%26B");
    EXPECT_EQ(SetGroupQuery(4, g), "groupid=4&schid=3&groupname=A%26B");
}

TEST(HttpForms, CardPagesReadNoMoreThanTheStationAnnounces) {
    // Both door flags at 0 give right 3, and option 2 alone sets bit 2, so fdAppDoorCtrl is 4. The
    // password has 13 digits, one above the limit.
    const std::string item =
        "<item><uuid>9</uuid><username>Al</username><SOD>20240101083000</SOD>"
        "<door_ctrl_0>0</door_ctrl_0><door_ctrl_1>0</door_ctrl_1><passwd>1234567890123</passwd>"
        "<app_door_option_2>1</app_door_option_2><card_num>00012345</card_num></item>";
    // Five items follow a total of 3. Reading ends after the third, and the app user takes one of
    // those three places without becoming a card, which leaves 2.
    const std::string page = "<Response><ResCode>0</ResCode><total>3</total>" + item +
                             "<item><app_user>1</app_user><card_num>app</card_num></item>" + item + item + item +
                             "</Response>";
    std::vector<PERSONEL_UNIT> cards;
    EXPECT_EQ(ParseCardPage(page, nullptr, &cards), 2) << "three announced, one of them an app user";
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].carduuid, 9u);
    EXPECT_STREQ(cards[0].PersonName, "Al");
    EXPECT_EQ(cards[0].CardStartValidDate, 20240101u);
    EXPECT_EQ(cards[0].card_start_valid_time, 83000u);
    EXPECT_EQ(cards[0].fdDoorRight, 3);
    EXPECT_EQ(cards[0].fdAppDoorCtrl, 4u);
    EXPECT_STREQ(cards[0].CardPassword, "") << "a PIN longer than 12 is left out";

    // The same page can fill a JSON list instead of the vector; the output that is not wanted is
    // passed as null. The count is the same either way.
    ZBJson list;
    IJson* items = list.addArray("list");
    EXPECT_EQ(ParseCardPage(page, items, nullptr), 2);
    const std::string json = list.writeBuffer();
    EXPECT_NE(json.find(R"("card_start_valid_time":83000)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("right_of_door":3)"), std::string::npos) << json;

    std::vector<PERSONEL_UNIT> none;
    // 0 and -1 must stay apart: 0 means the station announced no cards, -1 that the reply could
    // not be read as a card page. An item without a total does not count as a page.
    EXPECT_EQ(ParseCardPage("<R><total>0</total>" + item + "</R>", nullptr, &none), 0);
    EXPECT_EQ(ParseCardPage("<R>" + item + "</R>", nullptr, &none), -1) << "no total";
    EXPECT_EQ(ParseCardPage("not xml", nullptr, &none), -1);
    int refused = 0;
    // A name of 80 characters does not fit, and the card is refused rather than stored with a cut
    // name. The return value alone would look like an empty page, so refused carries the
    // difference.
    const std::string longName =
        "<R><total>1</total><item><username>" + std::string(80, 'x') + "</username></item></R>";
    EXPECT_EQ(ParseCardPage(longName, nullptr, &none, &refused), 0);
    EXPECT_EQ(refused, 1);
}

TEST(HttpForms, GroupPagesStopAtTheCallersRoom) {
    std::string xml = "<R><total>100</total>";
    for (int i = 1; i <= 100; ++i)
        xml += "<group><groupid>" + std::to_string(i) + "</groupid><schid>1</schid><groupname>g" + std::to_string(i) +
               "</groupname></group>";
    xml += "</R>";
    std::vector<PERSON_GROUP_UNIT> groups;
    // The return value is the total the station announces, 100, not the number stored. The
    // caller's limit of 30 bounds only the vector, whose last entry is therefore group 30.
    EXPECT_EQ(ParseGroupPage(xml, &groups, 30), 100);
    ASSERT_EQ(groups.size(), 30u);
    EXPECT_STREQ(groups[29].name, "g30");
    EXPECT_EQ(ParseGroupPage("<R><total>0</total></R>", &groups, 10), 0);
    EXPECT_EQ(ParseGroupPage("<R/>", &groups, 10), -1);
}

TEST(HttpForms, LogItemsTakeTheRecordsTypesAndDoors) {
    // The station's code does not simply split into type and sub1: 504 gives 5 and 4, but 101
    // gives 1 and 256, and 1105 gives 38 and 0. Code 302 also fills the text, 1401 and 1403 put
    // "1" or "0" into cardNum, and the unknown 999 keeps its number.
    struct Case {
        uint32_t station, type, sub1;
        const char* text;
        const char* card;
    } cases[] = {{100, 1, 0, "", ""},    {101, 1, 256, "", ""},  {302, 3, 0, "TEMP_PIN_OPEN_DOOR", ""},
                 {504, 5, 4, "", ""},    {602, 6, 2, "", ""},    {1105, 38, 0, "", ""},
                 {1401, 14, 1, "", "1"}, {1403, 14, 0, "", "0"}, {1503, 15, 3, "", ""},
                 {999, 999, 0, "", ""}};
    for (const Case& c : cases) {
        DEVICE_LOG_UNIT u{};
        u.type = c.station;
        // Stations count doors from 1 and the records from 0, so door 2 must come out as 1 for
        // every code, the unknown one included.
        u.door = 2;
        MapLogItem(&u);
        EXPECT_EQ(u.type, c.type) << c.station;
        EXPECT_EQ(u.sub1, c.sub1) << c.station;
        EXPECT_STREQ(u.text, c.text) << c.station;
        EXPECT_STREQ(u.cardNum, c.card) << c.station;
        EXPECT_EQ(u.door, 1u);
    }
    // Door 0 stays 0 here instead of being lowered by one like the others.
    DEVICE_LOG_UNIT none{};
    MapLogItem(&none);
    EXPECT_EQ(none.door, 0u) << "no door_id";
}

TEST(HttpForms, DoorConfigOfAnOpening) {
    // The start values differ from those in the replies, so a value that was read can be told from
    // one left alone. P15424 sets the mode and P15683 the lock, each only when present.
    int mode = 1, lock = 5;
    ReadDoorOpenConfig("<R><ResCode>0</ResCode><P15424>2</P15424></R>", &mode, &lock);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(lock, 5) << "no P15683: the caller's value stays";
    ReadDoorOpenConfig("<R><ResCode>0</ResCode><P15683>9</P15683></R>", &mode, &lock);
    EXPECT_EQ(lock, 9);
    // Back to 1 so that a wrongly accepted 0 would show. A reply with a ResCode other than 0 and a
    // page that is no such reply must both leave the values alone; the one check at the end covers
    // the two calls.
    mode = 1;
    ReadDoorOpenConfig("<R><ResCode>3</ResCode><P15424>0</P15424></R>", &mode, &lock);
    ReadDoorOpenConfig("<html>error</html>", &mode, &lock);
    EXPECT_EQ(mode, 1);
}

}  // namespace
