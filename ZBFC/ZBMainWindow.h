#pragma once
// An application main window that keeps the system caption and sizing frame
// but paints the whole non-client area itself: a one-pixel frame (blue
// active, grey inactive), a white caption band with the icon and title, and
// its own minimise, maximise and close buttons, which it hit-tests and
// handles in its non-client mouse messages (the system menu style is
// removed, so the system draws and handles no buttons). Closing it posts the
// quit message (code 0). With the shadow flag (ShowShadow) a halo follows
// it. Create makes the window hidden; the caller shows it.
#include "ZBFC/ZBSizeBox.h"
#include "ZBFC/ZBWindow.h"
#include "ZBFC/ZBWindowShadow.h"

// The look of a caption button.
enum Button_state { ZB_BUTTON_NORMAL = 0, ZB_BUTTON_HOT = 1, ZB_BUTTON_PRESSED = 2, ZB_BUTTON_DISABLED = 3 };

class ZBMainWindow : public ZBWindow, public ZBSizeBox {
public:
    // Caption button codes (hot and pressed).
    enum { kNone = 0, kMinimize = 2, kMaximize = 3, kClose = 5 };

    ZBMainWindow();
    ~ZBMainWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL Create();
    using ZBWindow::Create;
    LRESULT OnCreate(CREATESTRUCTW* cs);
    LRESULT OnSize(UINT type, int cx, int cy);
    LRESULT OnPaint();
    LRESULT OnNcPaint(int);
    LRESULT NcPaint(ZBDC* dc, ZBRect rect, int);
    LRESULT PaintDC(ZBDC* dc);  // takes a GetWindowDC holder over and releases it
    void SetDlgZone();
    LRESULT OnNcActivate(BOOL active);
    void OnNcMouseMove(UINT hit, ZBPoint screen);
    void OnNcLButtonUp(UINT hit, ZBPoint screen);
    BOOL OnNcLButtonDown(UINT hit, ZBPoint screen);
    void OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMove(int, int);
    void OnLButtonDown(UINT, ZBPoint) {}
    void OnNcLButtonDBClick(UINT, ZBPoint) {}
    LRESULT OnSetCursor(UINT, LPARAM);
    LRESULT OnExitSize(UINT, LPARAM) { return 0; }

    int GetHotButton() const { return hot_; }
    ZBRect GetCloseRect() const { return closeRect_; }
    ZBRect GetMaxRect() const { return maxRect_; }
    ZBRect GetMinRect() const { return minRect_; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    int GetCaptionHeight() const { return captionHeight_; }
    ZBWindowShadow* GetShadow() const { return shadowWindow_; }

protected:
    void InitSysBox(ZBRect& rect);
    void Zoom();
    void DrawCloseRect(ZBDC* dc, ZBRect& rect, Button_state state);
    void DrawMaxRect(ZBDC* dc, ZBRect& rect, int, Button_state state);
    void DrawMinRect(ZBDC* dc, ZBRect& rect, Button_state state);

private:
    // Frame, caption band, buttons, icon and title (steps shared by the
    // painters); the x where the body's fill starts is theirs.
    void PaintCaption(HDC dc, int W, int H);
    void ShowShadowWindow(int nCmdShow);

protected:
    ZBWindowShadow* shadowWindow_ = nullptr;
    int hot_ = kNone;
    int pressed_ = kNone;
    int sysBorderWidth_ = 0;  // SM_CXBORDER (ZBWindow's border width is a control's)
    int sysBorderHeight_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int captionHeight_ = 0;
    int closeButtonWidth_ = 0;
    int closeButtonHeight_ = 0;
    int maxButtonWidth_ = 0;
    int maxButtonHeight_ = 0;
    int minButtonWidth_ = 0;
    int minButtonHeight_ = 0;
    RECT closeRect_{0, 0, 0, 0};
    RECT maxRect_{0, 0, 0, 0};
    RECT minRect_{0, 0, 0, 0};
    BOOL noMaxBox_ = 0;
    BOOL noMinBox_ = 0;
    BOOL ncActive_ = 0;
    BOOL zoomed_ = 0;
};
