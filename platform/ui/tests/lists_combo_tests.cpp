// Combo boxes: the drop list opened and chosen with the mouse and the keys,
// cancelled by Escape and by a press elsewhere, the notifications in
// Windows' order, placement near the screen's edge, owner drawing, the
// dialog keyboard codes, and the rendered looks.
#include <algorithm>
#include <string>

#include "platform/ui/tests/lists_support.h"

using namespace uitest;
using namespace liststest;

namespace {

// Combo boxes are worked with injected input and CB_ messages, then checked from two sides: the
// state they report and the notification codes their parent received, in order. Each test builds
// its box from the same eight strings under a fresh parent. Injected input takes effect in Pump,
// while SendMessageW acts before it returns, which is why some checks follow without a pump.
// Painted::Reset between steps limits the codes to what the next step caused.
constexpr int kId = 1284;
// The tests name items by position, so the order matters: item 2 is the 12 character address and
// item 3 is 10.0.0.5. Every entry begins with 1, which the first letter steps rely on.
const wchar_t* const kAddresses[] = {L"127.0.0.1",  L"192.168.1.10", L"192.168.1.20", L"10.0.0.5",
                                     L"172.16.0.1", L"192.168.2.1",  L"10.1.1.1",     L"10.2.2.2"};

class ListsComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        parent_ = Painted::Create(WS_POPUP | WS_VISIBLE, 300, 200, 400, 300, nullptr, RGB(240, 240, 240));
    }
    void TearDown() override {
        // Handlers here capture locals of the test body, which no longer exist when the parent is
        // destroyed below.
        Painted::Handler() = nullptr;
        if (IsWindow(parent_)) DestroyWindow(parent_);
        Painted::Reset();
    }
    // The height of 120 covers the box together with its drop list, not the closed box alone. The
    // strings are added without CBS_SORT, so they keep the order of the array.
    HWND Combo(DWORD style = CBS_DROPDOWNLIST, int x = 20, int y = 20) {
        HWND c = MakeControl(WC_COMBOBOXW, style | WS_VSCROLL | WS_TABSTOP, x, y, 150, 120, parent_, kId);
        for (const wchar_t* a : kAddresses) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a));
        return c;
    }
    std::vector<int> Codes(HWND combo) { return CodesFrom(parent_, combo); }
    static bool Dropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    HWND parent_ = nullptr;
};

TEST_F(ListsComboTest, ClickOpensAndAClickOnAnItemChooses) {
    HWND combo = Combo();
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Pump();
    Click(Center(ScreenRect(combo)));
    Pump();
    ASSERT_TRUE(Dropped(combo));
    HWND list = DropListOf(combo);
    ASSERT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetFocus(), combo) << "the list does not take the focus";
    // With the capture, the list also gets presses made outside it, which is how a press elsewhere
    // can close it.
    EXPECT_EQ(GetCapture(), list);
    // The CB_SETCURSEL above leaves no CBN_SELCHANGE here: a selection set by message is silent.
    EXPECT_EQ(Codes(combo), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
    // The highlight follows the mouse; the click chooses.
    Painted::Reset();
    kdx::ui::InjectMouseMove(ItemPoint(list, 3));
    Pump();
    // Hovering moves only the list's highlight; the parent hears nothing until the click.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_TRUE(Codes(combo).empty());
    Click(ItemPoint(list, 2));
    Pump();
    EXPECT_FALSE(Dropped(combo));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    // The change is reported before the list closes, and the final CBN_SELENDOK tells a choice
    // from a cancel.
    EXPECT_EQ(Codes(combo), (std::vector<int>{CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));
    EXPECT_EQ(TextOf(combo), L"192.168.1.20");
    EXPECT_EQ(GetWindowTextLengthW(combo), 12);
}

TEST_F(ListsComboTest, PressDragReleaseChoosesInOneGesture) {
    HWND combo = Combo();
    const POINT box = Center(ScreenRect(combo));
    kdx::ui::InjectMouseMove(box);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, box);
    // The press alone opens the list. It must be handled before the drag, since ItemPoint needs
    // the open list to aim at.
    Pump();
    HWND list = DropListOf(combo);
    ASSERT_TRUE(Dropped(combo));
    kdx::ui::InjectMouseMove(ItemPoint(list, 4));
    // The release over the item chooses it; no second press is needed.
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, ItemPoint(list, 4));
    Pump();
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 4);
}

