// A scheduled report: period, inputs, files and mail.
//
// Sections: period / the job / inputs / files / mail
#include "server/attendance/ReportJob.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "egserver/device/RecordFile.h"
#include "log/log.h"
#include "platform/base/files.h"
#include "server/attendance/src/ReportTexts.h"

// ---- period ------------------------------------------------------------------------------------

bool ReportPeriod(int sendKind, int sendValue, const ZBDateTime& now, ZBDateTime* start, ZBDateTime* end) {
    // Start and end are both derived from this copy, so they keep the time of day of now. For an
    // unknown kind the function returns before it writes to either of them.
    ZBDateTime e = now;
    switch (sendKind) {
    case 0:  // the week that ended on the last Sunday (today on a Sunday of value 0)
        // Value is the weekday on which the report is due. Due on Monday (1), 4 March 2024, it
        // goes back one day to Sunday, 3 March, and the start six days further to Monday, 26
        // February.
        e.OffDate(-sendValue);
        *start = e;
        start->OffDate(-6);
        break;
    case 1:  // the month of the day value days back: the previous one on the due day
        // Due on day 5, on 5 March 2024, this goes back five days to 29 February; with the day set
        // to 1 the period is the whole of February.
        e.OffDate(-sendValue);
        *start = e;
        start->day = 1;
        break;
    case 2:  // yesterday
        // The value plays no part in this period: for this kind it is the time of day at which the
        // report falls due.
        e.OffDate(-1);
        *start = e;
        break;
    default: return false;
    }
    *end = e;
    return true;
}

bool IsReportDue(const REPORT_SCHEDULE_UNIT& s, const ZBDateTime& now) {
    // Two numbers in one field: the kind in the low 16 bits, its value in the high 16. 0x00050001
    // is kind 1 with value 5, the fifth of the month.
    const uint32_t kind = uint32_t(s.sendtime) & 0xFFFF, value = uint32_t(s.sendtime) >> 16;
    bool due = false;
    switch (kind) {
    case 0: due = value == uint32_t(ZBDateTime::GetDayOfWeekByDate(now.year, now.month, now.day)); break;
    case 1: due = value == now.day; break;
    // The value is a time as hhmm: 830 is due from 08:30 on, as at 08:45 the right side is 8 * 100
    // + 45 = 845. It stays due for the rest of the day, so a late check still catches it.
    case 2: due = value <= uint32_t(now.hour) * 100 + now.minute; break;
    default: break;
    }
    // A report already marked as sent today is not due again. The date comes from the stored
    // schedule, so this also holds after a restart.
    return due && s.lastSendDate < now.Date();
}

// ---- the job -------------------------------------------------------------------------------------

namespace {
// The same rule from bit to slot as in ReportBuilders.cpp. Both index tables_ with it, so they
// have to change together.
size_t TableIndex(uint32_t kind) { return size_t(__builtin_ctz(kind)); }

// The nine low bits, one per table. Masking with it keeps TableIndex within 0 to 8.
constexpr uint32_t kAllKinds = 0x1FF;
// The failure texts in LoadInputs spell these limits out and have to be changed along with them.
constexpr size_t kMaxRecords = 100000, kMaxSpecialSchedules = 10000;
// A record file larger than this is left out (and logged).
constexpr size_t kMaxRecordFileBytes = size_t(1) << 30;
}  // namespace

CReportJob::CReportJob(ReportEnvironment env) : env_(std::move(env)) {}

// The files do not outlive the job, even if it is never mailed.
CReportJob::~CReportJob() { DeleteFiles(); }

const ZBList& CReportJob::Table(ReportKind kind) const { return tables_[TableIndex(kind)]; }

// Unpacks a schedule and passes it to PrepareFor. kScheduleUnfit says that another try with the
// same schedule is pointless, kInputsMissing that it may succeed later; ReportService decides on
// retries by this.
CReportJob::PrepareResult CReportJob::Prepare(const REPORT_SCHEDULE_UNIT& s) {
    subject_ = AnsiField(s.mailsub);
    text_ = AnsiField(s.mailtext);
    ParseReceivers(s.mail, sizeof s.mail);
    const int kind = int(uint32_t(s.sendtime) & 0xFFFF), value = int(uint32_t(s.sendtime) >> 16);
    // Read as a signed byte and widened to int, so that it compares with the kind as a number and
    // appears as digits in the failure text.
    const int period = int(int8_t(s.timeframetype));
    ZBDateTime start, end;
    // The period kind must equal the send kind: a weekly schedule with a monthly period is
    // refused, not guessed at.
    if (period != kind || !ReportPeriod(kind, value, env_.now, &start, &end)) {
        failure_ = "its period kind (" + std::to_string(period) + ") does not go with its send kind (" +
                   std::to_string(kind) + ")";
        return kScheduleUnfit;
    }
    return PrepareFor(uint32_t(s.reporttype), uint32_t(s.staffgroup), start, end);
}

