// Sections: the kinds / the frame / persons
#include "server/protocol/DataImport.h"

#include <cstring>
#include <map>
#include <mutex>

#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "server/db/AdoDatabase.h"
#include "server/db/tables/Personel.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataDispatch.h"

// ---- the kinds ------------------------------------------------------------------------------
namespace {
std::mutex g_kindsMutex;
std::map<uint32_t, ImportKind> g_kinds;

bool FindKind(uint32_t kind, ImportKind* out) {
    std::lock_guard lk(g_kindsMutex);
    auto it = g_kinds.find(kind);
    if (it == g_kinds.end()) return false;
    *out = it->second;
    return true;
}
}  // namespace

void RegisterImportKinds(std::span<const ImportKind> kinds) {
    std::lock_guard lk(g_kindsMutex);
    for (const ImportKind& k : kinds)
        if (k.kind && k.apply) g_kinds[k.kind] = k;
}

// ---- the frame -----------------------------------------------------------------------------------
namespace {
// A block of records that ends inside a record was cut short on its way:
// none of it goes in. A block of another kind is bounded by the library.
bool BlockFits(const ImportKind& k, size_t bytes) {
    if (!k.recordSize) return true;
    if (bytes % k.recordSize != 0) {
        WriteLog("importdata: kind 0x%X refused: %zu bytes are not whole records of %zu", k.kind, bytes, k.recordSize);
        return false;
    }
    if (bytes / k.recordSize > kMaxImportRecords) {
        WriteLog("importdata: kind 0x%X with %zu records refused (at most %zu)", k.kind, bytes / k.recordSize,
                 kMaxImportRecords);
        return false;
    }
    return true;
}
}  // namespace

int RunImport(const ImportKind& k, const ImportFrame& frame, void* data, int* out) {
    const int length = *out;
    *out = 0;
    const uint32_t kind = k.kind;
    if (frame.rights != RIGHT_ALL && (frame.rights & k.anyOfRights) == 0) {
        WriteLog("importdata: kind 0x%X refused for operator \"%s\" (rights %d)", kind, frame.user.c_str(),
                 frame.rights);
        return 0;
    }
    if (!data) {
        // The library asks before it reads a block: -1 for the kind alone,
        // then the length the client announced, which must be able to pass
        // the checks below.
        if (length == -1 || (length > 0 && BlockFits(k, size_t(length)))) *out = 1;
        return 1;
    }
    if (length <= 0) {
        WriteLog("importdata: kind 0x%X without a block", kind);
        return 1;
    }
    const size_t bytes = size_t(length);
    if (!BlockFits(k, bytes)) return 1;
    const std::span<const uint8_t> block(static_cast<const uint8_t*>(data), bytes);
    const bool ok = k.transaction ? frame.inTransaction(k, [&] { return k.apply(block); }) : k.apply(block);
    if (!ok) {
        WriteLog("importdata: kind 0x%X failed; the table keeps what it held", kind);
        return 1;
    }
    if (k.afterCommit) k.afterCommit();
    if (frame.logImported) frame.logImported();
    *out = 1;
    return 1;
}

int ImportDataCode(int value, void* data, int* out) {
    const uint32_t kind = static_cast<uint32_t>(value);
    ImportKind k;
    if (!FindKind(kind, &k)) {
        *out = 0;
        WriteLog("importdata: kind 0x%X is not imported", kind);
        return 1;
    }
    ImportFrame frame;
    frame.rights = CurrentRequestRights();
    frame.user = CurrentRequestUser();
    frame.inTransaction = [](const ImportKind&, const std::function<bool()>& apply) {
        kdx::db::Transaction tx(SystemDataDb.connection());
        return tx.result() == kdx::db::kOk && apply() && tx.Commit() == kdx::db::kOk;
    };
    frame.logImported = [] { LogClientOperation(kOpDataImported, nullptr); };
    return RunImport(k, frame, data, out);
}

// ---- persons -----------------------------------------------------------------------------------------
namespace {
// Every person replaced by the block's, each keeping its id; the person
// schedules stay.
bool ImportPersons(std::span<const uint8_t> block) {
    if (!DbExecute(SystemDataDb, "DELETE FROM [tbPersonel]")) return false;
    for (size_t at = 0; at + sizeof(PERSONEL_UNIT) <= block.size(); at += sizeof(PERSONEL_UNIT)) {
        PERSONEL_UNIT p;
        std::memcpy(&p, block.data() + at, sizeof p);
        if (!InsertPersonel(SystemDataDb, p)) return false;
    }
    return true;
}
}  // namespace

void RegisterDataImport() {
    const ImportKind kinds[] = {
        {0x4, sizeof(PERSONEL_UNIT), RIGHT_PERSONNEL, true, ImportPersons, nullptr},
    };
    RegisterImportKinds(kinds);
    // The kind decides the rights, so the code admits every operator.
    const DataCodeRow rows[] = {{NQEG_DATA_IMPORT, ImportDataCode, RIGHT_NONE}};
    RegisterDataHandlers(rows);
}
