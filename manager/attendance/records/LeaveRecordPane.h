#pragma once
// The leave records page of the attendance pane (CLeaveRecordPane, template
// 441, page 26): the leave of a period, filtered by person number or name,
// with add, delete, approve and revoke approval on ticked rows; its entry
// dialog (CAddLeaveRecordDlg, template 442) with the person picker; and the
// approval dialog (CApprovalAttendDlg, template 438) shared with the
// supplementary attendance records. Records go through the media library's
// typed calls with the proxy's address, port and cookie. UI thread only.
#include <memory>
#include <vector>

#include "manager/attendance/records/RecordRules.h"
#include "manager/attendance/schedules/PageKit.h"
#include "manager/attendance/schedules/PersonPicker.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListBox.h"

class CAddLeaveRecordDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 442;
    explicit CAddLeaveRecordDlg(CWnd* parent) : PageEditor(IDD, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    attendance::PersonPicker picker_;
    CComboBox category_;
};

class CApprovalAttendDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 438;
    static constexpr int kSupplementary = 1;
    static constexpr int kLeave = 2;
    // kind: kSupplementary or kLeave; list: the page's list, whose ticked
    // rows carry their records.
    CApprovalAttendDlg(int kind, ZBListCtrl* list, CWnd* parent) : PageEditor(IDD, parent), kind_(kind), list_(list) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int kind_;
    ZBListCtrl* list_;
    CComboBox state_;
    CListBox persons_;
};

class CLeaveRecordPane : public attendance::EmbeddedPage {
public:
    static constexpr UINT IDD = 441;
    CLeaveRecordPane() : EmbeddedPage(IDD) {}
    ~CLeaveRecordPane() override;

    BOOL OnInitDialog() override;
    void LoadLeaveRecords();
    void OnAddLeaveRecord();
    void OnDeleteRecords();
    void OnApprove();
    void OnRevokeApproval();

    ZBListCtrl& List() { return list_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Block {
        char* data = nullptr;
        int bytes = 0;
    };
    void ReleaseBlocks();
    bool Fetch(int personId);
    std::vector<int> TickedRows() const;
    void LayOut(int cx, int cy);

    ZBToolBar bar_;
    ZBListCtrl list_;
    CComboBox filterKind_;
    std::vector<Block> blocks_;
};
