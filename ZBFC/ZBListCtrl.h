#pragma once
// The owner-drawn report list: a column header, rows of text cells, check
// boxes with a check-all box, typed sorting by a click on a column, paging
// of long lists (1,000 rows a page by default) and the library's own scroll
// bars. Rows are addressed by their index over all rows (not within the
// page); every index outside 0..count - 1 addresses nothing. The list owns
// its rows; the "last inserted row" is the target of the row-less setters.
//
// Parents hear of clicks through ZBM_LISTCLICK / ZBM_LISTRCLICK (wParam the
// list's window, lParam the selected row or -1) and ZBM_LISTDBLCLK (wParam
// the row selected before the double click).
//
// Limits: at most m_nMaxItemCount + 1 rows (100,001); beyond, InsertItem
// answers -1 with ERROR_NOT_ENOUGH_QUOTA. Sorting is stable, and rows whose
// sort text does not parse (or that lack the column) sort before the others.
#include <functional>
#include <vector>

#include "ZBFC/ZBHeaderCtrl.h"
#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBWindow.h"

class ZBPagePane;

struct ZBListCtrlSubItem {
    ZBListCtrlSubItem() : left(0), right(0), data(0) {}
    virtual ~ZBListCtrlSubItem() {}
    ZBString text;
    int left;  // the column's extent when the cell was made or the column last changed
    int right;
    unsigned long data;
};

struct ZBListCtrlItem {
    ZBListCtrlItem() : data(0), checked(0) {}
    ~ZBListCtrlItem();
    bool operator<(const ZBListCtrlItem&) const { return true; }  // not used
    std::vector<ZBListCtrlSubItem*> cells;
    unsigned long data;
    BYTE checked;
};

struct LISTCTRL_SORT_PARAM {
    int sortType;
    int column;
};

class ZBListCtrl : public ZBWindow {
public:
    ZBListCtrl();
    ~ZBListCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual int InsertItem(const wchar_t* text, int image, unsigned long data);
    virtual int InsertItem(int index, const wchar_t* text, int image, unsigned long data);
    virtual BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                        HWND parent);
    virtual LRESULT OnPaint();
    virtual LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    virtual LRESULT OnRButtonDown(UINT flags, ZBPoint point);
    virtual LRESULT OnRButtonUp(UINT flags, ZBPoint point);
    virtual LRESULT OnSize(UINT type, int cx, int cy);
    virtual LRESULT OnMouseMove(UINT flags, ZBPoint point);
    virtual LRESULT OnMouseLeave(UINT, LPARAM);
    virtual LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    virtual LRESULT OnSetCursor(UINT, LPARAM);
    using ZBWindow::Create;

    void SetHeaderCtrl(ZBHeaderCtrl* header);
    ZBHeaderCtrl* GetHeaderCtrl() const { return header_; }

    // ---- rows ----
    BOOL SetItem(int column, const wchar_t* text, unsigned long data);
    BOOL SetItem(int row, int column, const wchar_t* text, unsigned long data);
    BOOL SetItemData(unsigned long data);
    BOOL SetItemData(int row, unsigned long data);
    unsigned long GetItemData(int row) const;
    BOOL SetSubItemData(int column, unsigned long data);
    BOOL SetSubItemData(int row, int column, unsigned long data);
    unsigned long GetSubItemData(int row, int column) const;
    const wchar_t* GetItemText(int row, int column) const;
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    int GetSelectItem() const { return selected_; }
    BOOL DeleteItem(int row);
    BOOL DeleteItem(int row, int count);
    int DeleteAllItems();
    int GetItemDatas(int* rows, int count, unsigned long* out) const;
    BOOL SetRedraw(BOOL redraw);
    int SetItemHeight(int height);
    BOOL GetItemRect(int row, int column, ZBRect& out) const;
    ZBScrollCtrl* GetVScrollCtrl() const { return vScroll_; }
    ZBScrollCtrl* GetHScrollCtrl() const { return hScroll_; }
    LRESULT OnMove(int, int) { return 0; }

    // ---- columns ----
    int InsertColumn(int index, const wchar_t* text, int width, int format, enumSortType sortType, unsigned long data);
    int InsertColumn(const wchar_t* text, int width, int format, enumSortType sortType, unsigned long data);
    int SetSortColmun(int column, int sortType);
    BOOL SetColumnText(int column, const wchar_t* text);
    wchar_t* GetColumnText(int column) const;
    BOOL SetColumnWidth(int column, int width);
    BOOL DeleteColumn(int column);
    int DeleteAllColumns();
    int GetColumnCount() const;

    // ---- check boxes ----
    BOOL SetCheckFlag(BOOL show);
    BOOL GetCheckFlag() const { return checkBoxes_; }
    int SetCheckAll(BOOL checked);
    BOOL IsCheckAll() const;
    int GetCheck(int row) const;
    int GetCheck() const;
    int SetCheck(int row, BOOL checked);
    int SetCheck(BOOL checked);
    int GetCheckItems(int* out) const;
    BOOL SetAlternateColorFlag(BOOL on);

    // ---- paging and sorting ----
    int SetPageFlag(BOOL paging, int pageSize);
    void SortItems(int column, int);
    LRESULT OnClickColmun(UINT column, LPARAM lParam);
    int Less(const wchar_t* a, const wchar_t* b, enumSortType type) const;
    static bool less_num(const ZBListCtrlItem* a, const ZBListCtrlItem* b);
    static bool large_num(const ZBListCtrlItem* a, const ZBListCtrlItem* b);

    // ---- scrolling and input (the layout half) ----
    void OnVScroll(UINT code, UINT position, ZBScrollCtrl* control);
    void OnHScroll(UINT code, UINT position, ZBScrollCtrl* control);
    void OnTimer(UINT id);
    LRESULT OnMouseWheel(UINT keys, short delta, ZBPoint point);
    LRESULT OnLButtonDBClick(UINT flags, ZBPoint point);

    static unsigned int m_nMaxItemCount;
    static LISTCTRL_SORT_PARAM listctrl_sort_param;

