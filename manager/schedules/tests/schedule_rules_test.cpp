// The schedule editors' checks and records: the time frame editor's order of
// checks and its next-day flag, special schedule dates and overlaps, the
// person schedule dialog's overlap rules and records, and the door schedule
// text read and written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "manager/schedules/ScheduleRules.h"

using namespace attendance;

namespace {

// snprintf cuts a long name to the size of the field and still ends it with a zero. The other
// fields stay zero.
TIMEFRAME_UNIT Frame(int id, const char* name) {
    TIMEFRAME_UNIT tf{};
    tf.id = id;
    std::snprintf(tf.name, sizeof tf.name, "%s", name);
    return tf;
}

// ---- time frames ----

TEST(TimeFrameEditor, ChecksInOrderWithTheirMessageAndControl) {
    const TIMEFRAME_UNIT list[] = {Frame(1, "Day"), Frame(2, "Night")};
    // Each row changes an input that otherwise passes and names the expected text and the control
    // at fault; 0 in both means accepted. The editedId is the record being edited, so "Night"
    // clashes while editing 1 but not while editing 2, which owns that name. The last row spoils
    // both minute fields and expects the early one to be reported, which pins the order of those
    // two checks.
    struct Case {
        const char* what;
        std::function<void(TimeFrameInput&)> change;
        int editedId;
        int text;
        int control;
    } cases[] = {
        {"defaults pass", [](TimeFrameInput&) {}, 0, 0, 0},
        {"empty name", [](TimeFrameInput& in) { in.name = TrimText("   "); }, 0, 145, kTfName},
        {"63 bytes pass", [](TimeFrameInput& in) { in.name.assign(63, 'x'); }, 0, 0, 0},
        {"another's name", [](TimeFrameInput& in) { in.name = "Night"; }, 1, 513, kTfName},
        {"own name", [](TimeFrameInput& in) { in.name = "Night"; }, 2, 0, 0},
        {"name differing in case", [](TimeFrameInput& in) { in.name = "night"; }, 0, 0, 0},
        {"start check-in equal work start", [](TimeFrameInput& in) { in.startcheckin = in.checkin; }, 0, 478,
         kTfStartCheckIn},
        {"work start after end check-in", [](TimeFrameInput& in) { in.endcheckin = 70000; }, 0, 479, kTfEndCheckIn},
        {"end check-in after start check-out", [](TimeFrameInput& in) { in.startcheckout = 110000; }, 0, 482,
         kTfEndCheckIn},
        {"start check-out after work end", [](TimeFrameInput& in) { in.checkout = 130000; }, 0, 480, kTfStartCheckOut},
        {"work end after end check-out", [](TimeFrameInput& in) { in.endcheckout = 170000; }, 0, 481, kTfEndCheckOut},
        {"next day before start check-in",
         [](TimeFrameInput& in) {
             // Check-out ends at 02:00 on the next day, before check-in starts again at 06:00, so
             // the two windows stay apart.
             in.startcheckin = 60000;
             in.endcheckout = 20000;
             in.nextDay = true;
         },
         0, 0, 0},
        {"next day after start check-in",
         [](TimeFrameInput& in) {
             // Here check-in starts at 01:00 while the previous check-out window is still open
             // until 02:00, so the frame would run into itself a day later.
             in.startcheckin = 10000;
             in.endcheckout = 20000;
             in.nextDay = true;
         },
         0, 706, kTfEndCheckOut},
        {"late 1440", [](TimeFrameInput& in) { in.lateMinutes = "1440"; }, 0, 0, 0},
        {"late empty", [](TimeFrameInput& in) { in.lateMinutes = ""; }, 0, 0, 0},
        {"late 1441", [](TimeFrameInput& in) { in.lateMinutes = "1441"; }, 0, kRangeTextId, kTfLateMinutes},
        {"late negative", [](TimeFrameInput& in) { in.lateMinutes = "-5"; }, 0, kRangeTextId, kTfLateMinutes},
        {"late with a letter", [](TimeFrameInput& in) { in.lateMinutes = "1a"; }, 0, kRangeTextId, kTfLateMinutes},
        {"early before late", [](TimeFrameInput& in) { in.lateMinutes = in.earlyMinutes = "x"; }, 0, kRangeTextId,
         kTfEarlyMinutes},
    };
    for (const Case& c : cases) {
        // A new input for each row starts from the defaults, which the first row shows to be valid
        // once a name is set. No change carries over into the next row.
        TimeFrameInput in;
        in.name = "Office";
        c.change(in);
        const EditorCheck r = CheckTimeFrame(in, list, 2, c.editedId);
        EXPECT_EQ(r.textId, c.text) << c.what;
        EXPECT_EQ(r.control, c.control) << c.what;
        // The range refusal for the minutes is the one text flagged as public; the numbered texts
        // of the other rows must not carry the flag.
        EXPECT_EQ(r.publicText, c.text == kRangeTextId) << c.what;
    }

    TimeFrameInput tooLong;
    tooLong.name.assign(64, 'x');
    // At 64 bytes the name is one over the limit. This refusal is described by the limit and the
    // label of the field, so it is tested apart from the table, which compares text ids.
    const EditorCheck r = CheckTimeFrame(tooLong, list, 2, 0);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.maxLength, 63);
    EXPECT_EQ(r.labelControl, kTfNameLabel);
    EXPECT_EQ(TrimText("\t Early \r\n"), "Early");
}

