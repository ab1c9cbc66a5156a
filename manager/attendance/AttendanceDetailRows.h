#pragma once
// The rows of the attendance detail: every access punch of a period that
// names a known person, one row per punch in the reply's order, filtered
// by person number or by a fragment of the name. Nothing is evaluated here
// (no time frame, status or leave): the person match is the attendance
// engine's (MatchAccessRecord).
#include <string>
#include <vector>

#include "manager/attendance/PersonAttendance.h"

struct AttendanceDetailFilter {
    enum By { kPersonNumber = 0, kName = 1 } by = kName;
    std::string text;  // UTF-8; empty: every person
};

struct AttendanceDetailRow {
    std::string number;  // "%08d"
    std::string name;    // UTF-8; empty when longer than 63 bytes
    std::string group;   // the group's name, or noGroupText
    std::string date;    // "yyyy-mm-dd"
    std::string time;    // "hh:mm:ss"
};

// Longest name filter taken; a longer text filters nothing.
inline constexpr size_t kMaxDetailNameFilter = 64;

bool PassesDetailFilter(const CPersonAttendanceInfo& person, const AttendanceDetailFilter& filter);

// The rows of an access-record reply. groups: the fetched groups (a person's
// group is used only when its id is above 0); noGroupText stands for a
// person without a known group.
std::vector<AttendanceDetailRow> BuildAttendanceDetailRows(const char* reply, size_t length,
                                                           std::vector<CPersonAttendanceInfo>& persons,
                                                           const std::vector<PERSON_GROUP_UNIT>& groups,
                                                           const AttendanceDetailFilter& filter,
                                                           const std::string& noGroupText);