protected:
    BOOL UpdateLayout();
    void OnColmunWidthChanged(int column);
    void Clear();
    // What every variant's InsertItem shares: makes a row whose cells come
    // from makeCell, or answers -1.
    int InsertRow(int index, const wchar_t* text, unsigned long data, ZBListCtrlSubItem* (*makeCell)());
    // Painting pieces the variants reuse: the white item area (or, before
    // the first layout, the area below the header), each visible row of the
    // page with its rectangle, a cell's text (and check box), the border.
    void PaintItemArea(HDC dc, const ZBRect& client);
    void VisitRows(const ZBRect& client,
                   const std::function<void(int index, ZBListCtrlItem* item, const ZBRect& row)>& visit);
    void DrawCellText(HDC dc, const ZBListCtrlSubItem* cell, const ZBRect& row, bool firstCell,
                      const ZBListCtrlItem* item);
    void DrawGridLine(HDC dc, const ZBRect& row);
    void PaintBorder(HDC dc, const ZBRect& client);
    int RowAt(int y) const;  // the row index under y (may not exist)
    void InvalidateItems();
    void RelayoutIfRedraw();
    ZBListCtrlItem* RowPtr(int row) const;
    int PageRowCount() const;
    void ReleaseChildren();

    std::vector<ZBListCtrlItem*> rows_;
    ZBScrollCtrl* vScroll_;
    ZBScrollCtrl* hScroll_;
    ZBHeaderCtrl* header_;
    ZBPagePane* pager_;
    int rowHeight_;
    int hoverTracking_;
    int vShown_;
    int hShown_;
    int vBarWidth_;
    int hBarHeight_;
    int firstVisible_;
    int rowsPerStep_;
    int hOffset_;
    int pixelsPerStep_;
    int pressed_;
    int selected_;
    int hoverRow_;
    int prevHoverRow_;
    int focus_;
    int gridWidth_;
    int headerHeight_;
    int pagerHeight_;
    RECT itemArea_;
    ZBListCtrlItem* lastInserted_;
    int targetRow_;
    int targetOffset_;
    int tickCount_;
    int thumbTracking_;
    int wheelDelta_;
    int checkBoxes_;
    int alternate_;
    int paging_;
    int pageSize_;
    int pageStart_;
    ZBPicture* unchecked_;
    ZBPicture* checked_;

private:
    void OnPage(UINT message, int page);
};
