#pragma once
// Result codes of the store. Every operation reports one of these; nothing
// throws across the library boundary.

namespace kdx::db {

enum Result : int {
    kOk = 0,
    kError = -1,       // statement rejected (syntax, missing table, ...)
    kBusy = -2,        // the file stayed locked by another connection past the time-out
    kCorrupt = -3,     // SQLite reports the file damaged or not a database
    kNotOpen = -4,     // no open connection
    kCantOpen = -5,    // the file cannot be opened or created
    kConstraint = -6,  // a unique index or other constraint refused the change
    kMisuse = -7,      // wrong use of the API (bad index, closed record set, ...)
    kReadOnly = -8,    // the file or folder is not writable
};

const char* ResultName(int result);

}  // namespace kdx::db
