#pragma once
// The XML replies of a station's web interface as the device operations
// read them: result code, card groups, door settings, schedule lists. Pure
// functions over the reply text (outside input: every one has a fuzz target).
#include <cstdint>
#include <string>

#include "common/records/AttendanceRecords.h"

class ZBJson;

// 0, -n for "ResCode" n, -1 when the text is not XML or has no "ResCode"
// (or an empty one).
int ReadResCode(const std::string& replyText);
// The root's "group" children (at most 100) as the reply's "data" list and,
// when given, into records; the number of groups, -1 when not XML.
// *nameRefused (optional) counts group names longer than a record holds.
int ParseCardGroups(const std::string& xml, ZBJson* reply, PERSON_GROUP_UNIT* records, int* nameRefused = nullptr);
// One member per door setting of DoorConfigKeyMap the root holds; false when not XML.
bool ParseDoorConfig(const std::string& xml, ZBJson* reply);
// The texts of the root's children P<first> .. P<first + 9> as prefix0..9;
// false when not XML.
bool ParseIndexedSettings(const std::string& xml, int first, const char* prefix, ZBJson* reply);
