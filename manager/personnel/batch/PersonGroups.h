#pragma once
// The person groups as the group page, the group editor and the person picker
// see them: a tree through parentid, at most kMaxPersonGroups shown, each
// optionally naming a card-validity schedule.
//
// Stateless; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"

class CEntranceGuardServer;

inline constexpr int kMaxPersonGroups = 50;
inline constexpr int kMaxCardSchedules = 10;
// The fixed buffers the typed calls fill (bytes).
inline constexpr int kPersonGroupBufferBytes = 7600;
inline constexpr int kCardScheduleBufferBytes = 10 * 1096;

// True when ancestorId is reached by following parentid links upward from
// groupId; false when a link is 0 or names a group not in the array. A loop
// of parent links ends the walk (false) instead of running forever.
bool IsSubGroupOf(int32_t groupId, int32_t ancestorId, const PERSON_GROUP_UNIT* groups, int count);
const PERSON_GROUP_UNIT* FindGroup(int32_t id, const PERSON_GROUP_UNIT* groups, int count);
// Whether a person of personGroup belongs to groupId or a group below it
// (persons of groups not in the list belong nowhere).
bool PersonInGroupTree(int32_t personGroup, int32_t groupId, const PERSON_GROUP_UNIT* groups, int count);
int CountGroupPersons(int32_t groupId, const std::vector<int32_t>& personGroups, const PERSON_GROUP_UNIT* groups,
                      int count);

enum class GroupEditCheck { kOk, kEmpty, kTooLong, kForbiddenChar, kTaken, kParentIsSelf, kParentIsBelow };
// The editor's checks in order. editedId 0 adds (no parent checks). A name
// must fit the record's 63 bytes both in the ANSI code page and in UTF-8.
GroupEditCheck CheckGroupEdit(const std::wstring& trimmedName, int32_t editedId, int32_t parentId,
                              const PERSON_GROUP_UNIT* groups, int count);
// A record for the typed call: the name in UTF-8, zero-filled.
PERSON_GROUP_UNIT MakeGroupRecord(int32_t id, int32_t parentId, int32_t scheduleId, const std::wstring& name);

// The groups on the server, at most kMaxPersonGroups; 0 or the negative code.
int LoadPersonGroups(CEntranceGuardServer& proxy, std::vector<PERSON_GROUP_UNIT>* groups);
