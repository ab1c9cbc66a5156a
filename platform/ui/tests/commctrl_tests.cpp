// The common controls' rules that the gallery does not show: list view
// sorting with the callbacks the programs pass, its row notifications,
// owner-drawn rows and custom-draw colours; the tree's items and
// notifications; date pictures; image lists; the system scroll bars; the
// bars; tool tips; the tab control's refusal; the IP address typed.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/src/controls/date_format.h"
#include "platform/ui/tests/headless.h"

using namespace uitest;

namespace {

// Drives the common controls through their window messages and checks what comes back: return
// values, text, geometry, painted pixels and the messages sent to the parent. The fixture's parent
// window is the hub: it logs each notification code, lets a hook look at or alter the structure,
// then answers from a map, so a test can veto or steer a control by filling that map beforehand.
// Mouse and keyboard input is injected, and messages are pumped before the outcome is read. The
// log grows throughout a test, so counts are totals since its start. The date arithmetic is tested
// by direct calls, without a window.
constexpr int kId = 77;

// Googletest builds a new fixture object for each test, so the recorded codes, answers and draws
// start empty. The handler slot in Painted outlives the object, which is why SetUp fills it and
// TearDown empties it.
class CommCtrl : public ::testing::Test {
protected:
    // The handler goes in after the parent exists, so messages sent while the parent itself is
    // being created are not recorded. It captures this and claims just three of the parent's
    // messages; everything else returns false and is left unhandled.
    void SetUp() override {
        Painted::Reset();
        parent_ = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 500, 400, nullptr, RGB(230, 230, 230));
        Painted::Handler() = [this](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
            if (h != parent_) return false;
            if (m == WM_NOTIFY) {
                const auto* hdr = reinterpret_cast<const NMHDR*>(l);
                // The code is logged before the hook runs, so Count also sees notifications that
                // the hook ignores.
                codes_.push_back(hdr->code);
                // The hook runs before the answer is looked up, so it can choose the reply to the
                // very notification it is handling by writing to answers_. The custom draw test
                // depends on this order.
                if (onNotify_) onNotify_(const_cast<NMHDR*>(hdr));
                auto it = answers_.find(hdr->code);
                *r = it == answers_.end() ? 0 : it->second;
                return true;
            }
            // While measure_ is 0 the request counts as unhandled, so a test that wants
            // owner-drawn rows must set a height first.
            if (m == WM_MEASUREITEM && measure_) {
                auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
                ++measured_;
                mis->itemHeight = static_cast<UINT>(measure_);
                *r = TRUE;
                return true;
            }
            if (m == WM_DRAWITEM) {
                const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
                // Nothing is painted here; the item number and its data are kept so that a test
                // can compare the order and content of the draw requests.
                drawn_.push_back(static_cast<int>(dis->itemID));
                drawnData_.push_back(dis->itemData);
                (void)w;
                *r = TRUE;
                return true;
            }
            return false;
        };
        Pump();
    }
    // The handler is removed before the parent is destroyed. Controls report their items as they
    // go, and by now the test body has returned: a hook or handler that captured its locals by
    // reference, such as the list of freed rows, would write to dead variables.
    void TearDown() override {
        Painted::Handler() = nullptr;
        DestroyWindow(parent_);
        Pump();
    }
    // Creates a visible child at a position in the parent's client area. The handler is already in
    // place, so anything the control sends its parent during creation is answered and recorded.
    // Every child gets the same id, so tests tell controls apart by handle.
    HWND Child(LPCWSTR cls, DWORD style, int x = 10, int y = 10, int w = 300, int h = 200, DWORD ex = 0) {
        HWND c = CreateWindowExW(ex, cls, L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
        Pump();
        return c;
    }
    // Counts from the start of the test, since nothing empties codes_ in between. A later
    // expectation therefore includes earlier notifications of the same code.
    int Count(UINT code) const { return static_cast<int>(std::count(codes_.begin(), codes_.end(), code)); }

    HWND parent_ = nullptr;
    std::vector<UINT> codes_;
    // An answer stays in force for every later notification of its code until the test clears it;
    // a code without an entry is answered 0.
    std::map<UINT, LRESULT> answers_;
    std::function<void(NMHDR*)> onNotify_;
    // The row height to answer with, and how often it was asked for.
    int measure_ = 0, measured_ = 0;
    std::vector<int> drawn_;
    std::vector<ULONG_PTR> drawnData_;
};

// ---- list view -------------------------------------------------------------------------------------
void AddColumn(HWND lv, int index, const wchar_t* title, int width) {
    // The mask names the fields that count; without LVCF_WIDTH the width given here would be
    // ignored.
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<LPWSTR>(title);
    c.cx = width;
    SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

// Appends a row and returns the index it got. The index asked for lies far past the end, which the
// list cuts down to its item count, so rows stand in the order of the calls. The data value is
// what identifies a row later, as its index changes with sorting and deletion.
int AddRow(HWND lv, const std::wstring& text, LPARAM data) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = 1 << 20;  // the end
    it.pszText = const_cast<LPWSTR>(text.c_str());
    it.lParam = data;
    return static_cast<int>(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

// Reads each row's data value from top to bottom, which shows where every row ended up after a
// sort.
std::vector<LPARAM> DataOrder(HWND lv) {
    std::vector<LPARAM> out;
    const int n = static_cast<int>(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        out.push_back(it.lParam);
    }
    return out;
}

// The callbacks of the programs' sortable lists answer only 1 ("a after b")
// or 0, some of them 1 for equal keys too.
int CALLBACK AfterIfGreater(LPARAM a, LPARAM b, LPARAM) { return a / 10 > b / 10 ? 1 : 0; }
// For equal keys this answers 1 whichever way round the pair is given: 31 and 32 are each said to
// come after the other. A sort that relies on a consistent order could misbehave on that.
int CALLBACK AfterIfNotLess(LPARAM a, LPARAM b, LPARAM) { return a / 10 >= b / 10 ? 1 : 0; }
// Puts larger keys first: for 31 and 52 it compares 3 < 5 and answers 1, so 31 goes after 52.
int CALLBACK Descending(LPARAM a, LPARAM b, LPARAM) { return a / 10 < b / 10 ? 1 : 0; }

// Sorts one list three times, each time starting from the order the previous sort left, and ends
// with a sort that has no callback.
TEST_F(CommCtrl, ListSortsWithAfterOnlyCallbacksStably) {
    HWND lv = Child(WC_LISTVIEWW, LVS_REPORT);
    AddColumn(lv, 0, L"Key", 100);
    // Keys (data / 10) with ties: the ones digit tells equal keys apart.
    const std::vector<LPARAM> data = {31, 10, 52, 32, 11, 50, 33, 12};
    for (LPARAM d : data) AddRow(lv, std::to_wstring(d), d);
    LVITEMW sel{};
    sel.state = sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // The wParam is the row, so this marks the fourth one. Its two rows with key 3 above and below
    // it make its new place depend on the sort being stable.
    SendMessageW(lv, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&sel));  // data 32
    ASSERT_TRUE(SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&AfterIfGreater)));
    // Ties keep their insertion order: 52 was added before 50 and stays before it, although it is
    // the larger number. Row 32 lands at index 4, after three rows with key 1 and after 31.
    EXPECT_EQ(DataOrder(lv), (std::vector<LPARAM>{10, 11, 12, 31, 32, 33, 52, 50}));
    // The selection went with its row.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 4);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 4);
    // "After or equal" is not an order, yet the sort completes, ordered by key.
    ASSERT_TRUE(SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&AfterIfNotLess)));
    // Just the keys are compared here, because a callback that contradicts itself on ties says
    // nothing about the order within a key.
    std::vector<LPARAM> keys;
    for (LPARAM d : DataOrder(lv)) keys.push_back(d / 10);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    ASSERT_TRUE(SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&Descending)));
    keys.clear();
    for (LPARAM d : DataOrder(lv)) keys.push_back(d / 10);
    // Read backwards, a descending list is ascending, so the reverse iterators allow the same
    // check.
    EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
    // A sort without a callback is refused rather than run.
    EXPECT_FALSE(SendMessageW(lv, LVM_SORTITEMS, 0, 0));
}

