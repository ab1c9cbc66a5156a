// MessageBoxW: a "#32770" window whose buttons carry the answers' ids, seen by
// WM_INITDIALOG hooks; answered from the keyboard and the mouse while its
// owner is disabled.
#include "platform/ui/tests/headless.h"

using namespace uitest;

namespace {

// Carries the plan for one MessageBoxW call into the hook and brings the findings back. It lives
// on the test's stack and is written while MessageBoxW is still running, so it must outlive that
// call.
struct Script {
    std::function<void(HWND box)> act;  // injects the answer once the box exists
    // Doubles as the "already answered" mark: once it is set, the hook ignores further
    // WM_INITDIALOG messages, so a second box needs a new Script.
    HWND box = nullptr;
    std::wstring className;
    std::vector<int> buttons;
    // Starts true so that the check for a disabled owner fails if the hook did not run or no owner
    // was given.
    bool ownerEnabledDuring = true;
    HWND owner = nullptr;
    std::function<void(HWND box)> shown;  // sees the box as it is shown
};
// A hook procedure gets no user pointer, so the running test's Script is reached through this
// global. While it is null the hook just passes messages on.
Script* script = nullptr;

// WH_CALLWNDPROC runs before the window's own procedure gets the message. The answer is therefore
// injected from inside MessageBoxW, which blocks the test until the box is closed. The act
// function must be set, as calling an empty std::function throws.
LRESULT CALLBACK WatchInitDialog(int code, WPARAM w, LPARAM l) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(l);
    if (code == HC_ACTION && cwp->message == WM_INITDIALOG && script && !script->box) {
        wchar_t cls[32] = {};
        GetClassNameW(cwp->hwnd, cls, 32);
        script->box = cwp->hwnd;
        script->className = cls;
        // The ids are probed in this fixed order, so the buttons list follows the order here and
        // not the layout on screen. GetDlgItem gives null for an answer the box does not offer.
        for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
            if (HWND b = GetDlgItem(cwp->hwnd, id)) {
                script->buttons.push_back(id);
                if (id == IDOK) SetWindowTextW(b, L"好");  // as the language hook renames them
            }
        // Sampled now because the owner is enabled again by the time MessageBoxW returns.
        if (script->owner) script->ownerEnabledDuring = IsWindowEnabled(script->owner);
        script->act(cwp->hwnd);
    }
    // WM_SHOWWINDOW with a nonzero wParam means the window is being shown, not hidden. The
    // comparison with the recorded box keeps other windows of the thread out.
    if (code == HC_ACTION && cwp->message == WM_SHOWWINDOW && cwp->wParam && script && cwp->hwnd == script->box &&
        script->shown)
        script->shown(cwp->hwnd);
    return CallNextHookEx(nullptr, code, w, l);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        owner_ = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400, nullptr, RGB(240, 240, 240));
        // The hook covers just this thread, hence the null module. It is set after the owner
        // exists, so creating the owner does not pass through it.
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, WatchInitDialog, nullptr, GetCurrentThreadId());
    }
    void TearDown() override {
        UnhookWindowsHookEx(hook_);
        DestroyWindow(owner_);
        // The Script it points to was a local of the finished test body.
        script = nullptr;
    }
    HWND owner_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(DialogTest, AnswersFromTheKeyboard) {
    // The inner lambda copies the key list, because the parameter is gone once this outer call
    // returns, long before the hook runs the keys.
    auto keys = [](std::vector<UINT> vks) {
        return [vks](HWND) {
            for (UINT vk : vks) Type(vk);
        };
    };
    struct Case {
        const char* name;
        UINT type;
        std::vector<UINT> keys;
        int want;
    };
    // With Yes, No and Cancel, MB_DEFBUTTON2 makes No the default, so Enter gives IDNO. In the
    // last case Escape must leave the box open: Right then moves from Yes to No and Space presses
    // it, which also gives IDNO.
    const Case cases[] = {
        {"Enter takes the default", MB_OKCANCEL, {VK_RETURN}, IDOK},
        {"second default", MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {"Escape cancels", MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
        {"Escape closes a lone OK", MB_OK | MB_ICONEXCLAMATION, {VK_ESCAPE}, IDOK},
        {"Tab moves to the next", MB_YESNO, {VK_TAB, VK_RETURN}, IDNO},
        {"Escape means nothing without Cancel", MB_YESNO, {VK_ESCAPE, VK_RIGHT, VK_SPACE}, IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.act = keys(c.keys);
        s.owner = owner_;
        script = &s;
        EXPECT_EQ(MessageBoxW(owner_, L"Delete the selected person?", L"KDX", c.type), c.want);
        EXPECT_EQ(s.className, L"#32770");
        EXPECT_FALSE(s.ownerEnabledDuring);
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_FALSE(IsWindow(s.box));
    }
}

TEST_F(DialogTest, ButtonsCarryTheAnswerIdsAndTakeClicks) {
    Script s;
    s.owner = owner_;
    s.act = [](HWND box) {
        // The box is placed but not yet shown; the click is read once it shows.
        RECT r;
        // GetWindowRect gives screen coordinates, which is what Click takes. A button from 200 to
        // 280 across is hit at 240.
        GetWindowRect(GetDlgItem(box, IDCANCEL), &r);
        Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    script = &s;
    EXPECT_EQ(MessageBoxW(owner_, L"Two buttons.", L"KDX", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(s.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    // Without an owner, before any other window, it works the same.
    Script alone;
    // The first Script already has its box, so the hook would leave this one unanswered and
    // MessageBoxW would wait on. The owner stays null and its enabled state is not sampled.
    alone.act = [](HWND) { Type(VK_RETURN); };
    script = &alone;
    EXPECT_EQ(MessageBoxW(nullptr, L"Alone.", nullptr, MB_OK), IDOK);
}

TEST_F(DialogTest, ARenamedButtonShowsItsNewText) {
    Script s;
    s.owner = owner_;
    std::wstring text;
    // The hook has renamed the OK button by the time it calls this, so the text read here is
    // already the new one.
    s.act = [&](HWND box) {
        wchar_t buf[16] = {};
        GetWindowTextW(GetDlgItem(box, IDOK), buf, 16);
        text = buf;
        Type(VK_RETURN);
    };
    script = &s;
    EXPECT_EQ(MessageBoxW(owner_, L"Saved.", L"KDX", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(text, L"好");
}

// The box is as wide as its title, text and (renamed) buttons need, in any
// language: a one-word text must not cut the title short.
TEST_F(DialogTest, TheBoxFitsItsTitleTextAndButtons) {
    NONCLIENTMETRICSW metrics{};
    // The size must be filled in before the call, which uses it to tell the structure's layout.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
    // Measures the width of a single line in pixels with the font the control or caption uses. The
    // old font goes back before the DC is released; the caller keeps ownership of the font passed
    // in.
    auto extent = [](HWND window, HFONT font, const std::wstring& text) {
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        return static_cast<int>(size.cx);
    };
    struct Case {
        const wchar_t* title;
        const wchar_t* text;
        UINT type;
        const wchar_t* okLabel;  // as a language hook renames it (null: kept)
    };
    // The rows let different parts decide the width: a title longer than a one-word text, and in
    // the last row an OK label far longer than both. A null label still leaves the hook's own "好"
    // on the button.
    const Case cases[] = {
        {L"KDXManager", L"添加成功", MB_OK | MB_ICONINFORMATION, nullptr},
        {L"KDXManager", L"Added", MB_OK, nullptr},
        {L"门口机管理客户端 - 人员信息", L"是", MB_OKCANCEL, L"确定"},
        {L"KDX", L"Synchronise?", MB_OKCANCEL, L"Synchronise to the devices now"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        Script s;
        s.owner = owner_;
        // The renaming comes during WM_INITDIALOG and the measuring at WM_SHOWWINDOW, so the box
        // has to fit the new label in between. Escape closes both box types used here.
        s.act = [&](HWND box) {
            if (c.okLabel) SetWindowTextW(GetDlgItem(box, IDOK), c.okLabel);
            Type(VK_ESCAPE);
        };
        // Left at zero if the shown callback does not run, which the ASSERT_GT after the call
        // detects.
        RECT window{}, client{}, label{};
        int textWidth = 0;
        std::vector<std::pair<RECT, int>> buttons;  // each rectangle and its label's width
        // Maps both corners from screen to the box's client coordinates, so they compare directly
        // with the client rectangle.
        auto inBox = [](HWND box, HWND child) {
            RECT r{};
            GetWindowRect(child, &r);
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ScreenToClient(box, &a);
            ScreenToClient(box, &b);
            return RECT{a.x, a.y, b.x, b.y};
        };
        s.shown = [&](HWND box) {
            GetWindowRect(box, &window);
            GetClientRect(box, &client);
            HWND text = GetDlgItem(box, 0xFFFF);
            label = inBox(box, text);
            textWidth = extent(text, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), c.text);
            // These two ids cover the MB_OK and MB_OKCANCEL rows; a row with Yes or No would need
            // its ids added.
            for (int id : {IDOK, IDCANCEL}) {
                HWND b = GetDlgItem(box, id);
                if (!b) continue;
                const RECT r = inBox(box, b);
                wchar_t name[64] = {};
                GetWindowTextW(b, name, 64);
                buttons.emplace_back(r, extent(b, reinterpret_cast<HFONT>(SendMessageW(b, WM_GETFONT, 0, 0)), name));
            }
        };
        script = &s;
        MessageBoxW(owner_, c.text, c.title, c.type);
        ASSERT_GT(window.right, window.left) << "never shown";
        // The title, the close box beside it and the frame.
        EXPECT_GE(window.right - window.left, extent(owner_, captionFont, c.title) + GetSystemMetrics(SM_CXSIZE) +
                                                  2 * GetSystemMetrics(SM_CXDLGFRAME) + 8);
        EXPECT_GE(label.right - label.left, textWidth);
        EXPECT_LE(label.right, client.right);
        // The label needs 8 pixels to spare: one 50 wide asks for a button of at least 58.
        for (const auto& [r, labelWidth] : buttons) {
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, client.right);
            EXPECT_GE(r.right - r.left, labelWidth + 8);
        }
    }
    DeleteObject(captionFont);
}

}  // namespace
