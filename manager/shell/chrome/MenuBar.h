#pragma once
// CMenuBar: the flat menu bar that stands in for the main frame's native
// menu. One owner-drawn button per top-level entry of the frame's menu; a
// click (or Alt/F10, the arrows, Space/Down, Alt+mnemonic) drops the
// entry's popup below it, tracked with the frame as owner so that the
// frame's menu manager draws it. While a popup is open a message-filter
// hook lets the mouse and Left/Right move to the neighbouring entry.
//
// The frame calls TranslateFrameMessage first in its PreTranslateMessage.
// UI thread only; one bar tracks a popup at a time.
//
// Sections: entry windows / entries / the bar
#include <memory>
#include <vector>

#include "platform/mfc/CButton.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CGdiObject.h"

class CMenuBar;

// ---- entry windows -----------------------------------------------------------------------------------
class CGuiToolButton : public CButton {
public:
    CGuiToolButton();
    virtual void SetStyle(DWORD style, BOOL flag);
    void SetTitle(const CString& title) { title_ = title; }
    const CString& Title() const { return title_; }
    bool MouseOver() const { return mouseOver_; }

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id) override;
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void RepaintArea();
    DECLARE_MESSAGE_MAP()

    DWORD drawStyle_ = 0x8001;
    BOOL flag_ = 1;
    CString title_;
    COLORREF face_;
    COLORREF text_ = RGB(0, 0, 0);
    bool mouseOver_ = false;
    bool vertical_ = false;
};

class CGuiMenuButton : public CGuiToolButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// ---- entries -------------------------------------------------------------------------------------------
class CMenuItem {
public:
    static constexpr BYTE kStyleHit = 0x01, kStyleWrapable = 0x02;
    static constexpr BYTE kHot = 0x01, kPressed = 0x02, kHorizontal = 0x04, kHidden = 0x08, kWrap = 0x10;

    virtual ~CMenuItem() = default;
    virtual void Update(CDC* dc) = 0;
    virtual void Layout(int x, int y, BOOL horizontal);
    virtual void TrackPopup(CWnd* bar, CWnd* owner) = 0;
    virtual void SyncWindow() {}
    virtual void UpdateColors() {}

    BYTE m_style = 0;
    BYTE m_state = 0;
    CRect m_rect;
    CSize m_size;
    wchar_t m_mnemonic = 0;
};

class CMenuButton : public CMenuItem {
public:
    CMenuButton(HMENU menu, int position, CMenuBar* bar);
    ~CMenuButton() override;

    void Update(CDC* dc) override;
    void TrackPopup(CWnd* bar, CWnd* owner) override;
    void SyncWindow() override;
    void UpdateColors() override;

    const CString& Title() const { return title_; }
    HMENU Popup() const { return popup_; }
    UINT CommandId() const { return command_; }
    CGuiMenuButton& Window() { return window_; }

private:
    void InitButtonSize();
    void InitAccessKey();
    void DrawHorzText(CDC* dc);

    CString title_;
    CGuiMenuButton window_;
    HMENU popup_ = nullptr;
    UINT command_ = static_cast<UINT>(-1);
    CMenuBar* bar_;
    COLORREF background_;
};

// ---- the bar ----------------------------------------------------------------------------------------------
class CMenuBar : public CControlBar {
public:
    enum TrackingState { kNone = 0, kSelected = 1, kOpen = 2, kHotUnderMouse = 3 };
    static constexpr UINT kBarId = 0xE806;

    CMenuBar() = default;
    ~CMenuBar() override;

    BOOL Create(CWnd* parent, DWORD style, int left, int top, int right, int bottom, UINT id);
    BOOL InitItems();
    // TRUE when the bar consumed the message.
    BOOL TranslateFrameMessage(MSG* msg);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

    // The message the frame posts (wParam = its window) to drop its native menu.
    static UINT SetMenuNullMessage();
    // The shared menu font and its measures.
    static CFont* MenuFont();
    static int TextHeight();
    static int VerticalMargin();
    static DWORD ChromeStyle();

    HMENU m_hMenu = nullptr;  // owned by the frame
    int GetTrackingState() const { return tracking_; }
    int GetCurrentIndex() const { return current_; }
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    CMenuItem* GetItem(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    // The entry under a point in screen coordinates, or -1.
    int HitTest(CPoint screen) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    void OnNcPaint();
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params);
    LRESULT OnNcHitTest(CPoint) { return HTCLIENT; }
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    friend class CMenuButton;
    void UpdateBar(int state, int index);
    int GetNextOrPrevButton(int index, bool previous) const;
    void TrackPopup(int index);
    void RedrawItem(CMenuItem* item);
    int AvailableLength() const;
    CSize Layout();
    static LRESULT CALLBACK MenuInputFilter(int code, WPARAM wParam, LPARAM lParam);
    BOOL OnMenuInput(const MSG& msg);
    void CancelMenu();

    int current_ = -1;
    int loopAgain_ = 0;
    int altInMenu_ = 0;
    int tracking_ = kNone;
    std::vector<std::unique_ptr<CMenuItem>> items_;
    CPoint lastMenuPoint_{0, 0};
    UINT_PTR hotTimer_ = 0;
    DWORD barStyle_ = 0x50402804;
    CWnd* popupOwner_ = nullptr;
};
