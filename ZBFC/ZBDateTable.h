#pragma once
// A month calendar on the report list: a top pane (previous-month arrow,
// title, next-month arrow), the weekday names as the list's columns and six
// week rows of day cells. A click on a cell is told to the parent as
// ZBM_DATECLICK (wParam the table's window, lParam the ZBDateTableSubItem*),
// every new month as ZBM_MONTHCHANGE (lParam year * 10000 + month * 100).
// A click on the title opens a year picker (a ZBDropList). The grid is empty
// until SetDate.
#include "ZBFC/ZBDropList.h"
#include "ZBFC/ZBListCtrl.h"

struct ZBDateTableSubItem : ZBListCtrlSubItem {
    ZBDateTableSubItem() : date(0), background(static_cast<COLORREF>(-1)) {}
    explicit ZBDateTableSubItem(wchar_t* t) : ZBDateTableSubItem() {
        if (t) text = t;
    }
    int date;             // year * 10000 + month * 100 + day; 0 outside the shown month
    COLORREF background;  // 0xFFC87A today, white otherwise
};

class ZBDateTable : public ZBListCtrl {
public:
    // Parts of the top pane.
    enum { kNoPart = -1, kPrevious = 0, kNext = 1, kTitle = 2 };

    ZBDateTable();
    ~ZBDateTable() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                HWND parent) override;
    using ZBListCtrl::Create;
    LRESULT OnPaint() override;
    LRESULT OnLButtonDown(UINT flags, ZBPoint point) override;
    LRESULT OnSize(UINT type, int cx, int cy) override;
    LRESULT OnMouseMove(UINT flags, ZBPoint point) override;
    LRESULT OnMouseLeave(UINT, LPARAM) override;
    LRESULT OnLButtonUp(UINT flags, ZBPoint point) override;
    LRESULT OnSetCursor(UINT, LPARAM) override;

    // All 0: today's local date.
    void SetDate(unsigned short year, unsigned short month, unsigned short day);
    void SetTiltle(const wchar_t* title);                               // null keeps it
    int SetDateData(int year, int month, int day, unsigned long data);  // 1
    // The cells of the shown month in row order (at most 42); 0 for null.
    int GetAllDateItems(ZBDateTableSubItem** out);
    int GetYear() const { return year_; }
    int GetMonth() const { return month_; }
    int GetToday() const { return today_; }
    ZBDropList* GetYearPicker() const { return yearPicker_; }
    ZBRect GetPartRect(int part) const;
    ZBDateTableSubItem* GetCell(int row, int column) const;

private:
    void GotoLastMonth();
    void GotoNextMonth();
    void UpdateDate();
    void DrawTopPane(HDC dc, const ZBRect& client);
    int PartAt(const ZBPoint& point) const;
    void InvalidatePart(int part);

protected:
    unsigned short year_;
    unsigned short month_;
    unsigned short day_;
    int topHeight_;
    RECT previousRect_;
    RECT nextRect_;
    RECT titleRect_;
    int pressedPart_;
    int hotPart_;
    int today_;
    ZBFont* titleFont_;
    int titleWidth_;
    ZBString title_;
    ZBDropList* yearPicker_;
    int selectedColumn_;  // of the selected cell, counted from 1
};
