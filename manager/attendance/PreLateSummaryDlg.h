#pragma once
// CPreLateSummaryDlg: the late statistics' options before a run: each late
// day from a number of minutes on (mode 0), or each person whose late
// minutes over the period add up to a number (mode 1). Both limits are 1 to
// 1440 minutes; the last confirmed choice is kept in section "LateSummary"
// of the client's settings file. UI thread only; modal.
#include <string>

#include "common/tip/RectangleTip.h"
#include "platform/mfc/CDialogEx.h"

class CPreLateSummaryDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 450;
    // settingsFile: the client's Data/config.ini (empty: the program's).
    explicit CPreLateSummaryDlg(std::wstring settingsFile = {}, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_dayLimit;
    CString m_cumulativeLimit;
    int m_mode = 0;

    // A limit's text as the dialog takes it: digits only, 1 to 1440; else -1.
    static int ParseLimit(const CString& text);

protected:
    // The range message while the edit is framed; tests replace it.
    virtual void ShowRangeError(UINT editId);

private:
    std::wstring file_;
    CRectangleTipCtrl tip_;
};
