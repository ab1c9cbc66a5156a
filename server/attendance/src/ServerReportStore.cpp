// The report store over KDXServer's tables.
#include "server/attendance/ServerReportStore.h"

#include "server/attendance/AttendanceTables.h"
#include "server/attendance/MailSettings.h"
#include "server/attendance/RecentEmailList.h"
#include "server/db/tables/Personel.h"

namespace {
// A get with a size query, read whole: false when it fails or holds more than limit.
template <typename Rec, typename Get>
bool ReadAll(Get get, size_t limit, std::vector<Rec>* out) {
    // The first call passes no buffer and only learns the size in bytes; the limit is checked
    // before any memory is taken for the records.
    uint32_t bytes = 0;
    if (!get(static_cast<Rec*>(nullptr), 0, &bytes)) return false;
    const size_t n = bytes / sizeof(Rec);
    if (n > limit) return false;
    out->assign(n, Rec{});
    bytes = 0;
    if (n && !get(out->data(), n, &bytes)) return false;
    // The table may have changed between the two calls. If fewer records were written than were
    // counted, the blank ones at the end are cut off; the min keeps resize from ever growing the
    // list.
    out->resize(std::min(n, size_t(bytes / sizeof(Rec))));
    return true;
}

// A get into room for capacity records; bytes counts what it wrote.
template <typename Rec, typename Get>
bool ReadInto(Get get, size_t capacity, std::vector<Rec>* out) {
    // There is no size query here: the full capacity is allocated at once and then cut down to
    // what was written, so capacity should stay modest.
    out->assign(capacity, Rec{});
    uint32_t bytes = 0;
    if (!get(out->data(), out->size(), &bytes)) return false;
    out->resize(std::min(capacity, size_t(bytes / sizeof(Rec))));
    return true;
}

// Maps the report store's calls to the table functions, which work on the server's global
// databases; the object itself holds no data. The gets are wrapped in lambdas because a plain
// function pointer would lose their default arguments, such as the database. For most lists a
// false result means a failed read or a table over its limit, but WorkShifts cuts its list short
// instead.
class SystemDataReportStore final : public ReportStore {
public:
    bool PersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>* out) override {
        // SIZE_MAX means that person schedules have no limit of their own.
        return ReadAll<PERSON_SCHEDULE_UNIT>(
            [](auto* b, size_t n, uint32_t* c) { return DbGetPersonSchedule(b, n, c); }, SIZE_MAX, out);
    }
    bool Persons(std::vector<PERSONEL_UNIT>* out) override { return LoadAllPersonel(SystemDataDb, *out); }
    bool PersonGroups(size_t limit, std::vector<PERSON_GROUP_UNIT>* out) override {
        return ReadAll<PERSON_GROUP_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetPersonGroup(b, n, c); },
                                          limit, out);
    }
    bool Supplements(size_t limit, std::vector<SUPPLE_ATTEND_UNIT>* out) override {
        return ReadAll<SUPPLE_ATTEND_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetSuppleAttend(0, b, n, c); },
                                           limit, out);
    }
    bool LeaveCategories(size_t limit, std::vector<LEAVE_CATEGORY_UNIT>* out) override {
        // One place more than the room tells a table that is too large.
        return ReadInto<LEAVE_CATEGORY_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetLeaveCategory(b, n, c); },
                                             limit + 1, out) &&
               out->size() <= limit;
    }
    bool LeaveRecords(size_t limit, std::vector<LEAVE_RECORD_UNIT>* out) override {
        return ReadAll<LEAVE_RECORD_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetLeaveRecord(0, b, n, c); },
                                          limit, out);
    }
    bool OvertimeRecords(size_t limit, std::vector<OVERTIME_RECORD_UNIT>* out) override {
        return ReadAll<OVERTIME_RECORD_UNIT>(
            [](auto* b, size_t n, uint32_t* c) { return DbGetOvertimeRecord(0, b, n, c); }, limit, out);
    }
    bool WorkShifts(size_t limit, std::vector<WORK_SHIFT_PATTERN>* out) override {
        std::vector<WorkShiftRow> rows;
        if (!DbGetWorkShifts(&rows)) return false;
        out->clear();
        for (const WorkShiftRow& w : rows) {
            // Shifts beyond the limit are dropped and the call still succeeds. The test comes
            // before the push, so a limit of 0 gives an empty list.
            if (out->size() == limit) break;
            out->push_back(MakeWorkShiftPattern(w.id, w.periodUnit, w.name, w.timeframeToDays));
        }
        return true;
    }
    bool TimeFrames(size_t limit, std::vector<TIMEFRAME_UNIT>* out) override {
        // The room is the limit itself, without the extra place used for leave categories, so a
        // result of exactly limit records is accepted.
        return ReadInto<TIMEFRAME_UNIT>([](auto* b, size_t n, uint32_t* c) { return DbGetTimeFrame(b, n, c); }, limit,
                                        out);
    }
    bool SpecialSchedules(size_t limit, std::vector<SPECIAL_SCHEDULE_UNIT>* out) override {
        return ReadAll<SPECIAL_SCHEDULE_UNIT>(
            [](auto* b, size_t n, uint32_t* c) { return DbGetSpecialSchedule(b, n, c); }, limit, out);
    }
    bool ReportSchedules(size_t limit, std::vector<REPORT_SCHEDULE_UNIT>* out) override {
        return ReadInto<REPORT_SCHEDULE_UNIT>(
            [](auto* b, size_t n, uint32_t* c) { return DbGetReportSchedule(b, n, c); }, limit, out);
    }
    bool MarkReportSent(uint32_t id, uint32_t date) override { return DbUpdateReportSendTime(id, date); }
    bool MailServer(SMTP_SERVER_UNIT* out) override { return DbGetSmtpServerForMail(out); }
    void AddRecentAddress(const std::string& address) override { RecentEmailList::Instance().Add(address); }
};
}  // namespace

ReportStore& ServerReportStore() {
    // Built on the first call, which C++ makes safe across threads, and kept until the program
    // ends, so callers may hold on to the reference.
    static SystemDataReportStore store;
    return store;
}
