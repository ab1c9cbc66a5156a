#pragma once
// The library's combo box: the chosen text and an arrow button; a click
// opens a ZBDropList (a second click, or any click elsewhere, closes it).
// Two modes: a window of its own (Create; then SetButtonRect places the
// button), or laid over a system COMBOBOX (SubClassWindow, as the client's
// dialogs do). Either way the items live only in the drop list, never in the
// system control, whose own list never opens.
//
// Read-only (the default) means pick-only: the display text is the chosen
// item's. Off, the chosen text goes to the system combo box's edit part.
// A choice is told to the parent as ZBM_ITEMSELECT (wParam the row).
//
// ZBComboLBox paints only a frame for a list box window.
#include "ZBFC/ZBDropList.h"

class ZBComboBox : public ZBWindow {
public:
    ZBComboBox();
    ~ZBComboBox() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL SubClassWindow(HWND combo) override;  // 0 when it is no combo box
    virtual BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                        HWND parent);
    using ZBWindow::Create;
    virtual LRESULT OnSize(UINT type, int cx, int cy);

    int AddString(const wchar_t* text, unsigned long data);  // the count after the add
    int DeleteAll();                                         // 0 without a drop list
    int GetCount() const;
    int GetCurSel() const;  // 0 without a drop list
    int SetCurSel(int index);
    unsigned long GetLBData(int index) const;
    void SetString(const wchar_t* text);  // null keeps the text
    ZBString GetString() const { return text_; }
    void SetItemHeight(int height);
    void SetReadOnly(BOOL readOnly);
    void SetButtonRect(RECT rect);
    void SetDropList(ZBDropList* list) { dropList_ = list; }
    ZBDropList* GetLBPtr() const { return dropList_; }

    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnSerFocus();
    LRESULT LoseFocus();
    UINT OnMouseMove(UINT flags, ZBPoint& point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT OnPaint();
    LRESULT OnNCPaint();
    void DrawArrow(HDC dc, ZBRect* rect);

    static LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    ZBDropList* EnsureDropList();
    COLORREF FrameColor() const;

    int focused_;
    int hovered_;
    int readOnly_;
    ZBDropList* dropList_;
    ZBString text_;
    RECT buttonRect_;
    int buttonSet_;  // SetButtonRect or the system button placed it
};

class ZBComboLBox : public ZBWindow {
public:
    ZBComboLBox();
    ~ZBComboLBox() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    LRESULT LoseFocus();                  // 1
    LRESULT OnMouseMove(UINT, ZBPoint&);  // 1

    static LRESULT CALLBACK ComboLBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void PaintFrame();
    bool FeedbackOff() const;

    int focused_;
    int hovered_;
};
