// Sections: the tables / first rows / the start-up open
#include "server-wine/storage/WineSchema.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/paths.h"

namespace fs = std::filesystem;

// ---- the tables ------------------------------------------------------------------
namespace {
// Numbers are INTEGER, texts TEXT; the ids the database hands out are the
// rowid. Values are read back as text whatever the column says.
constexpr const char* kServerDataTables[] = {
    "CREATE TABLE [NetworkCfg] ([ListenIP] TEXT, [ListenPort] INTEGER, [TransPerChannel] INTEGER)",
    "CREATE TABLE [Schedule] ([ID] INTEGER PRIMARY KEY, [Name] TEXT, [Sunday] TEXT, [Monday] TEXT, [Tuesday] TEXT, "
    "[Wednesday] TEXT, [Thursday] TEXT, [Friday] TEXT, [Saturday] TEXT)",
    "CREATE TABLE [tbDevice] ([ID] INTEGER PRIMARY KEY, [Type] INTEGER, [ParentID] INTEGER, [ChannelNum] INTEGER, "
    "[ChannelCount] INTEGER, [ParentRegionID] INTEGER, [HostType] INTEGER, [Host] TEXT, [Protocol] INTEGER, "
    "[HttpPort] INTEGER, [RtspPort] INTEGER, [Name] TEXT, [Describe] TEXT, [User] TEXT, [Password] TEXT, "
    "[PlayStreamMode] INTEGER, [RecStreamMode] INTEGER, [BackgroundRecord] INTEGER, [RecScheduleID] INTEGER, "
    "[TriggerID_input] INTEGER, [TriggerID_md] INTEGER, [TriggerID_shelter] INTEGER, [TriggerID_vlost] INTEGER, "
    "[ParentGroupID] INTEGER, [GroupSeq] INTEGER, [TransSvrHostType] INTEGER, [TransType] INTEGER, "
    "[TransSvrHost] TEXT, [TransSvrPort] INTEGER, [Performance] INTEGER, [PTZSpeed] INTEGER, "
    "[PTZPollInterval] INTEGER, [PTZEnableAutoPoll] INTEGER, [PTZPreset] TEXT, [IsRemoved] INTEGER, "
    "[Field36] TEXT, [Field37] TEXT, [Field38] TEXT, [Field39] TEXT, [Field40] TEXT, [Field41] TEXT, "
    "[Field42] TEXT, [Field43] TEXT, [Field44] TEXT, [Field45] TEXT, [Field46] TEXT, [Field47] TEXT, "
    "[Field48] TEXT, [Field49] TEXT, [Field50] TEXT, [Field51] TEXT, [Field52] TEXT, [Field53] TEXT, "
    "[Field54] TEXT, [Field55] TEXT)",
    "CREATE TABLE [tbHoliday] ([ID] INTEGER PRIMARY KEY, [fdYear] INTEGER, [fdMonth] INTEGER, [fdDay] INTEGER, "
    "[fdRemark] TEXT)",
    "CREATE TABLE [tbHolidaySchedule] ([fdID] INTEGER PRIMARY KEY, [fdName] TEXT, [fdDate] TEXT)",
    "CREATE TABLE [tbLeave] ([ID] INTEGER PRIMARY KEY, [fdMinUnit] REAL, [fdUnit] INTEGER, [fdRounding] INTEGER, "
    "[fdNotation] TEXT, [fdName] TEXT, [fdRemark] TEXT)",
    "CREATE TABLE [tbLeaveRecord] ([ID] INTEGER PRIMARY KEY, [fdPersonID] INTEGER, [fdStartDate] INTEGER, "
    "[fdStartTime] INTEGER, [fdEndDate] INTEGER, [fdEndTime] INTEGER, [fdCreateDate] INTEGER, "
    "[fdCreateTime] INTEGER, [fdLeaveCategroyID] INTEGER, [fdApprovalState] INTEGER, [fdAskReason] TEXT, "
    "[fdApprovalReason] TEXT, [fdRemark] TEXT)",
    "CREATE TABLE [tbOvertimeRecord] ([ID] INTEGER PRIMARY KEY, [fdPersonID] INTEGER, [fdStartDate] INTEGER, "
    "[fdStartTime] INTEGER, [fdEndDate] INTEGER, [fdEndTime] INTEGER, [fdCreateDate] INTEGER, "
    "[fdCreateTime] INTEGER, [fdType] INTEGER, [fdApprovalState] INTEGER, [fdReason] TEXT, "
    "[fdApprovalReason] TEXT, [fdRemark] TEXT)",
    "CREATE TABLE [tbPersonel] ([ID] INTEGER PRIMARY KEY, [PersonName] TEXT, [Sex] INTEGER, [AuthNum] TEXT, "
    "[Department] TEXT, [MobilePhone] TEXT, [TelPhone] TEXT, [RoomNum] INTEGER, [CreateDate] INTEGER, "
    "[CardType] INTEGER, [CardNum] TEXT, [CardState] INTEGER, [CardEnable] INTEGER, [CardStartValidDate] INTEGER, "
    "[CardEndValidDate] INTEGER, [CardPassword] TEXT, [Remark] TEXT, [CardToDevice] TEXT)",
    "CREATE TABLE [tbPersonGroup] ([ID] INTEGER PRIMARY KEY, [fdParentID] INTEGER, [fdScheduleID] INTEGER, "
    "[fdName] TEXT)",
    "CREATE TABLE [tbPersonSchedule] ([ID] INTEGER PRIMARY KEY, [fdPersonID] INTEGER, [fdWorkShiftID] INTEGER, "
    "[fdStartDate] INTEGER, [fdEndDate] INTEGER, [fdCreateDate] INTEGER, [fdCreateTime] INTEGER)",
    "CREATE TABLE [tbReportSchedule] ([fdID] INTEGER PRIMARY KEY, [fdName] TEXT, [fdSendTime] INTEGER, "
    "[fdTimeframeType] INTEGER, [fdReceiver] TEXT, [fdReportType] INTEGER, [fdMailSubject] TEXT, "
    "[fdMailText] TEXT, [fdLastSendDate] INTEGER, [fdLastSendTime] INTEGER, [fdSelectStaff] INTEGER)",
    "CREATE TABLE [tbSmtpServer] ([fdServerAddr] TEXT, [fdSSL] INTEGER, [fdPort] INTEGER, [fdSenderEmail] TEXT, "
    "[fdUser] TEXT, [fdPassword] TEXT)",
    "CREATE TABLE [tbSpecialSchedule] ([ID] INTEGER PRIMARY KEY, [fdStartTime] INTEGER, [fdEndTime] INTEGER, "
    "[fdTimeframe] INTEGER, [fdRemark] TEXT)",
    "CREATE TABLE [tbSuppleAttendRecord] ([ID] INTEGER PRIMARY KEY, [fdPersonID] INTEGER, [fdDate] INTEGER, "
    "[fdSuppleState] INTEGER, [fdApprovalState] INTEGER, [fdSuppleReason] TEXT, [fdApprovalReason] TEXT, "
    "[fdRemark] TEXT)",
    "CREATE TABLE [tbTimeFrame] ([ID] INTEGER PRIMARY KEY, [fdName] TEXT, [fdStartCheckInTime] INTEGER, "
    "[fdCheckInTime] INTEGER, [fdEndCheckInTime] INTEGER, [fdDelayMinuteAllow] INTEGER, "
    "[fdStartCheckOutTime] INTEGER, [fdCheckOutTime] INTEGER, [fdEndCheckOutTime] INTEGER, "
    "[fdEarlyMinuteAllow] INTEGER, [fdMustCheckIn] INTEGER, [fdMustCheckOut] INTEGER, "
    "[fdDelayIsWorkOvertime] INTEGER, [fdMinutesBeforeWorkOverTime] INTEGER, [fdWorkDays] INTEGER, "
    "[fdWorkMinutes] INTEGER)",
    "CREATE TABLE [tbUser] ([ID] INTEGER PRIMARY KEY, [UserName] TEXT, [Password] TEXT, [Right] INTEGER, "
    "[Operate] INTEGER)",
    "CREATE TABLE [tbValidCardSchedule] ([fdID] INTEGER PRIMARY KEY, [fdName] TEXT, [fdHolidayID] INTEGER, "
    "[fdDateTime] TEXT)",
    "CREATE TABLE [tbWorkShift] ([ID] INTEGER PRIMARY KEY, [fdName] TEXT, [fdPeridUnit] INTEGER, "
    "[fdPeridCount] INTEGER, [fdTimeFrames] INTEGER, [fdDates] INTEGER)",
};

// A list of its own, because this table goes into the client log file and not into the server data
// file.
constexpr const char* kClientLogTables[] = {
    "CREATE TABLE [tbOperLog] ([ID] INTEGER PRIMARY KEY, [DATE] INTEGER, [TIME] INTEGER, [USER] TEXT, "
    "[OPERATE] TEXT, [DETAIL] TEXT)",
};

// The ten holiday and card-validity schedules are fixed slots that the
// operators rename and fill; one SMTP settings row.
constexpr int kFixedSchedules = 10;
}  // namespace

