#pragma once
// The tables and columns of the server's database files, as data (for the
// creation of a fresh file and for checks), and the creation itself.
#include <span>
#include <string_view>

#include "platform/base/wintypes.h"

#include "server/db/AdoDatabase.h"

struct SchemaColumn {
    std::string_view name;
    std::string_view type;               // Access type as the statements write it: INTEGER, TEXT(64), MEMO, ...
    std::string_view defaultValue = {};  // SQL text of the default, when the column has one
};

struct SchemaTable {
    DbFile file;
    std::string_view name;
    std::span<const SchemaColumn> columns;
    bool createdByUpgrade;  // made by UpgradeSchema when missing, not by CreateSchema
};

// Every table of every file, in the final layout (after the upgrade).
std::span<const SchemaTable> SchemaTables();

// Creates the tables that an installed file holds from the start (every
// table that the upgrade does not create) with their first rows, when they
// are missing; tables present are left as they are. TRUE when all exist
// afterwards.
BOOL CreateSchema(CAdoDatabase& db, DbFile file);

// First rows of a fresh SystemData file.
struct SchemaDefaults {
    const char* adminName = "admin";
    // The master operator's first password (a setting): the operator client
    // asks for a new one when this factory value is used to log in.
    const char* adminPassword = "quorv";
    int listenPort = 5000;
    const char* listenIp = "0.0.0.0";
    int transPerChannel = 4;
    int lockTime = 0;
};
void SetSchemaDefaults(const SchemaDefaults& defaults);