// Follows one list through its life: insertion, sub-item text, a vetoed selection, single
// selection, text supplied by the parent, and the ways its rows can be deleted. The steps share
// the rows and the answers, so their order matters.
TEST_F(CommCtrl, ListRowNotificationsVetoesAndDeletion) {
    HWND lv = Child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL);
    AddColumn(lv, 0, L"Name", 100);
    AddColumn(lv, 1, L"Value", 100);
    for (int i = 0; i < 5; ++i) AddRow(lv, L"row " + std::to_wstring(i), 100 + i);
    EXPECT_EQ(Count(LVN_INSERTITEM), 5);
    // Sub-item texts, read back cut to the room given.
    LVITEMW sub{};
    // The text messages take the row in wParam and the column from iSubItem, so no mask or iItem
    // is filled in.
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(L"192.168.1.100");
    SendMessageW(lv, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub));
    wchar_t buf[8] = {};
    sub.pszText = buf;
    // The room includes the terminating zero: of the 13 characters in the address, 7 fit in a
    // buffer of 8, and 7 is the length returned.
    sub.cchTextMax = 8;
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub)), 7);
    EXPECT_STREQ(buf, L"192.168");
    // LVN_ITEMCHANGING answered TRUE keeps the state.
    answers_[LVN_ITEMCHANGING] = TRUE;
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED;
    EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st)));
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // The veto has to go before the next selection, which would otherwise be refused as well.
    answers_.clear();
    // One selection at a time with LVS_SINGLESEL.
    SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    SendMessageW(lv, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    // Callback texts are asked of the parent.
    onNotify_ = [](NMHDR* hdr) {
        if (hdr->code != LVN_GETDISPINFOW) return;
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        // The text is copied into the buffer the list provides, within the size it states in
        // cchTextMax.
        std::wcsncpy(di->item.pszText, L"from parent", static_cast<size_t>(di->item.cchTextMax));
    };
    LVITEMW cb{};
    cb.mask = LVIF_TEXT;
    cb.iItem = 4;
    // This marker takes the place of a string pointer: the list keeps no text for the row and
    // sends LVN_GETDISPINFOW when the text is needed.
    cb.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cb));
    wchar_t got[32] = {};
    LVITEMW read{};
    read.pszText = got;
    read.cchTextMax = 32;
    SendMessageW(lv, LVM_GETITEMTEXTW, 4, reinterpret_cast<LPARAM>(&read));
    EXPECT_STREQ(got, L"from parent");
    onNotify_ = nullptr;
    // Every row is reported as it goes (the owners free what hangs on it)...
    std::vector<LPARAM> freed;
    // This hook stays installed to the end of the test and captures freed by reference, so it also
    // hears the rows that go when the window is destroyed.
    onNotify_ = [&](NMHDR* hdr) {
        if (hdr->code == LVN_DELETEITEM) freed.push_back(reinterpret_cast<NMLISTVIEW*>(hdr)->lParam);
    };
    EXPECT_TRUE(SendMessageW(lv, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(freed, (std::vector<LPARAM>{100}));
    EXPECT_TRUE(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0));
    // The list of freed values was not emptied after the single deletion, so 100 is still in front
    // and the four remaining rows follow in row order.
    EXPECT_EQ(freed, (std::vector<LPARAM>{100, 101, 102, 103, 104}));
    // ...unless LVN_DELETEALLITEMS answered TRUE; and at the window's end.
    for (int i = 0; i < 3; ++i) AddRow(lv, L"x", 200 + i);
    answers_[LVN_DELETEALLITEMS] = TRUE;
    freed.clear();
    SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_TRUE(freed.empty());
    // With the TRUE answer withdrawn, rows are reported one by one again. The list freed is still
    // empty at this point, so the two values expected below come from DestroyWindow alone.
    answers_.clear();
    for (int i = 0; i < 2; ++i) AddRow(lv, L"y", 300 + i);
    DestroyWindow(lv);
    EXPECT_EQ(freed, (std::vector<LPARAM>{300, 301}));
}

