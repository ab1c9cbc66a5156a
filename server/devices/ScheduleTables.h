#pragma once
// Where the schedule push reads the server's person groups, card-validity
// schedules and holiday schedules. The attendance tables register their own
// readers; until then the default readers take the rows straight from the
// three tables.
#include <functional>
#include <vector>

#include "common/records/AttendanceRecords.h"

struct ScheduleTables {
    // At most 50 groups, 10 of each schedule; false when the table cannot be read.
    std::function<bool(std::vector<PERSON_GROUP_UNIT>*)> personGroups;
    std::function<bool(std::vector<VALID_CARD_SCHEDULE_UNIT>*)> cardSchedules;
    std::function<bool(std::vector<HOLIDAY_SCHEDULE_UNIT>*)> holidaySchedules;
};

// Readers left empty keep the default.
void SetScheduleTables(ScheduleTables tables);
ScheduleTables GetScheduleTables();
