// The framework's plumbing on the headless window core: run-time classes,
// message maps (window messages, commands and ranges, command-UI, control
// notifications, WM_NOTIFY, reflection), the current message, exceptions
// escaping a handler, worker and user-interface threads.
//
// Sections: helpers / run-time classes / message maps / reflection /
//           current message and exceptions / threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/commctrl.h"

namespace {

// ---- helpers ----------------------------------------------------------------------------------
CWinApp theApp(L"FrameworkTest");

// Handles what is queued now and returns; it does not wait for later messages.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Closes the message box the framework shows for an escaped exception.
std::vector<std::wstring> g_reported;
// A timer callback. The report is modal and holds up the test's SendMessage, but its own message
// loop still runs timers. Each round looks through the top-level windows for a visible dialog,
// stores its text in g_reported and closes it. The timer repeats, so a box that is not there yet
// is found in a later round; the test kills the timer.
void CloseReport(HWND, UINT, UINT_PTR id, DWORD) {
    EnumWindows(
        [](HWND h, LPARAM) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            // "#32770" is the window class Windows uses for dialogs, message boxes included.
            // Hidden ones are left alone.
            if (std::wstring(cls) == L"#32770" && IsWindowVisible(h)) {
                wchar_t text[128] = {};
                GetDlgItemTextW(h, 0xFFFF, text, 128);
                EnumChildWindows(
                    h,
                    [](HWND c, LPARAM) -> BOOL {
                        wchar_t t[128] = {}, k[16] = {};
                        GetClassNameW(c, k, 16);
                        GetWindowTextW(c, t, 128);
                        // Statics without text, such as one that holds an icon, are passed over,
                        // so a report with one message adds one entry.
                        if (std::wstring(k) == L"Static" && t[0]) g_reported.emplace_back(t);
                        return TRUE;
                    },
                    0);
                // Posted, so the box closes after the enumeration has finished with its windows.
                PostMessageW(h, WM_CLOSE, 0, 0);
            }
            // TRUE goes on to the next window; FALSE would end the enumeration.
            return TRUE;
        },
        0);
    (void)id;
}

