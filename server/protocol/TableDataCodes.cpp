// The data codes over the tables of this module: accounts, persons, the
// operation log, and the rows of the head portraits (HeadPortraits.h). Each
// handler reads its record within the buffer the library passed and answers
// in *out.
//
// Sections: accounts / operation log / persons / the rows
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
#include "server/protocol/PersonWrites.h"

using kdx::tables::FieldText;

namespace {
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

// 14: the person write over this build's person table.
int SetPersonel(int value, void* data, int* out) {
    static const PersonWriteTables tables{
        [](const PERSONEL_UNIT& p) { return InsertPersonel(SystemDataDb, p); },
        [](const PERSONEL_UNIT& p) { return UpdatePersonel(p); },
        [](uint32_t id) { return DeletePersonelWithSchedules(id); },
        [](int operation, const std::string& detail) {
            LogClientOperation(operation, kdx::ToWide(detail, CP_ACP).c_str());
        },
    };
    return PersonWriteCode(tables, value, data, out);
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
