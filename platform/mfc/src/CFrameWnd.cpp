// Sections: the thread's frames / making / views / layout and bars /
//           title and status line / commands and handlers / floating bars
#include "platform/mfc/CFrameWnd.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/MessageMap.h"
#include "platform/res/winres.h"

// Runs frame windows: creating them with their view, laying out bars around it, composing the
// title, feeding the status line and routing commands. Creation goes from LoadFrame through Create
// to OnCreate, which makes the view before the first layout; InitialUpdateFrame then initializes
// and shows the result. Layout may be postponed through m_nIdleFlags, which OnIdleUpdateCmdUI
// works off when the idle message arrives. Control bars either sit in one of four edge dock bars
// or float in a small frame of their own, and moving between the two goes through DockControlBar
// and FloatControlBar. Frames delete themselves when their window goes, so they must be made with
// new.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// ---- the thread's frames ---------------------------------------------------------------------------
namespace {
// Filled by the constructor and emptied by the destructor, so it also holds frames that have no
// window yet.
thread_local std::vector<CFrameWnd*> t_frames;

// The dock bars of the four edges, in the order they take their room.
struct DockEdge {
    DWORD align;
    UINT id;
};
// The index into this table is also the index into dockBars_, so EnableDocking, GetDockBar and
// DockControlBar depend on both keeping the same order.
constexpr DockEdge kEdges[4] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                                {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                                {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};

// The first part of a resource string ("title\nname\n...").
CString FirstPart(const CString& text) {
    // "Editor\nDoc" gives "Editor"; a text without a line break is returned whole.
    const int cut = text.Find(L'\n');
    return cut < 0 ? text : text.Left(cut);
}

bool HasResource(UINT id, LPCWSTR type) {
    return ::FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), type) != nullptr;
}
}  // namespace

CFrameWnd::CFrameWnd() { t_frames.push_back(this); }

CFrameWnd::~CFrameWnd() {
    t_frames.erase(std::remove(t_frames.begin(), t_frames.end(), this), t_frames.end());
    for (CControlBar* bar : m_listControlBars)
        if (bar->m_pDockSite == this) bar->m_pDockSite = nullptr;
}

void CFrameWnd::IdleUpdateFrames(CWnd* except) {
    const std::vector<CFrameWnd*> frames = t_frames;
    for (CFrameWnd* frame : frames) {
        if (frame == except || !frame->m_hWnd || !frame->IsWindowVisible()) continue;
        if (std::find(t_frames.begin(), t_frames.end(), frame) == t_frames.end()) continue;
        // The frame gets the message before its descendants, so its postponed layout and title are
        // handled before the windows inside it update.
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
        frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
}

// ---- making --------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
ON_MESSAGE(WM_RECALCPARENT, &CFrameWnd::OnRecalcParent)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
END_MESSAGE_MAP()

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    // LoadFrame passes no class name, so the common frame class is filled in here.
    if (!cs.lpszClass) cs.lpszClass = kdx::mfc::kFrameOrViewClass;
    // A single document's name comes first: "Untitled - Program".
    if (cs.style & FWS_ADDTOTITLE) cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, LPCWSTR menuName,
                       DWORD exStyle, CCreateContext* context) {
    // This is the frame's own part of the caption; OnUpdateFrameTitle combines it with the
    // document's title later.
    m_strTitle = title;
    HMENU menu = menuName ? ::LoadMenuW(AfxGetResourceHandle(), menuName) : nullptr;
    // rectDefault has to be caught before the sizes are computed: its left is CW_USEDEFAULT and
    // its right 0, so right minus left would overflow an int.
    const bool byDefault = CRect(rect) == rectDefault;
    const int x = byDefault ? CW_USEDEFAULT : rect.left, y = byDefault ? CW_USEDEFAULT : rect.top;
    const int cx = byDefault ? CW_USEDEFAULT : rect.right - rect.left;
    const int cy = byDefault ? CW_USEDEFAULT : rect.bottom - rect.top;
    const HWND owner = parent ? parent->m_hWnd : nullptr;
    // A frame deletes itself when its window goes, also when making it fails.
    // The menu goes with the window; a window that could not be made leaves it to us.
    if (CreateEx(exStyle, className, title, style, x, y, cx, cy, owner, menu, context)) return TRUE;
    // Only a local handle is used from here on, since the frame object may already be deleted.
    if (menu) ::DestroyMenu(menu);
    return FALSE;
}

