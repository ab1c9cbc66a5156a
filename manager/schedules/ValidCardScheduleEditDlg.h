#pragma once
// The card validity schedule editor (CValidCardScheduleEditDlg, template
// 465): the schedule's name, its holiday schedule and the eight spans of
// each weekday and of holidays on the day pages of the weekly schedule
// editor it builds on (tabs, copy boxes). OK checks the name and every day,
// writes the date-time text (64 items, no prefix) and stores the schedule;
// the dialog ends with OK only once the server took it. UI thread only; the
// two server calls block it.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "manager/schedules/ScheduleEditDlg.h"
#include "platform/mfc/CComboBox.h"

class CValidCardScheduleEditDlg : public CScheduleEditDlg {
public:
    static constexpr UINT IDD = 465;
    enum : int { kName = 1078, kNameLabel = 1329, kHolidays = 1566 };

    // others: the pane's schedules (id, UTF-8 name) for the name check.
    CValidCardScheduleEditDlg(const VALID_CARD_SCHEDULE_UNIT& record,
                              std::vector<std::pair<int32_t, std::string>> others, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The record the server took (valid after OK).
    const VALID_CARD_SCHEDULE_UNIT& Stored() const { return stored_; }

    // The server calls; unset: the logged-in server's address, port and
    // cookie as the proxy holds them. readHolidaySchedules fills room for
    // ten records and their length in bytes.
    std::function<int(HOLIDAY_SCHEDULE_UNIT* room, int* bytes)> readHolidaySchedules;
    std::function<int(const VALID_CARD_SCHEDULE_UNIT&)> store;

private:
    int ReadHolidaySchedules();
    int Store(const VALID_CARD_SCHEDULE_UNIT& record);

    VALID_CARD_SCHEDULE_UNIT record_;
    VALID_CARD_SCHEDULE_UNIT stored_{};
    std::vector<std::pair<int32_t, std::string>> others_;
    std::array<HOLIDAY_SCHEDULE_UNIT, 10> holidays_{};
    int holidayResult_ = 0;
    int holidayCount_ = 0;
    std::wstring acceptedName_;
    CComboBox holidayBox_;
};
