#pragma once
// The drop-downs a read-only self-drawn edit field opens: a list of rows and
// a month calendar. The field's holder supplies them; the field owns them.
#include <array>
#include <vector>

#include "platform/mfc/afxwin.h"

// What both drop-downs are: a topmost popup below the field that holds the
// mouse capture while shown.
class CEditPopup : public CWnd {
    DECLARE_DYNAMIC(CEditPopup)
public:
    CWnd* m_owner = nullptr;
    void Hide();

protected:
    // Shows the popup at (x, y) of the screen with that size, topmost.
    void ShowAt(CWnd* owner, int x, int y, int width, int height);
    // A white background and the dialog font; the font that was selected.
    static CFont* PaintBackground(CDC& dc, CRect& client, CWnd* self);
};

// A list of rows below the field. A click on a row sends the owner
// WM_EDITWND_CHANGED with the row; a click outside closes it.
class CEditDropList : public CEditPopup {
    DECLARE_DYNAMIC(CEditDropList)
public:
    static constexpr int kScrollColumn = 18;

    std::vector<CString> m_rows;
    int m_rowHeight = 22;
    int m_margin = 2;
    int m_maxHeight = 200;
    int m_scrollWidth = 0;  // 18 when the rows need more than m_maxHeight
    int m_top = 0;          // first row shown

    // Lays the rows out for `width`; the height the list takes.
    int Layout(int width);
    // Below `field`, as wide as it, topmost, shown, with the mouse capture.
    void ShowBelow(CWnd* field);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    int width_ = 0;
};

// One cell of the calendar's grid.
struct CalendarDay {
    int day = 0;
    int month = 0;
    int year = 0;
    bool operator==(const CalendarDay&) const = default;
};

// Six weeks from Sunday: the previous month's last days (a whole week of
// them when the 1st is a Sunday), the month, then the next month's days.
std::array<CalendarDay, 42> BuildMonthGrid(int year, int month);
// Day of the week of a date, 0 Sunday, counted from 1900-01-01 (a Monday).
int DayOfWeek(int year, int month, int day);

// A 42-day month calendar below the field. A click on a day writes it into
// the field's date and sends the owner message 2025; the arrows of its title
// change the month; a click outside closes it.
class CEditCalendar : public CEditPopup {
    DECLARE_DYNAMIC(CEditCalendar)
public:
    static constexpr int kCellWidth = 26;
    static constexpr int kCellHeight = 20;
    static constexpr int kMargin = 4;
    static constexpr int kTitleHeight = 24;

    SYSTEMTIME* m_date = nullptr;  // the field's date
    int m_year = 0;
    int m_month = 0;
    std::array<CalendarDay, 42> m_grid{};

    void Build(int year, int month);
    int Width() const { return 7 * kCellWidth + 2 * kMargin; }
    int Height() const { return kTitleHeight + 6 * kCellHeight + 2 * kMargin; }
    // Below the field at its left edge, or against the right edge of the
    // field's parent when it would stick out there.
    void ShowBelow(CWnd* field);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Click(CPoint p);
};
