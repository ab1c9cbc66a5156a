// The dialog manager: dialogs from a resource script (children in order,
// dialog units of the template's font, WM_INITDIALOG and focus), modal
// dialogs with their owner, and the dialog keyboard (Tab order, groups and
// radio buttons, Enter, Escape, the default button).
#include <utility>
#include <vector>

#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_controls.h"

using namespace uitest;

namespace {

constexpr int kForm = 100, kSimple = 101;
constexpr int kLabel = 1000, kName = 1001, kAuto = 1002, kRadio1 = 1003, kRadio2 = 1004, kRadio3 = 1005, kGroup = 1006,
              kPort = 1010, kApply = 1008, kBar = 1009;

struct Seen {
    std::vector<UINT> order;                    // messages of interest, in order
    std::vector<std::pair<int, int>> commands;  // (id, code)
    WPARAM initFocus = 0;
    LPARAM initParam = 0;
    bool ownerEnabledAtInit = true;
    HWND owner = nullptr;
    std::function<void(HWND)> onInit;
    std::function<bool(HWND, int)> onCommand;  // true: handled (else the default: nothing)
};
Seen* seen = nullptr;

INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (!seen) return FALSE;
    switch (m) {
    case WM_SETFONT: seen->order.push_back(m); return FALSE;
    case WM_INITDIALOG:
        seen->order.push_back(m);
        seen->initFocus = w;
        seen->initParam = l;
        if (seen->owner) seen->ownerEnabledAtInit = IsWindowEnabled(seen->owner);
        if (seen->onInit) seen->onInit(h);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(w) < EN_SETFOCUS) seen->commands.emplace_back(LOWORD(w), HIWORD(w));  // buttons' codes only
        if (seen->onCommand) return seen->onCommand(h, LOWORD(w));
        return TRUE;
    default: return FALSE;
    }
}

RECT ChildRect(HWND dlg, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dlg, &a);
    ScreenToClient(dlg, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

RECT Mapped(HWND dlg, RECT r) {
    MapDialogRect(dlg, &r);
    return r;
}

// Dispatches what waits, through the dialog's keyboard handling.
void PumpDialog(HWND dlg) {
    MSG m;
    for (int n = 0; n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++n)
        if (!IsDialogMessageW(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
}

void Press(HWND dlg, std::initializer_list<UINT> keys, bool shift = false) {
    for (UINT vk : keys) {
        if (shift) Key(VK_SHIFT, true);
        Type(vk);
        if (shift) Key(VK_SHIFT, false);
        PumpDialog(dlg);
    }
}

int FocusId() { return GetDlgCtrlID(GetFocus()); }

class DialogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        owner_ = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 560, nullptr, RGB(200, 200, 200));
        s_.owner = owner_;
        seen = &s_;
    }
    void TearDown() override {
        seen = nullptr;
        if (dlg_ && IsWindow(dlg_)) DestroyWindow(dlg_);
        DestroyWindow(owner_);
        Pump();
    }
    HWND Form() {
        dlg_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kForm), owner_, Proc, 42);
        return dlg_;
    }
    HWND owner_ = nullptr;
    HWND dlg_ = nullptr;
    Seen s_;
};

