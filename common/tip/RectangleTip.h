#pragma once
// A blinking red frame drawn around a dialog control while a message box
// explains what is wrong with its value. CRectangleTipCtrl is what a dialog
// (or the application) owns; it places the frame window CRectangleTipWnd.
#include "platform/mfc/afxwin.h"

class CRectangleTipWnd : public CWnd {
public:
    static constexpr const char* kClassName = "CRectangleTipWnd";
    static constexpr UINT_PTR kBlinkTimer = 1;
    static constexpr UINT kBlinkMs = 500;

    BOOL blinkPhase = TRUE;
    COLORREF frameColour = 0x0000FF;  // red

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyRegion();
    void OnPaint();
    void RepaintUnderneath();
};

class CRectangleTipCtrl {
public:
    CRectangleTipCtrl() = default;
    virtual ~CRectangleTipCtrl();
    CRectangleTipCtrl(const CRectangleTipCtrl&) = delete;
    CRectangleTipCtrl& operator=(const CRectangleTipCtrl&) = delete;

    // Shows the frame around target (a child control of parent) or hides it.
    // Every call makes a fresh frame window.
    void ShowTip(BOOL show, CWnd* parent, CWnd* target, LPARAM unused = 0);

    // The frame window, for tests; null until first use.
    CRectangleTipWnd* Window() const { return tip_; }

private:
    CRectangleTipWnd* tip_ = nullptr;
};
