#pragma once
// The personnel table (tbPersonel) in terms of whole PERSONEL_UNIT records:
// load all, highest id, insert, update, delete by user id or card number.
// Failures are reported through the result and the database log; nothing
// here shows a message.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/PersonelUnit.h"
#include "server/db/AdoDatabase.h"

// records null: *count = the number of rows. Otherwise fills records from
// index *count on, at most capacity in all, adding 1 to *count per row.
// 1 on success (also for an empty table); 0 when the query fails or rows
// were left out for want of room.
BOOL LoadAllPersonel(CAdoDatabase& db, PERSONEL_UNIT* records, uint32_t capacity, uint32_t* count);
// The same in one query, into a vector.
BOOL LoadAllPersonel(CAdoDatabase& db, std::vector<PERSONEL_UNIT>& records);

// *id = the highest ID; unchanged for an empty table. 0 when the query fails.
BOOL GetMaxPersonelId(uint32_t* id, CAdoDatabase& db = SystemDataDb);
// The highest value of a column, 0 for an empty table, -1 on failure (also
// for a table or column name that is not a plain identifier).
int GetMaxTableId(const std::wstring& table, const std::wstring& column, CAdoDatabase& db = SystemDataDb);

bool InsertPersonel(CAdoDatabase& db, const PERSONEL_UNIT& p);
// InsertPersonel for a run of rows on one connection (an import): the
// statement is prepared at the first insert and kept, so that each row
// costs its insert alone, not the look-up of the text in the connection's
// statement cache as well.
class PersonelInserter {
public:
    explicit PersonelInserter(CAdoDatabase& db) : db_(db) {}
    bool Insert(const PERSONEL_UNIT& p);

private:
    CAdoDatabase& db_;
    kdx::db::Statement statement_;
};
// Rewrites the row of p.ID, except fdAddCardTime, fdGroupID, fdSchID and
// fdDoorRight, and sets CardToDevice from p.
bool UpdatePersonel(const PERSONEL_UNIT& p, CAdoDatabase& db = SystemDataDb);
// The person of that id and his person schedules, in one transaction. Id 0
// deletes nothing (false): every person goes only by DeleteAllPersonel.
bool DeletePersonelWithSchedules(uint32_t id, CAdoDatabase& db = SystemDataDb);
// Every person and every person schedule: only on an explicit request for all.
bool DeleteAllPersonel(CAdoDatabase& db = SystemDataDb);
bool DeletePersonelByUserName(CAdoDatabase& db, const std::wstring& userId);
bool DeletePersonelByCardNum(CAdoDatabase& db, const std::wstring& cardNum);

namespace kdx::tables {
// The three-character CardToDevice text of a record (U+00FF stands for 0).
std::wstring CardToDeviceText(const PERSONEL_UNIT& p);
}  // namespace kdx::tables
