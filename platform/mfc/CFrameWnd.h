#pragma once
// CFrameWnd: a top-level window that holds control bars around one view.
//
// LoadFrame(id) makes the window with the resources of that id: the title
// (the string's first part), the menu and the icon, when the program has
// them. WM_CREATE makes the view from the CCreateContext (OnCreateClient),
// then lays out. RecalcLayout gives the bars their room and the view
// (AFX_IDW_PANE_FIRST) the rest; it runs on every size change.
//
// Commands go to the active view first, then the frame, then the
// application. Command-UI: the items of a menu about to open are updated
// through the same route (an item without handler is disabled, with
// m_bAutoMenuEnable), and at idle time the bars update theirs.
//
// Docking: EnableDocking makes the dock bars of the edges asked for;
// DockControlBar puts a bar on an edge, FloatControlBar into a small frame
// of its own (owned by this frame), ShowControlBar shows or hides either.
// Closing the small frame hides its bar.
//
// Closing (WM_CLOSE): the document may refuse (a modified one asks to be
// saved); a main window closes every document, then the window is
// destroyed, and the frame object deletes itself.
//
// Sections: making / views / layout and bars / title and status line /
//           commands and handlers
#include <vector>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

class CDocument;
class CMenu;
class CView;
class CMiniDockFrameWnd;

// Frame styles: the title shows the document's name.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault;  // the system's choice of place and size

    // ---- making ----
    BOOL Create(LPCWSTR className, LPCWSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CWnd* parent = nullptr, LPCWSTR menuName = nullptr, DWORD exStyle = 0,
                CCreateContext* context = nullptr);
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    // Makes the view of the context (AFX_IDW_PANE_FIRST).
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    // The view is made and the document shown: WM_INITIALUPDATE to the
    // views, the active view set, the title, then shown.
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void ActivateFrame(int cmdShow = -1);

    // ---- views ----
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // ---- layout and bars ----
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Laid out again at the next idle time.
    void DelayRecalcLayout(BOOL notify = TRUE);
    // CBRS_ALIGN_* edges that accept docked bars.
    void EnableDocking(DWORD dockStyle);
    // On the edge of the bar's style (or `dockBarId`); `rect` in screen
    // coordinates orders it among the bars there.
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
    void DockControlBar(CControlBar* bar, CDockBar* dockBar, LPCRECT rect = nullptr);
    // Into a small frame of its own whose top-left corner is `point` (screen).
    void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = CBRS_ALIGN_TOP);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id);
    CDockBar* GetDockBar(UINT dockBarId) const;
    // Every bar the frame knows (docked, floating or fixed).
    std::vector<CControlBar*> m_listControlBars;
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    CMiniDockFrameWnd* CreateFloatingFrame(DWORD style);

    // ---- title and status line ----
    CString m_strTitle;
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void DelayUpdateFrameTitle() { m_nIdleFlags |= idleTitle; }
    void SetTitle(LPCWSTR title) { m_strTitle = title; }
    CString GetTitle() const { return m_strTitle; }
    // The status bar's first pane (AFX_IDW_STATUS_BAR), when there is one.
    void SetMessageText(LPCWSTR text);
    void SetMessageText(UINT id);
    // The prompt of a command: the first part of its string resource.
    virtual void GetMessageString(UINT id, CString& message) const;
    CWnd* GetMessageBar();

    // ---- commands and handlers ----
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnClose() override;
    // Idle-time command-UI of every frame of this thread but `except`.
    static void IdleUpdateFrames(CWnd* except);

    BOOL m_bAutoMenuEnable = TRUE;
    UINT m_nIDHelp = 0;

protected:
    enum { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
    UINT m_nIdleFlags = 0;
    CView* m_pViewActive = nullptr;
    CDockBar* dockBars_[4] = {nullptr, nullptr, nullptr, nullptr};
    HICON icon_ = nullptr;
    HMENU menu_ = nullptr;
    UINT lastPrompt_ = 0;

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnSetFocus(CWnd* old);
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    void OnMenuSelect(UINT id, UINT flags, HMENU menu);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    LRESULT OnSetMessageString(WPARAM id, LPARAM text);
    LRESULT OnRecalcParent(WPARAM, LPARAM);
    BOOL OnBarCheck(UINT id);
    void OnUpdateControlBarMenu(CCmdUI* ui);
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
    friend class CMiniDockFrameWnd;
};

// The small frame of a floating bar: a tool window owned by the dock site,
// holding one floating dock bar.
class CMiniDockFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd() = default;
    BOOL Create(CFrameWnd* site, DWORD barStyle);
    void RecalcLayout(BOOL notify = TRUE) override;
    void OnClose() override;

    CDockBar m_wndDockBar{TRUE};
    CFrameWnd* m_pDockSite = nullptr;
};
