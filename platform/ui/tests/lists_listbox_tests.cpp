// List boxes, and the item messages combo boxes share with them: the item
// table, the keyboard, the mouse, the wheel, the scroll bar, integral height
// and owner-drawn rows.
#include <string>

#include "platform/ui/tests/lists_support.h"

using namespace uitest;
using namespace liststest;

namespace {

// Every list made by List() carries this id, and the owner-draw test expects it back in CtlID.
constexpr int kId = 1009;

// Gives each test a fresh parent window that records what its controls send, so CodesFrom can read
// the notifications back. The controls are children of that window, so the tests don't destroy
// them one by one.
class ListsListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        parent_ = Painted::Create(WS_POPUP | WS_VISIBLE, 200, 200, 400, 300, nullptr, RGB(240, 240, 240));
    }
    // Destroying the parent takes its lists along. The reset comes second, so that nothing
    // recorded during the destruction reaches the next test.
    void TearDown() override {
        DestroyWindow(parent_);
        Painted::Reset();
    }
    // The height h is the outer one. WS_BORDER takes one pixel on each side, which is why tests
    // add or subtract 2 when they reckon with client heights.
    HWND List(DWORD style, int h = 100) {
        return MakeControl(WC_LISTBOXW, style | WS_BORDER, 10, 10, 160, h, parent_, kId);
    }
    // Appends, and numbers from 0 on each call: Fill(list, 3) followed by Fill(list, 40) leaves 43
    // rows with some texts twice. The string is a temporary that ends with the statement, so the
    // list must keep its own copy.
    void Fill(HWND list, int n) {
        for (int i = 0; i < n; ++i)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"Door " + std::to_wstring(i)).c_str()));
    }
    HWND parent_ = nullptr;
};

