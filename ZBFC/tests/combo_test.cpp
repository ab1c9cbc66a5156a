// The combo box and its drop list: items and selection, the pop-up's layout
// against the screen's bottom, opening and closing by the mouse (a press
// anywhere else closes it through the low-level mouse hook and reaches no
// other window), the row delete button, the skin over a system COMBOBOX,
// and the list's look against reference pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBComboBox.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

class TestDropList : public ZBDropList {
public:
    using ZBDropList::firstVisible_;
    using ZBDropList::hiddenRows_;
    using ZBDropList::itemArea_;
    using ZBDropList::maxHeight_;
    using ZBDropList::rowsPerStep_;
    using ZBDropList::scrollBarWidth_;
    using ZBDropList::scrolling_;
};

// A combo box of its own in a host window at the given screen position.
struct Scene {
    HWND host;
    std::unique_ptr<ZBComboBox> combo = std::make_unique<ZBComboBox>();
    TestDropList* list = new TestDropList;  // owned by the combo box
    Scene(int x, int y, int w = 200) {
        host = zbtest::MakeHost(x, y, w + 40, 60);
        combo->SetDropList(list);
        EXPECT_TRUE(combo->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(20, 10, w, 26), host));
        uitest::Pump();
    }
    ~Scene() {
        combo.reset();
        DestroyWindow(host);
        uitest::Pump();
    }
    HWND hwnd() const { return combo->GetHwnd(); }
    void Fill(int n, const wchar_t* prefix = L"Door ") {
        for (int i = 0; i < n; ++i)
            combo->AddString((std::wstring(prefix) + std::to_wstring(i + 1)).c_str(),
                             static_cast<unsigned long>(100 + i));
    }
    void Open() { zbtest::ClickAt(hwnd(), 10, 13); }
    bool IsOpen() const { return list->GetHwnd() && IsWindowVisible(list->GetHwnd()); }
    RECT ListRect() const {
        RECT r{};
        GetWindowRect(list->GetHwnd(), &r);
        return r;
    }
};
}  // namespace

TEST(ZBComboBox, ItemsAndSelection) {
    ZBComboBox combo;
    EXPECT_EQ(combo.GetCurSel(), 0);  // no items, no list
    EXPECT_EQ(combo.SetCurSel(0), 0);
    EXPECT_EQ(combo.DeleteAll(), 0);
    EXPECT_EQ(combo.AddString(L"一号门", 11), 1);
    EXPECT_EQ(combo.AddString(nullptr, 12), 2);
    EXPECT_EQ(combo.AddString(L"Gate", 13), 3);
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBData(2), 13u);
    EXPECT_EQ(combo.GetLBData(3), 0u);
    EXPECT_EQ(combo.GetLBData(-1), 0u);
    EXPECT_EQ(combo.SetCurSel(2), 1);
    EXPECT_STREQ(combo.GetString(), L"Gate");
    // -1 clears the text and keeps the selection.
    EXPECT_EQ(combo.SetCurSel(-1), 0);
    EXPECT_STREQ(combo.GetString(), L"");
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_STREQ(combo.GetLBPtr()->GetCuselString(1), L"");
    EXPECT_EQ(combo.GetLBPtr()->GetCurSel(L"一号门"), 0);
    EXPECT_EQ(combo.GetLBPtr()->GetCurSel(L"gate"), -1);  // exact, case-sensitive
    EXPECT_EQ(combo.DeleteAll(), 1);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), 2);  // the selection stays
}

