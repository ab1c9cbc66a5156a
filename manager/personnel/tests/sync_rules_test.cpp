// What the synchronisation sends and how it reads the answers, and how the
// device card list reads a station's schedules, groups and card pages.
#include <gtest/gtest.h>

#include <cstring>

#include "manager/personnel/DeviceCardRows.h"
#include "manager/personnel/SyncRules.h"

namespace {

PERSONEL_INFO Person(uint32_t id, const wchar_t* name, const wchar_t* card, uint8_t cardType,
                     const wchar_t* userId = L"") {
    PERSONEL_INFO p;
    p.id = id;
    p.name = name;
    p.card_num = card;
    p.card_type = cardType;
    p.user_id = userId;
    return p;
}

const SyncWords kWords{L"Card", L"name empty", L"not sent", L"IC", L"other"};

TEST(SyncLists, ByModelAndMode) {
    const PERSONEL_INFO a = Person(7, L"Ann", L"00AB", 0, L"ua");
    const PERSONEL_INFO ic = Person(8, L"Ian", L"00CD", 1, L"ui");
    const PERSONEL_INFO nameless = Person(9, L"", L"00EF", 0, std::wstring(65, L'u').c_str());
    const PERSONEL_INFO other = Person(10, L"Oz", std::wstring(24, L'1').c_str(), 255, L"uo");
    const std::vector<const PERSONEL_INFO*> rows = {&a, &ic, &nameless, &other};

    // Models 6 to 8 take every person by number.
    SyncLists l = BuildSyncLists(rows, false, 7, kWords);
    EXPECT_EQ(l.uuids, "7,8,9,10");
    EXPECT_TRUE(l.refusals.empty());
    // Older models: ID cards with a name; the last row adds nothing, so the list ends in ",".
    l = BuildSyncLists(rows, false, 2, kWords);
    EXPECT_EQ(l.uuids, "7,");
    EXPECT_EQ(l.refusals, (std::vector<std::wstring>{L"Card:00CD  not sent(IC)", L"Card:00EF  name empty",
                                                     L"Card:" + std::wstring(24, L'1') + L"  not sent(other)"}));
    // Delete mode: card numbers (at most 23 bytes) and user ids (at most 64).
    l = BuildSyncLists(rows, true, 2, kWords);
    EXPECT_EQ(l.cardNumbers, "00AB,00CD,00EF,");
    EXPECT_EQ(l.userIds, "ua,ui,uo");
    EXPECT_TRUE(l.uuids.empty());
    EXPECT_TRUE(BuildSyncLists({&ic}, false, 1, kWords).empty());

    const std::string body = SyncPersonsBody(10, false, BuildSyncLists({&a}, false, 1, kWords), 0);
    EXPECT_EQ(body,
              R"({"id":10,"data_type":1,"card_number_list":"","uuid_list":"7","user_id_list":"","sync_group":0})");
    EXPECT_EQ(SyncSecFileBody(10, "abc", "pw"),
              R"({"id":10,"data_type":2,"sec_data":"YWJj","sec_data_size":3,"import_pw":"pw"})");
}

TEST(SyncOutcomes, TableOfReplies) {
    struct Case {
        int result;
        const char* reply;
        SyncOutcome outcome;
    };
    const Case cases[] = {
        {-2, R"({"sync_res":""})", SyncOutcome::kTransport},
        {0, R"({"cmd":26,"sync_res":""})", SyncOutcome::kSucceeded},
        {0, "not json", SyncOutcome::kSucceeded},  // read as an empty result
        {0, R"({"sync_res":"invalid auth"})", SyncOutcome::kInvalidAuth},
        {0, R"({"sync_res":"no center mode"})", SyncOutcome::kNoCentreMode},
        {0, R"({"sync_res":"wait_for_response"})", SyncOutcome::kWaitForAnswer},
        {0, R"({"sync_res":"Import Successful"})", SyncOutcome::kSucceeded},
        {0, R"({"sync_res":"Successful"})", SyncOutcome::kSucceeded},
        {0, R"({"sync_res":"Success"})", SyncOutcome::kNoRow},
        {0, R"({"sync_res":"<Response><ResCode>0</ResCode><RetMsg>OK</RetMsg></Response>"})", SyncOutcome::kSucceeded},
        {0, R"({"sync_res":"<Response><ResCode>3</ResCode></Response>"})", SyncOutcome::kFailed},
        {0, R"({"sync_res":"connect failed"})", SyncOutcome::kFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSyncReply(c.result, c.reply, static_cast<int>(std::strlen(c.reply))), c.outcome) << c.reply;
}

TEST(DeviceCardReplies, SchedulesGroupsAndPages) {
    // Slot 0 empty, slot 1 named, slots without one "@" or with two give nothing.
    const auto schedules = ParseCardSchedules(
        R"({"schedule_0":"","schedule_1":" Day@1,x@2","schedule_2":"NoAt,y","schedule_3":"a@b@c","schedule_4":"Night@9"})",
        L"none");
    EXPECT_EQ(schedules, (std::vector<std::wstring>{L"none", L"Day", L"Night"}));
    EXPECT_EQ(ParseCardSchedules("oops", L"none"), (std::vector<std::wstring>{L"none"}));

    const auto groups = ParseCardGroups(
        R"({"data":"{\"list\":[{\"groupid\":3,\"groupname\":\"Staff\"},{\"groupid\":3,\"groupname\":\"Again\"}]}"})",
        L"none");
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at(0), L"none");
    EXPECT_EQ(groups.at(3), L"Staff");

    std::vector<std::unique_ptr<PERSONEL_INFO>> cards;
    const std::string page =
        R"({"data":"{\"list\":[{\"card_num\":\"12345678\",\"name\":\"Sync\",\"group_id\":3,\"sch_id\":1,)"
        R"(\"card_enable\":1,\"virtual_num\":0,\"card_start_valid_date\":20240101,\"card_end_valid_date\":20241231,)"
        R"(\"card_end_valid_time\":235959},{\"card_num\":\"9\",\"group_id\":8,\"sch_id\":5,\"gender\":1,)"
        R"(\"card_start_valid_date\":1704067200,\"card_end_valid_date\":1735603200}]}"})";
    EXPECT_EQ(AppendCardPage(page, cards, kMaxDeviceCardRows), 2u);
    EXPECT_EQ(AppendCardPage(R"({"data":"{\"list\":[]}"})", cards, kMaxDeviceCardRows), 0u);
    EXPECT_EQ(AppendCardPage("{}", cards, kMaxDeviceCardRows), 0u);
    // The row limit stops a page in the middle.
    std::vector<std::unique_ptr<PERSONEL_INFO>> bounded;
    EXPECT_EQ(AppendCardPage(page, bounded, 1), 1u);

    const CardCellWords words{{L"F", L"M", L"?"}, L"yes", L"no"};
    auto cells = DeviceCardCells(0, *cards[0], groups, schedules, words);
    EXPECT_EQ(cells, (std::vector<std::wstring>{L"1", L"", L"12345678", L"Sync", L"F", L"yes", L"", L"",
                                                L"2024/01/01 00:00:00-2024/12/31 23:59:59", L"Staff", L"Day"}));
    // A group the station did not report and a schedule beyond the list show empty.
    cells = DeviceCardCells(1, *cards[1], groups, schedules, words);
    EXPECT_EQ(cells[0], L"2");
    EXPECT_EQ(cells[4], L"M");
    EXPECT_EQ(cells[9], L"");
    EXPECT_EQ(cells[10], L"");
    EXPECT_NE(cells[8].find(L"2024/"), std::wstring::npos);  // seconds since 1970 in the same form
}

}  // namespace