// One resource id serves the title string, the menu and the icon. A missing menu or icon is simply
// left out and does not make loading fail.
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = resourceId;
    const CString title = FirstPart(AfxLoadString(resourceId));
    const bool hasMenu = HasResource(resourceId, RT_MENU);
    if (HasResource(resourceId, RT_GROUP_ICON))
        icon_ = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId));
    const HICON icon = icon_;
    if (!Create(nullptr, title, style, rectDefault, parent, hasMenu ? MAKEINTRESOURCEW(resourceId) : nullptr, 0,
                context))
        return FALSE;  // the object is gone
    if (icon) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    // With a context the message is left to InitialUpdateFrame, which sends it itself; sending it
    // here as well would initialize the view twice.
    if (!context) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The context given to Create arrives through lpCreateParams and may be null. The view is made
    // before RecalcLayout so that the layout has a pane to fill; returning -1 abandons the window.
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams))) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    // Without a view class the frame still succeeds and just has no view of its own.
    if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass) return nullptr;
    CObject* made = context->m_pNewViewClass->CreateObject();
    // The runtime class may produce something that is not a window, or nothing at all. Both end as
    // a null view, and deleting a null pointer does nothing.
    auto* view = dynamic_cast<CWnd*>(made);
    if (!view) {
        delete made;
        return nullptr;
    }
    // A view deletes itself when its window goes (also when it cannot be made).
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) return nullptr;
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    // The first pane becomes the active view without notice, because OnActivateView is called
    // further down, once the view has had its initial update and the frame is shown.
    if (!m_pViewActive) {
        if (auto* view = dynamic_cast<CView*>(GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE)))
            SetActiveView(view, FALSE);
    }
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    // The value -1 leaves the choice of show command to ActivateFrame.
    int cmdShow = -1;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        cmdShow = app->m_nCmdShow;
        app->m_nCmdShow = -1;  // the program's wish applies to the first showing only
    }
    if (makeVisible) {
        ActivateFrame(cmdShow);
        if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    }
    (void)doc;
    OnUpdateFrameTitle(TRUE);
    // The status line starts idle.
    if (GetMessageBar()) SetMessageText(AFX_IDS_IDLEMESSAGE);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    // A hidden frame is shown normally and a minimized one restored. A frame that is already
    // visible keeps -1 and skips ShowWindow, so a maximized one stays maximized.
    if (cmdShow == -1) {
        if (!IsWindowVisible()) {
            cmdShow = SW_SHOWNORMAL;
        } else if (IsIconic()) {
            cmdShow = SW_RESTORE;
        }
    }
    if (cmdShow != -1) ShowWindow(cmdShow);
    BringWindowToTop();
}

// Ends the object together with its window; pointers to the frame are invalid after this.
void CFrameWnd::PostNcDestroy() { delete this; }

// ---- views ----------------------------------------------------------------------------------------------
void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (view == old) return;
    // The new view is stored before the notices go out, so a handler that asks for the active view
    // gets the new one. The old view is told first, then the new one.
    m_pViewActive = view;
    if (notify && old) old->OnActivateView(FALSE, view, old);
    if (notify && view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

// ---- layout and bars ---------------------------------------------------------------------------------------
void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    // The flag is cleared before the bars move, so a delayed request raised during the layout is
    // kept for the next idle update.
    m_nIdleFlags &= ~idleLayout;
    // The bars take their room from the client area, and the window with the id AFX_IDW_PANE_FIRST
    // gets what remains.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
}

// Sets a flag only, so several requests before the next idle update cost one layout.
void CFrameWnd::DelayRecalcLayout(BOOL) { m_nIdleFlags |= idleLayout; }

LRESULT CFrameWnd::OnRecalcParent(WPARAM, LPARAM) {
    RecalcLayout();
    return 0;
}