TEST_F(CommCtrl, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
    // The height has to be set before the control is created, since the list asks for it during
    // creation: the count is checked straight after Child returns.
    measure_ = 24;
    HWND lv = Child(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDRAWFIXED);
    EXPECT_GE(measured_, 1);
    AddColumn(lv, 0, L"Name", 120);
    for (int i = 0; i < 3; ++i) AddRow(lv, L"r", 500 + i);
    // On input the left field selects which rectangle is wanted; the message then overwrites the
    // whole structure with the answer.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.bottom - r.top, 24);
    // A new height takes effect when the list is told it moved, as the programs do.
    measure_ = 30;
    // The flags rule out any move, resize or change of stacking, so what the list acts on is the
    // frame change alone. It asks for the height again and the rows go from 24 to 30.
    SetWindowPos(lv, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SendMessageW(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.bottom - r.top, 30);
    // Draw requests from earlier paints are dropped, so that the list holds exactly one pass.
    // RDW_UPDATENOW makes that pass happen before RedrawWindow returns, so no pumping is needed.
    drawn_.clear();
    RedrawWindow(lv, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(drawn_, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(drawnData_.back(), 502u);
}

// Checks the dialogue of a custom-drawn list, in which each answer decides which stages follow,
// and then the colours that reached the screen. The list never gets the focus, so
// LVS_SHOWSELALWAYS is what keeps the selected row showing as selected.
TEST_F(CommCtrl, CustomDrawStagesAndRowColours) {
    HWND lv = Child(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS);
    AddColumn(lv, 0, L"Name", 200);
    for (int i = 0; i < 4; ++i) AddRow(lv, L"", i);
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED;
    SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    std::vector<DWORD> stages;
    // The programs' rows: 0xFFE6C6 when selected, else 0xFFFFFF / 0xFEF3ED by row.
    onNotify_ = [&](NMHDR* hdr) {
        if (hdr->code != NM_CUSTOMDRAW) return;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        stages.push_back(cd->nmcd.dwDrawStage);
        // This answer is picked up for the prepaint notification being handled. It asks for a call
        // before each row and one more when the whole list is done; without it no further stage
        // would arrive.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) answers_[NM_CUSTOMDRAW] = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // Selection wins over the row's parity. Row 1 is selected and gets 0xFFE6C6, row 3 is
            // odd and gets 0xFFFFFF, and row 0 is even and gets 0xFEF3ED.
            cd->clrTextBk = (cd->nmcd.uItemState & CDIS_SELECTED) ? 0xFFE6C6
                            : cd->nmcd.dwItemSpec % 2             ? 0xFFFFFF
                                                                  : 0xFEF3ED;
            // Replaces the answer given for the whole list, so that this row is followed by its
            // own postpaint stage.
            answers_[NM_CUSTOMDRAW] = CDRF_NOTIFYPOSTPAINT;
        }
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) answers_[NM_CUSTOMDRAW] = CDRF_DODEFAULT;
    };
    RedrawWindow(lv, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // One prepaint, two stages for each of the four rows and one postpaint make 1 + 4 * 2 + 1 =
    // 10. This is an assertion because the lines below index into the list.
    ASSERT_GE(stages.size(), 10u);
    EXPECT_EQ(stages.front(), CDDS_PREPAINT);
    EXPECT_EQ(stages[1], CDDS_ITEMPREPAINT);
    EXPECT_EQ(stages[2], CDDS_ITEMPOSTPAINT);
    EXPECT_EQ(stages.back(), CDDS_POSTPAINT);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), CDDS_ITEMPREPAINT), 4);
    // Takes one pixel at half the row's height, 150 to the right of its edge. That is inside the
    // 200 wide column, and the rows have empty texts, so the pixel shows pure background. The
    // point goes from the list's client area to the screen and then to an offset from the parent's
    // window corner, which is how PixelAt is given its coordinates here.
    auto rowColour = [&](int row) {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        POINT p{r.left + 150, (r.top + r.bottom) / 2};
        ClientToScreen(lv, &p);
        RECT wr;
        GetWindowRect(parent_, &wr);
        return ColorOf(PixelAt(parent_, p.x - wr.left, p.y - wr.top));
    };
    EXPECT_EQ(rowColour(0), static_cast<COLORREF>(0xFEF3ED));
    EXPECT_EQ(rowColour(1), static_cast<COLORREF>(0xFFE6C6));
    EXPECT_EQ(rowColour(3), static_cast<COLORREF>(0xFFFFFF));
}

