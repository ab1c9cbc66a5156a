/*
 * Shows a record's stored schedule text as a table filling the dialog: when the dialog opens, the
 * text is parsed into days and spans and drawn one row per day.
 */
#include "manager/attendance/schedules/ValidCardDetailDlg.h"

#include <cstring>
#include <string>

using namespace attendance;

BOOL CValidCardDetailDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    CRect client;
    GetClientRect(&client);
    if (!table_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, client.Width(), client.Height()),
                       m_hWnd))
        return TRUE;
    // Rows 0 to 6 take texts 269 to 275; later rows share text 473.
    for (int d = 0; d < kScheduleDays; ++d)
        table_.InsertItem(d, Lang(d < 7 ? 269 + UINT(d) : 473).c_str(), static_cast<unsigned long>(d));
    // The text field may arrive without its terminator: read no further than the field.
    const std::string text(record_.datetime, strnlen(record_.datetime, sizeof record_.datetime));
    const WeekSpans week = ParseDoorSchedule(text.c_str());
    for (int d = 0; d < kScheduleDays; ++d)
        for (const DaySpan& span : week[size_t(d)])
            if (!span.empty()) table_.PutInTimeframe(d, unsigned(span.start), unsigned(span.end));
    return TRUE;
}

LRESULT CValidCardDetailDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_SIZE can arrive before OnInitDialog has made the table, so its handle is checked first.
    if (message == WM_SIZE && table_.GetHwnd())
        ::MoveWindow(table_.GetHwnd(), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return PageEditor::WindowProc(message, wParam, lParam);
}
