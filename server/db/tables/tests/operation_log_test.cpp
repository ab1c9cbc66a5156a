// The operation log: inserts, date ranges, text rules and the fill's room.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "server/db/tables/OperationLog.h"
#include "server/db/tables/tests/TestDb.h"

// Checks how operation log records are written and read back by date range. Row inserts a record
// with a chosen date through plain SQL, and Fill queries into a byte buffer and unpacks it: four
// bytes holding the length of the records in bytes, then the records themselves. The tests compare
// the unpacked records with what Row or InsertOperationLog wrote.
class OperationLogTest : public TablesTest {
protected:
    void Row(int y, int m, int d, const std::string& user, const std::string& detail, int op = 5) {
        // 30 December 1899 is day zero of OLE dates, so this value carries a time of day alone.
        kdx::db::DateParts date{y, m, d, 0, 0, 0}, time{1899, 12, 30, 13, 14, 15};
        ASSERT_TRUE(DbExecute(
            log,
            "INSERT INTO [TBOPERLOG] ([DATE],[TIME],[USER],[OPERATE],[DETAIL]) "
            "VALUES (?,?,?,?,?)",
            {FieldValue::Date(date), FieldValue::Date(time), FieldValue(user), FieldValue(op), FieldValue(detail)}));
    }
    std::vector<OPER_LOG_UNIT> Fill(uint32_t start, uint32_t end, uint32_t room, BOOL* ok) {
        // The filler makes a length word that was not written stand out.
        std::vector<uint8_t> buf(4 + room * sizeof(OPER_LOG_UNIT), 0xEE);
        uint32_t count = 0;
        *ok = QueryOperationLog(start, end, buf.data(), uint32_t(buf.size()), &count, log);
        uint32_t word;
        std::memcpy(&word, buf.data(), 4);
        EXPECT_EQ(word, count * sizeof(OPER_LOG_UNIT));
        std::vector<OPER_LOG_UNIT> out(count);
        std::memcpy(out.data(), buf.data() + 4, count * sizeof(OPER_LOG_UNIT));
        return out;
    }
};

TEST_F(OperationLogTest, RangesSizesAndTexts) {
    Row(2023, 12, 31, "before", "x");
    Row(2024, 1, 1, std::string(40, 'u'), std::string(127, 'd'));
    Row(2024, 1, 31, "O'Brien", std::string(128, 'd'));
    Row(2024, 1, 15, "nul", "(null)", 7);
    Row(2024, 2, 1, "after", "x");

    uint32_t count = 0;
    // Without a buffer the count is in bytes and leaves out the length word: 3 records of 172 give
    // 516. With a buffer it is the number of records. Both range ends are included.
    EXPECT_TRUE(QueryOperationLog(20240101, 20240131, nullptr, 0, &count, log));
    EXPECT_EQ(count, 516u) << "size query of three rows";

    BOOL ok = FALSE;
    auto rows = Fill(20240101, 20240131, 3, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 3u);
    // Sorted so that the checks do not depend on the order the query returns.
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.date < b.date; });
    EXPECT_EQ(rows[0].date, 20240101u);
    EXPECT_EQ(rows[0].time, 131415u);
    // A text that is too long is emptied, not cut.
    EXPECT_STREQ(rows[0].user, "") << "40 characters do not fit";
    EXPECT_EQ(std::string(rows[0].detail), std::string(127, 'd'));
    EXPECT_STREQ(rows[1].detail, "") << "(null) reads as empty";
    EXPECT_EQ(rows[1].operate, 7u);
    EXPECT_STREQ(rows[2].user, "O'Brien");
    EXPECT_STREQ(rows[2].detail, "") << "128 characters do not fit";

    // A row logged between the size query and the fill never overruns.
    rows = Fill(20240101, 20240131, 2, &ok);
    EXPECT_FALSE(ok);
    // The records that fit are still delivered.
    EXPECT_EQ(rows.size(), 2u);

    count = 99;
    std::vector<uint8_t> buf(4 + 172, 0xEE);
    EXPECT_FALSE(QueryOperationLog(20240131, 20240101, buf.data(), uint32_t(buf.size()), &count, log));
    EXPECT_EQ(count, 0u) << "end before start matches nothing";
    EXPECT_EQ(buf[0], 0);
}

TEST_F(OperationLogTest, InsertStampsNowAndKeepsQuotes) {
    ASSERT_TRUE(InsertOperationLog(1, L"op'1", L"set 'x'", log));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    uint32_t today = uint32_t((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
    BOOL ok = FALSE;
    // The bounds are plain numbers around today and need not be real dates: on 1 March 2024 the
    // start is 20240300. They also cover a midnight between insert and query.
    auto rows = Fill(today - 1, today + 1, 4, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, today);
    EXPECT_EQ(rows[0].operate, 1u);
    EXPECT_STREQ(rows[0].user, "op'1");
    EXPECT_STREQ(rows[0].detail, "set 'x'");
}