TEST_F(CommCtrl, CheckBoxesAddedAfterFillingAndColumnsFollowTheHeader) {
    HWND lv = Child(WC_LISTVIEWW, LVS_REPORT);
    AddColumn(lv, 0, L"Name", 100);
    AddColumn(lv, 1, L"Port", 80);
    for (int i = 0; i < 3; ++i) AddRow(lv, L"r", i);
    // Without check boxes a row has no state image, so the masked state is 0. After the style is
    // set, image 1, the empty box, has to appear on rows that were already there.
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), 0);
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK),
                  static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    // The header's divider dragged: the list's column follows.
    HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
    RECT item{};
    SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The divider lies on the right edge of the first header item. Dragging it 40 to the right
    // should widen the column from 100 to 140.
    POINT from{item.right, (item.top + item.bottom) / 2}, to{item.right + 40, from.y};
    ClientToScreen(header, &from);
    ClientToScreen(header, &to);
    // Injected positions are screen coordinates. The move comes first so that the pointer is over
    // the divider when the button goes down, and Pump lets the whole drag be handled before the
    // width is read.
    kdx::ui::InjectMouseMove(from);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, from);
    kdx::ui::InjectMouseMove(to);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, to);
    Pump();
    EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0), 140);
    EXPECT_GE(Count(HDN_BEGINTRACKW), 1);  // passed on to the list's parent
    EXPECT_GE(Count(HDN_ENDTRACKW), 1);
    // A refused change keeps the header as it is.
    answers_[HDN_ITEMCHANGINGW] = TRUE;
    HDITEMW hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = 10;
    // The parent's TRUE refuses the change before it is made: the message fails and the second
    // column stays 80 wide instead of becoming 10.
    EXPECT_FALSE(SendMessageW(header, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&hd)));
    EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 1, 0), 80);
}

// ---- tree view --------------------------------------------------------------------------------------------
HTREEITEM Insert(HWND tv, HTREEITEM parent, HTREEITEM after, const wchar_t* text, LPARAM data = 0) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    // Takes either the handle of a sibling or one of the TVI_ constants, which place the item
    // first, last or by its text.
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Returns a copy, as the buffer is local. A text longer than 63 characters would come back cut.
std::wstring TextOf(HWND tv, HTREEITEM item) {
    wchar_t buf[64] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}

// Lists the texts of the direct children in display order, without descending further. A null
// parent asks for the root items instead.
std::vector<std::wstring> Children(HWND tv, HTREEITEM parent) {
    std::vector<std::wstring> out;
    for (auto c = reinterpret_cast<HTREEITEM>(
             SendMessageW(tv, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
         c; c = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
        out.push_back(TextOf(tv, c));
    return out;
}

// Puts larger data first, answering 1 for "a after b" and otherwise 0, like the list view
// callbacks above.
int CALLBACK ByDataDown(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : 0; }

TEST_F(CommCtrl, TreeItemsOrderExpansionChecksAndDeletion) {
    HWND tv = Child(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    HTREEITEM video = Insert(tv, TVI_ROOT, TVI_LAST, L"IP Camera", 1);
    Insert(tv, video, TVI_SORT, L"Gate B", 20);
    Insert(tv, video, TVI_SORT, L"gate a", 10);
    Insert(tv, video, TVI_FIRST, L"Zone", 30);
    // Zone was forced to the front, so the siblings are no longer in order. Lobby still has to
    // land after Gate B: a search that stopped at the first larger text would stop at Zone and put
    // it on top.
    Insert(tv, video, TVI_SORT, L"Lobby", 40);
    EXPECT_EQ(Children(tv, video), (std::vector<std::wstring>{L"Zone", L"gate a", L"Gate B", L"Lobby"}));
    TVSORTCB sort{video, ByDataDown, 0};
    ASSERT_TRUE(SendMessageW(tv, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    // By data the order is 40, 30, 20, 10. The deletion check at the end relies on it.
    EXPECT_EQ(Children(tv, video), (std::vector<std::wstring>{L"Lobby", L"Zone", L"Gate B", L"gate a"}));
    // The first expansion by a program is reported; later ones are not.
    SendMessageW(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(video));
    SendMessageW(tv, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(video));
    SendMessageW(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(video));
    // Three messages, expand, collapse and expand again, leave one notification of each kind.
    EXPECT_EQ(Count(TVN_ITEMEXPANDINGW), 1);
    EXPECT_EQ(Count(TVN_ITEMEXPANDEDW), 1);
    // Check boxes switched on after filling: every item gets the empty box.
    SetWindowLongPtrW(tv, GWL_STYLE, GetWindowLongPtrW(tv, GWL_STYLE) | TVS_CHECKBOXES);
    // After the sort the first child is Lobby, the item with data 40.
    HTREEITEM first =
        reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(video)));
    EXPECT_EQ(SendMessageW(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(first), TVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    TVITEMW check{};
    check.mask = TVIF_STATE;
    check.hItem = first;
    check.state = INDEXTOSTATEIMAGEMASK(2);
    check.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(tv, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&check));
    // One change is counted in all, so switching the check boxes on was not itself reported as a
    // change of items.
    EXPECT_EQ(Count(TVN_ITEMCHANGEDW), 1);
    // The hit test finds the box.
    RECT row{};
    *reinterpret_cast<HTREEITEM*>(&row) = first;
    // The handle travels in the first bytes of the rectangle, which the answer then overwrites.
    // FALSE asks for the full row rather than the text alone.
    SendMessageW(tv, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row));
    const int indent = static_cast<int>(SendMessageW(tv, TVM_GETINDENT, 0, 0));
    // The item is one level below the root, and TVS_LINESATROOT gives the root level a column of
    // its own. Two indents therefore lie before the box, and 5 more pixels reach into it.
    TVHITTESTINFO hit{{indent * 2 + 5, (row.top + row.bottom) / 2}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), first);
    EXPECT_EQ(hit.flags, TVHT_ONITEMSTATEICON);
    // A refused selection stays where it was.
    answers_[TVN_SELCHANGINGW] = TRUE;
    EXPECT_FALSE(SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first)));
    // Nothing had been selected before, so after the refusal there is still no caret item.
    EXPECT_EQ(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    answers_.clear();
    // Deleting a parent reports its children first, then it.
    std::vector<LPARAM> deleted;
    onNotify_ = [&](NMHDR* hdr) {
        if (hdr->code == TVN_DELETEITEMW) deleted.push_back(reinterpret_cast<NMTREEVIEWW*>(hdr)->itemOld.lParam);
    };
    EXPECT_TRUE(SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(video)));
    // The children come in their sorted order, 40 to 10, and the parent with data 1 comes last.
    EXPECT_EQ(deleted, (std::vector<LPARAM>{40, 30, 20, 10, 1}));
    EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 0);
    // A deleted item's handle answers nothing.
    EXPECT_EQ(SendMessageW(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(first), 0xFFFF), 0);
}

