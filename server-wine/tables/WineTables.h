#pragma once
// The older build's table code over its two SQLite files: operators and the
// login, the operation log, work shifts, holidays, the readers of the
// schedules a door station gets, persons, the lock time, the SMTP settings
// and the device rows. Every value from outside goes to SQLite as a bound
// parameter; every text copied into a fixed record field is bounded (a text
// that does not fit is left empty, never cut).
//
// The functions take the database they work on, so that tests run them on
// files of their own; the program passes g_ServerDataDb and g_ClientLogDb.
//
// Sections: secrets / operators and login / operator accounts / operation
// log / work shifts / holidays / schedules and groups / persons / lock time /
// SMTP settings / device rows
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/OperLogUnit.h"
#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "server-wine/storage/ZBSqlite3Database.h"
#include "server-wine/tables/WineRecords.h"

namespace kdx::crypto {
class SecretBox;
}

namespace kdx::wine {

// ---- secrets ---------------------------------------------------------------------
// The box that seals the passwords the server presents to others (device
// and mail accounts). Without one such a password is not stored at all.
void SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox> box);
// A sealed text, or false (no box, or the box failed).
bool SealSecret(const std::string& plain, std::string* sealed);
// The plain text of a stored value: sealed values are opened, plain values
// of an older table are taken as they are; empty when it cannot be opened.
std::string OpenSecret(const std::string& stored);

// ---- operators and login ------------------------------------------------------------
struct LoginAccount {
    std::string name;      // 8-bit, at most 31 characters
    std::string password;  // at most 63 characters
    uint32_t iterations;   // rounds of the verifier made for it
};

// The login of data command 4: the first tbUser row whose UserName equals
// name byte for byte and whose verifier accepts password gives *rights (its
// Operate) and 1. An empty table first gets the default administrator
// (rights -1). 0 when nothing matches or the table cannot be read.
int CheckLogin(ZBSqlite3Database& db, const std::string& name, const std::string& password,
               const LoginAccount& defaultAdmin, int32_t* rights);
// Replaces every plain password left in tbUser by its verifier (one
// transaction, freed pages overwritten). The number converted, -1 on failure.
int UpgradePlainPasswords(ZBSqlite3Database& db, uint32_t iterations);
// The super administrator's name (the first account with rights -1), empty
// when there is none.
std::string SuperAdministratorName(ZBSqlite3Database& db);

// ---- operator accounts ------------------------------------------------------------------
// Data command 5: the accounts in id order as USER_UNIT records, never with
// a password (a name over 31 bytes reads as empty). At most capacity; 1
// when every row fitted, 0 when the query failed, the table is empty or
// rows were left out.
int LoadOperatorRecords(ZBSqlite3Database& db, USER_UNIT* records, size_t capacity, uint32_t* count);

// Data command 6: what the request's value asks of the record's account.
enum OperatorOperation : int { kOperatorAdd = 0, kOperatorModify = 1, kOperatorDelete = 2 };
struct OperatorChange {
    int operation = kOperatorAdd;
    uint32_t id = 0;          // modify, delete
    int32_t rights = 0;       // add, modify
    std::string name;         // 8-bit, 1 to 31 bytes
    std::string password;     // at most 63 bytes; empty on modify: kept
    uint32_t iterations = 0;  // rounds of a verifier made for it
};
struct OperatorOutcome {
    bool done = false;
    bool lastMaster = false;  // refused: it would delete or demote the last master
    // Accounts whose logins end: a renamed, changed or deleted one.
    std::vector<std::string> endLogins;
};
// Checked against callerRights: only an operator with the account right
// manages accounts, nobody grants or touches rights he lacks
// (MayGrantRights), a name is taken by no other account in any letter case,
// and the last account with every right (-1) is never deleted or given
// fewer. A new or changed password is stored as its verifier.
OperatorOutcome ManageOperator(ZBSqlite3Database& db, const OperatorChange& change, int32_t callerRights);

// ---- operation log --------------------------------------------------------------------
// One row stamped with the local date (yyyymmdd) and time (hhmmss).
bool InsertOperationLog(ZBSqlite3Database& db, const std::string& user, int operate, const std::string& detail);
// The rows with from <= DATE <= to, as OPER_LOG_UNIT entries into out (at
// most capacity; texts that do not fit are empty). False when the query
// fails.
bool QueryOperationLog(ZBSqlite3Database& db, uint32_t from, uint32_t to, std::vector<OPER_LOG_UNIT>* out,
                       size_t capacity);

