#pragma once
// The settings of the report mailer, section [Report] of Data\config.ini
// beside the program, read once when the report thread starts. Missing or
// out-of-range values keep their defaults.
#include <string>

struct ReportSettings {
    // Trusted roots for the mail server's certificate (PEM; a path relative
    // to the program folder, or absolute); empty: the system's roots.
    std::string mailCaFile;  // MailCAFile
    // TLS is begun with STARTTLS on this port and at once on every other.
    int startTlsPort = 587;  // StartTlsPort
    // A report that fails is tried again at most this many times in all on
    // its due day, the waits doubling from the first to the longest.
    int retryLimit = 5;           // RetryLimit (1 to 100)
    int retryFirstSeconds = 60;   // RetryFirstSeconds (1 to 86400)
    int retryLongestSeconds = 3600;  // RetryLongestSeconds (1 to 86400)
};

// Reads programDir + "Data\config.ini" (programDir with a trailing separator).
ReportSettings LoadReportSettings(const std::wstring& programDir);
