// Card numbers typed by a keyboard-like reader: the capture rules, the stored
// form by card type, and the hook on the headless display with real key input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/personnel/CaptureCardNum.h"
#include "manager/personnel/CardCapture.h"
#include "manager/personnel/PersonnelResource.h"
#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_input.h"

namespace {

using uitest::Painted;

TEST(CardCapture, StoredNumberByCardType) {
    struct Case {
        const wchar_t* captured;
        int cardType;
        const wchar_t* stored;
    };
    const Case cases[] = {
        {L"3735928559", 1, L"EFBEADDE"},    // 0xDEADBEEF, least significant byte first
        {L"3735928559", 255, L"EFBEADDE"},  // "other" converts like an IC card
        {L"3735928559", 0, L"3735928559"},  // ID card: as typed
        {L"0012345", 0, L"0012345"},        // leading zeros stay for ID cards
        {L"4294967296", 1, L"00000000"},    // 2^32: only the low 32 bits count
        {L"4294967297", 1, L"01000000"},
        {L"`abc", 1, L"00000000"},  // keypad digits are not digits
        {L"", 1, L"00000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredCardNumber(c.captured, c.cardType), c.stored) << c.captured;
}

TEST(CardCapture, EnterEndsANumberAndAnEmptyEnterChangesNothing) {
    CardCaptureState s;
    for (wchar_t c : std::wstring(L"123")) EXPECT_FALSE(s.Feed(c));
    EXPECT_TRUE(s.Feed(13));
    EXPECT_EQ(s.Captured(), L"123");
    EXPECT_TRUE(s.Feed(13));
    EXPECT_EQ(s.Captured(), L"123");
    for (wchar_t c : std::wstring(L"456")) s.Feed(c);
    s.Feed(13);
    EXPECT_EQ(s.Captured(), L"456");  // the second card wins
    EXPECT_TRUE(s.Pending().empty());

    EXPECT_FALSE(CardCaptureLooksAt(HC_ACTION, 1));               // a fresh key-down
    EXPECT_TRUE(CardCaptureLooksAt(HC_ACTION, LPARAM(1) << 30));  // release or repeat
    EXPECT_FALSE(CardCaptureLooksAt(HC_NOREMOVE, LPARAM(1) << 30));
}

TEST(CardCapture, TheHookCollectsTypedKeysWhateverHasTheFocusAndSwallowsEnter) {
    HWND top = Painted::Create(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    ASSERT_TRUE(top);
    SetFocus(top);
    Painted::Reset();
    std::vector<std::wstring> seen;
    {
        CardCaptureHook hook([&](const std::wstring& n) { seen.push_back(n); });
        ASSERT_TRUE(hook.Installed());
        for (UINT vk : {UINT('1'), UINT('2'), UINT(VK_NUMPAD0 + 3), UINT(VK_RETURN), UINT(VK_RETURN)}) uitest::Type(vk);
        for (UINT vk : {UINT('9'), UINT('0'), UINT(VK_RETURN)}) uitest::Type(vk);
        uitest::Pump();
        EXPECT_EQ(hook.Captured(), L"90");
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], std::wstring(L"12") + wchar_t(VK_NUMPAD0 + 3));
        // The digits reach the focused window too; the reader's Enter releases do not.
        EXPECT_EQ(Painted::EntriesOf(top, WM_KEYUP).size(), 5u);
        hook.Remove();
    }
    uitest::Type('7');
    uitest::Type(VK_RETURN);
    uitest::Pump();
    EXPECT_EQ(seen.size(), 2u);  // no hook after the capture ended
    DestroyWindow(top);
}

}  // namespace

namespace {

// The capture dialog: a reader's number lands in the box whatever has the
// focus, the reader's Enter does not close it, the last card wins, and the
// number is there after the dialog ends. The keys go through the dialog's own
// modal loop; a timer looks at the dialog once they are handled.
struct Seen {
    bool visible = false;
    std::wstring boxText;
};
Seen g_seen;

void CALLBACK LookAndClose(HWND dlg, UINT, UINT_PTR id, DWORD) {
    KillTimer(dlg, id);
    g_seen.visible = ::IsWindowVisible(dlg);
    wchar_t text[32] = {};
    ::GetDlgItemTextW(dlg, IDC_CAPTURE_CARD_TEXT, text, 32);
    g_seen.boxText = text;
    ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

TEST(CardCapture, TheDialogShowsTheLastCardAndOnlyOkClosesIt) {
    CCaptureCardNum dlg;
    dlg.afterInit = [&](CCaptureCardNum& d) {
        ::SetFocus(::GetDlgItem(d.m_hWnd, IDC_CAPTURE_CARD_TEXT));
        for (UINT vk : {UINT('1'), UINT('1'), UINT(VK_RETURN), UINT('2'), UINT('3'), UINT(VK_RETURN)}) uitest::Type(vk);
        ::SetTimer(d.m_hWnd, 7, 300, LookAndClose);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(g_seen.visible);  // the reader's Enters did not end it
    EXPECT_EQ(g_seen.boxText, L"23");
    EXPECT_EQ(dlg.m_captured, L"23");
    EXPECT_EQ(StoredCardNumber(dlg.m_captured, 1), L"17000000");
}

}  // namespace
