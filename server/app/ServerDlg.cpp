// Sections: construction / start-up sequence / window messages and timers /
// tray icon, tray menu and configuration / companion programs / exit sequence
#include "server/app/ServerDlg.h"

#include <cwchar>

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/shell/shellapi.h"
#include "platform/ui/winuser_menu.h"
#include "platform/ui/winuser_paint.h"
#include "server/app/Companions.h"
#include "server/app/ServerApp.h"
#include "server/app/ServerMessages.h"
#include "server/app/StartupPainter.h"
#include "server/db/AdoDatabase.h"

namespace {
constexpr uint32_t kStrStarting = 331, kStrClosing = 332, kStrRunning = 333, kStrConfirmExit = 236;
constexpr UINT kTrayIconId = 2000;
constexpr int kIconResource = 128, kTrayMenuResource = 129;
// The tip field of the original notification data: 62 characters and the end.
constexpr size_t kMaxTrayTip = 62;

// This program's path as the watchdog should start it again.
std::string SelfPath() { return ServerSelfPath("KDXServer"); }
}  // namespace

// ---- construction --------------------------------------------------------------------

namespace {
CServerConfig::Context ConfigContext(ServerRuntime& runtime, const std::function<void()>& restart) {
    CEntranceGuardServerApp& app = TheServerApp();
    CServerConfig::Context c;
    c.inForce = &runtime.Listen();
    c.db = &SystemDataDb;
    c.tip = app.tipCtrl.get();
    c.programPath = kdx::Utf8ToWide(SelfPath());
    c.caption = app.settings.instanceName;
    c.restartListener = restart;
    return c;
}
}  // namespace

CEntranceGuardServerDlg::CEntranceGuardServerDlg(ServerRuntime& runtime)
    : CServerWindowBase(IDD), runtime_(runtime), config_(ConfigContext(runtime, [this] {
          // Stopped now; timer 1 starts it again with the new values.
          runtime_.StopListener();
          SetTimer(kTimerListenerRestart, 3000);
      })) {
    runtime_.SetNotify(this);
}

CEntranceGuardServerDlg::~CEntranceGuardServerDlg() { runtime_.SetNotify(nullptr); }

BOOL CEntranceGuardServerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIconResource))) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    if (HWND progress = ::GetDlgItem(m_hWnd, IDC_PROGRESS)) {
        ::ShowWindow(progress, SW_HIDE);  // the bar is painted, see OnPaint
        ::SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
        ::SendMessageW(progress, PBM_SETPOS, 0, 0);
    }
    SetWindowText(L"KDXServer");
    SetStatus(CLanguage::instance()->TranslateString(kStrStarting));
    // On a display the start-up window paints first; headless nobody sees
    // it, so the start-up runs at once.
    SetTimer(kTimerStartup, TheServerApp().hasDisplay ? 200 : 1);
    SetExitWindow(m_hWnd);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    WindowProc(taskbarCreated_, 0, 0);  // adds the tray icon
    return TRUE;
}

