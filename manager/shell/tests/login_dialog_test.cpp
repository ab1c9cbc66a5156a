// The login dialog driven in-process on the headless display: automatic
// login and when it may run, what a login writes and what a refusal leaves,
// the local server start, over-long names and passwords, and the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "manager/app/ClientApp.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/RememberMe.h"
#include "manager/app/ServerLoginDlg.h"
#include "manager/app/SmallDialogs.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/headless.h"

namespace {

// One dialog run's outside effects, filled by the hooks that TestLogin::Run installs. Each
// TestLogin has its own, so the counts start at zero, and the vectors keep the order of the calls.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> logins;  // user, password
    std::vector<std::wstring> messages;
    std::vector<int> reported;
    int serverStarts = 0;
    int loggedIn = 0;
};

// A dialog whose outside effects are recorded. answer decides each login.
struct TestLogin {
    TempDir dir;
    Recorded rec;
    // Stands in for the server's reply: the return value is the login's result and res its text.
    // The default, 0 with "invalid pin", is a refusal; tests replace it with 1 and "ok" for a
    // success, or a negative code with an empty res for a failure that gets reported.
    std::function<int(std::string&)> answer = [](std::string& res) {
        res = "invalid pin";
        return 0;
    };
    // Read when the dialog asks, not when Run starts, so a test sets it before calling Run.
    bool serverRunning = true;

    std::wstring config() const { return kdx::Utf8ToWide((dir.path / "config.ini").string()); }
    std::string key() const { return (dir.path / "client.key").string(); }
    std::string text() const { return readAll(dir.path / "config.ini"); }

    // Replaces the whole config file, so settings from an earlier call don't linger. The stream is
    // a temporary that closes at the end of its statement, which puts the text on disk before a
    // following Run or text() reads it.
    void Write(const std::string& user, int autoLogin, int rememberMe, const std::wstring& password = L"",
               const std::string& addr = "127.0.0.1") {
        // Sealed with the key file that Run also hands to the dialog; with another key the dialog
        // could not be expected to recover the password.
        const std::string stored = kdx::WideToUtf8(SealRememberedPassword(password, key()));
        std::ofstream(dir.path / "config.ini")
            << "[REMEMBERME]\r\nuser=" << user << "\r\npassword=" << stored << "\r\nauto login=" << autoLogin
            << "\r\nremember me=" << rememberMe << "\r\nserver addr=" << addr << "\r\nserver port=5000\r\n";
    }

    // Runs the dialog; drive() is called once it is up, and every message
    // box is answered by ending the dialog with Exit unless keepOpen.
    INT_PTR Run(int allowAutoLogin, std::function<void(CServerLoginDlg&)> drive, bool endOnMessage = true) {
        // The hooks capture this local dialog and the fixture by reference. That holds because
        // DoModal returns only once the dialog has ended, so everything in rec is complete when
        // Run returns.
        CServerLoginDlg dlg(nullptr, allowAutoLogin);
        dlg.configPath = config();
        dlg.keyPath = key();
        dlg.hooks.login = [this](const std::string& u, const std::string& p, std::string& res) {
            rec.logins.emplace_back(u, p);
            return answer(res);
        };
        dlg.hooks.message = [this, &dlg, endOnMessage](const std::wstring& text) {
            rec.messages.push_back(text);
            // Posted rather than sent, so the dialog ends only after this hook has returned to the
            // code that raised the message. A refused login leaves the dialog open, and without
            // this DoModal would not return unless drive ends it.
            if (endOnMessage) dlg.PostMessage(WM_COMMAND, IDCANCEL);
        };
        dlg.hooks.reportError = [this](int code) { rec.reported.push_back(code); };
        dlg.hooks.localServerRunning = [this] { return serverRunning; };
        dlg.hooks.startLocalServer = [this] { ++rec.serverStarts; };
        dlg.hooks.loggedIn = [this] { ++rec.loggedIn; };
        dlg.hooks.afterInit = std::move(drive);
        return dlg.DoModal();
    }
};

void SetItem(CServerLoginDlg& d, int id, const std::wstring& text) { ::SetDlgItemTextW(d.m_hWnd, id, text.c_str()); }

