#pragma once
// The mail server settings as the settings pane edits them: the checks
// before a test mail or a save, the sender address rule of a save, the
// record stored, and the test mail the client sends to the sender itself.
#include <string>

#include "common/records/AttendanceRecords.h"

// The pane's fields as typed (ANSI code page bytes).
struct SmtpSettingsForm {
    std::string server, sender, user, password, port;
    bool ssl = true;
};

enum class SmtpFormProblem {
    kNone,
    kServerEmpty,      // language text 650
    kServerTooLong,    // label 1562, at most 255
    kSenderEmpty,      // 649
    kSenderTooLong,    // label 1559, at most 127
    kBadPort,          // public text 0-0-100055, 0 to 65535
    kUserTooLong,      // label 1553, at most 31
    kPasswordTooLong,  // label 1561, at most 63
};

// The first rule the form breaks, in the pane's order.
SmtpFormProblem CheckSmtpForm(const SmtpSettingsForm& form);
// A save's sender rule: one "@" at most, at most 16 ".", and the first "@"
// and the first "." each at a position from 1 to length - 2.
bool SenderLooksLikeAddress(const std::string& sender);
// The record stored (server address trimmed; an empty port is 0). The form
// must pass CheckSmtpForm.
SMTP_SERVER_UNIT SmtpRecordFromForm(const SmtpSettingsForm& form);
// Sends "This is a test for KDXManager" to the sender itself; the SMTP
// client's error code (0 sent, 535 invalid user or password, 553 invalid
// address, other codes a failure).
unsigned long SendSmtpTestMail(const SmtpSettingsForm& form);
