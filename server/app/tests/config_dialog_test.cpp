// The configuration dialog on the headless display, driven as an operator
// would: texts typed into its controls, OK pressed, the message boxes it
// shows answered from a timer while they run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/tip/RectangleTip.h"
#include "platform/ui/tests/private_runtime.h"  // a runtime folder of this process
#include "platform/ui/winuser_controls.h"
#include "server/app/ListenConfig.h"
#include "server/app/ServerConfig.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"

namespace {
// Each test opens the real configuration dialog over an in-memory database and a temporary config
// folder, edits its controls through window messages, and compares the database, the settings in
// force and the restart count afterwards. Pressing OK blocks while a message box is up, so a
// BoxAnswerer has to exist before the press; its timer runs inside the box's own message loop,
// notes what is on screen and answers. The caption below ties the two together: the dialog is
// given it for its boxes, and the answerer finds them by it.
constexpr wchar_t kCaption[] = L"KDXServer config test";

// Answers the next message box of this thread: records its texts and what
// the tip looked like while it was up, then presses `answer`.
struct BoxAnswerer {
    // A timer callback without a window gets no pointer of ours, so the live answerer is reached
    // through this static. Two must not overlap: the destructor of either clears it for both.
    static inline BoxAnswerer* current = nullptr;
    int answer = IDOK;
    std::vector<std::wstring> texts;
    int boxes = 0;
    bool tipShown = false;
    RECT tipRect{};
    CRectangleTipCtrl* tip = nullptr;
    UINT_PTR timer = 0;

    // The timer belongs to the thread, not to a window, so whichever message loop runs next on
    // this thread delivers its ticks, the box's included.
    explicit BoxAnswerer(CRectangleTipCtrl* t) : tip(t) {
        current = this;
        timer = SetTimer(nullptr, 0, 30, &BoxAnswerer::Tick);
    }
    ~BoxAnswerer() {
        KillTimer(nullptr, timer);
        current = nullptr;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        BoxAnswerer* self = current;
        if (!self) return;
        HWND box = FindWindowW(L"#32770", kCaption);
        // A tick that comes before the box is visible does nothing; the next one, 30 ms later,
        // looks again.
        if (!box || !IsWindowVisible(box)) return;
        ++self->boxes;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM p) {
                wchar_t text[512] = {};
                GetWindowTextW(child, text, 512);
                reinterpret_cast<BoxAnswerer*>(p)->texts.push_back(text);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(self));
        // The tip has to be measured before the answer is posted, because it is hidden once the
        // message is over.
        if (self->tip && self->tip->Window() && self->tip->Window()->m_hWnd) {
            self->tipShown = IsWindowVisible(self->tip->Window()->m_hWnd);
            GetWindowRect(self->tip->Window()->m_hWnd, &self->tipRect);
        }
        // Posted, not sent: Tick returns first, and the box then closes from its own loop.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(self->answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, self->answer)));
    }
    bool Said(const std::wstring& part) const {
        for (const auto& t : texts)
            if (t.find(part) != std::wstring::npos) return true;
        return false;
    }
};

class ConfigDialog : public ::testing::Test {
protected:
    // The database row takes its values from the schema defaults at creation, so they are set
    // before CreateSchema and put back right after, lest they reach later databases of this
    // process.
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-config-dialog-XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        ASSERT_TRUE(DbOpen(db_, BuildConnectionString(L":memory:")));
        SchemaDefaults d;
        d.listenIp = "127.0.0.1";
        d.listenPort = 6000;
        d.transPerChannel = 7;
        SetSchemaDefaults(d);
        ASSERT_TRUE(CreateSchema(db_, DbFile::kSystemData));
        SetSchemaDefaults({});
        ASSERT_EQ(LoadNetworkCfg(db_, inForce_), 1);

        CServerConfig::Context c;
        // The context points into the fixture, so inForce_, db_ and tip_ must outlive the dialog;
        // TearDown therefore drops the dialog first.
        c.inForce = &inForce_;
        c.db = &db_;
        c.tip = &tip_;
        c.programPath = L"/opt/kdx/KDXServer";
        c.caption = kCaption;
        c.restartListener = [this] { ++restarts_; };
        // A fixed address keeps the list the same on every machine.
        c.ownAddresses = [] { return std::vector<std::wstring>{L"192.168.1.5"}; };
        dlg_ = std::make_unique<CServerConfig>(c);
        ASSERT_TRUE(dlg_->Create(CServerConfig::IDD, nullptr));
        dlg_->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        dlg_.reset();
        std::filesystem::remove_all(home_);
    }

    HWND Item(int id) { return GetDlgItem(dlg_->m_hWnd, id); }
    std::wstring Text(int id) {
        wchar_t buf[256] = {};
        GetWindowTextW(Item(id), buf, 256);
        return buf;
    }
    void Set(int id, const wchar_t* text) { SetWindowTextW(Item(id), text); }
    // Sent to the dialog itself, so a disabled OK button does not hold it back. It returns only
    // when the handler is done, after any box has been answered.
    void PressOk() {
        SendMessageW(dlg_->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDOK)));
    }
    ListenSettings Stored() {
        ListenSettings s;
        EXPECT_EQ(LoadNetworkCfg(db_, s), 1);
        return s;
    }

    std::string home_;
    CAdoDatabase db_;
    ListenSettings inForce_;
    CRectangleTipCtrl tip_;
    int restarts_ = 0;
    std::unique_ptr<CServerConfig> dlg_;
};