TEST_F(DialogManagerTest, TemplateMakesChildrenInOrderSizedInUnitsOfItsFont) {
    HWND dlg = Form();
    ASSERT_TRUE(dlg);
    wchar_t cls[32] = {};
    GetClassNameW(dlg, cls, 32);
    EXPECT_STREQ(cls, L"#32770");
    EXPECT_FALSE(IsWindowVisible(dlg));  // no WS_VISIBLE in the template

    // Template order, with the classes the statements name.
    std::vector<int> ids;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(c));
    EXPECT_EQ(ids, (std::vector<int>{kLabel, kName, kAuto, kGroup, kRadio1, kRadio2, kRadio3, kPort, kApply, IDOK,
                                     IDCANCEL, kBar}));
    GetClassNameW(GetDlgItem(dlg, kName), cls, 32);
    EXPECT_STREQ(cls, L"Edit");
    GetClassNameW(GetDlgItem(dlg, kBar), cls, 32);
    EXPECT_STREQ(cls, L"msctls_progress32");

    // The font goes to the dialog before WM_INITDIALOG and to every child.
    ASSERT_GE(s_.order.size(), 2u);
    EXPECT_EQ(s_.order[0], static_cast<UINT>(WM_SETFONT));
    EXPECT_EQ(s_.order.back(), static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(s_.initParam, 42);
    EXPECT_EQ(reinterpret_cast<HWND>(s_.initFocus), GetDlgItem(dlg, kName));  // the first tab stop
    auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    for (int id : ids) EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, id, WM_GETFONT, 0, 0)), font) << id;

    // Dialog units: 4 across and 8 down are the font's average width and height.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const RECT unit = Mapped(dlg, RECT{0, 0, 4, 8});
    EXPECT_EQ(unit.bottom, tm.tmHeight);
    EXPECT_NEAR(unit.right, tm.tmAveCharWidth, 2);

    // Every child sits where MapDialogRect puts its template rectangle, and
    // the client area is the template's size.
    EXPECT_TRUE(EqualRect(&(const RECT&)ChildRect(dlg, GetDlgItem(dlg, kApply)),
                          &(const RECT&)Mapped(dlg, RECT{10, 128, 60, 142})));
    RECT client;
    GetClientRect(dlg, &client);
    const RECT size = Mapped(dlg, RECT{0, 0, 220, 150});
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    // A bordered edit gets the sunken 3-D edge instead of the line.
    HWND name = GetDlgItem(dlg, kName);
    EXPECT_FALSE(GetWindowLongPtrW(name, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(name, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    // DS_CENTER: over the owner.
    RECT o, d;
    GetWindowRect(owner_, &o);
    GetWindowRect(dlg, &d);
    EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
}

TEST_F(DialogManagerTest, WithoutAFontTheSystemUnitsAndTheOwnersCornerApply) {
    dlg_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kSimple), owner_, Proc, 0);
    ASSERT_TRUE(dlg_);
    EXPECT_FALSE(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    const LONG base = GetDialogBaseUnits();
    const RECT unit = Mapped(dlg_, RECT{0, 0, 4, 8});
    EXPECT_EQ(unit.right, LOWORD(base));
    EXPECT_EQ(unit.bottom, HIWORD(base));
    POINT corner{0, 0};
    ClientToScreen(owner_, &corner);
    const RECT at = Mapped(dlg_, RECT{20, 30, 21, 31});
    RECT d;
    GetWindowRect(dlg_, &d);
    EXPECT_EQ(d.left, corner.x + at.left);
    EXPECT_EQ(d.top, corner.y + at.top);
    EXPECT_FALSE(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), owner_, Proc, 0));
}

TEST_F(DialogManagerTest, InitialFocusGoesToTheFirstTabStopWithItsTextSelected) {
    s_.onInit = [](HWND h) { SetDlgItemTextW(h, kName, L"door 1"); };
    HWND dlg = Form();
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    EXPECT_EQ(FocusId(), kName);
    DWORD a = 9, b = 9;
    SendDlgItemMessageW(dlg, kName, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 6u);
}

TEST_F(DialogManagerTest, KeyboardWalksTabStopsGroupsAndPressesButtons) {
    HWND dlg = Form();
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    ASSERT_EQ(FocusId(), kName);

    // Tab order: tab stops only (label, group box and unchosen radios are skipped).
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), kAuto);
    Press(dlg, {VK_SPACE});
    EXPECT_EQ(IsDlgButtonChecked(dlg, kAuto), BST_CHECKED);
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), kRadio1);

    // Arrows stay within the group and choose the radio button they reach.
    Press(dlg, {VK_DOWN});
    EXPECT_EQ(FocusId(), kRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), BST_UNCHECKED);
    Press(dlg, {VK_DOWN, VK_DOWN});
    EXPECT_EQ(FocusId(), kRadio1);  // wrapped round within the group
    Press(dlg, {VK_UP});
    EXPECT_EQ(FocusId(), kRadio3);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio3), BST_CHECKED);

    // The chosen radio button is the group's tab stop.
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), kPort);
    Press(dlg, {VK_TAB}, true);
    EXPECT_EQ(FocusId(), kRadio3);
    Press(dlg, {VK_TAB, VK_TAB, VK_TAB});
    EXPECT_EQ(FocusId(), IDOK);
    Press(dlg, {VK_TAB, VK_TAB});
    EXPECT_EQ(FocusId(), kName);  // round to the start

    // BN_CLICKED for the check box and each radio button chosen, in order.
    std::vector<std::pair<int, int>> want{{kAuto, BN_CLICKED},
                                          {kRadio2, BN_CLICKED},
                                          {kRadio3, BN_CLICKED},
                                          {kRadio1, BN_CLICKED},
                                          {kRadio3, BN_CLICKED}};
    EXPECT_EQ(s_.commands, want);
}

