// Frames, views and documents on the headless window core: the
// single-document template made by the shell command, titles, the command
// route (view, document, frame, application) and menu command-UI, closing,
// control bars taking their room, idle updates, and the docking kit: a
// sizing bar docked, resized, floated and docked back, its pages, and an
// auto-hidden page sliding out and back.
//
// Sections: classes under test / documents and views / commands / bars /
//           docking kit
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/docking/CAutoHideFrame.h"
#include "platform/mfc/docking/CSizingControlBar.h"

namespace {

// The tests send messages to an application, its frames, views, documents and bars, and compare
// the resulting rectangles, menu states, titles and counters. FrameFixture registers one document
// template for the suite, opens a new document through theApp for each test and closes the frame
// afterwards, when the instance counters must be back at zero. The plan classes write to g_log as
// commands reach them, so its order shows the route taken. Bars are locals of a test and are
// destroyed before the fixture closes their frame. The auto-hide test builds a frame of its own,
// without the template.
CWinApp theApp(L"FrameTest");

// ---- classes under test ----------------------------------------------------------------------------------
constexpr UINT ID_VIEW_CMD = 40001, ID_FRAME_CMD = 40002, ID_DOC_CMD = 40003, ID_NOBODY = 40004, ID_CHECKED = 40005;
std::vector<std::string> g_log;
// Constructors count up and destructors count down, so a value left above zero after closing means
// an object was not deleted.
int g_docs = 0, g_views = 0, g_frames = 0;

// Handles ID_DOC_CMD alone. Neither the view nor the frame has an entry for it, so "doc" in the
// log shows that the command was passed on to the document.
class CPlanDoc : public CDocument {
    // The template makes its document, frame and view from their run-time classes, which takes
    // DYNCREATE and a constructor without arguments in each of them.
    DECLARE_DYNCREATE(CPlanDoc)
public:
    CPlanDoc() { ++g_docs; }
    ~CPlanDoc() override { --g_docs; }
    void OnDocCmd() { g_log.push_back("doc"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPlanDoc, CDocument)
BEGIN_MESSAGE_MAP(CPlanDoc, CDocument)
ON_COMMAND(ID_DOC_CMD, &CPlanDoc::OnDocCmd)
END_MESSAGE_MAP()

class CPlanView : public CView {
    DECLARE_DYNCREATE(CPlanView)
public:
    CPlanView() { ++g_views; }
    ~CPlanView() override { --g_views; }
    int initialUpdates = 0;
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }
    void OnInitialUpdate() override {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnViewCmd() { g_log.push_back("view"); }
    // The view has just the update handler for ID_CHECKED; the command handler sits in the frame.
    // The check mark therefore shows that updating follows the route on its own.
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPlanView, CView)
BEGIN_MESSAGE_MAP(CPlanView, CView)
ON_COMMAND(ID_VIEW_CMD, &CPlanView::OnViewCmd)
ON_UPDATE_COMMAND_UI(ID_CHECKED, &CPlanView::OnUpdateChecked)
END_MESSAGE_MAP()

class CPlanFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CPlanFrame)
public:
    CPlanFrame() { ++g_frames; }
    ~CPlanFrame() override { --g_frames; }
    void OnFrameCmd() { g_log.push_back("frame"); }
    // Shares ID_VIEW_CMD with the view, which comes earlier on the route. This entry would appear
    // in g_log only if the view were passed over.
    void OnViewCmdToo() { g_log.push_back("frame got the view's"); }
    void OnChecked() {}
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPlanFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CPlanFrame, CFrameWnd)
ON_COMMAND(ID_FRAME_CMD, &CPlanFrame::OnFrameCmd)
ON_COMMAND(ID_VIEW_CMD, &CPlanFrame::OnViewCmdToo)
ON_COMMAND(ID_CHECKED, &CPlanFrame::OnChecked)
END_MESSAGE_MAP()

// A bar of a fixed thickness that counts its idle updates.
class CTestBar : public CControlBar {
public:
    // Read again at each layout, so a test may change it after Create and then call RecalcLayout.
    int thickness = 30;
    int updates = 0;
    BOOL Create(CWnd* parent, DWORD style, UINT id) { return CreateBar(nullptr, style, parent, id); }
    // A stretched bar asks for a length of 32767, more than any frame here has, and the frame cuts
    // it to its client area. With thickness 30 a stretched horizontal bar asks for 32767 x 30 and
    // ends up client.right x 30.
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override {
        return horz ? CSize(stretch ? 32767 : 100, thickness) : CSize(thickness, stretch ? 32767 : 100);
    }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { ++updates; }
};

// Empties the queue and returns without waiting for more. PM_REMOVE takes each message off; with
// it left in place the loop would not end.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Handles messages until done() holds and answers false after ms milliseconds. The condition is
// asked before the first pump, so one that already holds returns at once. The short sleep keeps
// the loop from spinning while timers come due.
template <typename F>
bool PumpUntil(F done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The child's rectangle in the client coordinates of its present parent, so results don't depend
// on where the frame stands on the screen. When a window is moved to another parent, the same call
// measures against the new one.
CRect ChildRect(CWnd* child) {
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return r;
}

struct FrameFixture : ::testing::Test {
    // Runs once for the suite, because theApp keeps the template from test to test; adding it in
    // SetUp would register one more each time.
    static void SetUpTestSuite() {
        theApp.AddDocTemplate(
            new CSingleDocTemplate(128, RUNTIME_CLASS(CPlanDoc), RUNTIME_CLASS(CPlanFrame), RUNTIME_CLASS(CPlanView)));
    }
    CPlanFrame* frame = nullptr;
    void SetUp() override {
        g_log.clear();
        CCommandLineInfo info;  // no arguments: a new document
        ASSERT_TRUE(theApp.ProcessShellCommand(info));
        // Gives null if the main window is of another class, which the next line turns into a
        // failed SetUp.
        frame = dynamic_cast<CPlanFrame*>(theApp.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        // A known outer size. The client area is smaller, so tests read it with GetClientRect
        // instead of assuming 800 x 600.
        frame->MoveWindow(0, 0, 800, 600);
    }
    void TearDown() override {
        // Closes the way a user would, including the question about a modified document; a test
        // must therefore leave its document unmodified. The main window may be null if SetUp
        // failed.
        if (theApp.m_pMainWnd) theApp.m_pMainWnd->SendMessage(WM_CLOSE);
        // Lets whatever the closing posted run before the counters are read.
        Pump();
        EXPECT_EQ(theApp.m_pMainWnd, nullptr);
        EXPECT_EQ(g_frames, 0);
        EXPECT_EQ(g_views, 0);
        EXPECT_EQ(g_docs, 0);
    }
};

// ---- documents and views ---------------------------------------------------------------------------------
TEST_F(FrameFixture, ShellCommandMakesTheDocumentFrameAndView) {
    EXPECT_EQ(g_docs, 1);
    EXPECT_EQ(g_views, 1);
    auto* view = dynamic_cast<CPlanView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The frame's layout knows the pane that gets the room left by the bars through this id.
    EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(view->initialUpdates, 1);
    CDocument* doc = frame->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CPlanDoc)));
    EXPECT_EQ(view->GetDocument(), doc);
    POSITION pos = doc->GetFirstViewPosition();
    EXPECT_EQ(doc->GetNextView(pos), view);
    // GetNextView moved pos past the view it returned; null means the document has just this one.
    EXPECT_EQ(pos, nullptr);
    // The title: the document's name first, then the template's.
    EXPECT_EQ(frame->GetWindowText().str(), std::wstring(L"Untitled - Frame Test"));
    doc->SetTitle(L"Site plan");
    // The frame refreshes its title on this idle message. No message loop runs idle work here, so
    // the test sends it.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(frame->GetWindowText().str(), std::wstring(L"Site plan - Frame Test"));
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_NE(frame->GetMenu(), nullptr);
    // The view fills the client area.
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(ChildRect(view), client);
    // A second new document reuses the frame.
    theApp.OnFileNew();
    EXPECT_EQ(theApp.m_pMainWnd, frame);
    EXPECT_EQ(g_docs, 1);
    EXPECT_EQ(frame->GetWindowText().str(), std::wstring(L"Untitled - Frame Test"));
}

