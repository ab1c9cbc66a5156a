#pragma once
// The report thread's mail step of the older build: one report mailed to its
// receivers through the mail library, with a notice to the sender when a
// receiver cannot be reached.
#include <string>
#include <vector>

#include "server-wine/app/RecentEmails.h"
#include "server-wine/storage/ZBSqlite3Database.h"

namespace kdx::wine {

struct ReportJob {
    std::vector<std::string> files;      // the report files to attach
    std::vector<std::string> receivers;  // addresses, in order
    std::string subject;                 // the mail's subject and text (ANSI)
    std::string text;
    std::string reportName;
};

// Mails the job with the SMTP settings of db. Each receiver that got it joins
// the recent addresses. At the first receiver that cannot be served the
// sender gets a notice (texts 1-0-669 and 1-0-670), the remaining receivers
// get nothing, the report files stay and the result is false; when every
// receiver got it the report files are deleted and the result is true.
// served, when given, receives each receiver that got the report.
bool SendReportMail(const ReportJob& job, ZBSqlite3Database& db, RecentEmailList& recent,
                    std::vector<std::string>* served = nullptr);

// "%s" in the text replaced by the values in order, nothing else read as a
// format (the text comes from a language file).
std::wstring FillPlaceholders(const std::wstring& text, const std::vector<std::wstring>& values);

}  // namespace kdx::wine
