#pragma once
// The column header of ZBListCtrl: columns with their extent in header
// coordinates, hover and press colours, the sort arrow, column resizing by
// dragging an edge (in 20 ms steps), the check-all box, and the click that
// asks its list to sort (ZBM_SORTCOLUMN). Columns are appended; a column
// index outside 0..count - 1 addresses nothing.
#include <vector>

#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindow.h"

enum enumSortType {
    SORT_NONE = 0,
    SORT_INTEGER = 1,
    SORT_REAL = 2,
    SORT_TEXT = 3,
    SORT_DATE = 5,  // "%d/%d/%d" or "%d-%d-%d", year first
    SORT_TIME = 6,  // "%d:%d:%d"
};

struct ZBHeaderCtrlItem {
    BYTE format;         // 0 left, 1 centre, 2 right (the text is centred either way)
    BYTE sortType;       // an enumSortType
    BYTE sortDirection;  // 255 never sorted, else the direction of the next sort
    int left;
    int right;
    ZBString text;
    unsigned long data;
};

class ZBHeaderCtrl : public ZBWindow {
public:
    ZBHeaderCtrl();
    ~ZBHeaderCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT, int, int) { return 1; }

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    // Appends (any index past the end, or negative other than -1); -1
    // inserts nothing. The width is at least the text's width + 10, and in
    // the first column beside the check-all box the box's place as well.
    int InsertItem(int index, const wchar_t* text, int width, int format, enumSortType sortType, unsigned long data);
    BOOL SetItemText(int column, const wchar_t* text);
    // Later columns move by the change; the parent gets ZBM_COLUMNWIDTH.
    int SetItemWidth(int column, int width);
    ZBHeaderCtrlItem* GetItem(int column) const;
    int GetItemCount() const { return static_cast<int>(columns.size()); }
    BOOL DeleteItem(int column);  // later columns keep their x
    int DeleteAllItems();
    void SetCheckFlag(BOOL show);
    void SetCheckAll(BOOL checked);
    LRESULT OnSetCursor(UINT, LPARAM);
    void OnTimer(UINT id);
    LRESULT OnMouseLeave(UINT, LPARAM);

    std::vector<ZBHeaderCtrlItem*> columns;
    int hoverTracking;
    int pressed;
    int hoverColumn;
    int pressedColumn;
    int columnGap;
    int lastInsert;
    int offset;  // follows the list's horizontal scrolling
    int checkFlag;
    int checkAll;
    ZBPicture* unchecked;
    ZBPicture* checked;
    int resizeMode;
    HCURSOR cursor;
    int dragStartX;
    int dragStartY;
    int dragStartWidth;
    int targetWidth;

    BOOL GetLastItemRect(ZBRect& out) const;

private:
    // The column under x and whether x is on a resizing edge (then the
    // column is the one left of that edge).
    int HitColumn(int x, int y, bool* onEdge) const;
    LRESULT OnMouseMove(int x, int y);
    LRESULT OnLButtonDown(int x, int y);
    LRESULT OnLButtonUp();
    void Clear();
    int TextWidth(const wchar_t* text) const;
    // What the check-all box takes from the first column's text (0 without
    // check boxes), as OnPaint places it.
    int CheckRoom() const;
};