// ---- commands ------------------------------------------------------------------------------------------------
TEST_F(FrameFixture, CommandsGoToTheViewThenDocumentThenFrame) {
    // ID_NOBODY is in no map and leaves no entry, so four commands give three log lines.
    for (UINT id : {ID_VIEW_CMD, ID_DOC_CMD, ID_FRAME_CMD, ID_NOBODY}) frame->SendMessage(WM_COMMAND, id);
    EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc", "frame"}));

    // A menu about to open is updated along the same route.
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    EXPECT_FALSE(file->GetMenuState(ID_VIEW_CMD, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(file->GetMenuState(ID_DOC_CMD, MF_BYCOMMAND) & MF_GRAYED);
    // Grayed because nothing on the route has a handler for it, while the two items above stay
    // enabled through their command handlers alone.
    EXPECT_TRUE(file->GetMenuState(ID_NOBODY, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(file->GetMenuState(ID_CHECKED, MF_BYCOMMAND) & MF_CHECKED);
    // Without a status bar its menu item is not checked.
    CMenu* viewMenu = frame->GetMenu()->GetSubMenu(1);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu->m_hMenu), 1);
    EXPECT_FALSE(viewMenu->GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);

    // The menu's prompt goes to the status line, "Ready" (here "Waiting") when it closes.
    CTestBar status;
    // The id makes this bar the status line: the frame looks it up by AFX_IDW_STATUS_BAR, so a
    // plain test bar will do.
    ASSERT_TRUE(status.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR));
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_VIEW_CMD, 0), reinterpret_cast<LPARAM>(file->m_hMenu));
    EXPECT_EQ(status.GetWindowText().str(), std::wstring(L"Runs in the view"));
    // Flags of 0xFFFF with no menu handle are how Windows reports that the menu has closed.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(status.GetWindowText().str(), std::wstring(L"Waiting"));
    // Now the status bar's menu item shows and switches it.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu->m_hMenu), 1);
    EXPECT_TRUE(viewMenu->GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    // The bar is visible at this point, so the command switches it off.
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(status.IsWindowVisible());
    // The bar is a local object and is taken out of the frame while both still exist.
    status.DestroyWindow();
}

