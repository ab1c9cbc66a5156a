// Person records between the server's reply pages, the server's record and
// the personnel panes' person object.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "common/json/ZBJson.h"
#include "manager/shell/PersonQueries.h"

namespace {

// Builds a reply the way the parser receives it: "data" is not a nested object but JSON text
// stored as a string, so the items are escaped once here and parsed a second time by the reader.
// `items` is pasted in unchecked and must be comma-separated JSON objects.
std::string PersonsReply(const std::string& items, int endIndex, int isEnd) {
    ZBJson reply(true);
    reply.addNumber("cmd", 38);
    reply.addNumber("end_index", endIndex);
    reply.addNumber("is_end", isEnd);
    reply.addString("data", "{\"list\":[" + items + "]}");
    return reply.writeBuffer();
}

TEST(PersonsPage, KeysFillTheRecordTextsAreCutAndMissingKeysAreZero) {
    const std::string longName(100, 'n');
    const std::string reply = PersonsReply(
        R"({"id":7,"account":3,"group_id":4,"card_start_valid_time":80000,"card_end_valid_time":180000,"gender":1,)"
        R"("virtual_num":101,"card_type":1,"card_start_valid_date":20240101,"card_end_valid_date":20301231,)"
        R"("app_door_ctrl":5,"card_enable":1,"sch_id":3,"right_of_door":2,"name":")" +
            longName +
            R"(","user_id":"u7","auth_num":"A7","mobile_phone":"139","sip_num":"7001","card_num":"00ABC",)"
            R"("card_passwd":"1234","add_card_time":"20240101080000","remark":"r"},{})",
        1, 1);
    std::vector<std::shared_ptr<PERSONEL_UNIT>> out;
    PersonPage page;
    // The list holds a full item and an empty `{}`. The empty one is not skipped, it becomes a
    // record of its own, hence two records below.
    ASSERT_TRUE(ParsePersonsPage(reply.data(), static_cast<int>(reply.size()), out, page));
    EXPECT_TRUE(page.isEnd);
    EXPECT_EQ(page.endIndex, 1);
    ASSERT_EQ(out.size(), 2u);
    const PERSONEL_UNIT& u = *out[0];
    EXPECT_EQ(u.ID, 7u);
    EXPECT_EQ(u.account, 3u);
    EXPECT_EQ(u.fdGroupID, 4u);
    EXPECT_EQ(u.card_start_valid_time, 80000u);
    EXPECT_EQ(u.card_end_valid_time, 180000u);
    EXPECT_EQ(u.Sex, 1);
    EXPECT_EQ(u.RoomNum, 101u);
    EXPECT_EQ(u.CardType, 1);
    EXPECT_EQ(u.CardStartValidDate, 20240101u);
    EXPECT_EQ(u.CardEndValidDate, 20301231u);
    EXPECT_EQ(u.fdAppDoorCtrl, 5u);
    EXPECT_EQ(u.CardEnable, 1);
    EXPECT_EQ(u.fdSchID, 3);
    EXPECT_EQ(u.fdDoorRight, 2);
    // The 100-character name from a reply is cut to its first 64. The conversion from
    // PERSONEL_INFO differs: there a text that does not fit goes empty.
    EXPECT_EQ(std::string(u.PersonName), longName.substr(0, 64));
    EXPECT_STREQ(u.fdUserName, "u7");
    EXPECT_STREQ(u.AuthNum, "A7");
    EXPECT_STREQ(u.MobilePhone, "139");
    EXPECT_STREQ(u.TelPhone, "7001");
    // Card numbers travel as text, so the leading zeros survive.
    EXPECT_STREQ(u.CardNum, "00ABC");
    EXPECT_STREQ(u.CardPassword, "1234");
    EXPECT_STREQ(u.fdAddCardTime, "20240101080000");
    EXPECT_STREQ(u.Remark, "r");
    // The item sends no key for these two, so they stay zero even though every other field was
    // filled.
    EXPECT_EQ(u.CreateDate, 0u);
    EXPECT_EQ(u.carduuid, 0u);

    // Comparing raw bytes also covers fields not named above: nothing of the first item may carry
    // over into the record of the second.
    const PERSONEL_UNIT zero{};
    EXPECT_EQ(std::memcmp(out[1].get(), &zero, sizeof zero), 0);
}

