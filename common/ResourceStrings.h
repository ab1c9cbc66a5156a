#pragma once
// The programs' own string tables: the texts every language look-up falls back
// to. Each table is a plain list of {id, text} so that it converts line by line
// to and from a resource script's STRINGTABLE.
#include <cstddef>

#include "platform/base/wintypes.h"

struct ResourceString {
    UINT id;
    const wchar_t* text;
};

struct ResourceStringTable {
    const ResourceString* entries = nullptr;
    size_t count = 0;
};

// The tables shipped with the programs, by language program id: 1 the operator
// client, 2 the server, 3 the upload receiver; any other id has an empty table.
ResourceStringTable ProgramStringTable(int programId);
// The text of id, or null when the table has none.
const wchar_t* FindResourceString(const ResourceStringTable& table, UINT id);
