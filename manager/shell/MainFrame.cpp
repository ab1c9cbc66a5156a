/*
 * Ties the main window to the event subscription and to the exit signals over its lifetime.
 * Creation publishes the window handle, and FinishSetUp, run once the frame is shown, starts the
 * subscription and makes an exit signal post WM_CLOSE. Closing stops the subscription before the
 * window goes, and destruction clears the handle and redirects exit signals to the thread. Device
 * events bypass the message map and are counted and logged in WindowProc.
 */
#include "manager/shell/MainFrame.h"

#include "common/CLanguage.h"
#include "common/ExitSignals.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/ServerLoginDlg.h"
#include "manager/shell/SmallDialogs.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_COMMAND(ID_RELOGIN, &CMainFrame::OnRelogin)
ON_COMMAND(ID_ABOUT_CMD, &CMainFrame::OnAbout)
ON_COMMAND(ID_APP_EXIT_KDX, &CMainFrame::OnExit)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    // The handle is published only after the base class has succeeded; -1 makes the window
    // creation fail.
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    g_hMainFrameWnd = m_hWnd;
    return 0;
}

void CMainFrame::FinishSetUp() {
    g_hMainFrameWnd = m_hWnd;
    if (HMENU menu = ::GetMenu(m_hWnd)) CLanguage::instance()->TranslateMenu(menu, IDR_MAINFRAME);
    // Runs already after the login; a second request starts nothing.
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StartEventSubscription();
    const HWND self = m_hWnd;
    // The handle is captured by value, so the callback does not touch the frame object, and a
    // signal takes the same path through OnClose as the operator.
    kdx::SetExitTarget([self] { PostMessageW(self, WM_CLOSE, 0, 0); });
}

// Device events span a range of message numbers, so they are caught here: WM_DEVICE_EVENT + 7 is
// logged as device 7.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The device event range: WM_DEVICE_EVENT + any device id, below the
    // registered messages.
    if (message >= WM_DEVICE_EVENT && message < 0xC000) {
        ++deviceEvents;
        WriteLog("Device event: device %u, wParam 0x%08lX, lParam %ld", message - WM_DEVICE_EVENT,
                 static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnClose() {
    WriteLog("Main window closing");
    // Has to come before the base call, which goes on to destroy the window.
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StopEventSubscription();
    CFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
    g_hMainFrameWnd = nullptr;
    // From now on a signal ends whatever loop runs on this thread.
    const DWORD thread = GetCurrentThreadId();
    // The earlier target would post to a window that no longer exists.
    kdx::SetExitTarget([thread] { PostThreadMessageW(thread, WM_QUIT, 0, 0); });
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnRelogin() {
    WriteLog("Re-login requested");
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StopEventSubscription();
    if (RunLoginDialog(this, 2) != IDOK) WriteLog("Re-login cancelled");
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

// Posted, so the close starts after this command handler has returned.
void CMainFrame::OnExit() { PostMessage(WM_CLOSE); }
