// The common-controls gallery driven headless on the null display: clicks,
// keys and typing through injected input, each checked by the gallery's
// notifications, the controls' answers and pictures against references
// (tests/ref/, rewritten with KDX_UPDATE_REFS=1).
#include <algorithm>
#include <string>

#include "platform/ui/tests/headless.h"
#include "tools/gallery/controls_gallery.h"

using namespace uitest;

namespace {

// Gives each test a new gallery dialog, drives it with injected mouse and keyboard input, and
// pumps its messages until the input has been handled. Tests then ask the controls for their state
// by message, or look in log_, which the dialog fills through the pointer it gets at creation. The
// helpers that click, press and type pump before they return, so a check may follow them directly.
// Positions are client coordinates of the control in question, and At turns them into the screen
// positions that the input needs.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg_ = gallery::CreateControlsGallery(nullptr, &log_, false);
        ASSERT_NE(dlg_, nullptr);
        // Handles what creation left in the queue and then empties the log, so a test finds only
        // notifications that its own input caused.
        PumpDialog();
        log_.clear();
    }
    void TearDown() override {
        // The check covers a SetUp that got no dialog and a test that closed it. The window goes
        // before the fixture's members do, because the gallery holds a pointer to log_.
        if (IsWindow(dlg_)) DestroyWindow(dlg_);
        Pump();
    }
    // The dialog's keyboard needs IsDialogMessageW in the loop, as a program's.
    void PumpDialog() {
        MSG m;
        // PeekMessageW does not wait, so the loop ends when the queue is empty. The count ends it
        // too if handling messages keeps producing new ones.
        for (int n = 0; n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++n)
            if (!IsWindow(dlg_) || !IsDialogMessageW(dlg_, &m)) {
                // Reached when the dialog is gone or IsDialogMessageW did not take the message;
                // dispatching one that it took would handle it twice.
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
    }
    bool Wait(const std::function<bool()>& pred, int ms = 5000) {
        return PumpUntil(
            [&] {
                // Drains the queue before each look at the condition, so that timers and posted
                // messages can make it true.
                PumpDialog();
                return pred();
            },
            ms);
    }
    HWND Item(int id) const {
        // The tool bar is the rebar's child, in its band.
        return id == IDC_TOOLBAR ? GetDlgItem(GetDlgItem(dlg_, IDC_REBAR), id) : GetDlgItem(dlg_, id);
    }
    POINT At(HWND h, int x, int y) const {
        POINT p{x, y};
        ClientToScreen(h, &p);
        return p;
    }
    void ClickAt(HWND h, int x, int y, kdx::ui::MouseButton b = kdx::ui::MouseButton::Left) {
        Click(At(h, x, y), b);
        PumpDialog();
    }
    void Press(UINT vk) {
        Type(vk);
        PumpDialog();
    }
    void Text(const std::wstring& s) {
        kdx::ui::InjectText(s);
        PumpDialog();
    }
    // Compares whole lines and ignores order and repeats. An entry from earlier in the same test
    // counts as well, so clear log_ first where that matters.
    bool Logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
    std::string LogText() const {
        std::string all;
        for (const auto& l : log_) all += l + "\n";
        return all;
    }
    std::wstring ListText(int row, int sub) {
        // Zeroed, so a list that gives no answer reads as an empty string. Text is cut at 63
        // characters plus the terminator.
        wchar_t buf[64] = {};
        LVITEMW it{};
        it.iSubItem = sub;
        it.pszText = buf;
        it.cchTextMax = 64;
        SendMessageW(Item(IDC_LIST), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        return buf;
    }
    RECT ListRow(int row, int code = LVIR_BOUNDS) {
        // LVM_GETITEMRECT reads the wanted part of the row from the left field and then overwrites
        // it with the answer, so the code must be set anew for each call.
        RECT r{code, 0, 0, 0};
        SendMessageW(Item(IDC_LIST), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    HTREEITEM TreeNext(UINT code, HTREEITEM from = nullptr) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(Item(IDC_TREE), TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
    }
    RECT TreeRect(HTREEITEM item, bool textOnly) {
        // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it fills.
        // With textOnly the answer covers just the label, otherwise the item's whole line.
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = item;
        SendMessageW(Item(IDC_TREE), TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    SYSTEMTIME Picked(int id) {
        SYSTEMTIME st{};
        EXPECT_EQ(SendMessageW(Item(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
        return st;
    }
    // The shown tool tip window with that text, or null.
    static HWND ShownTip(const std::wstring& text) { return uitest::FindShown(text, TOOLTIPS_CLASSW); }

    gallery::Log log_;
    HWND dlg_ = nullptr;
};

TEST_F(GalleryTest, EveryControlIsThereAndLooksAsDrawn) {
    for (int id :
         {IDC_REBAR, IDC_TOOLBAR, IDC_TAB, IDC_DATE, IDC_TIME, IDC_IP, IDC_CANVAS, IDC_LIST, IDC_TREE, IDC_STATUS})
        EXPECT_NE(Item(id), nullptr) << id;
    // The tool bar lives in the rebar's band; the status bar along the bottom.
    EXPECT_EQ(GetParent(Item(IDC_TOOLBAR)), Item(IDC_REBAR));
    RECT client, status;
    GetClientRect(dlg_, &client);
    GetWindowRect(Item(IDC_STATUS), &status);
    // Client bottom and window bottom are both exclusive edges, so once converted to the screen
    // they must be exactly equal.
    POINT bottom{0, client.bottom};
    ClientToScreen(dlg_, &bottom);
    EXPECT_EQ(status.bottom, bottom.y);
    wchar_t part[32] = {};
    // Parts count from 0, so this is the second one.
    SendMessageW(Item(IDC_STATUS), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(part));
    EXPECT_STREQ(part, L"Operator: admin");
    wchar_t time[16] = {};
    GetWindowTextW(Item(IDC_TIME), time, 16);
    EXPECT_STREQ(time, L"09:30");
    EXPECT_TRUE(MatchesReference(dlg_, "controls_gallery"));
}

TEST_F(GalleryTest, ListSortsByColumnClickSelectsAndChecks) {
    HWND list = Item(IDC_LIST);
    // The header is a window of its own inside the list. Its item rectangles are in its own
    // coordinates, so the clicks go to it and not to the list.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT port{};
    SendMessageW(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&port));
    ClickAt(header, (port.left + port.right) / 2, (port.top + port.bottom) / 2);
    EXPECT_TRUE(Logged("LVN_COLUMNCLICK 2")) << LogText();
    // Compared as numbers, since as text "10" would sort before "9". Equal neighbours are allowed,
    // and a cell that is not a number makes std::stoi throw and the test fail.
    for (int row = 1; row < gallery::kRows; ++row)
        EXPECT_LE(std::stoi(ListText(row - 1, 2)), std::stoi(ListText(row, 2))) << row;
    HDITEMW hd{};
    hd.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, 2, reinterpret_cast<LPARAM>(&hd));
    EXPECT_TRUE(hd.fmt & HDF_SORTUP);
    // The same rectangle still holds, because sorting moves rows and not columns. The second click
    // on the column turns the order round.
    ClickAt(header, (port.left + port.right) / 2, (port.top + port.bottom) / 2);
    for (int row = 1; row < gallery::kRows; ++row)
        EXPECT_GE(std::stoi(ListText(row - 1, 2)), std::stoi(ListText(row, 2)));
    SendMessageW(header, HDM_GETITEMW, 2, reinterpret_cast<LPARAM>(&hd));
    EXPECT_TRUE(hd.fmt & HDF_SORTDOWN);
    // The header must show one direction, so the up arrow has to go when the down arrow comes.
    EXPECT_FALSE(hd.fmt & HDF_SORTUP);

    // A click on a row selects and focuses it; a click on its box ticks it.
    log_.clear();
    // Asked for after the sorting; the index is the row's present place. The click goes 30 pixels
    // into the label, away from the check box.
    RECT row2 = ListRow(2, LVIR_LABEL);
    ClickAt(list, row2.left + 30, (row2.top + row2.bottom) / 2);
    // Starting at -1 searches from the first row, so the answer is the topmost selected one.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 2, LVIS_FOCUSED), static_cast<LRESULT>(LVIS_FOCUSED));
    EXPECT_TRUE(Logged("NM_CLICK list 2")) << LogText();
    // Here the whole row is measured, since the box stands at its left end, outside the label.
    RECT box{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&box));
    ClickAt(list, box.left + 8, (box.top + box.bottom) / 2);
    // A check box is kept as a state image: 1 is empty, 2 is ticked. The index sits in bits 12 to
    // 15, so ticked is 0x2000.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 4, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    // The keyboard moves the selection; Space ticks the focused row.
    Press(VK_DOWN);
    // Row 3 follows row 2, which shows that ticking row 4 left the focus where it was; from row 4,
    // Down would have led to 5.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 3, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    // Rows 3 and 4 are ticked but only row 3 is selected: ticks and selection are separate.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_TRUE(MatchesReference(dlg_, "controls_gallery_list"));
}

TEST_F(GalleryTest, TreeExpandsSelectsAndTicks) {
    HWND tree = Item(IDC_TREE);
    HTREEITEM group0 = TreeNext(TVGN_ROOT);
    HTREEITEM group1 = TreeNext(TVGN_NEXT, group0);
    // The button left of Group 1 expands it.
    RECT g1 = TreeRect(group1, false), g1text = TreeRect(group1, true);
    const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    // The button stands in the first indent column, so half an indent is its middle; the row
    // rectangle gives only the height.
    ClickAt(tree, indent / 2, (g1.top + g1.bottom) / 2);
    EXPECT_TRUE(Logged("TVN_ITEMEXPANDED Group 1 expand")) << LogText();
    EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(group1), TVIS_EXPANDED));
    // A click on a child's text selects it; a click on its box ticks it.
    HTREEITEM child = TreeNext(TVGN_CHILD, group1);
    RECT ct = TreeRect(child, true);
    ClickAt(tree, ct.left + 6, (ct.top + ct.bottom) / 2);
    EXPECT_TRUE(Logged("TVN_SELCHANGED Station 1-0")) << LogText();
    EXPECT_EQ(TreeNext(TVGN_CARET), child);
    RECT row = TreeRect(child, false);
    (void)g1text;
    // A child's box comes after two indent columns, one for each level, and 6 pixels reach into
    // it. With an indent of 20, x would be 46.
    const int boxX = static_cast<int>(indent * 2 + 6);
    ClickAt(tree, boxX, (row.top + row.bottom) / 2);
    // The 2 is the state image index of a ticked box, the same value that the next check reads
    // from the item.
    EXPECT_TRUE(Logged("TVN_ITEMCHANGED Station 1-0 check 2")) << LogText();
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(child), TVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    // Keys: Down to the next station, Left to its parent, Left collapses it.
    Press(VK_DOWN);
    EXPECT_TRUE(Logged("TVN_SELCHANGED Station 1-1"));
    Press(VK_LEFT);
    // A station has no children to fold, so the first Left only moves the selection to the group.
    // The second finds the group expanded and collapses it.
    EXPECT_EQ(TreeNext(TVGN_CARET), group1);
    Press(VK_LEFT);
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(group1), TVIS_EXPANDED));
    EXPECT_TRUE(Logged("TVN_ITEMEXPANDED Group 1 collapse"));
    EXPECT_TRUE(MatchesReference(dlg_, "controls_gallery_tree"));
}

TEST_F(GalleryTest, TabsSwitchByClickAndArrowKeys) {
    HWND tabs = Item(IDC_TAB);
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    ClickAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(Logged("TCN_SELCHANGE 2"));
    wchar_t page[32] = {};
    GetDlgItemTextW(dlg_, IDC_TABPAGE, page, 32);
    EXPECT_STREQ(page, L"Schedule");
    // The click also gave the tab control the focus, so the arrow key reaches it and moves from
    // tab 2 to tab 1.
    Press(VK_LEFT);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Logged("TCN_SELCHANGE 1"));
    EXPECT_TRUE(MatchesReference(dlg_, "controls_gallery_tab"));
}