// ---- date pictures ------------------------------------------------------------------------------------------
TEST(DatePictures, FormatStepAndSet) {
    using namespace kdx::ui::dt;
    // The day of the week is left at 0, which means Sunday, yet the pictures below expect
    // Thursday: the name has to be worked out from the date and not taken from this field.
    SYSTEMTIME st{2024, 2, 0, 29, 9, 5, 7, 0};
    struct Case {
        const wchar_t* picture;
        const wchar_t* text;
    } cases[] = {{L"HH:mm", L"09:05"},
                 {L"yyyy/M/d", L"2024/2/29"},
                 {L"yy-MM-dd", L"24-02-29"},
                 {L"h:mm tt", L"9:05 AM"},
                 {L"dddd d MMMM", L"Thursday 29 February"},
                 {L"'at' H 'o''clock'", L"at 9 o'clock"},
                 {L"ddd MMM", L"Thu Feb"}};
    // Text in single quotes is copied as it stands, and a doubled quote inside it yields one
    // quote, so 'o''clock' becomes o'clock.
    for (const auto& c : cases) EXPECT_EQ(Format(Parse(c.picture), st), c.text) << c.picture;
    EXPECT_EQ(DayOfWeek(1899, 12, 30), 6);  // a Saturday
    EXPECT_EQ(DayOfWeek(2000, 1, 1), 6);
    // Steps wrap within their field; the day stays within the month.
    EXPECT_EQ(Step(st, Kind::Day, 1).wDay, 1);
    // 29 February 2024 moved to 2025 has no such day and falls back to the 28th.
    EXPECT_EQ(Step(st, Kind::Year, 1).wDay, 28);
    // Minute 5 less 6 gives -1, which wraps to 59.
    EXPECT_EQ(Step(st, Kind::Minute, -6).wMinute, 59);
    EXPECT_EQ(Step(st, Kind::AmPm, 1).wHour, 21);
    // Step returned changed copies, but Set alters the value it is given, so from here on st is a
    // date in 2023. The year 23 is taken as 2023.
    EXPECT_TRUE(Set(&st, Kind::Year, 23, 2));
    EXPECT_EQ(st.wYear, 2023);
    EXPECT_EQ(st.wDay, 28);  // 2023 has no 29 February
    // Values outside a field are refused, not wrapped as Step does: there is no month 13, and a
    // 12-hour clock has no hour 0.
    EXPECT_FALSE(Set(&st, Kind::Month, 13, 2));
    EXPECT_FALSE(Set(&st, Kind::Hour12, 0, 2));
    // A month after 31 January 2024 is cut to 29 February, the last day of that month, while
    // adding a day to 31 December carries into the next year.
    EXPECT_EQ(AddMonths(SYSTEMTIME{2024, 1, 0, 31, 0, 0, 0, 0}, 1).wDay, 29);
    EXPECT_EQ(AddDays(SYSTEMTIME{2024, 12, 0, 31, 0, 0, 0, 0}, 1).wYear, 2025);
    // SYSTEMTIME values for dates count from 1601, so the last day of 1600 is just too early. The
    // second date fails because 2023 was not a leap year.
    EXPECT_FALSE(Valid(SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}));
    EXPECT_FALSE(Valid(SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}));
}

TEST_F(CommCtrl, PickerRefusesInvalidDatesAndKeepsItsRange) {
    HWND dtp = Child(DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT | DTS_SHOWNONE, 10, 10, 150, 24);
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    // The first element is the lower limit and the second the upper one; the two flags say that
    // both are given.
    SYSTEMTIME range[2] = {{2024, 1, 0, 1, 0, 0, 0, 0}, {2024, 12, 0, 31, 23, 59, 59, 0}};
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    SYSTEMTIME early{2020, 5, 0, 5, 0, 0, 0, 0};
    // A valid date outside the range is accepted but moved to the nearest limit: May 2020 reads
    // back as January 2024. An impossible date, as above, is refused instead.
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&early)));
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wYear, 2024);
    EXPECT_EQ(got.wMonth, 1);
    // The picker can be set to no date because it was created with DTS_SHOWNONE.
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
    EXPECT_EQ(Count(DTN_DATETIMECHANGE), 0);  // a program's change is not reported
}