// ---- run-time classes --------------------------------------------------------------------------
class CShape : public CObject {
    // DYNAMIC gives the class a name and a place in the hierarchy, but no way to create objects.
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    // Finding 7 in an object made through CreateObject shows that the constructor really ran.
    int radius = 7;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClass, KindsCreationAndNames) {
    CCircle c;
    EXPECT_EQ(c.GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(c.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(RUNTIME_CLASS(CCircle)->m_lpszClassName, "CCircle");
    // Only DYNCREATE classes can be made from their class.
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(made, nullptr);
    // The cast asks the object's run-time class and gives null when the kinds don't match, as the
    // next line shows with CWnd.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, made)->radius, 7);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CWnd, made), nullptr);
    // CreateObject hands the object to the caller, who has to delete it.
    delete made;
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(CRuntimeClass::FromName("CFrameWnd"), RUNTIME_CLASS(CFrameWnd));
    // An unknown name gives null, not an exception.
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    // Despite the variable's name this is a plain CWnd, created by name and without a window.
    CObject* frame = CRuntimeClass::CreateObject("CWnd");
    EXPECT_TRUE(frame && frame->IsKindOf(RUNTIME_CLASS(CWnd)));
    delete frame;
}

// ---- message maps ------------------------------------------------------------------------------
constexpr UINT WM_OWN = WM_APP + 5;
// The range includes both ends, 200 to 209; the test sends 203 and then 210, which falls outside.
constexpr UINT ID_PLAIN = 100, ID_EX = 101, ID_RANGE_FIRST = 200, ID_RANGE_LAST = 209, ID_GRAYED = 300;
// Windows assigns this number at run time, so it can't be a constant, and the map entry refers to
// the variable.
UINT g_registered = RegisterWindowMessageW(L"FrameworkTest.Registered");

class CBaseWnd : public CWnd {
public:
    std::vector<std::string> log;
    void OnPlain() { log.push_back("base plain"); }
    // Logs the client size and then calls the base class. CMapWnd has no WM_SIZE entry of its own,
    // so this one has to be found through the base map.
    void OnSize(UINT type, int cx, int cy) {
        log.push_back("base size " + std::to_string(cx) + "x" + std::to_string(cy));
        CWnd::OnSize(type, cx, cy);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_SIZE()
ON_COMMAND(ID_PLAIN, &CBaseWnd::OnPlain)
END_MESSAGE_MAP()

class CMapWnd : public CBaseWnd {
public:
    int created = 0;
    // While TRUE, OnEx reports its command as not handled.
    BOOL exDeclines = TRUE;
    int OnCreate(LPCREATESTRUCT cs) {
        ++created;
        return CBaseWnd::OnCreate(cs);
    }
    // Nothing here is virtual. The derived map is searched before the base map, and the first
    // match for ID_PLAIN ends the search.
    void OnPlain() { log.push_back("derived plain"); }
    // An EX handler's result decides the route: TRUE stops it, FALSE lets the search go on to the
    // next entry for the same id, which is OnExBase.
    BOOL OnEx(UINT id) {
        log.push_back("ex " + std::to_string(id));
        return !exDeclines;
    }
    void OnExBase() { log.push_back("ex fallback"); }
    void OnRange(UINT id) { log.push_back("range " + std::to_string(id)); }
    void OnUpdateGrayed(CCmdUI* ui) { ui->Enable(FALSE); }
    // The log would show this line if the command ran although OnUpdateGrayed disables it.
    void OnGrayed() { log.push_back("grayed ran"); }
    LRESULT OnOwn(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
    LRESULT OnRegistered(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
    // What is written to *result becomes the answer of WM_NOTIFY, so the sender gets 42.
    void OnNotifyClick(NMHDR* nm, LRESULT* result) {
        log.push_back("notify " + std::to_string(nm->idFrom));
        *result = 42;
    }
    void OnChildClicked() { log.push_back("child clicked"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMapWnd, CBaseWnd)
ON_WM_CREATE()
ON_COMMAND(ID_PLAIN, &CMapWnd::OnPlain)
ON_COMMAND_EX(ID_EX, &CMapWnd::OnEx)
ON_COMMAND(ID_EX, &CMapWnd::OnExBase)
ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, &CMapWnd::OnRange)
ON_UPDATE_COMMAND_UI(ID_GRAYED, &CMapWnd::OnUpdateGrayed)
ON_COMMAND(ID_GRAYED, &CMapWnd::OnGrayed)
ON_MESSAGE(WM_OWN, &CMapWnd::OnOwn)
ON_REGISTERED_MESSAGE(g_registered, &CMapWnd::OnRegistered)
ON_NOTIFY(NM_CLICK, 77, &CMapWnd::OnNotifyClick)
ON_BN_CLICKED(78, &CMapWnd::OnChildClicked)
END_MESSAGE_MAP()

TEST(MessageMaps, DerivedEntriesWinAndTheRoutesFollowTheMap) {
    CMapWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"maps", WS_POPUP, 0, 0, 100, 50, nullptr));
    EXPECT_EQ(wnd.created, 1);  // seen from the first message on
    // Creation may have logged sizes already; clearing leaves just what the move causes.
    wnd.log.clear();
    // A base class's window-message entry still applies.
    wnd.MoveWindow(0, 0, 120, 60);
    ASSERT_FALSE(wnd.log.empty());
    // A bare popup has no border, so its client size equals the window size of 120 x 60. The last
    // entry is compared because the test does not fix how many there are.
    EXPECT_EQ(wnd.log.back(), "base size 120x60");
    wnd.log.clear();

    wnd.SendMessage(WM_COMMAND, ID_PLAIN);
    wnd.SendMessage(WM_COMMAND, ID_EX);  // declines: the next entry runs
    wnd.exDeclines = FALSE;
    wnd.SendMessage(WM_COMMAND, ID_EX);
    wnd.SendMessage(WM_COMMAND, ID_RANGE_FIRST + 3);
    wnd.SendMessage(WM_COMMAND, ID_RANGE_LAST + 1);  // nobody
    wnd.SendMessage(WM_COMMAND, ID_GRAYED);          // disabled by its update handler: dropped
    // ID_EX gives three entries for two sends: "ex 101" and the fallback while it declines, then
    // "ex 101" alone.
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"derived plain", "ex 101", "ex fallback", "ex 101", "range 203"}));

    EXPECT_EQ(wnd.SendMessage(WM_OWN, 3, 4), 7);
    EXPECT_EQ(wnd.SendMessage(g_registered, 21, 0), 42);

    // WM_NOTIFY by id and code; WM_COMMAND from a child by its code.
    wnd.log.clear();
    // The header is filled in by hand, so no real control with id 77 is needed; id and code choose
    // the map entry.
    NMHDR nm{wnd.m_hWnd, 77, NM_CLICK};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&nm)), 42);
    // Same id, other code: no entry matches and the default answer is 0.
    nm.code = NM_DBLCLK;
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&nm)), 0);
    CButton child;
    ASSERT_TRUE(child.Create(L"Go", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &wnd, 78));
    // The button sends its BN_CLICKED to the parent before this call returns, so the log can be
    // checked at once.
    child.SendMessage(BM_CLICK);
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"notify 77", "child clicked"}));
}

