/*
 * Sends one report to its receivers in order and stops at the first failure. Two mail clients are
 * used: one carries the attachments, the other the plain notice to the sender. The settings are
 * read once from the database and serve both. A receiver is recorded as served right after its
 * send succeeds, so the caller can tell how far a stopped job came.
 */
#include "server-wine/app/WineMail.h"

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "server-wine/outside/CLanguage2.h"
#include "server-wine/outside/Smtp.h"
#include "server-wine/outside/StartUpLog.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

namespace {
constexpr uint32_t kStrReportFailedSubject = 669, kStrReportFailedText = 670;
constexpr size_t kMaxNoticeChars = 1023;

// The text of the client's string id, with a built-in English form when no
// language file provides it.
std::wstring ClientText(uint32_t id, const wchar_t* fallback) {
    const wchar_t* text = CLanguage2::instance()->TranslateString2(id);
    return text && *text ? std::wstring(text) : std::wstring(fallback);
}

// At most 1,023 characters in the ANSI code page, else empty.
std::string NoticeText(const std::wstring& text) {
    // The length is checked on the wide text before conversion, so 1,023 characters pass and 1,024
    // give an empty text, not a cut one.
    return text.size() > kMaxNoticeChars ? std::string() : kdx::ToNarrow(text, CP_ACP);
}

// Both clients start with the object and stop on each way out of SendReportMail. Either may be
// null, so the destructor tests them one by one.
struct Clients {
    RV_SmtpClient* report = RV_SmtpClientStart();
    RV_SmtpClient* notice = RV_SmtpClientStart();
    ~Clients() {
        if (report) RV_SmtpClientStop(report);
        if (notice) RV_SmtpClientStop(notice);
    }
};
}  // namespace

std::wstring FillPlaceholders(const std::wstring& text, const std::vector<std::wstring>& values) {
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%s" beyond the last value is copied as it stands. Inserted values are not scanned
        // again: "%s to %s" with "a%s" and "b" gives "a%s to b".
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's' && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool SendReportMail(const ReportJob& job, ZBSqlite3Database& db, RecentEmailList& recent,
                    std::vector<std::string>* served) {
    Clients clients;
    SMTP_SERVER_UNIT smtp{};
    // Checked before anything is sent, so a failure here leaves served untouched and the report
    // files in place.
    if (!clients.report || !clients.notice || !ReadSmtpSettings(db, &smtp)) {
        Log("Report mail \"%s\": no mail client or no SMTP settings", job.reportName.c_str());
        return false;
    }
    // Attached once, before the loop, because the same client sends to all receivers.
    for (const std::string& file : job.files) RV_SmtpAddAttachment(clients.report, file.c_str());
    const std::string server = kdx::tables::FieldText(smtp.serveraddr);
    const std::string sender = kdx::tables::FieldText(smtp.senderemail);
    const std::string user = kdx::tables::FieldText(smtp.user);
    const std::string password = kdx::tables::FieldText(smtp.password);
    for (const std::string& receiver : job.receivers) {
        const int rc = RV_SmtpSendEmail(clients.report, server.c_str(), smtp.port, smtp.ssl, receiver.c_str(),
                                        receiver.c_str(), sender.c_str(), sender.c_str(), user.c_str(),
                                        password.c_str(), job.subject.c_str(), job.text.c_str());
        if (rc == 0) {
            recent.Add(receiver);
            if (served) served->push_back(receiver);
            continue;
        }
        Log("Report mail \"%s\" to %s failed (%d); the sender is told", job.reportName.c_str(), receiver.c_str(), rc);
        const std::string subject = NoticeText(ClientText(kStrReportFailedSubject, L"The report could not be sent"));
        const std::string body =
            NoticeText(FillPlaceholders(ClientText(kStrReportFailedText, L"The report %s could not be sent to %s."),
                                        {kdx::ToWide(job.reportName, CP_ACP), kdx::ToWide(receiver, CP_ACP)}));
        if (RV_SmtpSendEmail(clients.notice, server.c_str(), smtp.port, smtp.ssl, sender.c_str(), sender.c_str(),
                             sender.c_str(), sender.c_str(), user.c_str(), password.c_str(), subject.c_str(),
                             body.c_str()) != 0)
            Log("The notice to the sender %s could not be sent either", sender.c_str());
        // Returning here keeps the report files for another attempt, whether or not the notice
        // went out.
        return false;
    }
    // A file that cannot be removed does not turn a sent report into a failure. An empty receiver
    // list also comes here: nothing is sent, the files go and the result is true.
    std::error_code ec;
    for (const std::string& file : job.files) std::filesystem::remove(file, ec);
    return true;
}

}  // namespace kdx::wine
