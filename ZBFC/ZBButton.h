#pragma once
// Skins of the standard buttons: push button, check box and radio button.
// They paint the library's look and report every left release as the
// standard click notification (WM_COMMAND to the parent: wParam the id in
// the low word and BN_CLICKED = 0 in the high word, lParam the window),
// also while disabled. A ZBDialog lays them over its template's BUTTON
// controls; a ZBButton can also be a window of its own (Create).
//
// A check box toggles at the press; a radio button selects itself at the
// release and never clears itself (the parent clears the others of its
// group with SetCheck(0)).
#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindow.h"

class ZBButton : public ZBWindow {
public:
    ZBButton();
    ~ZBButton() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT LoseFocus();
    BOOL IsPressed() const { return pressed_; }
    BOOL IsDisabled() const { return disabled_; }

    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The messages the three buttons answer alike; -1 for the others.
    LRESULT CommonMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Notify();
    // Double-buffered into dc (WM_PAINT's or WM_ERASEBKGND's).
    void PaintPush(HDC dc);
    void PaintChoice(HDC dc, const ZBPicture* unchecked, const ZBPicture* checked, int check, bool hoverFrame);
    // What the check box and the radio button share: their two pictures,
    // a state change (the previous state; repaints) and a whole paint cycle.
    static void LoadPictures(ZBPicture*& unchecked, ZBPicture*& checked, UINT uncheckedId, UINT checkedId);
    int ChangeCheck(int& state, BOOL check);
    LRESULT PaintChoiceWindow(const ZBPicture* unchecked, const ZBPicture* checked, int check, bool hoverFrame);

    int pressed_;
    int hovered_;
    int focused_;
    int disabled_;
};

class ZBCheckButton : public ZBButton {
public:
    ZBCheckButton();
    ~ZBCheckButton() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPaint() override;

    int SetCheck(BOOL check);  // the previous state; repaints
    int GetCheck() const { return check_; }

protected:
    ZBPicture* unchecked_;
    ZBPicture* checked_;
    int check_;
};

class ZBRadioButton : public ZBButton {
public:
    ZBRadioButton();
    ~ZBRadioButton() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPaint() override;

    int SetCheck(BOOL check);
    int GetCheck() const { return check_; }

protected:
    ZBPicture* unchecked_;
    ZBPicture* checked_;
    int check_;
};