TEST(MessageMaps, CommandUiEnablesWhatHasAHandlerAndRunsUpdateHandlers) {
    CMapWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"ui", WS_POPUP, 0, 0, 100, 50, nullptr));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_PLAIN, L"Plain");
    menu.AppendMenu(MF_STRING, ID_GRAYED, L"Grayed");
    menu.AppendMenu(MF_STRING, 999, L"Nobody");
    CCmdUI state;
    state.m_pMenu = &menu;
    for (UINT i = 0; i < 3; ++i) {
        // Position and id are set for each item in turn: the id finds the handler and the position
        // finds the item in the menu.
        state.m_nIndex = i;
        state.m_nID = menu.GetMenuItemID(static_cast<int>(i));
        // TRUE disables items without a command handler. ID_PLAIN has a command handler and no
        // update handler, and stays enabled.
        state.DoUpdate(&wnd, TRUE);
    }
    EXPECT_FALSE(menu.GetMenuState(ID_PLAIN, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(menu.GetMenuState(ID_GRAYED, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(menu.GetMenuState(999, MF_BYCOMMAND) & MF_GRAYED);
    // Without "disable if no handler" an item nobody updates stays as it is.
    menu.EnableMenuItem(999, MF_BYCOMMAND | MF_ENABLED);
    state.m_nIndex = 2;
    state.m_nID = 999;
    state.DoUpdate(&wnd, FALSE);
    EXPECT_FALSE(menu.GetMenuState(999, MF_BYCOMMAND) & MF_GRAYED);
    // A control as the item.
    CButton check;
    ASSERT_TRUE(check.Create(L"x", WS_CHILD | BS_AUTOCHECKBOX, CRect(0, 0, 40, 20), &wnd, ID_GRAYED));
    CCmdUI control;
    control.m_nID = ID_GRAYED;
    // With a control in m_pOther the update acts on that window instead of a menu item.
    control.m_pOther = &check;
    control.DoUpdate(&wnd, FALSE);
    EXPECT_FALSE(check.IsWindowEnabled());
    control.SetCheck(1);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
}

// ---- reflection ----------------------------------------------------------------------------------
class CSelfButton : public CButton {
public:
    int clicks = 0;
    BOOL passOn = FALSE;
    // Owned by the button and deleted in its destructor. The test compares the handle, so its
    // colour does not matter.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    int drawn = 0;
    ~CSelfButton() override { DeleteObject(brush); }
    // TRUE keeps the click from the parent, FALSE passes it on, so passOn has to be turned round
    // for the result.
    BOOL OnClicked() {
        ++clicks;
        return !passOn;
    }
    HBRUSH CtlColor(CDC*, UINT) { return brush; }
    void DrawItem(LPDRAWITEMSTRUCT) { ++drawn; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CSelfButton::OnClicked)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

TEST(MessageMaps, ControlsHandleTheirOwnNotificationsFirst) {
    CMapWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"parent", WS_POPUP, 0, 0, 200, 100, nullptr));
    CSelfButton button;
    // The id 78 matches the parent's ON_BN_CLICKED entry, so a click that is passed on shows up as
    // "child clicked".
    ASSERT_TRUE(button.Create(L"Self", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 60, 20), &parent, 78));
    parent.log.clear();
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_TRUE(parent.log.empty());  // taken by the control
    button.passOn = TRUE;
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.clicks, 2);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"child clicked"}));
    // WM_CTLCOLOR* and WM_DRAWITEM reach the control that handles them.
    HDC dc = GetDC(parent.m_hWnd);
    // Sent to the parent, as Windows does, with the control's handle as lParam. Getting the
    // button's own brush back proves that the message was reflected.
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button.m_hWnd)),
              reinterpret_cast<LRESULT>(button.brush));
    ReleaseDC(parent.m_hWnd, dc);
    // Zeroed apart from what is needed to find the control; DrawItem only counts and never reads
    // the DC.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = 78;
    dis.hwndItem = button.m_hWnd;
    EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 78, reinterpret_cast<LPARAM>(&dis)), TRUE);
    EXPECT_EQ(button.drawn, 1);
}