// SQLite lists a file's tables in sqlite_master, so no row of type table means a new file. A
// failed query gives false, so a file that cannot be read is not taken for a new one and gets no
// tables.
bool HasNoTables(ZBSqlite3Database& db) {
    _RecordsetPtr rs;
    return db.Query(rs, "SELECT name FROM sqlite_master WHERE type = 'table'") && rs.Empty();
}

// ---- first rows -------------------------------------------------------------------------

bool CreateServerDataTables(ZBSqlite3Database& db, const WineFirstRows& first) {
    // Tables and first rows belong together, so every failure below returns before Commit.
    // OpenWineFile creates tables just when the file has none: a file left with some of them would
    // pass as complete at the next start and never get the rest.
    SqliteTransaction t(db);
    if (!t.Began()) return false;
    for (const char* sql : kServerDataTables)
        if (!db.Execute(sql)) return false;
    if (!db.Execute("INSERT INTO [NetworkCfg] ([ListenIP], [ListenPort], [TransPerChannel]) VALUES (?, ?, ?)",
                    {first.listenIp, first.listenPort, first.transPerChannel}))
        return false;
    // The ids are written out instead of being left to the database, so both tables hold exactly
    // the slots 1 to 10, twenty rows in all. The card schedules start with fdHolidayID 0, which
    // matches none of the holiday slots because those begin at 1.
    for (int id = 1; id <= kFixedSchedules; ++id) {
        if (!db.Execute("INSERT INTO [tbHolidaySchedule] ([fdID], [fdName], [fdDate]) VALUES (?, '', '')", {id}) ||
            !db.Execute("INSERT INTO [tbValidCardSchedule] ([fdID], [fdName], [fdHolidayID], [fdDateTime]) "
                        "VALUES (?, '', 0, '')",
                        {id}))
            return false;
    }
    if (!db.Execute("INSERT INTO [tbSmtpServer] ([fdServerAddr], [fdSSL], [fdPort], [fdSenderEmail], [fdUser], "
                    "[fdPassword]) VALUES ('', 0, 25, '', '', '')"))
        return false;
    return t.Commit();
}

