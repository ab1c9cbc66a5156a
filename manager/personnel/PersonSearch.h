#pragma once
// What the personnel pane's search row asks of the server: the filter text
// and exact flag of each search type, and which persons of a group search
// stay listed.
#include <cstdint>
#include <string>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"

// Search types in the order of the pane's choice box.
enum PersonSearchType { kSearchNumber = 0, kSearchName = 1, kSearchGroup = 2, kSearchRoom = 3, kSearchCard = 4 };

struct PersonSearchRequest {
    int type = kSearchName;
    std::string filter;  // ANSI code page
    int exact = 0;
};

// The request for the search row: text is the search box (read with at most
// 1023 characters), chosenGroup the group choice's value (0: the first entry).
PersonSearchRequest MakePersonSearch(int type, const std::wstring& text, uint32_t chosenGroup);

// Whether group lies below ancestor by the groups' parent links; a cycle or a
// missing group ends the walk with false.
bool GroupLiesBelow(uint32_t group, uint32_t ancestor, const PERSON_GROUP_UNIT* groups, int count);
// A group search for a chosen group (not the first entry) keeps the chosen
// group's members and those of the groups below it.
bool KeepInGroupSearch(const PERSONEL_UNIT& person, uint32_t chosenGroup, const PERSON_GROUP_UNIT* groups, int count);
