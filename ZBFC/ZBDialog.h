#pragma once
// Dialogs from the host program's dialog templates (ZBApp::m_hInstance),
// modal (DoModal) or modeless (Create), with the library's look: every
// standard child control is laid under a library wrapper chosen by its
// window class, and a pop-up dialog paints its own caption with minimise,
// maximise and close buttons inside its client area (the window region cuts
// the system's frame away), is moved by that caption, resized by the grip
// band of its ZBSizeBox base when sizable (ModifyStyle(0, WS_THICKFRAME)),
// and may cast a shadow (ShowShadow before the window exists).
//
// ZBDataExchange maps child windows to wrappers: the ones the dialog made
// (deleted with it) and the ones a deriving class registers with Control
// in DoDataExchange (its own).
#include <map>

#include "ZBFC/ZBMainWindow.h"
#include "ZBFC/ZBSizeBox.h"
#include "ZBFC/ZBWindow.h"
#include "ZBFC/ZBWindowShadow.h"

class ZBDataExchange {
public:
    ZBDataExchange() {}
    ZBDataExchange(const ZBDataExchange&) = delete;
    ZBDataExchange& operator=(const ZBDataExchange&) = delete;
    virtual ~ZBDataExchange();

    std::map<HWND, ZBWindow*> made;        // owned
    std::map<HWND, ZBWindow*> registered;  // not owned
    std::map<HWND, ZBWindow*> unused;
};

class ZBDialog : public ZBWindow, public ZBSizeBox {
public:
    enum { kNone = 0, kMinimize = 2, kMaximize = 3, kClose = 5 };

    ZBDialog();
    ~ZBDialog() override;
    int Show(int nCmdShow) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int OnInitDialog();
    virtual void PaintDC(ZBDC* dc, int left, int top, int right, int bottom);
    virtual void DoDataExchange(ZBDataExchange* exchange);

    bool Create(UINT templateId, ZBWindow* parent);  // false when the object has a window already
    using ZBWindow::Create;
    int DoModal(UINT templateId, ZBWindow* parent);
    int EndDialog(UINT result);
    void Control(ZBDataExchange* exchange, int id, ZBWindow& wrapper);
    ZBWindow* GetDlgItem(UINT id);
    ZBDataExchange* GetDataExchange() const { return exchange_; }
    int GetCaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int height) { captionHeight_ = height; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    int GetBorderWidth() const { return sysBorderWidth_; }
    int GetBorderHeight() const { return sysBorderHeight_; }
    ZBRect GetCloseRect() const { return closeRect_; }
    ZBRect GetMaxRect() const { return maxRect_; }
    ZBRect GetMinRect() const { return minRect_; }
    int GetHotButton() const { return hot_; }
    ZBWindowShadow* GetShadow() const { return shadowWindow_; }
    BOOL IsResizing() const { return resizing_; }

    int OnNcActivate(BOOL active);
    void DrawCloseRect(ZBDC* dc, ZBRect& rect, Button_state state);
    void DrawMaxRect(ZBDC* dc, ZBRect& rect, int, Button_state state);
    void DrawMinRect(ZBDC* dc, ZBRect& rect, Button_state state);
    void InitSysBox(ZBRect& rect);
    LRESULT OnSize(UINT type, int cx, int cy);
    LRESULT OnMove(int, int);
    LRESULT OnPaint();
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnLButtonDBclick(UINT flags, ZBPoint point);
    void Zoom();
    int OnNcPaint() { return 1; }
    int OnCtlColor() { return 1; }
    int OnExitSize() { return 0; }
    LRESULT OnSetCursor(UINT, LPARAM);
    int ProcNCCalcSize(UINT message, WPARAM calcValidRects, LPARAM rects);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    static unsigned int IDD;

protected:
    // The caption button under a client point (an allowed one), or kNone.
    int ButtonAt(const ZBPoint& point) const;
    void InvalidateButtons();
    void Wrap(HWND child);
    static BOOL CALLBACK WrapChild(HWND child, LPARAM dialog);

    ZBWindowShadow* shadowWindow_ = nullptr;
    ZBDataExchange* exchange_ = nullptr;
    BYTE modal_ = 0;
    int hot_ = kNone;
    int pressed_ = kNone;
    int sysBorderWidth_ = 0;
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
    BOOL dialogResizing_ = 0;
    BOOL zoomed_ = 0;
    RECT restoreRect_{0, 0, 0, 0};
};
