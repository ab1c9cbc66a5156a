#pragma once
// The special schedules page of the attendance pane (CSpecialSchedulePane,
// template 448, page 24): runs of dates on which one time frame, or nobody's
// duty, applies to everyone, with a modify and a delete button per row; and
// its editor (CSpecialScheduleParamDlg, template 449), which refuses runs
// that meet another one. UI thread only.
#include <array>
#include <string>
#include <vector>

#include "manager/schedules/RowEditPage.h"
#include "manager/controls/FullLBTextComboBox.h"

class CSpecialSchedulePane;

class CSpecialScheduleParamDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 449;
    // list/count: the pane's records (the overlap check); add: 1 add, 0 edit.
    CSpecialScheduleParamDlg(const SPECIAL_SCHEDULE_UNIT* list, int count, int add, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // In (edit): the record's values; out: what OK took.
    int32_t editedId = 0;
    uint32_t timeFrame = 0;  // 0: day off
    int32_t start = 0;       // yyyymmdd; 0: today
    int32_t end = 0;
    std::wstring remark;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillTimeFrames();
    const SPECIAL_SCHEDULE_UNIT* list_;
    int count_;
    int add_;
    CFullLBTextComboBox frames_;
};

class CSpecialSchedulePane : public attendance::RowEditPage {
public:
    static constexpr UINT IDD = 448;
    static constexpr int kMaxRecords = 10000;
    CSpecialSchedulePane() : RowEditPage(IDD) {}

    BOOL OnInitDialog() override;
    void LoadSpecialSchedules();
    void OnAddSpecialSchedule();
    void OnModify(int row);
    void OnDelete(int row);

protected:
    void Reload() override { LoadSpecialSchedules(); }
    void Add() override { OnAddSpecialSchedule(); }
    void Modify(int row) override { OnModify(row); }
    void Delete(int row) override { OnDelete(row); }

private:
    SPECIAL_SCHEDULE_UNIT* RecordOfRow(int row) const;
    void Store(const SPECIAL_SCHEDULE_UNIT& record, int oper);
    std::vector<SPECIAL_SCHEDULE_UNIT> records_;
    std::array<TIMEFRAME_UNIT, attendance::kTimeFrameReplyRecords> frames_{};
};

namespace attendance {
// The time frame column of a special schedule: day off (text 594) for 0,
// "<name>(hh:mm:ss-hh:mm:ss)" of a loaded frame, else empty.
std::wstring SpecialTimeFrameText(uint32_t timeFrame, const TIMEFRAME_UNIT* frames, int frameCount);
}  // namespace attendance