// One table for both kinds: the LB_ message and its CB_ twin, with the
// answers of each (they differ only where Windows' differ).
TEST_F(ListsListBoxTest, ItemMessagesOfListsAndComboBoxes) {
    // Both controls sort, so the same table can expect the same indexes from each.
    HWND list = List(LBS_SORT | LBS_NOTIFY | WS_VSCROLL);
    HWND combo = MakeControl(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 200, 10, 150, 120, parent_, 1284);
    ASSERT_TRUE(list && combo);
    const auto* banana = L"banana";
    // One step for both controls. When text is set it is sent as the LPARAM, otherwise data is.
    struct Case {
        const char* what;
        UINT lb, cb;
        WPARAM w;
        const wchar_t* text;
        LPARAM data;
        LRESULT wantList, wantCombo;
    };
    // As an index, -1 means different things by message: insert appends, a search starts at the
    // top, and delete or set data fails.
    const WPARAM none = static_cast<WPARAM>(-1);
    // The rows are one running script, not separate cases: each relies on the items left by those
    // before it. After the inserts the items are apple, kiwi, banana, Cherry, zz, so banana is 2
    // and Cherry 3. A search starts after the given index and wraps, so "ap" from 3 tries zz and
    // then finds apple at 0. Deleting apple moves the selection from 3 to 2 and banana's data from
    // 2 to 1. A row added in the middle shifts the answers below it.
    const Case cases[] = {
        {"add sorts", LB_ADDSTRING, CB_ADDSTRING, 0, banana, 0, 0, 0},
        {"add sorts, capital", LB_ADDSTRING, CB_ADDSTRING, 0, L"Cherry", 0, 1, 1},
        {"add sorts before", LB_ADDSTRING, CB_ADDSTRING, 0, L"apple", 0, 0, 0},
        {"insert keeps its place", LB_INSERTSTRING, CB_INSERTSTRING, 1, L"kiwi", 0, 1, 1},
        {"insert at the end", LB_INSERTSTRING, CB_INSERTSTRING, none, L"zz", 0, 4, 4},
        {"insert past the end", LB_INSERTSTRING, CB_INSERTSTRING, 9, L"x", 0, LB_ERR, CB_ERR},
        {"count", LB_GETCOUNT, CB_GETCOUNT, 0, nullptr, 0, 5, 5},
        {"exact, any case", LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, none, L"CHERRY", 0, 3, 3},
        {"exact, no prefix", LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, none, L"app", 0, LB_ERR, CB_ERR},
        {"prefix", LB_FINDSTRING, CB_FINDSTRING, none, L"B", 0, 2, 2},
        {"prefix wraps round", LB_FINDSTRING, CB_FINDSTRING, 3, L"ap", 0, 0, 0},
        {"prefix from itself", LB_FINDSTRING, CB_FINDSTRING, 2, L"ban", 0, 2, 2},
        {"no match", LB_FINDSTRING, CB_FINDSTRING, none, L"q", 0, LB_ERR, CB_ERR},
        {"set data", LB_SETITEMDATA, CB_SETITEMDATA, 2, nullptr, 0xBEEF, TRUE, TRUE},
        {"get data", LB_GETITEMDATA, CB_GETITEMDATA, 2, nullptr, 0, 0xBEEF, 0xBEEF},
        {"data out of range", LB_GETITEMDATA, CB_GETITEMDATA, 7, nullptr, 0, LB_ERR, CB_ERR},
        {"set data out of range", LB_SETITEMDATA, CB_SETITEMDATA, none, nullptr, 1, LB_ERR, CB_ERR},
        {"no selection yet", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, LB_ERR, CB_ERR},
        {"select", LB_SETCURSEL, CB_SETCURSEL, 3, nullptr, 0, 3, 3},
        {"text length", LB_GETTEXTLEN, CB_GETLBTEXTLEN, 3, nullptr, 0, 6, 6},
        {"text length out of range", LB_GETTEXTLEN, CB_GETLBTEXTLEN, 5, nullptr, 0, LB_ERR, CB_ERR},
        {"delete before the selection", LB_DELETESTRING, CB_DELETESTRING, 0, nullptr, 0, 4, 4},
        {"selection moved up", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, 2, 2},
        {"data moved up", LB_GETITEMDATA, CB_GETITEMDATA, 1, nullptr, 0, 0xBEEF, 0xBEEF},
        {"delete out of range", LB_DELETESTRING, CB_DELETESTRING, 4, nullptr, 0, LB_ERR, CB_ERR},
        {"delete -1", LB_DELETESTRING, CB_DELETESTRING, none, nullptr, 0, LB_ERR, CB_ERR},
        {"select out of range", LB_SETCURSEL, CB_SETCURSEL, 10, nullptr, 0, LB_ERR, CB_ERR},
        // A list box keeps its selection; a combo box clears it, as documented.
        {"after the bad select", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, 2, CB_ERR},
        {"select by prefix", LB_SELECTSTRING, CB_SELECTSTRING, none, L"z", 0, 3, 3},
        {"selected", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, 3, 3},
        {"select by missing prefix", LB_SELECTSTRING, CB_SELECTSTRING, none, L"q", 0, LB_ERR, CB_ERR},
        {"selection kept", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, 3, 3},
        {"reset", LB_RESETCONTENT, CB_RESETCONTENT, 0, nullptr, 0, 0, 0},
        {"empty", LB_GETCOUNT, CB_GETCOUNT, 0, nullptr, 0, 0, 0},
        {"nothing selected", LB_GETCURSEL, CB_GETCURSEL, 0, nullptr, 0, LB_ERR, CB_ERR},
        {"text of nothing", LB_GETTEXTLEN, CB_GETLBTEXTLEN, 0, nullptr, 0, LB_ERR, CB_ERR},
    };
    // The trace names the step, since a failure would otherwise show only two numbers. After one
    // wrong answer, later steps may fail too, so read the first failure first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LPARAM l = c.text ? reinterpret_cast<LPARAM>(c.text) : c.data;
        EXPECT_EQ(SendMessageW(list, c.lb, c.w, l), c.wantList);
        EXPECT_EQ(SendMessageW(combo, c.cb, c.w, l), c.wantCombo);
    }
}

