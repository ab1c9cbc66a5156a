#pragma once
// What the report job and the report thread read and write outside
// themselves: the attendance tables of one report, the report schedules and
// their send dates, the mail server account and the recent e-mail
// addresses. Each server build keeps those in its own database; the engine,
// the report tables and the report thread are the same for both.
//
// What the job relies on:
// - A read gives every row of its table (no more than limit where one is
//   given) and true; false when the table cannot be read or holds more
//   rows than limit. An empty table is true with no rows, except where
//   noted.
// - Records are those of common/records/AttendanceRecords.h, with their
//   texts as the wire carries them (ANSI code page, or UTF-8 for the group
//   names).
// Threads: the report thread (the job, the mail, the send date) and the
// thread that checks the schedules; an implementation serialises its own
// database access.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "server/attendance/AttendanceEngine.h"

// An address as the recent list keeps it and the clients' 128-byte slots
// carry it: 1 to 127 bytes without CR, LF or NUL.
inline constexpr size_t kMaxMailAddressBytes = 127;
inline bool IsMailAddressEntry(std::string_view a) {
    return !a.empty() && a.size() <= kMaxMailAddressBytes && a.find_first_of(std::string_view("\r\n\0", 3)) == a.npos;
}

class ReportStore {
public:
    virtual ~ReportStore() = default;

    // ---- the inputs of one report
    virtual bool PersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>* out) = 0;
    // False when the persons cannot be read (the tables then have no person rows).
    virtual bool Persons(std::vector<PERSONEL_UNIT>* out) = 0;
    virtual bool PersonGroups(size_t limit, std::vector<PERSON_GROUP_UNIT>* out) = 0;
    virtual bool Supplements(size_t limit, std::vector<SUPPLE_ATTEND_UNIT>* out) = 0;
    virtual bool LeaveCategories(size_t limit, std::vector<LEAVE_CATEGORY_UNIT>* out) = 0;
    virtual bool LeaveRecords(size_t limit, std::vector<LEAVE_RECORD_UNIT>* out) = 0;
    virtual bool OvertimeRecords(size_t limit, std::vector<OVERTIME_RECORD_UNIT>* out) = 0;
    // At most limit shifts, as the engine's patterns; false when none can be read.
    virtual bool WorkShifts(size_t limit, std::vector<WORK_SHIFT_PATTERN>* out) = 0;
    // At most limit frames.
    virtual bool TimeFrames(size_t limit, std::vector<TIMEFRAME_UNIT>* out) = 0;
    virtual bool SpecialSchedules(size_t limit, std::vector<SPECIAL_SCHEDULE_UNIT>* out) = 0;
    // False where person rows carry no group (the older tables): a report
    // then takes every person, whatever its staff group.
    virtual bool PersonsInGroups() const { return true; }

    // ---- schedules and mail
    // The report schedules in id order, at most limit.
    virtual bool ReportSchedules(size_t limit, std::vector<REPORT_SCHEDULE_UNIT>* out) = 0;
    // The schedule was mailed for date (yyyymmdd); false when it cannot be stored.
    virtual bool MarkReportSent(uint32_t id, uint32_t date) = 0;
    // The mail server account with its password (for the mail only).
    virtual bool MailServer(SMTP_SERVER_UNIT* out) = 0;
    // A receiver that got a report joins the recent addresses (once).
    virtual void AddRecentAddress(const std::string& address) = 0;
};
