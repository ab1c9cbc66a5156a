// The standard controls on a plain parent window: the edit's keys, text
// rules and notifications (a table), buttons under the mouse and keys,
// statics, the progress bar's arithmetic, and colours from the parent.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_controls.h"

using namespace uitest;

namespace {

// Child gives this id to each control it makes, and Codes keeps only notifications that carry it.
// The radio buttons made by hand later use ids 100 to 102, so their notifications never show up in
// Codes.
constexpr int kId = 55;

// Gives each test a fresh visible parent and the helpers that make a control in it and read back
// what it told the parent. The message log and the message handler belong to Painted rather than
// to the fixture, so a test that installs a handler has to take it out again itself.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        parent_ = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 420, 200, nullptr, RGB(220, 220, 220));
        Pump();
    }
    void TearDown() override {
        // Destroying the parent destroys its remaining children too, so a test need not destroy
        // the last control it made.
        DestroyWindow(parent_);
        Pump();
    }
    // Makes one control at client position (10, 10) of the parent. For a child window the menu
    // parameter carries the control id, hence the cast. The pump lets the messages of creation and
    // first painting run before the caller goes on. Controls share one place and one id, so a loop
    // over several destroys each before making the next.
    HWND Child(LPCWSTR cls, DWORD style, LPCWSTR text = L"", int w = 200, int h = 24) {
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
        Pump();
        return c;
    }
    // Notification codes the parent received from the control, in order.
    std::vector<int> Codes() {
        // WM_COMMAND packs the control id in the low word of wParam and the code in the high word.
        // Reading does not empty the log, so the result covers everything since the last ClearLog.
        std::vector<int> out;
        for (const auto& e : Painted::EntriesOf(parent_, WM_COMMAND))
            if (LOWORD(e.wParam) == kId) out.push_back(HIWORD(e.wParam));
        return out;
    }
    void ClearLog() { Painted::Log().clear(); }
    // Turns a point in the control's client area into screen coordinates, which the mouse
    // injection works in. The point may lie outside the control: the push button test uses x = 150
    // on a button 80 wide.
    POINT At(HWND c, int x, int y) {
        POINT p{x, y};
        ClientToScreen(c, &p);
        return p;
    }
    HWND parent_ = nullptr;
};

// ---- edit ------------------------------------------------------------------------------------
struct Step {
    // Text uses only the text field, the other kinds only vk. Ctrl and Shift mean one key typed
    // while that modifier is held.
    enum Kind { Text, Key, Ctrl, Shift } kind;
    std::wstring text;
    UINT vk = 0;
};
Step T(const wchar_t* s) { return {Step::Text, s, 0}; }
Step K(UINT vk) { return {Step::Key, L"", vk}; }
Step C(UINT vk) { return {Step::Ctrl, L"", vk}; }
Step S(UINT vk) { return {Step::Shift, L"", vk}; }

// Plays the steps one at a time and pumps after each, so a key finds the caret, selection and
// clipboard as the step before left them.
void RunSteps(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        switch (s.kind) {
        case Step::Text: kdx::ui::InjectText(s.text); break;
        case Step::Key: Type(s.vk); break;
        case Step::Ctrl:
        case Step::Shift: {
            const UINT mod = s.kind == Step::Ctrl ? VK_CONTROL : VK_SHIFT;
            Key(mod, true);
            Type(s.vk);
            // The modifier goes up within the same step; left down, it would turn the next plain
            // key into a shortcut or a selection.
            Key(mod, false);
            break;
        }
        }
        Pump();
    }
}

