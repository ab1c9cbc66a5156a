// Sections: set-up / login / drawing / running the dialog
#include "manager/app/ServerLoginDlg.h"

#include <chrono>
#include <thread>

#include "ZBFC/ZBApp.h"
#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "socket/NQSockwire.h"

namespace {
// COLORREF holds its bytes as blue, green, red from the top, so 0xCC9535 is red 0x35, green 0x95,
// blue 0xCC: a blue.
constexpr COLORREF kButtonFill = 0xCC9535;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kButtonBorder = 0x7F7F7F;
constexpr size_t kMaxUserBytes = 31;
constexpr size_t kMaxPasswordBytes = 63;

// Written only after an accepted login and read through LastLoginPassword; it outlives the dialog,
// which is gone when the caller asks.
std::wstring g_lastPassword;

// Whether a process of this user holds the single-instance lock of that name.
bool NamedLockHeld(const wchar_t* name) {
    // CreateMutexW also returns a handle when the mutex already exists, and only the last error
    // tells the two cases apart, so it is read before CloseHandle can change it. Closing the
    // handle keeps this probe from holding the lock itself.
    HANDLE lock = CreateMutexW(nullptr, FALSE, name);
    const bool held = lock && GetLastError() == ERROR_ALREADY_EXISTS;
    if (lock) CloseHandle(lock);
    return held;
}

// Whether something listens on the port of this machine's loopback address.
bool LocalPortAnswers(int port) {
    CNQSockwire probe(false);
    return probe.Create("127.0.0.1", port, 1000, 1000, 1000) == 1 && probe.Connect() == 1;
}
}  // namespace

// IDCANCEL has no entry, so the exit button ends in CDialog's own cancel handling. The login
// button's entry also serves the WM_COMMAND that OnInitDialog posts for an automatic login.
BEGIN_MESSAGE_MAP(CServerLoginDlg, CDialog)
ON_WM_NCHITTEST()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_COMMAND(IDC_LOGIN_BUTTON, &CServerLoginDlg::OnLogin)
END_MESSAGE_MAP()

// ---- set-up ----------------------------------------------------------------------------------

CServerLoginDlg::CServerLoginDlg(CWnd* parent, int allowAutoLogin)
    : CDialog(IDD_SERVER_LOGIN, parent), allowAutoLogin_(allowAutoLogin) {
    (void)parent;  // the dialog is top-level whatever the caller gives
    // The default hooks read both paths through this when they are called, not when they are made,
    // so a path replaced after construction still takes effect.
    configPath = ClientConfigPath();
    keyPath = ClientKeyPath();
    DefaultHooks();
}

CServerLoginDlg::~CServerLoginDlg() {
    if (background_) DeleteObject(background_);
}

