// Dialogs from templates on the headless window core: the modal loop and
// its owner, data exchange both ways, refused values, notifications, the
// dialog keyboard with PreTranslateMessage, modeless dialogs and the
// handle maps.
//
// Sections: helpers / the exchange dialog / modal / exchange / keyboard and
//           notifications / modeless and handles / control classes
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/tests/mfc_test_res.h"
#include "platform/ui/input_injection.h"

namespace {

// ---- helpers --------------------------------------------------------------------------------
// The application object: its name captions the prompts.
CWinApp theApp(L"MfcTest");

// Timer ids are per window, and a test may arm both timers on one dialog, so the two values must
// differ.
constexpr UINT_PTR kPromptTimer = 0x7001;
constexpr UINT_PTR kGiveUpTimer = 0x7002;
// Private message the dialog posts to itself during WM_INITDIALOG. Being posted, it waits in the
// queue until a message loop runs.
constexpr UINT kShownMessage = WM_APP + 1;

// Captions of the message boxes the prompt timer closed.
std::vector<std::wstring> g_prompts;

// Walks the top-level windows for a visible one of the dialog class whose owner is the given
// window, and answers null when there is none. A message box has that class too, and the owner
// test keeps the dialog itself from matching.
HWND BoxOwnedBy(HWND owner) {
    struct Search {
        HWND owner, found;
    } search{owner, nullptr};
    // The callback has no captures, so it can convert to a plain function pointer. Its input and
    // result travel through the LPARAM instead.
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (std::wcscmp(cls, L"#32770") == 0 && GetWindow(h, GW_OWNER) == s->owner && IsWindowVisible(h)) {
                s->found = h;
                // FALSE stops the enumeration, so the first match is the answer.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A timer of the dialog that closes its message box once one is up.
void ClosePrompt(HWND dialog, UINT, UINT_PTR, DWORD) {
    // Runs inside the message box's own loop, because the code that opened the box is blocked
    // until it closes. Ticks that come before the box is up do nothing, and the timer goes on
    // until it is killed.
    HWND box = BoxOwnedBy(dialog);
    if (!box) return;
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    g_prompts.emplace_back(caption);
    // Posted, not sent, so this callback returns before the box starts to close.
    PostMessageW(box, WM_CLOSE, 0, 0);
}

// Call this before the step that may raise a prompt, since that step does not return while the box
// is up. It also empties g_prompts, so the list then counts the prompts of one step. The caller
// kills the timer afterwards.
void ArmPromptCloser(HWND dialog) {
    g_prompts.clear();
    SetTimer(dialog, kPromptTimer, 20, ClosePrompt);
}

// Reads the text from the control itself, not from a dialog member. Text beyond 127 characters is
// cut, and the zeroed buffer gives an empty string when nothing is copied.
std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

// ---- the exchange dialog ------------------------------------------------------------------------
struct Values {
    std::wstring name;
    int number;
    UINT count;
    // Holds a button state such as BST_CHECKED.
    int enabled;
    // Zero-based index into the combo box list, -1 for no selection.
    int address;
    // Zero-based position in the radio group, -1 when no button is checked.
    int radio;
};

// A dialog whose hooks let each test act at a fixed point: onInit before the loop, onShown inside
// it, onNotify on each control notification and afterOk behind OnOK. The public members are the
// exchange targets. They and the controls differ until UpdateData copies one way or the other.
class ExchangeDialog : public CDialog {
public:
    explicit ExchangeDialog(CWnd* parent = nullptr) : CDialog(IDD_EXCHANGE, parent) {}

    CString name;
    int number = 0;
    UINT count = 0;
    int enabled = 0;
    int address = -1;
    int radio = -1;
    CString addressText;
    bool comboAsText = false;           // DDX_CBString in place of DDX_CBIndex
    // The default range 0 to -1 is empty, which switches the check off.
    int numberMin = 0, numberMax = -1;  // DDV_MinMaxInt when min <= max
    int nameMax = 0;                    // DDV_MaxChars when > 0
    CComboBox addresses;
    CProgressCtrl level;

    std::function<void(ExchangeDialog&)> onInit;       // after the controls are filled
    std::function<void(ExchangeDialog&)> onShown;      // first thing the running loop does
    std::function<void(ExchangeDialog&)> afterOk;      // after every OnOK
    std::vector<std::pair<WORD, WORD>> notifications;  // (control id, code) reaching OnCommand
    // Length of the notification list once the controls are filled, which separates what the
    // filling caused from what came later.
    size_t notificationsDuringInit = 0;
    bool swallowEnter = false;
    int swallowed = 0;
    std::function<void(ExchangeDialog&, WORD, WORD)> onNotify;

    // Reads the members, not the controls, so it shows what the last saving exchange stored.
    Values Current() const { return {name.str(), number, count, enabled, address, radio}; }
    // Changes the members alone. An open dialog shows the new values after UpdateData(FALSE).
    void Set(const Values& v) {
        name = v.name.c_str();
        number = v.number;
        count = v.count;
        enabled = v.enabled;
        address = v.address;
        radio = v.radio;
    }

    // Serves both directions, with dx deciding which. The order matters when saving: the exchange
    // stops at the first refused control, so members above it are already stored and those below
    // keep their old values. With "12x" in the number box, name is updated while number, count and
    // the rest are not.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_ADDRESS, addresses);
        DDX_Control(dx, IDC_LEVEL, level);
        DDX_Text(dx, IDC_NAME, name);
        // Each limit check stands right behind the transfer of its own control, because a refusal
        // puts the focus on the control handled last.
        if (nameMax > 0) DDV_MaxChars(dx, name, nameMax);
        DDX_Text(dx, IDC_NUMBER, number);
        // The transfer has already stored the value when the range is checked. With limits 0 to
        // 100, an entry of 101 ends up in number and is then refused.
        if (numberMin <= numberMax) DDV_MinMaxInt(dx, number, numberMin, numberMax);
        DDX_Text(dx, IDC_COUNT, count);
        DDX_Check(dx, IDC_ENABLED, enabled);
        // Both forms drive the same combo box, so one of them runs per exchange and the other
        // member stays as it was.
        if (comboAsText)
            DDX_CBString(dx, IDC_ADDRESS, addressText);
        else
            DDX_CBIndex(dx, IDC_ADDRESS, address);
        // Named after the first button of the group. The value counts from there, so IDC_RADIO_C
        // is 2.
        DDX_Radio(dx, IDC_RADIO_A, radio);
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();  // binds the combo box
        // AddString needs the window that the base call has just bound, so the filling cannot move
        // above it.
        for (const wchar_t* a : {L"127.0.0.1", L"10.0.0.2", L"192.168.1.20"}) addresses.AddString(a);
        // The exchange in the base call met an empty list, where an index such as 2 selects
        // nothing. This second pass sets the selection now that the entries exist.
        UpdateData(FALSE);
        notificationsDuringInit = notifications.size();
        // Ends a test that went wrong instead of hanging it.
        SetTimer(kGiveUpTimer, 20000);
        // The loop is not running yet. A command posted from this hook waits in the queue and is
        // handled once the loop starts.
        if (onInit) onInit(*this);
        // Posted after onInit, so messages the hook posted come first. If one of them ends the
        // dialog, onShown may not run.
        PostMessage(kShownMessage);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The private message ends here and does not reach the base class.
        if (message == kShownMessage) {
            if (onShown) onShown(*this);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override {
        // The prompt timer has its own callback and is not handled here.
        if (id != kGiveUpTimer) return;
        if (IsModal())
            EndDialog(-2);
        else
            DestroyWindow();
    }
    void OnOK() override {
        // The base class saves the controls and closes the dialog when the values are accepted.
        // After a refusal it returns with the dialog still open, so afterOk runs in both cases and
        // must tell them apart itself.
        CDialog::OnOK();
        if (afterOk) afterOk(*this);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // A control's notification carries its window handle in lParam. The commands these tests
        // post have zero there and are not recorded.
        if (lParam) {
            notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
            if (onNotify) onNotify(*this, LOWORD(wParam), HIWORD(wParam));
        }
        // FALSE leaves the command unhandled, so IDOK and IDCANCEL go on to their default
        // handlers.
        return FALSE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // TRUE ends the handling of the message before the dialog keyboard can turn Enter into
        // IDOK. Just the key press is counted, so one keystroke adds one.
        if (swallowEnter && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
            ++swallowed;
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
};

// Plays the user: writes to the controls and leaves the members alone until the next saving
// exchange. The dialog must be open and its combo box bound.
void PutControls(ExchangeDialog& d, const Values& v) {
    d.SetDlgItemText(IDC_NAME, v.name.c_str());
    d.SetDlgItemText(IDC_NUMBER, std::to_wstring(v.number).c_str());
    d.SetDlgItemText(IDC_COUNT, std::to_wstring(v.count).c_str());
    d.CheckDlgButton(IDC_ENABLED, static_cast<UINT>(v.enabled));
    // An index of -1 clears the selection.
    d.addresses.SetCurSel(v.address);
    const int radios[] = {IDC_RADIO_A, IDC_RADIO_B, IDC_RADIO_C};
    // CheckDlgButton does not touch the other buttons of a group, so each one is set or cleared
    // here. A radio value of -1 leaves none checked.
    for (int i = 0; i < 3; ++i) d.CheckDlgButton(radios[i], i == v.radio ? BST_CHECKED : BST_UNCHECKED);
}

void ExpectValues(const Values& got, const Values& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.enabled, want.enabled);
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.radio, want.radio);
}

// ---- modal ------------------------------------------------------------------------------------------
class TimerDialog : public CDialog {
public:
    TimerDialog() : CDialog(IDD_STARTUP) {}
    CProgressCtrl progress;
    std::vector<UINT_PTR> timers;
    std::vector<WORD> commands;
    bool initialised = false;
    bool closed = false;

    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_PROGRESS, progress); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // IsWindowVisible also looks at the parents, so a child does not count as visible while
        // its dialog is still hidden.
        initialised = progress.m_hWnd != nullptr && !progress.IsWindowVisible();
        SetTimer(7, 20);
        return TRUE;
    }
    // Steps the test along by tick count: the first tick posts a command, the second a close, the
    // third ends the dialog with 77. The first two are posted, so they pass through the modal loop
    // like outside messages.
    void OnTimer(UINT_PTR id) override {
        timers.push_back(id);
        if (timers.size() == 1) PostMessage(WM_COMMAND, 4242, 0);
        if (timers.size() == 2) PostMessage(WM_CLOSE);
        if (timers.size() == 3) EndDialog(77);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        if (LOWORD(wParam) != 4242) return FALSE;
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    // Leaves out the base handler, which would cancel the dialog. A hidden window still gets its
    // timer, so the third tick arrives.
    void OnClose() override {
        closed = true;
        ShowWindow(SW_HIDE);
    }
};

TEST(MfcDialog, ModalDialogRunsTimersCommandsAndEnds) {
    TimerDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_TRUE(dlg.initialised);
    EXPECT_EQ(dlg.commands, std::vector<WORD>{4242});
    EXPECT_TRUE(dlg.closed);  // the override keeps the dialog running
    EXPECT_EQ(dlg.timers.size(), 3u);
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // destroyed when the loop ends
}

TEST(MfcDialog, ValuesRoundTripThroughTheControls) {
    struct Case {
        Values start;  // members before DoModal
        Values typed;  // what the user leaves in the controls
    };
    const Case cases[] = {
        {{L"door 1", 42, 7, BST_CHECKED, 2, 0}, {L"gate", -15, 300, BST_UNCHECKED, 0, 2}},
        {{L"", INT32_MIN, UINT32_MAX, BST_UNCHECKED, -1, -1}, {L"汉字 ü", INT32_MAX, 0, BST_CHECKED, 1, 1}},
        {{L"x", 0, 0, BST_CHECKED, 0, 1}, {L"", 0, 0, BST_UNCHECKED, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start number " << c.start.number);
        ExchangeDialog dlg;
        dlg.Set(c.start);
        Values shown{};
        // Reads the controls before overwriting them. The values in shown therefore come from the
        // members through the loading exchange, and those found after DoModal come from the typed
        // values through the saving one.
        dlg.onInit = [&](ExchangeDialog& d) {
            shown = {ItemText(d, IDC_NAME),
                     std::stoi(ItemText(d, IDC_NUMBER)),
                     static_cast<UINT>(std::stoul(ItemText(d, IDC_COUNT))),
                     static_cast<int>(d.IsDlgButtonChecked(IDC_ENABLED)),
                     d.addresses.GetCurSel(),
                     -1};
            const int radios[] = {IDC_RADIO_A, IDC_RADIO_B, IDC_RADIO_C};
            // The radio value starts at -1 and stays there when no button is checked.
            for (int i = 0; i < 3; ++i)
                if (d.IsDlgButtonChecked(radios[i]) == BST_CHECKED) shown.radio = i;
            PutControls(d, c.typed);
            d.PostMessage(WM_COMMAND, IDOK);
        };
        ASSERT_EQ(dlg.DoModal(), IDOK);
        ExpectValues(shown, c.start);
        ExpectValues(dlg.Current(), c.typed);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.addresses.m_hWnd, nullptr);  // unbound with its window
    }
}

TEST(MfcDialog, CancelAndCloseLeaveTheMembersAlone) {
    const Values start{L"keep", 5, 6, BST_CHECKED, 1, 2};
    // WM_CLOSE without an override takes the same way out as the Cancel button, hence one expected
    // result for both.
    for (UINT how : {static_cast<UINT>(WM_COMMAND), static_cast<UINT>(WM_CLOSE)}) {
        ExchangeDialog dlg;
        dlg.Set(start);
        dlg.onInit = [&](ExchangeDialog& d) {
            PutControls(d, {L"changed", 9, 9, BST_UNCHECKED, 0, 0});
            if (how == WM_COMMAND)
                d.PostMessage(WM_COMMAND, IDCANCEL);
            else
                d.PostMessage(WM_CLOSE);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ExpectValues(dlg.Current(), start);
    }
}

TEST(MfcDialog, ModalDialogDisablesItsOwnerWhileItRuns) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, L"Owner", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr));
    for (bool asMainWindow : {false, true}) {
        SCOPED_TRACE(asMainWindow ? "main window" : "parent");
        // Exactly one of the two supplies the owner. In the second round the dialog has no parent
        // and falls back on the application's main window.
        theApp.m_pMainWnd = asMainWindow ? &owner : nullptr;
        ExchangeDialog dlg(asMainWindow ? nullptr : &owner);
        // Starts as TRUE, the value the test rejects, so a hook that did not run shows up as a
        // failure.
        BOOL enabledDuring = TRUE;
        HWND ownerDuring = nullptr;
        dlg.onInit = [&](ExchangeDialog& d) {
            enabledDuring = owner.IsWindowEnabled();
            ownerDuring = GetWindow(d.m_hWnd, GW_OWNER);
            d.PostMessage(WM_COMMAND, IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_FALSE(enabledDuring);
        EXPECT_EQ(ownerDuring, owner.m_hWnd);
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
    // The owner is a local of this test, so the global pointer must not outlive it.
    theApp.m_pMainWnd = nullptr;
}

TEST(MfcDialog, MissingTemplateFailsWithoutTouchingTheOwner) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, L"Owner", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr));
    CDialog dlg(IDD_MISSING, &owner);
    EXPECT_EQ(dlg.DoModal(), -1);
    // A DoModal that fails must not leave the owner disabled, since no dialog is there to enable
    // it again.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(dlg.Create(IDD_MISSING, &owner));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// ---- exchange ---------------------------------------------------------------------------------------------
TEST(MfcDialog, RefusedNumberKeepsTheDialogOpenWithTheFocusOnIt) {
    ExchangeDialog dlg;
    dlg.Set({L"old", 11, 12, BST_UNCHECKED, 0, 0});
    int oks = 0;
    bool openAfterRefusal = false;
    HWND focusAfterRefusal = nullptr, numberEdit = nullptr;
    std::vector<std::wstring> promptsAfterRefusal;
    Values afterRefusal{};
    dlg.onInit = [&](ExchangeDialog& d) {
        // The raw handle is kept because it is compared with GetFocus later, when the dialog is
        // already gone.
        numberEdit = ::GetDlgItem(d.m_hWnd, IDC_NUMBER);
        d.SetDlgItemText(IDC_NAME, L"new");
        d.SetDlgItemText(IDC_NUMBER, L"12x");
        // Armed before OK is posted: the refusal opens a message box inside the saving exchange,
        // and the timer is what closes it.
        ArmPromptCloser(d.m_hWnd);
        d.PostMessage(WM_COMMAND, IDOK);
    };
    dlg.afterOk = [&](ExchangeDialog& d) {
        // The first call follows the refusal and takes the snapshots. The second follows the
        // accepted OK and has nothing left to do.
        if (++oks != 1) return;
        openAfterRefusal = IsWindow(d.m_hWnd) && d.IsWindowVisible();
        focusAfterRefusal = GetFocus();
        promptsAfterRefusal = g_prompts;
        afterRefusal = d.Current();
        d.KillTimer(kPromptTimer);
        // Blanks around a number are accepted, so this saves as 13 and the second OK closes the
        // dialog.
        d.SetDlgItemText(IDC_NUMBER, L" 13 ");
        d.PostMessage(WM_COMMAND, IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(oks, 2);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(focusAfterRefusal, numberEdit);
    EXPECT_EQ(promptsAfterRefusal, std::vector<std::wstring>{L"MfcTest"});
    // What came before the refused control was taken; the number was not.
    EXPECT_EQ(afterRefusal.name, L"new");
    EXPECT_EQ(afterRefusal.number, 11);
    EXPECT_EQ(dlg.number, 13);
}

TEST(MfcDialog, NumbersAndLimitsAreCheckedWhenSaving) {
    struct Case {
        int control;
        const wchar_t* text;
        bool limits;  // number 0..100, name at most 4 characters
        bool accepted;
        // Wide enough for both INT32_MIN and UINT32_MAX. The name rows do not use it, as they
        // compare with the typed text.
        long long value;  // the member afterwards
    };
    const Case cases[] = {
        {IDC_NUMBER, L"-2147483648", false, true, INT32_MIN},
        {IDC_NUMBER, L"+17", false, true, 17},
        {IDC_NUMBER, L"2147483648", false, false, 1},
        {IDC_NUMBER, L"", false, false, 1},
        {IDC_NUMBER, L"1 2", false, false, 1},
        {IDC_NUMBER, L"0x10", false, false, 1},
        {IDC_NUMBER, L"-", false, false, 1},
        {IDC_COUNT, L"4294967295", false, true, UINT32_MAX},
        {IDC_COUNT, L"4294967296", false, false, 2},
        {IDC_COUNT, L"-1", false, false, 2},
        {IDC_COUNT, L"1.5", false, false, 2},
        // A value outside the limits is taken, then refused.
        {IDC_NUMBER, L"100", true, true, 100},
        {IDC_NUMBER, L"101", true, false, 101},
        {IDC_NAME, L"abcd", true, true, 0},
        {IDC_NAME, L"abcde", true, false, 0},
    };
    // One modeless dialog serves every row, so each round resets the limits, the members and the
    // controls before it types.
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.control << " \"" << c.text << '"');
        dlg.numberMin = 0;
        // The starting values, number 1 and name "n", lie within both limits, so a refusal can
        // come from the typed control alone.
        dlg.numberMax = c.limits ? 100 : -1;
        dlg.nameMax = c.limits ? 4 : 0;
        dlg.Set({L"n", 1, 2, BST_UNCHECKED, 0, 0});
        dlg.UpdateData(FALSE);
        dlg.SetDlgItemText(c.control, c.text);
        ArmPromptCloser(dlg.m_hWnd);
        EXPECT_EQ(dlg.UpdateData(TRUE), c.accepted ? TRUE : FALSE);
        dlg.KillTimer(kPromptTimer);
        // A refusal shows one prompt and stops there, and an accepted value shows none.
        EXPECT_EQ(g_prompts.size(), c.accepted ? 0u : 1u);
        if (c.control == IDC_NUMBER) {
            // 2147483648 is one more than an int holds, so the text is refused before anything is
            // stored and number keeps its 1.
            EXPECT_EQ(dlg.number, c.value);
        } else if (c.control == IDC_COUNT) {
            EXPECT_EQ(dlg.count, static_cast<UINT>(c.value));
        } else {
            // Holds for the refused "abcde" as well, because the length is checked after the text
            // is stored.
            EXPECT_EQ(dlg.name, c.text);
        }
        if (!c.accepted) {
            EXPECT_EQ(GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.control));
        }
    }
}

TEST(MfcDialog, ComboTextSelectsAndReadsTheEntry) {
    ExchangeDialog dlg;
    dlg.comboAsText = true;
    dlg.addressText = L"10.0";  // the first entry that starts with it
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    EXPECT_EQ(dlg.addresses.GetCurSel(), 1);
    dlg.addresses.SetCurSel(2);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.addressText, L"192.168.1.20");
    dlg.addresses.SetCurSel(-1);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.addressText, L"");
}

