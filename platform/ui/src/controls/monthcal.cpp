// "SysMonthCal32": one month of days to choose from, with the month's name,
// arrows to the months before and after, the week days and a "Today" line.
// It is the date and time picker's drop-down and works on its own as well.
// Choosing (a click on a day, Enter) reports MCN_SELECT; every move of the
// selected day MCN_SELCHANGE.
//
// Sections: state / geometry / painting / selection / window procedure
#include <algorithm>
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/date_format.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/src/controls/monthcal_internal.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"

namespace kdx::ui {
namespace {

// ---- state ---------------------------------------------------------------------------------------
struct Calendar {
    // The handle is kept here so that the helpers, which take only a Calendar, can measure,
    // repaint and notify.
    HWND hwnd = nullptr;
    SYSTEMTIME sel{};
    SYSTEMTIME today{};
    // The month on show is kept apart from `sel`: the title arrows change only these two, so the
    // selected day may lie outside the visible grid until MoveTo or MCM_SETCURSEL brings the view
    // back to it.
    int viewYear = 2000, viewMonth = 1;
    int firstDay = 6;  // MCM_SETFIRSTDAYOFWEEK's numbering: 0 = Monday .. 6 = Sunday
    // Tells which ends of `range` count; InRange ignores an entry whose flag is not set.
    DWORD rangeFlags = 0;
    SYSTEMTIME range[2]{};
    HFONT font = nullptr;
    HWND notify = nullptr;  // a picker's drop-down reports to the picker
};

Calendar* Get(HWND h) { return ctl::StateOf<Calendar>(h); }
// The state pointer is compared but not followed, so it may already be freed. The comparison also
// catches a handle that has come to belong to another window.
bool Alive(HWND h, const Calendar* c) { return IsWindow(h) && Get(h) == c; }

// `sel` can carry a time of day, so the range checks, the highlight and the frame around today all
// compare dates that have passed through here.
SYSTEMTIME DateOnly(SYSTEMTIME st) {
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    return dt::Normalised(st);
}

// A date that hits a limit comes back at midnight: with a minimum of 10 May, 3 May 14:30 becomes
// 10 May 00:00. MoveTo and MCM_SETCURSEL therefore put the time back afterwards. The maximum is
// applied last and wins if the two ends are reversed.
SYSTEMTIME InRange(const Calendar& c, SYSTEMTIME st) {
    if ((c.rangeFlags & GDTR_MIN) && dt::Compare(st, DateOnly(c.range[0])) < 0) st = DateOnly(c.range[0]);
    if ((c.rangeFlags & GDTR_MAX) && dt::Compare(st, DateOnly(c.range[1])) > 0) st = DateOnly(c.range[1]);
    return st;
}

// ---- geometry ---------------------------------------------------------------------------------------
struct Metrics {
    int cellW, cellH, title, week, todayLine;
    RECT prev, next, grid, todayRect;
};

// Everything follows from the font, in client coordinates, and is worked out again at each use, so
// a new font or style needs no cached layout refreshed. With a font height of 16 and a text width
// of 24, cells are 32 by 20, the title is 26 high, the grid runs from y 46 to 166 and the Today
// line from 168 to 190.
Metrics MetricsOf(const Calendar& c) {
    Metrics m{};
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(c.font, GetParent(c.hwnd)));
    const int fh = lists::FontHeight(cc::FontFor(c.font, GetParent(c.hwnd)));
    m.cellW = std::max(cc::TextWidth(dc, L"Wed"), cc::TextWidth(dc, L"00")) + 8;
    // The font must leave the device context before the context is released.
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    m.cellH = fh + 4;
    m.title = fh + 10;
    m.week = fh + 4;
    // Zero also serves as the flag by which Paint and OnButtonDown know that there is no Today
    // line.
    m.todayLine = (GetWindowLongPtrW(c.hwnd, GWL_STYLE) & MCS_NOTODAY) ? 0 : fh + 6;
    const int width = 7 * m.cellW + 8;
    m.prev = RECT{4, 3, 4 + m.title - 6, m.title - 3};
    m.next = RECT{width - 4 - (m.title - 6), 3, width - 4, m.title - 3};
    m.grid = RECT{4, m.title + m.week, 4 + 7 * m.cellW, m.title + m.week + 6 * m.cellH};
    m.todayRect = RECT{4, m.grid.bottom + 2, width - 4, m.grid.bottom + 2 + m.todayLine};
    return m;
}

// With the sizes worked out in MetricsOf's example this gives 232 by 192: the grid's right edge at
// 228 plus 4, and the Today line's bottom at 190 plus 2.
RECT MinRect(const Calendar& c) {
    const Metrics m = MetricsOf(c);
    return RECT{0, 0, m.grid.right + 4, m.todayRect.bottom + 2};
}

// The column of a week day (0 = Sunday) and the first date the grid shows.
int Column(const Calendar& c, int weekDay) { return (weekDay - (c.firstDay + 1) % 7 + 7) % 7; }

SYSTEMTIME GridStart(const Calendar& c) {
    SYSTEMTIME first{};
    first.wYear = static_cast<WORD>(c.viewYear);
    first.wMonth = static_cast<WORD>(c.viewMonth);
    first.wDay = 1;
    // Column turns `firstDay` into Sunday-based numbering and adds 7 so that the remainder cannot
    // be negative. For a month starting on a Wednesday (3), a week from Sunday gives column 3 and
    // one from Monday gives 2, so the grid begins three or two days before the 1st. In column 0
    // the 1st itself opens the grid.
    return dt::AddDays(first, -Column(c, dt::DayOfWeek(c.viewYear, c.viewMonth, 1)));
}

// Leaves `out` untouched when the point is outside the grid. Grey days of the neighbouring months
// count as hits too.
bool DayAt(const Calendar& c, const Metrics& m, POINT pt, SYSTEMTIME* out) {
    if (!PtInRect(&m.grid, pt)) return false;
    // PtInRect leaves out the right and bottom edges, so the column stays within 0 to 6 and the
    // row within 0 to 5. With 32 by 20 cells and the grid at (4, 46), the point (80, 90) gives
    // column 2 and row 2, which is 16 days after the grid's start.
    const int col = (pt.x - m.grid.left) / m.cellW, row = (pt.y - m.grid.top) / m.cellH;
    *out = dt::AddDays(GridStart(c), row * 7 + col);
    return true;
}

// ---- painting -------------------------------------------------------------------------------------------
void Paint(Calendar& c) {
    ctl::BufferedPaint p(c.hwnd);
    HDC dc = p.dc();
    const RECT& client = p.client();
    ctl::FillColor(dc, client, GetSysColor(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, cc::FontFor(c.font, GetParent(c.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    const Metrics m = MetricsOf(c);
    RECT title{0, 0, client.right, m.title};
    ctl::FillColor(dc, title, GetSysColor(COLOR_ACTIVECAPTION));
    scroll::ButtonFace(dc, m.prev, false);
    scroll::Triangle(dc, m.prev, scroll::Arrow::Left, 0, true);
    scroll::ButtonFace(dc, m.next, false);
    scroll::Triangle(dc, m.next, scroll::Arrow::Right, 0, true);
    SYSTEMTIME month{};
    month.wYear = static_cast<WORD>(c.viewYear);
    month.wMonth = static_cast<WORD>(c.viewMonth);
    month.wDay = 1;
    const std::wstring heading = dt::Format(dt::Parse(L"MMMM yyyy"), month);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    DrawTextW(dc, heading.c_str(), -1, &title, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    // Week days, starting with the first day of the week.
    static const wchar_t* const kShort[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    SetTextColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
    for (int wd = 0; wd < 7; ++wd) {
        // The names stay in Sunday-first order and only their place changes, so they line up with
        // GridStart for any first day of the week.
        const int col = Column(c, wd);
        RECT r{m.grid.left + col * m.cellW, m.title, m.grid.left + (col + 1) * m.cellW, m.title + m.week};
        DrawTextW(dc, kShort[wd], -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, m.grid.left, m.grid.top - 1, nullptr);
    LineTo(dc, m.grid.right, m.grid.top - 1);
    SYSTEMTIME day = GridStart(c);
    const bool circle = !(GetWindowLongPtrW(c.hwnd, GWL_STYLE) & MCS_NOTODAYCIRCLE);
    // Six full weeks are needed at worst: a month of 31 days starting in the last column reaches
    // cell 37. Drawing 42 cells for every month keeps the layout at one height.
    for (int i = 0; i < 42; ++i, day = dt::AddDays(day, 1)) {
        RECT r{m.grid.left + (i % 7) * m.cellW, m.grid.top + (i / 7) * m.cellH, m.grid.left + (i % 7 + 1) * m.cellW,
               m.grid.top + (i / 7 + 1) * m.cellH};
        // The month alone is enough, since 42 days cannot reach the same month of another year.
        const bool inMonth = day.wMonth == c.viewMonth;
        const bool selected = dt::Compare(day, DateOnly(c.sel)) == 0;
        COLORREF text = GetSysColor(inMonth ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        if (selected) {
            RECT s = r;
            InflateRect(&s, -1, 0);
            ctl::FillColor(dc, s, GetSysColor(COLOR_HIGHLIGHT));
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        // Drawn after the highlight, so today's frame still shows when today is the selected day.
        if (circle && dt::Compare(day, DateOnly(c.today)) == 0) {
            RECT f = r;
            InflateRect(&f, -1, 0);
            HBRUSH red = CreateSolidBrush(RGB(192, 0, 0));
            FrameRect(dc, &f, red);
            DeleteObject(red);
        }
        SetTextColor(dc, text);
        const std::wstring number = std::to_wstring(day.wDay);
        DrawTextW(dc, number.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    // A pen must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (m.todayLine) {
        const std::wstring line = L"Today: " + dt::Format(dt::Parse(dt::DefaultPicture(0)), c.today);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT r = m.todayRect;
        DrawTextW(dc, line.c_str(), -1, &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, old);
}

// ---- selection ----------------------------------------------------------------------------------------
void NotifySel(Calendar& c, UINT code) {
    NMSELCHANGE nm{};
    // One day is selected at a time, so both ends of the reported span are the same.
    nm.stSelStart = nm.stSelEnd = c.sel;
    cc::Notify(c.hwnd, code, &nm.nmhdr, c.notify);
}

void ShowMonthOf(Calendar& c, const SYSTEMTIME& st) {
    c.viewYear = st.wYear;
    c.viewMonth = st.wMonth;
}

// The user moved the selection: shown and reported; false when the
// calendar went away.
bool MoveTo(Calendar& c, SYSTEMTIME st) {
    // Limiting comes before the comparison below, so a step past the limit ends on the limit: Left
    // from a minimum of 10 May asks for 9 May, gets 10 May again and reports no change.
    st = InRange(c, DateOnly(st));
    ShowMonthOf(c, st);
    InvalidateRect(c.hwnd, nullptr, FALSE);
    // The view was updated first because it may have been paged away from this day. True is still
    // returned, so that clicking the day already selected can report MCN_SELECT.
    if (dt::Compare(st, DateOnly(c.sel)) == 0) return true;
    // The time of day a picker set is kept.
    st.wHour = c.sel.wHour;
    st.wMinute = c.sel.wMinute;
    st.wSecond = c.sel.wSecond;
    c.sel = st;
    // The receiver of the notification may destroy the calendar and free `c`, so the handle is
    // copied beforehand and Alive decides the result.
    const HWND h = c.hwnd;
    NotifySel(c, MCN_SELCHANGE);
    return Alive(h, &c);
}

void OnButtonDown(Calendar& c, POINT pt) {
    const HWND h = c.hwnd;
    RECT client;
    GetClientRect(h, &client);
    if (!PtInRect(&client, pt)) {
        // A press outside a dropped calendar closes it (its owner decides).
        if (GetCapture() == h && c.notify) SendMessageW(c.notify, DTM_CLOSEMONTHCAL, 0, 0);
        return;
    }
    const Metrics m = MetricsOf(c);
    // The arrows page the view only; the selection stays and nothing is reported. Day 1 exists in
    // every month, so the step does not depend on a month's length.
    if (PtInRect(&m.prev, pt) || PtInRect(&m.next, pt)) {
        SYSTEMTIME view{};
        view.wYear = static_cast<WORD>(c.viewYear);
        view.wMonth = static_cast<WORD>(c.viewMonth);
        view.wDay = 1;
        ShowMonthOf(c, dt::AddMonths(view, PtInRect(&m.prev, pt) ? -1 : 1));
        InvalidateRect(h, nullptr, FALSE);
        return;
    }
    SYSTEMTIME day{};
    bool hit = DayAt(c, m, pt, &day);
    if (!hit && m.todayLine && PtInRect(&m.todayRect, pt)) {
        day = c.today;
        hit = true;
    }
    // MCN_SELCHANGE, if the day changed, comes before MCN_SELECT. When MoveTo returns false `c` is
    // gone, and the second notification must not touch it.
    if (hit && MoveTo(c, day)) NotifySel(c, MCN_SELECT);
}

// Keys step from the selected day, not from the month on show, so a key pressed after paging with
// the arrows brings the selection's month back. Home and End stay within that month.
void OnKeyDown(Calendar& c, UINT vk) {
    SYSTEMTIME at = c.sel;
    switch (vk) {
    case VK_LEFT: at = dt::AddDays(at, -1); break;
    case VK_RIGHT: at = dt::AddDays(at, 1); break;
    case VK_UP: at = dt::AddDays(at, -7); break;
    case VK_DOWN: at = dt::AddDays(at, 7); break;
    case VK_PRIOR: at = dt::AddMonths(at, -1); break;
    case VK_NEXT: at = dt::AddMonths(at, 1); break;
    case VK_HOME: at.wDay = 1; break;
    case VK_END: at.wDay = static_cast<WORD>(dt::DaysInMonth(at.wYear, at.wMonth)); break;
    case VK_RETURN: NotifySel(c, MCN_SELECT); return;
    default: return;
    }
    // The result can be dropped because nothing uses `c` after this call.
    MoveTo(c, at);
}

// ---- window procedure ---------------------------------------------------------------------------------
LRESULT CalendarMessage(Calendar& c, UINT m, WPARAM w, LPARAM l) {
    // Only some messages carry a SYSTEMTIME here; the others read `l` as a number or a RECT, so
    // the pointer is followed only in the cases that expect it.
    auto* st = reinterpret_cast<SYSTEMTIME*>(l);
    switch (m) {
    case MCM_GETCURSEL:
        if (!st) return FALSE;
        *st = c.sel;
        return TRUE;
    case MCM_SETCURSEL:
        if (!st || !dt::Valid(*st)) return FALSE;
        // Set by the program, so no notification is sent, unlike a move through MoveTo. An invalid
        // date has already been refused with the old selection intact.
        c.sel = InRange(c, dt::Normalised(*st));
        c.sel.wHour = st->wHour;
        c.sel.wMinute = st->wMinute;
        c.sel.wSecond = st->wSecond;
        ShowMonthOf(c, c.sel);
        InvalidateRect(c.hwnd, nullptr, FALSE);
        return TRUE;
    case MCM_GETTODAY:
        if (!st) return FALSE;
        *st = c.today;
        return TRUE;
    case MCM_SETTODAY:
        if (st && dt::Valid(*st)) c.today = DateOnly(*st);
        InvalidateRect(c.hwnd, nullptr, FALSE);
        return 0;
    case MCM_GETMINREQRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return FALSE;
        *r = MinRect(c);
        return TRUE;
    }
    case MCM_SETFIRSTDAYOFWEEK: {
        const int old = c.firstDay;
        // Values outside the numbering go to the nearest end: 9 becomes 6 and -1 becomes 0.
        c.firstDay = std::clamp(static_cast<int>(l), 0, 6);
        InvalidateRect(c.hwnd, nullptr, FALSE);
        return MAKELRESULT(static_cast<WORD>(old), TRUE);
    }
    case MCM_GETFIRSTDAYOFWEEK: return MAKELRESULT(static_cast<WORD>(c.firstDay), TRUE);
    case MCM_GETRANGE:
        if (st) {
            st[0] = c.range[0];
            st[1] = c.range[1];
        }
        return c.rangeFlags;
    case MCM_SETRANGE:
        if (!st) return FALSE;
        c.rangeFlags = static_cast<DWORD>(w) & (GDTR_MIN | GDTR_MAX);
        c.range[0] = st[0];
        c.range[1] = st[1];
        // InRange reads the stored flags and limits, so they have to be in place before the old
        // selection is fitted to them.
        c.sel = InRange(c, c.sel);
        InvalidateRect(c.hwnd, nullptr, FALSE);
        return TRUE;
    case MCM_HITTEST: return 0;
    default: return 0;
    }
}

LRESULT CALLBACK CalendarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        Calendar* c = ctl::MakeState<Calendar>(h);
        c->hwnd = h;
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        // The create parameter may be anything a program passed. The popup style is tested before
        // `magic` is read, so a child window's parameter is not followed.
        if (const auto* drop = static_cast<const DropCalendarParams*>(cs->lpCreateParams);
            drop && (cs->style & WS_POPUP) && drop->magic == DropCalendarParams::kMagic)
            c->notify = drop->picker;
        GetLocalTime(&c->today);
        c->today = DateOnly(c->today);
        c->sel = c->today;
        ShowMonthOf(*c, c->sel);
        return DefWindowProcW(h, m, w, l);
    }
    Calendar* c = Get(h);
    // Messages can arrive before WM_NCCREATE has made the state and after WM_NCDESTROY has freed
    // it.
    if (!c) return DefWindowProcW(h, m, w, l);
    if (m >= MCM_FIRST && m <= MCM_SETRANGE) return CalendarMessage(*c, m, w, l);
    if (LRESULT r = 0; ctl::CommonMessage(h, m, w, l, &c->font, &r)) return r;
    switch (m) {
    // `c` is invalid after FreeState; only the handle is used from there on.
    case WM_NCDESTROY: ctl::FreeState<Calendar>(h); return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(*c); return 0;
    // Keeps a dialog from taking the arrow keys for moving between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
        // A click on the drop-down must not take activation away from the window it belongs to;
        // for the same reason the button handler gives focus only to a calendar that is not a
        // popup.
        if (GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP) return MA_NOACTIVATE;
        break;
    case WM_LBUTTONDOWN:
        if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP) && GetFocus() != h) SetFocus(h);
        // SetFocus runs other handlers before it returns, and one of them may destroy this window.
        // The coordinates are read as signed because under capture they can be negative.
        if (Alive(h, c)) OnButtonDown(*c, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return 0;
    case WM_KEYDOWN: OnKeyDown(*c, static_cast<UINT>(w)); return 0;
    // `l` is the window gaining the capture. The close request is posted, so the picker handles it
    // after this message has finished.
    case WM_CAPTURECHANGED:
        // A dropped calendar that loses the mouse goes away.
        if (c->notify && reinterpret_cast<HWND>(l) != h) PostMessageW(c->notify, DTM_CLOSEMONTHCAL, 0, 0);
        return 0;
    default: break;
    }
    return DefWindowProcW(h, m, w, l);
}

void RegisterCalendar() {
    RegisterBuiltinWindowClass(MONTHCAL_CLASSW, CalendarProc, CS_DBLCLKS, ctl::kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(MonthCal, MONTHCAL_CLASSW, kdx::ui::RegisterCalendar);