TEST(LoginDialog, AutomaticLoginRunsOnlyAtStartUpAndARefusalWritesNothing) {
    // "auto login" 1 with "remember me" 0: the login runs at once with an
    // empty password, the server refuses, the dialog stays open.
    TestLogin t;
    t.Write("oper1", 1, 0);
    // Kept to compare the file byte for byte after the refusal, which catches a changed switch as
    // well as a changed password.
    const std::string before = t.text();
    EXPECT_EQ(t.Run(1, nullptr), IDCANCEL);
    ASSERT_EQ(t.rec.logins.size(), 1u);
    EXPECT_EQ(t.rec.logins[0], std::make_pair(std::string("oper1"), std::string()));
    ASSERT_EQ(t.rec.messages.size(), 1u);
    EXPECT_EQ(t.rec.messages[0], L"The password is wrong.");
    EXPECT_EQ(t.rec.loggedIn, 0);
    EXPECT_EQ(t.text(), before);

    // The frame's re-login (2) never logs in by itself.
    TestLogin again;
    // Both switches are on and a password is stored, so only the argument 2 can hold the login
    // back.
    again.Write("oper1", 1, 1, L"Secret12");
    // With no login there is no message to end the dialog, so drive has to post the cancel itself.
    EXPECT_EQ(again.Run(2, [](CServerLoginDlg& d) { d.PostMessage(WM_COMMAND, IDCANCEL); }), IDCANCEL);
    EXPECT_TRUE(again.rec.logins.empty());
}