// ---- keyboard and notifications -----------------------------------------------------------------------------
TEST(MfcDialog, NotificationsReachOnCommandButNotDuringTheExchange) {
    ExchangeDialog dlg;
    dlg.onShown = [](ExchangeDialog& d) {
        d.SetDlgItemText(IDC_NAME, L"typed");
        d.SendDlgItemMessage(IDC_ENABLED, BM_CLICK);
        // A key typed into the name box ends the dialog once it arrives.
        ::SetFocus(::GetDlgItem(d.m_hWnd, IDC_NAME));
        // Installed after the text change and the click above, so those two cannot end the dialog.
        // They add at least two entries to the list, and the key's EN_CHANGE is at least the
        // third, which passes the size test.
        d.onNotify = [](ExchangeDialog& self, WORD id, WORD code) {
            if (id == IDC_NAME && code == EN_CHANGE && self.notifications.size() > 2 + self.notificationsDuringInit)
                self.PostMessage(WM_COMMAND, IDOK);
        };
        kdx::ui::InjectKey('Z', true);
        kdx::ui::InjectKey('Z', false);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Filling the name box changes its text, yet no notification from that may reach OnCommand.
    EXPECT_EQ(dlg.notificationsDuringInit, 0u);
    using N = std::pair<WORD, WORD>;
    const std::vector<N>& got = dlg.notifications;
    auto has = [&](N n) { return std::find(got.begin(), got.end(), n) != got.end(); };
    EXPECT_TRUE(has(N(IDC_NAME, EN_CHANGE)));
    EXPECT_TRUE(has(N(IDC_ENABLED, BN_CLICKED)));
    EXPECT_EQ(dlg.enabled, BST_CHECKED);
    EXPECT_NE(dlg.name.str().find(L'z'), std::wstring::npos) << "typed: " << dlg.name.GetString();
}

TEST(MfcDialog, EnterAndEscapeGoThroughPreTranslateMessageFirst) {
    struct Case {
        bool swallowEnter;
        INT_PTR result;
        int swallowed;
    };
    for (const Case& c : {Case{false, IDOK, 0}, Case{true, IDCANCEL, 1}}) {
        SCOPED_TRACE(c.swallowEnter ? "Enter swallowed" : "Enter");
        ExchangeDialog dlg;
        dlg.swallowEnter = c.swallowEnter;
        dlg.onShown = [](ExchangeDialog& d) {
            ::SetFocus(::GetDlgItem(d.m_hWnd, IDC_NAME));
            // Both keys are queued in both cases. If Enter works, the dialog ends with IDOK before
            // Escape counts. If it is swallowed, Escape ends it with IDCANCEL.
            for (UINT vk : {VK_RETURN, VK_ESCAPE}) {
                kdx::ui::InjectKey(vk, true);
                kdx::ui::InjectKey(vk, false);
            }
        };
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.swallowed, c.swallowed);
        // Input left for the gone dialog is dropped here, not in the next case.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
}

// ---- modeless and handles --------------------------------------------------------------------------------------
TEST(MfcDialog, ModelessDialogHidesOnOkAndIsMadeAgain) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, L"Owner", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr));
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_CONFIG, &owner));
    HWND first = dlg.m_hWnd;
    EXPECT_FALSE(dlg.IsWindowVisible());  // the template is not WS_VISIBLE
    EXPECT_EQ(GetWindow(first, GW_OWNER), owner.m_hWnd);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(dlg.Create(IDD_CONFIG, &owner));  // one window at a time
    dlg.ShowWindow(SW_SHOW);
    // The same message a press of the OK button sends. A modeless dialog has no loop to end, so
    // the default handler hides the window and keeps it.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(first, IDOK)));
    EXPECT_TRUE(IsWindow(first));
    EXPECT_FALSE(dlg.IsWindowVisible());
    // Hiding does not break the tie between object and handle. DestroyWindow below does, and the
    // object can then create a new window.
    EXPECT_EQ(CWnd::FromHandlePermanent(first), &dlg);
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(CWnd::FromHandle(first), nullptr);
    ASSERT_TRUE(dlg.Create(IDD_CONFIG, &owner));
    EXPECT_NE(dlg.m_hWnd, first);
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_LABEL), L"Port");
}

