#pragma once
// A borderless pop-up list that floats over everything, sized to its texts
// and to the room below a point, with its own scroll bar. The combo box, the
// tool bar's overflow button and the date table's year picker open one.
//
// While a list is open the library holds one process-wide low-level mouse
// hook: every left press anywhere reaches the open list instead of the
// window under it, so a press either picks a row or closes the list. Only
// one list can be open at a time. A picked row is reported to the owner as
// ZBM_ITEMSELECT (wParam the row); a released delete button (SetDeleteFlag)
// is posted to the list's parent as ZBM_DROPDELETE.
#include <vector>

#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBWindow.h"

class ZBWindowShadow;

// One row; ZBListBoxItem has the same layout.
struct ZBDropListItem {
    ZBDropListItem() : left(0), top(0), right(0), bottom(0), data(0) {}
    int left;  // the row in client coordinates, before scrolling
    int top;
    int right;
    int bottom;
    ZBString text;
    unsigned long data;
};

class ZBDropList : public ZBWindow {
public:
    ZBDropList();
    explicit ZBDropList(ZBWindow* owner);
    ~ZBDropList() override;
    int Show(int nCmdShow) override;  // also installs or removes the mouse hook
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;

    int AddItem(const wchar_t* text, unsigned long data);  // the count after the add
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int DeleteAllItems();  // 1
    void Clear();
    int SetCurSel(int index);  // 0 when index is not a row
    int GetCurSel() const { return selected_; }
    int GetCurSel(const wchar_t* text) const;  // the first exact match, or -1
    ZBString GetCuselString(int index) const;
    unsigned long GetItemData(int index) const;
    void SetItemHeight(int height);  // at least 1: the layout divides by it
    void SetDeleteFlag(BOOL on) { deleteFlag_ = on ? 1 : 0; }
    ZBScrollCtrl* GetScrollCtrl() const { return scroll_; }
    // Lays the list out below pt (screen coordinates), at least `width`
    // wide; nothing without an owner. It does not show the list.
    void TrackPopup(ZBPoint pt, int width, int unused, ZBWindow* owner);

    // The open list's window (null when none is open).
    static HWND OpenList();

    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT OnMouseWheel(UINT keys, short delta, ZBPoint point);
    void OnVScroll(UINT code, UINT position, ZBScrollCtrl* control);
    LRESULT OnSize(UINT, int, int);
    LRESULT OnMove(int, int);
    void UpdateRects();
    void DrawDeleteRect(HDC dc, const ZBRect& square);

protected:
    int HitRow(const ZBPoint& point) const;  // the row under a client point, -1 none
    ZBRect DeleteSquare(int row) const;      // the hot row's delete button, shifted
    int FirstShown() const;                  // the first row drawn
    void InvalidateItems();

    std::vector<ZBDropListItem*> items_;
    ZBWindow* owner_;
    ZBWindowShadow* shadow_;
    ZBScrollCtrl* scroll_;
    int itemHeight_;
    int mouseTracking_;
    int hotRow_;
    int selected_;
    int maxHeight_;
    int scrolling_;
    int hiddenRows_;
    int scrollBarWidth_;
    int firstVisible_;
    RECT itemArea_;
    RECT scrollRect_;
    int rowsPerStep_;
    int deletePressed_;
    int deleteHover_;
    int deleteState_;  // 0 plain, 1 hover, 2 pressed
    int deleteFlag_;
};
