// The tables of the server's three database files and their creation.
//
// Sections: SystemData tables / ClientLog and LogIndex tables / the list /
// creation.
#include "server/db/Schema.h"

#include <string>

#include "server/db/AdoDatabase.h"
#include "server/db/SchemaInspect.h"

namespace {

using C = SchemaColumn;

// ---- SystemData tables -------------------------------------------------------------------

const C kVersion[] = {{"fdIndex", "INTEGER"}, {"fdVersion", "INTEGER"}};

// ID is a COUNTER, so the first row that FirstRows inserts names only the other three columns and
// leaves the number to the database.
const C kUser[] = {{"ID", "COUNTER"}, {"UserName", "TEXT(63)"}, {"Password", "TEXT(63)"}, {"Operate", "INTEGER"}};

// ID is a plain INTEGER here, and creation adds neither a key nor an index for it. A column added
// to this list reaches only files that do not have the table yet, since CreateSchema leaves
// existing tables as they are.
const C kDevice[] = {
    {"ID", "INTEGER"},
    {"Type", "INTEGER"},
    {"ParentID", "INTEGER"},
    {"ChannelNum", "INTEGER"},
    {"ChannelCount", "INTEGER"},
    {"Name", "TEXT(255)"},
    {"Host", "TEXT(255)"},
    {"Describe", "TEXT(255)"},
    {"User", "TEXT(255)"},
    {"Password", "TEXT(255)"},
    {"PlayStreamMode", "INTEGER"},
    {"RecStreamMode", "INTEGER"},
    {"HostType", "INTEGER"},
    {"Protocol", "INTEGER"},
    {"TransSvrHostType", "INTEGER"},
    {"TransType", "INTEGER"},
    {"TransSvrHost", "TEXT(255)"},
    {"TransSvrPort", "INTEGER"},
    {"ParentRegionID", "INTEGER"},
    {"ParentGroupID", "INTEGER"},
    {"GroupSeq", "INTEGER"},
    {"HttpPort", "INTEGER"},
    {"RtspPort", "INTEGER"},
    {"RecScheduleID", "INTEGER"},
    {"TriggerID_md", "INTEGER"},
    {"TriggerID_input", "INTEGER"},
    {"BackgroundRecord", "INTEGER"},
    {"Performance", "INTEGER"},
    {"PTZSpeed", "INTEGER"},
    {"PTZPollInterval", "INTEGER"},
    {"PTZEnableAutoPoll", "INTEGER"},
    {"PTZPreset", "TEXT(255)"},
    {"Field36", "INTEGER"},
    {"Field37", "INTEGER"},
    {"Field38", "INTEGER"},
    {"Field47", "TEXT(255)"},
    {"Field48", "TEXT(255)"},
    {"Field49", "TEXT(255)"},
    {"Field50", "TEXT(255)"},
    {"Field51", "TEXT(255)"},
};

const C kDeviceGroup[] = {{"fdID", "INTEGER"}, {"fdName", "TEXT(127)"}};

// The four columns with a "0" default hold 0 instead of null when an insert leaves them out. ID
// carries no key in this list; its uniqueness comes from the index that FirstRows creates along
// with the table.
const C kPersonel[] = {
    {"ID", "INTEGER"},
    {"PersonName", "TEXT(64)"},
    {"Sex", "INTEGER"},
    {"AuthNum", "TEXT(19)"},
    {"Department", "TEXT(255)"},
    {"MobilePhone", "TEXT(15)"},
    {"TelPhone", "MEMO"},
    {"RoomNum", "INTEGER"},
    {"CreateDate", "INTEGER"},
    {"CardType", "INTEGER"},
    {"CardNum", "TEXT(23)"},
    {"CardState", "INTEGER"},
    {"CardEnable", "INTEGER"},
    {"CardStartValidDate", "INTEGER"},
    {"CardEndValidDate", "INTEGER"},
    {"CardPassword", "TEXT(12)"},
    {"Remark", "TEXT(127)"},
    {"CardToDevice", "TEXT(15)"},
    {"fdGroupID", "INTEGER", "0"},
    {"fdSchID", "INTEGER", "0"},
    {"fdAppDoorCtrl", "INTEGER", "0"},
    {"fdUserName", "TEXT(65)"},
    {"fdDoorRight", "INTEGER", "0"},
    {"fdAddCardTime", "TEXT(16)"},
};

const C kPersonGroup[] = {
    {"ID", "COUNTER"}, {"fdParentID", "INTEGER"}, {"fdName", "TEXT(63)"}, {"fdScheduleID", "INTEGER", "0"}};

const C kHoliday[] = {
    {"ID", "COUNTER"}, {"fdYear", "INTEGER"}, {"fdMonth", "INTEGER"}, {"fdDay", "INTEGER"}, {"fdRemark", "TEXT(63)"}};

const C kTimeFrame[] = {
    {"ID", "INTEGER"},
    {"fdName", "TEXT(63)"},
    {"fdStartCheckInTime", "INTEGER"},
    {"fdCheckInTime", "INTEGER"},
    {"fdEndCheckInTime", "INTEGER"},
    {"fdDelayMinuteAllow", "INTEGER"},
    {"fdStartCheckOutTime", "INTEGER"},
    {"fdCheckOutTime", "INTEGER"},
    {"fdEndCheckOutTime", "INTEGER"},
    {"fdEarlyMinuteAllow", "INTEGER"},
};

// Marked createdByUpgrade in kTables, so CreateSchema passes it over even when the table is
// missing.
const C kWorkShift2[] = {
    {"fdID", "INTEGER"}, {"fdName", "TEXT(64)"}, {"fdPeridUnit", "INTEGER"}, {"fdTimeframeToDays", "TEXT(128)"}};

const C kPersonSchedule[] = {{"ID", "COUNTER"},          {"fdPersonID", "INTEGER"}, {"fdWorkShiftID", "INTEGER"},
                             {"fdStartDate", "INTEGER"}, {"fdEndDate", "INTEGER"},  {"fdCreateDate", "INTEGER"}};

const C kSuppleAttendRecord[] = {
    {"ID", "COUNTER"},
    {"fdPersonID", "INTEGER"},
    {"fdDate", "INTEGER"},
    {"fdSuppleState", "INTEGER"},
    {"fdApprovalState", "INTEGER"},
    {"fdSuppleReason", "TEXT(31)"},
    {"fdApprovalReason", "TEXT(63)"},
    {"fdRemark", "TEXT(127)"},
};

// fdMinUnit is a DOUBLE so that it can hold fractions such as 0.5.
const C kLeave[] = {{"ID", "COUNTER"},         {"fdMinUnit", "DOUBLE"},   {"fdUnit", "INTEGER"},
                    {"fdRounding", "INTEGER"}, {"fdNotation", "TEXT(4)"}, {"fdName", "TEXT(31)"},
                    {"fdRemark", "TEXT(127)"}};

// Column names go into CREATE TABLE exactly as spelled here, fdLeaveCategroyID included. Renaming
// one would not change files that already hold the table, so statements using the new name would
// fail on them.
const C kLeaveRecord[] = {
    {"ID", "COUNTER"},
    {"fdPersonID", "INTEGER"},
    {"fdStartDate", "INTEGER"},
    {"fdStartTime", "INTEGER"},
    {"fdEndDate", "INTEGER"},
    {"fdEndTime", "INTEGER"},
    {"fdCreateDate", "INTEGER"},
    {"fdCreateTime", "INTEGER"},
    {"fdLeaveCategroyID", "INTEGER"},
    {"fdApprovalState", "INTEGER"},
    {"fdAskReason", "TEXT(63)"},
    {"fdApprovalReason", "TEXT(63)"},
    {"fdRemark", "TEXT(127)"},
};

const C kOvertimeRecord[] = {
    {"ID", "COUNTER"},           {"fdPersonID", "INTEGER"},
    {"fdStartDate", "INTEGER"},  {"fdStartTime", "INTEGER"},
    {"fdEndDate", "INTEGER"},    {"fdEndTime", "INTEGER"},
    {"fdCreateDate", "INTEGER"}, {"fdCreateTime", "INTEGER"},
    {"fdType", "INTEGER"},       {"fdApprovalState", "INTEGER"},
    {"fdReason", "TEXT(63)"},    {"fdApprovalReason", "TEXT(63)"},
    {"fdRemark", "TEXT(127)"},
};

const C kSpecialSchedule[] = {{"ID", "COUNTER"},
                              {"fdStartTime", "INTEGER"},
                              {"fdEndTime", "INTEGER"},
                              {"fdTimeframe", "INTEGER"},
                              {"fdRemark", "TEXT(127)"}};

const C kSmtpServer[] = {{"fdServerAddr", "TEXT(255)"},  {"fdSSL", "INTEGER"},   {"fdPort", "INTEGER"},
                         {"fdSenderEmail", "TEXT(128)"}, {"fdUser", "TEXT(32)"}, {"fdPassword", "TEXT(64)"}};

const C kValidCardSchedule[] = {
    {"fdID", "INTEGER"}, {"fdName", "TEXT(64)"}, {"fdHolidayID", "INTEGER"}, {"fdDateTime", "MEMO"}};

const C kHolidaySchedule[] = {{"fdID", "INTEGER"}, {"fdName", "TEXT(64)"}, {"fdDate", "MEMO"}};

// fdSelectStaff defaults to 0, so an insert that does not name it still stores a number.
// CreateSchema does not make this table, as its entry in kTables is marked createdByUpgrade.
const C kReportSchedule[] = {
    {"fdID", "INTEGER"},
    {"fdName", "TEXT(64)"},
    {"fdSendTime", "INTEGER"},
    {"fdTimeframeType", "INTEGER"},
    {"fdReceiver", "MEMO"},
    {"fdReportType", "INTEGER"},
    {"fdMailSubject", "MEMO"},
    {"fdMailText", "MEMO"},
    {"fdLastSendDate", "INTEGER"},
    {"fdLastSendTime", "INTEGER"},
    {"fdSelectStaff", "INTEGER", "0"},
};

// FirstRows puts one row in when the table is created, so a new file starts with a LockTime to
// read.
const C kLocalCfg[] = {{"LockTime", "INTEGER"}};

const C kNetworkCfg[] = {{"ListenIP", "TEXT(63)"}, {"ListenPort", "INTEGER"}, {"TransPerChannel", "INTEGER"}};

// ---- ClientLog and LogIndex tables ------------------------------------------------------------

const C kOperLog[] = {{"ID", "COUNTER"},     {"DATE", "DATETIME"},   {"TIME", "DATETIME"},
                      {"USER", "TEXT(255)"}, {"OPERATE", "INTEGER"}, {"DETAIL", "TEXT(255)"}};

// fdDate is an INTEGER, unlike the DATE and TIME columns of TBOPERLOG, which are DATETIME; values
// cannot be carried between the two without conversion.
const C kLogIndex[] = {{"fdID", "INTEGER"}, {"fdDate", "INTEGER"}, {"fdSize", "INTEGER"}, {"fdDevName", "TEXT(255)"}};

// ---- the list ------------------------------------------------------------------------------------

const SchemaTable kTables[] = {
    {DbFile::kSystemData, "tbVersion", kVersion, true},
    {DbFile::kSystemData, "tbUser", kUser, false},
    {DbFile::kSystemData, "tbDevice", kDevice, false},
    {DbFile::kSystemData, "tbDeviceGroup", kDeviceGroup, false},
    {DbFile::kSystemData, "tbPersonel", kPersonel, false},
    {DbFile::kSystemData, "tbPersonGroup", kPersonGroup, false},
    {DbFile::kSystemData, "tbHoliday", kHoliday, false},
    {DbFile::kSystemData, "tbTimeFrame", kTimeFrame, false},
    {DbFile::kSystemData, "tbWorkShift2", kWorkShift2, true},
    {DbFile::kSystemData, "tbPersonSchedule", kPersonSchedule, false},
    {DbFile::kSystemData, "tbSuppleAttendRecord", kSuppleAttendRecord, false},
    {DbFile::kSystemData, "tbLeave", kLeave, false},
    {DbFile::kSystemData, "tbLeaveRecord", kLeaveRecord, false},
    {DbFile::kSystemData, "tbOvertimeRecord", kOvertimeRecord, false},
    {DbFile::kSystemData, "tbSpecialSchedule", kSpecialSchedule, false},
    {DbFile::kSystemData, "tbSmtpServer", kSmtpServer, true},
    {DbFile::kSystemData, "tbValidCardSchedule", kValidCardSchedule, true},
    {DbFile::kSystemData, "tbHolidaySchedule", kHolidaySchedule, true},
    {DbFile::kSystemData, "tbReportSchedule", kReportSchedule, true},
    {DbFile::kSystemData, "LocalCfg", kLocalCfg, false},
    {DbFile::kSystemData, "NetworkCfg", kNetworkCfg, false},
    {DbFile::kClientLog, "TBOPERLOG", kOperLog, false},
    {DbFile::kLogIndex, "tbLogIndex", kLogIndex, false},
};

// Read by FirstRows at the moment a table is created, so SetSchemaDefaults has to run before
// CreateSchema to have any effect on a new file.
SchemaDefaults g_defaults;

// ---- creation --------------------------------------------------------------------------------------

std::string CreateStatement(const SchemaTable& t) {
    // Builds the text from the column list: LocalCfg gives "CREATE TABLE [LocalCfg]([LockTime]
    // INTEGER)", and a column with a default ends like "[fdGroupID] INTEGER DEFAULT 0". Names and
    // types cannot be bound as parameters, so they are joined into the text; they come from the
    // constants above. The brackets let words such as DATE and USER serve as column names.
    std::string sql = "CREATE TABLE [" + std::string(t.name) + "](";
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const C& c = t.columns[i];
        if (i) sql += ", ";
        sql += "[" + std::string(c.name) + "] " + std::string(c.type);
        if (!c.defaultValue.empty()) sql += " DEFAULT " + std::string(c.defaultValue);
    }
    return sql + ")";
}

