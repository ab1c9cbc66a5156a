// The schedule check, the queue, the report thread and the SMTP sender.
//
// Sections: the SMTP sender / record files / hooks / the check / the thread / one report
#include "server/attendance/ReportService.h"

#include <string.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "egserver/device/RecordFile.h"
#include "log/log.h"
#include "platform/base/paths.h"
#include "server/attendance/src/ReportTexts.h"
#include "socket/SmtpSocket.h"

// ---- the SMTP sender ---------------------------------------------------------------------------

namespace {
// Puts the socket's error code into words for the log. A code without a text of its own is given
// as its number.
std::string SmtpFailure(unsigned long code) {
    switch (long(code)) {
    case 0: return "no connection, or the TLS handshake or the server's certificate failed";
    case SmtpSocket::ERR_GREETING: return "the server sent no greeting";
    case SmtpSocket::ERR_HELO_SEND: return "the greeting exchange failed (or STARTTLS is not offered)";
    case SmtpSocket::ERR_HELO_REPLY: return "the server refused EHLO";
    case SmtpSocket::ERR_AUTH: return "the server refused the login (or it would go over a plain connection)";
    case SmtpSocket::ERR_USER_REPLY: return "the server refused the user name";
    case SmtpSocket::ERR_PASSWORD_REPLY: return "the server refused the user name or password";
    case SmtpSocket::ERR_MAIL_FROM_REPLY: return "the server refused the sender";
    case SmtpSocket::ERR_RCPT_TO_REPLY: return "the server refused the receiver";
    case SmtpSocket::ERR_DATA_REPLY:
    case SmtpSocket::ERR_MESSAGE_REPLY: return "the server refused the message";
    case SmtpSocket::ERR_ATTACHMENT: return "an attachment could not be read";
    default: return "SMTP error " + std::to_string(long(code));
    }
}
}  // namespace

ReportMailSender SmtpReportSender(const ReportSettings& settings) {
    // The settings are captured by value, so the sender stays usable after the caller's settings
    // are gone.
    return [settings](const ReportMail& m, std::string* error) {
        const SMTP_SERVER_UNIT& s = *m.server;
        // Only the value 1 turns TLS on.
        const bool tls = s.ssl == 1;
        SmtpSocket smtp(tls);
        // The CA file matters only with TLS and a path set. If it cannot be loaded, the mail fails
        // here, before anything is sent.
        if (tls && !settings.mailCaFile.empty() && smtp.SetTlsCAFile(settings.mailCaFile.c_str()) != 1) {
            *error = "the mail CA file " + settings.mailCaFile + " cannot be read";
            return false;
        }
        // On the port set for it, the connection changes to TLS through STARTTLS.
        if (tls && s.port == settings.startTlsPort) smtp.forceStartTls(true);
        for (const std::string& a : *m.attachments) smtp.addAttachment(a.c_str());
        // The settings hold no display names, so the addresses of the sender and the receiver
        // serve as their names too.
        std::string server = Utf8Field(s.serveraddr), sender = Utf8Field(s.senderemail), user = Utf8Field(s.user);
        std::string password = Utf8Field(s.password), to = m.to, toName = m.to, senderName = sender;
        std::string subject = m.subject, body = m.body;
        const bool ok = smtp.send(server, s.port, tls, toName, to, senderName, sender, user, password, subject, body);
        // Wipes this copy of the password whether or not the mail went out.
        explicit_bzero(password.data(), password.size());
        if (!ok) *error = SmtpFailure(smtp.getErrorCode());
        return ok;
    };
}

// Collects the record files of the devices, each with a folder under root named by its number. The
// date in the file name decides, with both ends included; the index does not, so several files of
// one day are all taken.
std::vector<std::string> DeviceRecordFiles(const std::string& root, const std::vector<uint32_t>& deviceIds,
                                           uint32_t from, uint32_t to) {
    std::vector<std::string> files;
    for (uint32_t id : deviceIds) {
        const std::string folder = kdx::records::JoinPath(root, std::to_string(id));
        for (const std::string& name : kdx::records::ListRecordFileNames(folder)) {
            uint32_t date = 0, index = 0;
            // Names that do not parse as record files are passed over.
            if (kdx::records::ParseRecordFileName(name, &date, &index) && date >= from && date <= to)
                files.push_back(kdx::records::JoinPath(folder, name));
        }
    }
    return files;
}

// ---- hooks -----------------------------------------------------------------------------------------

namespace {
ZBDateTime LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    ZBDateTime v;
    // tm counts years from 1900 and months from 0: 124 and 2 stand for March 2024.
    v.year = uint16_t(tm.tm_year + 1900), v.month = uint16_t(tm.tm_mon + 1), v.day = uint16_t(tm.tm_mday);
    v.hour = uint16_t(tm.tm_hour), v.minute = uint16_t(tm.tm_min), v.second = uint16_t(tm.tm_sec);
    return v;
}

