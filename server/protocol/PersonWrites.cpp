/*
 * Copies one person record out of the caller's buffer, runs the matching table callback and, once
 * that succeeded, logs the operation before setting *out to 1. The return value is 0 just for null
 * data; a refused or failed write returns 1 with *out 0.
 */
#include "server/protocol/PersonWrites.h"

#include <cstdio>
#include <cstring>

#include "common/records/PersonelUnit.h"
#include "log/log.h"

namespace {
// The operation-log codes of the person writes (CommandDispatch.h's).
constexpr int kAdded = 9, kDeleted = 10, kChanged = 11;
}  // namespace

int PersonWriteCode(const PersonWriteTables& tables, int value, void* data, int* out) {
    *out = 0;
    if (!data) return 0;
    PERSONEL_UNIT p;
    // data must hold a whole PERSONEL_UNIT; copying it puts no alignment demand on the buffer.
    std::memcpy(&p, data, sizeof p);
    bool ok = false;
    int operation = 0;
    switch (value) {
    case 0:
        ok = tables.insert(p);
        operation = kAdded;
        break;
    case 1:
        ok = tables.update(p);
        operation = kChanged;
        break;
    case 2:
        if (p.ID == 0) {
            WriteLog("setpersonel: a delete of person id 0 refused (every person goes only on an explicit request)");
            return 1;
        }
        ok = tables.remove(p.ID);
        operation = kDeleted;
        break;
    default: return 1;
    }
    if (!ok) return 1;
    char detail[16];
    // Id 42 becomes "00000042"; sixteen bytes hold any int with its sign and NUL.
    std::snprintf(detail, sizeof detail, "%08d", static_cast<int>(p.ID));
    tables.log(operation, detail);
    *out = 1;
    return 1;
}
