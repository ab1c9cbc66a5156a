#pragma once
// A horizontal bar of equally wide buttons, each with an optional picture
// from the bar's own image list (its ZBImageList base) and a text, with
// tool tips and a checked state. Buttons that do not fit go to an overflow
// list opened by a button at the right end. A click is told to the parent
// as ZBM_TOOLBARCLICK (wParam the button's index), also from the overflow
// list. SetItemSize must come before the first layout (it sets the width
// the layout divides by).
#include <vector>

#include "ZBFC/ZBDropList.h"
#include "ZBFC/ZBImageList.h"
#include "ZBFC/ZBWindow.h"

struct ZBToolBarItem {
    ZBToolBarItem(const wchar_t* text, int image, int style, const wchar_t* tip, unsigned long data);
    BYTE style;  // 1 picture and text, 3 text at the bottom, 4 text centred, else top left
    BYTE state;  // 1 checked
    ZBString text;
    ZBString tip;  // the text shows when the tip is empty
    int image;     // id in the bar's image list, -1 none
    unsigned long data;
};

class ZBToolBar : public ZBWindow, public ZBImageList {
public:
    static constexpr int kOverflowButton = 0xFFFF;

    ZBToolBar();
    ~ZBToolBar() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT type, int cx, int cy);

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    int InsertItem(int index, const wchar_t* text, int image, const wchar_t* tip, int style, unsigned long data);
    int DeleteItem(int index);
    int DeleteAllItems();
    int SetItemText(int index, const wchar_t* text);
    unsigned long GetItemData(int index) const;
    ZBToolBarItem* GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetItemFromData(unsigned long data) const;
    int GetCheck(int index) const;
    int SetCheck(int index, BOOL check);  // 1 when it was checked before
    int SetItemSize(ZBSize size);         // only the width is used; 0
    int ShowText(BOOL show);
    int SetBkColor(COLORREF color);
    int UseToolTip(BOOL use);
    int GetShownCount() const { return shownCount_; }
    BOOL IsOverflowShown() const { return overflowShown_; }
    ZBDropList* GetOverflowList() const { return overflowList_; }

    void OnTimer(UINT) {}
    LRESULT OnLButtonDBClick(UINT, ZBPoint) { return 1; }
    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);

protected:
    ZBRect ButtonRect(int index) const;
    ZBRect OverflowRect() const;
    int ButtonAt(const ZBPoint& point) const;  // a button index, kOverflowButton or an index past the end
    void DrawButton(HDC dc, int index, const ZBRect& rc);
    void Clear();

    std::vector<ZBToolBarItem*> items_;
    int mouseTracking_;
    int pressed_;
    int hot_;
    int pressedItem_;
    int itemWidth_;
    int itemHeight_;  // the buttons' height, from the last layout
    int showText_;
    COLORREF bkColor_;
    int overflowShown_;
    int shownCount_;
    int overflowWidth_;
    int overflowHeight_;
    ZBPicture* overflowPicture_;
    ZBDropList* overflowList_;
    std::vector<ZBToolBarItem*> overflow_;  // not owned
    int toolTips_;
};
