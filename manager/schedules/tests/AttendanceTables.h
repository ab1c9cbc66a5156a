#pragma once
// The attendance tables of a suite's shared server, read and emptied through
// the administrator's session. A suite that keeps its server for all its
// tests checks in each set-up that they hold what a fresh server holds
// (nothing) and empties them in each tear-down, so that its tests, which
// expect empty lists and the lowest free ids, pass alone, together and in
// any order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace managertest {

// The fixed-size records an action answers.
template <class Unit>
std::vector<Unit> Records(e2e::TestOperator& op, const std::string& action, const std::string& query = {}) {
    const e2e::HttpReply reply = op.Action(action, query);
    EXPECT_TRUE(reply.ok) << action << ": " << reply.body;
    std::vector<Unit> out(reply.body.size() / sizeof(Unit));
    if (!out.empty()) std::memcpy(out.data(), reply.body.data(), out.size() * sizeof(Unit));
    return out;
}

// A record's text field up to its NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Every byte but letters and digits as %XX, for a text in an action's query.
inline std::string QueryText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, char(c)) : std::string(hex);
    }
    return out;
}

// The lines of a sqlite3 shell answer.
inline std::vector<std::string> SqlLines(const std::string& answer) {
    std::vector<std::string> lines;
    std::istringstream in(answer);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The rows the attendance tests may leave, as "<table> <rows>" for each that
// holds any: "" when the tables are as a fresh server has them.
inline std::string AttendanceRowsLeft(e2e::TestOperator& op, const e2e::ServerProgram& server) {
    std::string left;
    const auto note = [&](const char* table, size_t rows) {
        if (rows) left += std::string(left.empty() ? "" : ", ") + table + " " + std::to_string(rows);
    };
    note("persons", SqlLines(server.Sql("SystemData", "SELECT ID FROM tbPersonel")).size());
    note("time frames", Records<TIMEFRAME_UNIT>(op, "gettimeframe").size());
    note("work shifts", SqlLines(server.Sql("SystemData", "SELECT fdID FROM tbWorkShift2")).size());
    note("person schedules", Records<PERSON_SCHEDULE_UNIT>(op, "getpersonschedule").size());
    note("special schedules", Records<SPECIAL_SCHEDULE_UNIT>(op, "getspecialschedule").size());
    note("person groups", Records<PERSON_GROUP_UNIT>(op, "getpersongroup").size());
    note("leave categories", Records<LEAVE_CATEGORY_UNIT>(op, "getleavecategory").size());
    note("leave records", Records<LEAVE_RECORD_UNIT>(op, "getleaverecord", "personid=0").size());
    note("overtime records", Records<OVERTIME_RECORD_UNIT>(op, "getovertimerecord", "personid=0").size());
    note("supplementary records", Records<SUPPLE_ATTEND_UNIT>(op, "getsuppleattend", "personid=0").size());
    note("report schedules", Records<REPORT_SCHEDULE_UNIT>(op, "getreportschedule").size());
    note("recent addresses", Records<RECENT_EMAIL_ADDR_UNIT>(op, "getrecentemailaddr").size());
    return left;
}

// Deletes every row AttendanceRowsLeft counts, the records before what they
// name; each refusal fails the running test.
inline void ClearAttendance(e2e::TestOperator& op, const e2e::ServerProgram& server) {
    const auto deleted = [&](const std::string& action, const std::string& query) {
        const e2e::HttpReply r = op.Action(action, query);
        EXPECT_TRUE(r.ok) << action << "?" << query << ": " << r.body;
    };
    const std::string all = "personid=0";
    const std::vector<PERSON_SCHEDULE_UNIT> schedules = Records<PERSON_SCHEDULE_UNIT>(op, "getpersonschedule");
    if (!schedules.empty()) {
        const std::string body(reinterpret_cast<const char*>(schedules.data()),
                               schedules.size() * sizeof(PERSON_SCHEDULE_UNIT));
        EXPECT_TRUE(op.Action("setpersonschedule", "oper=2", body).ok);
    }
    for (const LEAVE_RECORD_UNIT& r : Records<LEAVE_RECORD_UNIT>(op, "getleaverecord", all))
        deleted("setleaverecord", "oper=2&id=" + std::to_string(r.id));
    for (const OVERTIME_RECORD_UNIT& r : Records<OVERTIME_RECORD_UNIT>(op, "getovertimerecord", all))
        deleted("setovertimerecord", "oper=2&id=" + std::to_string(r.id));
    for (const SUPPLE_ATTEND_UNIT& r : Records<SUPPLE_ATTEND_UNIT>(op, "getsuppleattend", all))
        deleted("setsuppleattend", "oper=2&id=" + std::to_string(r.id));
    for (const SPECIAL_SCHEDULE_UNIT& s : Records<SPECIAL_SCHEDULE_UNIT>(op, "getspecialschedule"))
        deleted("setspecialschedule", "oper=2&id=" + std::to_string(s.id));
    for (const REPORT_SCHEDULE_UNIT& r : Records<REPORT_SCHEDULE_UNIT>(op, "getreportschedule"))
        deleted("setreportschedule", "oper=2&id=" + std::to_string(r.id));
    for (const std::string& id : SqlLines(server.Sql("SystemData", "SELECT fdID FROM tbWorkShift2"))) {
        const std::string gone = op.Command(12, R"({"oper":2,"id":)" + id + "}");
        EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
    }
    for (const TIMEFRAME_UNIT& t : Records<TIMEFRAME_UNIT>(op, "gettimeframe"))
        deleted("settimeframe", "oper=2&id=" + std::to_string(t.id));
    for (const LEAVE_CATEGORY_UNIT& l : Records<LEAVE_CATEGORY_UNIT>(op, "getleavecategory"))
        deleted("setleavecategory", "oper=2&id=" + std::to_string(l.id));
    for (const PERSON_GROUP_UNIT& g : Records<PERSON_GROUP_UNIT>(op, "getpersongroup"))
        deleted("setpersongroup", "oper=2&id=" + std::to_string(g.id));
    for (const RECENT_EMAIL_ADDR_UNIT& a : Records<RECENT_EMAIL_ADDR_UNIT>(op, "getrecentemailaddr"))
        deleted("setrecentemailaddr", "oper=2&addr=" + QueryText(FieldText(a.addr)));
    if (!SqlLines(server.Sql("SystemData", "SELECT ID FROM tbPersonel")).empty()) {
        const std::string gone = op.Command(31, R"({"all":1})");
        EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
    }
}

// The ten holiday schedules written back as they were read.
inline void RestoreHolidaySchedules(e2e::TestOperator& op, const std::vector<HOLIDAY_SCHEDULE_UNIT>& kept) {
    for (const HOLIDAY_SCHEDULE_UNIT& h : kept) {
        const e2e::HttpReply r =
            op.Action("setholidayschedule", "id=" + std::to_string(h.id) + "&name=" + QueryText(FieldText(h.name)) +
                                                "&date=" + QueryText(FieldText(h.date)));
        EXPECT_TRUE(r.ok) << r.body;
    }
}

}  // namespace managertest