void CServerLoginDlg::DefaultHooks() {
    // The remembered password's keys spare the login their derivation.
    hooks.login = [this](const std::string& user, const std::string& password, std::string& res) {
        // A negative result takes OnLogin through reportError, then to the general failure
        // message.
        if (!g_pEntranceGuardServer) return -10;
        // keys may point to cached, so cached has to live until Login returns. The pointer is set
        // only when remembered keys could be read for this very user and password.
        LoginProofKeys cached;
        CEntranceGuardServer::LoginKeys keys;
        if (ReadRememberedLoginKeys(configPath, keyPath, user, password, cached)) keys.cached = &cached;
        const int r = g_pEntranceGuardServer->Login(user, password, res, &keys);
        // The keys wait in usedKeys_ until OnLogin has saved the other login values. keysKept_ is
        // set anew by each call, so a failed attempt does not inherit the note in the log.
        if (r == 1) usedKeys_ = std::move(keys.used);
        keysKept_ = r == 1 && keys.fromCache;
        return r;
    };
    hooks.message = [this](const std::wstring& text) { MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", MB_OK); };
    hooks.reportError = [](int code) { ReportServerError(code); };
    // A running server counts with or without a window: one started headless
    // shows none, but holds its single-instance lock, and one of another
    // session (its own runtime folder, so neither its lock nor its windows
    // are seen here) answers on the port.
    hooks.localServerRunning = [this] {
        wchar_t title[128] = {};
        GetPrivateProfileStringW(L"KDXServer", L"window text", L"", title, 128, configPath.c_str());
        // The three checks run in turn and the first hit decides, so the port is tried only when
        // neither window nor lock was found. An empty setting falls back to "KDXServer".
        if (FindWindowW(nullptr, title[0] ? title : L"KDXServer") != nullptr) return true;
        wchar_t name[128] = {};
        GetPrivateProfileStringW(L"STRING", L"KDXServer", L"", name, 128, configPath.c_str());
        if (NamedLockHeld(name[0] ? name : L"KDXServer")) return true;
        // The range is checked before the probe: port 0 or 65536 answers false without a
        // connection attempt.
        return m_port > 0 && m_port < 65536 && LocalPortAnswers(m_port);
    };
    hooks.startLocalServer = [] {
        const std::string server = kdx::ProgramDir() + "KDXServer.exe";
        // A failed start is only logged; the wait follows either way, and OnLogin then tries the
        // login and reports what comes of it.
        if (kdx::Spawn(server, {server}) < 0) WriteLog("The local KDXServer could not be started");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    };
    hooks.loggedIn = [] {
        // A session of the factory password gets no events (the server refuses
        // its subscription); the session after the change subscribes.
        if (g_pEntranceGuardServer && !g_pEntranceGuardServer->PasswordChangeRequired())
            g_pEntranceGuardServer->StartEventSubscription();
    };
}

// UpdateData(TRUE) runs this to fill the members from the controls, UpdateData(FALSE) to show the
// members. Text in the port field that is no number makes UpdateData(TRUE) fail, which stops
// OnLogin at its first line.
void CServerLoginDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LOGIN_USER, m_user);
    DDX_Text(dx, IDC_LOGIN_PASSWORD, m_password);
    DDX_Text(dx, IDC_LOGIN_SERVER, m_server);
    DDX_Text(dx, IDC_LOGIN_PORT, m_port);
}

BOOL CServerLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_SERVER_LOGIN);
    // No caption bar on the picture, but the window list and the task bar
    // name it; the main window alone is called "KDXManager".
    const std::wstring login = CLanguage::instance()->TranslateString(157);
    SetWindowTextW(m_hWnd, (L"KDXManager - " + (login.empty() ? std::wstring(L"Log in") : login)).c_str());

    // The window takes the background's size (times the display scale); the
    // controls keep their place relative to the bottom centre.
    background_ = LoadSkinBackground();
    if (background_) {
        BITMAP bm{};
        GetObjectW(background_, sizeof bm, &bm);
        const int width = static_cast<int>(bm.bmWidth * ZBApp::_dpiScale);
        const int height = static_cast<int>(bm.bmHeight * ZBApp::_dpiScale);
        CRect was;
        // The old client size must be taken before SetWindowPos changes it. Growing from 400 x 300
        // to 600 x 500 gives dx = 100 and dy = 200: each control moves by half the added width and
        // the whole added height.
        GetClientRect(&was);
        const int dx = (width - was.Width()) / 2, dy = height - was.Height();
        SetWindowPos(HWND_TOPMOST, 0, 0, width, height, SWP_NOMOVE);
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            ::GetWindowRect(child, &r);
            // GetWindowRect answers in screen coordinates, while a child is placed in its parent's
            // client coordinates. Only left and top are converted, as SWP_NOSIZE ignores the size.
            POINT topLeft{r.left, r.top};
            ::ScreenToClient(m_hWnd, &topLeft);
            r.left = topLeft.x;
            r.top = topLeft.y;
            ::SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        CenterWindow();
    }
    const std::wstring logo = GetSkinImagePath(103), title = GetSkinImagePath(128);
    if (!logo.empty()) logo_.Load(logo.c_str());
    if (!title.empty()) title_.Load(title.c_str());

    // The controls must be attached to their objects before SetCheck and SetFocus below can reach
    // them.
    autoToggle.SubclassDlgItem(IDC_LOGIN_AUTO, this);
    rememberToggle.SubclassDlgItem(IDC_LOGIN_REMEMBER, this);
    for (CColorCheckBox* toggle : {&autoToggle, &rememberToggle}) {
        const std::wstring on = GetSkinImagePath(105), off = GetSkinImagePath(104);
        toggle->SetImages(on.c_str(), off.c_str());
        toggle->m_textColor = kWhite;
    }
    loginButton.SubclassDlgItem(IDC_LOGIN_BUTTON, this);
    exitButton.SubclassDlgItem(IDCANCEL, this);
    for (CImageBtn* button : {&loginButton, &exitButton}) {
        button->m_backColor = kButtonFill;
        button->m_textColor = kWhite;
        button->m_borderColor = kButtonBorder;
    }

    const RememberMeValues v = ReadRememberMe(configPath, keyPath);
    m_user = v.user.c_str();
    m_password = v.password.c_str();
    m_server = v.serverAddr.c_str();
    m_port = v.serverPort;
    m_autoLogin = v.autoLogin;
    m_rememberMe = v.rememberMe;
    // Only the value 1 ticks a box; any other stored number leaves it clear.
    autoToggle.SetCheck(m_autoLogin == 1);
    rememberToggle.SetCheck(m_rememberMe == 1);
    UpdateData(FALSE);
    // Posted rather than called, so the login runs from the modal loop after this method has
    // returned, by the same route as a click. Both the saved choice and the caller's permission
    // are needed.
    if (m_autoLogin == 1 && allowAutoLogin_ == 1) PostMessage(WM_COMMAND, IDC_LOGIN_BUTTON, 0);
    loginButton.SetFocus();
    if (hooks.afterInit) hooks.afterInit(*this);
    // FALSE keeps the focus just given to the login button; TRUE would let the dialog manager set
    // its own.
    return FALSE;
}

