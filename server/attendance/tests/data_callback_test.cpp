// The attendance codes of the data callback, called through the server's
// callback as the device-link library calls it: buffers of the library's
// sizes, the two-step gets, the operation log, the mail password, and the
// rights of the operator whose cookie was accepted.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "server/attendance/AttendanceData.h"
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/tests/AttendanceDb.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataDispatch.h"

namespace {

// Clearing the handlers before and after a test keeps registrations from leaking into the next
// one. The operator chief has the rights mask -1, all bits set, so a test that needs a refusal has
// to switch the operator itself.
class DataCallback : public AttendanceDb {
protected:
    void SetUp() override {
        AttendanceDb::SetUp();
        ClearDataHandlers();
        RegisterAttendanceDataCodes();
        SetCurrentRequestOperator("chief", -1);
    }
    void TearDown() override {
        ClearDataHandlers();
        AttendanceDb::TearDown();
    }
    // The -7 in out is no valid answer, so a handler that leaves it alone shows up. The callback
    // must return 1 here even when the handler fails with out 0; a refusal for missing rights
    // returns 0 and so needs a direct OnDataCallback call.
    static int Call(int code, int value, void* data, int out = -7) {
        EXPECT_EQ(OnDataCallback(value, data, code, &out), 1) << code;
        return out;
    }
    // The operation-log rows as "code:detail", oldest first.
    static std::vector<std::string> Logged() {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(ClientLogDb, rs, "SELECT [OPERATE],[DETAIL],[USER] FROM [TBOPERLOG] ORDER BY [ID]"));
        std::vector<std::string> rows;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            // Usable only while chief is the current operator, as the user of each row is checked
            // against that name.
            EXPECT_EQ(rs.Field(2).AsText(), "chief");
            rows.push_back(rs.Field(0).AsText() + ":" + rs.Field(1).AsText());
        }
        return rows;
    }
};

TEST_F(DataCallback, TwoStepGetsFillNoMoreThanTheSizeTheyAnswered) {
    LEAVE_RECORD_UNIT r{};
    r.personid = 4;
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));
    // Null data asks for the size: two rows, so twice the record size.
    const int size = Call(NQEG_DATA_GET_LEAVE_RECORD, 4, nullptr, 0);
    ASSERT_EQ(size, int(2 * sizeof r));
    ASSERT_TRUE(DbSetLeaveRecord(&r, 0));  // a row comes between the two calls

    std::vector<uint8_t> buf(size_t(size) + 64, 0xEE);
    // The caller passes 0 in out, so the limit comes from the answer to the size query, which one
    // fill uses up. The third row must not reach the 64 guard bytes behind that size.
    EXPECT_EQ(Call(NQEG_DATA_GET_LEAVE_RECORD, 4, buf.data(), 0), size);
    for (size_t i = size_t(size); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "written past the buffer at " << i;
    // A fill without its size query writes nothing.
    EXPECT_EQ(Call(NQEG_DATA_GET_LEAVE_RECORD, 4, buf.data(), 0), 0);
    // Another person's records, and the empty special-schedule table.
    EXPECT_EQ(Call(NQEG_DATA_GET_LEAVE_RECORD, 5, nullptr, 0), 0);
    EXPECT_EQ(Call(NQEG_DATA_GET_SPECIAL_SCHEDULE, 0, nullptr, 0), 0);
}

TEST_F(DataCallback, OneStepGetsAnswerBytesOrRecords) {
    std::vector<uint8_t> buf(366 * sizeof(HOLIDAY_UNIT));
    EXPECT_EQ(Call(NQEG_DATA_GET_HOLIDAY, 0, buf.data()), 0) << "no holidays: 0, whatever *out held";
    HOLIDAY_UNIT h{2026, 5, 1, {}};
    ASSERT_TRUE(DbSetHoliday(h, 0));
    // The value is a year: 2026 finds the holiday of 2026-05-01, 2027 finds none.
    EXPECT_EQ(Call(NQEG_DATA_GET_HOLIDAY, 2026, buf.data()), int(sizeof h));
    EXPECT_EQ(Call(NQEG_DATA_GET_HOLIDAY, 2027, buf.data()), 0);

    std::vector<uint8_t> cards(10 * sizeof(VALID_CARD_SCHEDULE_UNIT));
    EXPECT_EQ(Call(NQEG_DATA_GET_VALID_CARD_SCHEDULE, 0, cards.data(), 0), 10) << "records, not bytes";
    std::vector<uint8_t> hol(10 * sizeof(HOLIDAY_SCHEDULE_UNIT));
    EXPECT_EQ(Call(NQEG_DATA_GET_HOLIDAY_SCHEDULE, 0, hol.data(), 0), 10);

    uint32_t lock = 0;
    // The duration goes in as the value, with null data, and comes back through the data pointer.
    EXPECT_EQ(Call(NQEG_DATA_SET_LOGIN_DURATION, 45, nullptr), 1);
    EXPECT_EQ(Call(NQEG_DATA_GET_LOGIN_DURATION, 0, &lock), 1);
    EXPECT_EQ(lock, 45u);
}