CReportJob::PrepareResult CReportJob::PrepareFor(uint32_t kinds, uint32_t staffGroup, const ZBDateTime& start,
                                                 const ZBDateTime& end) {
    // Bits outside the nine tables are dropped without an error.
    kinds_ = kinds & kAllKinds;
    staffGroup_ = staffGroup;
    in_.start = start, in_.end = end;
    const int days = CountDaysBetween(&start, &end);
    // On a single day the day count alone does not show that the start lies after the end, so the
    // times are compared as well.
    if (days == 0 || (start.Date() == end.Date() && start.Time() > end.Time())) {
        failure_ = "its period is empty";
        return kScheduleUnfit;
    }
    // 93 days are three months of 31 days. The limit applies only if one of these two tables is
    // asked for.
    if ((kinds_ & (kReportDetails | kReportLate)) && days > 93) {
        failure_ = "the details and the late table cover at most 93 days";
        return kScheduleUnfit;
    }
    if ((kinds_ & (kReportSummary | kReportFullAttendance | kReportOvertimeStatistics)) && days > 366) {
        failure_ = "the summaries cover at most 366 days";
        return kScheduleUnfit;
    }
    // Must come before LoadInputs, which appends the leave columns to the summary; setting the
    // columns afterwards would delete them again.
    SetUpColumns();
    if (!LoadInputs()) return kInputsMissing;
    BuildReports();
    return kPrepared;
}

void CReportJob::ParseReceivers(const char* text, size_t size) {
    receivers_.clear();
    // The field has a fixed size and may be filled to its last byte without a terminator, so
    // strnlen bounds the length.
    const std::string all(text, strnlen(text, size));
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find("\r\n", at);
        // The last line needs no line break. The position then moves to size + 2, which ends the
        // loop.
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        // Lines without an @, such as empty ones, are passed over in silence. One with an @ that
        // cannot be an address is logged by its length only, without its content. An address
        // listed twice is kept once.
        if (line.find('@') != std::string::npos) {
            if (!IsMailAddressEntry(line))
                WriteLog("Report receiver left out: a line of %zu bytes cannot be an address", line.size());
            else if (std::find(receivers_.begin(), receivers_.end(), line) == receivers_.end())
                receivers_.push_back(line);
        }
        at = end + 2;
    }
}

// ---- inputs ----------------------------------------------------------------------------------------

namespace {
// The limits of the tables the job reads (the clients' and the tables' own).
constexpr size_t kMaxPersonGroups = 50, kMaxLeaveCategories = 32, kMaxWorkShifts = 32, kMaxTimeFrames = 32;

// Drops the records that lie wholly outside from..to. The dates function returns a record's first
// and last day; a record that only touches an end stays, so with from 20240301 one ending on
// 20240301 is kept and one ending on 20240229 is not.
template <typename Rec, typename Date>
void KeepOverlapping(std::vector<Rec>& v, uint32_t from, uint32_t to, Date dates) {
    std::erase_if(v, [&](const Rec& r) {
        const auto [start, end] = dates(r);
        return end < from || start > to;
    });
}
}  // namespace