TEST_F(ListsListBoxTest, TextsComeBackWhole) {
    HWND list = List(LBS_NOTIFY);
    const std::wstring address = L"192.168.100.200";
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"127.0.0.1"));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(address.c_str()));
    // LB_GETTEXT is not told the size of the buffer, so the buffer must hold the longest text used
    // here: 15 characters and the terminator.
    wchar_t buf[32];
    // The answer is the length without the terminator, 15 for this address.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), static_cast<LRESULT>(address.size()));
    EXPECT_EQ(std::wstring(buf), address);
    // Two items have been added, so index 2 is the first one out of range.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 0, 0), LB_ERR);  // no buffer
    // Unsorted lists keep the order of adding.
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"10.0.0.1")), 2);
}

TEST_F(ListsListBoxTest, KeyboardMovesTheSelectionAndReports) {
    HWND list = List(LBS_NOTIFY | WS_VSCROLL);
    Fill(list, 20);
    // The only text that starts with L, at row 20 behind the twenty doors. Typing L can therefore
    // lead to one row only.
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Lobby"));
    SetFocus(list);
    Pump();
    RECT client;
    GetClientRect(list, &client);
    // Counts the whole rows that fit, which is how far Page Down is expected to reach.
    const int page = client.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    struct Step {
        UINT vk;
        int want;
    };
    // Each step starts from the row the last one left, and each must change the selection, because
    // exactly one LBN_SELCHANGE is expected every time. The first Down selects row 0 as nothing
    // was selected. Page Down from row 0 ends on the last visible row, page - 1. D typed on row 20
    // wraps round to row 0, and typed again goes on to row 1.
    const Step steps[] = {{VK_DOWN, 0},        {VK_DOWN, 1},  {VK_END, 20}, {VK_UP, 19}, {VK_HOME, 0},
                          {VK_NEXT, page - 1}, {VK_PRIOR, 0}, {'L', 20},    {'D', 0},    {'D', 1}};
    for (const auto& s : steps) {
        // Drops the notifications of the step before, so the comparison below sees this key's
        // alone.
        Painted::Reset();
        Type(s.vk);
        Pump();
        SCOPED_TRACE(s.vk);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), s.want);
        EXPECT_EQ(CodesFrom(parent_, list), std::vector<int>{LBN_SELCHANGE});
        const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
        EXPECT_TRUE(s.want >= top && s.want < top + page) << "selection scrolled into view";
    }
    // A key that leads nowhere new reports nothing.
    Type(VK_HOME);
    Pump();
    // The first Home moved from row 1 to row 0 and was reported. With that forgotten, the second
    // Home starts on row 0 and has nowhere to go.
    Painted::Reset();
    Type(VK_HOME);
    Pump();
    EXPECT_TRUE(CodesFrom(parent_, list).empty());
    // The dialog keyboard leaves arrows and characters to the list.
    EXPECT_EQ(SendMessageW(list, WM_GETDLGCODE, 0, 0) & (DLGC_WANTARROWS | DLGC_WANTCHARS),
              DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(ListsListBoxTest, MouseSelectsDoubleClickReportsWheelScrolls) {
    HWND list = List(LBS_NOTIFY | WS_VSCROLL);
    Fill(list, 30);
    Pump();
    // The list does not have the focus yet, so this click also brings LBN_SETFOCUS, ahead of the
    // selection change.
    Click(ItemPoint(list, 2));
    Pump();
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(CodesFrom(parent_, list), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
    Painted::Reset();
    // Two clicks on one spot with nothing between them: the first selects row 4, the second counts
    // as the double click and reports no new selection.
    Click(ItemPoint(list, 4));
    Click(ItemPoint(list, 4));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(CodesFrom(parent_, list), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
    // Dragging with the button held follows the mouse; release reports once.
    Painted::Reset();
    kdx::ui::InjectMouseMove(ItemPoint(list, 1));
    // The press selects row 1 and the move takes the selection on to row 3. Only the final row is
    // reported, so the log holds one code and not two.
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, ItemPoint(list, 1));
    kdx::ui::InjectMouseMove(ItemPoint(list, 3));
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, ItemPoint(list, 3));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(CodesFrom(parent_, list), std::vector<int>{LBN_SELCHANGE});
    // Capture left behind after the release would keep sending mouse input to this list.
    EXPECT_EQ(GetCapture(), nullptr);
    // The wheel scrolls three rows a notch and does not select.
    kdx::ui::InjectMouseWheel(-WHEEL_DELTA, ItemPoint(list, 0));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
    // Two notches up would be six rows, but the list is only three down, so it stops at row 0.
    kdx::ui::InjectMouseWheel(2 * WHEEL_DELTA, ItemPoint(list, 5));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
}

TEST_F(ListsListBoxTest, ScrollBarAppearsWhenItemsOverflowAndScrolls) {
    HWND list = List(LBS_NOTIFY | WS_VSCROLL);
    RECT full;
    // Measured while the list is empty, as the width without a bar that the later checks compare
    // with.
    GetClientRect(list, &full);
    Fill(list, 3);
    RECT c;
    GetClientRect(list, &c);
    // WS_VSCROLL alone does not show the bar; it takes more items than fit.
    EXPECT_EQ(c.right, full.right) << "no bar while everything shows";
    // These rows are added to the three already there, which gives the 43 used in the thumb check.
    Fill(list, 40);
    GetClientRect(list, &c);
    EXPECT_EQ(c.right, full.right - GetSystemMetrics(SM_CXVSCROLL));
    Pump();
    // The bar is right of the client area: the down arrow at its bottom.
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // The client area ends where the bar begins, so half a bar's width beyond its right edge is
    // the middle of the bar.
    const int barX = origin.x + c.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    Click(POINT{barX, origin.y + c.bottom - 4});
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
    Click(POINT{barX, origin.y + 4});
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    // Dragging the thumb to the bottom shows the last rows.
    const POINT thumb{barX, origin.y + GetSystemMetrics(SM_CXVSCROLL) + 6};
    kdx::ui::InjectMouseMove(thumb);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, thumb);
    // Goes 40 pixels past the end of the bar, so the thumb must stop at its limit whatever its
    // size.
    kdx::ui::InjectMouseMove(POINT{barX, origin.y + c.bottom + 40});
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{barX, origin.y + c.bottom + 40});
    Pump();
    const int rows = c.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    // The last page starts at the item count less the visible rows; with 6 rows showing, that
    // would be 43 - 6 = 37.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 43 - rows);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR) << "the bar does not select";
    EXPECT_EQ(GetCapture(), nullptr);
    // Emptied, the bar goes again.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    GetClientRect(list, &c);
    EXPECT_EQ(c.right, full.right);
}

