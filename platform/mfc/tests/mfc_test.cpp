// The dialog's message routing and its modal loop, on the headless window core.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/afxwin.h"

namespace {
class TimerDialog : public CDialog {
public:
    TimerDialog() : CDialog(102) {}
    std::vector<UINT_PTR> timers;
    std::vector<WORD> commands;
    bool initialised = false;
    bool closed = false;

    BOOL OnInitDialog() override {
        initialised = true;
        SetTimer(7, 20);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        timers.push_back(id);
        if (timers.size() == 1) PostMessage(WM_COMMAND, 4242, 0);
        if (timers.size() == 2) PostMessage(WM_CLOSE);
        if (timers.size() == 3) EndDialog(77);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        if (LOWORD(wParam) != 4242) return FALSE;
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    void OnClose() override { closed = true; ShowWindow(SW_HIDE); }
};

TEST(Mfc, ModalDialogRunsTimersCommandsAndEnds) {
    TimerDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_TRUE(dlg.initialised);
    EXPECT_EQ(dlg.commands, std::vector<WORD>{4242});
    EXPECT_TRUE(dlg.closed);  // the override keeps the dialog running
    EXPECT_EQ(dlg.timers.size(), 3u);
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // destroyed when the loop ends
}

TEST(Mfc, ModelessDialogHidesOnOkAndCanBeMadeAgain) {
    CDialog dlg(292);
    ASSERT_TRUE(dlg.Create(292));
    HWND first = dlg.m_hWnd;
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.SendMessage(WM_COMMAND, CDialog::kIdOk, 0);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(CWnd::FromHandle(first), &dlg);
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(CWnd::FromHandle(first), nullptr);
    ASSERT_TRUE(dlg.Create(292));
    EXPECT_NE(dlg.m_hWnd, first);
}

TEST(Mfc, CStringFormatsWideAndNarrowText) {
    CString s;
    s.Format(L"%ls:%d:%s", L"port", 5000, "ok");
    EXPECT_EQ(s, L"port:5000:ok");
    std::wstring longText(5000, L'x');
    s.Format(L"%ls", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}
}  // namespace
