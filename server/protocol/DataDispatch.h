#pragma once
// The server's data callback: the device-link library calls it for every
// typed action (after a cookie check, code 69, on the same thread and under
// the same hold of its request lock) and for its own look-ups (the relay's
// device addresses, codes 0 and 1).
//
// One table maps a code to its handler and to the operator rights that admit
// it. Modules put their rows into it from their own files at start-up
// (RegisterDataHandlers), before the listener runs: the tables of this module,
// the device code and the attendance tables each keep their codes apart.
//
// What callers can rely on:
// - Code 69 (the cookie check) is built in. An accepted cookie makes its
//   operator the thread's current operator (CommandDispatch.h); a refused one
//   clears it. Every other code needs an accepted cookie on this thread,
//   except rows registered with needsOperator false.
// - A row's handler runs only when the operator holds one of its rights
//   (RIGHT_NONE: any logged-in operator; the master operator always). A
//   refused call sets *out to the row's refusedOut, runs nothing and is
//   logged.
// - A code without a row answers failure: *out becomes 0, which every action
//   of the library reads as "nothing" or "failed" (never as success).
// - Handlers return what the library's interface wants (1 unless a code says
//   otherwise); *out carries the answer.
#include <cstdint>
#include <span>

// value, data and out as the library passes them; the code is the row's.
using DataHandler = int (*)(int value, void* data, int* out);

struct DataCodeRow {
    int code = -1;
    DataHandler handler = nullptr;
    int anyOfRights = 0;  // OperatorRight bits; any one admits the call
    // *out of a refused call: what the code's action reads as a failure.
    int refusedOut = 0;
    // False only for the library's own look-ups that run after a cookie
    // check on another thread (the relay's device addresses).
    bool needsOperator = true;
};

// Codes run from 0 to kMaxDataCode; others are never served.
inline constexpr int kMaxDataCode = 127;

// Registered with NQEGSetDataCallback.
int OnDataCallback(int value, void* data, int code, int* out);

// Puts rows into the table (a row replaces one of its code). Rows with a
// code outside 0..kMaxDataCode, or for the cookie check, are ignored.
void RegisterDataHandlers(std::span<const DataCodeRow> rows);
// The row of a code, or an empty row (handler null) when it has none.
DataCodeRow FindDataCode(int code);
// Empties the table (tests).
void ClearDataHandlers();