TEST_F(ControlsTest, EditKeysTextRulesAndNotifications) {
    constexpr int U = EN_UPDATE, CH = EN_CHANGE, MAX = EN_MAXTEXT;
    struct Case {
        const char* name;
        DWORD style;
        const wchar_t* initial;
        // 0 leaves the edit's own limit in place, as no EM_LIMITTEXT is sent then.
        int limit;
        std::vector<Step> steps;
        // Null marks the row whose result depends on the font's width; it gets the looser check
        // below, and its selection and codes are not compared.
        const wchar_t* text;
        DWORD selStart, selEnd;
        std::vector<int> codes;  // after the focus notification
    };
    // Each change to the text gives one EN_UPDATE, EN_CHANGE pair: typing "ab" gives two, pasting
    // "ab" gives one. With limit 3, "abcd" gives three pairs and then EN_MAXTEXT alone for the
    // refused d. In "one two three" Ctrl+Left goes from 13 to 8 to 4, and Shift+Right then selects
    // 4 to 5. Rows share the clipboard: the read-only row's Ctrl+V has something to refuse because
    // earlier rows copied and cut text.
    const Case cases[] = {
        {"typing", ES_AUTOHSCROLL, L"", 0, {T(L"ab")}, L"ab", 2, 2, {U, CH, U, CH}},
        {"number only", ES_NUMBER | ES_AUTOHSCROLL, L"", 0, {T(L"1a2")}, L"12", 2, 2, {U, CH, U, CH}},
        {"limit", ES_AUTOHSCROLL, L"", 3, {T(L"abcd")}, L"abc", 3, 3, {U, CH, U, CH, U, CH, MAX}},
        {"upper case", ES_UPPERCASE | ES_AUTOHSCROLL, L"", 0, {T(L"aB")}, L"AB", 2, 2, {U, CH, U, CH}},
        {"lower case", ES_LOWERCASE | ES_AUTOHSCROLL, L"", 0, {T(L"Q")}, L"q", 1, 1, {U, CH}},
        {"shift+home selects, typing replaces",
         ES_AUTOHSCROLL,
         L"door",
         0,
         {K(VK_END), S(VK_HOME), T(L"x")},
         L"x",
         1,
         1,
         {U, CH}},
        {"backspace and delete",
         ES_AUTOHSCROLL,
         L"abc",
         0,
         {K(VK_END), K(VK_LEFT), K(VK_BACK), K(VK_HOME), K(VK_DELETE)},
         L"c",
         0,
         0,
         {U, CH, U, CH}},
        {"backspace at the start changes nothing", ES_AUTOHSCROLL, L"ab", 0, {K(VK_HOME), K(VK_BACK)}, L"ab", 0, 0, {}},
        {"ctrl+arrows by words",
         ES_AUTOHSCROLL,
         L"one two three",
         0,
         {K(VK_END), C(VK_LEFT), C(VK_LEFT), S(VK_RIGHT)},
         L"one two three",
         4,
         5,
         {}},
        {"ctrl+a, copy, paste", ES_AUTOHSCROLL, L"ab", 0, {C('A'), C('C'), K(VK_END), C('V')}, L"abab", 4, 4, {U, CH}},
        {"cut then undo", ES_AUTOHSCROLL, L"gate", 0, {C('A'), C('X'), C('Z')}, L"gate", 0, 4, {U, CH, U, CH}},
        {"undo undoes itself", ES_AUTOHSCROLL, L"", 0, {T(L"a"), C('Z'), C('Z')}, L"a", 1, 1, {U, CH, U, CH, U, CH}},
        {"read-only takes no typing",
         ES_READONLY | ES_AUTOHSCROLL,
         L"fixed",
         0,
         {T(L"x"), K(VK_BACK), C('V')},
         L"fixed",
         0,
         0,
         {}},
        {"password keeps the text", ES_PASSWORD | ES_AUTOHSCROLL, L"", 0, {T(L"pw")}, L"pw", 2, 2, {U, CH, U, CH}},
        {"without autohscroll the width is the limit",
         0,
         L"",
         0,
         {T(L"WWWWWWWWWWWWWWWWWWWWWWWWWWWW")},
         nullptr,
         0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = Child(WC_EDITW, c.style, c.initial, 120);
        if (c.limit) SendMessageW(e, EM_LIMITTEXT, c.limit, 0);
        SetFocus(e);
        Pump();
        // Cleared only after the focus change has been pumped, so EN_SETFOCUS is not among the
        // codes compared.
        ClearLog();
        RunSteps(c.steps);
        wchar_t buf[128] = {};
        GetWindowTextW(e, buf, 128);
        if (!c.text) {
            // Stopped where the text filled the box, and said so.
            const std::wstring got = buf;
            // Only bounds are checked, since how many letters fit in 120 pixels depends on the
            // font. What matters is that typing stopped early and that the last code was
            // EN_MAXTEXT.
            EXPECT_GT(got.size(), 3u);
            EXPECT_LT(got.size(), 28u);
            const auto codes = Codes();
            // An assertion that ends the test, because back() on an empty vector is undefined.
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), MAX);
        } else {
            EXPECT_STREQ(buf, c.text);
            // 99 is a value no row expects, so an EM_GETSEL that wrote nothing would fail the
            // comparison.
            DWORD a = 99, b = 99;
            SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
            EXPECT_EQ(a, c.selStart);
            EXPECT_EQ(b, c.selEnd);
            EXPECT_EQ(Codes(), c.codes);
        }
        DestroyWindow(e);
        Pump();
    }
}

