#pragma once
// The holiday schedules pane of the main frame (CHolidaySchedulePane,
// template 462, page 20): the server's fixed ten schedules with a detail and
// a modify button per row; the editor (CHolidayScheduleEditDlg, template 464)
// renames a schedule and edits its date ranges; the detail view
// (CHolidayDetailDlg, template 468) lists the ranges. UI thread only.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/FixedSchedulePane.h"
#include "manager/schedules/PageKit.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CTreeCtrl.h"

class CHolidayScheduleEditDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 464;
    // others: the pane's schedules (id, UTF-8 name) for the name check.
    CHolidayScheduleEditDlg(std::vector<std::pair<int32_t, std::string>> others, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int32_t id = 0;
    std::wstring name;
    std::string dateList;  // "%d@%d" items joined by ","

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnAddRange();
    void OnDeleteRanges();
    std::vector<attendance::DateRange> Rows();
    std::vector<std::pair<int32_t, std::string>> others_;
    CListCtrl ranges_;
};

class CHolidayDetailDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 468;
    CHolidayDetailDlg(std::string dateList, CWnd* parent) : PageEditor(IDD, parent), dateList_(std::move(dateList)) {}
    BOOL OnInitDialog() override;

private:
    std::string dateList_;
    CTreeCtrl tree_;
};

class CHolidaySchedulePane : public FixedSchedulePane {
public:
    static constexpr UINT IDD = 462;
    CHolidaySchedulePane() : FixedSchedulePane(IDD, {{140, 100}, {652, 200}, {176, 100}, {0, 30}}) {}

    void Refresh() override;
    void OnDetail(int row) override;
    void OnModify(int row) override;

private:
    HOLIDAY_SCHEDULE_UNIT* RecordOfRow(int row) const;
    std::array<HOLIDAY_SCHEDULE_UNIT, 10> records_{};
    int count_ = 0;
};
