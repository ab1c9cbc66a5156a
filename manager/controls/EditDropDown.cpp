/*
 * Runs the two popups that a field opens beneath itself and that answer it by message. Each
 * ShowBelow works out size and place and calls ShowAt, which creates the window on first use and
 * takes the mouse capture, so that a press on the field or its dialog still reaches the popup and
 * closes it. A press on a row or a day hides the popup first and then messages the owner. The list
 * sends the row index; the calendar writes the date through m_date beforehand and sends no data.
 */
#include "manager/controls/EditDropDown.h"

#include <algorithm>

#include "manager/controls/ControlMessages.h"

IMPLEMENT_DYNAMIC(CEditPopup, CWnd)
IMPLEMENT_DYNAMIC(CEditDropList, CEditPopup)
IMPLEMENT_DYNAMIC(CEditCalendar, CEditPopup)

namespace {

// COLORREF order is blue, green, red, so this is a light blue.
constexpr COLORREF kHighlight = 0xFF9933;
constexpr COLORREF kFrame = 0xC89B87;

// 1900 is no leap year, 2000 is one, and so is 2024.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Expects a month of 1 or more, as the table is indexed with month - 1.
int DaysIn(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[(month - 1) % 12];
}

}  // namespace

// ---- both popups ------------------------------------------------------------------------------------
void CEditPopup::ShowAt(CWnd* owner, int x, int y, int width, int height) {
    // The window is made once, at a dummy size, and reused; SetWindowPos below gives the real
    // place and size on each showing. The no-activate styles leave the keyboard focus where it
    // was.
    if (!GetSafeHwnd() && !CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                    AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
                                    L"", WS_POPUP | WS_BORDER, 0, 0, 10, 10, nullptr, nullptr))
        return;
    m_owner = owner;
    SetWindowPos(HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // The capture has to follow the showing of the window, and Hide gives it back. Without it a
    // press outside would go to another window and the popup would stay open.
    SetCapture();
    Invalidate();
}

void CEditPopup::Hide() {
    if (!GetSafeHwnd()) return;
    // Another window may have taken the capture since, and that one must not lose it.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ShowWindow(SW_HIDE);
}

// The caller has to select the returned font back into the DC when it has finished painting.
CFont* CEditPopup::PaintBackground(CDC& dc, CRect& client, CWnd* self) {
    self->GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    return dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
}

// ---- the list ------------------------------------------------------------------------------------
int CEditDropList::Layout(int width) {
    width_ = width;
    // At the default sizes, 8 rows need 8 * 22 + 4 = 180 and fit without a scroll column; 10 rows
    // need 224, so the list stays at 200 and gets the column.
    const int content = static_cast<int>(m_rows.size()) * m_rowHeight + 2 * m_margin;
    m_scrollWidth = content > m_maxHeight ? kScrollColumn : 0;
    return std::min(content, m_maxHeight);
}

void CEditDropList::ShowBelow(CWnd* field) {
    CRect rc;
    field->GetWindowRect(&rc);
    ShowAt(field, rc.left, rc.bottom, rc.Width(), Layout(rc.Width()));
}

