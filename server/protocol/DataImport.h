#pragma once
// The configuration import (data code 26, the typed action "importdata"):
// the operator client restores a saved configuration one block per table.
// Each kind of block has a row here: the rights that admit it and how its
// block replaces the table. Modules add their kinds from their own files
// (RegisterImportKinds), as they do their data codes.
//
// What callers can rely on:
// - A kind runs in one transaction on SystemDataDb: the table holds the whole
//   block or what it held before, never part of it. A failed record, a
//   truncated block or a lying count changes nothing.
// - Every count and size comes from the block's own length: a block of
//   records holds whole records only (one cut short is refused), at most
//   kMaxImportRecords.
// - *out is 1 only when the whole block went in; 0 otherwise (also for a
//   kind nobody imports, and for an operator whose rights do not cover it).
// - One operation-log row (15) per imported block, after it is durable.
// - Without data the call is the library's question before it reads the
//   block: *out -1 asks whether the kind admits the operator, a length
//   whether such a block could go in; *out is 1 for yes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct ImportKind {
    uint32_t kind = 0;        // the bit value the client sends
    size_t recordSize = 0;    // 0: the block is not made of records
    int anyOfRights = 0;      // OperatorRight bits; any one admits the block
    bool transaction = true;  // false: the kind keeps the all-or-nothing rule itself (files)
    // Replaces the table by the block's records (recordSize > 0: whole
    // records only). Runs inside the transaction; false undoes the kind.
    std::function<bool(std::span<const uint8_t> block)> apply = nullptr;
    // After a successful apply (and its commit): what follows the table (the
    // device objects follow the device table). Optional.
    std::function<void()> afterCommit = nullptr;
};

inline constexpr size_t kMaxImportRecords = 100000;

// One device of the device kind (0x2): what the import reads of it. Texts
// are 8-bit (ANSI), NUL-terminated within their fields.
#pragma pack(push, 1)
struct DeviceImportRecord {
    uint32_t type;
    char name[128];
    char host[255];
    char user[32];
    char password[64];
    char webUser[32];
    char webPassword[64];
    char pin1[9];
    char pin2[9];
    uint8_t unused[3];
    uint32_t rtspPort;
    uint32_t httpPort;
    uint8_t rest[32];
};
#pragma pack(pop)
static_assert(sizeof(DeviceImportRecord) == 640);
static_assert(offsetof(DeviceImportRecord, user) == 387);
static_assert(offsetof(DeviceImportRecord, webUser) == 483);
static_assert(offsetof(DeviceImportRecord, pin1) == 579);
static_assert(offsetof(DeviceImportRecord, rtspPort) == 600);

void RegisterImportKinds(std::span<const ImportKind> kinds);

// What a server build gives one import: the operator's rights and name, the
// transaction on the connection that holds the kind's table, and the
// operation-log row of an imported block.
struct ImportFrame {
    int rights = 0;
    std::string user;
    // Runs apply inside one transaction; true only when apply returned true
    // and the transaction committed (otherwise it was undone).
    std::function<bool(const ImportKind& kind, const std::function<bool()>& apply)> inTransaction;
    std::function<void()> logImported;
};
// One block of kind k through the checks and steps above, as the data code
// answers it (return value and *out).
int RunImport(const ImportKind& k, const ImportFrame& frame, void* data, int* out);
// The data code's handler: value the kind, data the block, *out its length.
int ImportDataCode(int value, void* data, int* out);
// The kinds of this module (persons) and code 26 into the data table.
void RegisterDataImport();
