/*
 * Builds the shared list and routes its row buttons. OnInitDialog creates the list from the
 * columns given to the constructor, and a row button's command arrives as WM_COMMAND with the row
 * in lParam, which WindowProc hands to the derived pane's OnDetail or OnModify.
 */
#include "manager/schedules/FixedSchedulePane.h"

#include "common/CLanguage.h"

using namespace attendance;

BOOL FixedSchedulePane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, TemplateId());
    ModifyStyle(0, WS_CLIPCHILDREN);
    for (int id : {1017, 1018})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 5, 100, 100), m_hWnd)) {
        list_.SetItemHeight(30);
        for (const Column& c : columns_) AddColumns(list_, {c});
        const int last = static_cast<int>(columns_.size()) - 1;
        AddRowButton(list_, last - 1, kCmdDetail, 176, 155);
        AddRowButton(list_, last, kCmdModify, 147, 135);
    }
    return TRUE;
}

LRESULT FixedSchedulePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Skipped while the list does not exist yet. The list starts 5 down, so its height is 5 less,
    // and 0 rather than negative in a pane 5 high or less.
    if (message == WM_SIZE && list_.GetHwnd())
        ::MoveWindow(list_.GetHwnd(), 5, 5, LOWORD(lParam), HIWORD(lParam) > 5 ? HIWORD(lParam) - 5 : 0, TRUE);
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) == kCmdDetail) return OnDetail(static_cast<int>(lParam)), 0;
        if (LOWORD(wParam) == kCmdModify) return OnModify(static_cast<int>(lParam)), 0;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
