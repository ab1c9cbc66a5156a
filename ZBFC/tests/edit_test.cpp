// The edit control: the custom edit's typing, scrolling, keyboard and mouse
// selection and clipboard; the skin over a system EDIT (frame, background,
// read-only); each against reference pictures where the look matters.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBEdit.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

struct Custom {
    HWND host;
    std::unique_ptr<ZBEdit> edit = std::make_unique<ZBEdit>();
    explicit Custom(int w = 140) {
        host = zbtest::MakeHost(50, 50, w + 20, 44);
        edit->SetFlag(1);
        EXPECT_TRUE(edit->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, w, 24), host));
        uitest::Pump();
        zbtest::ClickAt(edit->GetHwnd(), 5, 12);  // the focus
    }
    ~Custom() {
        edit.reset();
        DestroyWindow(host);
        uitest::Pump();
    }
    void Type(const std::wstring& text) {
        kdx::ui::InjectText(text);
        uitest::Pump();
    }
    void Key(UINT vk, bool shift = false, bool ctrl = false) {
        if (shift) uitest::Key(VK_SHIFT, true);
        if (ctrl) uitest::Key(VK_CONTROL, true);
        uitest::Type(vk);
        if (ctrl) uitest::Key(VK_CONTROL, false);
        if (shift) uitest::Key(VK_SHIFT, false);
        uitest::Pump();
    }
    std::wstring Text() const { return static_cast<const wchar_t*>(edit->GetText()); }
    std::wstring Selected() const { return static_cast<const wchar_t*>(edit->GetSelectedText()); }
};

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(static_cast<HGLOBAL>(h)))) {
            text = p;
            GlobalUnlock(static_cast<HGLOBAL>(h));
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    wcscpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str());
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}
}  // namespace

TEST(ZBEditCustom, TypingScrollsSoThatTheCaretStaysVisible) {
    Custom e;
    e.Type(L"Gate 7");
    EXPECT_EQ(e.Text(), L"Gate 7");
    EXPECT_EQ(e.edit->GetCaretIndex(), 6);
    EXPECT_EQ(e.edit->GetFirstVisible(), 0);
    EXPECT_TRUE(uitest::MatchesReference(e.host, "edit_typed"));

    e.Type(L" north entrance, 门禁 12345678");
    EXPECT_EQ(e.Text(), L"Gate 7 north entrance, 门禁 12345678");
    EXPECT_GT(e.edit->GetFirstVisible(), 0);  // the start scrolled away
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_LE(caret.x, 140 - 2);
    EXPECT_GT(caret.x, 100);
    EXPECT_TRUE(uitest::MatchesReference(e.host, "edit_scrolled"));

    // Home goes back to the start; Left at 0 stays; Backspace at 0 does nothing.
    e.Key(VK_HOME);
    EXPECT_EQ(e.edit->GetFirstVisible(), 0);
    e.Key(VK_LEFT);
    e.Key(VK_BACK);
    EXPECT_EQ(e.edit->GetCaretIndex(), 0);
    EXPECT_EQ(e.Text().size(), 34u);
    // Delete takes the character at the caret; End brings the end back.
    e.Key(VK_DELETE);
    EXPECT_EQ(e.Text().substr(0, 4), L"ate ");
    e.Key(VK_END);
    EXPECT_EQ(e.edit->GetCaretIndex(), 33);
    EXPECT_GT(e.edit->GetFirstVisible(), 0);
}

TEST(ZBEditCustom, KeyboardSelectionBackspaceAndClipboard) {
    Custom e(300);
    e.Type(L"front door");
    // Home, then Shift+End selects everything.
    e.Key(VK_HOME);
    e.Key(VK_END, true);
    EXPECT_EQ(e.Selected(), L"front door");
    EXPECT_TRUE(uitest::MatchesReference(e.host, "edit_selected_all"));
    // Shift+Left twice from the end: the anchor stays at the start.
    e.Key(VK_LEFT, true);
    e.Key(VK_LEFT, true);
    EXPECT_EQ(e.Selected(), L"front do");
    // Left without Shift drops the selection.
    e.Key(VK_LEFT);
    EXPECT_EQ(e.Selected(), L"");
    // Backspace with a selection deletes exactly the selection.
    e.Key(VK_HOME);
    e.Key(VK_RIGHT, true);
    e.Key(VK_RIGHT, true);
    EXPECT_EQ(e.Selected(), L"fr");
    e.Key(VK_BACK);
    EXPECT_EQ(e.Text(), L"ont door");
    EXPECT_EQ(e.edit->GetCaretIndex(), 0);

    // Copy, cut, paste (Ctrl+C, Ctrl+X, Ctrl+V) and typing over a selection.
    e.Key(VK_END);
    e.Key(VK_LEFT, true);
    e.Key(VK_LEFT, true);
    e.Key(VK_LEFT, true);
    e.Key(VK_LEFT, true);
    EXPECT_EQ(e.Selected(), L"door");
    e.Key('C', false, true);
    EXPECT_EQ(ClipboardText(), L"door");
    EXPECT_EQ(e.Text(), L"ont door");
    e.Key('X', false, true);
    EXPECT_EQ(e.Text(), L"ont ");
    EXPECT_EQ(ClipboardText(), L"door");
    e.Key(VK_HOME);
    e.Key('V', false, true);
    EXPECT_EQ(e.Text(), L"dooront ");
    EXPECT_EQ(e.edit->GetCaretIndex(), 4);
    SetClipboardText(L"东门");
    e.Key(VK_RIGHT, true);
    e.Key(VK_RIGHT, true);
    e.Key(VK_RIGHT, true);
    e.Key('V', false, true);  // a selection is replaced
    EXPECT_EQ(e.Text(), L"door东门 ");
    e.Key(VK_END);
    e.Key(VK_LEFT, true);
    e.Type(L"!");
    EXPECT_EQ(e.Text(), L"door东门!");
}