// Converts an input to a record and back. The flag must survive both ways, and the time must come
// back without it.
TEST(TimeFrameEditor, NextDayFlagStoredAndSplitBack) {
    TimeFrameInput in;
    in.name = "Late";
    in.startcheckin = 60000;
    in.checkout = 180000;
    in.endcheckout = 20000;
    in.nextDay = true;
    // An empty minutes field is stored as 0.
    in.lateMinutes = "";
    in.earlyMinutes = "15";
    const TIMEFRAME_UNIT tf = ToTimeFrame(in);
    // 0x1000000 (16777216) for the next day plus 20000 for 02:00:00.
    EXPECT_EQ(tf.endcheckout, 16797216);
    EXPECT_EQ(tf.delayallow, 0);
    EXPECT_EQ(tf.earlyallow, 15);
    EXPECT_EQ(tf.id, 0);
    EXPECT_STREQ(tf.name, "Late");

    const TimeFrameInput back = FromTimeFrame(tf);
    EXPECT_TRUE(back.nextDay);
    EXPECT_EQ(back.endcheckout, 20000);
    // The text is made from the stored value with its flag still in it, which must not show in the
    // hours.
    EXPECT_EQ(TimeOfDayText(tf.endcheckout), "02:00:00");
    EXPECT_EQ(back.earlyMinutes, "15");
    // The check-in time was not set above, so 08:00:00 is the default of TimeFrameInput.
    EXPECT_EQ(TimeFrameChoiceText(tf), "Late(08:00:00-18:00:00)");
}

// The arguments are the bytes received, the size of one record and the most to keep. 250 bytes
// hold two whole records of 100 and the odd 50 are dropped; 4000 bytes hold 40, cut to 32. Zero
// and negative lengths give none.
TEST(TimeFrameEditor, ListKeepsAtMostThirtyTwo) {
    EXPECT_EQ(KeptRecords(0, 100, 32), 0);
    EXPECT_EQ(KeptRecords(-3, 100, 32), 0);
    EXPECT_EQ(KeptRecords(250, 100, 32), 2);
    EXPECT_EQ(KeptRecords(100 * 40, 100, 32), 32);
}

// ---- special schedules ----