TEST_F(ListsComboTest, EscapeAndAPressElsewhereCancel) {
    HWND combo = Combo();
    // Item 1 is the selection that each cancel below must leave in place.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    Pump();
    // Escape: the hovered item is forgotten.
    Painted::Reset();
    Type(VK_F4);
    Pump();
    HWND list = DropListOf(combo);
    ASSERT_TRUE(Dropped(combo));
    // Gives the list a highlight different from the selection, so a cancel that wrongly chose it
    // would show up as item 5.
    kdx::ui::InjectMouseMove(ItemPoint(list, 5));
    Pump();
    Type(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // No CBN_SELCHANGE, and CBN_SELENDCANCEL where a choice ends with CBN_SELENDOK.
    EXPECT_EQ(Codes(combo), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    // A press outside the list closes it and goes no further.
    Painted::Reset();
    Type(VK_F4);
    Pump();
    ASSERT_TRUE(Dropped(combo));
    kdx::ui::InjectMouseMove(ItemPoint(list, 6));
    RECT p = ScreenRect(parent_);
    // The parent spans (300, 200) to (700, 500), so this is (690, 490), well clear of the box and
    // its list at the upper left.
    Click(POINT{p.right - 10, p.bottom - 10});
    Pump();
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Codes(combo), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    EXPECT_TRUE(Painted::EntriesOf(parent_, WM_LBUTTONDOWN).empty());
    // WM_CANCELMODE (a menu or a modal loop starting) closes it too.
    Type(VK_F4);
    Pump();
    Painted::Reset();
    // Sent directly, so the list must be closed by the time the call returns; nothing is pumped
    // before the checks.
    SendMessageW(combo, WM_CANCELMODE, 0, 0);
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Codes(combo), (std::vector<int>{CBN_CLOSEUP, CBN_SELENDCANCEL}));
    EXPECT_EQ(GetCapture(), nullptr);
    // A second press on the box while open closes it rather than reopening.
    Type(VK_F4);
    Pump();
    Click(Center(ScreenRect(combo)));
    Pump();
    EXPECT_FALSE(Dropped(combo));
}

TEST_F(ListsComboTest, KeysChooseOpenAndClosed) {
    HWND combo = Combo();
    SetFocus(combo);
    Pump();
    struct Step {
        const char* what;
        std::vector<UINT> keys;
        int wantSel;
        std::vector<int> wantCodes;
        bool wantDropped;
    };
    // Each step starts from the selection and open state the one before it left, so steps cannot
    // be reordered or dropped alone. From item 0 the key 1 finds item 1, then item 2, because the
    // search goes on after the current item. In the open list Down reports its change at once, and
    // Enter or F4 then sends CBN_SELCHANGE once more before closing.
    const std::vector<Step> steps = {
        {"down from nothing", {VK_DOWN}, 0, {CBN_SELCHANGE}, false},
        {"down", {VK_DOWN}, 1, {CBN_SELCHANGE}, false},
        {"end", {VK_END}, 7, {CBN_SELCHANGE}, false},
        {"up", {VK_UP}, 6, {CBN_SELCHANGE}, false},
        {"home", {VK_HOME}, 0, {CBN_SELCHANGE}, false},
        {"home again: no change", {VK_HOME}, 0, {}, false},
        {"first letter", {'1'}, 1, {CBN_SELCHANGE}, false},
        {"same letter, next item", {'1'}, 2, {CBN_SELCHANGE}, false},
        {"F4 opens", {VK_F4}, 2, {CBN_DROPDOWN}, true},
        {"down in the open list", {VK_DOWN}, 3, {CBN_SELCHANGE}, true},
        {"Enter chooses", {VK_RETURN}, 3, {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, false},
        {"Alt+Down opens", {VK_MENU, VK_DOWN}, 3, {CBN_DROPDOWN}, true},
        {"F4 chooses", {VK_F4}, 3, {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        Painted::Reset();
        // Alt has to stay down while Down is typed; typing the two in turn would release it first.
        if (s.keys.size() == 2 && s.keys[0] == VK_MENU) {
            Key(VK_MENU, true);
            Type(s.keys[1]);
            Key(VK_MENU, false);
        } else {
            for (UINT vk : s.keys) Type(vk);
        }
        Pump();
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), s.wantSel);
        EXPECT_EQ(Codes(combo), s.wantCodes);
        EXPECT_EQ(Dropped(combo), s.wantDropped);
    }
    // Tab leaves the combo to the dialog; with the list open Enter and
    // Escape stay in it.
    MSG enter{combo, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // While closed, the box claims neither Enter nor Tab, so a dialog can use them for its default
    // button and for moving on.
    EXPECT_EQ(SendMessageW(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
                  (DLGC_WANTMESSAGE | DLGC_WANTTAB),
              0);
    EXPECT_NE(SendMessageW(combo, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // Open, it claims Enter, which then chooses an item instead of pressing the dialog's default
    // button.
    EXPECT_NE(SendMessageW(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(Dropped(combo));
    // Losing the focus reports it.
    Painted::Reset();
    SetFocus(parent_);
    // SetFocus notifies before it returns, so no pump is needed.
    EXPECT_EQ(Codes(combo), std::vector<int>{CBN_KILLFOCUS});
}

TEST_F(ListsComboTest, ListSitsBelowOrAboveNearTheScreenEdge) {
    HWND combo = Combo();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = DropListOf(combo);
    RECT box = ScreenRect(combo), r = ScreenRect(list);
    EXPECT_EQ(r.top, box.bottom);
    EXPECT_EQ(r.left, box.left);
    EXPECT_EQ(r.right - r.left, box.right - box.left);
    const int itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    // The 2 is the list's border, one pixel at the top and one at the bottom. With 15 pixel items,
    // a list 92 pixels high would hold (92 - 2) / 15 = 6 rows.
    const int rows = (r.bottom - r.top - 2) / itemHeight;
    // The list shows whole rows only; its height is cut to a multiple of the item height.
    EXPECT_EQ((r.bottom - r.top - 2) % itemHeight, 0);
    EXPECT_LE(r.bottom, box.top + 120) << "within the height the template gave";
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, 8) << "more items than rows: the list scrolls";
    EXPECT_NE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // A wider list on request; few items make a short list.
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, 260, 0), 260);
    // Each deletion moves the rest up, so deleting index 0 six times leaves two of the eight
    // items.
    for (int i = 0; i < 6; ++i) SendMessageW(combo, CB_DELETESTRING, 0, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The handle from the first opening still serves: the list window is hidden and shown again,
    // not created anew.
    r = ScreenRect(list);
    EXPECT_EQ(r.right - r.left, 260);
    EXPECT_EQ(r.bottom - r.top, 2 * itemHeight + 2);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Near the bottom of the screen it opens upwards.
    SetWindowPos(parent_, nullptr, 300, GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The parent now starts 60 pixels above the bottom of the screen and the box 20 below that,
    // which leaves at most 40 pixels for box and list together.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    box = ScreenRect(combo);
    r = ScreenRect(list);
    EXPECT_EQ(r.bottom, box.top);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ListsComboTest, OwnerDrawnItemsReachTheParent) {
    // Keeps copies of the fields, since the DRAWITEMSTRUCT is only good while its message is being
    // handled.
    struct Drawn {
        UINT type, id, item, state;
        HWND from;
    };
    std::vector<Drawn> drawn;
    std::vector<UINT> measured;
    // Installed before the box is created, because the measuring messages arrive during creation.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (h != parent_) return false;
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            EXPECT_EQ(mis->CtlType, ODT_COMBOBOX);
            EXPECT_EQ(mis->CtlID, static_cast<UINT>(kId));
            measured.push_back(mis->itemID);
            // Item -1 stands for the selection field. Two different heights let the checks below
            // tell the field from the rows.
            mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 18 : 22;
            *r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            drawn.push_back({dis->CtlType, dis->CtlID, dis->itemID, dis->itemState, dis->hwndItem});
            *r = TRUE;
            return true;
        }
        return false;
    };
    HWND combo = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
    // With fixed owner drawing the parent is asked twice: once for the field, and once with item 0
    // for all the rows.
    EXPECT_EQ(measured, (std::vector<UINT>{static_cast<UINT>(-1), 0u}));
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 22);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    drawn.clear();
    // Paints at once, so exactly the redraw caused by the new selection is recorded.
    UpdateWindow(combo);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].item, 2u);
    // ODS_COMBOBOXEDIT tells the parent that it is drawing the field and not a row.
    EXPECT_NE(drawn[0].state & ODS_COMBOBOXEDIT, 0u);
    EXPECT_EQ(drawn[0].from, combo);
    // The drop list's rows name the combo box too.
    drawn.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The list is a window of its own, so updating the box would not paint its rows.
    UpdateWindow(DropListOf(combo));
    ASSERT_FALSE(drawn.empty());
    for (const auto& d : drawn) {
        EXPECT_EQ(d.type, ODT_COMBOBOX);
        EXPECT_EQ(d.id, static_cast<UINT>(kId));
        EXPECT_EQ(d.from, combo);
        // Compares two truths, so it fails both when item 2 lacks the highlight and when another
        // row has it.
        EXPECT_EQ((d.state & ODS_SELECTED) != 0, d.item == 2u);
    }
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    wchar_t buf[32];
    // CBS_HASSTRINGS makes the box keep the text itself even though the parent draws it.
    SendMessageW(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::wstring(buf), L"10.0.0.5");
}

TEST_F(ListsComboTest, InfoNamesItsParts) {
    HWND combo = Combo();
    COMBOBOXINFO info{};
    // The size has to be filled in before the call; a wrong one is refused, as the end of the test
    // shows.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.hwndCombo, combo);
    // This style has no edit box, so the item handle is the combo box itself.
    EXPECT_EQ(info.hwndItem, combo);
    wchar_t cls[32] = {};
    GetClassNameW(info.hwndList, cls, 32);
    EXPECT_EQ(std::wstring(cls), L"ComboLBox");
    RECT c;
    GetClientRect(combo, &c);
    // The button stops 2 pixels short of the client edge, and the item area ends exactly where the
    // button begins.
    EXPECT_EQ(info.rcButton.right, c.right - 2);
    EXPECT_EQ(info.rcItem.right, info.rcButton.left);
    EXPECT_EQ(info.stateButton, 0u);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    GetComboBoxInfo(combo, &info);
    EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Not a combo box, or a wrong size: refused.
    EXPECT_FALSE(GetComboBoxInfo(parent_, &info));
    info.cbSize = 4;
    EXPECT_FALSE(GetComboBoxInfo(combo, &info));
    EXPECT_FALSE(GetComboBoxInfo(combo, nullptr));
}

// The field, and the drop list through the box, ask the box's parent.
TEST_F(ListsComboTest, ColoursAreAskedOfTheParent) {
    std::vector<std::pair<UINT, HWND>> asked;
    // The range covers the WM_CTLCOLOR messages, whose lParam is the asking window. They are only
    // recorded; false leaves the parent's usual answer in place.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
        if (h == parent_ && m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC)
            asked.emplace_back(m, reinterpret_cast<HWND>(l));
        return false;
    };
    HWND combo = Combo();
    UpdateWindow(combo);
    // The closed field asks exactly once, with the list box message but the combo box's own
    // handle.
    EXPECT_EQ(asked, (std::vector<std::pair<UINT, HWND>>{{WM_CTLCOLORLISTBOX, combo}}));
    asked.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = DropListOf(combo);
    UpdateWindow(list);
    // Only the last request is checked, since opening may also repaint the field before the list.
    EXPECT_EQ(asked.back(), std::make_pair(WM_CTLCOLORLISTBOX, list));
    asked.clear();
    EnableWindow(combo, FALSE);
    EXPECT_FALSE(Dropped(combo)) << "disabling closes the list";
    UpdateWindow(combo);
    ASSERT_FALSE(asked.empty());
    // A disabled box asks with WM_CTLCOLORSTATIC instead, which lets the parent colour it
    // differently.
    EXPECT_EQ(asked.back(), std::make_pair(WM_CTLCOLORSTATIC, combo));
}

// A parent that destroys the box from a notification must not leave the box
// working on freed state.
TEST_F(ListsComboTest, ParentMayDestroyTheBoxFromANotification) {
    HWND combo = Combo();
    // For WM_COMMAND the high word of wParam is the code and lParam the control. CBN_SELCHANGE
    // comes before CBN_CLOSEUP and CBN_SELENDOK, so the box is destroyed halfway through its
    // closing sequence and must notice that before it goes on.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT*) {
        if (h == parent_ && m == WM_COMMAND && reinterpret_cast<HWND>(l) == combo &&
            HIWORD(static_cast<DWORD>(w)) == CBN_SELCHANGE)
            DestroyWindow(combo);
        return false;
    };
    SetFocus(combo);
    Pump();
    Type(VK_F4);
    Pump();
    // Fetched while the box still exists; afterwards there is nothing left to ask for it.
    HWND list = DropListOf(combo);
    ASSERT_TRUE(list);
    Type(VK_RETURN);
    Pump();
    EXPECT_FALSE(IsWindow(combo));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListsComboTest, DestroyedWhileOpenTakesItsListAlong) {
    HWND combo = Combo();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = DropListOf(combo);
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(list));
    // The open list held the capture; left behind, it would keep the mouse tied to a window that
    // is gone.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListsComboTest, DropDownStyleEditsInItsEditBox) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A null instance looks among the system classes. The CBS_DROPDOWN style needs the Edit class
    // for its child, so the test cannot run without it.
    if (!GetClassInfoExW(nullptr, WC_EDITW, &wc)) GTEST_SKIP() << "no Edit class in this build";
    HWND combo = Combo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    // 1001 is the control ID the box gives its edit child.
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_TRUE(edit);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(combo, &info);
    EXPECT_EQ(info.hwndItem, edit);
    SendMessageW(combo, CB_SETCURSEL, 3, 0);
    EXPECT_EQ(TextOf(edit), L"10.0.0.5");
    EXPECT_EQ(TextOf(combo), L"10.0.0.5");
    SetFocus(combo);
    Pump();
    // The box hands the focus on to its edit child, so the keys typed below arrive there.
    EXPECT_EQ(GetFocus(), edit);
    Painted::Reset();
    Type(VK_END);
    Type('9');
    Pump();
    const auto codes = Codes(combo);
    // Searched for instead of compared as a whole, because typing can bring other codes such as
    // CBN_EDITUPDATE.
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
    EXPECT_EQ(TextOf(combo), L"10.0.0.59");
    // Down in the edit box moves the selection, which replaces the text.
    Painted::Reset();
    Type(VK_DOWN);
    Pump();
    // Typing left item 3 as the starting point, so Down goes to item 4 and the edited text is
    // replaced.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(TextOf(edit), L"172.16.0.1");
    EXPECT_EQ(Codes(combo), std::vector<int>{CBN_SELCHANGE});
}

// ---- looks -----------------------------------------------------------------------------------
TEST_F(ListsComboTest, RendersClosedAndOpen) {
    HWND combo = Combo();
    // At x 200 it clears the first box, which spans 20 to 170, so one snapshot holds both looks.
    HWND other = Combo(CBS_DROPDOWNLIST, 200, 20);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(other, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    Pump();
    // Finishes outstanding painting first, or the snapshot could show an earlier state.
    kdx::ui::PaintPending();
    EXPECT_TRUE(MatchesReference(parent_, "lists_combo_closed"));  // focused left, plain right
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = DropListOf(combo);
    // Highlights row 3 while the selection is item 1, so the reference shows the highlight
    // following the mouse.
    kdx::ui::InjectMouseMove(ItemPoint(list, 3));
    Pump();
    kdx::ui::PaintPending();
    // The list is a top-level window and has a snapshot of its own, apart from the parent's.
    EXPECT_TRUE(MatchesReference(list, "lists_combo_open"));
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