void CEntranceGuardServerDlg::SetStatus(const std::wstring& text) {
    status_ = text;
    WriteLog("%s", kdx::WideToUtf8(text).c_str());
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CEntranceGuardServerDlg::Progress(int n) {
    if (HWND progress = ::GetDlgItem(m_hWnd, IDC_PROGRESS)) ::SendMessageW(progress, PBM_SETPOS, n, 0);
    progress_ = n;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CEntranceGuardServerDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    PaintStartupWindow(dc, rc.right - rc.left, rc.bottom - rc.top, status_, progress_);
    EndPaint(m_hWnd, &ps);
}

// ---- start-up sequence -----------------------------------------------------------------

void CEntranceGuardServerDlg::StartupSequence() {
    KillTimer(kTimerStartup);
    runtime_.Start();
    for (const PeriodicTask& task : runtime_.PeriodicTasks()) SetTimer(task.timerId, task.periodMs);
    Progress(100);
    // Without a tray icon the window stays as the way in: it must not go on
    // saying that the server is starting.
    SetStatus(CLanguage::instance()->TranslateString(kStrRunning));
    startedUp_ = true;
    PostMessage(WM_CLOSE);

    StartGuardian();
    PostMessage(WM_COMMAND, ID_TRAY_CONFIG, 0);
    SetTimer(kTimerRecordServer, 1000);
    runtime_.StartReportThread();
    WriteLog("KDXServer is running");
}

// ---- window messages and timers ------------------------------------------------------------------

// Posted, so that neither a request thread nor the start-up waits for the
// operator's answer. Headless the log holds the message already.
void CEntranceGuardServerDlg::ShowMessage(int stringId) {
    if (TheServerApp().hasDisplay && m_hWnd)
        PostMessageW(m_hWnd, WM_SHOW_SERVER_MESSAGE, static_cast<WPARAM>(stringId), 0);
}

// An exit does not wait for somebody to answer a message that is still up:
// its boxes (dialogs this window owns) are closed as if answered.
void CEntranceGuardServerDlg::CloseServerMessages() {
    if (!showingMessages_) return;
    EnumWindows(
        [](HWND h, LPARAM owner) -> BOOL {
            wchar_t cls[16] = {};
            if (::GetWindow(h, GW_OWNER) == reinterpret_cast<HWND>(owner) && ::GetClassNameW(h, cls, 16) > 0 &&
                std::wcscmp(cls, L"#32770") == 0)
                ::EndDialog(h, IDOK);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CEntranceGuardServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        AddTrayIcon();
        // The icon is back: the window need not stand in for it any longer.
        if (trayIcon_ && startedUp_ && !exiting_) ShowWindow(SW_HIDE);
        return CDialog::WindowProc(message, wParam, lParam);
    }
    if (runtime_.OnLibraryMessage(message, wParam, lParam)) return CDialog::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_SHOW_TRAY_ICON:
        WriteLog("Asked to show itself (a second start)");
        AddTrayIcon();
        // Without a tray icon the window is the way in.
        if (!trayIcon_ && TheServerApp().hasDisplay) {
            ShowWindow(SW_SHOW);
            SetForegroundWindow(m_hWnd);
            InvalidateRect(m_hWnd, nullptr, FALSE);
            UpdateWindow(m_hWnd);
        }
        break;
    case WM_TRAY_NOTIFY: OnTrayNotify(lParam); return 0;
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
        // The shown window stands in for a missing tray icon.
        if (!trayIcon_) OnTrayNotify(message);
        break;
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(kIconResource)));
    case WM_EXIT_REQUESTED: OnExit(false); return 0;
    case WM_SHOW_SERVER_MESSAGE:
        if (exiting_) return 0;
        ++showingMessages_;
        MessageBox(CLanguage::instance()->TranslateString(static_cast<uint32_t>(wParam)).c_str(),
                   TheServerApp().settings.instanceName.c_str(), MB_OK | MB_ICONEXCLAMATION);
        --showingMessages_;
        return 0;
    case WM_PAINT: OnPaint(); return 0;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

bool CEntranceGuardServerDlg::OnOwnCommand(UINT id) {
    if (id != ID_TRAY_CONFIG) return false;
    OnConfig();
    return true;
}

bool CEntranceGuardServerDlg::OnOwnTimer(UINT_PTR id) {
    if (id != kTimerListenerRestart) return false;
    runtime_.StartListener();
    KillTimer(kTimerListenerRestart);
    return true;
}

void CEntranceGuardServerDlg::OnClose() {
    // Hidden only where a tray icon leads back to it.
    if (trayIcon_ || !TheServerApp().hasDisplay) ShowWindow(SW_HIDE);
}

// Statics lie on the painted picture: no background of their own.
HBRUSH CEntranceGuardServerDlg::OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// ---- tray icon, tray menu and configuration ------------------------------------------------

// The icon's name: this window and id 2000.
NOTIFYICONDATAW CEntranceGuardServerDlg::TrayRecord() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = m_hWnd;
    nid.uID = kTrayIconId;
    return nid;
}

