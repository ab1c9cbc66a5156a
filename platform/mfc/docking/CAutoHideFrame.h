#pragma once
// CAutoHideFrame: a frame whose sizing bars can be auto-hidden. Each edge
// has a strip (CAutoHideBar, made by CreateAutoHideBars, outermost on its
// edge, as thin as nothing while empty). Auto-hiding a docked sizing bar
// (its pin button, or AutoHideControlBar) moves its pages into the strip of
// its edge as tabs and hides the bar; a click on a tab slides the page out
// over the view, beside the strip. The page slides back when it is clicked
// again, when another page slides out, or once the mouse has been away from
// it and its strip for a moment while the focus is elsewhere. The slid-out
// page's caption has a pin button that docks the bar again
// (RestoreControlBar).
//
// The strips and the slide-out window are destroyed with the frame's
// WM_DESTROY; the pages go back to the frame (hidden) first, so they live
// as long as their owners keep them.
//
// Sections: CAutoHideBar / CAutoHideFrame
#include <memory>
#include <vector>

#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/docking/CSizingControlBar.h"

class CAutoHideSlideWnd;

// Ids of the four strips.
constexpr UINT AFX_IDW_AUTOHIDE_TOP = 0xE820;
constexpr UINT AFX_IDW_AUTOHIDE_BOTTOM = 0xE821;
constexpr UINT AFX_IDW_AUTOHIDE_LEFT = 0xE822;
constexpr UINT AFX_IDW_AUTOHIDE_RIGHT = 0xE823;

// ---- CAutoHideBar ----------------------------------------------------------------------------------
class CAutoHideBar : public CControlBar {
    DECLARE_DYNAMIC(CAutoHideBar)
public:
    struct Item {
        CWnd* pane;
        CString title;
        int image;
        CSizingControlBar* from;  // the bar the page came from
    };

    CAutoHideBar();
    ~CAutoHideBar() override;
    // A strip on the frame's edge `align` (CBRS_ALIGN_LEFT, ...).
    BOOL Create(CFrameWnd* frame, DWORD align, UINT id);

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    const Item& GetItem(int index) const { return items_[static_cast<size_t>(index)]; }
    int FindPane(CWnd* pane) const;
    BOOL HasPane(CWnd* pane) const { return FindPane(pane) >= 0; }
    void AddItem(const Item& item);
    // Takes the page out (sliding it back first when it is out).
    BOOL RemoveItem(CWnd* pane);

    // Slides the page out beside the strip (animated).
    BOOL SlideOut(CWnd* pane);
    void SlideIn(BOOL animate = TRUE);
    BOOL IsSlidOut() const;
    // Still moving in or out.
    BOOL IsSliding() const;
    CWnd* GetSlidPane() const;
    // The tab of item `index` in client coordinates.
    CRect TabRect(int index) const;
    DWORD Align() const { return m_dwStyle & CBRS_ALIGN_ANY; }
    // Keeps a page that is out beside the strip after the frame's layout changed.
    void RecalcSlide();

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

protected:
    void DoPaint(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<Item> items_;
    CAutoHideSlideWnd* slide_ = nullptr;
    friend class CAutoHideSlideWnd;
};

// ---- CAutoHideFrame ---------------------------------------------------------------------------------
class CAutoHideFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CAutoHideFrame)
public:
    // The four strips; call from OnCreate before EnableDocking, so that they
    // are the outermost bars.
    BOOL CreateAutoHideBars();
    CAutoHideBar* GetAutoHideBar(DWORD align) const;
    // The strip whose tabs include the pane, or null.
    CAutoHideBar* FindAutoHideBar(CWnd* pane) const;
    BOOL IsPaneAutoHidden(CWnd* pane) const { return FindAutoHideBar(pane) != nullptr; }
    // The docked bar's pages become tabs of its edge's strip; the bar hides.
    BOOL AutoHideControlBar(CSizingControlBar* bar);
    // The pages the strip holds for `bar` go back; the bar is docked and shown.
    BOOL RestoreControlBar(CSizingControlBar* bar);
    // Slides the auto-hidden pane out (FALSE when it is not auto-hidden).
    BOOL SlideOut(CWnd* pane);
    void RecalcLayout(BOOL notify = TRUE) override;

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CAutoHideBar* strips_[4] = {nullptr, nullptr, nullptr, nullptr};
};