// The first rows an installed file carries.
bool FirstRows(CAdoDatabase& db, std::string_view table) {
    // Reached only right after the table was created, so a tbUser emptied later does not get this
    // account back. The name and password are bound values, while -1 for Operate is fixed in the
    // text.
    if (table == "tbUser")
        return DbExecute(db, "INSERT INTO [tbUser]([UserName],[Password],[Operate]) VALUES (?, ?, -1)",
                         {g_defaults.adminName, g_defaults.adminPassword});
    if (table == "NetworkCfg")
        return DbExecute(db, "INSERT INTO [NetworkCfg]([ListenIP],[ListenPort],[TransPerChannel]) VALUES (?, ?, ?)",
                         {g_defaults.listenIp, g_defaults.listenPort, g_defaults.transPerChannel});
    if (table == "LocalCfg")
        return DbExecute(db, "INSERT INTO [LocalCfg]([LockTime]) VALUES (?)", {g_defaults.lockTime});
    // Not a row but a rule for the rows: a second person with an ID already in use is refused. A
    // file whose tbPersonel already exists does not get the index from here.
    if (table == "tbPersonel") return DbExecute(db, "CREATE UNIQUE INDEX idxID ON tbPersonel(ID)");
    // Tables without first rows count as success; returning false would make CreateSchema roll
    // everything back.
    return true;
}

}  // namespace

