#pragma once
// The Access functions the server's statements use, registered as SQLite
// functions on each connection: StrComp, Now, Date, IIf, Nz, Len, Mid,
// UCase, LCase, Format, DateDiff.
struct sqlite3;

namespace kdx::db {
int RegisterAccessFunctions(sqlite3* db);
}