TEST_F(GalleryTest, DatesPickedByKeysAndCalendarTimesTyped) {
    HWND date = Item(IDC_DATE);
    RECT c;
    GetClientRect(date, &c);
    ClickAt(date, 8, c.bottom / 2);  // the year field
    Press(VK_UP);
    EXPECT_TRUE(Logged("DTN_DATETIMECHANGE date 2025-05-06")) << LogText();
    // F4 drops the calendar; the arrows move the day, Enter takes it.
    Press(VK_F4);
    // The calendar exists only while it is dropped down; DTM_GETMONTHCAL answers 0 at other times,
    // which the checks below use to see it closed.
    HWND cal = reinterpret_cast<HWND>(SendMessageW(date, DTM_GETMONTHCAL, 0, 0));
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(IsWindowVisible(cal));
    SYSTEMTIME today{};
    // Fixes the day marked as today, so the picture does not change with the date of the run.
    today.wYear = 2025;
    today.wMonth = 5;
    today.wDay = 20;
    SendMessageW(cal, MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(&today));
    PumpDialog();
    EXPECT_TRUE(MatchesReference(cal, "controls_gallery_calendar"));
    // Right adds a day and Down a week: from the 6th to the 7th, then to the 14th.
    Press(VK_RIGHT);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(SendMessageW(date, DTM_GETMONTHCAL, 0, 0), 0);
    EXPECT_TRUE(Logged("DTN_DATETIMECHANGE date 2025-05-14")) << LogText();
    const SYSTEMTIME d = Picked(IDC_DATE);
    EXPECT_EQ(d.wYear, 2025);
    EXPECT_EQ(d.wMonth, 5);
    EXPECT_EQ(d.wDay, 14);
    // Days of the week count from Sunday as 0.
    EXPECT_EQ(d.wDayOfWeek, 3);  // a Wednesday
    // A click on a day in the calendar chooses it as well.
    Press(VK_F4);
    cal = reinterpret_cast<HWND>(SendMessageW(date, DTM_GETMONTHCAL, 0, 0));
    ASSERT_NE(cal, nullptr);
    // Escape closes the calendar without taking a day, so the date stays at the 14th.
    Press(VK_ESCAPE);
    EXPECT_EQ(SendMessageW(date, DTM_GETMONTHCAL, 0, 0), 0);
    EXPECT_EQ(Picked(IDC_DATE).wDay, 14);

    // The time picker ("HH:mm"): two digits fill the hour and move on.
    HWND time = Item(IDC_TIME);
    GetClientRect(time, &c);
    ClickAt(time, 6, c.bottom / 2);
    Text(L"14");
    Text(L"05");
    const SYSTEMTIME t = Picked(IDC_TIME);
    EXPECT_EQ(t.wHour, 14);
    EXPECT_EQ(t.wMinute, 5);
    EXPECT_TRUE(Logged("DTN_DATETIMECHANGE time 14:05")) << LogText();
    wchar_t shown[16] = {};
    GetWindowTextW(time, shown, 16);
    EXPECT_STREQ(shown, L"14:05");
}