// ---- login -------------------------------------------------------------------------------------

void CServerLoginDlg::OnOK() { OnLogin(); }

// Takes the entries, starts a local server if needed, calls hooks.login and sorts the answer:
// success saves the values and ends the dialog, every other outcome shows a message and leaves it
// open for another try.
void CServerLoginDlg::OnLogin() {
    if (!UpdateData(TRUE)) return;
    m_autoLogin = autoToggle.GetCheck();
    m_rememberMe = rememberToggle.GetCheck();
    ++loginAttempts;

    // hooks.login receives no address, so host and port must be in the proxy's record before the
    // call.
    if (g_pEntranceGuardServer) {
        DEVICE_UNIT& server = g_pEntranceGuardServer->Server();
        server.User = m_user.GetString();
        server.Password = m_password.GetString();
        server.Host = m_server.GetString();
        server.TransSvrPort = static_cast<uint32_t>(m_port);
    }
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));

    // Only this exact text means the local machine; another name of it never
    // starts a server.
    if (m_server == L"127.0.0.1" && !hooks.localServerRunning()) {
        WriteLog("No local KDXServer runs: starting one");
        startedLocalServer = true;
        hooks.startLocalServer();
    }

    std::string user = kdx::ToNarrow(m_user.GetString());
    std::string password = kdx::ToNarrow(m_password.GetString());
    // An entry over its limit is sent empty, not cut: a name of 32 bytes becomes "". The limits
    // count bytes after the conversion, not characters.
    if (user.size() > kMaxUserBytes) user.clear();
    if (password.size() > kMaxPasswordBytes) password.clear();
    std::string res;
    const int r = hooks.login(user, password, res);
    SetCursor(old);
    // The temporary strings behind these c_str() calls live until the whole statement ends, so
    // WriteLog may read them. The password is left out of the line.
    WriteLog("Login of \"%s\" to %s:%d: %s%s", user.c_str(), kdx::ToNarrow(m_server.GetString()).c_str(), m_port,
             r == 1  ? "ok"
             : r < 0 ? ("failed (" + std::to_string(r) + ")").c_str()
                     : ("refused: " + res).c_str(),
             keysKept_ ? " (the proof from the remembered keys)" : "");
    if (r < 0) hooks.reportError(r);

    if (r == 1 && res == "ok") {
        if (g_pEntranceGuardServer) {
            g_pEntranceGuardServer->Server().User = m_user.GetString();
            g_pEntranceGuardServer->Server().Password = m_password.GetString();
        }
        g_lastPassword = m_password.GetString();
        hooks.loggedIn();
        RememberMeValues v;
        v.user = m_user.GetString();
        v.password = m_password.GetString();
        v.autoLogin = m_autoLogin;
        v.rememberMe = m_rememberMe;
        v.serverAddr = m_server.GetString();
        v.serverPort = m_port;
        // Called whether or not the password is to be remembered, since v carries that choice too.
        // A failed save does not undo the login.
        if (!WriteRememberMe(configPath, keyPath, v)) WriteLog("The login values could not be saved");
        // An empty salt means that the login handed over no keys, as when a replaced hook never
        // sets usedKeys_.
        if (m_rememberMe == 1 && !usedKeys_.salt.empty())
            WriteRememberedLoginKeys(configPath, keyPath, user, password, usedKeys_);
        usedKeys_ = {};
        EndDialog(IDOK);
        return;
    }
    // The server answers a wrong password (and an unknown name) "invalid pin".
    if (res == "invalid auth" || res == "invalid pin") {
        hooks.message(PublicStringOr(kStrWrongPassword, L"The password is wrong."));
        return;
    }
    // Joins the captions as they stand in the dialog, so the message names the fields in the
    // language shown there.
    std::wstring labels;
    for (int id : {IDC_LOGIN_USER_LABEL, IDC_LOGIN_PASSWORD_LABEL, IDC_LOGIN_SERVER_LABEL, IDC_LOGIN_PORT_LABEL}) {
        if (!labels.empty()) labels += L",";
        wchar_t caption[128] = {};
        ::GetDlgItemTextW(m_hWnd, id, caption, 128);
        labels += caption;
    }
    const std::wstring format = PublicStringOr(kStrLoginFailed, L"The login failed. Please check: %ls");
    // The format comes from a language file: only one text argument is
    // accepted, anything else shows the format as it stands.
    std::wstring text = format;
    const size_t at = format.find(L"%s") != std::wstring::npos ? format.find(L"%s") : format.find(L"%ls");
    // A second '%' after the placeholder rules out the substitution. For "Check %ls!" at is 6 and
    // format[7] is 'l', so the rest resumes at 9: "Check ", the labels, "!". With "%s" it would
    // resume at 8.
    if (at != std::wstring::npos && format.find(L'%', at + 1) == std::wstring::npos)
        text = format.substr(0, at) + labels + format.substr(format[at + 1] == L's' ? at + 2 : at + 3);
    hooks.message(text);
}