TEST_F(FrameFixture, ClosingAModifiedDocumentAsksAndMayBeCancelled) {
    // The question is modal, so the WM_CLOSE below does not return until it is answered. The timer
    // is set beforehand and fires from the message loop of the box.
    frame->GetActiveDocument()->SetModifiedFlag(TRUE);
    // "Cancel" on the question keeps everything.
    SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        // Stops after one round; a repeating timer would go on to post a cancel to whichever
        // window is active later.
        KillTimer(nullptr, id);
        // Posted, not sent, so this callback is over before the box acts on it. IDCANCEL is what
        // its Cancel button would send.
        if (HWND box = GetActiveWindow()) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    frame->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(theApp.m_pMainWnd, frame);
    EXPECT_EQ(g_docs, 1);
    // Cleared again, or TearDown's WM_CLOSE would bring the question up with no timer to answer
    // it.
    frame->GetActiveDocument()->SetModifiedFlag(FALSE);
}

// ---- bars -----------------------------------------------------------------------------------------------------
TEST_F(FrameFixture, BarsTakeTheirRoomAndTheViewGetsTheRest) {
    CTestBar top, bottom;
    ASSERT_TRUE(top.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_CONTROLBAR_FIRST + 10));
    ASSERT_TRUE(bottom.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_CONTROLBAR_FIRST + 11));
    // Changed after Create, so the layout below has to ask the bar again: the expected height is
    // 20, not 30.
    bottom.thickness = 20;
    frame->RecalcLayout();
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(ChildRect(&top), CRect(0, 0, client.right, 30));
    EXPECT_EQ(ChildRect(&bottom), CRect(0, client.bottom - 20, client.right, client.bottom));
    // The view runs from y = 30 under the top bar down to 20 above the client's bottom edge, over
    // the full width.
    EXPECT_EQ(ChildRect(frame->GetActiveView()), CRect(0, 30, client.right, client.bottom - 20));
    // Hidden, a bar gives its room back.
    frame->ShowControlBar(&top, FALSE, FALSE);
    EXPECT_EQ(ChildRect(frame->GetActiveView()).top, 0);
    // Shown again because the idle round below counts on the bar being visible.
    frame->ShowControlBar(&top, TRUE, FALSE);
    // Idle time updates the visible bars through the frame.
    const int before = top.updates;
    theApp.OnIdle(0);
    EXPECT_EQ(top.updates, before + 1);
    EXPECT_EQ(frame->GetControlBar(AFX_IDW_CONTROLBAR_FIRST + 11), &bottom);
    top.DestroyWindow();
    bottom.DestroyWindow();
}

