// The typed server actions on the attendance and schedule tables: gets of
// record arrays (into the caller's buffer or a block made for the caller)
// and sets that send one record's fields as keys.
//
// Sections: buffer gets / allocated gets / sets
#include "common/records/AttendanceRecords.h"
#include "netclient/NQNetClient.h"
#include "netclient/command/ManagerCalls.h"

using namespace netclient::manager;

namespace {
// The most the server sends for each buffer get: what the plain forms (with
// no capacity of their own) assume the caller's buffer holds.
constexpr int kTimeFrameBytes = 100 * sizeof(TIMEFRAME_UNIT);
// The plain form cannot check this against the real buffer, so a caller with less room must use
// the Ex form and pass its own capacity.
constexpr int kPersonGroupBytes = 100 * sizeof(PERSON_GROUP_UNIT);
constexpr int kLeaveCategoryBytes = 32 * sizeof(LEAVE_CATEGORY_UNIT);
// One record for each day of a leap year.
constexpr int kHolidayBytes = 366 * sizeof(HOLIDAY_UNIT);
constexpr int kHolidayScheduleBytes = 10 * sizeof(HOLIDAY_SCHEDULE_UNIT);
constexpr int kValidCardScheduleBytes = 10 * sizeof(VALID_CARD_SCHEDULE_UNIT);
constexpr int kReportScheduleBytes = 10 * sizeof(REPORT_SCHEDULE_UNIT);
constexpr int kRecentAddressBytes = 100 * sizeof(RECENT_EMAIL_ADDR_UNIT);

constexpr Timeouts kGetTimeouts = kTimeouts3s;
constexpr Timeouts kSetTimeouts = kTimeouts3s;
// For the person schedule, the one set here that sends its records as a request body. The third
// value is twenty times the other two.
constexpr Timeouts kScheduleSetTimeouts{3000, 3000, 60000};

// Common path of the gets that fill a caller's buffer. length may be null, as the SMTP get shows;
// buffer is handed on unchecked.
int Get(const char* host, int port, const char* cookie, const RequestLine& line, char* buffer, int capacity,
        int* length) {
    // Must come before the cast below: -1 as size_t would be an enormous capacity.
    if (capacity < 0) return kTransferFailed;
    return BufferGet(host, port, cookie, line, kGetTimeouts, {buffer, size_t(capacity), length}, BodyLimit::kWhole);
}

// For sets whose whole record fits in the request line. The result is that of StatusRequest, with
// no body sent and no reply text handed back.
int Set(const char* host, int port, const char* cookie, const RequestLine& line) {
    return StatusRequest(host, port, cookie, line, kSetTimeouts);
}
}  // namespace

// ---- buffer gets ------------------------------------------------------------------------------------

#define NQNET_BUFFER_GET(Name, action, plainCapacity)                                                               \
    extern "C" NQNET_API int NQNET_EGServer##Name##Ex(const char* host, int port, const char* cookie, char* buffer, \
                                                      int capacity, int* length) {                                  \
        return Get(host, port, cookie, RequestLine(action), buffer, capacity, length);                              \
    }                                                                                                               \
    extern "C" NQNET_API int NQNET_EGServer##Name(const char* host, int port, const char* cookie, char* buffer,     \
                                                  int* length) {                                                    \
        return Get(host, port, cookie, RequestLine(action), buffer, plainCapacity, length);                         \
    }

// Each use defines two exported functions, here NQNET_EGServerGetTimeFrameEx, which takes the
// caller's capacity, and NQNET_EGServerGetTimeFrame, which assumes the constant. The exported
// names are put together by the macro, so a search for a full name will not find its definition.
NQNET_BUFFER_GET(GetTimeFrame, "gettimeframe", kTimeFrameBytes)
NQNET_BUFFER_GET(GetPersonGroup, "getpersongroup", kPersonGroupBytes)
NQNET_BUFFER_GET(GetLeaveCategory, "getleavecategory", kLeaveCategoryBytes)
NQNET_BUFFER_GET(GetHolidaySchedule, "getholidayschedule", kHolidayScheduleBytes)
NQNET_BUFFER_GET(GetValidCardSchedule, "getvalidcardschedule", kValidCardScheduleBytes)
NQNET_BUFFER_GET(GetReportSchedule, "getreportschedule", kReportScheduleBytes)
NQNET_BUFFER_GET(GetRecentEmailAddr, "getrecentemailaddr", kRecentAddressBytes)
#undef NQNET_BUFFER_GET

extern "C" NQNET_API int NQNET_EGServerGetHolidayEx(const char* host, int port, const char* cookie, int year,
                                                    char* buffer, int capacity, int* length) {
    // Written out and not made by the macro, because the request carries a year as well.
    return Get(host, port, cookie, RequestLine("getholiday").Int("year", year), buffer, capacity, length);
}

