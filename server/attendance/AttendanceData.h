#pragma once
// The attendance codes of the device-link library's data callback
// (NQEGDataCode, egserver/NQEGServer.h): holidays, time frames, person
// schedules and groups, supplementary attendance, the lock time, leave
// categories and records, special schedules, overtime, the mail server, card
// and holiday schedules, and report schedules.
//
// Each handler answers one code as the callback is called: value, data (the
// library's record or buffer), *out; the table's dispatch has checked the
// cookie and the operator's rights before. Sets answer *out 1 done / 0 failed and
// write their operation-log row on success; gets set *out to 0 and then to
// the bytes (records for codes 54 and 56) they wrote, never more than the
// library's buffer for that action holds. The two-step gets (33, 37, 43, 45,
// 47) answer a size query when data is null and then fill at most that many
// bytes on the same thread's next call.
//
// Threads: the library's request threads, one request at a time under its
// request lock (the size query and its fill run under one hold).
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "server/protocol/DataDispatch.h"
#include "server/protocol/DataImport.h"

class CAdoDatabase;

// Puts the attendance codes into the data callback's table, with the
// operator rights that admit each; the runtime calls it before the listener
// runs.
void RegisterAttendanceDataCodes();
// The rows it puts there, in code order.
std::span<const DataCodeRow> AttendanceDataCodes();

// Where the handlers keep their rows and write their operation-log rows:
// SystemDataDb and LogClientOperation unless a server build names its own
// (the older build: a connection to its file and its log). Set before the
// listener runs; an empty member keeps the default.
struct AttendanceDataHost {
    CAdoDatabase* db = nullptr;
    std::function<void(int operation, const wchar_t* detail)> logOperation;
};
void SetAttendanceDataHost(AttendanceDataHost host);
// The connection the handlers use now (the host's, else SystemDataDb).
CAdoDatabase& AttendanceDb();

// The attendance tables' kinds of the configuration import (DataImport.h),
// each over AttendanceDb: the caller runs it in a transaction there.
std::span<const ImportKind> AttendanceImportKinds();
// The work-shift kind's block, {"list": [work shifts as the work-shift
// command lists them]}; false when it is no such text.
struct WorkShiftRow;
bool ParseWorkShiftList(std::span<const uint8_t> block, std::vector<WorkShiftRow>* shifts);
