// Choosing and searching the programs' string tables.
#include "common/strings/ProgramStrings.h"

// Pairs the program numbers 1 to 3 with their string tables and searches such a table by id.
ResourceStringTable ProgramStringTable(int programId) {
    switch (programId) {
    case 1: return {kClientStrings, kClientStringCount};
    case 2: return {kServerStrings, kServerStringCount};
    case 3: return {kRecordServerStrings, kRecordServerStringCount};
    default: return {};
    }
}

// Scans from the front, so the first of duplicate ids wins; nullptr means the id is absent.
const wchar_t* FindResourceString(const ResourceStringTable& table, UINT id) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.entries[i].id == id) return table.entries[i].text;
    return nullptr;
}