TEST(LoginDialog, RememberedPasswordIsOfferedAndTurningRememberOffRemovesIt) {
    TestLogin t;
    t.Write("oper1", 0, 1, L"Secret12");
    t.answer = [](std::string& res) {
        res = "ok";
        return 1;
    };
    std::wstring shown;
    // The password field is read inside drive, since the window is gone once Run returns. The
    // toggle is switched before the login command is posted, so the login sees remember as off.
    EXPECT_EQ(t.Run(1,
                    [&](CServerLoginDlg& d) {
                        wchar_t text[64] = {};
                        ::GetDlgItemTextW(d.m_hWnd, IDC_LOGIN_PASSWORD, text, 64);
                        shown = text;
                        d.rememberToggle.SetCheck(0);
                        d.PostMessage(WM_COMMAND, IDC_LOGIN_BUTTON);
                    }),
              IDOK);
    EXPECT_EQ(shown, L"Secret12");
    ASSERT_EQ(t.rec.logins.size(), 1u);
    EXPECT_EQ(t.rec.logins[0].second, "Secret12");
    EXPECT_EQ(t.rec.loggedIn, 1);
    const std::string text = t.text();
    // The line end directly after the equals sign matches only an empty value.
    EXPECT_NE(text.find("password=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("remember me=0"), std::string::npos) << text;
    // The password stays available in memory for the running program although the file no longer
    // holds it.
    EXPECT_EQ(LastLoginPassword(), L"Secret12");

    // Logging in with remember on keeps the password sealed in the file.
    TestLogin on;
    // Starts with no password and both switches off, so whatever is read back below was written by
    // this login.
    on.Write("oper1", 0, 0);
    on.answer = t.answer;
    EXPECT_EQ(on.Run(1,
                     [](CServerLoginDlg& d) {
                         SetItem(d, IDC_LOGIN_PASSWORD, L"Other123");
                         d.rememberToggle.SetCheck(1);
                         d.autoToggle.SetCheck(1);
                         d.PostMessage(WM_COMMAND, IDOK);  // Enter logs in too
                     }),
              IDOK);
    const RememberMeValues back = ReadRememberMe(on.config(), on.key());
    EXPECT_EQ(back.password, L"Other123");
    EXPECT_EQ(back.autoLogin, 1);
    // The readable password must not occur anywhere in the file, while ReadRememberMe above
    // recovers it with the key.
    EXPECT_EQ(on.text().find("Other123"), std::string::npos);
}

// Automatic login is on, so each case logs in without being driven, and the default refusal then
// closes the dialog. The login is tried once whether or not a server was started.
TEST(LoginDialog, LocalServerIsStartedOnlyForTheExactLoopbackAddressWithoutAWindow) {
    struct Case {
        const char* addr;
        bool running;
        int starts;
    } cases[] = {{"127.0.0.1", false, 1}, {"127.0.0.1", true, 0}, {"localhost", false, 0}, {"127.0.0.2", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        TestLogin t;
        t.Write("oper1", 1, 0, L"", c.addr);
        t.serverRunning = c.running;
        t.Run(1, nullptr);
        EXPECT_EQ(t.rec.serverStarts, c.starts);
        EXPECT_EQ(t.rec.logins.size(), 1u);
    }
}

// Runs both sides of each limit: with extra 0, 31 and 63 characters arrive whole; with extra 1, 32
// and 64 arrive as empty strings, and the login is still attempted. The letters are ASCII, so
// characters and bytes count the same.
TEST(LoginDialog, OverlongTextsAreSentEmptyAndFailuresReportTheirCode) {
    // A name of more than 31 bytes and a password of more than 63 go empty.
    for (size_t extra : {0u, 1u}) {
        TestLogin t;
        t.Write("oper1", 0, 0);
        t.answer = [](std::string& res) {
            res.clear();
            return -10;
        };
        t.Run(1, [extra](CServerLoginDlg& d) {
            SetItem(d, IDC_LOGIN_USER, std::wstring(31 + extra, L'u'));
            SetItem(d, IDC_LOGIN_PASSWORD, std::wstring(63 + extra, L'p'));
            d.PostMessage(WM_COMMAND, IDC_LOGIN_BUTTON);
        });
        ASSERT_EQ(t.rec.logins.size(), 1u);
        EXPECT_EQ(t.rec.logins[0].first.size(), extra ? 0u : 31u);
        EXPECT_EQ(t.rec.logins[0].second.size(), extra ? 0u : 63u);
        EXPECT_EQ(t.rec.reported, std::vector<int>{-10});
        // After the report, the generic message names the four fields.
        ASSERT_EQ(t.rec.messages.size(), 1u);
        EXPECT_EQ(t.rec.messages[0], L"The login failed. Please check: 用户名,密码,服务器地址,端口");
        EXPECT_EQ(t.rec.loggedIn, 0);
    }
}

}  // namespace

namespace {

// A missing or empty entry falls back to the built-in name, and a longer one is cut: 200 letters
// come back as 126.
TEST(ClientApp, ConfiguredNameOfTheInstanceAndTitle) {
    TempDir dir;
    const std::wstring config = kdx::Utf8ToWide((dir.path / "config.ini").string());
    struct Case {
        const char* ini;
        std::wstring name;
    } cases[] = {
        {"", L"KDXManager"},
        {"[STRING]\r\nKDXManager=\r\n", L"KDXManager"},
        {"[STRING]\r\nKDXManager=Site B\r\n", L"Site B"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.path / "config.ini") << c.ini;
        EXPECT_EQ(CEntranceGuardClientApp::ConfiguredAppName(config), c.name) << c.ini;
    }
    std::ofstream(dir.path / "config.ini") << "[STRING]\r\nKDXManager=" << std::string(200, 'n') << "\r\n";
    EXPECT_EQ(CEntranceGuardClientApp::ConfiguredAppName(config).size(), 126u);
}

}  // namespace

namespace {

// The box is a window that outlives the call showing it, so Pump has to run its pending messages
// before the test looks for it.
TEST(ErrorBox, IsMadeOnceAndKeepsItsPlaceUnlessGivenOne) {
    const POINT at{40, 50};
    const SIZE size{300, 160};
    ShowErrorBox(L"first notice", &at, &size);
    uitest::Pump();
    HWND box = uitest::FindShown(L"KDXManager", L"#32770");
    ASSERT_NE(box, nullptr);
    wchar_t text[64] = {};
    ::GetDlgItemTextW(box, IDC_ERROR_TEXT, text, 64);
    EXPECT_STREQ(text, L"first notice");
    RECT r{};
    ::GetWindowRect(box, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right - r.left, 300);

    // A second notice reuses the window; no position or size keeps the last.
    ShowErrorBox(L"second notice", nullptr, nullptr);
    uitest::Pump();
    EXPECT_EQ(uitest::FindShown(L"KDXManager", L"#32770"), box);
    ::GetDlgItemTextW(box, IDC_ERROR_TEXT, text, 64);
    EXPECT_STREQ(text, L"second notice");
    ::GetWindowRect(box, &r);
    // Still the top given with the first notice, as the second passed no position.
    EXPECT_EQ(r.top, 50);
    // One byte per part, highest first: 0x01020304 gives 1, 2, 3, 4.
    EXPECT_EQ(CAboutDlg::VersionText(0x01020304u), CString(L"V1.2.3.4"));
    // Destroys the shared window, so the old handle is no longer valid and no notice is left
    // showing for later tests.
    CloseErrorBox();
    EXPECT_FALSE(::IsWindow(box));
}

}  // namespace
