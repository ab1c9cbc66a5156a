#pragma once
// A strip of tabs in one row at the top of the window; each tab may own a
// page window (any ZBWindow) that the tab control makes its child and
// places below the tabs, showing only the selected tab's page. A click on
// another tab tells the parent (ZBM_TABCHANGE: wParam the tab control's
// window, lParam the new index), then swaps the pages. Pages belong to the
// caller; the selected index is a plain number that deleting tabs leaves.
#include <vector>

#include "ZBFC/ZBWindow.h"

struct ZBTabCtrlItem {
    ZBTabCtrlItem(ZBWindow* page, const wchar_t* text, unsigned long data);
    BYTE style;  // text alignment: 0 left, 1 centred, 2 right
    ZBString text;
    unsigned long data;
    ZBWindow* page;  // not owned; may be null
    RECT rect;       // client coordinates, 0 until laid out
};

class ZBTabCtrl : public ZBWindow {
public:
    ZBTabCtrl();
    ~ZBTabCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT type, int cx, int cy);  // lays the tabs and pages out

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    // index -1 inserts no tab (the page is still adopted); past the end
    // appends. The tab count. No layout until the next WM_SIZE.
    int InsertItem(int index, ZBWindow* page, const wchar_t* text, int image, int style, unsigned long data);
    int DeleteItem(int index);
    int DeleteAllItems();
    int SetItemText(int index, const wchar_t* text);
    int SetItemText(ZBWindow* page, const wchar_t* text);  // also lays out again
    unsigned long GetItemData(int index) const;
    ZBTabCtrlItem* GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetSelectItem() const { return selected_; }
    int SetItemHeight(int height);  // the previous height
    int GetLastItemRect(ZBRect& out) const;
    int GetItemRectFromIndex(int, ZBRect, ZBRect&) { return 1; }

    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnLButtonDBClick(UINT, ZBPoint) { return 1; }
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    void OnTimer(UINT) {}

protected:
    int TabAt(const ZBPoint& point) const;
    void Clear();

    std::vector<ZBTabCtrlItem*> items_;
    int mouseTracking_;
    int pressed_;
    int hot_;
    int selected_;
    int layoutMode_;
    int tabHeight_;
    int gap_;
};