// No hot row is stored: the highlight is found from the cursor position at paint time, which is
// why a mouse move needs nothing but an invalidate.
void CEditDropList::Paint() {
    CPaintDC dc(this);
    CRect client;
    CFont* old = PaintBackground(dc, client, this);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    for (int i = m_top; i < static_cast<int>(m_rows.size()); ++i) {
        const int y = m_margin + (i - m_top) * m_rowHeight;
        if (y >= client.bottom) break;
        CRect row(client.left + m_margin, y, client.right - m_margin - m_scrollWidth, y + m_rowHeight);
        const bool hot = row.PtInRect(cursor) != FALSE;
        if (hot) dc.FillSolidRect(&row, kHighlight);
        dc.SetTextColor(hot ? RGB(255, 255, 255) : RGB(0, 0, 0));
        CRect text = row;
        text.left += 3;
        dc.DrawText(m_rows[static_cast<size_t>(i)], &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    if (m_scrollWidth) {
        CRect bar(client.right - m_scrollWidth, client.top, client.right, client.bottom);
        dc.FillSolidRect(&bar, 0xEEEEEE);
        const int total = static_cast<int>(m_rows.size()) * m_rowHeight;
        // For a client height of 200 and 20 rows of 22 (total 440), the thumb is 200 * 200 / 440 =
        // 90 high; with m_top at 5 it starts at 200 * 110 / 440 = 50. The lower limit of 10 keeps
        // it visible in long lists.
        const int thumb = std::max(10, client.Height() * client.Height() / std::max(1, total));
        const int top = client.Height() * m_top * m_rowHeight / std::max(1, total);
        CRect t(bar.left + 3, top, bar.right - 3, std::min<int>(client.bottom, top + thumb));
        dc.FillSolidRect(&t, kFrame);
    }
    dc.SelectObject(old);
}

LRESULT CEditDropList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_MOUSEMOVE: Invalidate(FALSE); return 0;
    case WM_MOUSEWHEEL: {
        // At the default sizes 196 / 22 gives 8 full rows, so 20 rows scroll no further than m_top
        // = 12. Turning the wheel up gives a positive delta and lowers m_top.
        const int shown = std::max(1, (m_maxHeight - 2 * m_margin) / m_rowHeight);
        const int last = std::max(0, static_cast<int>(m_rows.size()) - shown);
        m_top = std::clamp(m_top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA, 0, last);
        Invalidate();
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // Under the capture a press left of or above the popup has negative coordinates; these
        // macros keep the sign.
        const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        CRect client;
        GetClientRect(&client);
        CWnd* owner = m_owner;
        Hide();
        // The list is already hidden here, so a press outside, on the scroll column or in the top
        // margin closes it without a choice.
        if (!client.PtInRect(p) || p.x >= client.right - m_scrollWidth || p.y < m_margin) return 0;
        const int row = m_top + (p.y - m_margin) / m_rowHeight;
        if (owner && owner->GetSafeHwnd()) owner->SendMessage(WM_EDITWND_CHANGED, static_cast<WPARAM>(row), 0);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---- the calendar ----------------------------------------------------------------------------------
int DayOfWeek(int year, int month, int day) {
    // Counts the days since 1900-01-01, so years start at 1900. For 1900-01-07 that is 6, and (6 +
    // 1) % 7 = 0, a Sunday.
    long days = 0;
    for (int y = 1900; y < year; ++y) days += IsLeap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += DaysIn(year, m);
    days += day - 1;
    return static_cast<int>((days + 1) % 7);  // 1900-01-01 was a Monday (1)
}

std::array<CalendarDay, 42> BuildMonthGrid(int year, int month) {
    std::array<CalendarDay, 42> grid{};
    // The number of cells before the 1st. March 2024 starts on a Friday, so lead is 5 and the grid
    // opens with 25 to 29 February.
    int lead = DayOfWeek(year, month, 1);
    if (lead == 0) lead = 7;
    const int prevMonth = month == 1 ? 12 : month - 1;
    const int prevYear = month == 1 ? year - 1 : year;
    const int prevDays = DaysIn(prevYear, prevMonth);
    int i = 0;
    for (; i < lead; ++i) grid[static_cast<size_t>(i)] = {prevDays - lead + 1 + i, prevMonth, prevYear};
    // At most 7 + 31 = 38 cells are filled after this loop, so the grid cannot overflow and the
    // next month always gets some days.
    for (int d = 1; d <= DaysIn(year, month); ++d, ++i) grid[static_cast<size_t>(i)] = {d, month, year};
    const int nextMonth = month == 12 ? 1 : month + 1;
    const int nextYear = month == 12 ? year + 1 : year;
    for (int d = 1; i < 42; ++d, ++i) grid[static_cast<size_t>(i)] = {d, nextMonth, nextYear};
    return grid;
}

// Sets the title's month and the grid together so they agree; the field's date is untouched, so
// paging through months chooses nothing.
void CEditCalendar::Build(int year, int month) {
    m_year = year;
    m_month = month;
    m_grid = BuildMonthGrid(year, month);
}

void CEditCalendar::ShowBelow(CWnd* field) {
    if (m_date) Build(m_date->wYear, m_date->wMonth);
    CRect rc;
    field->GetWindowRect(&rc);
    int x = rc.left;
    if (CWnd* parent = field->GetParent()) {
        CRect pr;
        parent->GetWindowRect(&pr);
        // Width() is 7 * 26 + 8 = 190. A field at x 400 in a parent ending at 500 would reach 590,
        // so the calendar moves to 310.
        if (x + Width() > pr.right) x = pr.right - Width();
    }
    ShowAt(field, x, rc.bottom, Width(), Height());
}

void CEditCalendar::Paint() {
    CPaintDC dc(this);
    CRect client;
    CFont* old = PaintBackground(dc, client, this);
    CString title;
    title.Format(L"%04d/%02d", m_year, m_month);
    CRect t(kMargin, kMargin, client.right - kMargin, kMargin + kTitleHeight);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(title, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.DrawText(CString(L"<"), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.DrawText(CString(L">"), &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    for (int i = 0; i < 42; ++i) {
        const CalendarDay& d = m_grid[static_cast<size_t>(i)];
        // Cell 17 is column 3 of row 2, so it starts at x 4 + 78 = 82 and y 28 + 40 = 68.
        CRect cell(kMargin + (i % 7) * kCellWidth, kMargin + kTitleHeight + (i / 7) * kCellHeight, 0, 0);
        cell.right = cell.left + kCellWidth;
        cell.bottom = cell.top + kCellHeight;
        // Month and year are compared too, or the same day number in a neighbouring month's grey
        // cells would light up as well.
        const bool chosen = m_date && d.year == m_date->wYear && d.month == m_date->wMonth && d.day == m_date->wDay;
        if (chosen) dc.FillSolidRect(&cell, kHighlight);
        dc.SetTextColor(chosen ? RGB(255, 255, 255) : (d.month == m_month ? RGB(0, 0, 0) : RGB(160, 160, 160)));
        CString text;
        text.Format(L"%d", d.day);
        dc.DrawText(text, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(old);
}

void CEditCalendar::Click(CPoint p) {
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(p)) {
        Hide();
        return;
    }
    if (p.y < kMargin + kTitleHeight) {
        // The outer quarters of the title act as the arrows. In a client 188 wide, x below 47 goes
        // back a month and x above 141 goes forward, rolling the year over at January and
        // December.
        if (p.x < client.Width() / 4) {
            Build(m_month == 1 ? m_year - 1 : m_year, m_month == 1 ? 12 : m_month - 1);
        } else if (p.x > client.Width() * 3 / 4) {
            Build(m_month == 12 ? m_year + 1 : m_year, m_month == 12 ? 1 : m_month + 1);
        }
        Invalidate();
        return;
    }
    const int col = (p.x - kMargin) / kCellWidth, row = (p.y - kMargin - kTitleHeight) / kCellHeight;
    // A press in the margin past the last column or row leaves the calendar open.
    if (col < 0 || col > 6 || row < 0 || row > 5) return;
    const CalendarDay& d = m_grid[static_cast<size_t>(row * 7 + col)];
    // The date must be complete before the message goes out, since the owner builds its text from
    // it. DayOfWeek counts from Sunday as 0, as SYSTEMTIME does.
    if (m_date) {
        m_date->wYear = static_cast<WORD>(d.year);
        m_date->wMonth = static_cast<WORD>(d.month);
        m_date->wDay = static_cast<WORD>(d.day);
        m_date->wDayOfWeek = static_cast<WORD>(DayOfWeek(d.year, d.month, d.day));
    }
    CWnd* owner = m_owner;
    Hide();
    if (owner && owner->GetSafeHwnd()) owner->SendMessage(WM_EDITWND_DATE_CHANGED, 0, 0);
}

LRESULT CEditCalendar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_LBUTTONDOWN: Click(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