TEST(MfcDialog, GetDlgItemAnswersBoundObjectsAndLastingWrappers) {
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    EXPECT_EQ(dlg.GetDlgItem(IDC_ADDRESS), &dlg.addresses);
    EXPECT_EQ(dlg.GetDlgItem(IDC_LEVEL), &dlg.level);
    // No member is bound to the label, so this answers a wrapper made for the handle. It is not in
    // the permanent map, as the check below shows.
    CWnd* label = dlg.GetDlgItem(IDC_LABEL);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_LABEL));
    EXPECT_EQ(CWnd::FromHandlePermanent(label->m_hWnd), nullptr);
    EXPECT_EQ(label->GetWindowText(), L"Name");
    EXPECT_EQ(label->GetDlgCtrlID(), IDC_LABEL);
    EXPECT_EQ(label->GetParent(), &dlg);
    EXPECT_EQ(dlg.GetDlgItem(IDC_LABEL), label);  // the same wrapper while the window lives
    EXPECT_EQ(dlg.GetDlgItem(9999), nullptr);
    // The bound objects speak to their controls.
    dlg.level.SetRange32(0, 1000);
    dlg.level.SetPos(250);
    int lo = -1, hi = -1;
    dlg.level.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(dlg.level.GetPos(), 250);
    EXPECT_EQ(dlg.addresses.GetCount(), 3);
    CString text;
    dlg.addresses.GetLBText(2, text);
    EXPECT_EQ(text, L"192.168.1.20");
    // The list has three entries, so index 7 is out of range. The string is emptied and does not
    // keep the address read before.
    dlg.addresses.GetLBText(7, text);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(dlg.addresses.FindStringExact(-1, L"10.0.0.2"), 1);
    // A second exchange keeps the first binding.
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.GetDlgItem(IDC_LEVEL), &dlg.level);
    dlg.DestroyWindow();
    // The members must let go of their windows here, or the next Create could not bind them to the
    // new controls.
    EXPECT_EQ(dlg.level.m_hWnd, nullptr);
    // Made again, the children are bound again.
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    EXPECT_EQ(dlg.GetDlgItem(IDC_LEVEL), &dlg.level);
    EXPECT_NE(dlg.level.m_hWnd, nullptr);
}