TEST(ZBDropList, LaysOutBelowTheBoxAndScrollsWhatDoesNotFit) {
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    // 30 rows under a box whose bottom is 300 px above the screen's bottom.
    Scene s(100, screenH - 300 - 36);
    s.Fill(30);
    s.Open();
    ASSERT_TRUE(s.IsOpen());
    EXPECT_EQ(ZBDropList::OpenList(), s.list->GetHwnd());
    EXPECT_EQ(s.list->maxHeight_, 282);  // 280 - 280 % 20 + 2
    EXPECT_TRUE(s.list->scrolling_);
    EXPECT_EQ(s.list->scrollBarWidth_, 16);
    const RECT r = s.ListRect();
    RECT box{};
    GetWindowRect(s.hwnd(), &box);
    EXPECT_EQ(r.left, box.left);
    EXPECT_EQ(r.top, box.bottom);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 282);  // 14 whole rows
    // The 16 hidden rows are reached with the wheel.
    ASSERT_NE(s.list->GetScrollCtrl(), nullptr);
    EXPECT_EQ(s.list->GetScrollCtrl()->maxPos * s.list->rowsPerStep_, 16);
    const POINT in = zbtest::ScreenPoint(s.list->GetHwnd(), 50, 50);
    kdx::ui::InjectMouseMove(in);
    uitest::Pump();
    for (int i = 0; i < 20; ++i) kdx::ui::InjectMouseWheel(-120, in);
    uitest::Pump();
    EXPECT_EQ(s.list->firstVisible_, 16);
    EXPECT_TRUE(uitest::MatchesReference(s.list->GetHwnd(), "drop_list_scrolled_to_end"));
    // A second click on the box closes the list (the press goes through the hook).
    s.Open();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(ZBDropList::OpenList(), nullptr);
}

TEST(ZBDropList, NoRoomBelowMakesAShortListAndLongTextsWidenIt) {
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    Scene low(100, screenH - 10 - 36);  // the box's bottom 10 px above the screen's bottom
    low.Fill(3);
    low.Open();
    ASSERT_TRUE(low.IsOpen());
    const RECT r = low.ListRect();
    EXPECT_EQ(r.bottom - r.top, 2);  // never upwards
    low.Open();

    Scene wide(100, 100, 120);
    const wchar_t* longest = L"Building B, east stair, second basement door";
    wide.combo->AddString(L"A", 0);
    wide.combo->AddString(longest, 0);
    wide.Open();
    ASSERT_TRUE(wide.IsOpen());
    HDC dc = GetDC(wide.list->GetHwnd());
    HGDIOBJ old = SelectObject(dc, wide.list->GetFont()->GetHandle());
    SIZE text{};
    GetTextExtentPoint32W(dc, longest, static_cast<int>(wcslen(longest)), &text);
    SelectObject(dc, old);
    ReleaseDC(wide.list->GetHwnd(), dc);
    const RECT w = wide.ListRect();
    EXPECT_EQ(w.right - w.left, text.cx + 10);
    wide.Open();
}