extern "C" NQNET_API int NQNET_EGServerGetHoliday(const char* host, int port, const char* cookie, int year,
                                                  char* buffer, int* length) {
    // Goes through the Ex form, so action and key are written once. The buffer must hold 366
    // records.
    return NQNET_EGServerGetHolidayEx(host, port, cookie, year, buffer, kHolidayBytes, length);
}

extern "C" NQNET_API int NQNET_EGServerGetSmtpServerInfo(const char* host, int port, const char* cookie,
                                                         SMTP_SERVER_UNIT* out) {
    // A single record is read straight into the caller's struct, so its memory layout has to be
    // that of the reply. A null out is passed on with capacity 0, and no length is reported to the
    // caller.
    return Get(host, port, cookie, RequestLine("getsmtpserverinfo"), reinterpret_cast<char*>(out),
               out ? int(sizeof *out) : 0, nullptr);
}

// ---- allocated gets ----------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerGetPersonSchedule(const char* host, int port, const char* cookie, char** body,
                                                         int* length) {
    // No capacity is involved: body receives a block made for the reply, so the number of records
    // is not fixed by a constant here as it is for the buffer gets.
    return AllocatedGet(host, port, cookie, RequestLine("getpersonschedule"), kGetTimeouts, body, length);
}

extern "C" NQNET_API int NQNET_EGServerGetSpecialSchedule(const char* host, int port, const char* cookie, char** body,
                                                          int* length) {
    return AllocatedGet(host, port, cookie, RequestLine("getspecialschedule"), kGetTimeouts, body, length);
}

extern "C" NQNET_API int NQNET_EGServerGetLeaveRecord(const char* host, int port, const char* cookie, int personId,
                                                      char** body, int* length) {
    // personId goes out as given; no value, 0 and negatives included, is turned away here.
    return AllocatedGet(host, port, cookie, RequestLine("getleaverecord").Int("personid", personId), kGetTimeouts, body,
                        length);
}

extern "C" NQNET_API int NQNET_EGServerGetOvertimeRecord(const char* host, int port, const char* cookie, int personId,
                                                         char** body, int* length) {
    // Differs from the leave record get only in its action, so the block that comes back must be
    // read as overtime records.
    return AllocatedGet(host, port, cookie, RequestLine("getovertimerecord").Int("personid", personId), kGetTimeouts,
                        body, length);
}

extern "C" NQNET_API int NQNET_EGServerGetSuppleAttend(const char* host, int port, const char* cookie, int personId,
                                                       char** body, int* length) {
    return AllocatedGet(host, port, cookie, RequestLine("getsuppleattend").Int("personid", personId), kGetTimeouts,
                        body, length);
}

// ---- sets ----------------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerSetTimeFrame(const char* host, int port, const char* cookie,
                                                    const TIMEFRAME_UNIT* t, int oper) {
    // The fields are read while the request line is built, so a null record has to be caught
    // first. Nothing is sent then, yet the code returned is the one for a failed transfer, and a
    // caller cannot tell the two apart. The other sets that take a record check it the same way.
    if (!t) return kTransferFailed;
    // Each chained call adds one key. The key strings go out as written, so renaming a struct
    // member must leave its key unchanged. oper is passed on unchecked.
    return Set(host, port, cookie,
               RequestLine("settimeframe")
                   .Int("oper", oper)
                   .Int("id", t->id)
                   .Field("name", t->name)
                   .Int("startcheckin", t->startcheckin)
                   .Int("checkin", t->checkin)
                   .Int("endcheckin", t->endcheckin)
                   .Int("delayallow", t->delayallow)
                   .Int("startcheckout", t->startcheckout)
                   .Int("checkout", t->checkout)
                   .Int("endcheckout", t->endcheckout)
                   .Int("earlyallow", t->earlyallow));
}

extern "C" NQNET_API int NQNET_EGServerSetPersonGroup(const char* host, int port, const char* cookie,
                                                      const PERSON_GROUP_UNIT* g, int oper) {
    if (!g) return kTransferFailed;
    // The server reads the name up to the CR LF behind it.
    return Set(host, port, cookie,
               RequestLine("setpersongroup")
                   .Int("oper", oper)
                   .Int("id", g->id)
                   .Field("name", g->name)
                   .Literal("\r\n")
                   .Int("parentid", g->parentid)
                   .Int("schid", g->schid));
}