TEST(PersonsPage, DataThatIsNotJsonEndsTheQueryAndTheLimitStopsAPage) {
    std::vector<std::shared_ptr<PERSONEL_UNIT>> out;
    PersonPage page;
    // The outer reply is valid JSON and only the text inside "data" is not, so this reaches the
    // second parse. A null buffer of length 0 fails in the same way.
    ZBJson bad(true);
    bad.addString("data", "not json");
    const std::string badText = bad.writeBuffer();
    EXPECT_FALSE(ParsePersonsPage(badText.data(), static_cast<int>(badText.size()), out, page));
    EXPECT_FALSE(ParsePersonsPage(nullptr, 0, out, page));

    // 9998 collected already: a page of five adds two and reports the query full.
    for (int i = 0; i < 9998; ++i) out.push_back(std::make_shared<PERSONEL_UNIT>());
    // is_end is 0, so the server still has more to send; only `full` tells the caller to stop
    // asking.
    const std::string five = PersonsReply(R"({"id":1},{"id":2},{"id":3},{"id":4},{"id":5})", 4, 0);
    ASSERT_TRUE(ParsePersonsPage(five.data(), static_cast<int>(five.size()), out, page));
    EXPECT_TRUE(page.full);
    ASSERT_EQ(out.size(), kPersonQueryLimit);
    // 9998 + 2 = 10000 records: ids 1 and 2 are appended after those already collected, and 3 to 5
    // are dropped.
    EXPECT_EQ(out.back()->ID, 2u);
}