// Gives the whole list, including the createdByUpgrade tables that CreateSchema skips. The span
// points at a static array, so it stays valid while the program runs.
std::span<const SchemaTable> SchemaTables() { return kTables; }

// Keeps a copy, so the caller's object may go away. Rows already written from earlier defaults do
// not change.
void SetSchemaDefaults(const SchemaDefaults& defaults) { g_defaults = defaults; }

// Adds the tables that file lacks, in list order and within one transaction, so a failure leaves
// none of them half made. Running it again on a complete file creates nothing and returns TRUE.
BOOL CreateSchema(CAdoDatabase& db, DbFile file) {
    kdx::db::Transaction tx(db.connection());
    // Without a transaction each statement would commit by itself, and a later failure could leave
    // a table without its first rows. The next run would then skip that table because it exists.
    if (tx.result() != kdx::db::kOk) {
        DbLog("creating the tables failed: " + db.connection().LastError());
        return FALSE;
    }
    for (const SchemaTable& t : kTables) {
        // For an empty kSystemData file this leaves 15 of its 21 tables to create; the other six,
        // tbVersion among them, are createdByUpgrade. The kClientLog and kLogIndex files get one
        // table each.
        if (t.file != file || t.createdByUpgrade) continue;
        // Checks the name only, not the columns: a table with an older layout passes as present.
        if (TableExists(db, DbWide(t.name))) continue;
        // The order matters, since the rows and the index need the table; when CREATE TABLE fails,
        // FirstRows is not called.
        if (!DbExecute(db, CreateStatement(t)) || !FirstRows(db, t.name)) {
            DbLog("creating table " + std::string(t.name) + " failed: " + db.connection().LastError());
            return FALSE;  // rolled back whole
        }
    }
    // The new tables last only once this succeeds, so a failed commit is reported as FALSE even
    // though every statement before it worked.
    if (tx.Commit() != kdx::db::kOk) {
        DbLog("creating the tables failed: " + db.connection().LastError());
        return FALSE;
    }
    return TRUE;
}