// Unlike the other sets, this one sends an array. The records travel as raw bytes in the body, and
// only oper is a key, so the memory layout of PERSON_SCHEDULE_UNIT is the format sent.
extern "C" NQNET_API int NQNET_EGServerSetPersonSchedule(const char* host, int port, const char* cookie,
                                                         const PERSON_SCHEDULE_UNIT* records, int count, int oper) {
    // Dividing the limit avoids an overflow that multiplying count could cause. If the limit were
    // 1000 bytes and a record 12, 83 records would pass and 84 be refused. The sign is tested
    // first, so the cast to size_t is exact. Null records are accepted only with a count of 0.
    if (count < 0 || (count > 0 && !records) || size_t(count) > size_t(kMaxAllocatedBody) / sizeof *records)
        return kTransferFailed;
    // The length is given explicitly because binary records may contain zero bytes, which would
    // end a C string early. A count of 0 makes an empty body.
    const std::string body(reinterpret_cast<const char*>(records), size_t(count) * sizeof *records);
    std::string reply;
    const int r = Request(host, port, cookie, RequestLine("setpersonschedule").Int("oper", oper), kScheduleSetTimeouts,
                          reply, body);
    // The reply is looked at only if the transfer worked; otherwise the transfer's own error is
    // returned unchanged.
    return r != kOk ? r : StatusResult(reply);
}

extern "C" NQNET_API int NQNET_EGServerSetSpecialSchedule(const char* host, int port, const char* cookie,
                                                          const SPECIAL_SCHEDULE_UNIT* s, int oper) {
    if (!s) return kTransferFailed;
    // The record's numbers are sent as they are: stime is not compared with etime, nor is
    // timeframe looked up, before the request goes out.
    return Set(host, port, cookie,
               RequestLine("setspecialschedule")
                   .Int("oper", oper)
                   .Int("id", s->id)
                   .Int("stime", s->stime)
                   .Int("etime", s->etime)
                   .Int("timeframe", s->timeframe)
                   .Field("remark", s->remark));
}

extern "C" NQNET_API int NQNET_EGServerSetLeaveCategory(const char* host, int port, const char* cookie,
                                                        const LEAVE_CATEGORY_UNIT* l, int oper) {
    if (!l) return kTransferFailed;
    // minunit is the one value in these sets sent through Float1; passing it to Int would lose its
    // fraction.
    return Set(host, port, cookie,
               RequestLine("setleavecategory")
                   .Int("oper", oper)
                   .Int("id", l->id)
                   .Field("name", l->name)
                   .Float1("minunit", l->minunit)
                   .Int("unittype", l->unittype)
                   .Int("rounding", l->rounding)
                   .Field("notation", l->notation)
                   .Field("remark", l->remark));
}

extern "C" NQNET_API int NQNET_EGServerSetLeaveRecord(const char* host, int port, const char* cookie,
                                                      const LEAVE_RECORD_UNIT* l, int oper) {
    if (!l) return kTransferFailed;
    // The casts to int8_t fix how a one-byte state is written as a number: a byte of 0xFF is sent
    // as -1, not 255, whether or not the member's type is signed. The key leavecategroyid is
    // spelled like its member and has to be kept that way when either is edited.
    return Set(host, port, cookie,
               RequestLine("setleaverecord")
                   .Int("oper", oper)
                   .Int("id", l->id)
                   .Int("personid", l->personid)
                   .Int("sdate", l->sdate)
                   .Int("stime", l->stime)
                   .Int("edate", l->edate)
                   .Int("etime", l->etime)
                   .Int("cdate", l->cdate)
                   .Int("ctime", l->ctime)
                   .Int("leavecategroyid", l->leavecategroyid)
                   .Field("askreason", l->askreason)
                   .Int("approvalstate", int8_t(l->approvalstate))
                   .Field("approvalreason", l->approvalreason)
                   .Field("remark", l->remark));
}

extern "C" NQNET_API int NQNET_EGServerSetOvertimeRecord(const char* host, int port, const char* cookie,
                                                         const OVERTIME_RECORD_UNIT* o, int oper) {
    if (!o) return kTransferFailed;
    // Both type and approvalstate are one-byte values sent as signed numbers, as in the leave
    // record. The two date and time pairs, and cdate with ctime, are passed on without a check of
    // their order.
    return Set(host, port, cookie,
               RequestLine("setovertimerecord")
                   .Int("oper", oper)
                   .Int("id", o->id)
                   .Int("personid", o->personid)
                   .Int("sdate", o->sdate)
                   .Int("stime", o->stime)
                   .Int("edate", o->edate)
                   .Int("etime", o->etime)
                   .Int("cdate", o->cdate)
                   .Int("ctime", o->ctime)
                   .Int("type", int8_t(o->type))
                   .Field("reason", o->reason)
                   .Int("approvalstate", int8_t(o->approvalstate))
                   .Field("approvalreason", o->approvalreason)
                   .Field("remark", o->remark));
}