// ---- drawing --------------------------------------------------------------------------------------

LRESULT CServerLoginDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

void CServerLoginDlg::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (background_) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        // The bitmap is selected only for the copy and the old object put back afterwards: a
        // bitmap still selected into a DC cannot be deleted, which the destructor has to do.
        HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), background_);
        BITMAP bm{};
        GetObjectW(background_, sizeof bm, &bm);
        dc.StretchBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        ::SelectObject(mem.GetSafeHdc(), old);
    } else {
        dc.FillSolidRect(&rc, kButtonFill);
    }
    if (!logo_.IsEmpty()) logo_.Draw(dc.GetSafeHdc(), 10, 25, 0, 0);
    // The title follows the logo's width: a logo 60 wide puts it at x = 75.
    if (!title_.IsEmpty()) title_.Draw(dc.GetSafeHdc(), logo_.GetWidth() + 15, 30, 0, 0);
}

// Labels and button-type controls get no background of their own, so the painted picture shows
// behind their white text. The brush is a stock object and needs no deletion. Edit fields keep the
// default colours.
HBRUSH CServerLoginDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_BTN) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(kWhite);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// ---- running the dialog ---------------------------------------------------------------------------

INT_PTR RunLoginDialog(CWnd* parent, int allowAutoLogin) {
    CServerLoginDlg dlg(parent, allowAutoLogin);
    return dlg.DoModal();
}

// Returns a reference to the stored text, so a later successful login changes what the caller
// sees; it is empty before the first one.
const std::wstring& LastLoginPassword() { return g_lastPassword; }