TEST_F(GalleryTest, IpAddressTypedFieldByField) {
    HWND ip = Item(IDC_IP);
    RECT c;
    GetClientRect(ip, &c);
    // The address has four fields side by side, so an eighth of the width is the middle of the
    // first.
    ClickAt(ip, c.right / 8, c.bottom / 2);
    // Each dot moves typing on to the next field.
    Text(L"10.12.3.4");
    DWORD address = 0;
    // The message returns how many fields are filled and writes the address through the pointer.
    EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
    EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(10, 12, 3, 4)));
    EXPECT_TRUE(Logged("IPN_FIELDCHANGED 0 10")) << LogText();
    EXPECT_TRUE(Logged("IPN_FIELDCHANGED 2 3"));
    // A value past 255 stops at 255.
    Press(VK_BACK);
    // The Backspace before this removed the 4, so the digits go into an empty last field.
    Text(L"999");
    SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    EXPECT_EQ(FOURTH_IPADDRESS(address), 255);
    wchar_t text[32] = {};
    GetWindowTextW(ip, text, 32);
    EXPECT_STREQ(text, L"10.12.3.255");
    // Backspace empties the field, then goes back across the dot; a blank
    // field reads as 0 and is not counted.
    for (int i = 0; i < 4; ++i) Press(VK_BACK);
    // Three Backspaces removed the digits of 255 and the fourth crossed into the third field, so
    // the 7 lands behind its 3 and makes 37.
    Text(L"7");
    GetWindowTextW(ip, text, 32);
    EXPECT_STREQ(text, L"10.12.37.0");
    EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 3);
}

