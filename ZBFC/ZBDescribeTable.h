#pragma once
// Two small display controls. ZBDescribeTable: label and value rows (values
// wrapped over several lines), with a scroll bar and smooth wheel scrolling
// when the rows are taller than the window; fill it with redraw off and
// turn redraw on once (that lays it out). ZBProgressCtrl: a flat bar of a
// position in 0..range.
#include <vector>

#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBWindow.h"

struct ZBDescribeTableItem {
    ZBDescribeTableItem();
    ZBDescribeTableItem(const wchar_t* label, const wchar_t* value, unsigned long data);
    ZBString label;
    ZBString value;
    unsigned long data;
    int valueWidth;  // the value's extent at insertion
    int valueHeight;
    int rowHeight;  // set by the layout
};

class ZBDescribeTable : public ZBWindow {
public:
    ZBDescribeTable();
    ~ZBDescribeTable() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    // index -1 inserts nothing; past the end appends. No layout, no repaint.
    int InsertItem(int index, const wchar_t* label, const wchar_t* value, unsigned long data);
    BOOL SetRedraw(BOOL redraw);  // the previous flag; on runs the layout
    int UpdateLayout();
    LRESULT OnSize(UINT, int, int);
    LRESULT OnMouseWheel(UINT keys, short delta, ZBPoint point);
    void OnTimer(UINT id);
    void OnVScroll(UINT code, UINT position, ZBScrollCtrl* control);
    void Clear();
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    ZBDescribeTableItem* GetItem(int index) const;
    int GetLabelWidth() const { return labelWidth_; }
    BOOL IsScrolling() const { return scrolling_; }
    ZBScrollCtrl* GetScrollCtrl() const { return scroll_; }

protected:
    ZBScrollCtrl* scroll_;
    int scrolling_;
    int scrollBarWidth_;
    int offset_;
    int unitsPerStep_;
    int focused_;
    RECT content_;
    int pendingOffset_;
    int tickCount_;
    int thumbTracking_;
    int wheelDelta_;
    int labelWidth_;
    int margin_;
    int lineAllowance_;
    int scrollUnit_;
    std::vector<ZBDescribeTableItem*> rows_;
};

class ZBProgressCtrl : public ZBWindow {
public:
    ZBProgressCtrl();
    ~ZBProgressCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    void SetRange(int range) { range_ = range; }  // no repaint
    int GetRange() const { return range_; }
    int GetPos() const { return pos_; }
    void SetPos(int pos);
    void SetBkColor(COLORREF background, COLORREF bar);

protected:
    void Paint(HDC dc);

    int range_;
    int pos_;
    COLORREF background_;
    COLORREF bar_;
};
