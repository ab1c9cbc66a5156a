#pragma once
// The person schedules page of the attendance pane (CPersonSchedulePane,
// template 430, page 23): every person schedule with its person, group,
// shift and dates, the days of a clicked schedule with their time frames,
// add and delete of ticked rows; and the dialog that gives shifts with their
// date ranges to many persons at once (CAddPersonScheduleDlg, template 431).
// UI thread only.
#include <array>
#include <vector>

#include "ZBFC/ZBColorListCtrl.h"
#include "manager/schedules/PageKit.h"
#include "manager/schedules/PersonPicker.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CTreeCtrl.h"

class CAddPersonScheduleDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 431;
    explicit CAddPersonScheduleDlg(CWnd* parent) : PageEditor(IDD, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnAddShift();
    void OnRemoveShifts();
    std::vector<attendance::ChosenShift> Rows();

    attendance::PersonPicker picker_;
    CTreeCtrl shifts_;
    CListCtrl chosen_;
    std::vector<WORK_SHIFT_UNIT> shiftRecords_;
    std::vector<HTREEITEM> shiftItems_;
};

class CPersonSchedulePane : public attendance::EmbeddedPage {
public:
    static constexpr UINT IDD = 430;
    CPersonSchedulePane() : EmbeddedPage(IDD) {}

    BOOL OnInitDialog() override;
    void LoadSchedules();
    void OnAddSchedules();
    void OnDeleteSchedules();
    void ShowScheduleDays(const PERSON_SCHEDULE_UNIT* record);

    ZBListCtrl& List() { return list_; }
    ZBColorListCtrl& Days() { return days_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LayOut(int cx, int cy);
    ZBToolBar bar_;
    ZBListCtrl list_;
    ZBColorListCtrl days_;
    std::vector<PERSON_SCHEDULE_UNIT> schedules_;
    std::vector<WORK_SHIFT_UNIT> shifts_;
    std::array<TIMEFRAME_UNIT, attendance::kTimeFrameReplyRecords> frames_{};
    int frameCount_ = 0;
};
