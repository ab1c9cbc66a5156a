// The data commands of the older build: the data callback the device-link
// library calls for each typed action (one call at a time, under its request
// lock). Each served code names the rights that admit it; the commander of
// the request (the operator whose cookie the library accepted) must hold
// one of them. The attendance and report-schedule codes this file does not
// name are KDXServer's handlers and rights (AttendanceDataCodes) over this
// build's file. A code nobody serves answers 0, so no action reports
// success for work that was not done.
//
// Sections: rights / dispatch / login / operator accounts / device search /
// devices / logs, persons and cards / record files / attendance / mail
// addresses / schedules to a device
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/records/UserUnit.h"
#include "egserver/NQEGOlder.h"
#include "egserver/NQEGServer.h"
#include "server-wine/app/WineRuntime.h"
#include "server-wine/outside/StartUpLog.h"
#include "server-wine/tables/WineTables.h"
#include "server/attendance/AttendanceData.h"
#include "server/db/tables/TableText.h"
#include "server/devices/RecordFiles.h"
#include "server/protocol/HeadPortraits.h"
#include "server/protocol/PersonWrites.h"

namespace kdx::wine {

using kdx::tables::FieldText;

// ---- rights ---------------------------------------------------------------------------
namespace {
struct CodeRights {
    int code;
    int rights;  // RIGHT_NONE: any logged-in operator; else any one of the bits
};
constexpr CodeRights kServed[] = {
    {NQEG_DATA_USER_LIST, RIGHT_ADMIN},
    {NQEG_DATA_USER_SET, RIGHT_ADMIN},
    {NQEG_OLD_SEARCH_DEVICES, RIGHT_DEVICES},
    {NQEG_OLD_ADD_DEVICE, RIGHT_DEVICES},
    {NQEG_OLD_MODIFY_DEVICE, RIGHT_DEVICES},
    {NQEG_OLD_DELETE_DEVICE, RIGHT_DEVICES},
    // The operation log (value 1) needs the log right itself.
    {NQEG_DATA_LOG_QUERY, RIGHT_LOGS | RIGHT_ATTENDANCE},
    {NQEG_DATA_SET_PERSONEL, RIGHT_PERSONNEL},
    {NQEG_DATA_MAX_PERSON_ID, RIGHT_PERSONNEL},
    {NQEG_DATA_HEAD_PORTRAIT_FOLDER, RIGHT_PERSONNEL},
    {NQEG_DATA_HEAD_PORTRAIT_FILE, RIGHT_PERSONNEL},
    {NQEG_DATA_QUERY_PERSONEL, RIGHT_PERSONNEL | RIGHT_ATTENDANCE | RIGHT_DEVICES},
    {NQEG_DATA_CARDS_FROM_DEVICE, RIGHT_DEVICES | RIGHT_PERSONNEL},
    {NQEG_DATA_SYNC_LOG_FROM_DEVICE, RIGHT_LOGS | RIGHT_DEVICES},
    {NQEG_DATA_SET_HOLIDAY, RIGHT_ATTENDANCE},
    {NQEG_DATA_GET_HOLIDAY, RIGHT_ATTENDANCE | RIGHT_PERSONNEL},
    {NQEG_DATA_GET_WORK_SHIFT, RIGHT_ATTENDANCE | RIGHT_PERSONNEL},
    {NQEG_DATA_SET_WORK_SHIFT, RIGHT_ATTENDANCE},
    {NQEG_DATA_SET_LOGIN_DURATION, RIGHT_ATTENDANCE},
    {NQEG_DATA_GET_LOGIN_DURATION, RIGHT_NONE},
    {NQEG_DATA_GET_RECENT_EMAIL, RIGHT_ATTENDANCE},
    {NQEG_DATA_SET_RECENT_EMAIL, RIGHT_ATTENDANCE},
    {NQEG_DATA_GROUP_SCHEDULE_TO_DEVICE, RIGHT_DEVICES | RIGHT_PERSONNEL},
};

// The commander's name and rights; false when the library knows none.
bool Commander(std::string* name, int32_t* rights) {
    NQEG_LOGIN_RECORD r{};
    if (!NQEGServerGetCurCommender(&r)) return false;
    *name = FieldText(r.user);
    *rights = r.rights;
    return true;
}

const CodeRights* ServedHere(int code) {
    for (const CodeRights& c : kServed)
        if (c.code == code) return &c;
    return nullptr;
}

bool CommanderHolds(int anyOfRights) {
    std::string name;
    int32_t rights = 0;
    if (!Commander(&name, &rights)) return false;
    return rights == RIGHT_ALL || anyOfRights == RIGHT_NONE || (rights & anyOfRights) != 0;
}

// Copies the records into the library's buffer; their byte count.
template <typename Record>
size_t CopyRecords(void* data, const std::vector<Record>& records) {
    if (records.empty()) return 0;
    std::memcpy(data, records.data(), records.size() * sizeof(Record));
    return records.size() * sizeof(Record);
}

// Operation-log codes.
constexpr int kOpLogin = 1, kOpAccountAdded = 3, kOpAccountDeleted = 4, kOpAccountChanged = 5, kOpDeviceAdded = 6,
              kOpDeviceDeleted = 7, kOpDeviceChanged = 8;
}  // namespace

// ---- dispatch ----------------------------------------------------------------------------
int WineRuntime::OnData(int value, void* data, int code, int* out) {
    if (!out) return 0;
    if (code == NQEG_OLD_LOGIN) {
        DataLogin(static_cast<NQEG_LOGIN_RECORD*>(data), out);
        return 1;
    }
    if (code == NQEG_DATA_IMPORT) return DataImport(value, data, out);
    const CodeRights* served = ServedHere(code);
    if (!served) {
        DataAttendance(value, data, code, out);
        return 1;
    }
    if (!CommanderHolds(served->rights)) {
        *out = 0;
        return 1;
    }
    switch (code) {
    case NQEG_DATA_USER_LIST: DataOperators(data, out); break;
    case NQEG_DATA_USER_SET: DataSetOperator(value, data, out); break;
    case NQEG_OLD_SEARCH_DEVICES: DataSearch(data, out); break;
    case NQEG_OLD_ADD_DEVICE: DataAddDevice(static_cast<const NQEG_DEVICE_ENTRY*>(data), out); break;
    case NQEG_OLD_MODIFY_DEVICE:
        DataModifyDevice(uint32_t(value), static_cast<const NQEG_DEVICE_ENTRY*>(data), out);
        break;
    case NQEG_OLD_DELETE_DEVICE: DataDeleteDevice(uint32_t(value), out); break;
    case NQEG_DATA_LOG_QUERY:
        if (value != 1)
            DataRecordFiles(value, data, out);
        else if (data && CommanderHolds(RIGHT_LOGS))
            DataOperationLog(data, out);
        else
            *out = 0;
        break;
    case NQEG_DATA_SET_PERSONEL: DataSetPerson(value, data, out); break;
    case NQEG_DATA_MAX_PERSON_ID: {
        uint32_t id = 0;
        const bool ok = data && NewestPersonId(g_ServerDataDb, &id);
        if (ok) std::memcpy(data, &id, sizeof id);
        *out = ok ? 1 : 0;
        break;
    }
    case NQEG_DATA_QUERY_PERSONEL: DataQueryPersons(value, data, out); break;
    case NQEG_DATA_HEAD_PORTRAIT_FOLDER: PortraitFolderCode(value, data, out); break;
    case NQEG_DATA_HEAD_PORTRAIT_FILE: PortraitFileCode(value, data, out); break;
    case NQEG_DATA_CARDS_FROM_DEVICE: DataDeviceCards(uint32_t(value), data, out); break;
    case NQEG_DATA_SYNC_LOG_FROM_DEVICE: DataSyncDates(uint32_t(value), data, out); break;
    case NQEG_DATA_SET_HOLIDAY:
        *out = data ? DbSetHoliday(g_ServerDataDb, value, *static_cast<const HOLIDAY_UNIT*>(data)) : 0;
        break;
    case NQEG_DATA_GET_HOLIDAY: {
        constexpr size_t kCapacity = 366;  // the library's buffer
        std::vector<HOLIDAY_UNIT> days;
        *out = 0;
        if (data && DbGetHoliday(g_ServerDataDb, value, &days, kCapacity))
            *out = static_cast<int>(CopyRecords(data, days));
        break;
    }
    case NQEG_DATA_GET_WORK_SHIFT: {
        std::vector<WORK_SHIFT_RECORD> shifts;
        *out = 0;
        if (data && DbGetWorkShift(g_ServerDataDb, &shifts, kMaxWorkShifts))
            *out = static_cast<int>(CopyRecords(data, shifts));
        break;
    }
    case NQEG_DATA_SET_WORK_SHIFT:
        *out = DbSetWorkShift(g_ServerDataDb, value, static_cast<const WORK_SHIFT_RECORD*>(data));
        break;
    case NQEG_DATA_SET_LOGIN_DURATION:
        *out = WriteLockTime(value) ? 1 : 0;
        NQEGSetLoginDuration(value);
        break;
    case NQEG_DATA_GET_LOGIN_DURATION: {
        const uint32_t minutes = static_cast<uint32_t>(ReadLockTime());
        if (data) std::memcpy(data, &minutes, sizeof minutes);
        *out = data ? 1 : 0;
        break;
    }
    case NQEG_DATA_GET_RECENT_EMAIL:
    case NQEG_DATA_SET_RECENT_EMAIL: DataRecentEmails(value, data, code, out); break;
    case NQEG_DATA_GROUP_SCHEDULE_TO_DEVICE: DataSchedulesToDevice(uint32_t(value), out); break;
    default: *out = 0; break;
    }
    return 1;
}

int WineRuntime::InsertOperationLogForCommander(int operate, const std::string& detail) {
    std::string name;
    int32_t rights = 0;
    if (!Commander(&name, &rights)) return 0;
    return InsertOperationLog(g_ClientLogDb, name, operate, detail) ? 1 : 0;
}

void WineRuntime::DataAttendance(int value, void* data, int code, int* out) {
    for (const DataCodeRow& row : AttendanceDataCodes()) {
        if (row.code != code) continue;
        if (!CommanderHolds(row.anyOfRights)) {
            Log("Data command %d refused: the operator lacks the right", code);
            *out = row.refusedOut;
            return;
        }
        row.handler(value, data, out);
        return;
    }
    *out = 0;
}

// ---- login ---------------------------------------------------------------------------------
void WineRuntime::DataLogin(NQEG_LOGIN_RECORD* login, int* out) {
    *out = 0;
    if (!login) return;
    const std::string name = FieldText(login->user);
    const std::string password = FieldText(login->password);
    const LoginAccount admin{settings_.adminName, settings_.adminPassword, settings_.shared.verifierIterations};
    int32_t rights = 0;
    if (CheckLogin(g_ServerDataDb, name, password, admin, &rights) != 1) {
        Log("Login refused for \"%s\"", name.c_str());
        return;
    }
    login->rights = rights;
    *out = 1;
    InsertOperationLog(g_ClientLogDb, name, kOpLogin, "");
}

// ---- operator accounts ----------------------------------------------------------------------
// 5: the buffer's size comes in *out (bytes); the records never carry a
// password.
void WineRuntime::DataOperators(void* data, int* out) {
    const int bytes = *out;
    *out = 0;
    if (!data || bytes < static_cast<int>(sizeof(USER_UNIT))) return;
    uint32_t count = 0;
    LoadOperatorRecords(g_ServerDataDb, static_cast<USER_UNIT*>(data), size_t(bytes) / sizeof(USER_UNIT), &count);
    *out = static_cast<int>(count);
}

// 6: value 0 adds, 1 changes, 2 deletes the record's account, checked
// against the commander's rights. A changed or deleted account's login
// ends, so that it logs in again with what it now holds; the file's backup
// copy follows at once, so that a restore brings back neither a removed
// account nor a replaced password.
void WineRuntime::DataSetOperator(int value, void* data, int* out) {
    *out = 0;
    if (!data) return;
    USER_UNIT u;
    std::memcpy(&u, data, sizeof u);
    std::string commander;
    int32_t rights = 0;
    if (!Commander(&commander, &rights)) return;
    OperatorChange change;
    change.operation = value;
    change.id = u.ID;
    change.rights = u.Operate;
    change.name = FieldText(u.UserName);
    change.password = FieldText(u.Password);
    change.iterations = settings_.shared.verifierIterations;
    const OperatorOutcome outcome = ManageOperator(g_ServerDataDb, change, rights);
    std::memset(u.Password, 0, sizeof u.Password);
    if (!outcome.done) {
        if (outcome.lastMaster) Log("The last account with every right is kept");
        return;
    }
    for (const std::string& name : outcome.endLogins) NQEGServerEndLogin(name.c_str());
    if (!g_ServerDataDb.Backup()) Log("The backup copy of the server data could not follow an account change");
    *out = 1;
    const bool deleted = value == kOperatorDelete;
    InsertOperationLogForCommander(value == kOperatorAdd ? kOpAccountAdded
                                   : deleted             ? kOpAccountDeleted
                                                         : kOpAccountChanged,
                                   deleted && !outcome.endLogins.empty() ? outcome.endLogins.front() : change.name);
}

// ---- device search --------------------------------------------------------------------------
void WineRuntime::DataSearch(void* data, int* out) {
    const size_t capacity = std::max(*out, 0) / sizeof(DISCOVERY_DEVICE_RECORD);
    *out = 0;
    if (!data) return;
    std::lock_guard<std::mutex> search(searchLock_);
    {
        std::lock_guard<std::mutex> lock(foundLock_);
        searchFinished_ = false;
        found_.clear();
    }
    const DiscoveryHandle handle = Discovery_StartDiscover(data, 0);
    if (!handle) {
        Log("The device search could not start");
        return;
    }
    {
        // The library ends every search with its end call; the bound only
        // guards against one that never comes.
        std::unique_lock<std::mutex> lock(foundLock_);
        if (!searchDone_.wait_for(lock, std::chrono::seconds(70), [this] { return searchFinished_; }))
            Log("The device search did not end in time; its results so far are answered");
    }
    Discovery_StopDiscover(handle);
    std::lock_guard<std::mutex> lock(foundLock_);
    size_t n = 0;
    for (; n < capacity && !found_.empty(); ++n) {
        std::memcpy(static_cast<char*>(data) + n * sizeof(DISCOVERY_DEVICE_RECORD), &found_.front(),
                    sizeof(DISCOVERY_DEVICE_RECORD));
        found_.pop_front();
    }
    found_.clear();
    *out = static_cast<int>(n * sizeof(DISCOVERY_DEVICE_RECORD));
}

// ---- devices ------------------------------------------------------------------------------------
namespace {
WineDeviceRow RowFromEntry(const NQEG_DEVICE_ENTRY& e) {
    WineDeviceRow r;
    r.id = e.id;
    r.type = e.type;
    r.name = FieldText(e.name);
    r.host = FieldText(e.address);
    r.user = FieldText(e.user);
    r.password = FieldText(e.password);
    r.doorPin[0] = FieldText(e.doorPin1);
    r.doorPin[1] = FieldText(e.doorPin2);
    r.protocol = e.protocol;
    r.transType = e.transType;
    r.rtspPort = e.rtspPort;
    r.httpPort = e.httpPort;
    return r;
}
}  // namespace

void WineRuntime::DataAddDevice(const NQEG_DEVICE_ENTRY* entry, int* out) {
    *out = 0;
    if (!entry) return;
    WineDeviceRow row = RowFromEntry(*entry);
    if (row.name.empty() || row.host.empty()) return;
    {
        // A device whose address is already listed is not added again.
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        for (auto& [id, device] : devices_)
            if (device->Row().host == row.host) return;
    }
    if (!InsertDeviceRow(g_ServerDataDb, &row)) {
        Log("Device \"%s\" cannot be stored", row.name.c_str());
        return;
    }
    auto device = std::make_shared<WineDevice>(row);
    device->StartLogRecord();
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        devices_[row.id] = device;
    }
    *out = 1;
    InsertOperationLogForCommander(kOpDeviceAdded, row.name);
}

