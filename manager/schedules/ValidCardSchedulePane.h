#pragma once
// The card validity schedules pane of the main frame
// (CValidCardSchedulePane, template 463, page 19): the server's fixed ten
// schedules with their holiday schedule's name, a detail button (the
// weekly view) and a modify button (the editor, which stores the schedule
// itself) per row. UI thread only.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/FixedSchedulePane.h"

class CValidCardSchedulePane : public FixedSchedulePane {
public:
    static constexpr UINT IDD = 463;
    CValidCardSchedulePane() : FixedSchedulePane(IDD, {{140, 100}, {652, 200}, {473, 200}, {176, 100}, {0, 30}}) {}

    void Refresh() override;
    void OnDetail(int row) override;
    void OnModify(int row) override;

    // The schedules of the last load (id, UTF-8 name): the editor's name check.
    std::vector<std::pair<int32_t, std::string>> Names() const;

private:
    VALID_CARD_SCHEDULE_UNIT* RecordOfRow(int row) const;
    std::array<VALID_CARD_SCHEDULE_UNIT, 10> records_{};
    std::array<HOLIDAY_SCHEDULE_UNIT, 10> holidays_{};
    int count_ = 0;
};

// What the holidays column shows for a schedule's holiday id: text 662
// for 0, else the name of the holiday schedule with that id (empty when
// none of those read has it).
std::wstring HolidayColumnText(int32_t holidayId, const HOLIDAY_SCHEDULE_UNIT* holidays, int count);