// Used for the retry times, since this clock does not jump when the system time is set.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The raw bytes of the schedule up to lastSendDate. Storing the send date therefore does not look
// like a changed schedule, and a field that should restart the attempts when it changes has to
// stand before it.
std::string Fingerprint(const REPORT_SCHEDULE_UNIT& s) {
    return std::string(reinterpret_cast<const char*>(&s), offsetof(REPORT_SCHEDULE_UNIT, lastSendDate));
}

// The clients keep at most ten schedules; the check reads as many.
constexpr size_t kReportSchedulesRead = 10;

std::string NameOf(const REPORT_SCHEDULE_UNIT& s) {
    return "report schedule " + std::to_string(s.id) + " \"" + AnsiField(s.name) + "\"";
}
}  // namespace

ReportService::ReportService(ReportSettings settings, ReportHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {
    // Hooks left empty get their real counterparts. The order counts further down: the default
    // mail hook copies hooks_.send, so send must be set first.
    if (!hooks_.localNow) hooks_.localNow = LocalNow;
    if (!hooks_.monotonicMs) hooks_.monotonicMs = SteadyMs;
    if (hooks_.folder.empty()) hooks_.folder = kdx::ProgramDir();
    if (!hooks_.send) hooks_.send = SmtpReportSender(settings_);
    if (!hooks_.mail)
        hooks_.mail = [send = hooks_.send](const REPORT_SCHEDULE_UNIT&, CReportJob& job,
                                           const std::set<std::string>& done, std::vector<std::string>* delivered) {
            return job.MailReport(send, done, delivered);
        };
}

// The thread uses the members, so it is joined before they go.
ReportService::~ReportService() { Stop(); }

// Includes the report being worked on, as RunNext removes it only after its run.
size_t ReportService::Queued() const {
    std::lock_guard<std::mutex> g(lock_);
    return queue_.size();
}

// ---- the check -------------------------------------------------------------------------------------

void ReportService::CheckReportSchedules() {
    // While a report is running the check does nothing; what is due then is picked up by a later
    // check.
    if (busy_) return;
    std::vector<REPORT_SCHEDULE_UNIT> schedules;
    // The tables are read before lock_ is taken, so a slow read does not hold up the report
    // thread.
    if (!hooks_.store || !hooks_.store->ReportSchedules(kReportSchedulesRead, &schedules)) return;
    const ZBDateTime now = hooks_.localNow();
    const int64_t nowMs = hooks_.monotonicMs();
    std::lock_guard<std::mutex> g(lock_);
    for (const REPORT_SCHEDULE_UNIT& s : schedules) {
        if (!IsReportDue(s, now)) continue;
        ScheduleState& st = states_[s.id];
        std::string fp = Fingerprint(s);
        if (st.fingerprint != fp || st.dueDate != now.Date()) {
            // A new due day, or a changed schedule: everything starts afresh.
            const bool queued = st.queued;
            st = ScheduleState{};
            st.fingerprint = std::move(fp);
            st.dueDate = now.Date();
            st.queued = queued;
        }
        // Skipped if it is already waiting or running, finished for this due day, or still within
        // the pause after a failed attempt.
        if (st.queued || st.done || nowMs < st.nextTryMs) continue;
        st.queued = true;
        // The retry is now in the queue, so the loop must not time it any longer.
        st.retryWaiting = false;
        queue_.push_back(s);
        wake_.notify_one();
    }
}

// ---- the thread ------------------------------------------------------------------------------------

void ReportService::Start() {
    std::lock_guard<std::mutex> g(lock_);
    // A second call while the thread exists changes nothing.
    if (thread_.joinable()) return;
    run_ = true;
    thread_ = std::thread([this] { Loop(); });
}

void ReportService::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Changed under the lock, so the change cannot slip in between the loop's test of run_ and
        // its wait, where the wake-up would be lost.
        run_ = false;
    }
    wake_.notify_all();
    // A report in progress is finished first, because the loop tests run_ only between reports.
    // The joinable test lets Stop be called again, as the destructor does.
    if (thread_.joinable()) thread_.join();
}

// The thread also serves the retries at their time: the schedule check runs
// every 5 s, and a retry left to it would come up to one period late.
void ReportService::Loop() {
    for (;;) {
        bool retryDue = false;
        {
            std::unique_lock<std::mutex> g(lock_);
            for (;;) {
                if (!run_) return;
                // Queued reports go before retries that have come due.
                if (!queue_.empty()) break;
                // -1 means that no retry is waiting; otherwise it becomes the earliest retry time.
                int64_t next = -1;
                for (const auto& [id, st] : states_)
                    if (st.retryWaiting && (next < 0 || st.nextTryMs < next)) next = st.nextTryMs;
                const int64_t now = hooks_.monotonicMs();
                if (next >= 0 && next <= now) {
                    // Once: a schedule no longer due is left to the next checks.
                    for (auto& [id, st] : states_)
                        if (st.retryWaiting && st.nextTryMs <= now) st.retryWaiting = false;
                    // The check itself runs after this block: it takes lock_, which this thread
                    // still holds here and cannot lock twice.
                    retryDue = true;
                    break;
                }
                // Without a retry it sleeps until it is woken, otherwise at most until the
                // earliest one: next 65,000 and now 5,000 give 60,000 ms. After any wake-up the
                // conditions are tested again, so a spurious one does no harm.
                if (next < 0)
                    wake_.wait(g);
                else
                    wake_.wait_for(g, std::chrono::milliseconds(next - now));
            }
        }
        // The schedules are read again: a retry goes only while its schedule is still due.
        if (retryDue) CheckReportSchedules();
        // The queue can still be empty after a retry check, if the schedule is no longer due;
        // RunNext then returns at once.
        RunNext();
    }
}