TEST_F(ListsListBoxTest, HeightIsWholeRowsUnlessAskedOtherwise) {
    // Of the 101 pixels the border leaves 99. With rows of 16, for example, the list would shrink
    // to a client height of 96.
    HWND integral = List(0, 101);
    HWND free = List(LBS_NOINTEGRALHEIGHT, 101);
    const int h = static_cast<int>(SendMessageW(integral, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(h, 0);
    RECT c;
    GetClientRect(integral, &c);
    EXPECT_EQ(c.bottom % h, 0);
    // Rounding down may cost less than one row: with rows of 16 the client height must stay above
    // 83.
    EXPECT_GT(c.bottom, 101 - 2 - h);
    GetClientRect(free, &c);
    EXPECT_EQ(c.bottom, 101 - 2);
}

TEST_F(ListsListBoxTest, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
    struct Drawn {
        UINT type, id, item, state;
        HWND from;
        int height;
    };
    std::vector<Drawn> drawn;
    int measured = 0;
    // Must be in place before the list is created, as the parent is asked for the row height
    // during creation. The lambda returns true for the two messages it answers, with the answer in
    // *r, and false for the rest. It holds references to drawn and measured, so it must not
    // outlive this test body.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (h != parent_) return false;
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            EXPECT_EQ(mis->CtlType, ODT_LISTBOX);
            EXPECT_EQ(mis->CtlID, static_cast<UINT>(kId));
            mis->itemHeight = 24;
            ++measured;
            *r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            drawn.push_back({dis->CtlType, dis->CtlID, dis->itemID, dis->itemState, dis->hwndItem,
                             static_cast<int>(dis->rcItem.bottom - dis->rcItem.top)});
            *r = TRUE;
            return true;
        }
        return false;
    };
    // Room for exactly four rows of 24 and the border, so rounding to whole rows changes nothing.
    HWND list = List(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL, 24 * 4 + 2);
    // Rows of a fixed height are measured once for the whole list, not once per item.
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 24);
    Fill(list, 6);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    // Forgets drawing done while the list was filled, so that the count below covers the one
    // repaint that UpdateWindow forces.
    drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(drawn.size(), 4u) << "the visible rows";
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].type, ODT_LISTBOX);
        EXPECT_EQ(drawn[i].from, list);
        // Rows are drawn from the top down, so the position in the log equals the item index.
        EXPECT_EQ(drawn[i].item, i);
        EXPECT_EQ(drawn[i].height, 24);
        // The mask picks out the selection bit, since itemState can carry other flags as well.
        EXPECT_EQ((drawn[i].state & ODS_SELECTED) != 0, i == 1);
    }
    wchar_t buf[16];
    SendMessageW(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::wstring(buf), L"Door 5") << "LBS_HASSTRINGS keeps the texts";
    // TearDown destroys the parent after this body has ended. A handler left in place could then
    // be called with references to locals that are gone.
    Painted::Handler() = nullptr;
}