// Fills in_ in an order that matters: persons before the selection, the selection before the
// punches. Most missing tables end the job with a reason in failure_; unreadable persons or work
// shifts do not.
bool CReportJob::LoadInputs() {
    in_.today = env_.now.Date();
    ZBDateTime after = in_.end;
    after.OffDate(1);
    const uint32_t from = in_.start.Date(), to = in_.end.Date(), dayAfter = after.Date();
    auto fail = [this](const char* why) {
        failure_ = why;
        return false;
    };
    ReportStore* store = env_.store;
    if (!store) return fail("there are no tables to read");

    // The check for an empty list comes before the filter, so schedules that merely lie outside
    // the period do not fail the job.
    if (!store->PersonSchedules(&in_.schedules) || in_.schedules.empty()) return fail("there are no person schedules");
    // The day after the period is kept too: it takes the check-outs after midnight.
    KeepOverlapping(in_.schedules, from, dayAfter,
                    [](const PERSON_SCHEDULE_UNIT& s) { return std::pair(s.StartDate, s.EndDate); });

    in_.persons.clear();
    std::vector<PERSONEL_UNIT> rows;
    if (store->Persons(&rows))
        for (const PERSONEL_UNIT& p : rows) in_.persons.push_back(CPersonAttendanceInfo::FromPersonel(p));
    else
        WriteLog("Report: the persons cannot be read; the tables have no person rows");

    if (!store->PersonGroups(kMaxPersonGroups, &in_.groups))
        return fail("the person groups cannot be read (or there are more than 50)");
    if (!store->Supplements(kMaxRecords, &in_.supplements))
        return fail("the supplementary records cannot be read (or there are more than 100,000)");
    if (!store->LeaveCategories(kMaxLeaveCategories, &in_.categories))
        return fail("the leave categories cannot be read (or there are more than 32)");
    if (!store->LeaveRecords(kMaxRecords, &in_.leave))
        return fail("the leave records cannot be read (or there are more than 100,000)");
    if (!store->OvertimeRecords(kMaxRecords, &in_.overtime))
        return fail("the overtime records cannot be read (or there are more than 100,000)");
    // Holds pointers into in_.overtime, which must not be changed in size while they are in use.
    in_.periodOvertime.clear();
    for (const OVERTIME_RECORD_UNIT& o : in_.overtime)
        if (uint32_t(o.edate) >= from && uint32_t(o.sdate) <= to) in_.periodOvertime.push_back(&o);

    in_.shifts.clear();
    // Work shifts are optional. The list is emptied on failure so that nothing half read is used.
    if (!store->WorkShifts(kMaxWorkShifts, &in_.shifts)) in_.shifts.clear();

    if (!store->TimeFrames(kMaxTimeFrames, &in_.timeFrames) || in_.timeFrames.empty())
        return fail("there are no time frames");

    if (!store->SpecialSchedules(kMaxSpecialSchedules, &in_.special))
        return fail("the special schedules cannot be read (or there are more than 10,000)");
    KeepOverlapping(in_.special, from, dayAfter,
                    [](const SPECIAL_SCHEDULE_UNIT& s) { return std::pair(uint32_t(s.stime), uint32_t(s.etime)); });

    if (store->PersonsInGroups()) {
        SelectPersons(in_, staffGroup_);
    } else {
        // Persons of tables without group membership would never be chosen.
        in_.selected.clear();
        // The pointers go into in_.persons, so that vector must not grow or be reordered from here
        // on. The staff group has no effect in this branch.
        for (CPersonAttendanceInfo& p : in_.persons) in_.selected.push_back(&p);
    }
    // Needs the finished selection: the punches are matched against the selected persons and refer
    // to them by index.
    LoadAccessRecords();

    // The summary's leave columns follow the categories, in the order read.
    if (kinds_ & kReportSummary)
        for (const LEAVE_CATEGORY_UNIT& c : in_.categories) {
            // The unit is part of the heading: unit type 0 counts in hours, any other in days.
            const std::wstring title =
                kdx::Utf8ToWide(AnsiField(c.name)) + L"(" + ClientText(c.unittype == 0 ? kTextHour : kTextDay) + L")";
            tables_[TableIndex(kReportSummary)].AppendColumn(title.c_str(), 80);
        }
    return true;
}

// Every record of the period's files (and of the day after it, for the
// check-outs after midnight), file by file: only the punches of the
// selected persons are kept.
void CReportJob::LoadAccessRecords() {
    // Emptied before the test below, so a job without an accessFiles hook has no punches rather
    // than old ones.
    in_.access.clear();
    if (!env_.accessFiles) return;
    ZBDateTime after = in_.end;
    after.OffDate(1);
    // Built from in_ after the selection and used for all files; Add puts the matching punches
    // into in_.
    const AccessRecordMatcher matcher(in_);
    // Each file is read whole in large blocks (a month of a busy site is a
    // quarter of a million records; one read per record costs seconds), and
    // a partial record at its end is no record.
    std::string bytes;
    DEVICE_LOG_UNIT u;
    for (const std::string& path : env_.accessFiles(in_.start.Date(), after.Date())) {
        // A file that cannot be read or is too large costs only its own punches; the other files
        // are still read.
        if (!kdx::ReadFileBounded(path, bytes, kMaxRecordFileBytes)) {
            WriteLog("Report: the record file %s cannot be read; left out", path.c_str());
            continue;
        }
        // Stops where less than a whole record is left. If a record took 100 bytes, a file of 250
        // would give the records at 0 and 100 and leave out the last 50 bytes.
        for (size_t at = 0; at + sizeof u <= bytes.size(); at += sizeof u) {
            // Copied out because the bytes in the string need not be aligned for the record type.
            std::memcpy(&u, bytes.data() + at, sizeof u);
            matcher.Add(in_, u);
        }
    }
}

