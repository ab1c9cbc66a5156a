// The data codes over the tables of this module: accounts, persons, the
// operation log, and the rows of the head portraits (HeadPortraits.h). Each
// handler reads its record within the buffer the library passed and answers
// in *out.
//
// Sections: helpers / accounts / operation log / persons / the rows
#include <cstdio>
#include <cstring>
#include <string>

#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/db/tables/OperationLog.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataCodes.h"
#include "server/protocol/DataDispatch.h"
#include "server/protocol/HeadPortraits.h"

using kdx::tables::FieldText;

namespace {
// ---- helpers ---------------------------------------------------------------------------------

std::wstring IdDetail(uint32_t id) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08d", static_cast<int>(id));
    return text;
}

// ---- accounts ----------------------------------------------------------------------------------

// 5: the accounts as USER_UNIT records, never with a password. No action of
// the library sends it, so the buffer's size comes in *out (bytes).
int LoadUsers(int, void* data, int* out) {
    const int bytes = *out;
    *out = 0;
    if (!data || bytes < static_cast<int>(sizeof(USER_UNIT))) return 0;
    uint32_t count = 0;
    const int ok = LoadUserRecords(static_cast<USER_UNIT*>(data), uint32_t(bytes) / sizeof(USER_UNIT), count);
    *out = static_cast<int>(count);
    return ok ? 1 : 0;
}

// 6: value 0 adds, 1 changes the account of the record, checked against the
// rights of the operator who asks (nobody grants a right he lacks).
int SetUser(int value, void* data, int* out) {
    *out = 0;
    if (!data || (value != 0 && value != 1)) return 0;
    USER_UNIT u;
    std::memcpy(&u, data, sizeof u);
    AccountChange change;
    change.oper = value == 0 ? "add" : "modify";
    change.id = u.ID;
    change.rights = u.Operate;
    change.userName = FieldText(u.UserName);
    change.password = FieldText(u.Password);
    if (!ManageOperatorAccount(change, CurrentRequestRights())) return 0;
    *out = 1;
    LogClientOperation(value == 0 ? kOpAccountAdded : kOpAccountChanged, kdx::ToWide(change.userName, CP_ACP).c_str());
    return 1;
}

// ---- operation log ---------------------------------------------------------------------------------

// 13 with value 1. *out on entry is the size the library asks with (8 or
// less: the size query) or the size it asked for before, whose buffer has
// room for the leading word as well.
int QueryOperationLogCode(void* data, int* out) {
    const int entry = *out;
    if (!data) {
        *out = 0;
        return 1;
    }
    uint32_t range[2];
    std::memcpy(range, data, sizeof range);
    uint32_t count = 0;
    if (entry <= 8) {
        QueryOperationLog(range[0], range[1], nullptr, 0, &count);
        *out = static_cast<int>(count);
        return 1;
    }
    std::memset(data, 0, 4);
    QueryOperationLog(range[0], range[1], data, uint32_t(entry) + 4, &count);
    *out = static_cast<int>(count);
    return 1;
}

// ---- persons ------------------------------------------------------------------------------------------

// 14: value 0 adds, 1 changes, 2 deletes the person of the record (with his
// person schedules). Id 0 never stands for every person here.
int SetPersonel(int value, void* data, int* out) {
    *out = 0;
    if (!data) return 0;
    PERSONEL_UNIT p;
    std::memcpy(&p, data, sizeof p);
    bool ok = false;
    int operation = 0;
    switch (value) {
    case 0:
        ok = InsertPersonel(SystemDataDb, p);
        operation = kOpPersonAdded;
        break;
    case 1:
        ok = UpdatePersonel(p);
        operation = kOpPersonChanged;
        break;
    case 2:
        if (p.ID == 0) {
            WriteLog("setpersonel: a delete of person id 0 refused (every person goes only on an explicit request)");
            return 1;
        }
        ok = DeletePersonelWithSchedules(p.ID);
        operation = kOpPersonDeleted;
        break;
    default: return 1;
    }
    if (!ok) return 1;
    LogClientOperation(operation, IdDetail(p.ID).c_str());
    *out = 1;
    return 1;
}

// 15: the highest person id.
int MaxPersonId(int, void* data, int* out) {
    *out = 0;
    if (!data) return 1;
    uint32_t id = 0;
    if (!GetMaxPersonelId(&id)) return 1;
    std::memcpy(data, &id, sizeof id);
    *out = 1;
    return 1;
}

int Nothing(int, void*, int* out) {
    *out = 0;
    return 1;
}

int LogQueryOperations(int value, void* data, int* out) {
    if (value != 1) {
        *out = 0;
        return 1;
    }
    return QueryOperationLogCode(data, out);
}
}  // namespace

int OperationLogQueryCode(void* data, int* out) { return QueryOperationLogCode(data, out); }

// ---- the rows ----------------------------------------------------------------------------------------------
void RegisterTableDataCodes() {
    const DataCodeRow rows[] = {
        {NQEG_DATA_NONE, Nothing, RIGHT_NONE},
        {NQEG_DATA_USER_LIST, LoadUsers, RIGHT_ADMIN},
        {NQEG_DATA_USER_SET, SetUser, RIGHT_ADMIN},
        // The record files of code 13 come with the device code, which
        // replaces this row.
        {NQEG_DATA_LOG_QUERY, LogQueryOperations, RIGHT_LOGS},
        {NQEG_DATA_SET_PERSONEL, SetPersonel, RIGHT_PERSONNEL},
        {NQEG_DATA_MAX_PERSON_ID, MaxPersonId, RIGHT_PERSONNEL},
        {NQEG_DATA_HEAD_PORTRAIT_FOLDER, PortraitFolderCode, RIGHT_PERSONNEL},
        {NQEG_DATA_HEAD_PORTRAIT_FILE, PortraitFileCode, RIGHT_PERSONNEL},
    };
    RegisterDataHandlers(rows);
}