// ---- image lists ---------------------------------------------------------------------------------------------
HBITMAP Strip(int w, int h, const std::vector<uint32_t>& colours) {
    // Builds a bitmap with one w by h tile per colour, side by side, the form in which image lists
    // take several images at once. Tile i covers x from i * w up to (i + 1) * w. The caller owns
    // the bitmap and has to delete it.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w * static_cast<int>(colours.size());
    // A negative height makes the rows run from top to bottom.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (size_t i = 0; i < colours.size(); ++i) {
        const RECT r{static_cast<LONG>(i) * w, 0, static_cast<LONG>(i + 1) * w, h};
        HBRUSH br = CreateSolidBrush(colours[i]);
        FillRect(dc, &r, br);
        DeleteObject(br);
    }
    // The bitmap has to leave the device context before it can be selected elsewhere or deleted,
    // so the old object goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

TEST_F(CommCtrl, ImageListsAddReplaceDrawAndRefuseStaleHandles) {
    HIMAGELIST il = ImageList_Create(24, 24, ILC_COLOR32 | ILC_MASK, 4, 4);
    ASSERT_NE(il, nullptr);
    HBITMAP three = Strip(24, 24, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 0, 255)});
    // The strip is 72 wide and is cut into three images of 24. The result is the index of the
    // first one, and the magenta pixels become transparent.
    EXPECT_EQ(ImageList_AddMasked(il, three, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    HBITMAP blue = Strip(24, 24, {RGB(0, 0, 255)});
    EXPECT_TRUE(ImageList_Replace(il, 1, blue, nullptr));
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
    EXPECT_EQ(cx, 24);
    // Drawn: red, blue, and the masked one leaves the background.
    HWND pane = Painted::Create(WS_CHILD | WS_VISIBLE, 0, 0, 100, 40, parent_, RGB(255, 255, 255));
    Pump();
    HDC dc = GetDC(pane);
    // The images start at x = 0, 30 and 60, all at y = 5. The samples at x = 10, 40 and 70 with y
    // = 15 thus each lie 10 pixels inside one image, clear of the gaps.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ImageList_Draw(il, i, dc, i * 30, 5, ILD_TRANSPARENT));
    ReleaseDC(pane, dc);
    POINT origin{0, 0};
    ClientToScreen(pane, &origin);
    RECT wr;
    GetWindowRect(parent_, &wr);
    auto at = [&](int x, int y) { return ColorOf(PixelAt(parent_, origin.x - wr.left + x, origin.y - wr.top + y)); };
    EXPECT_EQ(at(10, 15), RGB(255, 0, 0));
    EXPECT_EQ(at(40, 15), RGB(0, 0, 255));
    EXPECT_EQ(at(70, 15), RGB(255, 255, 255));
    EXPECT_TRUE(ImageList_Remove(il, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    // Two images are left after the removal, so index 5 is out of range and the draw reports
    // failure.
    EXPECT_FALSE(ImageList_Draw(il, 5, GetDC(nullptr), 0, 0, 0));
    EXPECT_TRUE(ImageList_Destroy(il));
    // A destroyed list's handle has to be recognised as stale: destroying it again fails, and its
    // image count reads 0.
    EXPECT_FALSE(ImageList_Destroy(il));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
    // The strips were copied into the list and still belong to the test.
    DeleteObject(three);
    DeleteObject(blue);
}

// ---- system scroll bars ------------------------------------------------------------------------------------------
TEST_F(CommCtrl, SystemScrollBarsTakeTheirPlaceAndTrackTheThumb) {
    HWND view = Painted::Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 200, 150, parent_);
    Pump();
    RECT c;
    GetClientRect(view, &c);
    EXPECT_EQ(c.right, 200);  // no bar before a range is given
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 500, 0};
    EXPECT_EQ(SetScrollInfo(view, SB_VERT, &si, TRUE), 80);  // kept within 0 .. 99 - 20 + 1
    GetClientRect(view, &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    // A page as large as the range hides the bar; SIF_DISABLENOSCROLL keeps it.
    SCROLLINFO all{sizeof all, SIF_PAGE, 0, 0, 100, 0, 0};
    SetScrollInfo(view, SB_VERT, &all, TRUE);
    GetClientRect(view, &c);
    EXPECT_EQ(c.right, 200);
    // SIF_PAGE alone leaves the range at 0 to 99, so a page of 100 covers all of it. With this
    // flag the bar stays and takes its width from the client area again.
    all.fMask = SIF_PAGE | SIF_DISABLENOSCROLL;
    SetScrollInfo(view, SB_VERT, &all, TRUE);
    GetClientRect(view, &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    SetScrollInfo(view, SB_VERT, &si, TRUE);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), 80);
    // The return value is the position before the call. Setting it to 0 also brings the thumb to
    // the top of its track, where the drag below expects it.
    EXPECT_EQ(SetScrollPos(view, SB_VERT, 0, TRUE), 80);
    // Dragging the thumb: SB_THUMBTRACK with the tracked position, then
    // SB_THUMBPOSITION and SB_ENDSCROLL.
    std::vector<std::pair<WORD, WORD>> codes;
    // This takes the place of the fixture's handler, so the parent's notifications are no longer
    // recorded from here on. It captures locals by reference, which holds because TearDown removes
    // it before anything is destroyed.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (h != view || m != WM_VSCROLL) return false;
        codes.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
        // The position is stored by the window and not by the bar: it stays put while the thumb is
        // tracked and is set when the final position arrives. That is why the last check compares
        // it with the value sent.
        if (LOWORD(static_cast<DWORD>(w)) == SB_THUMBPOSITION)
            SetScrollPos(view, SB_VERT, HIWORD(static_cast<DWORD>(w)), TRUE);
        *r = 0;
        return true;
    };
    // The client area was measured with the bar showing, so its right edge is where the bar
    // begins.
    POINT top{c.right, 0};
    ClientToScreen(view, &top);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // Across, the point is in the middle of the bar. Down, it passes the arrow button, which is as
    // high as the bar is wide, and goes 4 pixels into the thumb.
    const POINT thumb{top.x + bar / 2, top.y + bar + 4}, down{thumb.x, thumb.y + 60};
    kdx::ui::InjectMouseMove(thumb);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, thumb);
    kdx::ui::InjectMouseMove(down);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, down);
    Pump();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front().first, SB_THUMBTRACK);
    // Any number of tracking codes may come first, so the closing pair is checked from the end.
    // The assertion above makes sure the index exists.
    EXPECT_EQ(codes[codes.size() - 2].first, SB_THUMBPOSITION);
    EXPECT_EQ(codes.back().first, SB_ENDSCROLL);
    EXPECT_GT(GetScrollPos(view, SB_VERT), 20);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), codes[codes.size() - 2].second);
}

