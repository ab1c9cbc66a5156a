#pragma once
// A day schedule for several rows (one a weekday in the client): labels at
// the left, the hours 0 to 24 across the top, and each row's time frames as
// filled bars. A row keeps one cell per minute of the day and derives its
// frames from them. A release that ends a press on the top-left cell (the
// edit button) is told to the parent as ZBM_TIMETABLECLICK (wParam the
// table's window).
#include <cstdint>
#include <vector>

#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindow.h"

struct ZBTimeTableItem {
    static constexpr int kMinutes = 1440;
    ZBTimeTableItem(const wchar_t* label, unsigned long data);
    BYTE minutes[kMinutes];        // 1 inside a frame
    std::vector<uint32_t> frames;  // (end minute << 16) | start minute, ascending; end excluded
    ZBString label;
    unsigned long data;
};

class ZBTimeTable : public ZBWindow {
public:
    ZBTimeTable();
    ~ZBTimeTable() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT type, int cx, int cy);

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    int InsertItem(int index, const wchar_t* label, unsigned long data);  // the row count; -1 inserts nothing
    // Marks [start, end) of a row, both HHMM numbers; frames add up. Times
    // past 24:00 are taken as 24:00.
    void PutInTimeframe(int row, unsigned start, unsigned end);
    void ClearTime();  // no repaint
    void SetEditImage(const wchar_t* path);
    void SetEditImage(UINT id);
    unsigned long GetItemData(int row) const;
    ZBTimeTableItem* GetItem(int row) const;
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    int SetItemHeight(int height);  // until the next layout; the previous height
    int GetItemHeight() const { return rowHeight_; }
    int GetHeaderHeight() const { return headerHeight_; }
    int GetLabelWidth() const { return labelWidth_; }
    int GetHourWidth() const { return hourWidth_; }

    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);

protected:
    void Clear();

    std::vector<ZBTimeTableItem*> rows_;
    int pressed_;
    BYTE editPressed_;
    int mouseTracking_;
    int rowHeight_;
    int headerHeight_;
    int minHeaderHeight_;
    int labelWidth_;
    int requestedLabelWidth_;
    int labelTextHeight_;
    int hourWidth_;
    int rightMargin_;
    COLORREF frameFill_;
    ZBPicture* editPicture_;
};
