// The definition editors' rules: a day held by one time frame of a shift
// only, the work shift, holiday and card validity names, holiday date
// ranges and their text, the card validity text, and report schedules.
#include <gtest/gtest.h>

#include <cstring>

#include "manager/schedules/DefinitionRules.h"
#include "manager/shell/ClientHelpers.h"

using namespace attendance;

namespace {

// Checks the rules behind the definition editors as plain functions, with no window and no server.
// A check gets the entered values, and where names matter the existing ones, and answers with an
// EditorCheck that carries a text id or, for a text that is too long, the allowed length. Other
// functions turn accepted input into the text a record stores, and the tests parse that text back
// or measure it against its field. The last test turns such answers into the message shown to the
// user.
TEST(WorkShiftEditor, ChecksAndOneFramePerDay) {
    WORK_SHIFT_UNIT list[1]{};
    list[0].id = 4;
    std::snprintf(list[0].name, sizeof list[0].name, "Early");
    EXPECT_EQ(CheckWorkShift("", true, list, 1, 1).textId, 145);
    EXPECT_FALSE(CheckWorkShift(std::string(63, 'w'), true, list, 1, 1).failed());
    EXPECT_EQ(CheckWorkShift(std::string(64, 'w'), true, list, 1, 1).maxLength, 63);
    EXPECT_EQ(CheckWorkShift("Early", true, list, 1, 1).textId, 513);
    EXPECT_FALSE(CheckWorkShift("Early", false, list, 1, 1).failed());  // renames are not checked
    EXPECT_EQ(CheckWorkShift("Late", true, list, 1, 0).textId, 541);

    // Frame 3 holds Monday to Friday; frame 4 asks for Monday and Sunday.
    const std::map<uint32_t, uint32_t> masks = {{3, 62}, {4, 64}};
    // Bit 0 is Sunday and bit 6 Saturday. Frame 4 asks for 0x43 (Sunday, Monday, Saturday), but
    // Monday is in frame 3's mask 62, so the whole change is refused, Sunday included.
    const DayChange conflict = ApplyDayChecks(masks, 4, 0x41 | 0x2);
    EXPECT_TRUE(conflict.conflict);
    EXPECT_EQ(conflict.mask, 64u);  // its previous days stay
    // Only the asked days that another frame holds come back: 0x43 & 62 = 0x2, Monday.
    EXPECT_EQ(DaysHeldByOthers(masks, 4, 0x43), 0x2u);
    // 0x41 shares no bit with 62, so the new mask replaces the old one.
    const DayChange free = ApplyDayChecks(masks, 4, 0x41);
    EXPECT_FALSE(free.conflict);
    EXPECT_EQ(free.mask, 0x41u);
    // A frame not yet in the map starts from nothing.
    EXPECT_EQ(ApplyDayChecks(masks, 9, 0x2).mask, 0u);

    // Pairs 3:62 and 4:65: frame 3 on Monday to Friday, 4 on Sunday and Saturday.
    WORK_SHIFT_UNIT shift{};
    shift.pairs[0][0] = 3;
    shift.pairs[0][1] = 62;
    shift.pairs[1][0] = 4;
    shift.pairs[1][1] = 65;
    // With 0 as third argument the masks are read by weekday: Monday is bit 1, which 62 contains,
    // and Saturday is bit 6, which 65 contains.
    EXPECT_EQ(ShiftTimeFrameOfDay(shift.pairs, 2, 0, 20240311), 3);  // a Monday
    EXPECT_EQ(ShiftTimeFrameOfDay(shift.pairs, 2, 0, 20240316), 4);  // a Saturday
    // The same masks read as a month: Sunday..Saturday become days 1..7.
    EXPECT_EQ(ShiftTimeFrameOfDay(shift.pairs, 2, 1, 20240302), 3);
    // March 1 is a Friday and March 2 a Saturday, so reading by weekday would give the opposite
    // frames. As days of the month, day 1 is bit 0 (in 65) and day 2 is bit 1 (in 62).
    EXPECT_EQ(ShiftTimeFrameOfDay(shift.pairs, 2, 1, 20240301), 4);
}

// A name may equal the one stored under the edited id but not that of another schedule, and only
// whole names are compared, so "Company 2024" passes beside "Company". A name that is too long
// answers with text id 0 and maxLength 63, so the text id alone does not tell whether a check
// passed.
TEST(FixedScheduleNames, Checks) {
    const std::vector<std::pair<int32_t, std::string>> others = {{1, "Public"}, {2, "Company"}};
    struct Case {
        std::string name;
        int32_t edited;
        int text;
        int maxLength;
    } cases[] = {
        {"", 1, 145, 0},           {std::string(63, 'h'), 1, 0, 0}, {std::string(64, 'h'), 1, 0, 63},
        {"a@b", 1, 665, 0},        {"Company", 1, 513, 0},          {"Company", 2, 0, 0},
        {"Company 2024", 1, 0, 0},
    };
    for (const Case& c : cases) {
        const EditorCheck r = CheckFixedScheduleName(c.name, others, c.edited);
        EXPECT_EQ(r.textId, c.text) << c.name;
        EXPECT_EQ(r.maxLength, c.maxLength) << c.name;
    }
}

TEST(HolidaySchedules, RangesCheckedAndTextKeptInListOrder) {
    std::vector<DateRange> rows = {{20241001, 20241007}, {20240101, 20240101}};
    EXPECT_EQ(CheckAddHolidayRange(20241008, 20241007, rows).textId, 180);
    EXPECT_FALSE(CheckAddHolidayRange(20230101, 20231231, {}).failed());
    // 2024 is a leap year, so this range has 366 days and passes; the next one has 367 and is
    // refused.
    EXPECT_FALSE(CheckAddHolidayRange(20240101, 20241231, {}).failed());
    EXPECT_EQ(CheckAddHolidayRange(20240101, 20250101, {}).textId, 547);
    EXPECT_EQ(CheckAddHolidayRange(20241007, 20241009, rows).textId, 666);  // one shared day
    // Starting on the day after another range ends is allowed.
    EXPECT_FALSE(CheckAddHolidayRange(20241008, 20241009, rows).failed());

    // The October range stays ahead of the January one: the text follows the list and is not
    // sorted by date.
    EXPECT_EQ(HolidayRangesText(rows), "20241001@20241007,20240101@20240101");
    EXPECT_EQ(HolidayRangesText({}), "");

    std::vector<DateRange> full;
    // Counts up plain numbers, so with 32 ranges the last one is 20240132; they only need to
    // differ from each other.
    for (int i = 0; i < kMaxHolidayRanges; ++i) full.push_back({20240101 + i, 20240101 + i});
    // This range overlaps none of the others, so the count alone refuses it.
    EXPECT_EQ(CheckAddHolidayRange(20250101, 20250101, full).textId, 538);
    const std::string text = HolidayRangesText(full);
    // Strictly smaller, to leave room for the terminating zero.
    EXPECT_LT(text.size(), sizeof(HOLIDAY_SCHEDULE_UNIT::date));
    EXPECT_EQ(ParseHolidayRanges(text.c_str()).size(), 32u);
    // Reading stops at the limit as well: one more range in the text does not make the list
    // longer.
    EXPECT_EQ(ParseHolidayRanges((text + ",20250101@20250102").c_str()).size(), 32u);
    const auto read = ParseHolidayRanges("20240101@20240102,junk,20240301@20240305");
    // An unreadable item is skipped and reading goes on behind it.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].end, 20240305);
    EXPECT_TRUE(ParseHolidayRanges("").empty());
}

TEST(CardValiditySchedules, TextOfSixtyFourItems) {
    WeekSpans week{};
    week[1][0] = {800, 1159};
    week[1][1] = {1200, 1800};
    int day = -1;
    EXPECT_FALSE(CheckDoorSchedule(week, &day).failed());
    const std::string text = CardValidityText(week);
    EXPECT_EQ(text.size(), 767u);
    // The text starts with the first item, without the "door_sch," prefix that door schedules
    // carry. The door parser used below reads it all the same.
    EXPECT_EQ(text.rfind("0@0000@0000,", 0), 0u);
    EXPECT_NE(text.find("1@0800@1159,1@1200@1800"), std::string::npos);
    EXPECT_EQ(ParseDoorSchedule(text.c_str())[1][1].end, 1800);
    EXPECT_LT(text.size(), sizeof(VALID_CARD_SCHEDULE_UNIT::datetime));
}

TEST(ReportSchedules, ChecksRecordAndReceivers) {
    REPORT_SCHEDULE_UNIT list[1]{};
    list[0].id = 3;
    std::snprintf(list[0].name, sizeof list[0].name, "Weekly");
    ReportScheduleInput in;
    in.name = "Monthly";
    in.receivers = {"hr@example.org"};
    in.reportBits = 2;
    EXPECT_FALSE(CheckReportSchedule(in, 1, list, 1, 0).failed());
    EXPECT_EQ(CheckReportSchedule(in, 0, list, 1, 0).textId, 703);
    ReportScheduleInput c = in;
    c.receivers.clear();
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).textId, 660);
    c = in;
    c.name = "Weekly";
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).textId, 513);
    // The last argument is the id being edited: Weekly is the name of record 3, so that record may
    // keep it.
    EXPECT_FALSE(CheckReportSchedule(c, 1, list, 1, 3).failed());
    c.name = std::string(64, 'n');
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).maxLength, 63);
    c = in;
    c.reportBits = 0;
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).textId, 661);
    // What the record cannot hold is refused, not cut.
    c = in;
    // The receivers alone come to 11 * 115 = 1265 characters and would fit. The ten line breaks
    // between them add 20, and 1285 exceeds 1279.
    c.receivers = std::vector<std::string>(11, std::string(115, 'a'));
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).maxLength, 1279);
    c = in;
    c.body.assign(1024, 'b');
    EXPECT_EQ(CheckReportSchedule(c, 1, list, 1, 0).maxLength, 1023);

    struct Send {
        int kind, value;
    } sends[] = {{kWeekly, 5}, {kMonthly, 15}, {kDaily, 730}};
    for (const Send& s : sends) {
        ReportScheduleInput r = in;
        r.kind = s.kind;
        r.value = s.value;
        // Kind and value are packed into the one sendtime field and must come apart again
        // unchanged. The meaning of the value depends on the kind, as 730 is a time of day and 15
        // a day of the month.
        const REPORT_SCHEDULE_UNIT rec = ToReportSchedule(r, 0);
        EXPECT_EQ(SendKind(rec.sendtime), s.kind);
        EXPECT_EQ(SendValue(rec.sendtime), s.value);
        EXPECT_EQ(rec.timeframetype, s.kind);
    }
    EXPECT_EQ(RepeatModeTextId(kDaily), 701);
    EXPECT_EQ(ReportPeriodTextId(kMonthly), 659);

    std::vector<std::string> receivers;
    EXPECT_TRUE(AddReceiver(receivers, "a@example.org"));
    EXPECT_FALSE(AddReceiver(receivers, "a@example.org"));
    // Addresses are compared with their case, so this one is no duplicate. Adding does not look at
    // the form of an address either, as the next line shows.
    EXPECT_TRUE(AddReceiver(receivers, "A@example.org"));
    EXPECT_TRUE(AddReceiver(receivers, "no-at-sign"));
    in.receivers = receivers;
    const REPORT_SCHEDULE_UNIT rec = ToReportSchedule(in, 7);
    EXPECT_STREQ(rec.mail, "a@example.org\r\nA@example.org\r\nno-at-sign");
    // A line without "@" is stored but does not come back.
    std::vector<std::wstring> back;
    ParseEmailLines(back, rec.mail);
    EXPECT_EQ(back.size(), 2u);
}

}  // namespace

