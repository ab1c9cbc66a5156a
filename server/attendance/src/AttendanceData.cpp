// The attendance codes of the data callback.
//
// Sections: helpers / holidays and time frames / schedules and groups /
//           supplementary attendance, leave, overtime / lock time and mail /
//           card, holiday and report schedules / the table
#include "server/attendance/AttendanceData.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "platform/base/codepage.h"
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/MailSettings.h"
#include "server/db/AdoDatabase.h"
#include "server/protocol/CommandDispatch.h"

namespace {

// ---- helpers -----------------------------------------------------------------------------

// The library's buffers (records) for the one-step gets.
constexpr size_t kHolidayRoom = 366;
constexpr size_t kTimeFrameRoom = 100;
constexpr size_t kPersonGroupRoom = 100;
constexpr size_t kLeaveCategoryRoom = 32;
constexpr size_t kCardScheduleRoom = 10;
constexpr size_t kReportScheduleRoom = 10;

// What the size query of each two-step get answered on this thread: the
// fill that follows it (the library's buffer of that size) never writes
// more, though rows may have come since.
thread_local std::array<uint32_t, 64> t_sizeAnswered{};

// SetAttendanceDataHost replaces it as a whole. An unset db falls back to SystemDataDb and an
// unset logOperation to LogClientOperation. No lock guards it, so it has to be set before handlers
// run on other threads.
AttendanceDataHost g_host;

// Looks at the host again on each call, so a new host takes effect with the next request. The
// reference must not be kept across a change of host.
CAdoDatabase& Db() { return g_host.db ? *g_host.db : SystemDataDb; }

void LogOperation(int operation, const wchar_t* detail) {
    if (g_host.logOperation)
        g_host.logOperation(operation, detail);
    else
        LogClientOperation(operation, detail);
}

// get(buffer, capacity, &bytes): null buffer for the size query.
template <typename Rec, typename Get>
void TwoStepGet(int code, void* data, int* out, Get get) {
    // Starts at 0, so that a getter which succeeds without setting it still gives a defined
    // answer.
    uint32_t bytes = 0;
    // The stored answer is in bytes and the getter's room in records: a size query answered with
    // three records' bytes gives the fill room for 3, even if a fourth row was added between the
    // two calls. A fill with no size query before it on this thread gets room for 0 records.
    const BOOL ok = get(static_cast<Rec*>(data), data ? t_sizeAnswered[size_t(code)] / sizeof(Rec) : 0, &bytes);
    // A fill takes the room of the size query just before it, once.
    t_sizeAnswered[size_t(code)] = !data && ok ? bytes : 0;
    *out = ok ? int(bytes) : 0;
}

template <typename Rec>
void OneStepGet(void* data, int* out, size_t room, BOOL (*get)(Rec*, size_t, uint32_t*, CAdoDatabase&)) {
    // *out carries the getter's count, where TwoStepGet answers bytes. A null buffer and a failed
    // get both answer 0, so the caller can't tell a failure from an empty table.
    uint32_t count = 0;
    *out = data && get(static_cast<Rec*>(data), room, &count, Db()) ? int(count) : 0;
}

// A log detail from a record text: empty when it has more than maxChars.
std::wstring Detail(const char* field, size_t size, UINT codePage, size_t maxChars) {
    // strnlen stops at the array's end, so a text that fills its field without a closing zero is
    // not read past it.
    const std::wstring w = kdx::ToWide(std::string_view(field, strnlen(field, size)), codePage);
    // The limit counts characters after the conversion, not bytes: a UTF-8 text of 90 bytes made
    // of 30 three-byte characters passes a limit of 63. A longer text is dropped whole, not cut.
    return w.size() <= maxChars ? w : std::wstring();
}

// The shape the table setters have in common: record, the request's value, database. A setter with
// another signature, such as DbSetHoliday, which takes its record by reference, needs a handler of
// its own.
template <typename Rec>
using SetFn = BOOL (*)(const Rec*, int, CAdoDatabase&);

// The request's value goes to the table function unread; what it selects is that function's
// matter.
template <typename Rec>
void Set(int value, void* data, int* out, SetFn<Rec> set) {
    *out = data && set(static_cast<const Rec*>(data), value, Db()) ? 1 : 0;
}

// A set that writes its operation-log row when it changed something.
template <typename Rec>
void SetLogged(int value, void* data, int* out, SetFn<Rec> set, int operation) {
    // Set has to come first: it writes the *out that the next line tests.
    Set(value, data, out, set);
    // A setter that fails, or a request without data, leaves no row.
    if (*out == 1) LogOperation(operation, L"");
}
// The same with the record's text as the row's detail.
template <typename Rec, size_t N>
void SetLogged(int value, void* data, int* out, SetFn<Rec> set, int operation, const char (Rec::*text)[N],
               UINT codePage, size_t maxChars) {
    // As above, this fills *out before the log test.
    Set(value, data, out, set);
    // data may be read here without a null check, because Set answers 1 only when data was there.
    if (*out == 1) LogOperation(operation, Detail(static_cast<const Rec*>(data)->*text, N, codePage, maxChars).c_str());
}

// ---- holidays and time frames ------------------------------------------------------------

void SetHoliday(int value, void* data, int* out) {
    *out = data && DbSetHoliday(*static_cast<const HOLIDAY_UNIT*>(data), value, Db()) ? 1 : 0;
}
void GetHoliday(int value, void* data, int* out) {
    // Not a OneStepGet, because this getter also takes the request's value and its result is
    // answered as a byte count.
    uint32_t bytes = 0;
    *out = data && DbGetHoliday(value, static_cast<HOLIDAY_UNIT*>(data), kHolidayRoom, &bytes, Db()) ? int(bytes) : 0;
}
void GetTimeFrame(int, void* data, int* out) { OneStepGet(data, out, kTimeFrameRoom, DbGetTimeFrame); }
void SetTimeFrame(int value, void* data, int* out) {
    // The name is converted from the system's ANSI code page for the log; a name of more than 63
    // characters gives a row with an empty detail.
    SetLogged(value, data, out, DbSetTimeFrame, kOpTimeFrameWritten, &TIMEFRAME_UNIT::name, CP_ACP, 63);
}

// ---- schedules and groups ------------------------------------------------------------------

void GetPersonSchedule(int, void* data, int* out) {
    // The code passed here picks the slot in t_sizeAnswered, so it must be the same code this
    // handler has in kRows and no other handler's.
    TwoStepGet<PERSON_SCHEDULE_UNIT>(NQEG_DATA_GET_PERSON_SCHEDULE, data, out,
                                     [](auto* b, size_t n, uint32_t* c) { return DbGetPersonSchedule(b, n, c, Db()); });
}
// *out on entry: the byte length of the records; a partial record at the end is ignored.
void SetPersonSchedule(int value, void* data, int* out) {
    // *out is input here and must be read before the answer overwrites it. Null data or a length
    // of 0 or less gives no records, and the empty list still goes to the table function.
    const size_t n = data && *out > 0 ? size_t(*out) / sizeof(PERSON_SCHEDULE_UNIT) : 0;
    // The records are copied into a vector of their own, so the table function gets aligned
    // records whatever the address of the request's buffer.
    std::vector<PERSON_SCHEDULE_UNIT> records(n);
    // The test keeps memcpy from being handed the null pointers that an empty vector or a request
    // without data may give.
    if (n) std::memcpy(records.data(), data, n * sizeof(PERSON_SCHEDULE_UNIT));
    *out = DbSetPersonSchedules(records, value, Db()) ? 1 : 0;
    // Logged in every case: the request reached the table.
    LogOperation(kOpPersonSchedulesWritten, L"");
}
void GetPersonGroup(int, void* data, int* out) { OneStepGet(data, out, kPersonGroupRoom, DbGetPersonGroup); }
void SetPersonGroup(int value, void* data, int* out) {
    // Unlike the time frame and leave category names, the group's name is read as UTF-8. A wrong
    // code page here would garble the log row only, not the table.
    SetLogged(value, data, out, DbSetPersonGroup, kOpPersonGroupWritten, &PERSON_GROUP_UNIT::name, CP_UTF8, 63);
}

// ---- supplementary attendance, leave, overtime ------------------------------------------------

void GetSuppleAttend(int value, void* data, int* out) {
    // The room is remembered per code, not per value, so a fill should carry the same value as its
    // size query. With another value the getter works with the room measured for other rows.
    TwoStepGet<SUPPLE_ATTEND_UNIT>(NQEG_DATA_GET_SUPPLE_ATTEND, data, out, [value](auto* b, size_t n, uint32_t* c) {
        return DbGetSuppleAttend(value, b, n, c, Db());
    });
}
void SetSuppleAttend(int value, void* data, int* out) {
    // This record and the leave record are logged without a detail; the sets that name a text
    // member put that text in the row.
    SetLogged(value, data, out, DbSetSuppleAttend, kOpSuppleAttendWritten);
}
void GetLeaveCategory(int, void* data, int* out) { OneStepGet(data, out, kLeaveCategoryRoom, DbGetLeaveCategory); }
void SetLeaveCategory(int value, void* data, int* out) {
    SetLogged(value, data, out, DbSetLeaveCategory, kOpLeaveCategoryWritten, &LEAVE_CATEGORY_UNIT::name, CP_ACP, 31);
}
void GetLeaveRecord(int value, void* data, int* out) {
    TwoStepGet<LEAVE_RECORD_UNIT>(NQEG_DATA_GET_LEAVE_RECORD, data, out, [value](auto* b, size_t n, uint32_t* c) {
        return DbGetLeaveRecord(value, b, n, c, Db());
    });
}
void SetLeaveRecord(int value, void* data, int* out) {
    SetLogged(value, data, out, DbSetLeaveRecord, kOpLeaveRecordWritten);
}
void GetSpecialSchedule(int, void* data, int* out) {
    TwoStepGet<SPECIAL_SCHEDULE_UNIT>(NQEG_DATA_GET_SPECIAL_SCHEDULE, data, out, [](auto* b, size_t n, uint32_t* c) {
        return DbGetSpecialSchedule(b, n, c, Db());
    });
}
void SetSpecialSchedule(int value, void* data, int* out) {
    // The remark serves as the log detail, up to 127 characters.
    SetLogged(value, data, out, DbSetSpecialSchedule, kOpSpecialScheduleWritten, &SPECIAL_SCHEDULE_UNIT::remark, CP_ACP,
              127);
}
void GetOvertimeRecord(int value, void* data, int* out) {
    TwoStepGet<OVERTIME_RECORD_UNIT>(NQEG_DATA_GET_OVERTIME_RECORD, data, out, [value](auto* b, size_t n, uint32_t* c) {
        return DbGetOvertimeRecord(value, b, n, c, Db());
    });
}
void SetOvertimeRecord(int value, void* data, int* out) {
    SetLogged(value, data, out, DbSetOvertimeRecord, kOpOvertimeWritten, &OVERTIME_RECORD_UNIT::remark, CP_ACP, 127);
}

// ---- lock time and mail --------------------------------------------------------------------

void SetLoginDuration(int value, void*, int* out) {
    *out = DbSetLoginDuration(uint32_t(value), Db()) ? 1 : 0;
    // The running library gets the value whatever the table write answered; *out speaks for the
    // table alone.
    NQEGSetLoginDuration(value);
}
void GetLoginDuration(int, void* data, int* out) {
    // The value starts from the caller's four bytes and is copied back even when the get fails.
    // memcpy is used because the buffer is untyped and need not be aligned for a uint32_t.
    uint32_t lockTime = 0;
    if (data) std::memcpy(&lockTime, data, 4);
    *out = data && DbGetLoginDuration(&lockTime, Db()) ? 1 : 0;
    // Written back after *out is settled; data must have room for four bytes.
    if (data) std::memcpy(data, &lockTime, 4);
}
// Clients get every setting but the password.
void GetSmtpServer(int, void* data, int* out) {
    *out = data && DbGetSmtpServerInfo(static_cast<SMTP_SERVER_UNIT*>(data), Db()) ? 1 : 0;
}
// The value is not used, and the handler writes no operation-log row itself; the schedule sets of
// the next section don't either.
void SetSmtpServer(int, void* data, int* out) {
    *out = data && DbSetSmtpServerInfo(*static_cast<const SMTP_SERVER_UNIT*>(data), Db()) ? 1 : 0;
}

// ---- card, holiday and report schedules ------------------------------------------------------

void SetHolidaySchedule(int, void* data, int* out) {
    *out = data && DbSetHolidaySchedule(*static_cast<const HOLIDAY_SCHEDULE_UNIT*>(data), Db()) ? 1 : 0;
}
// Shares its room of 10 records with the valid card schedule; a change of kCardScheduleRoom
// affects both gets.
void GetHolidaySchedule(int, void* data, int* out) { OneStepGet(data, out, kCardScheduleRoom, DbGetHolidaySchedule); }
void SetValidCardSchedule(int, void* data, int* out) {
    *out = data && DbSetValidCardSchedule(*static_cast<const VALID_CARD_SCHEDULE_UNIT*>(data), Db()) ? 1 : 0;
}
void GetValidCardSchedule(int, void* data, int* out) {
    OneStepGet(data, out, kCardScheduleRoom, DbGetValidCardSchedule);
}
// The record is passed as non-const, unlike in the other sets, so the table function can write to
// it and the request's buffer must be writable.
void SetReportSchedule(int value, void* data, int* out) {
    *out = data && DbSetReportSchedule(static_cast<REPORT_SCHEDULE_UNIT*>(data), value, Db()) ? 1 : 0;
}
void GetReportSchedule(int, void* data, int* out) { OneStepGet(data, out, kReportScheduleRoom, DbGetReportSchedule); }

// ---- the table -------------------------------------------------------------------------------

// Every handler's result is 1: the library reads the answer from *out.
template <void (*Handler)(int, void*, int*)>
int Served(int value, void* data, int* out) {
    // The handler is a template argument, so each row of kRows holds a plain function pointer of
    // the type the dispatch table wants.
    Handler(value, data, out);
    // A failure therefore shows only as 0 in *out, never in the return value.
    return 1;
}

constexpr int kAttendance = RIGHT_ATTENDANCE;
// Carried by the gets that return records of single persons: schedules, supplementary attendance,
// leave and overtime.
constexpr int kPeopleData = RIGHT_ATTENDANCE | RIGHT_PERSONNEL;

// One row for each code: the code, its handler and the rights it asks for. A new get that returns
// records of single persons should take kPeopleData; the gets under RIGHT_NONE serve settings and
// lists that hold no such records.
const DataCodeRow kRows[] = {
    {NQEG_DATA_SET_HOLIDAY, Served<SetHoliday>, kAttendance},
    {NQEG_DATA_GET_HOLIDAY, Served<GetHoliday>, RIGHT_NONE},
    {NQEG_DATA_GET_TIME_FRAME, Served<GetTimeFrame>, RIGHT_NONE},
    {NQEG_DATA_SET_TIME_FRAME, Served<SetTimeFrame>, kAttendance},
    {NQEG_DATA_GET_PERSON_SCHEDULE, Served<GetPersonSchedule>, kPeopleData},
    {NQEG_DATA_SET_PERSON_SCHEDULE, Served<SetPersonSchedule>, kAttendance},
    {NQEG_DATA_GET_PERSON_GROUP, Served<GetPersonGroup>, RIGHT_NONE},
    {NQEG_DATA_SET_PERSON_GROUP, Served<SetPersonGroup>, RIGHT_PERSONNEL},
    {NQEG_DATA_GET_SUPPLE_ATTEND, Served<GetSuppleAttend>, kPeopleData},
    {NQEG_DATA_SET_SUPPLE_ATTEND, Served<SetSuppleAttend>, kAttendance},
    {NQEG_DATA_SET_LOGIN_DURATION, Served<SetLoginDuration>, RIGHT_ADMIN},
    {NQEG_DATA_GET_LOGIN_DURATION, Served<GetLoginDuration>, RIGHT_NONE},
    {NQEG_DATA_GET_LEAVE_CATEGORY, Served<GetLeaveCategory>, RIGHT_NONE},
    {NQEG_DATA_SET_LEAVE_CATEGORY, Served<SetLeaveCategory>, kAttendance},
    {NQEG_DATA_GET_LEAVE_RECORD, Served<GetLeaveRecord>, kPeopleData},
    {NQEG_DATA_SET_LEAVE_RECORD, Served<SetLeaveRecord>, kAttendance},
    {NQEG_DATA_GET_SPECIAL_SCHEDULE, Served<GetSpecialSchedule>, RIGHT_NONE},
    {NQEG_DATA_SET_SPECIAL_SCHEDULE, Served<SetSpecialSchedule>, kAttendance},
    {NQEG_DATA_GET_OVERTIME_RECORD, Served<GetOvertimeRecord>, kPeopleData},
    {NQEG_DATA_SET_OVERTIME_RECORD, Served<SetOvertimeRecord>, kAttendance},
    {NQEG_DATA_GET_SMTP_SERVER, Served<GetSmtpServer>, kAttendance},
    {NQEG_DATA_SET_SMTP_SERVER, Served<SetSmtpServer>, kAttendance},
    {NQEG_DATA_SET_HOLIDAY_SCHEDULE, Served<SetHolidaySchedule>, kAttendance},
    {NQEG_DATA_GET_HOLIDAY_SCHEDULE, Served<GetHolidaySchedule>, RIGHT_NONE},
    {NQEG_DATA_SET_VALID_CARD_SCHEDULE, Served<SetValidCardSchedule>, kAttendance},
    {NQEG_DATA_GET_VALID_CARD_SCHEDULE, Served<GetValidCardSchedule>, RIGHT_NONE},
    {NQEG_DATA_SET_REPORT_SCHEDULE, Served<SetReportSchedule>, kAttendance},
    {NQEG_DATA_GET_REPORT_SCHEDULE, Served<GetReportSchedule>, kAttendance},
};
// The array's operator[] checks nothing, so a two-step code of 64 or more would write outside
// t_sizeAnswered. The check names one code only: a new two-step code above it has to be checked
// here instead.
static_assert(NQEG_DATA_GET_REPORT_SCHEDULE < int(std::tuple_size_v<decltype(t_sizeAnswered)>));

}  // namespace

// The span points at a table of static lifetime, so it stays valid for the whole process.
std::span<const DataCodeRow> AttendanceDataCodes() { return kRows; }

void RegisterAttendanceDataCodes() { RegisterDataHandlers(kRows); }

// Passing a default-made host brings back the process's own database and log.
void SetAttendanceDataHost(AttendanceDataHost host) { g_host = std::move(host); }

// Gives other code the same database the handlers work on, host override included.
CAdoDatabase& AttendanceDb() { return Db(); }