TEST(MfcDialog, ModelessDialogInsideAModalLoopGetsItsKeyboard) {
    // The server's shape: its configuration dialog is modeless, owned by the
    // main dialog whose modal loop runs everything.
    ExchangeDialog host;
    ExchangeDialog config(&host);
    int configOks = 0;
    bool configShownAfterOk = true;
    // The OK of a modeless dialog hides it, so visibility is read first, and then the host's loop
    // is ended by hand.
    config.afterOk = [&](ExchangeDialog& c) {
        ++configOks;
        configShownAfterOk = c.IsWindowVisible();
        host.EndDialog(IDOK);
    };
    host.onShown = [&](ExchangeDialog& h) {
        // Created from inside the host's running loop, because the host window has to exist to be
        // the owner.
        ASSERT_TRUE(config.Create(IDD_EXCHANGE, &h));
        config.ShowWindow(SW_SHOW);
        ::SetActiveWindow(config.m_hWnd);
        ::SetFocus(::GetDlgItem(config.m_hWnd, IDC_NAME));
        kdx::ui::InjectKey(VK_RETURN, true);
        kdx::ui::InjectKey(VK_RETURN, false);
    };
    EXPECT_EQ(host.DoModal(), IDOK);
    // The count is the real proof. Had Enter gone to the host, DoModal would have answered IDOK
    // too, but this would be 0.
    EXPECT_EQ(configOks, 1);
    EXPECT_FALSE(configShownAfterOk);
    EXPECT_EQ(config.m_hWnd, nullptr);  // gone with its owner
}