void WineRuntime::DataModifyDevice(uint32_t id, const NQEG_DEVICE_ENTRY* entry, int* out) {
    *out = 0;
    std::shared_ptr<WineDevice> device = FindDevice(id);
    if (!device || !entry) return;
    WineDeviceRow row = RowFromEntry(*entry);
    row.id = id;
    if (row.name.empty() || row.host.empty() || !UpdateDeviceRow(g_ServerDataDb, row)) return;
    device->SetRow(row);
    *out = 1;
    InsertOperationLogForCommander(kOpDeviceChanged, row.name);
}

void WineRuntime::DataDeleteDevice(uint32_t id, int* out) {
    *out = 0;
    std::shared_ptr<WineDevice> device = FindDevice(id);
    if (!DeleteDeviceRow(g_ServerDataDb, id)) return;
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        devices_.erase(id);
    }
    *out = 1;
    if (!device) return;
    device->StopLogRecord();
    InsertOperationLogForCommander(kOpDeviceDeleted, device->Row().name);
}

// ---- logs, persons and cards -----------------------------------------------------------------------
void WineRuntime::DataOperationLog(void* data, int* out) {
    uint32_t range[2];
    std::memcpy(range, data, sizeof range);
    const bool sizeQuery = *out <= 8;
    // The answer buffer: the leading word and what the size query named.
    const size_t capacity = sizeQuery ? SIZE_MAX : size_t(std::max(*out - 4, 0)) / sizeof(OPER_LOG_UNIT);
    std::vector<OPER_LOG_UNIT> rows;
    *out = 0;
    if (!QueryOperationLog(g_ClientLogDb, range[0], range[1], &rows, capacity)) return;
    const uint32_t bytes = static_cast<uint32_t>(rows.size() * sizeof(OPER_LOG_UNIT));
    if (sizeQuery) {
        *out = static_cast<int>(bytes);
        return;
    }
    std::memcpy(data, &bytes, sizeof bytes);
    CopyRecords(static_cast<char*>(data) + 4, rows);
    *out = static_cast<int>(rows.size());
}

