#pragma once
// The personnel JSON commands: set one person (36), update fields of many
// (37), query page by page (38), delete by id list (31). Client texts reach
// the store only as bound parameters.
#include "server/db/AdoDatabase.h"

class ZBJson;

// 1 when the statement ran; 0 for a failed statement or an "oper" other
// than "add" or "modify".
int AddOrModifyPersonelJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Always 0, as the command's handler expects.
int UpdatePersonelFieldsJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Adds "end_index", "is_end" and "data" to reply; 1 when the query ran.
int QueryPersonelJson(CAdoDatabase& db, ZBJson& data, ZBJson& reply);
// true when every listed id is a whole number and the delete ran.
bool DeletePersonelByUuidList(ZBJson& data, CAdoDatabase& db = SystemDataDb);
