#pragma once
// Mailing a report list: the list written as a CSV file, attached to one
// mail per receiver through the socket layer's SMTP client, the file
// deleted at the end whatever the outcome. Runs on the sending thread; it
// reports only through its callbacks.
//
// The CSV has the title line (each title followed by ",") and one line per
// row (cells separated by ","), CR LF line ends, in the ANSI code page.
// Fields holding a comma, a quote or a line end are quoted (RFC 4180) so
// that names with commas keep their columns.
#include <functional>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"

struct ReportMailReceiver {
    std::wstring address, subject, body;
};

struct ReportMailJob {
    SMTP_SERVER_UNIT smtp{};
    std::wstring csvPath;
    std::vector<std::wstring> titles;
    std::vector<std::vector<std::wstring>> rows;
    std::vector<ReportMailReceiver> receivers;
    // Bodies in UTF-8 (user interface languages 2070 and 1034), else in the
    // ANSI code page.
    bool utf8Body = false;
};

inline constexpr int kMailCsvFailed = -1;
inline constexpr int kMailSendFailed = -2;

// 0 when every receiver got the mail, kMailCsvFailed or kMailSendFailed.
// progress: 0..50 while the file is written (posted when it changes), then
// 50 + 50 * done / receivers after each mail. mailed: each address mailed.
int RunReportMail(const ReportMailJob& job, const std::function<void(int percent)>& progress,
                  const std::function<void(const std::string& address)>& mailed);

// The attachment's path: folder, kind name (reduced to one file name
// component), local date and time, ".csv".
std::wstring ReportMailPath(const std::wstring& folder, const std::wstring& kindName);