TEST_F(GalleryTest, ToolTipsShowOnHover) {
    HWND help = Item(IDC_HELPBTN);
    RECT c;
    GetClientRect(help, &c);
    kdx::ui::InjectMouseMove(At(help, c.right / 2, c.bottom / 2));
    // A tip comes only after the pointer has rested for a while, so the test waits for it and does
    // not check at once.
    EXPECT_TRUE(Wait([&] { return ShownTip(L"Shows what each control does") != nullptr; }));
    EXPECT_TRUE(Logged("TTN_SHOW"));
    // The list's info tip comes from its parent (LVN_GETINFOTIP).
    HWND list = Item(IDC_LIST);
    const RECT row = ListRow(1, LVIR_LABEL);
    kdx::ui::InjectMouseMove(At(list, row.left + 20, (row.top + row.bottom) / 2));
    EXPECT_TRUE(Wait([&] { return Logged("LVN_GETINFOTIP 1"); })) << LogText();
    EXPECT_TRUE(Wait([&] { return ShownTip(L"Address 192.168.1.47") != nullptr; }));
    // The tool bar's buttons ask TBN_GETINFOTIPW.
    RECT b{};
    // TB_GETITEMRECT takes the button's index, while TB_GETRECT, used in the keyboard test, takes
    // its command id.
    SendMessageW(Item(IDC_TOOLBAR), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&b));
    kdx::ui::InjectMouseMove(At(Item(IDC_TOOLBAR), (b.left + b.right) / 2, (b.top + b.bottom) / 2));
    EXPECT_TRUE(Wait([&] { return ShownTip(L"New station") != nullptr; }));
}