// ---- current message and exceptions -------------------------------------------------------------
class CThrowing : public CWnd {
public:
    // Whole copies, because what GetCurrentMessage points to changes while other messages are
    // handled.
    MSG seen{};
    MSG seenAfterNested{};
    LRESULT OnOwn(WPARAM w, LPARAM) {
        seen = *GetCurrentMessage();
        // Goes through the same window procedure and so replaces the current message for a while;
        // the second copy shows whether the outer one came back.
        SendMessage(WM_APP + 9);  // a nested message, handled by default
        seenAfterNested = *GetCurrentMessage();
        if (w == 1) AfxThrowInvalidArgException();
        return 5;
    }
    int OnCreate(LPCREATESTRUCT) {
        if (failCreate) AfxThrowInvalidArgException();
        return 0;
    }
    // Has to be set before CreateEx, since OnCreate runs inside that call.
    bool failCreate = false;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CThrowing, CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_OWN, &CThrowing::OnOwn)
END_MESSAGE_MAP()

TEST(CurrentMessage, HandlersSeeTheirMessageAndEscapedExceptionsAreReported) {
    CThrowing wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"current", WS_POPUP, 0, 0, 100, 50, nullptr));
    EXPECT_EQ(wnd.SendMessage(WM_OWN, 0, 9), 5);
    EXPECT_EQ(wnd.seen.message, WM_OWN);
    EXPECT_EQ(wnd.seen.lParam, 9);
    EXPECT_EQ(wnd.seenAfterNested.message, WM_OWN);  // restored after the nested one
    // A CException* escaping a handler is reported; the message answers 0.
    g_reported.clear();
    // Started before the message that throws: the report blocks SendMessage, and this timer is
    // what closes it.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseReport);
    EXPECT_EQ(wnd.SendMessage(WM_OWN, 1, 0), 0);
    KillTimer(nullptr, timer);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0], L"Encountered an improper argument.");
    // The exception ends the handler, not the window.
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    // From WM_CREATE it makes the window fail.
    CThrowing failing;
    failing.failCreate = true;
    g_reported.clear();
    timer = SetTimer(nullptr, 0, 20, CloseReport);
    // The throw happens inside WM_CREATE, so CreateEx itself reports the failure, and m_hWnd is
    // null afterwards.
    EXPECT_FALSE(failing.CreateEx(0, L"failing", WS_POPUP, 0, 0, 10, 10, nullptr));
    KillTimer(nullptr, timer);
    EXPECT_EQ(failing.m_hWnd, nullptr);
    EXPECT_EQ(g_reported.size(), 1u);
    Pump();
}

// ---- threads ---------------------------------------------------------------------------------------
UINT Worker(LPVOID param) {
    // The counter lives on the test's stack, so the test has to wait for the thread before it
    // returns.
    auto* count = static_cast<std::atomic<int>*>(param);
    for (int i = 0; i < 1000; ++i) ++*count;
    return 0;
}

class CUiThread : public CWinThread {
    DECLARE_DYNCREATE(CUiThread)
public:
    // Static because AfxBeginThread makes the object itself from the run-time class; the test can
    // follow the thread without reaching into it.
    static inline std::atomic<int> handled{0};
    static inline std::atomic<DWORD> threadId{0};
    BOOL InitInstance() override {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
        // Published after the queue exists. The test waits for a value other than 0 and then
        // posts; a message posted to a thread without a queue would be refused.
        threadId = GetCurrentThreadId();
        return TRUE;
    }
    void OnPing(WPARAM w, LPARAM) {
        // Each message adds 1, so the third brings the sum to 3 and ends the loop with a quit
        // message.
        handled += static_cast<int>(w);
        if (handled >= 3) PostQuitMessage(0);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)
BEGIN_MESSAGE_MAP(CUiThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 1, &CUiThread::OnPing)
END_MESSAGE_MAP()

TEST(Threads, WorkersAndUserInterfaceThreadsEndAndSignalTheirHandle) {
    std::atomic<int> count{0};
    CWinThread* worker = AfxBeginThread(&Worker, &count, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(worker, nullptr);
    // Set while the thread is still suspended. Otherwise it could finish first and delete its own
    // object, and the handle used below with it.
    worker->m_bAutoDelete = FALSE;
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 50), WAIT_TIMEOUT);  // held until resumed
    EXPECT_EQ(count, 0);
    worker->ResumeThread();
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(count, 1000);
    // With automatic deletion off the object belongs to the test, which deletes it once the handle
    // has signalled the end.
    delete worker;

