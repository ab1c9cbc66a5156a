// The configuration import (data code 26, "importdata") of the older build:
// KDXServer's frame and kinds (DataImport.h) with this build's commander,
// log and files. The attendance tables this build shares with KDXServer are
// imported by KDXServer's own kinds over the attendance connection; the
// tables this build keeps in their older form (persons, work shifts,
// holidays, devices) and the recent e-mail addresses by the kinds here, over
// the server data file. Each runs in one transaction on the connection of its
// table, so a block goes in whole or not at all; the record files go into
// the device folders through KDXServer's all-or-nothing file writer.
//
// Sections: older tables / dispatch
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "platform/base/files.h"
#include "server-wine/app/WineAttendanceTables.h"
#include "server-wine/app/WineRuntime.h"
#include "server-wine/outside/StartUpLog.h"
#include "server-wine/tables/WineTables.h"
#include "server/attendance/AttendanceData.h"
#include "server/db/tables/TableText.h"
#include "server/protocol/DataImport.h"
#include "server/protocol/RecordFileBlocks.h"

namespace kdx::wine {

using kdx::tables::FieldText;

// ---- older tables -------------------------------------------------------------------------
namespace {
constexpr int kOpDataImported = 15;

template <typename Rec>
std::vector<Rec> Records(std::span<const uint8_t> block) {
    std::vector<Rec> out(block.size() / sizeof(Rec));
    if (!out.empty()) std::memcpy(out.data(), block.data(), out.size() * sizeof(Rec));
    return out;
}

// Every person replaced by the block's in the older columns, each keeping
// its id; the person schedules stay.
bool ImportPersons(std::span<const uint8_t> block) {
    if (!g_ServerDataDb.Execute("DELETE FROM [tbPersonel]")) return false;
    for (const PERSONEL_UNIT& p : Records<PERSONEL_UNIT>(block))
        if (!InsertPerson(g_ServerDataDb, p)) return false;
    return true;
}

bool ImportWorkShifts(std::span<const uint8_t> block) {
    std::vector<WORK_SHIFT_RECORD> shifts;
    if (!OlderWorkShifts(block, &shifts)) return false;
    if (!DbSetWorkShift(g_ServerDataDb, kWorkShiftDelete, nullptr)) return false;
    for (const WORK_SHIFT_RECORD& s : shifts)
        if (DbSetWorkShift(g_ServerDataDb, kWorkShiftAdd, &s) != 1) return false;
    return true;
}

// Holidays are their dates: each record sets its date's remark (ANSI here),
// the others stay.
bool ImportHolidays(std::span<const uint8_t> block) {
    for (const HOLIDAY_UNIT& h : Records<HOLIDAY_UNIT>(block))
        if (DbSetHoliday(g_ServerDataDb, 0, h) != 1) return false;
    return true;
}

// Every device replaced by the block's, with the ids 10, 20, ... in order;
// the device objects follow once the table is written. The web account is
// not kept: this build has no web stations.
bool ImportDevices(std::span<const uint8_t> block) {
    if (!g_ServerDataDb.Execute("DELETE FROM [tbDevice]")) return false;
    const std::vector<DeviceImportRecord> records = Records<DeviceImportRecord>(block);
    for (size_t i = 0; i < records.size(); ++i) {
        const DeviceImportRecord& in = records[i];
        WineDeviceRow r;
        r.id = static_cast<uint32_t>(10 * (i + 1));
        r.type = in.type;
        r.name = FieldText(in.name);
        r.host = FieldText(in.host);
        r.user = FieldText(in.user);
        r.password = FieldText(in.password);
        r.doorPin[0] = FieldText(in.pin1);
        r.doorPin[1] = FieldText(in.pin2);
        r.rtspPort = in.rtspPort;
        r.httpPort = in.httpPort;
        r.protocol = 1;
        r.transType = 0;
        if (!InsertDeviceRow(g_ServerDataDb, &r)) return false;
    }
    return true;
}
}  // namespace

// Every log pull stops before its device object goes; then the objects of
// the rows now stored start theirs.
void WineRuntime::ReplaceDeviceObjects() {
    std::map<uint32_t, std::shared_ptr<WineDevice>> old;
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        old.swap(devices_);
    }
    for (auto& [id, device] : old) device->StopLogRecord();
    old.clear();
    LoadDevices();
}

// ---- dispatch -------------------------------------------------------------------------------
int WineRuntime::DataImport(int value, void* data, int* out) {
    const uint32_t kind = static_cast<uint32_t>(value);
    // Each address of the block joins the list unless it is there (a slot
    // read to its first NUL; one that is no address is skipped); the list
    // is saved with its next save.
    auto importEmails = [this](std::span<const uint8_t> block) {
        for (const RECENT_EMAIL_ADDR_UNIT& slot : Records<RECENT_EMAIL_ADDR_UNIT>(block))
            recentEmails_.Add(FieldText(slot.addr));
        return true;
    };
    // The record files of a device go into its folder on the record disk,
    // as its log pull files them ("yyyymmdd_n.log").
    auto importRecordFiles = [this](std::span<const uint8_t> block) {
        std::map<std::string, std::string> folders;  // device name, its folder
        {
            std::lock_guard<std::mutex> lock(deviceMapLock_);
            for (auto& [id, device] : devices_) folders.emplace(device->Row().name, RecordFolder(device->Row().name));
        }
        RecordFilePlace place;
        place.folderOf = [&folders](const std::string& deviceName) {
            auto found = folders.find(deviceName);
            return found == folders.end() ? std::string() : found->second;
        };
        place.makeFolder = [](const std::string& folder) { return kdx::MakeDirs(folder, 0700); };
        place.extension = ".log";
        return ImportRecordFileBlocks(block, place);
    };
    const ImportKind own[] = {
        {0x2, sizeof(DeviceImportRecord), RIGHT_DEVICES, true, ImportDevices, [this] { ReplaceDeviceObjects(); }},
        {0x4, sizeof(PERSONEL_UNIT), RIGHT_PERSONNEL, true, ImportPersons},
        {0x20, 0, RIGHT_ATTENDANCE, true, ImportWorkShifts},
        {0x80, sizeof(HOLIDAY_UNIT), RIGHT_ATTENDANCE, true, ImportHolidays},
        {0x100, 0, RIGHT_LOGS | RIGHT_DEVICES, false, importRecordFiles},
        {0x10000, sizeof(RECENT_EMAIL_ADDR_UNIT), RIGHT_ATTENDANCE, false, importEmails},
    };
    const ImportKind* found = nullptr;
    bool older = false;
    for (const ImportKind& k : own)
        if (k.kind == kind) found = &k, older = true;
    if (!found)
        for (const ImportKind& k : AttendanceImportKinds())
            if (k.kind == kind) found = &k;
    if (!found) {
        Log("importdata: kind 0x%X is not imported by this build", kind);
        *out = 0;
        return 1;
    }
    ImportFrame frame;
    NQEG_LOGIN_RECORD commander{};
    if (NQEGServerGetCurCommender(&commander)) {
        frame.rights = commander.rights;
        frame.user = FieldText(commander.user);
    }
    frame.inTransaction = [older](const ImportKind&, const std::function<bool()>& apply) {
        if (!older) return InAttendanceTransaction(apply);
        SqliteTransaction tx(g_ServerDataDb);
        return tx.Began() && apply() && tx.Commit();
    };
    frame.logImported = [this] { InsertOperationLogForCommander(kOpDataImported, ""); };
    return RunImport(*found, frame, data, out);
}

}  // namespace kdx::wine