// ---- work shifts ------------------------------------------------------------------------
inline constexpr size_t kMaxWorkShifts = 32;
// Data command 32 (the operation in op): 1 done, 0 refused or failed.
int DbSetWorkShift(ZBSqlite3Database& db, int op, const WORK_SHIFT_RECORD* record);
// Every row of tbWorkShift in id order, at most capacity; false when the
// query fails.
bool DbGetWorkShift(ZBSqlite3Database& db, std::vector<WORK_SHIFT_RECORD>* out, size_t capacity);

// ---- holidays ------------------------------------------------------------------------------
// oper 0: the day's remark changes when the day exists, else the day is
// added; 1: the day is deleted; other operations do nothing (1).
int DbSetHoliday(ZBSqlite3Database& db, int op, const HOLIDAY_UNIT& holiday);
// The holidays of a year (0: all), at most capacity; false when the query
// fails.
bool DbGetHoliday(ZBSqlite3Database& db, int year, std::vector<HOLIDAY_UNIT>* out, size_t capacity);

// ---- schedules and groups -------------------------------------------------------------------
inline constexpr size_t kMaxPersonGroups = 50;
inline constexpr size_t kMaxFixedSchedules = 10;
bool ReadPersonGroups(ZBSqlite3Database& db, std::vector<PERSON_GROUP_UNIT>* out);
bool ReadValidCardSchedules(ZBSqlite3Database& db, std::vector<VALID_CARD_SCHEDULE_UNIT>* out);
bool ReadHolidaySchedules(ZBSqlite3Database& db, std::vector<HOLIDAY_SCHEDULE_UNIT>* out);

// ---- persons -------------------------------------------------------------------------------
// The highest person id ("SELECT ID FROM [tbPersonel] ORDER BY [ID] DESC",
// first row); 0 for an empty table; false when the query fails.
bool NewestPersonId(ZBSqlite3Database& db, uint32_t* id);

// Data command 14: the person of the record in the older columns (the
// phone IMEI in CardToDevice). Insert fails for an id that exists, update
// and delete for one that does not; delete takes the person's schedules
// with him and never stands for every person (id 0 fails).
bool InsertPerson(ZBSqlite3Database& db, const PERSONEL_UNIT& p);
bool UpdatePerson(ZBSqlite3Database& db, const PERSONEL_UNIT& p);
bool DeletePersonWithSchedules(ZBSqlite3Database& db, uint32_t id);

// The fields data command 16 searches (the low 16 bits of its value).
enum PersonQueryField : int {
    kQueryId = 0,          // equal
    kQueryName = 1,        // contains
    kQueryDepartment = 2,  // contains
    kQueryRoom = 3,        // equal
    kQueryCard = 4,        // equal when exact, else contains
    kQueryTelPhone = 5,    // equal when exact, else contains
    kQueryMobile = 6,      // equal when exact, else contains
    kQueryAll = 8,
};
// The persons matching (field, exact, value), in id order, at most capacity.
// False when the field is not one of the above or the query fails.
bool QueryPersons(ZBSqlite3Database& db, int field, bool exact, const std::string& value,
                  std::vector<PERSONEL_UNIT>* out, size_t capacity);

// ---- lock time ----------------------------------------------------------------------------------
// [ServerCfg] LockTime of "Data\config.ini" in the program folder
// (programDir with a trailing separator; empty: the program folder).
int ReadLockTime(const std::wstring& programDir = {});
bool WriteLockTime(int minutes, const std::wstring& programDir = {});

// ---- SMTP settings ---------------------------------------------------------------------------------
// The one row of tbSmtpServer; false when it cannot be read.
bool ReadSmtpSettings(ZBSqlite3Database& db, SMTP_SERVER_UNIT* out);

// ---- device rows -------------------------------------------------------------------------------------
// What the older build keeps of a tbDevice row. Texts are 8-bit (ANSI).
struct WineDeviceRow {
    uint32_t id = 0;
    uint32_t type = 0x0503;  // door station of model 5
    std::string name;
    std::string host;
    std::string user;
    std::string password;  // plain here, sealed in the table
    std::string doorPin[2];
    uint32_t protocol = 1;
    uint32_t transType = 0;
    uint32_t rtspPort = 554;
    uint32_t httpPort = 80;
};
bool LoadDeviceRows(ZBSqlite3Database& db, std::vector<WineDeviceRow>* out);
// Inserts the row; a row without an id gets the first free multiple of 10.
// False when the row cannot be written (its secrets cannot be sealed, the
// id is taken, or the statement fails).
bool InsertDeviceRow(ZBSqlite3Database& db, WineDeviceRow* row);
bool UpdateDeviceRow(ZBSqlite3Database& db, const WineDeviceRow& row);
// False when no row has that id or the statement fails.
bool DeleteDeviceRow(ZBSqlite3Database& db, uint32_t id);

}  // namespace kdx::wine
