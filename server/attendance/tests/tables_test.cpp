// The attendance tables over fresh database files: every record type stored
// and read back byte for byte, the ids, limits and deletes of each table,
// the text rules, and the mail server's sealed password.
//
// Sections: helpers / records round trip / holidays and time frames / work
//           shifts and person schedules / groups, supplementary attendance,
//           leave categories, lock time / leave, overtime, special schedules
//           / card and holiday schedules / report schedules / mail server
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "server/attendance/AttendanceTables.h"
#include "server/attendance/MailSettings.h"
#include "server/attendance/tests/AttendanceDb.h"

namespace {

// ---- helpers -----------------------------------------------------------------------------

// Every record a get delivers (room for 200), or none when it fails. The
// card and holiday schedules count records, the others bytes.
template <typename Rec, typename Get>
std::vector<Rec> All(Get get, BOOL* result = nullptr) {
    // Decides how count is read below. A new record type whose get counts records must be named
    // here, or its count would be divided by the record size.
    constexpr bool kCountsRecords =
        std::is_same_v<Rec, VALID_CARD_SCHEDULE_UNIT> || std::is_same_v<Rec, HOLIDAY_SCHEDULE_UNIT>;
    std::vector<Rec> v(200);
    uint32_t count = 0;
    const BOOL ok = get(v.data(), v.size(), &count);
    // A failed get and an empty table both give an empty vector; a caller that has to tell them
    // apart passes result.
    if (result) *result = ok;
    if (!kCountsRecords) {
        // A count that is not a multiple of the record size would mean a torn record, which the
        // division below would hide.
        EXPECT_EQ(count % sizeof(Rec), 0u);
        count /= sizeof(Rec);
    }
    v.resize(ok ? count : 0);
    return v;
}
// For the gets that take just a buffer, its capacity and a count. Those that also take a year or a
// person need a lambda of their own around All.
#define ALL(Rec, call) All<Rec>([&](Rec* b, size_t n, uint32_t* c) { return call(b, n, c); })

// Compares the whole record, including padding and the bytes behind a text's NUL. The tests
// therefore fill records that start out zeroed.
template <typename Rec>
bool SameBytes(const Rec& a, const Rec& b) {
    return std::memcmp(&a, &b, sizeof(Rec)) == 0;
}

// The get delivered exactly rec; with idFromTable, under the id the database
// gave it (the first word of every record).
template <typename Rec>
void ExpectOnly(const std::vector<Rec>& got, Rec rec, bool idFromTable = false) {
    // Leaves this helper, not the calling test, when the count is wrong, and so keeps got[0] from
    // being read in an empty vector.
    ASSERT_EQ(got.size(), 1u);
    // rec is a copy, so the caller's record keeps its own id. Copying four bytes works for every
    // record type, whatever its id field is called.
    if (idFromTable) std::memcpy(&rec, &got[0], 4);
    EXPECT_TRUE(SameBytes(got[0], rec));
}

// A text of n bytes in the ANSI code page (UTF-8 here) with a non-ASCII start.
std::string Filler(size_t n, char fill = 'x') {
    std::string s = "\xC3\xA9";  // é
    // n counts the two bytes of the first character too: Filler(127) is that character and 125
    // fill bytes, which leaves one byte of a 128-byte field for the NUL.
    s.resize(n, fill);
    return s;
}

class Tables : public AttendanceDb {};

// ---- records round trip ---------------------------------------------------------------------

TEST_F(Tables, EveryRecordReadsBackAsItWasWritten) {
    HOLIDAY_UNIT h{2026, 5, 1, {}};
    Put(h.remark, Filler(127));
    ASSERT_TRUE(DbSetHoliday(h, 0));
    // Year 0 stands for all years. A holiday has no id of its own, so the record must match as it
    // was written.
    ExpectOnly(All<HOLIDAY_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetHoliday(0, b, n, c); }), h);

    // The id 7 is given and free, so it is kept and no id is taken from the table.
    TIMEFRAME_UNIT t{7, {}, 80000, 83000, 93000, 15, {}, 170000, 173000, 235959, 65535, {}};
    Put(t.name, Filler(63));
    ASSERT_TRUE(DbSetTimeFrame(&t, 0));
    ExpectOnly(ALL(TIMEFRAME_UNIT, DbGetTimeFrame), t);

    // 99 is not kept: an add gets its id from the database, hence the true in the comparison
    // below.
    PERSON_SCHEDULE_UNIT s{99, 12, 3, 20260101, 20261231, 20251224};
    ASSERT_TRUE(DbSetPersonSchedule(&s, 0));
    ExpectOnly(ALL(PERSON_SCHEDULE_UNIT, DbGetPersonSchedule), s, true);

    PERSON_GROUP_UNIT g{4, 1, 9, {}};
    // Two characters of 3 bytes and 57 letters make 63 bytes, the longest name that still leaves
    // room for the NUL.
    Put(g.name, "\xE7\xAC\xAC\xE4\xB8\x80" + std::string(57, 'g'));  // UTF-8
    ASSERT_TRUE(DbSetPersonGroup(&g, 0));
    ExpectOnly(ALL(PERSON_GROUP_UNIT, DbGetPersonGroup), g);

    SUPPLE_ATTEND_UNIT a{};
    a.personid = 12;
    a.date = 20260105;
    a.supplestate = 2;
    // The highest byte value. The tables store such state bytes signed, as -1, and it has to come
    // back as 0xFF.
    a.approvalstate = 0xFF;
    Put(a.approvalreason, Filler(63));
    Put(a.supplereason, Filler(31));
    Put(a.remark, Filler(127));
    ASSERT_TRUE(DbSetSuppleAttend(&a, 0));
    ExpectOnly(All<SUPPLE_ATTEND_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetSuppleAttend(12, b, n, c); }),
               a, true);

    LEAVE_CATEGORY_UNIT l{};
    l.id = 3;
    Put(l.name, Filler(31));
    // 0.1 has no exact binary form, so this shows that the float comes back bit for bit and not
    // merely close.
    l.minunit = 0.1f;
    l.unittype = 1;
    l.rounding = -1;
    // Four bytes, since the first character takes two; a stored notation of five bytes reads back
    // empty, as a later test shows.
    Put(l.notation, "\xC2\xA7!!");
    Put(l.remark, Filler(127));
    ASSERT_TRUE(DbSetLeaveCategory(&l, 0));
    ExpectOnly(ALL(LEAVE_CATEGORY_UNIT, DbGetLeaveCategory), l);

    LEAVE_RECORD_UNIT r{};
    r.personid = 12;
    // Three different moments with distinct values, so that two columns swapped in the table code
    // would show.
    r.sdate = 20260301, r.stime = 90000, r.edate = 20260302, r.etime = 180000, r.cdate = 20260228, r.ctime = 235959;
    r.leavecategroyid = 3;
    r.approvalstate = 1;
    Put(r.askreason, Filler(63));
    Put(r.approvalreason, Filler(63, 'y'));
    Put(r.remark, Filler(127));
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));
    ExpectOnly(All<LEAVE_RECORD_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetLeaveRecord(0, b, n, c); }), r,
               true);

    OVERTIME_RECORD_UNIT o{};
    o.personid = 12;
    o.sdate = 20260307, o.stime = 80000, o.edate = 20260307, o.etime = 120000, o.cdate = 20260306, o.ctime = 1;
    o.type = 1;
    o.approvalstate = 2;
    Put(o.reason, Filler(63));
    Put(o.approvalreason, Filler(10));
    Put(o.remark, Filler(127));
    ASSERT_TRUE(DbSetOvertimeRecord(&o, 0));
    ExpectOnly(
        All<OVERTIME_RECORD_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetOvertimeRecord(12, b, n, c); }), o,
        true);

    SPECIAL_SCHEDULE_UNIT p{0, 20261001, 20261007, 0, {}};
    Put(p.remark, Filler(127));
    ASSERT_TRUE(DbSetSpecialSchedule(&p, 0));
    ExpectOnly(ALL(SPECIAL_SCHEDULE_UNIT, DbGetSpecialSchedule), p, true);

    REPORT_SCHEDULE_UNIT rs{};
    Put(rs.name, Filler(63));
    // The upper and the lower 16 bits both carry a value, and both have to survive storage.
    rs.sendtime = (1830 << 16) | 2;
    rs.timeframetype = 2;
    // The first line is 13 + 2 = 15 bytes, which brings the whole text to 1,282.
    Put(rs.mail, "a@example.org\r\n" + Filler(1282 - 15));
    rs.reporttype = 0x1FF;
    rs.staffgroup = 4;
    Put(rs.mailsub, Filler(255));
    Put(rs.mailtext, Filler(1023));
    ASSERT_TRUE(DbSetReportSchedule(&rs, 0));
    // The add wrote the id into rs itself, so the comparison below needs no id from the table.
    EXPECT_EQ(rs.id, 1);
    ExpectOnly(ALL(REPORT_SCHEDULE_UNIT, DbGetReportSchedule), rs);

    VALID_CARD_SCHEDULE_UNIT v{3, {}, 2, {}};
    Put(v.name, "\xE7\xAC\xAC" + std::string(60, 'n'));
    std::string spans;
    for (int day = 0; day < 8; ++day)
        for (int i = 0; i < 8; ++i) spans += (spans.empty() ? "" : ",") + std::to_string(day) + "@0800@1200";
    // 8 days with 8 spans each are 64 spans of 11 characters, as in "0@0800@1200", and 63 commas:
    // 704 + 63 = 767.
    ASSERT_EQ(spans.size(), 767u);
    Put(v.datetime, spans);
    // The ten rows are there from the start, so a set changes the row with that id and adds none.
    // Id 3 is the third row, cards[2], and holiday schedule 10 below is hol[9].
    ASSERT_TRUE(DbSetValidCardSchedule(v));
    auto cards = ALL(VALID_CARD_SCHEDULE_UNIT, DbGetValidCardSchedule);
    ASSERT_EQ(cards.size(), 10u) << "the ten fixed rows, counted as records";
    EXPECT_TRUE(SameBytes(cards[2], v));

    HOLIDAY_SCHEDULE_UNIT hs{10, {}, {}};
    Put(hs.name, "New Year");
    Put(hs.date, "20260101@20260103,20261001@20261007");
    ASSERT_TRUE(DbSetHolidaySchedule(hs));
    auto hol = ALL(HOLIDAY_SCHEDULE_UNIT, DbGetHolidaySchedule);
    ASSERT_EQ(hol.size(), 10u);
    EXPECT_TRUE(SameBytes(hol[9], hs));
}