#include "manager/schedules/CheckMessage.h"

namespace {

TEST(CheckMessages, LanguageFormatsAreFilledWithoutPrintf) {
    struct Case {
        const wchar_t* format;
        std::initializer_list<std::wstring> args;
        const wchar_t* text;
    } cases[] = {
        {L"a value from %d to %d", {L"0", L"1440"}, L"a value from 0 to 1440"},
        {L"from %.1f to %.1f", {L"1.0", L"9999.0"}, L"from 1.0 to 9999.0"},
        {L"%s has overlapping spans", {L"Monday"}, L"Monday has overlapping spans"},
        {L"100%% of %ls", {L"x"}, L"100% of x"},
        {L"%s %s %n %s", {L"a"}, L"a %s %n %s"},  // more conversions than arguments
        {L"ends with %", {L"a"}, L"ends with %"},
        {L"no conversion", {L"a"}, L"no conversion"},
    };
    // The arguments are ready-made texts put in for conversions of whatever type, so %d and %.1f
    // take them alike. Once they run out, the rest of the format stays as written, %n included,
    // and nothing is read from a missing argument.
    for (const Case& c : cases) EXPECT_EQ(FormatLanguageText(c.format, c.args), c.text) << c.format;

    EditorCheck tooLong = TooLongLabelledBy(1527, 63, 1025);
    const std::wstring text = CheckMessage(tooLong, L"Reason");
    // The label takes a line of its own ahead of the message, which ends with the limit.
    EXPECT_EQ(text.rfind(L"Reason\r\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), L"63");
    // A check that passed has no message.
    EXPECT_TRUE(CheckMessage(EditorCheck{}).empty());
}

}  // namespace