TEST_F(ControlsTest, EditMessagesFromTheProgram) {
    HWND e = Child(WC_EDITW, ES_AUTOHSCROLL);
    SetFocus(e);
    Pump();
    ClearLog();
    // WM_SETTEXT notifies as a change and leaves the edit unmodified.
    SetWindowTextW(e, L"127.0.0.1");
    EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    // The modified flag tells the user's edits from the program's: it stays clear after
    // SetWindowTextW although EN_CHANGE was sent, and is set by the typed 9 below.
    EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(GetWindowTextLengthW(e), 9);
    kdx::ui::InjectText(L"9");  // the caret starts at the beginning of a new text
    Pump();
    EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));

    // Selection from the program: -1 ends at the end; start -1 deselects.
    SendMessageW(e, EM_SETSEL, 2, -1);
    DWORD a = 0, b = 0;
    // The typed 9 went in front, so the text is "9127.0.0.1", ten characters, and a selection from
    // 2 to -1 reads back as 2 to 10. Replacing it with X leaves "91X".
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 10u);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"X"));
    wchar_t buf[32];
    GetWindowTextW(e, buf, 32);
    EXPECT_STREQ(buf, L"91X");
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, b);

    // Limits: 0 is the largest; a program's text is not cut, a replacement is.
    SendMessageW(e, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    SendMessageW(e, EM_LIMITTEXT, 4, 0);
    SetWindowTextW(e, L"longer than four");
    EXPECT_EQ(GetWindowTextLengthW(e), 16);
    SetWindowTextW(e, L"ab");
    SendMessageW(e, EM_SETSEL, 2, 2);
    ClearLog();
    // The text holds two of the four characters allowed, so only "cd" of "cdef" goes in. The edit
    // reports the change first and the limit after it.
    SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"cdef"));
    GetWindowTextW(e, buf, 32);
    EXPECT_STREQ(buf, L"abcd");
    EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));

    // Read-only and password from messages; a password is never copied out.
    SendMessageW(e, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongPtrW(e, GWL_STYLE) & ES_READONLY);
    SendMessageW(e, EM_SETREADONLY, FALSE, 0);
    SendMessageW(e, EM_SETPASSWORDCHAR, L'#', 0);
    EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), L'#');
    // The clipboard is emptied first so that text found there afterwards could only have come from
    // WM_COPY. It must be open for EmptyClipboard to work, so a failure to open it ends the test.
    ASSERT_TRUE(OpenClipboard(parent_));
    EmptyClipboard();
    CloseClipboard();
    // Everything is selected before the copy; with an empty selection nothing would be copied
    // anyway and the check would prove nothing about passwords.
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_COPY, 0, 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
    // Kill focus is reported.
    ClearLog();
    SetFocus(parent_);
    EXPECT_EQ(Codes(), (std::vector<int>{EN_KILLFOCUS}));
}

