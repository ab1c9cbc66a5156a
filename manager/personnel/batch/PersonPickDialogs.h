#pragma once
// Two modal dialogs over many persons: the chunked delete of a queue of
// persons with its progress bar, and the person picker (persons of a group
// and its subgroups, ticked in a list). UI thread only.
#include <deque>
#include <memory>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/shell/PersonQueries.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"

struct PERSONEL_INFO;

class CDeletePersonelHelpDlg : public CDialog {
public:
    // queue: not owned; the dialog takes the persons out as it deletes them.
    explicit CDeletePersonelHelpDlg(std::deque<PERSONEL_INFO*>& queue, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}  // ends by itself when the queue is empty
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Commands sent so far.
    int m_commands = 0;

private:
    std::deque<PERSONEL_INFO*>& queue_;
    size_t initial_;
};

class CMultSelectDlg : public CDialog {
public:
    explicit CMultSelectDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The persons of a group and the groups below it (0: everybody).
    void FillPersons(int32_t groupId);

    // The ticked persons after IDOK, in list order.
    std::vector<CPersonBaseInfo> m_chosen;

private:
    CListCtrl list_;
    std::vector<PERSON_GROUP_UNIT> groups_;
    std::vector<CPersonBaseInfo> persons_;
};