bool ReportService::RunNext() {
    REPORT_SCHEDULE_UNIT s;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (queue_.empty()) return false;
        // Copied, but left in the queue during the run, so that Queued still counts it.
        s = queue_.front();
        busy_ = true;
    }
    // Runs without the lock, since a report can take long and Run locks for itself.
    Run(s);
    {
        std::lock_guard<std::mutex> g(lock_);
        // Still the entry copied above, as new ones are added only at the back. Its flag is
        // cleared under the same lock, so a check cannot see one without the other.
        queue_.pop_front();
        states_[s.id].queued = false;
        busy_ = false;
    }
    return true;
}

// ---- one report ------------------------------------------------------------------------------------

void ReportService::Run(const REPORT_SCHEDULE_UNIT& s) {
    std::set<std::string> done;
    uint32_t dueDate;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A copy, so that the mail can go out without holding the lock.
        done = states_[s.id].delivered;
        dueDate = states_[s.id].dueDate;
    }
    // The time is taken once here; the period and the stamps in the file names both follow from
    // it.
    ReportEnvironment env{hooks_.folder, hooks_.accessFiles, hooks_.localNow(), hooks_.store};
    CReportJob job(std::move(env));
    std::vector<std::string> delivered;
    bool ok = false, hopeless = false;
    // Counted before the mail: it deletes the files once they are sent.
    size_t files = 0;
    // Sorts the outcomes into three: sent, hopeless, or neither, which leads to another attempt
    // further down.
    switch (job.Prepare(s)) {
    case CReportJob::kScheduleUnfit: hopeless = true; break;
    case CReportJob::kInputsMissing: break;
    case CReportJob::kPrepared:
        files = job.Attachments().size();
        switch (hooks_.mail(s, job, done, &delivered)) {
        case CReportJob::kMailed: ok = true; break;
        case CReportJob::kNoReceiver: hopeless = true; break;
        case CReportJob::kMailFailed:
        case CReportJob::kNoMailServer: break;
        }
        break;
    }
    const std::string name = NameOf(s);
    if (ok) {
        WriteLog("Mailed %s to %zu receiver(s), %zu file(s)", name.c_str(), delivered.size(), files);
        // Stores the day the report was due, not the current one: a report due on 5 March that is
        // finished after midnight is marked for 5 March and does not block the one of 6 March.
        if (!hooks_.store->MarkReportSent(uint32_t(s.id), dueDate))
            WriteLog("The send date of %s cannot be stored; it is not mailed again today", name.c_str());
    }

    std::lock_guard<std::mutex> g(lock_);
    ScheduleState& st = states_[s.id];
    // Also after a failure, so that the next attempt leaves out the receivers who already have the
    // mail.
    st.delivered.insert(delivered.begin(), delivered.end());
    if (ok) {
        st.done = true;
        return;
    }
    ++st.attempts;
    // The attempt just made is counted, so with a limit of 5 the fifth failure is the last. Done
    // holds until a new due day or a changed schedule resets the state.
    if (hopeless || st.attempts >= settings_.retryLimit) {
        st.done = true;
        WriteLog("Report not sent: %s: %s; %s", name.c_str(), job.Failure().c_str(),
                 hopeless ? "it cannot be sent as it stands" : "no more attempts today");
        return;
    }
    int64_t wait = int64_t(settings_.retryFirstSeconds) * 1000;
    // The pause doubles per failure up to the longest one. With 60 s first and 900 s longest,
    // failures 1 to 5 wait 60, 120, 240, 480 and 900 s, the last being 960 before the cut.
    // Stopping at the limit also keeps the number from growing without bound.
    for (int i = 1; i < st.attempts && wait < int64_t(settings_.retryLongestSeconds) * 1000; ++i) wait *= 2;
    wait = std::min(wait, int64_t(settings_.retryLongestSeconds) * 1000);
    st.nextTryMs = hooks_.monotonicMs() + wait;
    // Makes the loop wake up for this schedule at nextTryMs.
    st.retryWaiting = true;
    WriteLog("Report not sent: %s: %s; attempt %d of %d, the next in %lld s", name.c_str(), job.Failure().c_str(),
             st.attempts, settings_.retryLimit, static_cast<long long>(wait / 1000));
}