TEST_F(ControlsTest, EditMouseSetsCaretDragsAndPicksWords) {
    HWND e = Child(WC_EDITW, ES_AUTOHSCROLL, L"north gate", 200);
    // Gives the x of a character's left edge as the edit itself reports it, so the clicks land on
    // the intended character whatever the font's widths are.
    auto pos = [&](int i) { return GET_X_LPARAM(SendMessageW(e, EM_POSFROMCHAR, i, 0)); };
    RECT rc;
    GetClientRect(e, &rc);
    const int y = rc.bottom / 2;
    // One pixel right of the left edge of character 3 is nearer to that edge than to the next, so
    // the caret goes before it.
    Click(At(e, pos(3) + 1, y));
    Pump();
    EXPECT_EQ(GetFocus(), e);
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 3u);
    // Drag from 1 to 8.
    kdx::ui::InjectMouseMove(At(e, pos(1), y));
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, At(e, pos(1), y));
    kdx::ui::InjectMouseMove(At(e, pos(8), y));
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, At(e, pos(8), y));
    Pump();
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 8u);
    // A double click picks the word under it (sent, so that a slow machine
    // cannot split it into two clicks).
    SendMessageW(e, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pos(7), y));
    // The release closes the double click, so the edit is not left selecting. Sent mouse messages
    // take client coordinates, so At is not used here. Character 7 is the a of "gate", which spans
    // 6 to 10.
    SendMessageW(e, WM_LBUTTONUP, 0, MAKELPARAM(pos(7), y));
    Pump();
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 10u);
}