TEST_F(Tables, TextsThatWouldNotReadBackAreRefused) {
    // No NUL inside the field: the text is longer than the field can give back.
    TIMEFRAME_UNIT t{};
    // Fills the field to its last byte and so leaves no NUL; one byte less would be accepted.
    std::memset(t.name, 'a', sizeof t.name);
    EXPECT_FALSE(DbSetTimeFrame(&t, 0));
    LEAVE_RECORD_UNIT r{};
    std::memset(r.askreason, 'a', sizeof r.askreason);  // a reason of 64 characters
    EXPECT_FALSE(DbSetLeaveRecord(&r, 0));
    // Bytes that are not text of the field's encoding.
    PERSON_GROUP_UNIT g{0, 0, 0, {}};
    // 0xFF and 0xFE never occur in UTF-8, so the name is refused for its bytes and not for its
    // length.
    Put(g.name, "\xFF\xFEgroup");
    EXPECT_FALSE(DbSetPersonGroup(&g, 0));
    HOLIDAY_UNIT h{2026, 1, 1, {}};
    std::memset(h.remark, 'r', sizeof h.remark);
    EXPECT_FALSE(DbSetHoliday(h, 0));
    // Counts cannot be negative, so a sum of 0 proves that each of the four tables stayed empty.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbTimeFrame") + Count("SELECT COUNT(*) FROM tbLeaveRecord") +
                  Count("SELECT COUNT(*) FROM tbPersonGroup") + Count("SELECT COUNT(*) FROM tbHoliday"),
              0);
}

