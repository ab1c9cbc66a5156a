// The control list (rows hosting edits and combo boxes), the owner-drawn
// list box (rows, scrolling, the selection by the mouse) and the skinned
// buttons and static text, on the headless display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBButton.h"
#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBCtrlList.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBListBox.h"
#include "ZBFC/ZBStatic.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// The WM_COMMAND notices the host received: (id, code).
std::vector<std::pair<int, int>> Commands(HWND host) {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : zbtest::Sent(host, WM_COMMAND)) out.emplace_back(LOWORD(e.wParam), HIWORD(e.wParam));
    return out;
}
}  // namespace

TEST(ZBCtrlList, RowsHostTheirControls) {
    HWND host = zbtest::MakeHost(30, 30, 320, 160);
    ZBCtrlList list;
    ASSERT_TRUE(list.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 300, 140), host));
    auto* edit = dynamic_cast<ZBEdit*>(list.AddCtrl(ZB_CONTROL_EDIT, L"Name", 28));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(list.AddCtrl(static_cast<ZB_CONTROL_TYPE>(7), L"refused", 20), nullptr);  // no row, id used up
    EXPECT_EQ(list.AddCtrl(ZB_CONTROL_TYPE3, L"Label only", 24), nullptr);              // a row, no control
    auto* combo = dynamic_cast<ZBComboBox*>(list.AddCtrl(ZB_CONTROL_COMBOBOX, L"Door", 28));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItem(0)->id, 0);
    EXPECT_EQ(list.GetItem(1)->id, 2);
    EXPECT_EQ(list.GetItem(1)->height, 24);
    EXPECT_EQ(list.GetItem(2)->id, 3);
    combo->AddString(L"East", 1);
    combo->AddString(L"West", 2);
    combo->SetCurSel(1);
    SetWindowTextW(edit->GetHwnd(), L"Reception");
    list.MoveWindow(10, 10, 300, 140, TRUE);  // the layout places the controls
    uitest::Pump();
    RECT r{};
    GetWindowRect(combo->GetHwnd(), &r);
    POINT tl{r.left, r.top};
    ScreenToClient(list.GetHwnd(), &tl);
    EXPECT_EQ(tl.x, 200);
    EXPECT_EQ(tl.y, 28 + 24);
    EXPECT_EQ(r.bottom - r.top, 28);
    EXPECT_TRUE(uitest::MatchesReference(host, "ctrl_list"));
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBListBox, RowsScrollingAndSelection) {
    HWND host = zbtest::MakeHost(30, 30, 200, 140);
    ZBListBox box;
    // 100 px high with a border of 1: six rows of 16 fit.
    ASSERT_TRUE(box.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 160, 100), host));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box.AddItem((L"Card " + std::to_wstring(i)).c_str(), 0), i + 1);
    EXPECT_TRUE(box.GetScrollCtrl() == nullptr || !box.GetScrollCtrl()->IsWindowVisible());
    EXPECT_EQ(box.AddItem(L"Card 6", 0), 7);  // one hidden row: scrolling on
    ASSERT_NE(box.GetScrollCtrl(), nullptr);
    EXPECT_TRUE(box.GetScrollCtrl()->IsWindowVisible());
    EXPECT_EQ(box.GetScrollCtrl()->maxPos, 1);
    for (int i = 7; i < 30; ++i) box.AddItem((L"Card " + std::to_wstring(i)).c_str(), 0);
    box.SetFirstVisible(10);
    ASSERT_EQ(box.GetFirstVisible(), 10);
    // The fourth visible row of a list scrolled by ten rows is row 13.
    zbtest::ClickAt(box.GetHwnd(), 40, 1 + 3 * 16 + 8);
    EXPECT_EQ(box.GetCurSel(), 13);
    EXPECT_TRUE(uitest::MatchesReference(host, "list_box_selected"));
    // Dragging with the button held moves the selection.
    zbtest::Press(box.GetHwnd(), 40, 1 + 8, true);
    zbtest::MoveTo(box.GetHwnd(), 40, 1 + 16 * 2 + 8);
    zbtest::Press(box.GetHwnd(), 40, 1 + 16 * 2 + 8, false);
    EXPECT_EQ(box.GetCurSel(), 12);
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBButtons, PushCheckRadioAndStaticLooksAndClicks) {
    HWND host = zbtest::MakeHost(30, 30, 330, 140);
    ZBButton push, disabled;
    ASSERT_TRUE(push.Create(0, nullptr, L"Open door", WS_VISIBLE, ZBRect(10, 10, 100, 30), host));
    ASSERT_TRUE(disabled.Create(0, nullptr, L"Disabled", WS_VISIBLE, ZBRect(120, 10, 100, 30), host));
    SetWindowLongPtrW(push.GetHwnd(), GWLP_ID, 41);
    SetWindowLongPtrW(disabled.GetHwnd(), GWLP_ID, 42);
    SendMessageW(disabled.GetHwnd(), WM_ENABLE, 0, 0);  // looks disabled, still reports clicks
    EXPECT_TRUE(disabled.IsDisabled());
    // Check box and radio button over system BUTTON controls, and a static.
    HWND check = CreateWindowExW(0, L"Button", L"Remember", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50, 120, 22,
                                 host, reinterpret_cast<HMENU>(43), nullptr, nullptr);
    HWND radio = CreateWindowExW(0, L"Button", L"Daily", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 140, 50, 120, 22,
                                 host, reinterpret_cast<HMENU>(44), nullptr, nullptr);
    HWND label = CreateWindowExW(0, L"Static", L"门禁 Access", WS_CHILD | WS_VISIBLE, 10, 90, 200, 22, host, nullptr,
                                 nullptr, nullptr);
    ZBCheckButton checkSkin;
    ZBRadioButton radioSkin;
    ZBStatic labelSkin;
    ASSERT_TRUE(checkSkin.SubClassWindow(check));
    ASSERT_TRUE(radioSkin.SubClassWindow(radio));
    ASSERT_TRUE(labelSkin.SubClassWindow(label));
    uitest::Pump();
    EXPECT_EQ(zbtest::ColorAt(host, 120 + 5, 10 + 5), 0xCCCCCCu);

    uitest::Painted::Reset();
    zbtest::ClickAt(push.GetHwnd(), 50, 15);
    zbtest::ClickAt(disabled.GetHwnd(), 50, 15);
    zbtest::Press(check, 8, 11, true);
    EXPECT_EQ(checkSkin.GetCheck(), 1);  // a check box toggles at the press
    zbtest::Press(check, 8, 11, false);
    zbtest::ClickAt(radio, 8, 11);
    zbtest::ClickAt(radio, 30, 11);      // away from the first click: not a double click
    EXPECT_EQ(radioSkin.GetCheck(), 1);  // stays selected
    const std::vector<std::pair<int, int>> expected{{41, 0}, {42, 0}, {43, 0}, {44, 0}, {44, 0}};
    EXPECT_EQ(Commands(host), expected);
    EXPECT_EQ(checkSkin.SetCheck(TRUE), 1);
    EXPECT_EQ(checkSkin.SetCheck(FALSE), 1);
    EXPECT_EQ(checkSkin.SetCheck(TRUE), 0);
    zbtest::MoveTo(host, 320, 130);
    EXPECT_TRUE(uitest::MatchesReference(host, "buttons"));
    DestroyWindow(host);
    uitest::Pump();
}
