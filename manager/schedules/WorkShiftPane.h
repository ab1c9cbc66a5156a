#pragma once
// The work shifts page of the attendance pane (CWorkShiftPane, template 428,
// page 22) and the shift editor (CWorkShiftParamDlg, template 429). The page
// lists the server's shifts (at most 32 kept) with their period unit and
// time frames, a modify and a delete button per row; its tool bar reloads
// and adds. The editor gives each time frame of the shift its days of the
// week or month, one day to one time frame only. UI thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/RowEditPage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CTreeCtrl.h"

class CWorkShiftPane;

class CWorkShiftParamDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 429;
    enum Control { kName = 1078, kPeriod = 1492, kFrameTree = 1493, kDayTree = 1494, kSelectAll = 1495 };
    // How long a day another time frame holds stays ticked before it is taken back.
    static constexpr UINT kTakeBackMs = 200;

    // The pane's shifts (list, count) serve the name check of a new shift;
    // its time frames (the last load) are the ones the shift may use.
    CWorkShiftParamDlg(bool isNew, const WORK_SHIFT_UNIT* list, int count, const TIMEFRAME_UNIT* frames, int frameCount,
                       CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // In: the shift to edit (all zero for a new one); out: what OK took.
    WORK_SHIFT_UNIT record{};

    // The working masks (time-frame id to day mask) and the frame whose
    // days are shown (0: none); what the tests look at.
    const std::map<uint32_t, uint32_t>& Masks() const { return masks_; }
    uint32_t CurrentFrame() const { return current_; }
    // The take-back of days another frame holds (what timer 1 runs).
    void TakeBackHeldDays();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillTimeFrames();
    void FillDays();
    void ShowCurrentDays();
    void OnFrameClick();
    void OnDayCheckChanged();
    void OnPeriodChanged();
    void OnSelectAll();
    uint32_t TickedDays();

    const WORK_SHIFT_UNIT* list_;
    int count_;
    const TIMEFRAME_UNIT* frameList_;
    int frameCount_;
    bool isNew_;
    uint32_t unit_ = 0;
    uint32_t current_ = 0;
    bool hasCurrent_ = false;
    bool loading_ = false;
    std::map<uint32_t, uint32_t> masks_;
    std::wstring acceptedName_;
    CComboBox period_;
    CTreeCtrl frames_;
    CTreeCtrl days_;
};

class CWorkShiftPane : public attendance::RowEditPage {
public:
    static constexpr UINT IDD = 428;
    CWorkShiftPane() : RowEditPage(IDD) {}

    BOOL OnInitDialog() override;
    void LoadWorkShifts();
    void OnAddWorkShift();
    void OnModify(int row);
    void OnDelete(int row);

    const WORK_SHIFT_UNIT* Shifts() const { return shifts_.data(); }
    int Count() const { return count_; }

protected:
    void Reload() override { LoadWorkShifts(); }
    void Add() override { OnAddWorkShift(); }
    void Modify(int row) override { OnModify(row); }
    void Delete(int row) override { OnDelete(row); }

private:
    WORK_SHIFT_UNIT* RecordOfRow(int row) const;
    // The server's time frames into frames_ (false, reported, on a failure).
    bool LoadTimeFrames();
    std::array<WORK_SHIFT_UNIT, attendance::kMaxWorkShifts> shifts_{};
    int count_ = 0;
    std::array<TIMEFRAME_UNIT, attendance::kTimeFrameReplyRecords> frames_{};
    int frameCount_ = 0;
};

namespace attendance {
// The time frames column of a shift's row: for each frame in the list's
// order, each pair of the shift on it as " <name>", with "," after every
// pair but the shift's last one. Names in the ANSI code page.
std::string ShiftFramesText(const WORK_SHIFT_UNIT& shift, const TIMEFRAME_UNIT* frames, int frameCount);
// The test hook's verbs of the editor's trees (ShiftTestCommands.cpp, in the program only).
void RegisterShiftTestCommands();
}  // namespace attendance
