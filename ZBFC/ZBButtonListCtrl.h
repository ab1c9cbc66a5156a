#pragma once
// A list whose columns can carry a push button in every row (the client's
// operation columns). A click on a row's button sends WM_COMMAND to the
// list's notify window (wParam the button's command id, lParam the row) and
// clears the selection; a click elsewhere on a row sends nothing. Rows are
// not coloured by selection; the row under the mouse gets a frame.
#include <vector>

#include "ZBFC/ZBListCtrl.h"

struct ZBListCtrlButton {
    UINT commandId = 0;
    ZBPicture* image = nullptr;  // owned; null for a text button
    int column = -1;             // -1: shown nowhere
    int state = 0;
    COLORREF textColor = 0x8A5932;
    ZBString text;
};

class ZBButtonListCtrl : public ZBListCtrl {
public:
    ZBButtonListCtrl();
    ~ZBButtonListCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                HWND parent) override;
    using ZBListCtrl::Create;
    LRESULT OnPaint() override;
    LRESULT OnLButtonDown(UINT flags, ZBPoint point) override;
    LRESULT OnMouseMove(UINT flags, ZBPoint point) override;
    LRESULT OnLButtonUp(UINT flags, ZBPoint point) override;
    LRESULT OnSetCursor(UINT, LPARAM) override { return 1; }

    // imagePath: the button shows that picture (kept even when it does not
    // decode) instead of its text.
    void AddItemButton(int column, UINT commandId, const wchar_t* text, const wchar_t* imagePath);
    void SetItemButtonText(int column, const wchar_t* text);

private:
    ZBListCtrlButton* ButtonOf(int column) const;
    int ButtonColumnAt(const ZBListCtrlItem* row, int x) const;

    std::vector<ZBListCtrlButton*> buttons_;
    ZBFont* rowFont_;
    ZBFont* linkFont_;  // made by Create, not used
    int hoverButton_;
    int pressedButton_;
};