TEST_F(ListsListBoxTest, ColoursComeFromTheParent) {
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
    Painted::Handler() = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (h != parent_ || m != WM_CTLCOLORLISTBOX) return false;
        // WPARAM is the device context the list is about to draw with, and the brush returned
        // through *r paints its background.
        SetTextColor(reinterpret_cast<HDC>(w), RGB(0, 0, 255));
        *r = reinterpret_cast<LRESULT>(brush);
        return true;
    };
    HWND list = List(0);
    Fill(list, 1);
    UpdateWindow(list);
    RECT c;
    GetClientRect(list, &c);
    // A corner well below the single row, so the pixel shows bare background and no text.
    POINT empty{c.right - 3, c.bottom - 3};
    ClientToScreen(list, &empty);
    // PixelAt is given the parent's coordinates, so the point goes from the list to the screen and
    // from there to the parent.
    ScreenToClient(parent_, &empty);
    EXPECT_EQ(ColorOf(PixelAt(parent_, empty.x, empty.y)), RGB(255, 255, 0));
    // The handler hands out the brush, so it has to go before the brush is deleted.
    Painted::Handler() = nullptr;
    DeleteObject(brush);
}

TEST_F(ListsListBoxTest, RendersWithAScrollBar) {
    HWND list = List(LBS_NOTIFY | WS_VSCROLL, 120);
    Fill(list, 12);
    // A selected row and the focus are set up so that the reference picture covers both, along
    // with the bar.
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    SetFocus(list);
    Pump();
    // Finishes outstanding painting first, otherwise the comparison could see a half-drawn window.
    kdx::ui::PaintPending();
    EXPECT_TRUE(MatchesReference(parent_, "lists_listbox_scroll"));
}

}  // namespace