TEST(SpecialScheduleEditor, DatesRemarkAndOverlap) {
    // Record 7 covers 1 to 7 October 2024, both days included, so a schedule starting on the 7th
    // overlaps it and one starting on the 8th does not.
    const SPECIAL_SCHEDULE_UNIT list[] = {{7, 20241001, 20241007, 0, {}}};
    // A remark that is too long is reported through maxLength with a text id of 0, so the id alone
    // does not tell that a row passed. Both end days count towards the length: 2024 is a leap
    // year, so its 366 days are within the limit and that row fails on the overlap instead, while
    // 1 January 2023 to 2 January 2024 is 365 + 2 = 367 days and too long.
    struct Case {
        const char* what;
        int32_t start, end;
        size_t remark;
        int edited;
        int text;
        int maxLength;
    } cases[] = {
        {"meets the stored one", 20241007, 20241008, 0, 0, 592, 0},
        {"after it", 20241008, 20241009, 0, 0, 0, 0},
        {"its own dates when edited", 20241001, 20241007, 0, 7, 0, 0},
        {"end before start", 20241009, 20241008, 0, 0, 180, 0},
        {"366 days", 20240101, 20241231, 0, 0, 592, 0},
        {"367 days before overlap", 20230101, 20240102, 0, 0, 547, 0},
        {"127-byte remark", 20250101, 20250102, 127, 0, 0, 0},
        {"128-byte remark", 20250101, 20250102, 128, 0, 0, 127},
    };
    for (const Case& c : cases) {
        const EditorCheck r = CheckSpecialSchedule(c.start, c.end, std::string(c.remark, 'r'), list, 1, c.edited);
        EXPECT_EQ(r.textId, c.text) << c.what;
        EXPECT_EQ(r.maxLength, c.maxLength) << c.what;
    }
    // The short form does not pad the day with a zero.
    EXPECT_EQ(ShortDateText(20241001), "2024-10-1");
}

// ---- person schedules ----