TEST(MfcDialog, ApplicationLoopHandsKeysToTheMainDialog) {
    ExchangeDialog main;
    main.swallowEnter = true;  // Enter is taken before the dialog keyboard sees it
    main.onNotify = [](ExchangeDialog& d, WORD id, WORD code) {
        if (id == IDC_ENABLED && code == BN_CLICKED) d.DestroyWindow();  // ends Run
    };
    ASSERT_TRUE(main.Create(IDD_EXCHANGE));
    main.ShowWindow(SW_SHOW);
    ::SetActiveWindow(main.m_hWnd);
    ::SetFocus(::GetDlgItem(main.m_hWnd, IDC_NAME));
    // Enter (swallowed), then Tab to the check box (Number, Count, Enabled)
    // and Space, which clicks it.
    for (UINT vk : {VK_RETURN, VK_TAB, VK_TAB, VK_TAB, VK_SPACE}) {
        // The keys are queued before Run starts and are handled in this order once it does.
        kdx::ui::InjectKey(vk, true);
        kdx::ui::InjectKey(vk, false);
    }
    main.SetTimer(kGiveUpTimer, 20000);
    theApp.m_pMainWnd = &main;
    // Run answers this value when the main window is gone, so 5 shows that the loop ended in the
    // normal way.
    theApp.exitCode_ = 5;
    EXPECT_EQ(theApp.Run(), 5);
    // The dialog is a local, so the application must not keep its address.
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(main.swallowed, 1);
    EXPECT_EQ(main.m_hWnd, nullptr);
}

