#pragma once
// Schema questions of the start-up upgrade, answered from the schema the
// database reports. Names compare without regard to letter case (the
// database itself treats tbVersion and TBVERSION as one table).
#include <string>

#include "platform/base/wintypes.h"

class CAdoDatabase;

// On SystemDataDb.
BOOL TableExists(const std::wstring& table);
BOOL ColumnExists(const std::wstring& table, const std::wstring& column);
// tbPersonel.TelPhone to memo when it is short text. TRUE when the column
// was found and needed nothing or was widened; FALSE when missing or failed.
BOOL WidenTelPhoneColumn();

// The same on any database object.
BOOL TableExists(CAdoDatabase& db, const std::wstring& table);
BOOL ColumnExists(CAdoDatabase& db, const std::wstring& table, const std::wstring& column);
BOOL WidenTelPhoneColumn(CAdoDatabase& db);