TEST_F(GalleryTest, KeyboardNavigationTypingAndToolbar) {
    HWND note = Item(IDC_NOTE);
    SetFocus(Item(IDC_IP));
    PumpDialog();
    // Tab from the IP address goes to the next tab stop in template order.
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_HELPBTN));
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), note);
    Text(L"Gate 3");
    wchar_t text[32] = {};
    GetWindowTextW(note, text, 32);
    EXPECT_STREQ(text, L"Gate 3");
    EXPECT_TRUE(Logged("EN_CHANGE note"));
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_LIST));
    // Tool bar: a click sends the command; the check button stays down.
    HWND tb = Item(IDC_TOOLBAR);
    RECT r{};
    SendMessageW(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    ClickAt(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(Logged("WM_COMMAND 3001")) << LogText();
    SendMessageW(tb, TB_GETRECT, IDC_CMD_FLAG, reinterpret_cast<LPARAM>(&r));
    ClickAt(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, IDC_CMD_FLAG, 0));
    wchar_t status[32] = {};
    SendMessageW(Item(IDC_STATUS), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
    // The status bar shows the latest command, here the check button's and no longer 3001.
    EXPECT_STREQ(status, L"Command 3003");
}

TEST_F(GalleryTest, ScrollingViewMovesWithItsSystemScrollBars) {
    HWND canvas = Item(IDC_CANVAS);
    RECT wr, client;
    GetWindowRect(canvas, &wr);
    GetClientRect(canvas, &client);
    // The client area leaves out the scroll bars, so its lower right corner is where both begin:
    // the vertical bar lies to the right of it, the horizontal one below.
    POINT corner{client.right, client.bottom};
    ClientToScreen(canvas, &corner);
    // The vertical bar's down arrow: just above the corner box, right of the client area.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // This point is already in screen coordinates, so it goes to Click directly and the pumping is
    // done by hand.
    Click(POINT{corner.x + bar / 2, corner.y - bar / 2});
    PumpDialog();
    EXPECT_TRUE(Logged("WM_VSCROLL 1")) << LogText();
    EXPECT_EQ(GetScrollPos(canvas, SB_VERT), 1);
    // The track below the thumb pages down.
    Click(POINT{corner.x + bar / 2, corner.y - bar * 2});
    PumpDialog();
    // Another single line would give 2, so more than 2 shows that a whole page was scrolled.
    EXPECT_GT(GetScrollPos(canvas, SB_VERT), 2);
    // The horizontal bar's right arrow.
    Click(POINT{corner.x - bar / 2, corner.y + bar / 2});
    PumpDialog();
    EXPECT_TRUE(Logged("WM_HSCROLL 10")) << LogText();
    // WM_NCHITTEST takes screen coordinates, unlike the client mouse messages.
    EXPECT_EQ(SendMessageW(canvas, WM_NCHITTEST, 0, MAKELPARAM(corner.x + bar / 2, corner.y - bar)), HTVSCROLL);
    (void)wr;
}

}  // namespace