TEST_F(DialogManagerTest, EnterEscapeAndTheDefaultButtonFollowingFocus) {
    HWND dlg = Form();
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    auto isDefault = [&](int id) {
        return (GetWindowLongPtrW(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    EXPECT_TRUE(isDefault(IDOK));

    // Enter in the edit presses the default button; Escape is Cancel.
    Press(dlg, {VK_RETURN, VK_ESCAPE});
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
    s_.commands.clear();

    // A focused push button takes the thick frame and the Enter key.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kApply)), TRUE);
    EXPECT_TRUE(isDefault(kApply));
    EXPECT_FALSE(isDefault(IDOK));
    Press(dlg, {VK_RETURN});
    Press(dlg, {VK_SPACE});
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{kApply, BN_CLICKED}, {kApply, BN_CLICKED}}));
    s_.commands.clear();
    Press(dlg, {VK_TAB}, true);  // back to the port edit
    EXPECT_EQ(FocusId(), kPort);
    EXPECT_TRUE(isDefault(IDOK));
    EXPECT_FALSE(isDefault(kApply));

    // The program's own SetFocus (or a click) moves the frame too.
    SetFocus(GetDlgItem(dlg, kApply));
    EXPECT_TRUE(isDefault(kApply));
    SetFocus(GetDlgItem(dlg, kPort));
    EXPECT_TRUE(isDefault(IDOK));
    EXPECT_FALSE(isDefault(kApply));

    // DM_SETDEFID moves the default; a disabled default button takes no Enter.
    SendMessageW(dlg, DM_SETDEFID, kApply, 0);
    EXPECT_TRUE(isDefault(kApply));
    Press(dlg, {VK_RETURN});
    EnableWindow(GetDlgItem(dlg, kApply), FALSE);
    Press(dlg, {VK_RETURN});
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{kApply, BN_CLICKED}}));
    s_.commands.clear();

    // The close box is Cancel too.
    SendMessageW(dlg, WM_CLOSE, 0, 0);
    PumpDialog(dlg);
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
    EXPECT_TRUE(IsWindow(dlg));
}

TEST_F(DialogManagerTest, MultiLineEditTakesEnterOnlyWithWantReturn) {
    HWND dlg = Form();
    HWND notes = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 10, 10, 120, 60,
                                 dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(3000)), nullptr, nullptr);
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(notes), TRUE);
    kdx::ui::InjectText(L"a");
    Press(dlg, {VK_RETURN});
    kdx::ui::InjectText(L"b");
    PumpDialog(dlg);
    wchar_t buf[32] = {};
    GetWindowTextW(notes, buf, 32);
    EXPECT_STREQ(buf, L"a\r\nb");
    EXPECT_TRUE(s_.commands.empty());
    SetWindowLongPtrW(notes, GWL_STYLE, GetWindowLongPtrW(notes, GWL_STYLE) & ~static_cast<LONG_PTR>(ES_WANTRETURN));
    Press(dlg, {VK_RETURN});
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
    GetWindowTextW(notes, buf, 32);
    EXPECT_STREQ(buf, L"a\r\nb");
}

TEST_F(DialogManagerTest, TabWalksIntoAChildDialog) {
    HWND dlg = Form();
    // A pane made from a DS_CONTROL template inside the form, as tab pages are.
    const kdx::res::ControlTemplate paneControls[] = {
        {L"Button", L"Inner", -1, 4001, 5, 5, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
        {L"Edit", L"", -1, 4002, 5, 22, 50, 14, WS_TABSTOP | WS_VISIBLE | WS_BORDER, 0},
    };
    const kdx::res::DialogTemplate pane{-1, L"pane", 150,          80, 60,      40, DS_CONTROL | WS_CHILD | WS_VISIBLE,
                                        0,  nullptr, nullptr,      0,  nullptr, 0,  0,
                                        0,  0,       paneControls, 2};
    HWND child = CreateDialogIndirectParamW(nullptr, &pane, dlg, nullptr, 0);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), dlg);
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), 4001);
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), 4002);
    Press(dlg, {VK_TAB});
    EXPECT_EQ(FocusId(), kName);
    Press(dlg, {VK_TAB}, true);
    EXPECT_EQ(FocusId(), 4002);
}