// ---- files ----------------------------------------------------------------------------------------

namespace {
// The title serves both as the start of the file name and in the log, so a changed client text
// also renames the files.
uint32_t TitleOf(uint32_t kind) {
    switch (kind) {
    case kReportDetails: return kTextDetailsTitle;
    case kReportSummary: return kTextSummaryTitle;
    case kReportLate: return kTextLateTitle;
    case kReportFullAttendance: return kTextFullAttendanceTitle;
    case kReportOvertimeStatistics: return kTextOvertimeStatisticsTitle;
    case kReportLeave: return kTextLeaveTitle;
    // This text also marks supplemented punches in the details table; changing it changes both.
    case kReportSupplements: return kTextSupplement;
    case kReportOvertimeRecords: return kTextOvertimeRecordsTitle;
    case kReportRawAccess: return kTextRawAccessTitle;
    default: return 0;
    }
}

// A title as part of a file name: no separators, no characters that mail
// programs or file systems stumble over.
std::string FileNamePart(std::string title) {
    // The cast below keeps the bytes of non-ASCII UTF-8 characters: as signed chars they would be
    // negative, fall under 0x20 and turn into underscores.
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("/\\:*?\"<>|", c)) c = '_';
    return title;
}
}  // namespace

void CReportJob::WriteCsv(ZBList& table, uint32_t kind) {
    if (table.RowsRefused())
        WriteLog("Report: %zu rows of \"%s\" left out (at most %zu rows)", table.RowsRefused(),
                 ClientTextUtf8(TitleOf(kind)).c_str(), ZBList::kMaxRows + 1);
    // No rows, no file. The mail is still sent, if need be without attachments.
    if (table.RowCount() == 0) return;
    // The time of the job, not of the write, so the files of one job carry the same stamp.
    const ZBDateTime& t = env_.now;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "_%d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    // No separator is put in between, so the folder has to end with one.
    const std::string base = env_.folder + FileNamePart(ClientTextUtf8(TitleOf(kind))) + stamp;
    // Names already taken are not overwritten: the tries are base.csv, base_2.csv, base_3.csv and
    // so on up to base_1000.csv.
    for (int n = 1; n <= 1000; ++n) {
        char suffix[16] = ".csv";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "_%d.csv", n);
        const std::string path = base + suffix;
        switch (WriteReportCsvFile(table, path)) {
        // Only files this job has written get into the list, so DeleteFiles does not remove a file
        // that was there before.
        case CsvWrite::kWritten: attachments_.push_back(path); return;
        case CsvWrite::kNameTaken: continue;
        case CsvWrite::kFailed:
            WriteLog("Report: %s cannot be written; the mail goes without it", path.c_str());
            return;
        }
    }
}

void CReportJob::DeleteFiles() {
    for (const std::string& path : attachments_) ::unlink(path.c_str());
    // With the list emptied, the second call from the destructor has nothing left to do.
    attachments_.clear();
}

// ---- mail --------------------------------------------------------------------------------------------

CReportJob::MailResult CReportJob::MailReport(const ReportMailSender& send, const std::set<std::string>& done,
                                              std::vector<std::string>* delivered) {
    // Sends one mail per receiver. Those in done were reached by an earlier attempt and are
    // skipped; the newly reached ones go to delivered, also when a later one fails, so that the
    // caller can skip them next time.
    MailResult result = kMailed;
    SMTP_SERVER_UNIT server{};
    if (receivers_.empty()) {
        failure_ = "no receiver has a valid address";
        result = kNoReceiver;
    } else if (!env_.store || !env_.store->MailServer(&server)) {
        failure_ = "the mail server settings cannot be read";
        result = kNoMailServer;
    } else {
        for (const std::string& to : receivers_) {
            if (done.count(to)) continue;
            std::string error;
            // The mail carries pointers to the server settings and the attachment list, which are
            // valid only during this call.
            if (!send({&server, to, subject_, text_, &attachments_}, &error)) {
                failure_ = "the mail to " + to + " failed: " + error;
                result = kMailFailed;
                // The remaining receivers are not tried now. They are missing from delivered, so
                // the next attempt includes them.
                break;
            }
            if (delivered) delivered->push_back(to);
            env_.store->AddRecentAddress(to);
        }
    }
    // The settings include the mail password, so the copy is wiped on each way out; explicit_bzero
    // is not optimised away as a plain memset could be.
    explicit_bzero(&server, sizeof server);
    // The files go after a failure too. A retry prepares a new job, which writes them again.
    DeleteFiles();
    return result;
}