TEST_F(DataCallback, PersonSchedulesTakeWholeRecordsAndAreLogged) {
    PERSON_SCHEDULE_UNIT s[3] = {{0, 1, 2, 20260101, 20260131, 20251201}, {0, 2, 2, 1, 2, 3}, {}};
    std::vector<uint8_t> body(50);
    // A record takes 24 bytes, so 50 bytes are two records and 2 bytes of a third.
    std::memcpy(body.data(), s, 50);
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSON_SCHEDULE, 0, body.data(), 50), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonSchedule"), 2) << "the last two bytes are no record";
    // a delete with an id-0 record refuses the whole request
    std::memcpy(body.data() + 24, &s[2], 24);
    // 48 bytes are exactly two records, so the refusal cannot come from the length.
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSON_SCHEDULE, 2, body.data(), 48), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbPersonSchedule"), 2);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"18:", "18:"}));
}

TEST_F(DataCallback, SetsLogTheirNamesWhenTheyChangedSomething) {
    TIMEFRAME_UNIT t{};
    Put(t.name, "Early");
    EXPECT_EQ(Call(NQEG_DATA_SET_TIME_FRAME, 0, &t), 1);
    // Fills the field to its last byte, with no terminating zero. The set answers 0 and adds no
    // log row.
    std::memset(t.name, 'x', sizeof t.name);
    EXPECT_EQ(Call(NQEG_DATA_SET_TIME_FRAME, 0, &t), 0) << "a name without room for its end";
    PERSON_GROUP_UNIT g{0, 0, 0, {}};
    Put(g.name, "\xE5\xB7\xA5\xE7\xA8\x8B");
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSON_GROUP, 0, &g), 1);
    SPECIAL_SCHEDULE_UNIT sp{0, 20261001, 20261003, 0, {}};
    Put(sp.remark, "National Day");
    EXPECT_EQ(Call(NQEG_DATA_SET_SPECIAL_SCHEDULE, 0, &sp), 1);
    SUPPLE_ATTEND_UNIT a{};
    EXPECT_EQ(Call(NQEG_DATA_SET_SUPPLE_ATTEND, 1, &a), 0) << "no such record";
    EXPECT_EQ(Call(NQEG_DATA_SET_SUPPLE_ATTEND, 0, &a), 1);
    // Rows stand in the order of the calls. The unterminated time-frame name and the supplement
    // that was not found leave none, and the UTF-8 name arrives byte for byte.
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"16:Early", "19:\xE5\xB7\xA5\xE7\xA8\x8B", "23:National Day", "20:"}));
}

TEST_F(DataCallback, TheMailServerGoesOutWithoutItsPassword) {
    SMTP_SERVER_UNIT s{1, 465, {}, {}, {}, {}};
    Put(s.serveraddr, "smtp.example.org");
    Put(s.user, "reports");
    Put(s.password, "hunter2");
    EXPECT_EQ(Call(NQEG_DATA_SET_SMTP_SERVER, 0, &s), 1);
    SMTP_SERVER_UNIT out;
    // With 0xEE in place beforehand, zeros in the password field prove that the handler wrote
    // them.
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(Call(NQEG_DATA_GET_SMTP_SERVER, 0, &out, 0), 1);
    EXPECT_STREQ(out.serveraddr, "smtp.example.org");
    EXPECT_STREQ(out.user, "reports");
    // Compares the whole field, since a C-string check would stop at the first zero byte and miss
    // leftovers behind it.
    EXPECT_EQ(std::string(out.password, sizeof out.password), std::string(sizeof out.password, '\0'));
    EXPECT_EQ(Text("SELECT fdPassword FROM tbSmtpServer").find("hunter2"), std::string::npos);
}

TEST_F(DataCallback, RowsAndRights) {
    std::set<int> codes;
    for (const DataCodeRow& row : AttendanceDataCodes()) {
        EXPECT_TRUE(codes.insert(row.code).second) << "twice: " << row.code;
        EXPECT_TRUE(row.needsOperator);
        EXPECT_EQ(FindDataCode(row.code).handler, row.handler);
    }
    // Adding or dropping a code changes this count.
    EXPECT_EQ(codes.size(), 28u);

    // An operator without the attendance right changes nothing and is told so.
    SetCurrentRequestOperator("viewer", RIGHT_VIDEO);
    TIMEFRAME_UNIT t{};
    int out = -7;
    // Called directly, because a refusal for missing rights returns 0 where Call expects 1; out
    // must still change from -7 to 0.
    EXPECT_EQ(OnDataCallback(0, &t, NQEG_DATA_SET_TIME_FRAME, &out), 0);
    EXPECT_EQ(out, 0);
    SMTP_SERVER_UNIT s{};
    out = -7;
    OnDataCallback(0, &s, NQEG_DATA_GET_SMTP_SERVER, &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tbTimeFrame"), 0);
    // Reference tables are open to every operator.
    std::vector<uint8_t> cards(10 * sizeof(VALID_CARD_SCHEDULE_UNIT));
    EXPECT_EQ(Call(NQEG_DATA_GET_VALID_CARD_SCHEDULE, 0, cards.data(), 0), 10);
    // The person groups belong to the personnel right.
    SetCurrentRequestOperator("clerk", RIGHT_PERSONNEL);
    PERSON_GROUP_UNIT g{0, 0, 0, {}};
    // The personnel right lets the group through but not the leave record below.
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSON_GROUP, 0, &g), 1);
    LEAVE_RECORD_UNIT r{};
    out = -7;
    EXPECT_EQ(OnDataCallback(0, &r, NQEG_DATA_SET_LEAVE_RECORD, &out), 0);
    EXPECT_EQ(out, 0);
}

}  // namespace