// ---- bars, tips and tabs ------------------------------------------------------------------------------------------
TEST_F(CommCtrl, StatusBarPartsTextsAndOwnerDrawing) {
    HWND sb = Child(STATUSCLASSNAMEW, 0);
    RECT pc, sr;
    GetClientRect(parent_, &pc);
    GetWindowRect(sb, &sr);
    POINT bottom{0, pc.bottom};
    ClientToScreen(parent_, &bottom);
    EXPECT_EQ(sr.bottom, bottom.y);  // along the bottom without being told
    // These are right edges, not widths; -1 lets the last part run to the end of the bar.
    const int edges[] = {100, 300, -1};
    ASSERT_TRUE(SendMessageW(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    SendMessageW(sb, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"超级管理员: admin"));
    // The length counts characters, not bytes: five Chinese ones, a colon, a space and five
    // letters make 12.
    EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessageW(sb, SB_GETTEXTLENGTHW, 1, 0))), 12);
    RECT r{};
    ASSERT_TRUE(SendMessageW(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)));
    // The part before it ends at 300, and a gap of 2 separates the parts.
    EXPECT_EQ(r.left, 302);
    int got[3] = {};
    EXPECT_EQ(SendMessageW(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[1], 300);
    drawn_.clear();
    // The part number and the drawing flag share wParam. With SBT_OWNERDRAW the last argument is
    // not a string but a value of the owner's, handed back as the item data and by SB_GETTEXTW.
    SendMessageW(sb, SB_SETTEXTW, 2 | SBT_OWNERDRAW, 0x55);
    RedrawWindow(sb, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(drawn_, (std::vector<int>{2}));
    EXPECT_EQ(drawnData_.back(), 0x55u);
    EXPECT_EQ(SendMessageW(sb, SB_GETTEXTW, 2, 0), 0x55);
}

TEST_F(CommCtrl, ToolbarGroupsHiddenButtonsAndRebarRows) {
    HWND rebar = Child(REBARCLASSNAMEW, RBS_BANDBORDERS);
    HWND tb = Child(TOOLBARCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_LIST, 0, 0, 200, 24);
    // The size tells the tool bar which layout of TBBUTTON is in use, so it has to be sent before
    // any button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The strings follow one another and end with an empty one: the last written zero and the
    // literal's own terminator form that end. They get the indexes 0 to 2, which the last field of
    // each button below refers to.
    const int first =
        static_cast<int>(SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(L"One\0Two\0Three\0")));
    EXPECT_EQ(first, 0);
    TBBUTTON b[] = {{I_IMAGENONE, 11, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 0},
                    {I_IMAGENONE, 12, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 1},
                    {I_IMAGENONE, 13, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 2}};
    ASSERT_TRUE(SendMessageW(tb, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 12, 0), 1);
    wchar_t text[16] = {};
    EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONTEXTW, 13, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, L"Three");
    // In a check group one button is down at a time.
    auto click = [&](int command) {
        RECT r{};
        // TB_GETRECT takes the button's command, whereas TB_GETITEMRECT further down takes its
        // index.
        SendMessageW(tb, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tb, &p);
        Click(p);
        Pump();
    };
    // Both clicks press a button of the same group, so the second one has to release the first.
    click(11);
    click(12);
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, 11, 0));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, 12, 0));
    // A hidden button takes no room.
    RECT before{}, after{};
    SendMessageW(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&before));
    SendMessageW(tb, TB_HIDEBUTTON, 12, TRUE);
    SendMessageW(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&after));
    EXPECT_LT(after.left, before.left);
    // The rebar: the tool bar in a band, a second band on a row of its own.
    REBARBANDINFOW band{};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID;
    band.hwndChild = tb;
    band.cyMinChild = 24;
    band.cxMinChild = 100;
    band.wID = 7;
    ASSERT_TRUE(SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));
    HWND combo = Child(L"ComboBox", CBS_DROPDOWNLIST, 0, 0, 120, 100);
    // The structure is reused, so whatever is not set again, such as the minimum width of 100,
    // carries over to the second band. The style now counts too, and RBBS_BREAK starts a new row
    // with this band.
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_ID;
    band.fStyle = RBBS_BREAK;
    band.hwndChild = combo;
    band.cyMinChild = 20;
    band.wID = 8;
    ASSERT_TRUE(SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));
    EXPECT_EQ(SendMessageW(rebar, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(rebar, RB_IDTOINDEX, 8, 0), 1);
    // The tool bar was created as a child of the test's parent; putting it in a band moved it into
    // the rebar.
    EXPECT_EQ(GetParent(tb), rebar);
    const int height = static_cast<int>(SendMessageW(rebar, RB_GETBARHEIGHT, 0, 0));
    // The two rows need at least the minimum heights of their children; borders may add to that,
    // so there is no exact value.
    EXPECT_GE(height, 24 + 20);
    RECT rr;
    GetClientRect(rebar, &rr);
    EXPECT_EQ(rr.bottom, height);
    // The band is named by its index here, not by its id 8. Hiding it removes its row and hides
    // the combo box inside it.
    SendMessageW(rebar, RB_SHOWBAND, 1, FALSE);
    EXPECT_EQ(SendMessageW(rebar, RB_GETROWCOUNT, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(combo));
}

TEST_F(CommCtrl, ToolTipToolsCallbackTextsAndActivation) {
    HWND button = Child(L"Button", BS_PUSHBUTTON, 50, 50, 80, 24);
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr, nullptr,
                               nullptr);
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 50);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // With this flag uId holds a window handle, and the tool is that whole window, so no rectangle
    // is given.
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = parent_;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    onNotify_ = [](NMHDR* hdr) {
        if (hdr->code == TTN_GETDISPINFOW) std::wcscpy(reinterpret_cast<NMTTDISPINFOW*>(hdr)->szText, L"Open door 1");
    };
    // The owner relays the mouse; the tip shows after the delay.
    auto relay = [&](UINT msg) {
        // Builds the message the button would have received. The point 10, 10 is in the button's
        // own client area and matches the injected pointer position: the button starts at 50, 50
        // and the pointer is at 60, 60 in the parent.
        MSG m{button, msg, 0, MAKELPARAM(10, 10), 0, {}};
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    };
    POINT over{60, 60};
    ClientToScreen(parent_, &over);
    kdx::ui::InjectMouseMove(over);
    Pump();
    relay(WM_MOUSEMOVE);
    // The delay is 50 milliseconds; the limit of 5000 leaves room for a slow machine and is
    // reached just when the tip fails to show.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 5000));
    wchar_t shown[32] = {};
    GetWindowTextW(tip, shown, 32);
    EXPECT_STREQ(shown, L"Open door 1");
    EXPECT_EQ(Count(TTN_SHOW), 1);  // TTN_ notes go to the tool's window (its hwnd), the parent here
    // A press hides it; a deactivated tip stays hidden.
    relay(WM_LBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    relay(WM_MOUSEMOVE);
    // The condition is never met, so this simply pumps for 200 milliseconds, four times the delay,
    // to give a tip that should not appear the time to do so.
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

TEST_F(CommCtrl, TabChangeRefusedByTheParentAndItsPageRectangle) {
    HWND tab = Child(WC_TABCONTROLW, 0, 10, 10, 300, 150);
    for (const wchar_t* name : {L"第一门", L"第二门"}) {
        TCITEMW it{};
        it.mask = TCIF_TEXT;
        it.pszText = const_cast<LPWSTR>(name);
        // Index 9 is past the end, so each tab is appended. The first one inserted becomes the
        // current tab.
        SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&it));
    }
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    // TRUE refuses the change. The arrow key then leaves the first tab current, and TCN_SELCHANGE,
    // which reports a completed change, is not sent.
    answers_[TCN_SELCHANGING] = TRUE;
    SetFocus(tab);
    Type(VK_RIGHT);
    Pump();
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Count(TCN_SELCHANGE), 0);
    answers_.clear();
    Type(VK_RIGHT);
    Pump();
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Count(TCN_SELCHANGE), 1);
    SendMessageW(tab, TCM_SETCURSEL, 0, 0);
    EXPECT_EQ(Count(TCN_SELCHANGE), 1);  // a program's choice is not reported
    // FALSE turns the window's rectangle into that of the page, below the row of tabs; TRUE does
    // the reverse. Going there and back has to restore the original edges.
    RECT page{0, 0, 300, 150};
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    EXPECT_GT(page.top, 10);
    SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&page));
    EXPECT_EQ(page.top, 0);
    EXPECT_EQ(page.right, 300);
}