TEST_F(Tables, TextsLongerThanTheirFieldInTheTableReadEmptyInTheAnsiCodePage) {
    // From here on the ANSI texts are GBK in the records and UTF-8 in the table, so whether a text
    // fits is decided after the conversion.
    kdx::SetAnsiCodePage("GBK");
    const std::string ji = "\xE8\xAE\xB0";  // one character: 3 bytes in UTF-8, 2 in GBK
    std::string n31, n32;
    // 31 characters are 93 bytes in the table but 62 in GBK, 63 with the NUL. 32 characters take
    // all 64 bytes.
    for (int i = 0; i < 31; ++i) n31 += ji;
    n32 = n31 + ji;
    // Written with SQL because DbSetTimeFrame refuses a name that would not fit; this is how a row
    // too long for the record gets into the table.
    Exec("INSERT INTO tbTimeFrame(ID,fdName) VALUES (1,'" + n31 + "'),(2,'" + n32 + "')");
    auto frames = ALL(TIMEFRAME_UNIT, DbGetTimeFrame);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(std::strlen(frames[0].name), 62u) << "31 characters fit 64 bytes in GBK";
    EXPECT_STREQ(frames[1].name, "") << "32 characters take 64 bytes with no room for the NUL";
    // and a GBK name written by a client is stored as the same characters
    TIMEFRAME_UNIT t{};
    t.id = 3;
    // frames[0].name holds GBK bytes now, just as a client would send them.
    Put(t.name, std::string(frames[0].name));
    ASSERT_TRUE(DbSetTimeFrame(&t, 0));
    EXPECT_EQ(Text("SELECT fdName FROM tbTimeFrame WHERE ID=3"), n31);

    // a person group name is UTF-8 whatever the code page: 21 characters of
    // 3 bytes fit, 22 do not
    std::string g21, g22;
    // 21 × 3 = 63 bytes and the NUL fill the 64 exactly; 22 × 3 = 66 do not fit.
    for (int i = 0; i < 21; ++i) g21 += ji;
    g22 = g21 + ji;
    Exec("INSERT INTO tbPersonGroup(ID,fdParentID,fdName) VALUES (1,0,'" + g21 + "'),(2,0,'" + g22 + "')");
    auto groups = ALL(PERSON_GROUP_UNIT, DbGetPersonGroup);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::string(groups[0].name), g21);
    EXPECT_STREQ(groups[1].name, "");
}

TEST_F(Tables, ChangesOfMissingRowsFailAndIdZeroNeverDeletesEverything) {
    TIMEFRAME_UNIT t{};
    t.id = 5;
    EXPECT_FALSE(DbSetTimeFrame(&t, 1)) << "no time frame 5";
    LEAVE_RECORD_UNIT r{};
    // Two rows, so that a delete that took id 0 for all rows would show in the count below.
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));
    r.id = 77;
    EXPECT_FALSE(DbSetLeaveRecord(&r, 1));
    EXPECT_TRUE(DbSetLeaveRecord(&r, 2)) << "deleting what is not there succeeds";
    r.id = 0;
    EXPECT_FALSE(DbSetLeaveRecord(&r, 2));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbLeaveRecord"), 2);
    EXPECT_TRUE(DbSetLeaveRecord(&r, 3)) << "other operations do nothing";
    // Deleting every row is asked for with a null record, never with id 0. A record whose id was
    // left unset can thus not empty the table.
    EXPECT_TRUE(DbSetLeaveRecord(nullptr, 2)) << "the import's delete of every row";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbLeaveRecord"), 0);
    // A null record means something only for a delete; there is nothing to add.
    EXPECT_FALSE(DbSetLeaveRecord(nullptr, 0));
}