    CWinThread* ui = AfxBeginThread(RUNTIME_CLASS(CUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(ui, nullptr);
    ui->m_bAutoDelete = FALSE;
    ui->ResumeThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bounded by the clock, so a thread that never starts fails the checks below instead of
    // hanging the test.
    while (CUiThread::threadId == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Thread messages reach the thread's map; the third ends its loop.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostThreadMessageW(CUiThread::threadId, WM_APP + 1, 1, 0));
    EXPECT_EQ(WaitForSingleObject(ui->m_hThread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(CUiThread::handled, 3);
    EXPECT_EQ(ui->GetMainWnd(), theApp.m_pMainWnd);
    delete ui;
    // A class that is not a thread is refused.
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);
    // On the main thread the application object is also the thread object.
    EXPECT_EQ(AfxGetThread(), &theApp);
}

}  // namespace

namespace {

// ---- GDI objects and DCs ---------------------------------------------------------------------------------
TEST(GdiWrappers, MemoryDcObjectsAndTheirTemporaryWrappers) {
    CClientDC screen(nullptr);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    // Compatible with the screen, not with dc: a new memory DC holds a monochrome bitmap, and one
    // made to match it would lose the colours checked below.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 40, 30));
    EXPECT_EQ(bitmap.GetBitmapDimension(), CSize(40, 30));
    // The previous objects are kept so they can be selected back at the end.
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    // What comes back is a temporary of the handle's own class.
    EXPECT_TRUE(oldBitmap->IsKindOf(RUNTIME_CLASS(CBitmap)));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    EXPECT_TRUE(oldPen->IsKindOf(RUNTIME_CLASS(CPen)));
    // The same handle gives the same temporary wrapper for as long as the temporary map is not
    // emptied.
    EXPECT_EQ(CPen::FromHandle(static_cast<HPEN>(oldPen->m_hObject)), oldPen);

    // FillSolidRect leaves the background colour as it was; Draw3dRect frames in two colours.
    dc.SetBkColor(RGB(1, 2, 3));
    dc.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3));
    dc.Draw3dRect(CRect(5, 5, 15, 15), RGB(255, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 0, 0));
    // Right and bottom are exclusive, so the frame from 5 to 15 has its last pixel at 14. The
    // pixel at (10, 10) keeps the white of the fill.
    EXPECT_EQ(dc.GetPixel(14, 14), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    // Drawing with the origin moved (a scroll view's DC).
    const CPoint before = dc.SetViewportOrg(-10, -10);
    EXPECT_EQ(before, CPoint(0, 0));
    // With the origin at -10 the line from (20, 20) to (25, 20) lands on x = 10 to 14 at y = 10,
    // as LineTo leaves out the end point. That is why (12, 10) is blue below.
    dc.MoveTo(20, 20);
    dc.LineTo(25, 20);
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(dc.GetPixel(12, 10), RGB(0, 0, 255));

    // Regions.
    CRgn a, b;
    ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
    ASSERT_TRUE(b.CreateRectRgn(5, 5, 20, 20));
    // Two overlapping squares don't join into one rectangle, hence COMPLEXREGION. Region a is a
    // source and the destination at once.
    EXPECT_EQ(a.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    CRect box;
    a.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 20, 20));
    EXPECT_TRUE(a.PtInRegion(18, 18));
    // Inside the bounding box of 20 x 20 but in neither square, so the region is more than its
    // box.
    EXPECT_FALSE(a.PtInRegion(18, 2));

    CFont font;
    // The size is in tenths of a point: 90 is 9 points, and 9 * 96 / 72 = 12. The negative sign
    // below means character height, not cell height.
    ASSERT_TRUE(font.CreatePointFont(90, L"MS Shell Dlg"));
    LOGFONTW lf{};
    EXPECT_GT(font.GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, -12);  // 9 points at 96 dots per inch
    CFont* oldFont = dc.SelectObject(&font);
    EXPECT_GT(dc.GetTextExtent(CString(L"Door")).cx, 0);

    // The originals go back before font, pen and bitmap are destroyed, since GDI objects should
    // not be deleted while a DC still has them selected.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBitmap);
    // Frees the temporary wrappers, so this has to come after the last use of oldFont, oldPen and
    // oldBitmap.
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}

}  // namespace