TEST_F(ControlsTest, MultiLineEditBreaksLinesMovesByLinesAndScrolls) {
    // Measures the default GUI font so that the box can be made exactly three lines high; the line
    // counts and scroll positions below depend on that height. The old font is selected back
    // before the DC is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int lines3 = 3 * tm.tmHeight + 2;
    HWND e = Child(WC_EDITW, ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, L"", 160, lines3);
    SetFocus(e);
    Pump();
    ClearLog();
    RunSteps({T(L"one"), K(VK_RETURN), T(L"twelve")});
    wchar_t buf[256] = {};
    GetWindowTextW(e, buf, 256);
    EXPECT_STREQ(buf, L"one\r\ntwelve");
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
    // "one" takes 0 to 2 and its line break counts as two characters, 3 and 4, so the second line
    // starts at 5.
    EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 5);
    // EM_LINELENGTH takes a character index, not a line number: 6 lies inside "twelve", whose
    // length happens to be 6 as well.
    EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 6, 0), 6);
    // Up keeps the column as far as the line reaches; Home and End stay on the line.
    RunSteps({K(VK_UP)});
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    // The caret stood at column 6 after "twelve"; "one" has only three characters, so Up stops at
    // its end.
    EXPECT_EQ(b, 3u);
    RunSteps({K(VK_DOWN), K(VK_HOME)});
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(b, 5u);
    // A line break goes as one.
    RunSteps({K(VK_BACK)});
    GetWindowTextW(e, buf, 256);
    EXPECT_STREQ(buf, L"onetwelve");

    // Lines past the bottom scroll into view, and back from a scroll message.
    SetWindowTextW(e, L"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    ClearLog();
    SendMessageW(e, EM_SETSEL, 100, 100);
    // The position 100 is past the end of the text and is brought back to it. With eight lines and
    // room for three, showing the last one means the first visible line is at least 5, counted
    // from 0.
    EXPECT_GE(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
    SendMessageW(e, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(SendMessageW(e, EM_SCROLL, SB_LINEDOWN, 0), MAKELRESULT(1, TRUE));
    const auto codes = Codes();
    // One EN_VSCROLL for each scroll since the log was cleared: the selection moving to the end,
    // SB_TOP, and the line down.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_VSCROLL), 3);
    DestroyWindow(e);

    // Without ES_AUTOHSCROLL words wrap at the width; a read-only box takes no typing.
    HWND box = Child(WC_EDITW, ES_MULTILINE | ES_READONLY, L"", 90, lines3);
    const std::wstring text = L"alpha beta gamma delta epsilon";
    SetWindowTextW(box, text.c_str());
    const auto count = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    EXPECT_GE(count, 3);
    for (int i = 1; i < count; ++i) {
        const auto start = static_cast<size_t>(SendMessageW(box, EM_LINEINDEX, i, 0));
        EXPECT_EQ(text[start - 1], L' ') << i;  // broken after a blank, never inside a word
    }
    SetFocus(box);
    RunSteps({T(L"x"), K(VK_RETURN)});
    GetWindowTextW(box, buf, 256);
    EXPECT_EQ(std::wstring(buf), text);
    DestroyWindow(box);

    // WS_VSCROLL: a scroll bar right of the text; its arrows scroll by a line.
    HWND log = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 10, 10, 160, lines3 + 4,
                               parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
    SetWindowTextW(log, L"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng");
    Pump();
    RECT client, window;
    GetClientRect(log, &client);
    GetWindowRect(log, &window);
    // The sunken edge takes 2 pixels on each side, hence the 4, and the scroll bar lies outside
    // the client area.
    EXPECT_EQ(client.right, 160 - 4 - GetSystemMetrics(SM_CXVSCROLL));
    // Aims at the middle of the lower arrow: in past the 2 pixel edge, then half a bar width both
    // ways, since the arrow is taken as a square.
    const POINT down{window.right - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2,
                     window.bottom - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2};
    Click(down);
    Pump();
    EXPECT_EQ(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    const POINT up{down.x, window.top + 2 + GetSystemMetrics(SM_CXVSCROLL) / 2};
    Click(up);
    Pump();
    EXPECT_EQ(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Dragging the thumb to the bottom shows the last lines.
    MoveWindow(log, 10, 10, 160, 6 * tm.tmHeight + 6, TRUE);
    Pump();
    // The window has just grown taller, so its rectangle is read again. Its left edge and width
    // did not change, so down.x still lies on the bar.
    GetWindowRect(log, &window);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    // The text is scrolled to the top, so the thumb begins right under the upper arrow; 3 pixels
    // further down is on it.
    const POINT thumb{down.x, window.top + 2 + arrow + 3};
    kdx::ui::InjectMouseMove(thumb);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, thumb);
    kdx::ui::InjectMouseMove(POINT{thumb.x, window.bottom - 2});
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{thumb.x, window.bottom - 2});
    Pump();
    // Seven lines with six visible leave one line to scroll, so the furthest first line is 1.
    EXPECT_EQ(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 7 - 6);
}

TEST_F(ControlsTest, ParentMayDestroyTheControlWhileHandlingItsNotification) {
    // Under the sanitizers a control that touched its state afterwards fails here.
    struct Case {
        LPCWSTR cls;
        DWORD style;
        WORD code;
        // Makes the control send the notification named by code; the handler then destroys the
        // control while it is still inside its own processing.
        std::function<void(HWND)> act;
    };
    const Case cases[] = {
        {WC_EDITW, ES_AUTOHSCROLL, EN_CHANGE, [](HWND e) { SetWindowTextW(e, L"x"); }},
        {WC_EDITW, ES_AUTOHSCROLL, EN_CHANGE, [](HWND) { kdx::ui::InjectText(L"y"); }},
        {WC_EDITW, ES_MULTILINE, EN_VSCROLL,
         [](HWND e) {
             SetWindowTextW(e, L"1\r\n2\r\n3\r\n4\r\n5\r\n6");
             SendMessageW(e, EM_SETSEL, 99, 99);
         }},
        {WC_EDITW, ES_AUTOHSCROLL, EN_SETFOCUS, [this](HWND e) { Click(At(e, 5, 5)); }},
        {WC_BUTTONW, BS_AUTOCHECKBOX, BN_CLICKED, [](HWND b) { SendMessageW(b, BM_CLICK, 0, 0); }},
        {WC_BUTTONW, BS_PUSHBUTTON | BS_NOTIFY, BN_SETFOCUS, [this](HWND b) { Click(At(b, 5, 5)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SetFocus(parent_);
        HWND ctl = Child(c.cls, c.style, L"", 60, 20);
        SetFocus(ctl);
        Pump();
        // Installed only after the control has been made and focused, so those steps cannot
        // destroy it early. The lambda refers to the loop's c, so it is removed before the next
        // row. IsWindow keeps a repeated notification from destroying the same window twice.
        Painted::Handler() = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT*) {
            if (m == WM_COMMAND && HIWORD(w) == c.code && IsWindow(reinterpret_cast<HWND>(l)))
                DestroyWindow(reinterpret_cast<HWND>(l));
            return false;
        };
        // For the focus rows the focus is moved away first; a click on a control that already has
        // it would send no focus notification.
        if (c.code == EN_SETFOCUS || c.code == BN_SETFOCUS) SetFocus(parent_);
        c.act(ctl);
        Pump();
        // Also shows that the notification did arrive: without it the handler would have left the
        // control alive.
        EXPECT_FALSE(IsWindow(ctl));
        Painted::Handler() = nullptr;
    }
}

// ---- buttons ---------------------------------------------------------------------------------
TEST_F(ControlsTest, PushButtonClicksOnReleaseInsideOnly) {
    HWND b = Child(WC_BUTTONW, BS_PUSHBUTTON, L"Apply", 80, 24);
    const POINT in = At(b, 20, 10), out = At(b, 150, 10);
    kdx::ui::InjectMouseMove(in);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, in);
    Pump();
    EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The capture is what brings the move and the release outside the button back to it, so it can
    // drop the press without a click.
    EXPECT_EQ(GetCapture(), b);
    kdx::ui::InjectMouseMove(out);
    Pump();
    EXPECT_FALSE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);  // drawn up while outside
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, out);
    Pump();
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(GetCapture());

    Click(in);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<int>{BN_CLICKED}));
    EXPECT_EQ(GetFocus(), b);
    ClearLog();
    // Space: pressed on the way down, clicked on the way up.
    Key(VK_SPACE, true);
    Pump();
    EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_TRUE(Codes().empty());
    Key(VK_SPACE, false);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<int>{BN_CLICKED}));
    // Disabled: no click.
    ClearLog();
    EnableWindow(b, FALSE);
    Click(in);
    SendMessageW(b, BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(Codes().empty());
}