TEST(PersonScheduleDialog, AddShiftChecksInOrder) {
    // Person 5 already has shift 9 for the whole of March 2024. This is matched by person, so
    // person 6 may be given days in March.
    const PERSON_SCHEDULE_UNIT stored[] = {{1, 5, 9, 20240301, 20240331, 20240201}};
    // Shift 3 for May 2024 stands for a row already added in the dialog but not yet stored. It
    // applies to whoever is chosen.
    const std::vector<ChosenShift> rows = {{3, 20240501, 20240531}};
    const std::vector<uint32_t> one = {5};
    // The 366-day row uses person 8, who has nothing stored: its length is allowed, and it is
    // refused because it covers the chosen row in May. Shift 3 is refused a second time even for
    // August, while another shift may start on 1 June, the day after the chosen row ends. Having
    // no shifts to offer and ticking none give the same text.
    struct Case {
        const char* what;
        std::vector<uint32_t> persons;
        int32_t start, end;
        int shifts;
        std::vector<uint32_t> ticked;
        int text;
    } cases[] = {
        {"nobody chosen", {}, 20240101, 20240102, 2, {4}, 571},
        {"dates reversed", one, 20240102, 20240101, 2, {4}, 180},
        {"365 days", one, 20230101, 20231231, 2, {4}, 0},
        {"366 days", {8}, 20240101, 20241231, 2, {4}, 579},
        {"367 days", one, 20240101, 20250101, 2, {4}, 547},
        {"no shifts offered", one, 20240601, 20240602, 0, {}, 546},
        {"none ticked", one, 20240601, 20240602, 2, {}, 546},
        {"two ticked", one, 20240601, 20240602, 2, {4, 6}, 544},
        {"ends on the stored start", one, 20240201, 20240301, 2, {4}, 579},
        {"starts after the stored end", one, 20240401, 20240430, 2, {4}, 0},
        {"another person's schedule", {6}, 20240310, 20240320, 2, {4}, 0},
        {"same shift, disjoint dates", one, 20240801, 20240802, 2, {3}, 545},
        {"touching a chosen row", one, 20240531, 20240605, 2, {4}, 579},
        {"next to a chosen row", one, 20240601, 20240630, 2, {4}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckAddShift(c.persons, c.start, c.end, c.shifts, c.ticked, stored, 1, rows).textId, c.text)
            << c.what;
}

TEST(PersonScheduleDialog, RecordsPersonsOuterShiftsInner) {
    // With both lists empty the missing persons are reported first; the missing shifts come up
    // once somebody is chosen.
    EXPECT_EQ(CheckPersonSchedulesReady({}, {}).textId, 571);
    EXPECT_EQ(CheckPersonSchedulesReady({1}, {}).textId, 580);
    const std::vector<ChosenShift> rows = {{3, 20240501, 20240531}, {4, 20240601, 20240630}};
    const auto records = BuildPersonSchedules({11, 12, 13}, rows, 20240415);
    // Three persons times two shifts make six records, and the record of person p and shift s is
    // at p * 2 + s. Index 1 is thus person 11 with the second shift, index 2 starts person 12 and
    // index 5 is the last shift of person 13.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].PersonID, 11u);
    EXPECT_EQ(records[1].WorkShiftID, 4u);
    EXPECT_EQ(records[1].StartDate, 20240601u);
    EXPECT_EQ(records[2].PersonID, 12u);
    EXPECT_EQ(records[5].EndDate, 20240630u);
    EXPECT_EQ(records[5].CreateDate, 20240415u);
    // New records carry id 0, as in the time frame conversion above.
    EXPECT_EQ(records[0].ID, 0u);
}

TEST(PersonScheduleDays, WeeklyAndMonthlyPairs) {
    // A pair is a time frame id and a mask of days. In a weekly shift bit 0 is Sunday and bit 6
    // Saturday, so 62 = 2 + 4 + 8 + 16 + 32 sets bits 1 to 5.
    const uint32_t week[][2] = {{4, 62}};  // Monday to Friday
    // 2024-03-04 is a Monday, 03-09 a Saturday, 03-10 a Sunday.
    EXPECT_EQ(ShiftTimeFrameOfDay(week, 1, 0, 20240304), 4);
    EXPECT_EQ(ShiftTimeFrameOfDay(week, 1, 0, 20240308), 4);
    // A day whose bit is in no pair gives -1.
    EXPECT_EQ(ShiftTimeFrameOfDay(week, 1, 0, 20240309), -1);
    EXPECT_EQ(ShiftTimeFrameOfDay(week, 1, 0, 20240310), -1);
    // In a monthly shift bit 0 is the 1st and bit 30 the 31st. The first pair covers the 31st, the
    // second both the 31st and the 1st, so the two compete for the 31st.
    const uint32_t month[][2] = {{7, 1u << 30}, {8, 1u << 30 | 1}};
    EXPECT_EQ(ShiftTimeFrameOfDay(month, 2, 1, 20240131), 7);  // first pair wins
    EXPECT_EQ(ShiftTimeFrameOfDay(month, 2, 1, 20240101), 8);
    // A unit other than 0 (weekly) and 1 (monthly) matches no day, although the masks are the
    // same.
    EXPECT_EQ(ShiftTimeFrameOfDay(month, 2, 2, 20240101), -1);
    // The difference of two day numbers counts days across the end of a year, which the packed
    // digits themselves would not.
    EXPECT_EQ(DayNumber(20240101) - DayNumber(20231231), 1);
}

// ---- door schedules ----

TEST(DoorSchedule, TextWrittenAndReadBack) {
    WeekSpans week{};
    // The first index is the day, 0 for Sunday to 6 for Saturday and 7 for holidays, and the
    // second the span. Times are HHMM digits.
    week[0][0] = {800, 1200};
    week[0][1] = {1400, 1800};
    week[7][0] = {900, 1700};
    const std::string text = DoorScheduleText(week);
    // The prefix door_sch has 8 characters, and each of the 8 * 8 spans adds 12, as in
    // ",0@0800@1200": 8 + 64 * 12 = 776. Empty spans are written too, so the length is fixed.
    EXPECT_EQ(text.size(), 776u);
    EXPECT_EQ(text.rfind("door_sch,0@0800@1200,0@1400@1800,0@0000@0000,", 0), 0u) << text;
    EXPECT_NE(text.find(",7@0900@1700,"), std::string::npos);
    // The text ends with the last span and has no comma after it.
    EXPECT_EQ(text.substr(text.size() - 11), "7@0000@0000");
    EXPECT_EQ(ParseDoorSchedule(text.c_str())[7][0].start, 900);

    // Only the prefix: every span 00:00, written back as 64 triples.
    const WeekSpans empty = ParseDoorSchedule("door_sch,");
    for (const DaySpans& d : empty)
        for (const DaySpan& s : d) EXPECT_TRUE(s.empty());
    EXPECT_EQ(DoorScheduleText(empty).size(), 776u);

    // Items of other days, unreadable items and more than eight spans of a day.
    std::string crowded = "door_sch,x@1@2,3@0100@0200";
    // Ten spans for day 2, starting at 1000 to 1009. They fill the day's eight places in the order
    // read, so place 7 holds 1007 and the last two are dropped rather than running into day 3.
    for (int i = 0; i < 10; ++i) crowded += ",2@" + std::to_string(1000 + i) + "@" + std::to_string(1000 + i);
    const WeekSpans read = ParseDoorSchedule(crowded.c_str());
    EXPECT_EQ(read[3][0].start, 100);
    // The unreadable item took no place, and the second place of day 3 stays empty.
    EXPECT_EQ(read[3][1].start, 0);
    EXPECT_EQ(read[2][7].start, 1007);
    EXPECT_EQ(read[2][0].end, 1000);
}

TEST(DoorSchedule, SpanChecksAndCopies) {
    // Spans include their end minute, so 1200 ending one and starting the next is an overlap,
    // while 1201 is not. A span cannot end at midnight: 2200 to 0 counts as reversed, and 2359 is
    // the latest end.
    struct Case {
        const char* what;
        DaySpan a, b;
        int text;
    } cases[] = {
        {"touching spans meet", {800, 1200}, {1200, 1800}, 651},
        {"a minute apart", {800, 1200}, {1201, 1800}, 0},
        {"inside another", {800, 1800}, {900, 1000}, 651},
        {"end before start", {2200, 0}, {}, 142},
        {"latest end", {2200, 2359}, {}, 0},
        {"two empty spans", {}, {}, 0},
    };
    for (const Case& c : cases) {
        WeekSpans week{};
        // The two spans sit in places 2 and 6 with empty ones around them, so the check has to
        // compare more than neighbours and must not take the empty spans for overlapping ones.
        week[5][2] = c.a;
        week[5][6] = c.b;
        // The day is written on a refusal, here 5, and keeps its -1 when the week passes.
        int day = -1;
        EXPECT_EQ(CheckDoorSchedule(week, &day).textId, c.text) << c.what;
        EXPECT_EQ(day, c.text ? 5 : -1) << c.what;
    }

    // Monday to Friday ticked while Sunday is shown: Sunday's spans for all
    // six days; Saturday and holidays keep their own.
    WeekSpans pages{};
    pages[0][0] = {800, 1200};
    pages[6][0] = {1000, 1100};
    pages[7][0] = {900, 1700};
    const std::array<bool, kScheduleDays> copy = {true, true, true, true, true, true, false, false};
    // The last argument is the day on show, whose spans go to the ticked days. Days 6 and 7 are
    // not ticked and must come through unchanged.
    const WeekSpans chosen = ChooseDoorSpans(pages, copy, 0);
    for (int d = 0; d <= 5; ++d) EXPECT_EQ(chosen[d][0].end, 1200) << d;
    EXPECT_EQ(chosen[6][0].start, 1000);
    EXPECT_EQ(chosen[7][0].end, 1700);
}

}  // namespace