// ---- holidays and time frames ---------------------------------------------------------------

TEST_F(Tables, HolidaysAreKeyedByTheirDate) {
    HOLIDAY_UNIT h{2025, 10, 1, {}};
    Put(h.remark, "first");
    ASSERT_TRUE(DbSetHoliday(h, 0));
    Put(h.remark, "second");
    // A second add for the same date replaces the remark where other tables would make a new row.
    // The date is the key.
    ASSERT_TRUE(DbSetHoliday(h, 0));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbHoliday"), 1) << "the date's remark changes, no second row";
    EXPECT_EQ(Text("SELECT fdRemark FROM tbHoliday"), "second");
    HOLIDAY_UNIT other{2026, 1, 1, {}};
    ASSERT_TRUE(DbSetHoliday(other, 0));
    // Holidays are deleted with operation 1, not 2 as in the other tables. This call succeeds and
    // leaves the row, as the two holidays counted below show.
    EXPECT_TRUE(DbSetHoliday(other, 2)) << "oper 2 is nothing for holidays";

    auto year = [](int y) {
        return All<HOLIDAY_UNIT>([y](auto* b, size_t n, uint32_t* c) { return DbGetHoliday(y, b, n, c); });
    };
    EXPECT_EQ(year(0).size(), 2u);
    EXPECT_EQ(year(2025).size(), 1u);
    BOOL ok = TRUE;
    // ok starts as TRUE, so the FALSE must come from the get. A year without holidays is a failed
    // read here, unlike an empty result in the leave tables.
    All<HOLIDAY_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetHoliday(2030, b, n, c); }, &ok);
    EXPECT_FALSE(ok) << "no holiday that year";

    ASSERT_TRUE(DbSetHoliday(h, 1));
    EXPECT_EQ(year(0).size(), 1u);

    // a stored remark too long for the field reads empty; the next record is untouched
    Exec("INSERT INTO tbHoliday(fdYear,fdMonth,fdDay,fdRemark) VALUES (2027,1,1,'" + std::string(128, 'r') +
         "'),(2027,1,2,'ok')");
    // The text too long for its field costs only itself: the record is still delivered with its
    // date, and the row after it is complete.
    auto y27 = year(2027);
    ASSERT_EQ(y27.size(), 2u);
    EXPECT_STREQ(y27[0].remark, "");
    EXPECT_STREQ(y27[1].remark, "ok");
    EXPECT_EQ(y27[1].day, 2);
}

TEST_F(Tables, TimeFrameIdsAndLimit) {
    // Leaves a gap at 4. An add without an id fills the lowest gap, where work shifts and report
    // schedules take the highest id + 1.
    for (int id : {1, 2, 3, 5}) Exec("INSERT INTO tbTimeFrame(ID,fdName) VALUES (" + std::to_string(id) + ",'f')");
    TIMEFRAME_UNIT t{};
    ASSERT_TRUE(DbSetTimeFrame(&t, 0));
    EXPECT_EQ(Count("SELECT MAX(ID) FROM tbTimeFrame WHERE ID<5"), 4) << "the first free id";
    t.id = 5;
    EXPECT_FALSE(DbSetTimeFrame(&t, 0)) << "id 5 is taken";
    // With 1 to 5 present, this fills the table up to exactly kMaxTimeFrames rows.
    for (int id = 6; id <= kMaxTimeFrames; ++id)
        Exec("INSERT INTO tbTimeFrame(ID,fdName) VALUES (" + std::to_string(id) + ",'f')");
    ASSERT_EQ(Count("SELECT COUNT(*) FROM tbTimeFrame"), kMaxTimeFrames);
    t.id = 0;
    EXPECT_FALSE(DbSetTimeFrame(&t, 0));
    t.id = 40;
    EXPECT_FALSE(DbSetTimeFrame(&t, 0)) << "a given id does not pass the limit either";

    // a get stops at its capacity
    std::vector<TIMEFRAME_UNIT> room(10);
    uint32_t bytes = 0;
    EXPECT_TRUE(DbGetTimeFrame(room.data(), room.size(), &bytes));
    EXPECT_EQ(bytes, 10 * sizeof(TIMEFRAME_UNIT));

    t.id = 0;
    EXPECT_FALSE(DbSetTimeFrame(&t, 2));
    // Again the null record empties the table, while id 0 in a record is refused one line above.
    EXPECT_TRUE(DbSetTimeFrame(nullptr, 2));
    BOOL ok = TRUE;
    All<TIMEFRAME_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetTimeFrame(b, n, c); }, &ok);
    EXPECT_FALSE(ok) << "an empty table gives no time frames";
}

// ---- work shifts and person schedules ---------------------------------------------------------

