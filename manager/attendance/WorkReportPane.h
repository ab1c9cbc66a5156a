#pragma once
// CWorkReportPane: the attendance pane's report page (page 29). The operator
// chooses a period, the persons (by number, name, group or all) and one of
// five report kinds (the tabs); a run loads the inputs from the server on the
// user-interface thread, evaluates them on a worker thread and fills the
// kind's list, which can then be exported or mailed.
//
// Threads: the preparation writes the engine's inputs before the worker
// exists; the worker evaluates and makes the rows as texts (ReportRows.h)
// and posts progress and WM_REPORT_DONE; the rows go into the list on the
// user-interface thread, where the list lives. The stop flag is the one value
// both change during a run.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZBFC/ZBColorListCtrl.h"
#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBDescribeTable.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBTabCtrl.h"
#include "manager/attendance/PersonAttendance.h"
#include "manager/attendance/ReportRows.h"
#include "manager/shell/ImageBtn.h"
#include "platform/mfc/CDialogEx.h"
#include "platform/mfc/CPickerCtrls.h"

// The persons a run takes, from the loaded persons in their order, each once.
// kind 0 person number ("12;13;": parts of digits only), 1 name (UTF-8
// fragments), 2 group (group id; 0 every person with a group; sub-groups
// count). Empty text: every person (kind group: the group rule).
std::vector<CPersonAttendanceInfo*> SelectReportPersons(CPersonAttendance& engine, int filterKind,
                                                        const std::wstring& text, int32_t groupId);
// The filter text a run reads from the edit: at most 4096 characters (a part
// the limit cuts is left out whole), ";" trimmed from both ends.
std::wstring BoundedFilterText(std::wstring text);
// The filter text that names the persons picked in the person selection
// dialog: each person's number ("%d", filter kind 0) or name (any other kind;
// empty when longer than 64 characters), each followed by ";".
std::wstring PickedPersonsFilterText(int filterKind, const std::vector<CPersonBaseInfo>& picked);
// 0 when the period suits the kind; else the language text id of the refusal
// (180 reversed, 574 detail and late over 92 days, 547 others over 365).
unsigned CheckReportPeriod(int kind, uint32_t start, uint32_t end);

class CWorkReportPane : public CDialogEx, public CPersonAttendance {
public:
    static constexpr UINT IDD = 432;
    enum : UINT {
        kStartDate = 1062,
        kEndDate = 1063,
        kStartTime = 1620,
        kEndTime = 1621,
        kGroup = 1324,
        kFilterKind = 1385,
        kFilterText = 1387,
        kQuery = 1418,
        kExport = 1020,
        kSelectPersons = 1071,
        kMail = 1021,
    };
    static constexpr int kKinds = 5;

    CWorkReportPane();
    ~CWorkReportPane() override;

    BOOL OnInitDialog() override;
    // Refills the group choice from the server.
    void RefreshGroups();

    void OnQuery();
    void OnExport();
    void OnSelectPersons();
    void OnSendMail();

    bool Running() const { return running_; }
    int SelectedKind() const;
    ZBListCtrl& List(int kind) { return *lists_[size_t(kind)]; }
    ZBTabCtrl& Tabs() { return tabs_; }
    ZBComboBox& FilterKind() { return filterKind_; }
    ZBComboBox& GroupChoice() { return group_; }
    ZBEdit& FilterText() { return filterText_; }
    // The file of the last export ("" before one, or when it wrote none).
    const std::wstring& LastExport() const { return lastExport_; }

    // Export and mail kind codes per tab.
    static constexpr std::array<int, kKinds> kExportKinds{1, 2, 6, 7, 5};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    // 1 a run may start, 0 none (messages shown).
    virtual int PrepareReport();
    virtual void ShowMessage(const std::wstring& text);
    void Layout(int cx, int cy);
    void OnFilterKindChanged();
    void OnReportDone(int kind);
    void InitColumns();
    void PrepareList(int kind);

private:
    void RunReport();
    void JoinWorker();

    CDateTimeCtrl startDate_, endDate_, startTime_, endTime_;
    ZBEdit filterText_;
    ZBComboBox filterKind_;
    ZBProgressCtrl progress_;
    ZBComboBox group_;
    ZBTabCtrl tabs_;
    std::array<CImageBtn, 4> buttons_;
    CToolTipCtrl tips_;
    int runFilterKind_ = 1;
    ZBColorListCtrl detail_;
    ZBListCtrl summary_, late_, full_, overtime_;
    std::array<ZBListCtrl*, kKinds> lists_{};
    std::wstring savedQueryText_;
    std::wstring lastExport_;

    ReportRunOptions run_;
    ReportRowTexts texts_;
    std::vector<ReportRow> pendingRows_;  // the worker's until WM_REPORT_DONE
    std::thread worker_;
    std::atomic<bool> workerEnded_{true};
    bool running_ = false;
};
