#pragma once
// An owner-drawn single-column list with a selection, a scroll bar and
// smooth wheel scrolling; it also skins system list boxes inside a
// ZBDialog. Its selection is only drawn: nothing is reported.
#include <vector>

#include "ZBFC/ZBDropList.h"
#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBWindow.h"

using ZBListBoxItem = ZBDropListItem;

class ZBListBox : public ZBWindow {
public:
    ZBListBox();
    ~ZBListBox() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    int AddItem(const wchar_t* text, unsigned long data);  // the count; 0 when the scroll bar cannot be made
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int DeleteAllItems();  // 1
    void Clear();
    ZBScrollCtrl* GetScrollCtrl() const { return scroll_; }
    int GetCurSel() const { return selected_; }
    int GetFirstVisible() const { return firstVisible_; }
    void SetFirstVisible(int row);  // moves the bar along
    int GetItemHeight() const { return itemHeight_; }

    LRESULT OnSize(UINT, int, int) { return 1; }
    LRESULT OnMove(int, int) { return 0; }
    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT OnMouseWheel(UINT keys, short delta, ZBPoint point);
    void OnTimer(UINT id);
    void OnVScroll(UINT code, UINT position, ZBScrollCtrl* control);
    LRESULT OnNCPaint();

protected:
    int RowAt(int y) const;

    std::vector<ZBListBoxItem*> items_;
    ZBScrollCtrl* scroll_;
    int itemHeight_;
    int scrolling_;
    int scrollBarWidth_;
    int firstVisible_;
    int rowsPerStep_;
    int pendingFirst_;
    int thumbTracking_;
    int pressed_;
    int selected_;
    int tickCount_;
    int wheelDelta_;
    RECT itemArea_;
    int mouseTracking_;
};