void WineRuntime::DataQueryPersons(int value, void* data, int* out) {
    constexpr size_t kMaxPersons = 100000;  // what the library takes in one reply
    *out = 0;
    if (!data) {
        // The first call brings no search text: it learns how many records
        // the second may write (every person at most), and that call then
        // brings a buffer one record larger with the text at its start.
        _RecordsetPtr rs;
        personQueryCount_ = 0;
        if (!g_ServerDataDb.Query(rs, "SELECT COUNT(*) AS n FROM [tbPersonel]") || rs.Empty()) return;
        personQueryCount_ = std::min(static_cast<size_t>(std::max<int64_t>(rs.Row(0).GetNumber("n"), 0)), kMaxPersons);
        *out = static_cast<int>(personQueryCount_);
        return;
    }
    const std::string text = FieldText(static_cast<const char*>(data), sizeof(PERSONEL_UNIT));
    std::vector<PERSONEL_UNIT> persons;
    if (!QueryPersons(g_ServerDataDb, value & 0xFFFF, ((value >> 16) & 0xFFFF) != 0, text, &persons, personQueryCount_))
        return;
    CopyRecords(data, persons);
    *out = static_cast<int>(persons.size());
}

// 14: KDXServer's person write over this build's older person table.
void WineRuntime::DataSetPerson(int value, void* data, int* out) {
    const PersonWriteTables tables{
        [](const PERSONEL_UNIT& p) { return InsertPerson(g_ServerDataDb, p); },
        [](const PERSONEL_UNIT& p) { return UpdatePerson(g_ServerDataDb, p); },
        [](uint32_t id) { return DeletePersonWithSchedules(g_ServerDataDb, id); },
        [this](int operation, const std::string& detail) { InsertOperationLogForCommander(operation, detail); },
    };
    PersonWriteCode(tables, value, data, out);
}

