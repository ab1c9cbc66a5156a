#pragma once
// A small site written out by hand, for the engine and the report tests:
// the week of Monday 2024-03-04 to Sunday 2024-03-10, reported on Monday
// 2024-03-11 at 08:30. docs/attendance.md walks through it.
//
// Time frames: 1 "Day" (check-in 07:00-12:00, work 09:00-18:00 with a
// break 12:00-13:00, check-out 13:00-23:00, 5 minutes late and 10 early
// allowed), 2 "Early" (06:00-14:00), 3 "Night" (work 16:00-23:30, the
// check-out window runs to 02:00 of the next day).
// Shifts: 1 "Office" (Day Monday to Friday), 2 "Six days" (Day Monday to
// Friday, Early on Saturday), 3 "Nights" (Night Sunday to Thursday).
// Persons: Ann (card 12345, Office, group Office), Bob (virtual number 201,
// Six days, group Ops under Office), Cho (card 77, Nights, Ops), Dan (card
// 99, in no group: never reported), Eve (card 5005, Office, Office).
// Friday 2024-03-08 is a holiday for everybody (special schedule, time
// frame 0). Leave: Ann's annual leave Tuesday afternoon, Bob's rejected
// sick leave on Wednesday, Eve's sick leave all Wednesday, Dan's trip.
// Overtime records: Bob on the holiday (type 1), Cho on Saturday (type 5).
// Supplements: Ann's check-in on Thursday (approved), Bob's check-out on
// Wednesday (rejected).
// Access records: two devices (1: Ann and Bob, 2: Cho and Eve).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "common/records/PersonelUnit.h"
#include "egserver/device/RecordFile.h"
#include "server/attendance/AttendanceEngine.h"
#include "server/attendance/AttendanceTables.h"
#include "server/db/tables/Personel.h"