TEST_F(ControlsTest, CheckBoxesAndRadioButtonsKeepTheirState) {
    struct Case {
        DWORD style;
        std::vector<WPARAM> afterClicks;  // state after each click
    };
    // Each list holds the state after the first click, the second and so on. The three-state box
    // goes checked, indeterminate, unchecked; a radio button clicked again stays checked.
    const Case cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED}},  // the program checks it
        {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HWND b = Child(WC_BUTTONW, c.style | WS_TABSTOP, L"Option", 120, 20);
        for (WPARAM want : c.afterClicks) {
            Click(At(b, 5, 10));
            Pump();
            EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(want));
        }
        // Each click reports once, even on BS_CHECKBOX, whose state does not move.
        EXPECT_EQ(Codes().size(), c.afterClicks.size());
        DestroyWindow(b);
        ClearLog();
    }
    // A radio button chosen unchecks the others of its group, and only the
    // chosen one is a tab stop.
    HWND r[3];
    // Only the first button has WS_GROUP, so the three form one group. None is made with
    // WS_TABSTOP, so the tab stop found on r[2] below must come from its being chosen.
    for (int i = 0; i < 3; ++i)
        r[i] = CreateWindowExW(
            0, WC_BUTTONW, L"R", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), 10, 10 + 22 * i,
            80, 20, parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(100 + i)), nullptr, nullptr);
    SendMessageW(r[0], BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(r[2], BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(r[0], BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(r[2], BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(GetWindowLongPtrW(r[0], GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongPtrW(r[2], GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlsTest, OwnerDrawnButtonAsksItsParentToDraw) {
    std::vector<UINT> states;
    // Answers WM_DRAWITEM by setting the result and returning true; other messages return false
    // and are not taken over. The black fill makes the parent's drawing easy to find in the
    // pixels.
    Painted::Handler() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (m != WM_DRAWITEM) return false;
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (di->CtlType == ODT_BUTTON && di->CtlID == static_cast<UINT>(kId)) {
            states.push_back(di->itemState);
            FillRect(di->hDC, &di->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        *r = TRUE;
        return true;
    };
    HWND b = Child(WC_BUTTONW, BS_OWNERDRAW, L"", 40, 20);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(ColorOf(PixelAt(parent_, 0, 0)) == RGB(0, 0, 0), false);
    POINT p{20, 10};
    ClientToScreen(b, &p);
    // PixelAt counts from the window's corner, frame included, so the screen point has the
    // window's origin taken off rather than being used as a client point.
    RECT w;
    GetWindowRect(parent_, &w);
    EXPECT_EQ(ColorOf(PixelAt(parent_, p.x - w.left, p.y - w.top)), RGB(0, 0, 0));
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    Pump();
    EXPECT_TRUE(states.back() & ODS_SELECTED);
    // The handler refers to the local vector of states, so it must be gone before the test body
    // ends; the button is destroyed only later, in TearDown.
    Painted::Handler() = nullptr;
}

// ---- statics ------------------------------------------------------------------------------------
TEST_F(ControlsTest, StaticReportsClicksOnlyWithNotify) {
    HWND plain = Child(WC_STATICW, SS_LEFT, L"Plain", 100, 20);
    Click(At(plain, 5, 5));
    Pump();
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(Painted::EntriesOf(parent_, WM_LBUTTONDOWN).empty());  // the click went through to the parent
    DestroyWindow(plain);
    ClearLog();
    HWND notify = Child(WC_STATICW, SS_NOTIFY, L"Link", 100, 20);
    Click(At(notify, 5, 5));
    Pump();
    EXPECT_EQ(Codes(), (std::vector<int>{STN_CLICKED}));
    EXPECT_EQ(SendMessageW(notify, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ControlsTest, NullBrushFromTheParentLeavesItsBackgroundShowing) {
    Painted::SetColor(parent_, RGB(200, 0, 0));
    Painted::Handler() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CTLCOLORSTATIC) return false;
        *r = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    };
    HWND s = Child(WC_STATICW, SS_RIGHT, L"x", 100, 20);
    // The parent has to erase again along with its children: with a null brush the static paints
    // no background, so the pixel shows whatever the parent put there.
    RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    // The text is right-aligned, so a point near the top left corner shows background and not the
    // letter.
    POINT p{3, 3};
    ClientToScreen(s, &p);
    RECT w;
    GetWindowRect(parent_, &w);
    EXPECT_EQ(ColorOf(PixelAt(parent_, p.x - w.left, p.y - w.top)), RGB(200, 0, 0));
    Painted::Handler() = nullptr;
    // The default is the face colour.
    InvalidateRect(s, nullptr, TRUE);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(parent_, p.x - w.left, p.y - w.top)), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ControlsTest, StaticAndButtonShowTheBitmapTheyAreGiven) {
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 16, 16};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(mem, &all, green);
    DeleteObject(green);
    // The bitmap is taken out of the memory DC before it goes to the control, because a bitmap can
    // be selected into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    HWND s = Child(WC_STATICW, SS_BITMAP | SS_CENTERIMAGE, L"", 40, 40);
    // STM_SETIMAGE answers with the image it replaces, here none.
    EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0)), bmp);
    Pump();
    RECT w;
    GetWindowRect(parent_, &w);
    // Refers to the variable s and not to the window it held at the time, so the same helper reads
    // the push button once s is assigned again below.
    auto pixel = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(s, &p);
        return ColorOf(PixelAt(parent_, p.x - w.left, p.y - w.top));
    };
    // A 16 pixel bitmap centred in 40 pixels covers 12 to 27 each way, so (20, 20) lies on it and
    // (2, 2) does not.
    EXPECT_EQ(pixel(20, 20), RGB(0, 160, 0));  // centred
    EXPECT_EQ(pixel(2, 2), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(s);
    // A BS_BITMAP push button shows it in place of its text.
    s = Child(WC_BUTTONW, BS_PUSHBUTTON | BS_BITMAP, L"text", 40, 40);
    SendMessageW(s, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
    EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(s, BM_GETIMAGE, IMAGE_BITMAP, 0)), bmp);
    Pump();
    EXPECT_EQ(pixel(20, 20), RGB(0, 160, 0));
    DestroyWindow(s);
    // The bitmap stays the test's own through both controls, so it is deleted here, after the last
    // window showing it is gone.
    DeleteObject(bmp);
}

// ---- progress -----------------------------------------------------------------------------------
TEST_F(ControlsTest, ProgressRangePositionAndSteps) {
    HWND p = Child(PROGRESS_CLASSW, 0, L"", 200, 16);
    // answer is what the message itself returns; posAfter is the position read back afterwards.
    struct Case {
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT answer;
        int posAfter;
    };
    // The rows run in order on one bar, each starting from the state the last one left. Setting a
    // position or range answers with the old one: 5000 answers 500 and is held at 1000. A step of
    // 150 from 900 would reach 1050, 50 past the end, so the bar goes to 50. The range 100 to 200
    // then pulls that position up to 100.
    const Case cases[] = {
        {PBM_GETPOS, 0, 0, 0, 0},
        {PBM_SETRANGE, 0, MAKELPARAM(0, 1000), MAKELRESULT(0, 100), 0},
        {PBM_SETPOS, 500, 0, 0, 500},
        {PBM_SETPOS, 5000, 0, 500, 1000},  // kept within the range
        {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, 1000, 900},
        {PBM_SETSTEP, 150, 0, 10, 900},
        {PBM_STEPIT, 0, 0, 900, 50},  // past the end: round from the start
        {PBM_SETRANGE32, 100, 200, MAKELRESULT(0, 1000), 100},
        {PBM_GETRANGE, TRUE, 0, 100, 100},
        {PBM_GETRANGE, FALSE, 0, 200, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(SendMessageW(p, c.msg, c.w, c.l), c.answer);
        EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), c.posAfter);
    }
    // With a pointer in lParam the same message also fills in both ends of the range.
    PBRANGE range{};
    SendMessageW(p, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 100);
    EXPECT_EQ(range.iHigh, 200);
}

TEST_F(ControlsTest, BuiltinClassesRegisterOnFirstUse) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The mixed spellings show that class names are found regardless of case. "#32770" is the
    // dialog class.
    for (LPCWSTR name : {L"BUTTON", L"static", L"Edit", L"msctls_progress32", L"#32770"}) {
        EXPECT_TRUE(GetClassInfoExW(nullptr, name, &wc)) << static_cast<const void*>(name);
        EXPECT_TRUE(wc.style & CS_GLOBALCLASS);
    }
    // Comes after the lookups on purpose of order: the progress class has to be found without this
    // call having been made in this test.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
}

}  // namespace