void WineRuntime::DataDeviceCards(uint32_t id, void* data, int* out) {
    constexpr int kCapacity = 4194304 / int(sizeof(PERSONEL_UNIT));  // the library's buffer
    *out = 0;
    std::shared_ptr<WineDevice> device = FindDevice(id);
    if (!device || !data) return;
    *out = device->GetCards(static_cast<PERSONEL_UNIT*>(data), kCapacity);
}

void WineRuntime::DataSyncDates(uint32_t id, void* data, int* out) {
    *out = 0;
    std::shared_ptr<WineDevice> device = FindDevice(id);
    if (!device || !data) return;
    *out = device->SyncDates(static_cast<uint32_t*>(data));
}

// ---- record files -----------------------------------------------------------------------------------
// 13 with any value but 1: the record files of every device (0) or of the
// device of value whose dates lie in the request's range, as 400-byte
// entries after a leading word of 0; *out on entry is the buffer's size.
void WineRuntime::DataRecordFiles(int value, void* data, int* out) {
    const int bytes = *out;
    *out = 0;
    if (!data || bytes < 8) return;
    uint32_t range[2];
    std::memcpy(range, data, sizeof range);
    std::vector<std::pair<std::string, std::string>> folders;  // device name, its folder
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        for (auto& [id, device] : devices_)
            if (value == 0 || id == static_cast<uint32_t>(value))
                folders.emplace_back(device->Row().name, RecordFolder(device->Row().name));
    }
    // The folders are read without the map's lock.
    std::vector<RecordFileEntry> entries;
    for (const auto& [name, folder] : folders) {
        if (folder.empty()) continue;
        for (const std::string& path : WineRecordFiles({folder}, range[0], range[1])) {
            RecordFileEntry e{};
            struct stat st {};
            if (!kdx::tables::FitField(e.path, path) || ::stat(path.c_str(), &st) != 0) {
                Log("Record file %s is left out of the log query", path.c_str());
                continue;
            }
            e.pathLength = static_cast<uint32_t>(path.size());
            if (kdx::tables::FitField(e.name, name)) e.nameLength = static_cast<uint32_t>(name.size());
            e.size = static_cast<uint32_t>(st.st_size);
            entries.push_back(e);
        }
    }
    const size_t room = (size_t(bytes) - 4) / sizeof(RecordFileEntry);
    if (entries.size() > room)
        Log("Log query: %zu record files found, %zu listed (the reply's room)", entries.size(), room);
    const size_t n = std::min(entries.size(), room);
    std::memset(data, 0, 4);
    if (n) std::memcpy(static_cast<char*>(data) + 4, entries.data(), n * sizeof(RecordFileEntry));
    *out = static_cast<int>(n);
}