TEST(ZBEditCustom, MouseSelectionDoubleClickAndReadOnly) {
    Custom e(300);
    e.Type(L"Visitor pass 42");
    const HWND h = e.edit->GetHwnd();
    // A drag from the far right back to the left edge selects everything.
    zbtest::Press(h, 250, 12, true);
    zbtest::MoveTo(h, 1, 12);
    zbtest::Press(h, 1, 12, false);
    EXPECT_EQ(e.Selected(), L"Visitor pass 42");
    EXPECT_EQ(e.edit->GetCaretIndex(), 0);
    // A click drops it and places the caret (away from the drag's start, which
    // would make it a double click); a double click selects all.
    zbtest::ClickAt(h, 240, 12);
    EXPECT_EQ(e.Selected(), L"");
    EXPECT_EQ(e.edit->GetCaretIndex(), 15);
    zbtest::DoubleClick(zbtest::ScreenPoint(h, 30, 12));
    EXPECT_EQ(e.Selected(), L"Visitor pass 42");
    // Read-only: nothing typed, deleted or pasted.
    EXPECT_EQ(e.edit->SetReadOnly(TRUE), 0);
    e.Key(VK_END);
    e.Type(L"x");
    e.Key(VK_BACK);
    e.Key(VK_HOME);
    e.Key(VK_DELETE);
    EXPECT_EQ(e.Text(), L"Visitor pass 42");
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(e.host, "edit_read_only"));
    EXPECT_EQ(e.edit->SetReadOnly(FALSE), 1);
}

TEST(ZBEditSkin, FrameBackgroundAndReadOnlyOverASystemEdit) {
    HWND host = zbtest::MakeHost(60, 60, 260, 150);
    auto make = [&](int y, DWORD style) {
        return CreateWindowExW(0, L"Edit", L"Lobby", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, y, 200, 24, host,
                               nullptr, nullptr, nullptr);
    };
    HWND plain = make(10, 0), locked = make(45, ES_READONLY), inCombo = make(80, 0);
    ZBEdit a, b, c;
    ASSERT_TRUE(a.SubClassWindow(plain));
    ASSERT_TRUE(b.SubClassWindow(locked));
    ASSERT_TRUE(c.SubClassWindow(inCombo));
    c.SetInComboBox(TRUE);
    EXPECT_TRUE(b.IsReadOnly());  // taken from ES_READONLY
    EXPECT_EQ(b.SetReadOnly(FALSE), 1);
    EXPECT_EQ(b.SetReadOnly(TRUE), 0);
    EXPECT_EQ(a.SetReadOnly(FALSE), 0);
    uitest::Pump();
    // The focused edit's frame is blue, the read-only one stays grey.
    zbtest::ClickAt(plain, 20, 10);
    zbtest::MoveTo(host, 250, 140);
    EXPECT_EQ(zbtest::ColorAt(host, 10, 10), 0xEB8318u);
    EXPECT_EQ(zbtest::ColorAt(host, 10, 45), 0xC8C8C8u);
    zbtest::ClickAt(locked, 20, 10);
    uitest::Pump();
    EXPECT_EQ(zbtest::ColorAt(host, 10, 45), 0xC8C8C8u);
    EXPECT_TRUE(GetWindowLongW(locked, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(uitest::MatchesReference(host, "edit_skin"));
    // Typing reaches the system edit, which does the editing.
    zbtest::ClickAt(plain, 150, 10);
    kdx::ui::InjectText(L" A");
    uitest::Pump();
    wchar_t text[32] = {};
    GetWindowTextW(plain, text, 32);
    EXPECT_STREQ(text, L"Lobby A");
    DestroyWindow(host);
    uitest::Pump();
}
