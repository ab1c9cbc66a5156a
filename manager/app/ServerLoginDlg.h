#pragma once
// CServerLoginDlg: the borderless, skinned login dialog (resource 130). It
// asks for the server address and port, the operator name and password,
// offers to remember the password and to log in automatically, starts a
// local KDXServer first when the address is 127.0.0.1 and none runs, logs in
// through the proxy and, on success, starts the event subscription and saves
// the values in section "REMEMBERME" of Data\config.ini. A refused or failed
// login leaves the file as it was and the dialog open.
#include <functional>
#include <string>

#include "manager/shell/ImageBtn.h"
#include "manager/shell/RememberMe.h"
#include "platform/mfc/afxwin.h"

class CEntranceGuardServer;

class CServerLoginDlg : public CDialog {
public:
    // allowAutoLogin 1 lets a remembered automatic login start by itself
    // (the start-up); any other value does not (the frame's re-login).
    CServerLoginDlg(CWnd* parent, int allowAutoLogin);
    ~CServerLoginDlg() override;

    // What the dialog does outside itself; the defaults are the program's
    // (tests replace them).
    struct Hooks {
        // The proxy's login: 1, 0 refused, a negative ManagerResult.
        std::function<int(const std::string& user, const std::string& password, std::string& res)> login;
        // A message to the operator (a message box by default).
        std::function<void(const std::wstring& text)> message;
        // A failed call's report (ReportServerError by default).
        std::function<void(int code)> reportError;
        // Whether a local server's window exists, and starting one.
        std::function<bool()> localServerRunning;
        std::function<void()> startLocalServer;
        // After a successful login (the event subscription by default).
        std::function<void()> loggedIn;
        // Called last in OnInitDialog when set (tests drive the dialog from it).
        std::function<void(CServerLoginDlg&)> afterInit;
    };
    Hooks hooks;
    std::wstring configPath;
    std::string keyPath;

    // What the operator entered, as used by the last login.
    CString m_user, m_password, m_server;
    int m_port = 5000;
    int m_autoLogin = 0;
    int m_rememberMe = 0;
    // How many logins ran, and whether a local server was started.
    int loginAttempts = 0;
    bool startedLocalServer = false;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter anywhere in the dialog logs in.
    void OnOK() override;
    void OnLogin();

    CColorCheckBox autoToggle, rememberToggle;
    CImageBtn loginButton, exitButton;

protected:
    LRESULT OnNcHitTest(CPoint point);
    void OnPaint();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void DefaultHooks();

    int allowAutoLogin_;
    // The keys of the last accepted login's proof, kept for the next start
    // when the password is remembered.
    LoginProofKeys usedKeys_;
    bool keysKept_ = false;  // the last login's proof came from them
    HBITMAP background_ = nullptr;
    ZBPicture logo_, title_;
};

// What the start-up and the frame's re-login call: a login dialog made for the
// proxy's endpoint; IDOK after a successful login.
INT_PTR RunLoginDialog(CWnd* parent, int allowAutoLogin);
// The password last entered in a successful login dialog (for the factory
// password check of the start-up), in memory only.
const std::wstring& LastLoginPassword();
