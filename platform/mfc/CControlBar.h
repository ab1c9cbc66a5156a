#pragma once
// CControlBar: a bar along an edge of its frame (tool bar, status bar,
// rebar, the docking kit's bars). The frame's RecalcLayout gives each
// visible bar, in z-order, its room from the client area (WM_SIZEPARENT):
// a bar aligned at the top or bottom takes the height CalcFixedLayout (or
// CalcDynamicLayout with CBRS_SIZE_DYNAMIC) answers across the whole width,
// one at the left or right its width down the whole height; the view gets
// what is left.
//
// Bars with a dock style (EnableDocking) live in the frame's dock bars once
// CFrameWnd::DockControlBar puts them there, or float in a small frame of
// their own (CFrameWnd::FloatControlBar). At idle time each visible bar
// updates its items through the frame's command route (OnUpdateCmdUI).
//
// Borders: CBRS_BORDER_* draw a one-pixel line on those sides (at
// afxData.cxBorder2 / cyBorder2 from the edge, which a program may set to 0);
// CBRS_GRIPPER adds the grip at the leading edge.
//
// Sections: styles / CControlBar / CDockBar
#include <vector>

#include "platform/mfc/CRect.h"
#include "platform/mfc/CWnd.h"

class CDC;
class CDockBar;
class CFrameWnd;

// ---- styles ---------------------------------------------------------------------------------------
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_FLOAT_MULTI = 0x0040;
constexpr DWORD CBRS_BORDER_3D = 0x0080;
constexpr DWORD CBRS_HIDE_INPLACE = 0x0008;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
constexpr DWORD CBRS_FLOATING = 0x0001;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;
constexpr DWORD CBRS_ORIENT_ANY = CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT;
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr DWORD CBRS_NOALIGN = 0x00000000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// CalcDynamicLayout modes.
constexpr DWORD LM_STRETCH = 0x01;
constexpr DWORD LM_HORZ = 0x02;
constexpr DWORD LM_MRUWIDTH = 0x04;
constexpr DWORD LM_HORZDOCK = 0x08;
constexpr DWORD LM_VERTDOCK = 0x10;
constexpr DWORD LM_LENGTHY = 0x20;
constexpr DWORD LM_COMMIT = 0x40;

// The framework's shared drawing numbers; programs may change them.
struct AUX_DATA {
    int cxBorder2 = 2;  // two system borders
    int cyBorder2 = 2;
    COLORREF clrBtnFace() const;
    COLORREF clrBtnShadow() const;
    COLORREF clrBtnHilite() const;
    COLORREF clrWindowFrame() const;
};
extern AUX_DATA afxData;

// ---- CControlBar -------------------------------------------------------------------------------------
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;

    DWORD m_dwStyle = 0;      // CBRS_* bits
    DWORD m_dwDockStyle = 0;  // where it may dock (CBRS_ALIGN_*)
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;
    BOOL m_bAutoDelete = FALSE;
    int m_cxLeftBorder = 6, m_cxRightBorder = 6, m_cyTopBorder = 2, m_cyBottomBorder = 2;

    // Horizontal bars answer their height (and width when not stretched),
    // vertical ones their width.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // length -1: the size for the mode (LM_*); the default asks CalcFixedLayout.
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    // The client rectangle less borders and gripper.
    virtual void CalcInsideRect(CRect& rect, BOOL horz) const;
    virtual void DoPaint(CDC* dc);
    void DrawBorders(CDC* dc, CRect& rect);
    void DrawGripper(CDC* dc, const CRect& rect);

    // CBRS_* bits of the bar (window style bits are left alone).
    virtual void SetBarStyle(DWORD style);
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBorders(int left = 0, int top = 0, int right = 0, int bottom = 0);
    // Where the bar may dock (CBRS_ALIGN_* bits; 0: nowhere).
    void EnableDocking(DWORD dockStyle);
    BOOL IsFloating() const;
    BOOL IsHorz() const;
    // Shown: its window is visible (a floating bar's small frame too).
    virtual BOOL IsVisible() const;
    CFrameWnd* GetDockingFrame() const;

    void PostNcDestroy() override;
    // What the bar's children tell it and it does not take goes on to its
    // owner (the frame): commands and notifications.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    CControlBar() = default;
    // Makes the bar's window (framework control-bar class unless given).
    BOOL CreateBar(LPCWSTR className, DWORD style, CWnd* parent, UINT id, const RECT& rect = RECT{0, 0, 0, 0});

    LRESULT OnSizeParent(WPARAM query, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

// ---- CDockBar -----------------------------------------------------------------------------------------
// One edge of a frame (or the inside of a floating bar's small frame): the
// bars docked there, in rows (top and bottom edges: one bar per row, first
// outermost) or columns (left and right).
class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL floating = FALSE) : m_bFloating(floating) {}
    ~CDockBar() override;
    BOOL Create(CWnd* parent, DWORD style, UINT id);

    BOOL m_bFloating;
    std::vector<CControlBar*> m_arrBars;

    // Adds the bar (made its child); `rect` in screen coordinates orders it
    // among the others (null: last).
    void DockControlBar(CControlBar* bar, LPCRECT rect = nullptr);
    void RemoveControlBar(CControlBar* bar);
    int GetDockedCount() const { return static_cast<int>(m_arrBars.size()); }
    int GetDockedVisibleCount() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    void DoPaint(CDC*) override {}

    // Places the docked bars inside the dock bar.
    void LayoutBars();

protected:
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnSizeParentDock(WPARAM query, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