TEST(MfcDialog, ControlColoursAreAskedOfTheDialog) {
    class Transparent : public ExchangeDialog {
    public:
        // Notes each question before answering it. Static controls get a fixed brush, and other
        // kinds go on to the base class.
        HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind) override {
            asked.emplace_back(wnd ? wnd->GetDlgCtrlID() : 0, kind);
            if (kind == CTLCOLOR_STATIC) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
            return ExchangeDialog::OnCtlColor(dc, wnd, kind);
        }
        std::vector<std::pair<int, UINT>> asked;
    } dlg;
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    HWND label = ::GetDlgItem(dlg.m_hWnd, IDC_LABEL), name = ::GetDlgItem(dlg.m_hWnd, IDC_NAME);
    // The messages are sent by hand and just need a valid device context, so the label's serves
    // both. It is released once they are done.
    HDC dc = GetDC(label);
    EXPECT_EQ(dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)),
              reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    // Left to the dialog's default processing.
    EXPECT_EQ(dlg.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(name)),
              DefDlgProcW(dlg.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(name)));
    ReleaseDC(label, dc);
    const std::vector<std::pair<int, UINT>> want{{IDC_LABEL, CTLCOLOR_STATIC}, {IDC_NAME, CTLCOLOR_EDIT}};
    // Two entries, although three questions were asked: the direct DefDlgProcW call goes past
    // OnCtlColor and leaves no record.
    EXPECT_EQ(dlg.asked, want);
}

