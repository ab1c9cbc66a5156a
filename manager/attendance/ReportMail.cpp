/*
 * Mails a report as a CSV attachment to a list of receivers, one after another. RunReportMail
 * writes and closes the file, attaches it once, then sends until the first error. The file is
 * removed last, because the sends still need it. ReportMailPath builds a time-stamped name for the
 * file.
 */
#include "manager/attendance/ReportMail.h"

#include <cstdio>
#include <ctime>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "ZBFC/ZBCsvFile.h"
#include "manager/personnel/batch/PersonExport.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "socket/SmtpSocket.h"

namespace {

// The text in the ANSI code page, or empty when it has more than maxChars.
std::string Ansi(const std::wstring& text, size_t maxChars) {
    // Text over the limit is dropped whole, not cut, so an overlong address, subject or body is
    // sent as empty.
    if (text.size() > maxChars) return {};
    return kdx::ToNarrow(text, CP_ACP);
}

// The limit is applied after conversion, since one character can take several bytes in UTF-8.
std::string Utf8Bounded(const std::wstring& text, size_t maxBytes) {
    std::string s = kdx::WideToUtf8(text);
    return s.size() > maxBytes ? std::string() : s;
}

bool WriteCsv(const ReportMailJob& job, const std::function<void(int)>& progress) {
    ZBCsvFile file;
    if (!file.Open(job.csvPath.c_str(), 0)) return false;
    for (const std::wstring& title : job.titles) {
        file.Write(ZBCsvFile::Quote(title.c_str()));
        file.Write(L",");
    }
    file.Write(L"\n");
    int last = 0;
    const size_t n = job.rows.size();
    for (size_t i = 0; i < n; ++i) {
        const std::vector<std::wstring>& row = job.rows[i];
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) file.Write(L",");
            file.Write(ZBCsvFile::Quote(row[c].c_str()));
        }
        file.Write(L"\n");
        // With 200 rows the last one gives 199 * 50 / 200 = 49, so the caller reports the 50 once
        // the file is closed. The loop does not run for an empty list, so n is not 0 here.
        const int p = int(double(i) * 50.0 / double(n));
        if (p != last && progress) progress(p);
        last = p;
    }
    file.Close();
    return true;
}

}  // namespace

std::wstring ReportMailPath(const std::wstring& folder, const std::wstring& kindName) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The kind's name is a language text: one file name component, whatever it holds.
    std::wstring dir = folder;
    // Drops one trailing separator of either style before the folder is handed to ExportFileName.
    if (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    return ExportFileName(dir, kindName, tm, L".csv");
}

int RunReportMail(const ReportMailJob& job, const std::function<void(int)>& progress,
                  const std::function<void(const std::string&)>& mailed) {
    const bool tls = job.smtp.ssl == 1;
    SmtpSocket smtp(tls);
    int result = 0;
    if (!WriteCsv(job, progress)) {
        result = kMailCsvFailed;
    } else {
        if (progress) progress(50);
        // The file as the file system names it (the path may be written in the
        // system's style, with backslashes).
        smtp.addAttachment(kdx::MapPath(job.csvPath).c_str());
        // strnlen stops at the field's size, so a field filled to its last byte without a
        // terminator is not read past its end.
        std::string server(job.smtp.serveraddr, strnlen(job.smtp.serveraddr, sizeof job.smtp.serveraddr));
        std::string sender(job.smtp.senderemail, strnlen(job.smtp.senderemail, sizeof job.smtp.senderemail));
        std::string user(job.smtp.user, strnlen(job.smtp.user, sizeof job.smtp.user));
        std::string password(job.smtp.password, strnlen(job.smtp.password, sizeof job.smtp.password));
        const size_t n = job.receivers.size();
        for (size_t i = 0; i < n; ++i) {
            const ReportMailReceiver& r = job.receivers[i];
            // The addresses also serve as the display names of receiver and sender.
            std::string to = Ansi(r.address, 127), toName = to, fromName = sender, from = sender;
            std::string subject = Ansi(r.subject, 255);
            std::string body = job.utf8Body ? Utf8Bounded(r.body, 1023) : Ansi(r.body, 1023);
            smtp.send(server, job.smtp.port, tls, toName, to, fromName, from, user, password, subject, body);
            if (smtp.getErrorCode() != 0) {
                result = kMailSendFailed;
                // Later receivers are not tried. Those before have been sent their mail and
                // reported through mailed, so a failure result can still mean some were served.
                break;
            }
            // The multiplication comes before the integer division: three receivers give 66, 83
            // and 100.
            if (progress) progress(int(50 + 50 * (i + 1) / n));
            if (mailed) mailed(to);
        }
    }
    // This runs after a failed write too. The error code overload reports a missing file through
    // ec instead of throwing, and ec is ignored so the mailing's result stands.
    std::error_code ec;
    std::filesystem::remove(kdx::MapPath(job.csvPath), ec);
    return result;
}
