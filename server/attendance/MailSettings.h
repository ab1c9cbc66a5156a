#pragma once
// The report schedules (tbReportSchedule) and the mail server account
// (tbSmtpServer, one row), over REPORT_SCHEDULE_UNIT and SMTP_SERVER_UNIT.
// The conventions of AttendanceTables.h apply (gets, sets, texts, logging).
//
// The mail password is a secret the server presents to the mail server: it
// is stored sealed with the device-secret box (kdx::tables::SetSecretBox)
// and only the mailer reads it back; what clients read carries none.
// Threads: any.
#include <cstddef>
#include <cstdint>

#include "common/records/AttendanceRecords.h"
#include "platform/base/wintypes.h"
#include "server/db/AdoDatabase.h"

// ---- report schedules ------------------------------------------------------------------

// Every reader has room for this many; an add beyond it is refused.
inline constexpr long kMaxReportSchedules = 10;

// Size query; in id order. No rows: FALSE.
BOOL DbGetReportSchedule(REPORT_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes,
                         CAdoDatabase& db = SystemDataDb);
// Add: the new id is the highest id + 1 (written into *schedule; the given
// one is ignored) and the schedule counts as not sent. Change: every field
// but the id, and the schedule counts as not sent again.
BOOL DbSetReportSchedule(REPORT_SCHEDULE_UNIT* schedule, int oper, CAdoDatabase& db = SystemDataDb);
// After a mailing: fdLastSendDate = date (yyyymmdd), fdLastSendTime = 0.
// FALSE when no schedule has the id.
BOOL DbUpdateReportSendTime(uint32_t id, uint32_t date, CAdoDatabase& db = SystemDataDb);

// ---- the mail server ----------------------------------------------------------------------

// The row as clients may see it: every field but the password, which stays
// empty. A missing row is made with the defaults (TLS on, port 465) and
// those are given.
BOOL DbGetSmtpServerInfo(SMTP_SERVER_UNIT* server, CAdoDatabase& db = SystemDataDb);
// The same with the password, for the report mailer only. FALSE when the
// sealed password cannot be opened (no box, another key).
BOOL DbGetSmtpServerForMail(SMTP_SERVER_UNIT* server, CAdoDatabase& db = SystemDataDb);
// Writes every field. An empty password keeps the stored one (clients send
// back what they read, which has none); another is sealed, and without a
// box nothing is written. A missing row is made.
BOOL DbSetSmtpServerInfo(const SMTP_SERVER_UNIT& server, CAdoDatabase& db = SystemDataDb);