TEST(MfcDialog, SubclassedChildrenSeeTheirMessagesUntilLetGo) {
    class CountingEdit : public CEdit {
    public:
        int texts = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // Counts and passes on, so the edit still takes the text.
            if (message == WM_SETTEXT) ++texts;
            return CEdit::WindowProc(message, wParam, lParam);
        }
    };
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE));
    CountingEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_NAME, &dlg));
    EXPECT_FALSE(CountingEdit().SubclassDlgItem(IDC_NAME, &dlg));  // one object per window
    dlg.SetDlgItemText(IDC_NAME, L"seen");
    EXPECT_EQ(edit.texts, 1);
    EXPECT_EQ(edit.GetWindowText(), L"seen");  // the edit's own procedure still runs
    edit.SetSel(0, 2);
    // Replaces the selected "se" with "SE" and leaves "en", which gives "SEen". This is not a
    // WM_SETTEXT, so the counter does not move.
    edit.ReplaceSel(L"SE");
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_NAME), L"SEen");
    // Puts the former window procedure back and hands the handle over. The window lives on, but
    // its messages no longer pass through the object.
    HWND hwnd = edit.UnsubclassWindow();
    EXPECT_EQ(hwnd, ::GetDlgItem(dlg.m_hWnd, IDC_NAME));
    EXPECT_EQ(edit.m_hWnd, nullptr);
    dlg.SetDlgItemText(IDC_NAME, L"unseen");
    EXPECT_EQ(edit.texts, 1);
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_NAME), L"unseen");
    // Attached only: found by handle, but the messages stay with the window.
    ASSERT_TRUE(edit.Attach(hwnd));
    EXPECT_EQ(dlg.GetDlgItem(IDC_NAME), &edit);
    dlg.SetDlgItemText(IDC_NAME, L"again");
    EXPECT_EQ(edit.texts, 1);
    // Detach before the object goes out of scope: an object that still holds a window destroys it
    // on the way out.
    EXPECT_EQ(edit.Detach(), hwnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
}

