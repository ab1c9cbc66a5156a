#pragma once
// The table side of the personnel commands: set one person (36), update
// fields of many (37), query page by page (38), delete by id list (31). The
// commands' JSON is read and written in server/protocol (TableJson.h); these
// operations are there for those exports only. Texts are in the store's
// UTF-8 and reach it only as bound parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"

// One person as the set and query commands carry it. Numbers as the client
// sends them (the store keeps the unsigned reading).
struct PersonFields {
    int id = 0;
    std::string name;  // the store's text as it stands (the client sends UTF-8)
    std::string userId, addCardTime;
    int gender = 0;
    std::string authNum;
    uint32_t account = 0, cardStartValidTime = 0, cardEndValidTime = 0;  // the Department text
    int departmentParts = 0;                                             // a query: how many of the three the text held
    std::string mobilePhone, sipNum;
    int virtualNum = 0, createDate = 0, cardType = 0, appDoorCtrl = 0;
    std::string cardNum;
    int cardEnable = 0, cardStartValidDate = 0, cardEndValidDate = 0;
    std::string cardPassword, remark;
    int groupId = 0, schId = 0, rightOfDoor = 0;
};

// add: a new row of p.id; else the row of p.id is rewritten (its add-card
// time stays). The card state is written 0 either way. Name and user id are cut to 129 bytes at a
// character boundary; another text longer than its column is written empty.
// True when the statement ran.
bool WritePersonFields(const PersonFields& p, bool add, CAdoDatabase& db = SystemDataDb);

// Fields of the listed persons; -1 (0 for the dates) leaves a field alone.
// A new validity end date or time rewrites the card end date and the
// Department text. Unknown ids are passed over. False when a statement failed.
struct PersonFieldUpdate {
    std::vector<uint32_t> ids;
    int group = -1, sch = -1, cardEnable = -1, cardType = -1;
    int validDate = 0, validTime = 0;
    bool Empty() const {
        return group == -1 && sch == -1 && cardEnable == -1 && cardType == -1 && validDate == 0 && validTime == 0;
    }
};
bool UpdatePersonFields(const PersonFieldUpdate& update, CAdoDatabase& db = SystemDataDb);

// One page of persons: type 0 by id, 1 by name (contains), 2 by group (with
// a group), 3 by room number, 4 card number and 5 SIP number (exact or
// contains), 6 by user id, 8 all. filter in the store's text.
struct PersonQuery {
    int type = 8;
    std::string filter;
    bool exact = true;
    int begin = 1;  // rows skipped
    int limit = 1;  // 0 or less: to the last row
};
struct PersonPage {
    bool matched = false;  // some row matched (else the rest is unset)
    std::vector<PersonFields> rows;
    int endIndex = 0;
    bool isEnd = true;
};
// False when the query failed, the type is not served or the filter is over
// 1,000 bytes.
bool QueryPersonPage(const PersonQuery& query, PersonPage* page, CAdoDatabase& db = SystemDataDb);

// Deletes the rows of the ids, all or none. False for an empty list or a
// failed statement.
bool DeletePersonIds(const std::vector<int64_t>& ids, CAdoDatabase& db = SystemDataDb);