extern "C" NQNET_API int NQNET_EGServerSetSuppleAttend(const char* host, int port, const char* cookie,
                                                       const SUPPLE_ATTEND_UNIT* s, int oper) {
    if (!s) return kTransferFailed;
    // Here one date stands where leave and overtime records have a start and an end. supplestate
    // and approvalstate are separate signed bytes, each followed by its own reason text.
    return Set(host, port, cookie,
               RequestLine("setsuppleattend")
                   .Int("oper", oper)
                   .Int("id", s->id)
                   .Int("personid", s->personid)
                   .Int("date", s->date)
                   .Int("supplestate", int8_t(s->supplestate))
                   .Field("supplereason", s->supplereason)
                   .Int("approvalstate", int8_t(s->approvalstate))
                   .Field("approvalreason", s->approvalreason)
                   .Field("remark", s->remark));
}

extern "C" NQNET_API int NQNET_EGServerSetHoliday(const char* host, int port, const char* cookie, const HOLIDAY_UNIT* h,
                                                  int oper) {
    if (!h) return kTransferFailed;
    // The cast is needed because remark is not declared as plain char, while strnlen and Bytes
    // work on char pointers.
    const char* remark = reinterpret_cast<const char*>(h->remark);
    // strnlen stops at the array's end, so a remark that fills the whole array without a
    // terminating zero is sent complete and nothing behind it is read. A shorter one ends at its
    // zero: "New Year" gives 8 bytes. The date goes as three separate numbers, and no check is
    // made that such a day exists.
    return Set(host, port, cookie,
               RequestLine("setholiday")
                   .Int("oper", oper)
                   .Int("year", h->year)
                   .Int("month", h->month)
                   .Int("day", h->day)
                   .Bytes("remark", remark, strnlen(remark, sizeof h->remark)));
}

// Takes no oper, unlike most sets here: the request names the entry by id and gives its new name
// and date, with no way to ask for another operation.
extern "C" NQNET_API int NQNET_EGServerSetHolidaySchedule(const char* host, int port, const char* cookie,
                                                          const HOLIDAY_SCHEDULE_UNIT* h) {
    if (!h) return kTransferFailed;
    return Set(host, port, cookie,
               RequestLine("setholidayschedule").Int("id", h->id).Field("name", h->name).Field("date", h->date));
}

extern "C" NQNET_API int NQNET_EGServerSetValidCardSchedule(const char* host, int port, const char* cookie,
                                                            const VALID_CARD_SCHEDULE_UNIT* v) {
    if (!v) return kTransferFailed;
    // Also without oper. holidayid is sent as a bare number, and whether such a holiday entry
    // exists is not checked on this side.
    return Set(host, port, cookie,
               RequestLine("setvalidcardschedule")
                   .Int("id", v->id)
                   .Field("name", v->name)
                   .Field("datetime", v->datetime)
                   .Int("holidayid", v->holidayid));
}

extern "C" NQNET_API int NQNET_EGServerSetReportSchedule(const char* host, int port, const char* cookie,
                                                         const REPORT_SCHEDULE_UNIT* r, int oper) {
    if (!r) return kTransferFailed;
    // timeframetype is narrowed to a signed byte first, while reporttype goes out at its full
    // value. All the mail texts travel in the request line too, since Set has no body.
    return Set(host, port, cookie,
               RequestLine("setreportschedule")
                   .Int("oper", oper)
                   .Int("id", r->id)
                   .Field("name", r->name)
                   .Int("sendtime", r->sendtime)
                   .Int("timeframetype", int8_t(r->timeframetype))
                   .Int("staffgroup", r->staffgroup)
                   .Field("mail", r->mail)
                   .Int("reporttype", r->reporttype)
                   .Field("mailsub", r->mailsub)
                   .Field("mailtext", r->mailtext));
}

extern "C" NQNET_API int NQNET_EGServerSetRecentEmailAddr(const char* host, int port, const char* cookie,
                                                          const char* address, int oper) {
    // The one set that takes a plain string and not a record, so there is no null check here and
    // address is handed to Text as it came. oper follows the address, where the record sets put it
    // first.
    return Set(host, port, cookie, RequestLine("setrecentemailaddr").Text("addr", address).Int("oper", oper));
}

// Sends the same struct that the SMTP get fills, so a caller can read the settings, change a
// member and send them back. There is neither id nor oper, because the struct describes a single
// set of settings.
extern "C" NQNET_API int NQNET_EGServerSetSmtpServerInfo(const char* host, int port, const char* cookie,
                                                         const SMTP_SERVER_UNIT* s) {
    if (!s) return kTransferFailed;
    // The port key carries s->port, the mail server's port from the record. The port parameter is
    // a different value: it belongs to the connection this request is sent over.
    return Set(host, port, cookie,
               RequestLine("setsmtpserverinfo")
                   .Field("serveraddr", s->serveraddr)
                   .Int("ssl", s->ssl)
                   .Int("port", s->port)
                   .Field("senderemail", s->senderemail)
                   .Field("user", s->user)
                   .Field("password", s->password));
}
