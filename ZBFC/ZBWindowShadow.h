#pragma once
// A translucent layered pop-up owned by another window: a halo around its
// owner (10 px on every side, eight library pictures) or a drop shadow
// beside it (the owner's size moved 5 px right and down, three pictures).
// Presses on it go to the owner. The owner shows, hides and moves it
// (OnMove with the owner's screen rectangle) and destroys its window before
// deleting the object.
#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindow.h"

class ZBWindowShadow : public ZBWindow {
public:
    ZBWindowShadow();
    ~ZBWindowShadow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int OnInitDialog();
    virtual LRESULT OnPaint();

    // templateId 0: a "#32770" pop-up of its own; else the host program's
    // dialog template. 1, or 0 when the window cannot be made. The window
    // stays hidden until the owner shows it.
    int Create(UINT templateId, HWND owner, int halo, int strip);
    int Create(UINT templateId, ZBWindow* owner, int halo, int strip);
    using ZBWindow::Create;
    // Places the shadow for an owner rectangle in screen coordinates.
    void OnMove(ZBRect& ownerRect);
    LRESULT OnEraseBkgnd();
    static LRESULT CALLBACK WindowShadowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int GetHaloMode() const { return halo_; }

protected:
    void Repaint();  // the region and the layered pixels for the current size
    void FreePictures();

    int halo_;
    int strip_;
    ZBPicture* pictures_;  // 16 slots, null until Create
};