TEST_F(ConfigDialog, OpensWithTheSettingsInForceAndOkDisabled) {
    EXPECT_EQ(Text(CServerConfig::IDC_PORT), L"6000");
    EXPECT_EQ(Text(CServerConfig::IDC_LIMIT), L"7");
    HWND list = Item(CServerConfig::IDC_LISTEN_IP);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    const wchar_t* expected[] = {L"127.0.0.1", L"192.168.1.5"};
    for (int i = 0; i < 2; ++i) {
        wchar_t buf[64] = {};
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        EXPECT_STREQ(buf, expected[i]);
    }
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(Item(CServerConfig::IDC_AUTOSTART), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Item(IDOK)));

    // Any edit enables OK; letters in the limit put the previous value back.
    Set(CServerConfig::IDC_LIMIT, L"1x");
    EXPECT_EQ(Text(CServerConfig::IDC_LIMIT), L"7");
    EXPECT_TRUE(IsWindowEnabled(Item(IDOK)));
}

TEST_F(ConfigDialog, PortOutOfRangeIsRefusedWithTheTipAroundTheField) {
    // One below the lowest port 554, one above the highest 65535, a letter among digits, and
    // nothing at all.
    for (const wchar_t* bad : {L"553", L"65536", L"5a00", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(bad)));
        Set(CServerConfig::IDC_PORT, bad);
        BoxAnswerer answer(&tip_);
        PressOk();
        EXPECT_EQ(answer.boxes, 1);
        EXPECT_TRUE(answer.Said(L"554")) << "the range is named";
        EXPECT_TRUE(answer.tipShown);
        RECT edit{};
        GetWindowRect(Item(CServerConfig::IDC_PORT), &edit);
        // The tip frames the field with 2 pixels to spare: a field whose left edge is at 100 has
        // the tip start at 98.
        EXPECT_EQ(answer.tipRect.left, edit.left - 2);
        EXPECT_EQ(answer.tipRect.bottom, edit.bottom + 2);
        EXPECT_FALSE(IsWindowVisible(tip_.Window()->m_hWnd)) << "hidden after the message";
        EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd)) << "the dialog stays open";
    }
    EXPECT_EQ(Stored().port, 6000);
    EXPECT_EQ(restarts_, 0);
}

TEST_F(ConfigDialog, ChangedSettingsAreStoredAndTheListenerRestartsWhenAgreed) {
    Set(CServerConfig::IDC_PORT, L"6100");
    Set(CServerConfig::IDC_LIMIT, L"51");
    // Entry 1 is the address from ownAddresses; entry 0 is the one in force.
    SendMessageW(Item(CServerConfig::IDC_LISTEN_IP), CB_SETCURSEL, 1, 0);
    SendMessageW(Item(CServerConfig::IDC_AUTOSTART), BM_SETCHECK, BST_CHECKED, 0);
    {
        // The inner block ends this answerer before the next is made.
        BoxAnswerer answer(&tip_);
        answer.answer = IDOK;
        PressOk();
        EXPECT_EQ(answer.boxes, 1);  // the restart question
    }
    EXPECT_EQ(restarts_, 1);
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    const ListenSettings s = Stored();
    EXPECT_EQ(s.ip, L"192.168.1.5");
    EXPECT_EQ(s.port, 6100);
    EXPECT_EQ(s.transPerChannel, 10);  // 51 becomes 10
    // The dialog writes through the context pointer, so the settings in force change along with
    // the stored ones.
    EXPECT_EQ(inForce_.port, 6100);
    EXPECT_TRUE(IsAutostartSet(L"/opt/kdx/KDXServer"));

    // Made again, as the configuration command does: a change refused at the
    // question is stored all the same.
    dlg_->DestroyWindow();
    ASSERT_TRUE(dlg_->Create(CServerConfig::IDD, nullptr));
    EXPECT_EQ(SendMessageW(Item(CServerConfig::IDC_AUTOSTART), BM_GETCHECK, 0, 0), BST_CHECKED);
    Set(CServerConfig::IDC_PORT, L"6200");
    {
        BoxAnswerer answer(&tip_);
        answer.answer = IDCANCEL;
        PressOk();
        EXPECT_EQ(answer.boxes, 1);
    }
    // The count runs on through the whole test: still the one restart agreed to above.
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(Stored().port, 6200);

    // Nothing changed: stored again, no question, no restart.
    dlg_->DestroyWindow();
    ASSERT_TRUE(dlg_->Create(CServerConfig::IDD, nullptr));
    {
        // No box is expected, but should one appear it is answered with the default IDOK, so the
        // test fails on the count instead of hanging.
        BoxAnswerer answer(&tip_);
        PressOk();
        EXPECT_EQ(answer.boxes, 0);
    }
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(Stored().port, 6200);
}
}  // namespace
