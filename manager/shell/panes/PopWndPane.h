#pragma once
// CPopWndPane: the window that takes the live-view pane out of the tab
// window, as a normal window or in full screen. It is made hidden once and
// only shown and hidden afterwards: closing hides it and hands the held pane
// back to the main frame (WM_POPWND_RETURN_PANE), except in full screen,
// where a close request is ignored.
#include "platform/mfc/CDialog.h"

class CPopWndPane : public CDialog {
    DECLARE_DYNAMIC(CPopWndPane)
public:
    static constexpr UINT IDD = 176;
    static constexpr UINT kProgramIconId = 128;

    explicit CPopWndPane(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    ~CPopWndPane() override;

    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
    BOOL PreTranslateMessage(MSG* msg) override { return CDialog::PreTranslateMessage(msg); }

    int m_fullScreen = 0;
    WINDOWPLACEMENT m_savedPlacement{};  // used while in full screen
    CWnd* m_pane = nullptr;              // the held pane, set by the frame
    int m_inUse = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnClose() override;
    DECLARE_MESSAGE_MAP()

private:
    HICON icon_ = nullptr;
};