TEST(PersonConversion, RoundTripKeepsEveryFieldButUuidAndStampsToday) {
    PERSONEL_INFO in;
    in.id = 12;
    in.uuid = 99;
    in.virtual_num = 305;
    // A date long past, so that a CreateDate copied from the object cannot be mistaken for today's
    // stamp.
    in.CreateDate = 20000101;
    in.card_start_valid_date = 20240101;
    in.card_end_valid_date = 20301231;
    in.card_start_valid_time = 80000;
    in.card_end_valid_time = 235959;
    in.app_door_ctrl = 9;
    in.account = 2;
    in.gender = 1;
    in.card_type = 255;
    in.CardState = 1;
    in.card_enable = 1;
    in.group_id = 6;
    in.card_passwd = L"123456";
    in.card_num = L"00FFA1";
    in.name = L"\u5f20\u4e09 Smith";
    in.add_card_time = L"20241215093000";
    in.user_id = L"zs01";
    in.auth_num = L"ID123";
    in.mobile_phone = L"13900000000";
    in.sip_num = L"sip:7001";
    in.remark = L"night shift";
    in.CardToDevice = L"356938035643809";
    in.sch_id = 4;
    in.right_of_door = 2;

    PERSONEL_UNIT unit;
    // Garbage in every byte shows up any field the conversion fails to write.
    std::memset(&unit, 0x5A, sizeof unit);
    ASSERT_EQ(PersonInfoToUnit(&in, &unit), 1);
    EXPECT_EQ(unit.carduuid, 99u);
    // The wide text becomes UTF-8: three bytes for each of the two Chinese characters, then the
    // ASCII part unchanged.
    EXPECT_STREQ(unit.PersonName, "\xe5\xbc\xa0\xe4\xb8\x89 Smith");
    EXPECT_EQ(unit.reserved2[0], 0);  // the whole record zeroed first
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Dates are numbers of the form yyyymmdd, so dividing by 100 drops the day (20241215 becomes
    // 202412) and a change of day within the month does not matter. tm_year counts from 1900 and
    // tm_mon from 0.
    EXPECT_EQ(unit.CreateDate / 100, static_cast<uint32_t>((local.tm_year + 1900) * 100 + local.tm_mon + 1));

    PERSONEL_INFO back;
    ASSERT_EQ(UnitToPersonInfo(&unit, &back), 1);
    // The uuid goes out to the record (99 above) but is not read back.
    EXPECT_EQ(back.uuid, 0u);
    EXPECT_EQ(back.CreateDate, unit.CreateDate);
    // The two fields that do not survive the round trip are put back, so that the byte comparison
    // below can cover the rest.
    back.uuid = in.uuid;
    back.CreateDate = in.CreateDate;
    // Compares everything placed before card_passwd in one go. The wide strings cannot be compared
    // as bytes, and a field added from card_passwd onwards is not covered here and needs a check
    // of its own.
    EXPECT_EQ(std::memcmp(&back, &in, offsetof(PERSONEL_INFO, card_passwd)), 0);
    EXPECT_EQ(back.card_passwd, in.card_passwd);
    EXPECT_EQ(back.card_num, in.card_num);
    EXPECT_EQ(back.name, in.name);
    EXPECT_EQ(back.add_card_time, in.add_card_time);
    EXPECT_EQ(back.user_id, in.user_id);
    EXPECT_EQ(back.auth_num, in.auth_num);
    EXPECT_EQ(back.mobile_phone, in.mobile_phone);
    EXPECT_EQ(back.sip_num, in.sip_num);
    EXPECT_EQ(back.remark, in.remark);
    EXPECT_EQ(back.CardToDevice, in.CardToDevice);
    EXPECT_EQ(back.sch_id, 4);
    EXPECT_EQ(back.right_of_door, 2);
}

TEST(PersonConversion, ScheduleIdsAndTextsThatDoNotFit) {
    struct Case {
        uint8_t schId, sent, readBack;
    };
    // Ids 1 to 10 pass unchanged. 0 and anything above 10 are sent as 255, and 255 reads back as
    // 0, so 11 ends up as 0 after a round trip.
    for (const Case c : {Case{0, 255, 0}, Case{1, 1, 1}, Case{10, 10, 10}, Case{11, 255, 0}, Case{200, 255, 0}}) {
        PERSONEL_INFO in;
        in.sch_id = c.schId;
        PERSONEL_UNIT unit;
        PersonInfoToUnit(&in, &unit);
        EXPECT_EQ(unit.fdSchID, c.sent) << int(c.schId);
        // The conversion also writes the replaced id into the caller's object: after converting
        // 11, in.sch_id is 255.
        EXPECT_EQ(in.sch_id, c.sent) << int(c.schId);
        PERSONEL_INFO back;
        UnitToPersonInfo(&unit, &back);
        EXPECT_EQ(back.sch_id, c.readBack) << int(c.schId);
    }

    // 22 Chinese characters are 66 bytes in UTF-8: the name goes empty; 21 fit.
    PERSONEL_INFO in;
    in.name = std::wstring(22, L'\u4e2d');
    // 24 digits are too long for the card number and empty it, while the 12 of the password still
    // fit and are kept whole.
    in.card_num = std::wstring(24, L'1');
    in.card_passwd = std::wstring(12, L'9');
    PERSONEL_UNIT unit;
    PersonInfoToUnit(&in, &unit);
    EXPECT_STREQ(unit.PersonName, "");
    EXPECT_STREQ(unit.CardNum, "");
    EXPECT_EQ(std::string(unit.CardPassword), std::string(12, '9'));
    in.name = std::wstring(21, L'\u4e2d');
    PersonInfoToUnit(&in, &unit);
    EXPECT_EQ(std::strlen(unit.PersonName), 63u);

    // An empty card number in the record leaves the object's as it was.
    PERSONEL_INFO kept;
    kept.card_num = L"AB12";
    // `unit` has an empty CardNum because `in` still held the 24-digit number at the second
    // conversion. Reusing an object for another person can therefore keep the earlier card number.
    UnitToPersonInfo(&unit, &kept);
    EXPECT_EQ(kept.card_num, L"AB12");
}

}  // namespace