TEST_F(DialogManagerTest, MnemonicsFocusPressAndClick) {
    HWND dlg = Form();
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    auto alt = [&](UINT vk) {
        Key(VK_MENU, true);
        Type(vk);
        Key(VK_MENU, false);
        PumpDialog(dlg);
    };
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
    alt('N');  // the label's letter: the control after it
    EXPECT_EQ(FocusId(), kName);
    alt('U');  // a check box: focused and clicked
    EXPECT_EQ(FocusId(), kAuto);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kAuto), BST_CHECKED);
    Press(dlg, {'A'});  // the focus wants no characters: a plain letter works too
    EXPECT_EQ(s_.commands, (std::vector<std::pair<int, int>>{{kAuto, BN_CLICKED}, {kApply, BN_CLICKED}}));
    // In an edit a letter is text.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kName)), TRUE);
    Press(dlg, {'A'});
    wchar_t buf[16] = {};
    GetDlgItemTextW(dlg, kName, buf, 16);
    EXPECT_STREQ(buf, L"a");
    EXPECT_EQ(s_.commands.size(), 2u);
}

TEST_F(DialogManagerTest, ModalDialogDisablesItsOwnerAndAnswersEndDialog) {
    HWND made = nullptr;
    s_.onInit = [&made](HWND h) {
        made = h;
        // Typed once the loop runs: a name, then Enter.
        SetDlgItemTextW(h, kName, L"");
        kdx::ui::InjectText(L"Gate");
        Type(VK_RETURN);
    };
    std::wstring typed;
    bool ownerEnabledInLoop = true;
    s_.onCommand = [&](HWND h, int id) {
        if (id != IDOK) return true;
        wchar_t buf[32] = {};
        GetDlgItemTextW(h, kName, buf, 32);
        typed = buf;
        ownerEnabledInLoop = IsWindowEnabled(owner_);
        EndDialog(h, 77);
        return true;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kForm), owner_, Proc, 5), 77);
    EXPECT_EQ(typed, L"Gate");
    EXPECT_FALSE(s_.ownerEnabledAtInit);
    EXPECT_FALSE(ownerEnabledInLoop);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(GetActiveWindow(), owner_);
    EXPECT_FALSE(IsWindow(made));  // destroyed before the call returned

    // Destroyed by its procedure instead of ended: the owner comes back all the same.
    s_.onInit = nullptr;
    s_.onCommand = [](HWND h, int) {
        DestroyWindow(h);
        return true;
    };
    s_.onInit = [](HWND) { Type(VK_ESCAPE); };
    DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kForm), owner_, Proc, 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));

    // A template that does not exist: -1, and the owner stays usable.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), owner_, Proc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogManagerTest, ItemHelpersReadAndWriteNumbersAndChecks) {
    HWND dlg = Form();
    struct Case {
        const wchar_t* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    };
    const Case cases[] = {
        {L"8080", FALSE, 8080, TRUE},
        {L"  42  ", FALSE, 42, TRUE},
        {L"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {L"-5", FALSE, 0, FALSE},
        {L"5a00", FALSE, 0, FALSE},
        {L"", FALSE, 0, FALSE},
        {L"4294967295", FALSE, 4294967295u, TRUE},
        {L"4294967296", FALSE, 0, FALSE},
        {L"2147483648", TRUE, 0, FALSE},
        {L"12                                                                    x", FALSE, 0, FALSE},
    };
    for (const auto& c : cases) {
        SetDlgItemTextW(dlg, kPort, c.text);
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dlg, kPort, &ok, c.isSigned), c.value) << static_cast<const void*>(c.text);
        EXPECT_EQ(ok, c.ok);
    }
    SetDlgItemInt(dlg, kPort, static_cast<UINT>(-12), TRUE);
    wchar_t buf[16];
    GetDlgItemTextW(dlg, kPort, buf, 16);
    EXPECT_STREQ(buf, L"-12");
    CheckRadioButton(dlg, kRadio1, kRadio3, kRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), BST_CHECKED);
    CheckDlgButton(dlg, kAuto, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kAuto), BST_CHECKED);
    EXPECT_EQ(GetDlgItemTextW(dlg, 4242, buf, 16), 0u);
    EXPECT_STREQ(buf, L"");
}

}  // namespace