void CFrameWnd::EnableDocking(DWORD dockStyle) {
    for (int i = 0; i < 4; ++i) {
        // Edges that already have a dock bar are skipped, so calls add up: enabling the top and
        // later any edge makes just the other three.
        if (!(dockStyle & kEdges[i].align) || dockBars_[i]) continue;
        auto* dock = new CDockBar;
        dock->m_bAutoDelete = TRUE;
        if (!dock->Create(this, WS_CHILD | WS_VISIBLE | kEdges[i].align, kEdges[i].id)) {
            delete dock;
            continue;
        }
        dockBars_[i] = dock;
    }
}

// Null means either an unknown id or an edge that EnableDocking has not prepared.
CDockBar* CFrameWnd::GetDockBar(UINT dockBarId) const {
    for (int i = 0; i < 4; ++i)
        if (kEdges[i].id == dockBarId) return dockBars_[i];
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* bar) {
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
        m_listControlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar),
                            m_listControlBars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
    // Bars without a window are passed over, since they have no control id to compare.
    for (CControlBar* bar : m_listControlBars)
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id) return bar;
    return nullptr;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT rect) {
    CDockBar* dock = dockBarId ? GetDockBar(dockBarId) : nullptr;
    if (!dock) {
        // The bar's own edge first, else the first edge both allow.
        const DWORD wanted = bar->m_dwStyle & CBRS_ALIGN_ANY & bar->m_dwDockStyle;
        // For a bar aligned left that may dock left or top, this loop picks the left dock bar. If
        // that edge was not enabled, the next loop settles on the top.
        for (int i = 0; i < 4 && !dock; ++i)
            if ((wanted & kEdges[i].align) && dockBars_[i]) dock = dockBars_[i];
        for (int i = 0; i < 4 && !dock; ++i)
            if ((bar->m_dwDockStyle & kEdges[i].align) && dockBars_[i]) dock = dockBars_[i];
    }
    // If no edge fits, dock is still null and the call does nothing.
    DockControlBar(bar, dock, rect);
}

void CFrameWnd::DockControlBar(CControlBar* bar, CDockBar* dock, LPCRECT rect) {
    if (!bar || !bar->m_hWnd || !dock) return;
    // Noted before docking, because docking moves the bar to another dock bar and the old one must
    // be checked afterwards.
    CDockBar* before = bar->m_pDockBar;
    bar->m_pDockSite = this;
    AddControlBar(bar);
    dock->DockControlBar(bar, rect);
    // A small frame left without bars goes.
    if (before && before != dock && before->m_bFloating && before->GetDockedCount() == 0) {
        // Destroying the small frame also deletes it together with its dock bar, so before must
        // not be used after this.
        if (auto* mini = dynamic_cast<CMiniDockFrameWnd*>(before->GetParent())) mini->DestroyWindow();
    }
    RecalcLayout();
}

