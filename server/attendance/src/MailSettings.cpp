// Report schedules (tbReportSchedule) and the mail server row (tbSmtpServer).
#include "server/attendance/MailSettings.h"

#include <cstring>

#include "common/crypto/secretbox.h"
#include "server/attendance/src/RecordTable.h"
#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"

namespace kdx::attendance {
namespace {

// The key is fdID, and its value comes from DbSetReportSchedule rather than from the database. The
// columns after it are written in this order by both add and modify.
const Field kReportFields[] = {
    KDX_FIELD(REPORT_SCHEDULE_UNIT, id, "fdID", FieldType::kInt32),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, name, "fdName", FieldType::kAnsi),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, sendtime, "fdSendTime", FieldType::kInt32),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, timeframetype, "fdTimeframeType", FieldType::kInt8),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, mail, "fdReceiver", FieldType::kAnsi),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, reporttype, "fdReportType", FieldType::kInt32),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, mailsub, "fdMailSubject", FieldType::kAnsi),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, mailtext, "fdMailText", FieldType::kAnsi),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, staffgroup, "fdSelectStaff", FieldType::kInt32),
    // Written as 0 by the sets (a changed schedule is due again); set after a mailing.
    KDX_FIELD(REPORT_SCHEDULE_UNIT, lastSendDate, "fdLastSendDate", FieldType::kInt32),
    KDX_FIELD(REPORT_SCHEDULE_UNIT, lastSendTime, "fdLastSendTime", FieldType::kInt32),
};
const KeyedTable kReports{"tbReportSchedule", kReportFields, sizeof(REPORT_SCHEDULE_UNIT)};

// Every field of the mail server but the password.
const Field kSmtpFields[] = {
    KDX_FIELD(SMTP_SERVER_UNIT, serveraddr, "fdServerAddr", FieldType::kAnsi),
    KDX_FIELD(SMTP_SERVER_UNIT, ssl, "fdSSL", FieldType::kInt32),
    KDX_FIELD(SMTP_SERVER_UNIT, port, "fdPort", FieldType::kInt32),
    KDX_FIELD(SMTP_SERVER_UNIT, senderemail, "fdSenderEmail", FieldType::kAnsi),
    KDX_FIELD(SMTP_SERVER_UNIT, user, "fdUser", FieldType::kAnsi),
};

// The row a fresh table gets: TLS on port 465, nothing else.
BOOL InsertDefaultSmtpRow(CAdoDatabase& db) {
    // The address, sender, user and password start as empty texts, so a later read finds a row
    // with values in it instead of failing.
    return DbExecute(
        db,
        "INSERT INTO [tbSmtpServer]([fdServerAddr],[fdSenderEmail],[fdUser],[fdPassword],[fdSSL],[fdPort]) "
        "VALUES ('','','','',1,465)");
}

// Reads the row (made when missing); *sealedPassword gets the stored password.
BOOL ReadSmtpRow(CAdoDatabase& db, SMTP_SERVER_UNIT* server, std::string* sealedPassword) {
    // Clearing comes before the query, so a failed read leaves zeros, not old settings. It also
    // empties the password member, which kSmtpFields leaves out and ReadFields therefore does not
    // touch.
    std::memset(server, 0, sizeof *server);
    sealedPassword->clear();
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbSmtpServer]")) {
        DbLog("attendance: the mail server settings could not be read");
        return FALSE;
    }
    // A read can thus write to the database: on an empty table the default row is inserted and the
    // query run again, because the first record set was taken before the row existed.
    if (rs.RecordCount() == 0) {
        if (!InsertDefaultSmtpRow(db) || !DbQuery(db, rs, "SELECT * FROM [tbSmtpServer]")) return FALSE;
    }
    rs.MoveFirst();
    if (rs.IsEOF()) return FALSE;
    ReadFields(rs, kSmtpFields, server);
    *sealedPassword = rs.Field("fdPassword").AsText();
    return TRUE;
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

// ---- report schedules --------------------------------------------------------------------

BOOL DbGetReportSchedule(REPORT_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    // Lowest id first, and an empty table gives FALSE here, unlike the leave and overtime gets,
    // which give TRUE.
    return FinishGet(ReadTable(db, kReports, " ORDER BY [fdID]", {}, buffer, capacity), sizeof(REPORT_SCHEDULE_UNIT),
                     buffer != nullptr, bytes, false, FALSE);
}