TEST_F(Tables, WorkShifts) {
    WorkShiftRow s;
    s.id = 7;
    s.name = "Day";
    s.periodUnit = 0;
    s.timeframeToDays = "1:62;2:64";
    ASSERT_TRUE(DbSetWorkShift(s, 0));
    EXPECT_FALSE(DbSetWorkShift(s, 0)) << "id 7 is taken";
    // Id 0 asks for a new id. With 7 as the highest it becomes 8, even though 1 to 6 are free.
    s.id = 0;
    s.name = "Night";
    ASSERT_TRUE(DbSetWorkShift(s, 0));
    std::vector<WorkShiftRow> rows;
    ASSERT_TRUE(DbGetWorkShifts(&rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, 8) << "the highest id + 1";
    EXPECT_EQ(rows[1].name, "Night");
    EXPECT_EQ(rows[1].timeframeToDays, "1:62;2:64");

    s.id = 8;
    s.periodUnit = 1;
    // A pattern exactly at its limit is accepted. The name further down is one byte over its own
    // and makes the whole change fail.
    s.timeframeToDays = std::string(kWorkShiftPatternBytes, '1');
    ASSERT_TRUE(DbSetWorkShift(s, 1));
    s.name = std::string(kWorkShiftNameBytes + 1, 'n');
    EXPECT_FALSE(DbSetWorkShift(s, 1)) << "a name over its limit is refused, not stored empty";
    s.id = 9;
    s.name = "x";
    EXPECT_FALSE(DbSetWorkShift(s, 1)) << "no shift 9";
    // The two refused changes must have left row 8 as the last good one made it: periodUnit 1 and
    // the name "Night".
    ASSERT_TRUE(DbGetWorkShifts(&rows));
    EXPECT_EQ(rows[1].periodUnit, 1);
    EXPECT_EQ(rows[1].name, "Night");

    // A row without an id is not the same as one with id 0. Its delete succeeds but removes
    // nothing; id 0 is an error.
    WorkShiftRow none;  // {"oper": 2} without an id
    EXPECT_TRUE(DbSetWorkShift(none, 2));
    none.id = 0;
    EXPECT_FALSE(DbSetWorkShift(none, 2)) << "id 0 is not every shift";
    EXPECT_TRUE(DbSetWorkShift(none, 5));
    ASSERT_TRUE(DbGetWorkShifts(&rows));
    EXPECT_EQ(rows.size(), 2u);

    // Starts above the ids in use and reads the table again after each add, so it stops at the
    // limit however many rows were there before.
    for (int id = 10; rows.size() < size_t(kMaxWorkShifts); ++id) {
        s.id = id;
        ASSERT_TRUE(DbSetWorkShift(s, 0));
        ASSERT_TRUE(DbGetWorkShifts(&rows));
    }
    s.id = 0;
    EXPECT_FALSE(DbSetWorkShift(s, 0)) << "the 33rd shift, also without an id";

    // a stored name of 64 bytes reads empty
    Exec("UPDATE tbWorkShift2 SET fdName='" + std::string(64, 'n') + "' WHERE fdID=7");
    // Shift 7 has the lowest id and comes first. Its name was put in with SQL, past the check that
    // DbSetWorkShift makes.
    ASSERT_TRUE(DbGetWorkShifts(&rows));
    EXPECT_EQ(rows[0].name, "");

    ASSERT_TRUE(DbDeleteAllWorkShifts());
    ASSERT_TRUE(DbGetWorkShifts(&rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(Tables, PersonSchedulesSizeQueryAndAllOrNothing) {
    uint32_t bytes = 0;
    EXPECT_FALSE(DbGetPersonSchedule(nullptr, 0, &bytes)) << "an empty table";
    // The call gets no count, only the array. The first record brings an id, 77, which an add must
    // ignore.
    PERSON_SCHEDULE_UNIT s[3] = {{77, 1, 1, 20260101, 20260131, 1}, {0, 2, 1, 1, 2, 3}, {0, 3, 1, 1, 2, 3}};
    ASSERT_TRUE(DbSetPersonSchedules(s, 0));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonSchedule WHERE ID=77"), 0) << "an add takes the database's id";
    bytes = 0;
    // A null buffer asks for the size alone: 3 rows of 24 bytes are 72.
    ASSERT_TRUE(DbGetPersonSchedule(nullptr, 0, &bytes));
    EXPECT_EQ(bytes, 72u) << "size query: three rows, nothing read";

    auto rows = ALL(PERSON_SCHEDULE_UNIT, DbGetPersonSchedule);
    ASSERT_EQ(rows.size(), 3u);
    // a batch delete whose second record cannot be deleted changes nothing
    PERSON_SCHEDULE_UNIT del[2] = {rows[0], {}};
    EXPECT_FALSE(DbSetPersonSchedules(del, 2));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonSchedule"), 3);
    rows[1].WorkShiftID = 9;
    PERSON_SCHEDULE_UNIT change[2] = {rows[1], rows[2]};
    ASSERT_TRUE(DbSetPersonSchedules(change, 1));
    EXPECT_EQ(Count("SELECT fdWorkShiftID FROM tbPersonSchedule WHERE ID=" + std::to_string(rows[1].ID)), 9);
}

// ---- groups, supplementary attendance, leave categories, lock time -----------------------------

TEST_F(Tables, DeletingAGroupMovesItsPersonsToGroupZero) {
    // Persons 10 and 12 are in group 4, which is deleted below; 11 in group 5 is the control that
    // must not move.
    for (auto [id, group] : {std::pair{10, 4}, {11, 5}, {12, 4}})
        Exec("INSERT INTO tbPersonel(ID,PersonName,fdGroupID) VALUES (" + std::to_string(id) + ",'p'," +
             std::to_string(group) + ")");
    PERSON_GROUP_UNIT g{4, 0, 0, {}};
    Put(g.name, "four");
    ASSERT_TRUE(DbSetPersonGroup(&g, 0));
    g.id = 5;
    ASSERT_TRUE(DbSetPersonGroup(&g, 0));
    g.id = 4;
    ASSERT_TRUE(DbSetPersonGroup(&g, 2));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonel WHERE fdGroupID=0 AND ID IN (10,12)"), 2);
    EXPECT_EQ(Count("SELECT fdGroupID FROM tbPersonel WHERE ID=11"), 5);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonGroup"), 1);
    // every group at once (the import): persons keep their group ids
    ASSERT_TRUE(DbSetPersonGroup(nullptr, 2));
    EXPECT_EQ(Count("SELECT fdGroupID FROM tbPersonel WHERE ID=11"), 5);
    g.id = 0;
    EXPECT_FALSE(DbSetPersonGroup(&g, 2));
}

TEST_F(Tables, GroupAndLeaveCategoryLimits) {
    PERSON_GROUP_UNIT g{0, 0, 0, {}};
    // Id 0 each time, so every add is given an id of its own and the limit is the only thing that
    // can refuse one.
    for (int i = 0; i < kMaxPersonGroups; ++i) ASSERT_TRUE(DbSetPersonGroup(&g, 0)) << i;
    EXPECT_FALSE(DbSetPersonGroup(&g, 0)) << "the fifty-first group";
    uint32_t bytes = 0;
    ASSERT_TRUE(DbGetPersonGroup(nullptr, 0, &bytes));
    EXPECT_EQ(bytes, 50 * sizeof(PERSON_GROUP_UNIT));

    LEAVE_CATEGORY_UNIT l{};
    l.id = 3;
    ASSERT_TRUE(DbSetLeaveCategory(&l, 0));
    EXPECT_FALSE(DbSetLeaveCategory(&l, 0)) << "id 3 is taken";
    // Back to id 0, since another add with id 3 would fail and the loop would end at its ASSERT.
    l.id = 0;
    while (Count("SELECT COUNT(*) FROM tbLeave") < kMaxLeaveCategories) ASSERT_TRUE(DbSetLeaveCategory(&l, 0));
    EXPECT_FALSE(DbSetLeaveCategory(&l, 0)) << "the 33rd category, also without an id";
    // An id that is certainly free, so only the limit can be the reason for the refusal.
    l.id = 33;
    EXPECT_FALSE(DbSetLeaveCategory(&l, 0));

    // a stored notation of five bytes reads empty
    Exec("UPDATE tbLeave SET fdNotation='abcde' WHERE ID=3");
    auto categories = ALL(LEAVE_CATEGORY_UNIT, DbGetLeaveCategory);
    ASSERT_EQ(categories.size(), size_t(kMaxLeaveCategories));
    EXPECT_STREQ(categories[0].notation, "");

    ASSERT_TRUE(DbSetLeaveCategory(nullptr, 2));
    // Starts as FALSE, the other way round from the time frame test, because here the get has to
    // report success for an empty table.
    BOOL ok = FALSE;
    EXPECT_TRUE(
        All<LEAVE_CATEGORY_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetLeaveCategory(b, n, c); }, &ok)
            .empty());
    EXPECT_TRUE(ok) << "an empty table is a successful read";
}

TEST_F(Tables, SupplementaryAttendanceByPersonNewestFirst) {
    SUPPLE_ATTEND_UNIT a{};
    // Person 1 gets the first and the last record with another person's between them, so neither
    // the filter nor the order can come out right by chance.
    for (int person : {1, 2, 1}) {
        a.personid = person;
        ASSERT_TRUE(DbSetSuppleAttend(&a, 0));
    }
    auto of = [](int person) {
        return All<SUPPLE_ATTEND_UNIT>(
            [person](auto* b, size_t n, uint32_t* c) { return DbGetSuppleAttend(person, b, n, c); });
    };
    // Person 0 stands for everybody.
    auto all = of(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_GT(all[0].id, all[1].id);
    EXPECT_GT(all[1].id, all[2].id);
    EXPECT_EQ(of(1).size(), 2u);
    uint32_t bytes = 0;
    // Success with 0 bytes: for a client, having no records is an answer and not an error.
    EXPECT_TRUE(DbGetSuppleAttend(9, nullptr, 0, &bytes));
    EXPECT_EQ(bytes, 0u) << "a person without records";
}

TEST_F(Tables, LockTime) {
    // A value the table does not hold, so that the 0 below is known to have been read.
    uint32_t v = 77;
    ASSERT_TRUE(DbGetLoginDuration(&v));
    EXPECT_EQ(v, 0u) << "the first start's row";
    ASSERT_TRUE(DbSetLoginDuration(30));
    ASSERT_TRUE(DbGetLoginDuration(&v));
    EXPECT_EQ(v, 30u);
    Exec("DELETE FROM LocalCfg");
    v = 77;
    EXPECT_TRUE(DbGetLoginDuration(&v));
    EXPECT_EQ(v, 77u) << "an empty table leaves the value";
    // A set changes the one row that exists and makes none, so with the table empty it fails,
    // while the get succeeds and leaves v alone.
    EXPECT_FALSE(DbSetLoginDuration(5));
    Exec("DROP TABLE LocalCfg");
    EXPECT_FALSE(DbGetLoginDuration(&v)) << "logged, and no message box";
}

// ---- leave, overtime, special schedules ---------------------------------------------------------

TEST_F(Tables, LeaveOvertimeAndSpecialSchedules) {
    // Inserted neither upwards nor downwards, so the order 9, 5, 3 must come from sorting by id.
    for (int id : {3, 9, 5}) Exec("INSERT INTO tbLeaveRecord(ID,fdPersonID) VALUES (" + std::to_string(id) + ",1)");
    auto leave = All<LEAVE_RECORD_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetLeaveRecord(0, b, n, c); });
    ASSERT_EQ(leave.size(), 3u);
    EXPECT_EQ(leave[0].id, 9);
    EXPECT_EQ(leave[1].id, 5);
    EXPECT_EQ(leave[2].id, 3);
    LEAVE_RECORD_UNIT add{};
    // Ignored by the add: the new row gets 10, one more than the highest id, and that is where the
    // next lines look for it.
    add.id = 77;
    add.approvalstate = 0xFF;
    ASSERT_TRUE(DbSetLeaveRecord(&add, 0));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbLeaveRecord WHERE ID=77"), 0);
    EXPECT_EQ(Text("SELECT fdApprovalState FROM tbLeaveRecord WHERE ID=10"), "-1") << "the byte is stored signed";

    OVERTIME_RECORD_UNIT o{};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(DbSetOvertimeRecord(&o, 0));
    uint32_t bytes = 0;
    ASSERT_TRUE(DbGetOvertimeRecord(0, nullptr, 0, &bytes));
    // Ten records of 292 bytes. A change to the record's layout, which clients share, shows up
    // here.
    EXPECT_EQ(bytes, 2920u);
    bytes = 0;
    EXPECT_TRUE(DbGetOvertimeRecord(4, nullptr, 0, &bytes));
    EXPECT_EQ(bytes, 0u);

    SPECIAL_SCHEDULE_UNIT s{};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(DbSetSpecialSchedule(&s, 0));
    bytes = 0;
    ASSERT_TRUE(DbGetSpecialSchedule(nullptr, 0, &bytes));
    // Three records of 144 bytes.
    EXPECT_EQ(bytes, 432u);
    ASSERT_TRUE(DbSetSpecialSchedule(nullptr, 2));
    bytes = 0;
    EXPECT_TRUE(DbGetSpecialSchedule(nullptr, 0, &bytes)) << "an empty table is a successful read";
    EXPECT_EQ(bytes, 0u);
}

// ---- card and holiday schedules ---------------------------------------------------------------

TEST_F(Tables, TheTwentyFixedSchedules) {
    auto cards = ALL(VALID_CARD_SCHEDULE_UNIT, DbGetValidCardSchedule);
    ASSERT_EQ(cards.size(), 10u);
    EXPECT_STREQ(cards[0].name, "schedule_1");
    EXPECT_STREQ(cards[9].name, "schedule_10");
    EXPECT_EQ(cards[9].holidayid, 0);
    EXPECT_STREQ(cards[9].datetime, "");
    auto holidays = ALL(HOLIDAY_SCHEDULE_UNIT, DbGetHolidaySchedule);
    ASSERT_EQ(holidays.size(), 10u);
    EXPECT_STREQ(holidays[4].name, "Holiday 5");

    // The ids run from 1 to 10 and the rows are fixed, so 11 is refused and does not add a row.
    HOLIDAY_SCHEDULE_UNIT h{11, {}, {}};
    EXPECT_FALSE(DbSetHolidaySchedule(h)) << "there is no schedule 11";
    VALID_CARD_SCHEDULE_UNIT v{1, {}, 0, {}};
    std::memset(v.datetime, '1', sizeof v.datetime);
    EXPECT_FALSE(DbSetValidCardSchedule(v)) << "1,024 characters do not fit";
    // names are UTF-8: 30 characters of three bytes do not fit on the way out
    std::string name;
    // 30 × 3 = 90 bytes, put in with SQL. The get then gives an empty name, not one cut in the
    // middle of a character.
    for (int i = 0; i < 30; ++i) name += "\xE8\xAE\xB0";
    Exec("UPDATE tbValidCardSchedule SET fdName='" + name + "' WHERE fdID=2");
    EXPECT_STREQ(ALL(VALID_CARD_SCHEDULE_UNIT, DbGetValidCardSchedule)[1].name, "");
}

// ---- report schedules -------------------------------------------------------------------------------

TEST_F(Tables, ReportScheduleIdsSendDatesAndLimit) {
    uint32_t bytes = 0;
    EXPECT_FALSE(DbGetReportSchedule(nullptr, 0, &bytes)) << "an empty table";
    for (int id : {1, 2, 7})
        Exec("INSERT INTO tbReportSchedule(fdID,fdName,fdLastSendDate) VALUES (" + std::to_string(id) +
             ",'r',20260101)");
    REPORT_SCHEDULE_UNIT r{};
    // Ignored although 3 is free: the new id is the highest, 7, + 1, and the caller learns it from
    // its own record.
    r.id = 3;
    r.timeframetype = 0xFF;
    ASSERT_TRUE(DbSetReportSchedule(&r, 0));
    EXPECT_EQ(r.id, 8) << "the new id, written into the caller's record";
    EXPECT_EQ(Text("SELECT fdTimeframeType FROM tbReportSchedule WHERE fdID=8"), "-1");
    // Deletes row 8. The next add gets 8 again, so an id can come to stand for a different
    // schedule after a delete.
    ASSERT_TRUE(DbSetReportSchedule(&r, 2));
    ASSERT_TRUE(DbSetReportSchedule(&r, 0));
    EXPECT_EQ(r.id, 8) << "the highest id again after it was deleted";

    // a changed schedule counts as not sent
    r.id = 7;
    // The date in the caller's record is not taken over; a change sets the column to 0. The mailer
    // relies on this to send a changed schedule again on the same day.
    r.lastSendDate = 20991231;
    ASSERT_TRUE(DbSetReportSchedule(&r, 1));
    EXPECT_EQ(Count("SELECT fdLastSendDate FROM tbReportSchedule WHERE fdID=7"), 0);
    ASSERT_TRUE(DbUpdateReportSendTime(7, 20260315));
    EXPECT_EQ(Count("SELECT fdLastSendDate FROM tbReportSchedule WHERE fdID=7"), 20260315);
    EXPECT_FALSE(DbUpdateReportSendTime(99, 20260315));
    EXPECT_TRUE(DbSetReportSchedule(&r, 3));

    // Each add writes the new id into r, yet the next one still succeeds, because an add does not
    // look at the id it is given.
    while (Count("SELECT COUNT(*) FROM tbReportSchedule") < kMaxReportSchedules)
        ASSERT_TRUE(DbSetReportSchedule(&r, 0));
    EXPECT_FALSE(DbSetReportSchedule(&r, 0)) << "the eleventh schedule";
    r.id = 0;
    EXPECT_FALSE(DbSetReportSchedule(&r, 2));
    ASSERT_TRUE(DbSetReportSchedule(nullptr, 2));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbReportSchedule"), 0);
}

// ---- mail server ----------------------------------------------------------------------------------------

TEST_F(Tables, MailPasswordIsSealedAndOnlyTheMailerReadsIt) {
    SMTP_SERVER_UNIT s{};
    // Nothing was stored before this, so these are the defaults.
    ASSERT_TRUE(DbGetSmtpServerInfo(&s));
    EXPECT_EQ(s.ssl, 1);
    EXPECT_EQ(s.port, 465);

    s.ssl = 0;
    s.port = 587;
    // 5 + 200 + 8 = 213 bytes.
    Put(s.serveraddr, "mail." + std::string(200, 'm') + ".example");  // over 128 characters
    Put(s.senderemail, "reports@example.org");
    Put(s.user, std::string(31, 'u'));
    // A quote, a space and a two-byte character: the password must pass through the SQL statement
    // and the sealing unchanged.
    Put(s.password, "p'w \xC3\xA9" + std::string(50, 'x'));
    // A copy, because s gets another password further down while the comparisons need the values
    // stored here.
    const SMTP_SERVER_UNIT written = s;
    ASSERT_TRUE(DbSetSmtpServerInfo(s));
    EXPECT_EQ(Text("SELECT fdPassword FROM tbSmtpServer").rfind("kdx1:", 0), 0u) << "sealed in the table";

    SMTP_SERVER_UNIT read{};
    ASSERT_TRUE(DbGetSmtpServerInfo(&read));
    SMTP_SERVER_UNIT expected = written;
    // DbGetSmtpServerInfo gives a password field full of zeros, so the comparison also proves that
    // no trace of the text is left in it.
    std::memset(expected.password, 0, sizeof expected.password);
    EXPECT_TRUE(SameBytes(read, expected)) << "every field but the password";
    ASSERT_TRUE(DbGetSmtpServerForMail(&read));
    EXPECT_TRUE(SameBytes(read, written));

    // what a client sends back (no password) keeps the stored one
    expected.port = 2525;
    // An empty password means "unchanged". A client never receives the password and could not send
    // it back, so taking the empty field literally would erase it with each change of another
    // setting.
    ASSERT_TRUE(DbSetSmtpServerInfo(expected));
    ASSERT_TRUE(DbGetSmtpServerForMail(&read));
    EXPECT_EQ(read.port, 2525);
    EXPECT_STREQ(read.password, written.password);

    // without the box nothing goes into the table in the clear
    kdx::tables::SetSecretBox(nullptr);
    Put(s.password, "new");
    EXPECT_FALSE(DbSetSmtpServerInfo(s));
    EXPECT_FALSE(DbGetSmtpServerForMail(&read));
    EXPECT_TRUE(DbGetSmtpServerInfo(&read));

    // a missing row is made: on read with the defaults, on write with the values
    Exec("DELETE FROM tbSmtpServer");
    // Succeeds without the box, because expected has no password and so there is nothing to seal.
    ASSERT_TRUE(DbSetSmtpServerInfo(expected));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbSmtpServer"), 1);
    EXPECT_EQ(Count("SELECT fdPort FROM tbSmtpServer"), 2525);
    Exec("DELETE FROM tbSmtpServer");
    // The read itself puts the row back, and the port is the default 465 again, not the 2525 that
    // was deleted.
    ASSERT_TRUE(DbGetSmtpServerInfo(&read));
    EXPECT_EQ(read.port, 465);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbSmtpServer"), 1);
}

}  // namespace