void CEntranceGuardServerDlg::AddTrayIcon() {
    if (!TheServerApp().hasDisplay) return;  // headless: nobody to show it to
    NOTIFYICONDATAW nid = TrayRecord();
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_TRAY_NOTIFY;
    nid.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIconResource));
    const std::wstring tip = TheServerApp().settings.instanceName.substr(0, kMaxTrayTip);
    std::wcsncpy(nid.szTip, tip.c_str(), kMaxTrayTip);
    // An icon that is still shown (a second start asks again) is only
    // refreshed; adding it twice would fail.
    const bool added = (trayIcon_ && Shell_NotifyIconW(NIM_MODIFY, &nid)) || Shell_NotifyIconW(NIM_ADD, &nid);
    if (nid.hIcon) DestroyIcon(nid.hIcon);
    if (added != trayIcon_ || !trayTried_)
        WriteLog(added ? "Tray icon shown" : "No notification area on this desktop; the window is the way in");
    trayTried_ = true;
    trayIcon_ = added;
    if (!trayIcon_ && startedUp_ && !exiting_) ShowWindow(SW_SHOW);
}

void CEntranceGuardServerDlg::RemoveTrayIcon() {
    if (!trayIcon_) return;
    NOTIFYICONDATAW nid = TrayRecord();
    Shell_NotifyIconW(NIM_DELETE, &nid);
    trayIcon_ = false;
}

void CEntranceGuardServerDlg::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        PostMessage(WM_COMMAND, ID_TRAY_CONFIG, 0);
        return;
    }
    if (mouseMessage != WM_RBUTTONUP) return;
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(kTrayMenuResource));
    if (!menu) return;
    CLanguage* lang = CLanguage::instance();
    if (lang->IsLanguageLoaded())
        lang->TranslateSubMenu(menu, L"129", L"");
    else
        lang->LoadMenuText(menu);
    POINT at{};
    GetCursorPos(&at);
    SetForegroundWindow(m_hWnd);
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

void CEntranceGuardServerDlg::OnConfig() {
    // The dialog needs somebody to see it; headless it is not made.
    if (!TheServerApp().hasDisplay || exiting_) return;
    if (config_.m_hWnd) config_.DestroyWindow();
    if (!config_.Create(CServerConfig::IDD, this)) {
        WriteLog("The configuration dialog could not be made");
        return;
    }
    config_.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    config_.ShowWindow(SW_SHOW);
}

// ---- companion programs ---------------------------------------------------------------------------

void CEntranceGuardServerDlg::StartGuardian() { StartWatchdog(SelfPath(), kdx::WideToUtf8(GetWindowText().str())); }

void CEntranceGuardServerDlg::OnStorageService() {
    StartUploadReceiver(TheServerApp().settings.recordServerTitle, "KDXRecordServer");
}

// ---- exit sequence ------------------------------------------------------------------------------

void CEntranceGuardServerDlg::OnExit(bool ask) {
    if (exiting_) return;
    if (config_.m_hWnd) {
        config_.SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        config_.ShowWindow(SW_HIDE);
    }
    // A signal is not asked about, nor is anything headless (nobody could
    // answer); the tray's Exit on a display is.
    if (ask && TheServerApp().hasDisplay) {
        const std::wstring& text = CLanguage::instance()->TranslateString(kStrConfirmExit);
        if (MessageBox(text.c_str(), TheServerApp().settings.instanceName.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) !=
            IDOK)
            return;
    }
    exiting_ = true;
    CloseServerMessages();
    runtime_.BeginStop();  // the report thread and the device work
    SetStatus(CLanguage::instance()->TranslateString(kStrClosing));
    ShowWindow(SW_SHOW);
    UpdateWindow(m_hWnd);
    RemoveTrayIcon();
    if (config_.m_hWnd) config_.DestroyWindow();
    runtime_.Stop();  // devices, listener, library, e-mail addresses, sessions
    NotifyGuardianQuit();
    SetExitWindow(nullptr);
    CDialog::EndDialog(kIdCancel);
}

void CEntranceGuardServerDlg::NotifyGuardianQuit() { NotifyWatchdogQuit(); }