BOOL DbSetReportSchedule(REPORT_SCHEDULE_UNIT* schedule, int oper, CAdoDatabase& db) {
    // The zeros go into a copy, so the caller's own last send date and time stay as they were. Add
    // and modify write all columns after the key, so both reset these two.
    REPORT_SCHEDULE_UNIT unsent;
    if (schedule) {
        unsent = *schedule;
        unsent.lastSendDate = 0;
        unsent.lastSendTime = 0;
    }
    // Null is passed on as null, because for a delete it means every row. SetKeyed refuses an add
    // without a record before calling the lambda, so schedule is not null inside it.
    return SetKeyed(db, kReports, schedule ? &unsent : nullptr, oper, [&](std::vector<FieldValue>& v) -> BOOL {
        if (!HasRoom(db, kReports.name, kMaxReportSchedules)) return FALSE;
        RecordSet rs;
        // The new id is one above the highest in use: with rows 3 and 7 it is 8. If row 7 is
        // deleted first, the next add gets 4, so an id can come back after a delete.
        if (!DbQuery(db, rs, "SELECT MAX([fdID]) FROM [tbReportSchedule]")) return FALSE;
        rs.MoveFirst();
        const int32_t id = int32_t((rs.IsEOF() ? 0 : rs.Field(0).AsInt64()) + 1);
        if (!InsertWithKey(db, kReports, id, v)) return FALSE;
        // The caller learns the id after the insert has succeeded; on a failure its record is
        // unchanged.
        schedule->id = id;
        return TRUE;
    });
}

BOOL DbUpdateReportSendTime(uint32_t id, uint32_t date, CAdoDatabase& db) {
    // An update that matches no row still runs without error, so the count of changed rows is what
    // tells an unknown id from a success.
    long changed = 0;
    return DbExecute(db, "UPDATE [tbReportSchedule] SET [fdLastSendDate]=?,[fdLastSendTime]=0 WHERE [fdID]=?",
                     {FieldValue(int32_t(date)), FieldValue(int32_t(id))}, &changed) &&
           changed > 0;
}

// ---- the mail server -------------------------------------------------------------------------

BOOL DbGetSmtpServerInfo(SMTP_SERVER_UNIT* server, CAdoDatabase& db) {
    // The stored password is read but dropped here, so the caller gets an empty password member.
    std::string sealed;
    return ReadSmtpRow(db, server, &sealed);
}

BOOL DbGetSmtpServerForMail(SMTP_SERVER_UNIT* server, CAdoDatabase& db) {
    std::string stored, plain;
    if (!ReadSmtpRow(db, server, &stored)) return FALSE;
    // Both forms of stored password are accepted: a sealed one is opened, any other text is taken
    // as it is.
    if (kdx::crypto::SecretBox::IsSealed(stored)) {
        auto box = kdx::tables::GetSecretBox();
        // On this failure the other settings are already in *server, but the password is still
        // empty from the clearing in ReadSmtpRow.
        if (!box || !box->Unseal(stored, plain)) {
            DbLog("attendance: the mail server password could not be opened");
            return FALSE;
        }
    } else {
        plain = stored;  // written before passwords were sealed
    }
    kdx::tables::FitField(server->password, kdx::tables::DbToAnsi(plain));
    return TRUE;
}

// An empty password means "keep the stored one". Since DbGetSmtpServerInfo returns it empty,
// settings can be read, edited and written back without losing it.
BOOL DbSetSmtpServerInfo(const SMTP_SERVER_UNIT& server, CAdoDatabase& db) {
    std::vector<FieldValue> v;
    std::string password;
    // All texts are checked before the database is touched, so an unfit one changes nothing.
    if (!FieldValues(&server, kSmtpFields, &v) ||
        !FieldTextToDb(server.password, sizeof server.password, FieldType::kAnsi, &password))
        return FALSE;
    // Columns and values are paired by position: five of each, or six when a password is appended
    // to both lists.
    std::vector<std::string_view> columns = ColumnsOf(kSmtpFields);
    if (!password.empty()) {
        auto box = kdx::tables::GetSecretBox();
        // An empty result stands for both a missing box and a seal that gave nothing; either way
        // the whole write stops, the other settings included.
        const std::string sealed = box ? box->Seal(password) : std::string();
        if (sealed.empty()) {
            DbLog("attendance: no secret box, the mail server settings were not written");
            return FALSE;
        }
        columns.push_back("fdPassword");
        v.emplace_back(sealed);
    }
    // The update below has no WHERE and needs a row to change, so an empty table gets the default
    // row first. A count of -1 means the table could not be read.
    const long rows = CountRows(db, "tbSmtpServer");
    if (rows < 0 || (rows == 0 && !InsertDefaultSmtpRow(db))) return FALSE;
    std::string sql = "UPDATE [tbSmtpServer] SET ";
    // Gives "[fdServerAddr]=?,[fdSSL]=?" and so on, with a comma before each column but the first.
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ",[" : "[") + std::string(columns[i]) + "]=?";
    return DbExecute(db, sql, v);
}