// ---- control classes ---------------------------------------------------------------------------------------------
TEST(MfcControls, CreatedControlsAreBoundAndDriven) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, L"Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr));
    CButton check;
    ASSERT_TRUE(check.Create(L"Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{10, 10, 120, 30}, &host, 501));
    EXPECT_EQ(host.GetDlgItem(501), &check);
    // The style word can carry other button flags, so the type is masked out before the
    // comparison.
    EXPECT_EQ(check.GetButtonStyle() & BS_TYPEMASK, BS_AUTOCHECKBOX);
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    EXPECT_EQ(host.IsDlgButtonChecked(501), BST_CHECKED);

    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, RECT{10, 40, 200, 60}, &host, 502));
    edit.SetWindowText(L"hello world");
    // An end of -1 means the end of the text. In "hello world" this selects "world", characters 6
    // up to 11.
    edit.SetSel(6, -1);
    int start = 0, end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 11);
    edit.ReplaceSel(L"there");
    EXPECT_EQ(edit.GetWindowText(), L"hello there");
    // The limit governs later typing and does not shorten the text already there.
    edit.SetLimitText(5);
    EXPECT_EQ(edit.GetLimitText(), 5u);
    edit.SetReadOnly(TRUE);
    EXPECT_TRUE(edit.GetStyle() & ES_READONLY);

    CStatic label;
    ASSERT_TRUE(label.Create(L"Label", WS_CHILD | WS_VISIBLE, RECT{10, 70, 200, 90}, &host));
    EXPECT_EQ(label.GetWindowText(), L"Label");
    EXPECT_TRUE(label.ModifyStyle(0, SS_NOTIFY));
    EXPECT_TRUE(label.GetStyle() & SS_NOTIFY);
    EXPECT_FALSE(label.ModifyStyle(0, SS_NOTIFY));  // nothing changed

    // An object that goes takes its window with it.
    HWND gone = nullptr;
    {
        CEdit scoped;
        ASSERT_TRUE(scoped.Create(WS_CHILD | WS_VISIBLE, RECT{10, 100, 200, 120}, &host, 503));
        // The handle is copied out because the object is gone by the time the window is checked.
        gone = scoped.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(gone));
}

}  // namespace