namespace site {

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

inline TIMEFRAME_UNIT Frame(int32_t id, const char* name, int32_t startIn, int32_t in, int32_t endIn, uint16_t delay,
                            int32_t startOut, int32_t out, int32_t endOut, uint16_t early) {
    TIMEFRAME_UNIT f{};
    f.id = id;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.startcheckin = startIn, f.checkin = in, f.endcheckin = endIn, f.delayallow = delay;
    f.startcheckout = startOut, f.checkout = out, f.endcheckout = endOut, f.earlyallow = early;
    return f;
}

inline std::vector<TIMEFRAME_UNIT> Frames() {
    return {Frame(1, "Day", 70000, 90000, 120000, 5, 130000, 180000, 230000, 10),
            Frame(2, "Early", 50000, 60000, 100000, 0, 110000, 140000, 200000, 0),
            Frame(3, "Night", 140000, 160000, 190000, 0, 200000, 233000, kNextDayFlag | 20000, 0)};
}

struct Person {
    uint32_t id;
    const char* name;  // UTF-8
    const char* card;
    uint32_t room;
    uint32_t group;
    uint32_t shift;
};
inline const Person kPersons[] = {
    {1, "Ann", "12345", 0, 1, 1},          {2, "Bob", "", 201, 2, 2}, {3, "Cho \xE5\xB4\x94", "77", 0, 2, 3},
    {4, "Dan", "99", 0, 0, 1},             {5, "Eve", "5005", 0, 1, 1},
};

struct Punch {
    uint32_t device;
    uint32_t date;
    uint32_t index;  // of the record file
    uint32_t type;
    const char* card;
    const char* text;
    uint32_t time;
};
// In the order the pulls wrote them.
inline const Punch kPunches[] = {
    {1, 20240304, 0, 1, "0000012345", "", 85500},   // Ann
    {1, 20240304, 0, 3, "", "201", 90000},          // Bob
    {1, 20240304, 0, 1, "0000012345", "", 123000},  // Ann, between the windows
    {1, 20240304, 0, 1, "", "", 100000},            // no card: nobody
    {1, 20240304, 0, 3, "", "abc", 100100},         // no number: nobody
    {1, 20240304, 0, 2, "0000012345", "", 100200},  // an event, not a punch
    {1, 20240304, 0, 1, "0000000099", "", 90000},   // Dan, not reported
    {1, 20240304, 0, 3, "", "201", 180000},         // Bob
    {1, 20240304, 0, 1, "0000012345", "", 182010},  // Ann
    {1, 20240305, 0, 3, "", "201", 85959},          // Bob
    {1, 20240305, 0, 1, "0000012345", "", 91000},   // Ann, late
    {1, 20240306, 0, 1, "0000012345", "", 90300},   // Ann, within the allowance
    {1, 20240306, 0, 1, "0000012345", "", 174000},  // Ann, early
    {1, 20240307, 0, 3, "", "201", 93000},          // Bob, late
    {1, 20240307, 0, 1, "0000012345", "", 180000},  // Ann
    {1, 20240307, 0, 3, "", "201", 194530},         // Bob, overtime
    {1, 20240308, 0, 3, "", "201", 100000},         // Bob on the holiday
    {1, 20240308, 0, 3, "", "201", 153045},
    {1, 20240309, 0, 3, "", "201", 60200},   // Bob, Saturday
    {1, 20240309, 0, 3, "", "201", 140000},
    {2, 20240304, 0, 1, "0000005005", "", 85000},   // Eve
    {2, 20240304, 0, 1, "0000000077", "", 155800},  // Cho
    {2, 20240304, 0, 1, "0000005005", "", 180500},  // Eve
    {2, 20240304, 1, 1, "0000005005", "", 180500},  // Eve, pulled twice
    {2, 20240305, 0, 1, "0000000077", "", 4500},    // Cho's check-out of Monday night
    {2, 20240305, 0, 1, "0000005005", "", 84500},
    {2, 20240305, 0, 1, "0000000077", "", 162000},  // Cho, late
    {2, 20240305, 0, 1, "0000005005", "", 181030},
    {2, 20240305, 0, 1, "0000000077", "", 230000},  // Cho, early
    {2, 20240306, 0, 1, "0000000077", "", 160000},
    {2, 20240307, 0, 1, "0000000077", "", 15900},  // Cho's check-out of Wednesday night
    {2, 20240307, 0, 1, "0000005005", "", 85900},
    {2, 20240307, 0, 1, "0000005005", "", 180059},
    {2, 20240307, 0, 1, "0000000077", "", 234500},
    {2, 20240310, 0, 1, "0000000077", "", 150000},
    {2, 20240311, 0, 1, "0000000077", "", 3000},  // Cho's check-out of Sunday night
};

inline ZBDateTime Now() { return ZBDateTime::FromNumbers(20240311, 83000); }

inline DEVICE_LOG_UNIT Record(const Punch& p) {
    DEVICE_LOG_UNIT u{};
    u.date = p.date, u.time = p.time, u.type = p.type;
    std::snprintf(u.cardNum, sizeof u.cardNum, "%s", p.card);
    std::snprintf(u.text, sizeof u.text, "%s", p.text);
    return u;
}

// The record files under root: a folder per device id.
inline void WriteRecordFiles(const std::filesystem::path& root) {
    for (const Punch& p : kPunches) {
        const std::string folder = (root / std::to_string(p.device)).string();
        ASSERT_TRUE(kdx::records::EnsureFolder(folder));
        kdx::records::RecordFileWriter w;
        ASSERT_TRUE(w.Open(kdx::records::JoinPath(folder, kdx::records::RecordFileName(p.date, p.index))));
        ASSERT_TRUE(w.Append(Record(p)));
    }
}

template <typename Rec>
Rec Dated(int32_t person, int32_t sdate, int32_t stime, int32_t edate, int32_t etime, int32_t cdate, int32_t ctime) {
    Rec r{};
    r.personid = person, r.sdate = sdate, r.stime = stime, r.edate = edate, r.etime = etime;
    r.cdate = cdate, r.ctime = ctime;
    return r;
}

// Every table of the site into SystemDataDb.
inline void WriteTables() {
    for (const TIMEFRAME_UNIT& f : Frames()) ASSERT_TRUE(DbSetTimeFrame(&f, 0));
    ASSERT_TRUE(DbSetWorkShift({1, "Office", 0, "1:62"}, 0));
    ASSERT_TRUE(DbSetWorkShift({2, "Six days", 0, "1:62;2:64"}, 0));
    ASSERT_TRUE(DbSetWorkShift({3, "Nights", 0, "3:31"}, 0));

    PERSON_GROUP_UNIT office{1, 0, 0, "Office"}, ops{2, 1, 0, "Ops"};
    ASSERT_TRUE(DbSetPersonGroup(&office, 0));
    ASSERT_TRUE(DbSetPersonGroup(&ops, 0));
    for (const Person& p : kPersons) {
        PERSONEL_UNIT u{};
        u.ID = p.id, u.RoomNum = p.room, u.fdGroupID = p.group;
        Put(u.PersonName, p.name);
        Put(u.CardNum, p.card);
        ASSERT_TRUE(InsertPersonel(SystemDataDb, u));
        PERSON_SCHEDULE_UNIT s{0, p.id, p.shift, 20240101, 20241231, 20231220};
        ASSERT_TRUE(DbSetPersonSchedule(&s, 0));
    }
    SPECIAL_SCHEDULE_UNIT holiday{0, 20240308, 20240308, 0, "Holiday"};
    ASSERT_TRUE(DbSetSpecialSchedule(&holiday, 0));

    LEAVE_CATEGORY_UNIT sick{}, annual{};
    sick.id = 7, sick.unittype = 0, sick.rounding = 1;
    Put(sick.name, "Sick");
    annual.id = 3, annual.unittype = 1, annual.rounding = 0;
    Put(annual.name, "Annual");
    ASSERT_TRUE(DbSetLeaveCategory(&sick, 0));
    ASSERT_TRUE(DbSetLeaveCategory(&annual, 0));

    auto l1 = Dated<LEAVE_RECORD_UNIT>(1, 20240305, 130000, 20240305, 180000, 20240301, 100000);
    l1.leavecategroyid = 3, l1.approvalstate = 1;
    Put(l1.askreason, "moving");
    auto l2 = Dated<LEAVE_RECORD_UNIT>(2, 20240306, 90000, 20240306, 180000, 20240305, 80000);
    l2.leavecategroyid = 7, l2.approvalstate = 2;
    Put(l2.askreason, "dentist \"urgent\"");
    Put(l2.approvalreason, "no cover");
    auto l3 = Dated<LEAVE_RECORD_UNIT>(5, 20240306, 0, 20240306, 235959, 20240305, 170000);
    l3.leavecategroyid = 7, l3.approvalstate = 1;
    Put(l3.askreason, "flu");
    Put(l3.approvalreason, "get well");
    auto l4 = Dated<LEAVE_RECORD_UNIT>(4, 20240304, 0, 20240308, 235959, 20240301, 90000);
    l4.leavecategroyid = 3, l4.approvalstate = 1;
    Put(l4.askreason, "trip");
    for (const auto* l : {&l1, &l2, &l3, &l4}) ASSERT_TRUE(DbSetLeaveRecord(l, 0));

    auto o1 = Dated<OVERTIME_RECORD_UNIT>(2, 20240308, 100000, 20240308, 160000, 20240307, 120000);
    o1.type = 1, o1.approvalstate = 1;
    Put(o1.reason, "holiday duty");
    auto o2 = Dated<OVERTIME_RECORD_UNIT>(3, 20240309, 80000, 20240309, 120000, 20240301, 90000);
    o2.type = 5;
    Put(o2.reason, "stock, take");
    ASSERT_TRUE(DbSetOvertimeRecord(&o1, 0));
    ASSERT_TRUE(DbSetOvertimeRecord(&o2, 0));

    SUPPLE_ATTEND_UNIT s1{}, s2{};
    s1.personid = 1, s1.date = 20240307, s1.supplestate = 1, s1.approvalstate = 1;
    Put(s1.supplereason, "badge at home");
    Put(s1.approvalreason, "ok");
    s2.personid = 2, s2.date = 20240306, s2.supplestate = 2, s2.approvalstate = 2;
    Put(s2.supplereason, "forgot card");
    Put(s2.approvalreason, "not credible");
    ASSERT_TRUE(DbSetSuppleAttend(&s1, 0));
    ASSERT_TRUE(DbSetSuppleAttend(&s2, 0));
}

}  // namespace site