namespace {

// Every control of the gallery template in its states: normal, default,
// pressed, disabled, checked, indeterminate, focused, a selection, a
// password, read-only, both progress styles, and a group box.
TEST_F(DialogManagerTest, GalleryRendersTheClassicLook) {
    dlg_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(102), owner_, Proc, 0);
    ASSERT_TRUE(dlg_);
    HWND dlg = dlg_;
    CheckDlgButton(dlg, 2005, BST_CHECKED);
    CheckDlgButton(dlg, 2007, BST_INDETERMINATE);
    CheckDlgButton(dlg, 2008, BST_CHECKED);
    SendDlgItemMessageW(dlg, 2003, BM_SETSTATE, TRUE, 0);
    SetDlgItemTextW(dlg, 2014, L"Door 1");
    SetDlgItemTextW(dlg, 2015, L"secret");
    SetDlgItemTextW(dlg, 2016, L"fixed");
    SendDlgItemMessageW(dlg, 2017, PBM_SETPOS, 60, 0);
    SendDlgItemMessageW(dlg, 2018, PBM_SETPOS, 35, 0);
    SetWindowPos(dlg, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 2014)), TRUE);
    PumpDialog(dlg);
    EXPECT_TRUE(MatchesReference(dlg, "dialog_gallery"));
    // Focus on a check box: its dotted frame; on a push button: the thick default frame.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 2006)), TRUE);
    PumpDialog(dlg);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 2001)), TRUE);
    PumpDialog(dlg);
    EXPECT_TRUE(MatchesReference(dlg, "dialog_gallery_button_focus"));
}

// A page of controls moved between hosts the way tab windows and pop-up panes
// move them: hidden and shown again, reparented while shown (ShowWindow then
// has nothing to do), reparented while hidden and shown in its new place. Two
// hosts of the same size and colour show the same picture whichever holds the
// page, and the host it left shows its own colour where the page was.
TEST_F(DialogManagerTest, APageRepaintsItsControlsWhenShownAgainOrReparented) {
    const COLORREF hostColour = RGB(0, 120, 200);
    auto host = [&](int x) {
        HWND top = Painted::Create(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, 50, 260, 140, nullptr, hostColour);
        HWND tab = Painted::Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 20, 240, 110, top, hostColour);
        return std::pair{top, tab};
    };
    const auto [topA, tabA] = host(20);
    const auto [topB, tabB] = host(320);
    const kdx::res::ControlTemplate pageControls[] = {
        {L"Static", L"Label", -1, 4101, 5, 5, 40, 8, SS_LEFT | WS_VISIBLE, 0},
        {L"Button", L"Press", -1, 4102, 5, 18, 35, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
        {L"Edit", L"Text", -1, 4103, 45, 18, 30, 14, WS_TABSTOP | WS_VISIBLE | WS_BORDER, 0},
    };
    const kdx::res::DialogTemplate page{
        -1, L"page", 0, 0, 80,           38, DS_CONTROL | WS_CHILD | WS_VISIBLE, 0, nullptr, nullptr, 0, nullptr,
        0,  0,       0, 0, pageControls, 3};
    HWND pane = CreateDialogIndirectParamW(nullptr, &page, tabA, nullptr, 0);
    ASSERT_TRUE(pane);
    Pump();
    EXPECT_TRUE(MatchesReference(topA, "dialog_page_in_host"));
    RECT button = ChildRect(tabA, GetDlgItem(pane, 4102));
    const POINT inButton{10 + button.left + 3, 20 + button.top + 3};  // in the host's surface
    EXPECT_EQ(ColorOf(PixelAt(topA, inButton.x, inButton.y)), GetSysColor(COLOR_BTNFACE));

    ShowWindow(pane, SW_HIDE);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(topA, inButton.x, inButton.y)), hostColour);
    ShowWindow(pane, SW_SHOW);
    Pump();
    EXPECT_TRUE(MatchesReference(topA, "dialog_page_in_host"));

    // Moved while shown: it paints in the other host, the first one shows its colour again.
    SetParent(pane, tabB);
    ShowWindow(pane, SW_SHOW);
    Pump();
    EXPECT_TRUE(MatchesReference(topB, "dialog_page_in_host"));
    EXPECT_EQ(ColorOf(PixelAt(topA, inButton.x, inButton.y)), hostColour);

    // Hidden, moved back, shown there.
    ShowWindow(pane, SW_HIDE);
    SetParent(pane, tabA);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(topA, inButton.x, inButton.y)), hostColour);
    ShowWindow(pane, SW_SHOW);
    Pump();
    EXPECT_TRUE(MatchesReference(topA, "dialog_page_in_host"));
    EXPECT_EQ(ColorOf(PixelAt(topB, inButton.x, inButton.y)), hostColour);

    DestroyWindow(topA);
    DestroyWindow(topB);
}

}  // namespace