// A dot typed right after a third digit moved the caret on belongs to that
// field; the fields already hold an address, as in the programs' dialogs.
TEST_F(CommCtrl, IpAddressTypedOverAnAddressKeepsEveryField) {
    HWND ip = Child(WC_IPADDRESSW, 0, 10, 10, 160, 24);
    struct Case {
        const wchar_t* typed;
        const wchar_t* expected;
    } cases[] = {
        {L"127.0.0.1", L"127.0.0.1"},  {L"10.1.22.3", L"10.1.22.3"}, {L"192.168.100.254", L"192.168.100.254"},
        {L"1.2.3", L"1.2.3.100"},       // the last field keeps what it held
        {L"127..5", L"127.168.5.100"},  // a second dot moves on as usual
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(192, 168, 1, 100)));
        // The focus is taken away first, so that the next message really moves it into the
        // control, to field 0, with nothing left over from the previous case.
        SetFocus(parent_);
        SendMessageW(ip, IPM_SETFOCUS, 0, 0);
        Pump();
        // For "127..5" the third digit completes field 0 and moves the caret on, so the first dot
        // changes nothing. The second leaves field 1 with its 168, the 5 replaces field 2, and
        // field 3 keeps 100, giving 127.168.5.100.
        kdx::ui::InjectText(c.typed);
        Pump();
        wchar_t text[32] = {};
        GetWindowTextW(ip, text, 32);
        EXPECT_STREQ(text, c.expected);
    }
}

}  // namespace