// Works like CreateServerDataTables, with Commit as the last step, but writes no first rows: the
// operation log starts empty.
bool CreateClientLogTables(ZBSqlite3Database& db) {
    SqliteTransaction t(db);
    if (!t.Began()) return false;
    for (const char* sql : kClientLogTables)
        if (!db.Execute(sql)) return false;
    return t.Commit();
}

// ---- the start-up open ------------------------------------------------------------------------

namespace {
// Gives a passing hindrance time to clear before the caller turns to the backup. The pause follows
// the second failure as well, so a file that will not open costs about 400 ms here.
bool TwoAttempts(ZBSqlite3Database& db, const std::wstring& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (db.Open(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}
}  // namespace

// Leaves db open on true. Each path to false shows string 192 first, while a failed afterOpen is
// just logged. The caller makes the backup copy, so this function reads the old backup but does
// not refresh it.
bool OpenWineFile(ZBSqlite3Database& db, const std::wstring& fileName, const WineOpenHooks& hooks,
                  const std::function<bool(ZBSqlite3Database&)>& create) {
    // Hooks may be left unset, and calling an empty std::function throws, so both are tested
    // before use.
    auto show = [&](int id) {
        if (hooks.show) hooks.show(id);
    };
    auto log = [&](const std::string& line) {
        if (hooks.log) hooks.log(line);
    };
    // The name is appended as it stands: without the closing separator the folder's name and the
    // file's would run together.
    const std::wstring path = (hooks.programDir.empty() ? kdx::ProgramDirW() : hooks.programDir) + fileName;
    db.Close();
    // The path is set before the first open because FilePath, BackupPath and Restore are needed
    // while nothing is open yet.
    db.SetPath(path);
    const std::string file = db.FilePath();
    // With an error code these calls do not throw. A failed exists() counts as missing, while a
    // failed file_size() returns the largest value, not 0, and so leads on to the normal open.
    std::error_code ec;
    // A file that is gone while its backup is there is restored: opening it
    // would make an empty file, whose copy would then replace the backup.
    if (!fs::exists(file, ec) || fs::file_size(file, ec) == 0) {
        // Without a backup this is a first start: the open below makes the empty file, and
        // HasNoTables then leads to its tables.
        if (fs::exists(db.BackupPath(), ec)) {
            show(kStrRestoreFromBackup);
            if (db.Restore()) log("Restored " + file + " from its backup (the file was missing)");
        }
    }
    bool opened = TwoAttempts(db, path);
    // The backup is tried once here and not in a loop. For a damaged file the order is two opens,
    // string 277, the restore, two more opens, and string 192 if those fail too, so at most four
    // opens.
    if (!opened) {
        show(kStrRestoreFromBackup);
        if (!db.Restore()) {
            log("Cannot open " + file + " and no usable backup to restore");
            show(kStrOpenFailed);
            return false;
        }
        log("Restored " + file + " from its backup; the damaged file is kept as " + db.KeptDamagedFile());
        opened = TwoAttempts(db, path);
        if (!opened) {
            log("Cannot open " + file + " after the restore");
            show(kStrOpenFailed);
            return false;
        }
    }
    // Asked after a restore as well, so a backup that holds no tables is also filled.
    if (HasNoTables(db)) {
        if (!create(db)) {
            log("Cannot create the tables of " + file);
            // Closed because false promises the caller that the file is not open; otherwise a
            // database without its tables would stay in use.
            db.Close();
            show(kStrOpenFailed);
            return false;
        }
        log("First start: created " + file + " with its tables");
    }
    // Comes after the tables are made, so the hook finds them on a first start too. Its failure
    // does not stop the start: the file stays open and true is returned.
    if (hooks.afterOpen && !hooks.afterOpen(db)) log("The start-up work on " + file + " failed");
    return true;
}

// The client log is opened just when the server data file is open and backed up. If the second
// file fails, the first one is not closed here.
bool OpenWineDatabases(const WineOpenHooks& hooks) {
    // Runs after OpenWineFile has returned true, so the copy already holds the tables of a first
    // start and the changes made by afterOpen. A copy that cannot be written counts as a failed
    // start even though the file itself is open.
    auto backup = [&](ZBSqlite3Database& db) {
        if (db.Backup()) return true;
        if (hooks.log) hooks.log("Cannot write the backup copy " + db.BackupPath() + "; the server ends");
        return false;
    };
    // create receives just the database, so the lambda brings in the first rows from the hooks.
    if (!OpenWineFile(g_ServerDataDb, kWineServerDataFile, hooks,
                      [&](ZBSqlite3Database& db) { return CreateServerDataTables(db, hooks.firstRows); }) ||
        !backup(g_ServerDataDb))
        return false;
    // The client log gets a copy of the hooks without afterOpen, so that work runs on the server
    // data file alone. Clearing it in a copy leaves the caller's hooks unchanged.
    WineOpenHooks client = hooks;
    client.afterOpen = nullptr;
    // The order matters: && skips the backup when the open failed, so the existing copy is not
    // overwritten then.
    return OpenWineFile(g_ClientLogDb, kWineClientLogFile, client, CreateClientLogTables) && backup(g_ClientLogDb);
}