// ---- docking kit --------------------------------------------------------------------------------------------------
TEST_F(FrameFixture, SizingBarDocksResizesFloatsAndDocksBack) {
    // Comes before DockControlBar, since it makes the dock bars that AFX_IDW_DOCKBAR_LEFT refers
    // to.
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CSizingControlBar bar;
    ASSERT_TRUE(bar.Create(L"Devices", frame, CSize(240, 100), TRUE, 50001,
                           WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    // Just 100 high, yet the bar is alone on its side and gets the whole client height, as checked
    // below.
    CRect where(0, 200, 200, 300);
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT, &where);
    EXPECT_FALSE(bar.IsFloating());
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(ChildRect(frame->GetActiveView()).left, 240);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_EQ(barRect.Width(), 240);
    EXPECT_EQ(barRect.Height(), client.Height());

    // Dragging the inner edge resizes it.
    const CRect edge = bar.PartRect(CSizingControlBar::Part::Edge);
    // The bar is docked on the left, so dragging its inner edge 60 to the right widens it from 240
    // to 300.
    CPoint from = edge.CenterPoint(), to = from + CSize(60, 0);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(bar.m_szVert.cx, 300);
    EXPECT_EQ(ChildRect(frame->GetActiveView()).left, 300);

    // Floating: a small frame of its own; the view takes the room back.
    frame->FloatControlBar(&bar, CPoint(100, 100));
    EXPECT_TRUE(bar.IsFloating());
    // Asked for after floating: docked, the parent frame would be the main frame, as the check
    // against frame shows.
    CWnd* mini = bar.GetParentFrame();
    ASSERT_NE(mini, nullptr);
    EXPECT_NE(mini, frame);
    EXPECT_TRUE(mini->IsWindowVisible());
    EXPECT_EQ(ChildRect(frame->GetActiveView()).left, 0);
    // Hidden and shown again with its small frame.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(mini->IsWindowVisible());
    frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(mini->IsWindowVisible());
    // Docked back on its last edge; the small frame goes.
    const HWND miniWnd = mini->m_hWnd;
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_FALSE(IsWindow(miniWnd));
    // The width is 300, not the 240 from Create: the dragged size outlives floating.
    EXPECT_EQ(ChildRect(frame->GetActiveView()).left, 300);
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_EQ(ChildRect(frame->GetActiveView()).left, 0);
    bar.DestroyWindow();
}

TEST_F(FrameFixture, PagesOfASizingBarShowOneAtATime) {
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CSizingControlBar bar;
    ASSERT_TRUE(bar.Create(L"Pages", frame, CSize(200, 100), TRUE, 50002));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
    CStatic a, b;
    // Both statics start as invisible children of the frame. AddPage moves a page into the bar,
    // and the bar decides which one is shown.
    ASSERT_TRUE(a.Create(L"A", WS_CHILD, CRect(0, 0, 10, 10), frame, 1));
    ASSERT_TRUE(b.Create(L"B", WS_CHILD, CRect(0, 0, 10, 10), frame, 2));
    EXPECT_EQ(bar.AddPage(&a, L"Alpha"), 0);
    // A page already in the bar is refused with -1 and takes no index, so b below becomes 1.
    EXPECT_EQ(bar.AddPage(&a, L"Again"), -1);
    EXPECT_EQ(bar.AddPage(&b, L"Beta"), 1);
    // The first page became active by itself, and adding the second did not change that.
    EXPECT_EQ(bar.GetActivePage(), &a);
    EXPECT_TRUE(a.IsWindowVisible());
    EXPECT_FALSE(b.IsWindowVisible());
    // ChildRect measures against the parent, so the match also shows that the page now sits in the
    // bar.
    EXPECT_EQ(ChildRect(&a), bar.PartRect(CSizingControlBar::Part::Page));
    // A click on the second tab.
    const CPoint tab = bar.PartRect(CSizingControlBar::Part::Tab, 1).CenterPoint();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
    EXPECT_EQ(bar.GetActiveIndex(), 1);
    EXPECT_TRUE(b.IsWindowVisible());
    EXPECT_FALSE(a.IsWindowVisible());
    // Removed, a page lives on, hidden, in the frame.
    EXPECT_TRUE(bar.RemovePage(&b));
    // The active page was the one removed, so the page that remains takes its place.
    EXPECT_EQ(bar.GetActivePage(), &a);
    EXPECT_EQ(b.GetParent(), frame);
    EXPECT_FALSE(b.IsWindowVisible());
    // An index of -1 leaves the bar with no active page; page a stays in it but is hidden.
    bar.SetActivePage(-1);
    EXPECT_EQ(bar.GetActivePage(), nullptr);
    EXPECT_FALSE(a.IsWindowVisible());
    EXPECT_FALSE(bar.HasPage(&b));
    bar.DestroyWindow();
}

// A frame that sets up its strips, one docked bar and one page while it is being created. Bar and
// page are members, so they live as long as the frame object. It counts in g_frames like the plan
// frame.
class CHideFrame : public CAutoHideFrame {
    DECLARE_DYNCREATE(CHideFrame)
public:
    CHideFrame() { ++g_frames; }
    ~CHideFrame() override { --g_frames; }
    CSizingControlBar bar;
    CStatic tree;
    int OnCreate(LPCREATESTRUCT cs) {
        // The base class goes first, and -1 from WM_CREATE makes the creation of the window fail.
        if (CAutoHideFrame::OnCreate(cs) == -1) return -1;
        CreateAutoHideBars();
        EnableDocking(CBRS_ALIGN_ANY);
        if (!bar.Create(L"", this, CSize(240, 100), TRUE, 50001)) return -1;
        bar.SetBarStyle(bar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        bar.EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
        // Created as a child of the frame; AddPage then moves it into the bar.
        tree.Create(L"tree", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, 20002);
        bar.AddPage(&tree, L"设备浏览", 60);
        bar.SetActivePage(&tree);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CHideFrame, CAutoHideFrame)
BEGIN_MESSAGE_MAP(CHideFrame, CAutoHideFrame)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(AutoHide, PagesSlideOutOfTheirStripAndBackAndDockAgain) {
    // This test runs outside the fixture, so it sets the shared counter itself.
    g_frames = 0;
    // Made with new because the frame deletes itself when its window is destroyed; the test must
    // not delete it.
    auto* frame = new CHideFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Hide", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)));
    CAutoHideBar* left = frame->GetAutoHideBar(CBRS_ALIGN_LEFT);
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(frame->IsPaneAutoHidden(&frame->tree));
    EXPECT_EQ(ChildRect(left).Width(), 0);  // empty strips take no room

    // The pin button auto-hides the bar: its page becomes a tab of the left strip.
    const CPoint pin = frame->bar.PartRect(CSizingControlBar::Part::Pin).CenterPoint();
    frame->bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pin.x, pin.y));
    EXPECT_EQ(frame->FindAutoHideBar(&frame->tree), left);
    EXPECT_FALSE(frame->bar.IsWindowVisible());
    // The page has left the bar for the strip, so the hidden bar is empty until it is restored.
    EXPECT_EQ(frame->bar.GetPageCount(), 0);
    EXPECT_EQ(ChildRect(left).Width(), 24);
    EXPECT_FALSE(frame->tree.IsWindowVisible());

    // A click on its tab slides it out to the bar's width, over the view.
    const CPoint tab = left->TabRect(0).CenterPoint();
    // The cursor has to be over the tab too: a strip slides back in when the mouse is away and the
    // focus elsewhere, as the second half of the test shows.
    CPoint tabOnScreen = tab;
    left->ClientToScreen(&tabOnScreen);
    ::SetCursorPos(tabOnScreen.x, tabOnScreen.y);
    left->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
    // Sliding takes several timer steps, so the test waits for both out and at rest before it
    // measures.
    ASSERT_TRUE(PumpUntil([&] { return left->IsSlidOut() && !left->IsSliding(); }));
    EXPECT_TRUE(frame->tree.IsWindowVisible());
    // While out, the page sits in a sliding window, not in the frame itself.
    CWnd* slide = frame->tree.GetParent();
    ASSERT_NE(slide, frame);
    CRect out = ChildRect(slide);
    // The window begins where the 24 wide strip ends and covers 24 to 264, the 240 of the bar.
    EXPECT_EQ(out.left, 24);
    EXPECT_EQ(out.Width(), 240);

    // With the mouse far away and the focus elsewhere it slides back in.
    ::SetCursorPos(700, 500);
    ::SetFocus(frame->m_hWnd);
    ASSERT_TRUE(PumpUntil([&] { return !left->IsSlidOut() && !left->IsSliding(); }));
    EXPECT_FALSE(frame->tree.IsWindowVisible());
    EXPECT_TRUE(frame->IsPaneAutoHidden(&frame->tree));

    // The kit's own call slides it out again; restoring docks the bar with its page.
    EXPECT_TRUE(frame->SlideOut(&frame->tree));
    // The bar itself is no page of a strip, so the call refuses it.
    EXPECT_FALSE(frame->SlideOut(&frame->bar));
    EXPECT_TRUE(frame->RestoreControlBar(&frame->bar));
    EXPECT_FALSE(frame->IsPaneAutoHidden(&frame->tree));
    EXPECT_TRUE(frame->bar.IsWindowVisible());
    EXPECT_EQ(frame->bar.GetActivePage(), &frame->tree);
    EXPECT_EQ(ChildRect(left).Width(), 0);
    EXPECT_EQ(frame->tree.GetParent(), &frame->bar);

    frame->DestroyWindow();  // deletes the frame
    Pump();
    EXPECT_EQ(g_frames, 0);
}

}  // namespace
