#pragma once
// The owner-drawn tree of the client's device navigation: items with an
// expand button, an optional check box, an optional image from the tree's
// own image list (its second base) and a text, nested to any depth, with the
// library's scroll bars and a smooth wheel (ten 20 ms steps a notch).
//
// Items are addressed by handles: an item's own address as unsigned long; 0
// is the root (top level) or no item. A handle is valid exactly as long as
// its item. Parents hear ZBM_TREECLICK / ZBM_TREERCLICK on a button release
// after a press in the tree and ZBM_TREEDBLCLK on a double click (wParam the
// tree's window, lParam the selected item). Toggling a check box or a branch
// sends nothing.
//
// The client derives from this class: the member order and the virtual
// operations' order are its interface.
#include <vector>

#include "ZBFC/ZBImageList.h"
#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBWindow.h"

struct ZBTreeCtrlItem {
    ZBTreeCtrlItem() : handle(0), parent(nullptr), textWidth(0), data(0), imageId(-1), checked(0), expanded(0) {}
    ~ZBTreeCtrlItem();
    unsigned long handle;
    ZBTreeCtrlItem* parent;
    ZBString text;
    int textWidth;
    unsigned long data;
    int imageId;
    BYTE checked;
    BYTE expanded;
    std::vector<ZBTreeCtrlItem*> children;
};

class ZBTreeCtrl : public ZBWindow, public ZBImageList {
public:
    ZBTreeCtrl();
    ~ZBTreeCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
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
    virtual LRESULT OnSetCursor(UINT, LPARAM) { return 0; }
    using ZBWindow::Create;

    unsigned long InsertItem(unsigned long parent, const wchar_t* text, int imageId, unsigned long data);
    BOOL DeleteItem(unsigned long item);
    int DeleteAllItems();
    BOOL Expand(unsigned long item);
    BOOL Collapse(unsigned long item);
    const wchar_t* GetItemText(unsigned long item);
    unsigned long GetItemData(unsigned long) { return 0; }       // the data given to InsertItem is not read back
    int SetItemData(unsigned long, unsigned long) { return 0; }  // and not changed
    unsigned long GetParentItem(unsigned long item);
    int GetItemLevel(unsigned long item);
    int GetChildItemCount(unsigned long item);
    int GetVisibleItemCount(ZBTreeCtrlItem* item);
    int GetVisibleIndex(unsigned long item);
    unsigned long GetItemFromPoint(ZBPoint point);
    BOOL GetItemRect(unsigned long item, ZBRect& out);
    ZBTreeCtrlItem* FindItem(ZBTreeCtrlItem* under, unsigned long item);
    unsigned long GetSelectItem() const { return selected_; }
    ZBScrollCtrl* GetVScrollCtrl() const { return vScroll_; }
    ZBScrollCtrl* GetHScrollCtrl() const { return hScroll_; }
    BOOL SetCheckFlag(BOOL show);
    BOOL SetHasButton(BOOL has);
    int SetCheckAll(BOOL);
    int SetItemHeight(int height);
    BOOL SetRedraw(BOOL redraw);
    LRESULT OnMove(int, int) { return 0; }

    void OnVScroll(UINT code, UINT position, ZBScrollCtrl* control);
    void OnHScroll(UINT code, UINT position, ZBScrollCtrl* control);
    void OnTimer(UINT id);
    LRESULT OnMouseWheel(UINT keys, short delta, ZBPoint point);
    LRESULT OnLButtonDBClick(UINT flags, ZBPoint point);

protected:
    ZBTreeCtrlItem* GetParentItem(ZBTreeCtrlItem* item);
    int GetItemLevel(ZBTreeCtrlItem* item);
    void GetMaxVisibleItemWidth(int& width, ZBTreeCtrlItem* under);
    BOOL GetVisibleIndex(ZBTreeCtrlItem* under, unsigned long item, int& index);
    ZBTreeCtrlItem* GetItemFromIndex(ZBTreeCtrlItem* under, int index, int& counter);
    BOOL DeleteItem(ZBTreeCtrlItem* under, unsigned long item);
    void Clear(ZBTreeCtrlItem* item);
    void DrawItem(ZBDC* dc, ZBRect client, ZBRect& row, ZBTreeCtrlItem* item);
    BOOL UpdateLayout();

    std::vector<ZBTreeCtrlItem*> items_;
    ZBScrollCtrl* vScroll_;
    ZBScrollCtrl* hScroll_;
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
    unsigned long selected_;
    int hoverRow_;
    int focus_;
    RECT itemArea_;
    int targetRow_;
    int tickCount_;
    int thumbTracking_;
    int wheelDelta_;
    int checkBoxes_;
    ZBPicture* unchecked_;
    ZBPicture* checked_;
    ZBPicture* collapsedButton_;
    ZBPicture* expandedButton_;
    int hasButton_;
    int buttonWidth_;
    int buttonHeight_;
    int imageWidth_;
    int imageHeight_;
    int checkWidth_;
    int checkHeight_;

private:
    std::vector<ZBTreeCtrlItem*>& ChildrenOf(ZBTreeCtrlItem* item) { return item ? item->children : items_; }
    void ReleaseScrollBars();
    void RelayoutIfRedraw();
    void InvalidateItems();
};