CMiniDockFrameWnd* CFrameWnd::CreateFloatingFrame(DWORD style) {
    auto* mini = new CMiniDockFrameWnd;
    if (!mini->Create(this, style)) return nullptr;  // deleted itself
    return mini;
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD style) {
    if (!bar || !bar->m_hWnd) return;
    bar->m_pDockSite = this;
    AddControlBar(bar);
    CMiniDockFrameWnd* mini = nullptr;
    // A bar that already floats keeps its small frame and is only moved; style matters just when a
    // new frame is made.
    if (bar->IsFloating()) {
        mini = dynamic_cast<CMiniDockFrameWnd*>(bar->m_pDockBar->GetParent());
    } else {
        mini = CreateFloatingFrame(style);
        if (!mini) return;
        // The edge alignment is replaced by the one asked for, while the bar's other style bits
        // stay.
        bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | (style & CBRS_ALIGN_ANY);
        mini->m_wndDockBar.DockControlBar(bar);
    }
    if (!mini) return;
    mini->SetWindowText(bar->GetWindowText());
    mini->RecalcLayout();
    // RecalcLayout has already set the size, so only the position changes here.
    mini->SetWindowPos(static_cast<HWND>(nullptr), point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A hidden bar keeps its small frame unshown, and a visible one is shown without taking
    // activation from the current window.
    if (bar->GetStyle() & WS_VISIBLE) mini->ShowWindow(SW_SHOWNOACTIVATE);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    if (!bar || !bar->m_hWnd) return;
    bar->SetWindowPos(
        static_cast<HWND>(nullptr), 0, 0, 0, 0,
        SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (bar->IsFloating()) {
        if (auto* mini = dynamic_cast<CMiniDockFrameWnd*>(bar->m_pDockBar->GetParent())) {
            // The small frame stays up while at least one of its bars is visible: hiding one of
            // two keeps it, hiding the second hides the frame too.
            const bool any = bar->m_pDockBar->GetDockedVisibleCount() > 0;
            mini->RecalcLayout();
            mini->ShowWindow(any ? SW_SHOWNOACTIVATE : SW_HIDE);
        }
    }
    // Delaying suits callers that change several bars in a row, as the frame is then laid out once
    // at idle time.
    if (delay) {
        DelayRecalcLayout();
    } else {
        RecalcLayout();
    }
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
    CControlBar* bar = GetControlBar(id);
    // FALSE reports the command as not handled, so it can travel on to another target.
    if (!bar) return FALSE;
    ShowControlBar(bar, !(bar->GetStyle() & WS_VISIBLE), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
    CControlBar* bar = GetControlBar(ui->m_nID);
    if (!bar) {
        // Without such a bar the item is left to other handlers instead of being unchecked here.
        ui->ContinueRouting();
        return;
    }
    ui->SetCheck((bar->GetStyle() & WS_VISIBLE) != 0);
}

// ---- title and status line ------------------------------------------------------------------------------------
void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    m_nIdleFlags &= ~idleTitle;
    // Frames without FWS_ADDTOTITLE keep whatever caption they were given.
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (addToTitle && doc && !doc->GetTitle().IsEmpty()) {
        // With the frame title "Editor" and the document "notes.txt", the prefix style gives
        // "notes.txt - Editor" and the other gives "Editor - notes.txt".
        if (GetStyle() & FWS_PREFIXTITLE) {
            title = doc->GetTitle() + CString(L" - ") + m_strTitle;
        } else {
            title = m_strTitle.IsEmpty() ? doc->GetTitle() : m_strTitle + CString(L" - ") + doc->GetTitle();
        }
    }
    // Comparing first avoids repainting an unchanged caption.
    if (GetWindowText() != title) SetWindowText(title);
}

CWnd* CFrameWnd::GetMessageBar() { return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE); }

void CFrameWnd::SetMessageText(LPCWSTR text) {
    if (CWnd* bar = GetMessageBar()) bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) {
    CString text;
    GetMessageString(id, text);
    SetMessageText(text);
}

void CFrameWnd::GetMessageString(UINT id, CString& message) const {
    message = FirstPart(AfxLoadString(id));
    // A program without its own idle string still gets a text; other missing strings clear the
    // status line.
    if (message.IsEmpty() && id == AFX_IDS_IDLEMESSAGE) message = L"Ready";
}

// A given text wins over the id and is remembered as 0, since it has no id. The previous id is
// returned, so a sender can put the old prompt back later.
LRESULT CFrameWnd::OnSetMessageString(WPARAM id, LPARAM text) {
    const UINT old = lastPrompt_;
    if (text) {
        SetMessageText(reinterpret_cast<LPCWSTR>(text));
        lastPrompt_ = 0;
    } else {
        SetMessageText(static_cast<UINT>(id));
        lastPrompt_ = static_cast<UINT>(id);
    }
    return old;
}

// ---- commands and handlers -----------------------------------------------------------------------------------
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active view (and its document) first, then the frame, then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // A handler found earlier on the route ends it, so a view can take over a command that the
    // frame or the application also handles.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this)) return;
    // The handle is copied because closing the documents may delete this object; the IsWindow test
    // below then works without reading a member.
    const HWND self = m_hWnd;
    if (app && app->m_pMainWnd == this) {
        if (!doc && !app->SaveAllModified()) return;
        // Closing the documents may destroy this frame (and delete it).
        app->CloseAllDocuments(FALSE);
        if (!::IsWindow(self)) return;
    } else if (doc) {
        // On the main frame's route, OnCloseDocument makes this call for the frames it destroys;
        // here the frame is closed alone, so it is made directly.
        doc->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // Floating bars' small frames are owned windows: they go first, by the window layer.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A minimized frame has no useful client area, so its bars and view keep their last layout.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* old) {
    // Focus given to the frame is handed on to the active view, so that keyboard input reaches it.
    if (m_pViewActive && m_pViewActive->m_hWnd) {
        m_pViewActive->SetFocus();
        return;
    }
    CWnd::OnSetFocus(old);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CWnd::OnInitMenuPopup(popup, index, sysMenu);
    // The system menu's items are not the program's commands, so they are not updated.
    if (sysMenu || !popup) return;
    // One object serves all the items, so the fields that differ between them, m_pSubMenu
    // included, are set anew on each pass.
    CCmdUI state;
    state.m_pMenu = popup;
    const int count = static_cast<int>(popup->GetMenuItemCount());
    state.m_nIndexMax = static_cast<UINT>(count);
    for (int i = 0; i < count; ++i) {
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = popup->GetMenuItemID(i);
        if (state.m_nID == 0) continue;  // a separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A pop-up item: updated as its first command.
            state.m_pSubMenu = popup->GetSubMenu(i);
            if (!state.m_pSubMenu) continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            // A pop-up that is empty or starts with a separator or another pop-up has no command
            // to stand for it and stays as it is.
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // Items without a handler are greyed only if m_bAutoMenuEnable is set, and never for
            // ids from 0xF000 up.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
    }
}

void CFrameWnd::OnMenuSelect(UINT id, UINT flags, HMENU menu) {
    // Windows sends these values when the menu closes, so the idle text returns. Pop-ups and
    // separators leave the line unchanged.
    if (flags == 0xFFFF && !menu) {
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    } else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id != 0) {
        SetMessageText(id);
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    // RecalcLayout and OnUpdateFrameTitle clear their own flags, so neither runs again until it is
    // asked for.
    if (m_nIdleFlags & idleLayout) RecalcLayout();
    if (m_nIdleFlags & idleTitle) OnUpdateFrameTitle(TRUE);
    return 0;
}

// ---- floating bars ------------------------------------------------------------------------------------------------
BOOL CMiniDockFrameWnd::Create(CFrameWnd* site, DWORD barStyle) {
    m_pDockSite = site;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    // The site's window becomes the owner of this pop-up, so Windows keeps it above the site and
    // destroys it with it. The size of 100 by 100 is provisional; RecalcLayout fits it to the
    // bars.
    if (!CreateEx(WS_EX_TOOLWINDOW, kdx::mfc::kFrameOrViewClass, L"", style, 0, 0, 100, 100, site->m_hWnd, nullptr))
        return FALSE;
    if (!m_wndDockBar.Create(this, WS_CHILD | WS_VISIBLE | (barStyle & CBRS_ALIGN_ANY), AFX_IDW_DOCKBAR_FLOAT)) {
        // Destroying the window deletes this object, so nothing but the return may follow.
        DestroyWindow();
        return FALSE;
    }
    m_wndDockBar.m_dwStyle &= ~CBRS_ALIGN_ANY;  // inside a small frame the bar lays itself out
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    // A call that comes before the dock bar has its window, as can happen while the frame is being
    // created, has nothing to measure.
    if (!m_hWnd || !m_wndDockBar.m_hWnd) return;
    // The client area is as large as the floating bar wants.
    CSize want = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    // Neither side goes below 16 pixels: a wish of 120 by 8 gives a client area of 120 by 16.
    CRect client(0, 0, std::max<LONG>(want.cx, 16), std::max<LONG>(want.cy, 16));
    CRect window = client;
    CalcWindowRect(&window);
    CRect now;
    GetWindowRect(&now);
    // Resizing makes the window ask for a layout again; leaving out a change to the same size lets
    // that end.
    if (now.Width() != window.Width() || now.Height() != window.Height())
        SetWindowPos(static_cast<HWND>(nullptr), 0, 0, window.Width(), window.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndDockBar.MoveWindow(0, 0, client.Width(), client.Height());
    m_wndDockBar.LayoutBars();
}

void CMiniDockFrameWnd::OnClose() {
    // Closing the small frame hides its bars; they stay floating.
    const std::vector<CControlBar*> bars = m_wndDockBar.m_arrBars;
    for (CControlBar* bar : bars)
        if (m_pDockSite) m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
    // The frame is hidden, not destroyed, so ShowControlBar can bring a bar back in the same
    // place.
    ShowWindow(SW_HIDE);
}
