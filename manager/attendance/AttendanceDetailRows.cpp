/*
 * Turns an access-record reply into display rows. Each record is matched to a person, tested
 * against the filter and, if it passes, formatted as one row of UTF-8 text. Nothing is kept
 * between calls, and records without a matching person are skipped.
 */
#include "manager/attendance/AttendanceDetailRows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A number must match whole, a name only in part. strtol ignores leading zeros, so "00000042"
// finds id 42. The name search compares bytes and therefore respects case.
bool PassesDetailFilter(const CPersonAttendanceInfo& person, const AttendanceDetailFilter& filter) {
    if (filter.text.empty()) return true;
    if (filter.by == AttendanceDetailFilter::kPersonNumber)
        return std::strtol(filter.text.c_str(), nullptr, 10) == long(person.id);
    // 64 bytes are still searched for; from 65 on everyone passes.
    if (filter.text.size() > kMaxDetailNameFilter) return true;
    // strnlen bounds the read, so a name that fills its array without a terminator is handled.
    const std::string name(person.name, strnlen(person.name, sizeof person.name));
    return name.find(filter.text) != std::string::npos;
}

std::vector<AttendanceDetailRow> BuildAttendanceDetailRows(const char* reply, size_t length,
                                                           std::vector<CPersonAttendanceInfo>& persons,
                                                           const std::vector<PERSON_GROUP_UNIT>& groups,
                                                           const AttendanceDetailFilter& filter,
                                                           const std::string& noGroupText) {
    // Holds pointers into persons, which must not be resized during the walk.
    std::vector<CPersonAttendanceInfo*> all;
    all.reserve(persons.size());
    for (CPersonAttendanceInfo& p : persons) all.push_back(&p);
    std::vector<AttendanceDetailRow> rows;
    WalkAccessRecords(reply, length, nullptr, [&](const DEVICE_LOG_UNIT& record) {
        const CPersonAttendanceInfo* p = MatchAccessRecord(record, all);
        // Leaves the callback for this record only; the walk goes on.
        if (p == nullptr || !PassesDetailFilter(*p, filter)) return;
        AttendanceDetailRow row;
        char text[32];
        std::snprintf(text, sizeof text, "%08d", int(p->id));
        row.number = text;
        const size_t nameLength = strnlen(p->name, sizeof p->name);
        if (nameLength <= 63) row.name.assign(p->name, nameLength);
        row.group = noGroupText;
        // Read as signed, so 0xFFFFFFFF becomes -1 and keeps noGroupText, as does an id that no
        // group has.
        if (int32_t(p->groupId) > 0) {
            for (const PERSON_GROUP_UNIT& g : groups) {
                if (uint32_t(g.id) == p->groupId) {
                    row.group.assign(g.name, strnlen(g.name, sizeof g.name));
                    break;
                }
            }
        }
        // The date is packed in decimal: 20240305 splits into 2024, 3 and 5 and gives
        // "2024-03-05".
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", record.date / 10000 % 10000, record.date / 100 % 100,
                      record.date % 100);
        row.date = text;
        // Packed the same way: 93005 splits into 9, 30 and 5 and gives "09:30:05".
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", record.time / 10000 % 100, record.time / 100 % 100,
                      record.time % 100);
        row.time = text;
        rows.push_back(std::move(row));
    });
    return rows;
}