// ---- mail addresses -------------------------------------------------------------------------------
void WineRuntime::DataRecentEmails(int value, void* data, int code, int* out) {
    constexpr size_t kSlot = 128;
    if (code == NQEG_DATA_GET_RECENT_EMAIL) {
        const std::vector<std::string> list = recentEmails_.Copy();
        if (!data) {
            // The count first; the second call's buffer has a slot for each.
            recentEmailCount_ = list.size();
            *out = static_cast<int>(list.size());
            return;
        }
        const size_t n = std::min(list.size(), recentEmailCount_);
        for (size_t i = 0; i < n; ++i) kdx::tables::FitField(static_cast<char*>(data) + i * kSlot, kSlot, list[i]);
        *out = static_cast<int>(n);
        return;
    }
    *out = 1;
    if (!data) return;
    const std::string address = FieldText(static_cast<const char*>(data), kSlot);
    if (value == 0)
        recentEmails_.Add(address);
    else if (value == 2)
        recentEmails_.Remove(address);
}

// ---- schedules to a device ------------------------------------------------------------------------------
void WineRuntime::DataSchedulesToDevice(uint32_t id, int* out) {
    *out = 0;
    std::shared_ptr<WineDevice> device = FindDevice(id);
    if (!device) return;
    std::vector<PERSON_GROUP_UNIT> groups;
    std::vector<VALID_CARD_SCHEDULE_UNIT> cardSchedules;
    std::vector<HOLIDAY_SCHEDULE_UNIT> holidaySchedules;
    ReadPersonGroups(g_ServerDataDb, &groups);
    ReadValidCardSchedules(g_ServerDataDb, &cardSchedules);
    ReadHolidaySchedules(g_ServerDataDb, &holidaySchedules);
    *out = 1;
    auto send = [&](const void* record, int kind, size_t index) {
        int status = 0;
        device->SendSchedule(record, kind, index == 0 ? 0 : 1, &status);
        if (status != 0) *out = status;
    };
    for (size_t i = 0; i < groups.size(); ++i) send(&groups[i], 26, i);
    for (size_t i = 0; i < cardSchedules.size(); ++i) send(&cardSchedules[i], 24, i);
    for (size_t i = 0; i < holidaySchedules.size(); ++i) send(&holidaySchedules[i], 25, i);
}

}  // namespace kdx::wine