TEST(ZBDropList, PicksARowOrClosesOnAPressElsewhere) {
    Scene s(200, 200);
    s.Fill(5);
    s.combo->SetCurSel(0);
    // A window beside the box that must not see the press that closes the list.
    HWND other = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 600, 200, 100, 100, nullptr, RGB(0, 200, 0));
    uitest::Pump();
    uitest::Painted::Reset();

    s.Open();
    ASSERT_TRUE(s.IsOpen());
    zbtest::MoveTo(s.list->GetHwnd(), 40, 1 + 2 * 20 + 10);  // the third row lights up
    EXPECT_TRUE(uitest::MatchesReference(s.list->GetHwnd(), "drop_list_open"));
    zbtest::ClickAt(s.list->GetHwnd(), 40, 1 + 2 * 20 + 10);
    EXPECT_FALSE(s.IsOpen());
    auto picked = zbtest::Sent(s.host, ZBM_ITEMSELECT);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].wParam, 2u);
    EXPECT_STREQ(s.combo->GetString(), L"Door 3");
    EXPECT_EQ(s.combo->GetCurSel(), 2);
    EXPECT_TRUE(uitest::MatchesReference(s.host, "combo_after_pick"));

    s.Open();
    ASSERT_TRUE(s.IsOpen());
    uitest::Painted::Reset();
    zbtest::ClickAt(other, 50, 50);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(ZBDropList::OpenList(), nullptr);
    EXPECT_TRUE(uitest::Painted::EntriesOf(other, WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(zbtest::Sent(s.host, ZBM_ITEMSELECT).empty());
    EXPECT_EQ(s.combo->GetCurSel(), 2);
    // Without the list, presses reach the window again.
    zbtest::ClickAt(other, 50, 50);
    EXPECT_EQ(uitest::Painted::EntriesOf(other, WM_LBUTTONDOWN).size(), 1u);
    DestroyWindow(other);
}

TEST(ZBDropList, DeleteButtonOfTheHotRowIsReportedToTheOwnersParent) {
    Scene s(200, 200);
    s.Fill(4);
    s.list->SetDeleteFlag(TRUE);
    s.Open();
    ASSERT_TRUE(s.IsOpen());
    uitest::Painted::Reset();
    // The delete square of row 1: the item height's square at the row's right end.
    const int x = 200 - 1 - 10, y = 1 + 20 + 10;
    zbtest::MoveTo(s.list->GetHwnd(), x, y);
    zbtest::ClickAt(s.list->GetHwnd(), x, y);
    EXPECT_TRUE(s.IsOpen());  // a delete press does not pick the row
    auto deleted = zbtest::Sent(s.host, ZBM_DROPDELETE);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].wParam, 1u);
    EXPECT_TRUE(zbtest::Sent(s.host, ZBM_ITEMSELECT).empty());
    s.Open();
}

TEST(ZBComboBox, SkinsASystemComboBoxWhoseOwnListNeverOpens) {
    HWND host = zbtest::MakeHost(300, 300, 300, 120);
    HWND pick = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 200, 200, host,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
    HWND typed = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 50, 200, 200, host,
                                 reinterpret_cast<HMENU>(8), nullptr, nullptr);
    ASSERT_TRUE(pick && typed);
    ZBComboBox a, b, notCombo;
    EXPECT_FALSE(notCombo.SubClassWindow(host));
    ASSERT_TRUE(a.SubClassWindow(pick));
    ASSERT_TRUE(b.SubClassWindow(typed));
    b.SetReadOnly(FALSE);
    for (const wchar_t* t : {L"Monday", L"Tuesday", L"Wednesday"}) {
        a.AddString(t, 0);
        b.AddString(t, 0);
    }
    EXPECT_EQ(SendMessageW(pick, CB_GETCOUNT, 0, 0), 0);  // the items live in the drop list only
    a.SetCurSel(1);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "combo_skinned"));

    zbtest::ClickAt(pick, 20, 10);
    ASSERT_TRUE(a.GetLBPtr()->IsWindowVisible());
    EXPECT_EQ(SendMessageW(pick, CB_GETDROPPEDSTATE, 0, 0), 0);
    zbtest::ClickAt(a.GetLBPtr()->GetHwnd(), 30, 1 + 2 * 20 + 10);
    EXPECT_STREQ(a.GetString(), L"Wednesday");

    // With an edit part and read-only off, the choice goes to the edit.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(typed, &info));
    RECT button{};
    GetWindowRect(typed, &button);
    zbtest::ClickAt(typed, (info.rcButton.left + info.rcButton.right) / 2,
                    (info.rcButton.top + info.rcButton.bottom) / 2);
    ASSERT_TRUE(b.GetLBPtr()->IsWindowVisible());
    zbtest::ClickAt(b.GetLBPtr()->GetHwnd(), 30, 1 + 10);
    wchar_t text[32] = {};
    GetWindowTextW(info.hwndItem, text, 32);
    EXPECT_STREQ(text, L"Monday");
    EXPECT_STREQ(b.GetString(), L"");  // the box's own text is for the pick-only mode
    auto picks = zbtest::Sent(host, ZBM_ITEMSELECT);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].wParam, 2u);
    EXPECT_EQ(picks[1].wParam, 0u);
    DestroyWindow(host);
    uitest::Pump();
}
