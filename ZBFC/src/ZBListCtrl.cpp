// The list's rows, columns, check boxes, paging and sorting. Layout, painting
// and input are in ZBListCtrlView.cpp.
#include "ZBFC/ZBListCtrl.h"

#include <algorithm>
#include <chrono>

#include "ZBFC/ZBPagePane.h"
#include "ZBFC/src/console_log.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/list_sort.h"

// Static, so one limit holds for all lists. InsertItem compares it with the row count as it stands
// before the new row goes in.
unsigned int ZBListCtrl::m_nMaxItemCount = 100000;
// Also shared by all lists: SortItems fills it and CompareRows reads it, so less_num and large_num
// follow the column and type of the last sort, whichever list ran it.
LISTCTRL_SORT_PARAM ZBListCtrl::listctrl_sort_param = {0, 0};

// A row owns its cells. Deleting the row frees them, so a cell pointer must not be kept past the
// life of its row.
ZBListCtrlItem::~ZBListCtrlItem() {
    for (ZBListCtrlSubItem* c : cells) delete c;
}

namespace {
// The cell factory InsertItem hands to InsertRow. The new cell passes to the row, whose destructor
// deletes it.
ZBListCtrlSubItem* MakePlainCell() { return new ZBListCtrlSubItem; }
}  // namespace

// The child controls start as null: the header is made in WM_CREATE, the pager when paging first
// needs it. In selected_ and the hover fields, -1 means no row, since 0 is a real one.
ZBListCtrl::ZBListCtrl()
    : vScroll_(nullptr),
      hScroll_(nullptr),
      header_(nullptr),
      pager_(nullptr),
      rowHeight_(24),
      hoverTracking_(0),
      vShown_(0),
      hShown_(0),
      vBarWidth_(0),
      hBarHeight_(0),
      firstVisible_(0),
      rowsPerStep_(1),
      hOffset_(0),
      pixelsPerStep_(1),
      pressed_(0),
      selected_(-1),
      hoverRow_(-1),
      prevHoverRow_(-1),
      focus_(0),
      gridWidth_(1),
      headerHeight_(30),
      pagerHeight_(0),
      itemArea_{},
      lastInserted_(nullptr),
      targetRow_(0),
      targetOffset_(0),
      tickCount_(0),
      thumbTracking_(0),
      wheelDelta_(0),
      checkBoxes_(0),
      alternate_(1),
      paging_(0),
      pageSize_(1000),
      pageStart_(0),
      unchecked_(nullptr),
      checked_(nullptr) {
    // With redraw on, each row or column change lays the list out at once. Callers that add many
    // rows can turn it off with SetRedraw(0) and pay for one layout at the end.
    redraw_ = 1;
    borderWidth_ = 1;
}

ZBListCtrl::~ZBListCtrl() {
    delete unchecked_;
    delete checked_;
    // WM_NCDESTROY may have run Clear and ReleaseChildren already. Both leave empty or null state
    // behind, so running them again here frees nothing twice.
    Clear();
    // Children still here when the object goes before its window.
    ReleaseChildren();
}

// Frees the rows without laying out or repainting, so that it can also run during destruction.
// DeleteAllItems adds the layout step.
void ZBListCtrl::Clear() {
    for (ZBListCtrlItem* r : rows_) delete r;
    rows_.clear();
    // lastInserted_ points at one of the rows just freed. Left set, the SetItem and SetCheck forms
    // without a row argument would write to freed memory.
    lastInserted_ = nullptr;
}

BOOL ZBListCtrl::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    // WS_CLIPCHILDREN keeps the list's own painting from drawing over the header, scroll bars and
    // pager, which are child windows.
    return ZBWindow::Create(exStyle, L"ZBListCtrl", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                            rect.bottom, parent, nullptr, nullptr, nullptr);
}

// The list takes ownership of the header and deletes the one it replaces. Passing the current
// header again must not delete it, hence the comparison.
void ZBListCtrl::SetHeaderCtrl(ZBHeaderCtrl* header) {
    if (header_ && header_ != header) delete header_;
    header_ = header;
    // Before both windows exist there is nothing to place. A header set before the list's window
    // is kept, and WM_CREATE then makes its window.
    if (!header_ || !header_->GetHwnd() || !window_) return;
    ZBRect rc;
    GetClientRect(rc);
    // The header lies inside the border and stops short of a shown vertical bar: a client 400 wide
    // with a border of 1 and no bar gives 398.
    header_->MoveWindow(borderWidth_, borderWidth_, rc.Width() - 2 * borderWidth_ - vBarWidth_, headerHeight_, TRUE);
    ShowWindow(header_->GetHwnd(), SW_SHOW);
}

// The one range check for row numbers. Callers test for null instead of checking the index
// themselves, so -1 for "no selection" can be passed straight in.
ZBListCtrlItem* ZBListCtrl::RowPtr(int row) const { return row >= 0 && row < GetItemCount() ? rows_[row] : nullptr; }

// Skipped while redraw is off, which leaves the page, scroll and item area values as they were
// until SetRedraw(1) calls UpdateLayout.
void ZBListCtrl::RelayoutIfRedraw() {
    if (redraw_) UpdateLayout();
}

// ---- rows -------------------------------------------------------------------------------------------
int ZBListCtrl::InsertRow(int index, const wchar_t* text, unsigned long data, ZBListCtrlSubItem* (*makeCell)()) {
    const int count = GetItemCount();
    // -1 appends, and so does an index equal to the count. With 5 rows, 0 to 5 are accepted, while
    // 6 or -2 is refused before anything is allocated.
    if (index != -1 && (index < 0 || index > count)) return -1;
    auto* row = new ZBListCtrlItem;
    row->data = data;
    // The count is 0 without a header, so the loop below does not run and header_ is not
    // dereferenced.
    const int columns = GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        ZBListCtrlSubItem* cell = makeCell();
        const ZBHeaderCtrlItem* column = header_->GetItem(c);
        // Each cell keeps its own copy of the column edges, which DrawCellText reads.
        // OnColmunWidthChanged has to refresh these copies when a column is resized.
        cell->left = column->left;
        cell->right = column->right;
        // The given text goes to the first column. The others start without one and are filled
        // through SetItem(column, ...), which works on lastInserted_.
        if (c == 0 && text) cell->text = text;
        row->cells.push_back(cell);
    }
    if (index == -1 || index == count)
        rows_.push_back(row);
    else
        rows_.insert(rows_.begin() + index, row);
    lastInserted_ = row;
    RelayoutIfRedraw();
    // The result is the new row count, not the index of the row: inserting at 0 into a list of 5
    // returns 6.
    return GetItemCount();
}

int ZBListCtrl::InsertItem(int index, const wchar_t* text, int, unsigned long data) {
    // More rows than the limit already (so 100,001 rows are accepted).
    if (static_cast<unsigned>(GetItemCount()) > m_nMaxItemCount) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return -1;
    }
    return InsertRow(index, text, data, &MakePlainCell);
}

int ZBListCtrl::InsertItem(const wchar_t* text, int image, unsigned long data) {
    return InsertItem(-1, text, image, data);
}

// Fills a cell of the row added last, without a repaint. It fails once that row has been deleted,
// because deletion clears lastInserted_.
BOOL ZBListCtrl::SetItem(int column, const wchar_t* text, unsigned long data) {
    if (!lastInserted_ || column < 0 || column >= GetColumnCount()) return FALSE;
    if (column >= static_cast<int>(lastInserted_->cells.size())) return TRUE;  // a column added after the row
    ZBListCtrlSubItem* cell = lastInserted_->cells[column];
    // Null text leaves the old text in place, so a caller can change the data alone. The data is
    // overwritten either way.
    if (text) cell->text = text;
    cell->data = data;
    return TRUE;
}

BOOL ZBListCtrl::SetItem(int row, int column, const wchar_t* text, unsigned long data) {
    ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= GetColumnCount()) return FALSE;
    // A row has as many cells as there were columns when it was inserted. For a newer column the
    // call reports success and stores nothing.
    if (column >= static_cast<int>(item->cells.size())) return TRUE;
    ZBListCtrlSubItem* cell = item->cells[column];
    if (text) cell->text = text;
    cell->data = data;
    if (redraw_) InvalidateItems();
    return TRUE;
}

BOOL ZBListCtrl::SetItemData(unsigned long data) {
    if (!lastInserted_) return FALSE;
    lastInserted_->data = data;
    return TRUE;
}

BOOL ZBListCtrl::SetItemData(int row, unsigned long data) {
    ZBListCtrlItem* item = RowPtr(row);
    if (!item) return FALSE;
    item->data = data;
    return TRUE;
}

unsigned long ZBListCtrl::GetItemData(int row) const {
    const ZBListCtrlItem* item = RowPtr(row);
    // 0 also stands for a row that does not exist, so a caller storing 0 as data cannot tell the
    // two apart.
    return item ? item->data : 0;
}

BOOL ZBListCtrl::SetSubItemData(int column, unsigned long data) {
    if (!lastInserted_ || column < 0 || column >= static_cast<int>(lastInserted_->cells.size())) return FALSE;
    lastInserted_->cells[column]->data = data;
    return TRUE;
}

// A valid column for which this row has no cell still gives TRUE, with nothing stored. FALSE means
// the row or the column itself does not exist.
BOOL ZBListCtrl::SetSubItemData(int row, int column, unsigned long data) {
    ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= GetColumnCount()) return FALSE;
    if (column < static_cast<int>(item->cells.size())) item->cells[column]->data = data;
    return TRUE;
}

unsigned long ZBListCtrl::GetSubItemData(int row, int column) const {
    const ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= static_cast<int>(item->cells.size())) return 0;
    return item->cells[column]->data;
}

const wchar_t* ZBListCtrl::GetItemText(int row, int column) const {
    const ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= static_cast<int>(item->cells.size())) return nullptr;
    return item->cells[column]->text;
}

BOOL ZBListCtrl::DeleteItem(int row) {
    ZBListCtrlItem* item = RowPtr(row);
    if (!item) return FALSE;
    // Must come before the delete: afterwards the pointer would refer to a freed row.
    if (item == lastInserted_) lastInserted_ = nullptr;
    delete item;
    rows_.erase(rows_.begin() + row);
    RelayoutIfRedraw();
    return TRUE;
}

BOOL ZBListCtrl::DeleteItem(int row, int count) {
    if (!RowPtr(row)) return FALSE;
    if (count > 0) {
        // The range is cut at the end of the list: with 10 rows, row 8 and count 5 give end 10, so
        // rows 8 and 9 go.
        const int end = std::min(GetItemCount(), row + count);
        for (int i = row; i < end; ++i) {
            if (rows_[i] == lastInserted_) lastInserted_ = nullptr;
            delete rows_[i];
        }
        // The freed pointers are erased in one call after the loop, so the indexes stay valid
        // inside it and the later rows move up once.
        rows_.erase(rows_.begin() + row, rows_.begin() + end);
    }
    RelayoutIfRedraw();
    return TRUE;
}

int ZBListCtrl::DeleteAllItems() {
    Clear();
    RelayoutIfRedraw();
    return 1;
}

// Row numbers that do not exist are skipped, and the results are packed together. With 10 rows,
// {2, 99, 4} writes two values and returns 2, so out does not line up with rowIndexes. It needs
// room for count values.
int ZBListCtrl::GetItemDatas(int* rowIndexes, int count, unsigned long* out) const {
    if (!rowIndexes || !out || count < 1) return 0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const ZBListCtrlItem* item = RowPtr(rowIndexes[i]);
        if (!item) continue;
        out[written++] = item->data;
    }
    return written;
}

// Returns the former state, so nested callers can put back what they found. Turning redraw on does
// the layout that was held back, even if it was on already.
BOOL ZBListCtrl::SetRedraw(BOOL redraw) {
    const BOOL previous = redraw_;
    redraw_ = redraw ? 1 : 0;
    if (redraw_) {
        UpdateLayout();
        if (window_) Invalidate(FALSE);  // what was validated unpainted meanwhile
    }
    return previous;
}

int ZBListCtrl::SetItemHeight(int height) {
    const int previous = rowHeight_;
    // Odd heights are rounded up to even ones, 25 to 26, while 24 stays. RowAt and UpdateLayout
    // divide by this value. No layout is done here, so the new height counts fully from the next
    // one.
    rowHeight_ = height + (height & 1);
    return previous;
}

BOOL ZBListCtrl::GetItemRect(int row, int column, ZBRect& out) const {
    const ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr;
    if (!c) return FALSE;
    out.left = c->left;
    out.right = c->right;
    // Measured from the first visible row: with firstVisible_ 5 and rows of 24, row 7 spans 48 to
    // 72.
    out.top = (row - firstVisible_) * rowHeight_;
    out.bottom = out.top + rowHeight_;
    return TRUE;
}

// ---- columns ------------------------------------------------------------------------------------------
int ZBListCtrl::InsertColumn(int index, const wchar_t* text, int width, int format, enumSortType sortType,
                             unsigned long data) {
    if (!header_) return 0;
    const int count = header_->InsertItem(index, text, width, format, sortType, data);
    // A result of 0 or less from the header is taken as a failed insert and leaves the layout
    // alone.
    if (count > 0) RelayoutIfRedraw();
    return count;
}

int ZBListCtrl::InsertColumn(const wchar_t* text, int width, int format, enumSortType sortType, unsigned long data) {
    return InsertColumn(GetColumnCount(), text, width, format, sortType, data);
}

// Sets how SortItems compares this column. SORT_NONE makes it ignore the column. The result is 0
// whether or not the column exists.
int ZBListCtrl::SetSortColmun(int column, int sortType) {
    if (ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr) c->sortType = static_cast<BYTE>(sortType);
    return 0;
}

BOOL ZBListCtrl::SetColumnText(int column, const wchar_t* text) {
    return header_ ? header_->SetItemText(column, text) : FALSE;
}

wchar_t* ZBListCtrl::GetColumnText(int column) const {
    const ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr;
    return c ? c->text.Tchar() : nullptr;
}

BOOL ZBListCtrl::SetColumnWidth(int column, int width) {
    return header_ ? header_->SetItemWidth(column, width) : FALSE;
}

BOOL ZBListCtrl::DeleteColumn(int column) {
    if (!header_ || !header_->DeleteItem(column)) return FALSE;
    // One column fewer may make the horizontal bar needless, so the layout is worked out again.
    RelayoutIfRedraw();
    return TRUE;
}

int ZBListCtrl::DeleteAllColumns() {
    if (header_) header_->DeleteAllItems();
    RelayoutIfRedraw();
    return 1;
}

int ZBListCtrl::GetColumnCount() const { return header_ ? header_->GetItemCount() : 0; }

// ---- check boxes --------------------------------------------------------------------------------------
BOOL ZBListCtrl::SetCheckFlag(BOOL show) {
    const BOOL previous = checkBoxes_;
    checkBoxes_ = show ? 1 : 0;
    // Runs before the repaint because DrawCellText draws a box, and OnLButtonDown tests for one,
    // just when the pictures are there.
    zbfc::SetCheckPictures(show, unchecked_, checked_);
    if (header_) header_->SetCheckFlag(show);
    InvalidateItems();
    return previous;
}

int ZBListCtrl::SetCheckAll(BOOL state) {
    for (ZBListCtrlItem* r : rows_) r->checked = state ? 1 : 0;
    // The header has its own check box state, which must agree with the rows after they have all
    // been set.
    if (header_) header_->SetCheckAll(state);
    InvalidateItems();
    return 1;
}

BOOL ZBListCtrl::IsCheckAll() const {
    // True for an empty list too, since no row is unchecked.
    return std::all_of(rows_.begin(), rows_.end(), [](const ZBListCtrlItem* r) { return r->checked != 0; });
}

int ZBListCtrl::GetCheck(int row) const {
    const ZBListCtrlItem* item = RowPtr(row);
    return item ? item->checked : 0;
}

int ZBListCtrl::GetCheck() const { return lastInserted_ ? lastInserted_->checked : 0; }

int ZBListCtrl::SetCheck(int row, BOOL state) {
    ZBListCtrlItem* item = RowPtr(row);
    if (!item) return 0;
    item->checked = state ? 1 : 0;
    if (redraw_) InvalidateItems();
    return item->checked;
}

int ZBListCtrl::SetCheck(BOOL state) {
    if (!lastInserted_) return 0;
    lastInserted_->checked = state ? 1 : 0;
    if (redraw_) InvalidateItems();
    return lastInserted_->checked;
}

// Pass null to get the count, then call again with an array of that size. The row numbers come out
// in ascending order.
int ZBListCtrl::GetCheckItems(int* out) const {
    int n = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!rows_[i]->checked) continue;
        if (out) out[n] = i;
        ++n;
    }
    return n;
}

BOOL ZBListCtrl::SetAlternateColorFlag(BOOL on) {
    const BOOL previous = alternate_;
    alternate_ = on ? 1 : 0;
    InvalidateItems();
    return previous;
}

// ---- paging -------------------------------------------------------------------------------------------
int ZBListCtrl::SetPageFlag(BOOL paging, int pageSize) {
    // An unchanged flag returns here, so pageSize is not taken over either.
    if ((paging ? 1 : 0) == paging_) return 1;
    paging_ = paging ? 1 : 0;
    // Without a window the pager cannot be created yet. UpdateLayout makes it once there are more
    // rows than fit on a page.
    if (paging_ && !pager_ && window_) {
        pager_ = new ZBPagePane;
        if (!pager_->Create(0, L"ZBPagePane", L"", WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 0, 0), window_)) {
            delete pager_;
            pager_ = nullptr;
        }
    } else if (!paging_ && pager_) {
        ShowWindow(pager_->GetHwnd(), SW_HIDE);
    }
    if (pageSize > 0) pageSize_ = pageSize;
    // The row count has the last word: UpdateLayout sets paging_ to 0 when the rows fit on one
    // page and to 1 when they do not.
    UpdateLayout();
    return 1;
}

void ZBListCtrl::OnPage(UINT message, int page) {
    if (!pager_) return;
    const int count = pager_->GetPageRange();
    // page is the pager's current page, counted from 1. Starting from it means a step past either
    // end changes nothing: next on page 5 of 5 stays 5 and returns below.
    int target = page;
    switch (message) {
    case ZBM_PAGEPREV:
        if (page > 1) target = page - 1;
        break;
    case ZBM_PAGENEXT:
        if (page < count) target = page + 1;
        break;
    case ZBM_PAGEFIRST: target = 1; break;
    case ZBM_PAGELAST: target = count; break;
    default: return;
    }
    if (target == page) return;
    // Has to come before UpdateLayout, which reads the page back from the pager to work out
    // pageStart_.
    pager_->SetPage(target);
    // A new page starts at its top.
    firstVisible_ = 0;
    if (vScroll_) vScroll_->pos = 0;
    UpdateLayout();
}

// ---- sorting ------------------------------------------------------------------------------------------
namespace {
int CompareRows(const ZBListCtrlItem* a, const ZBListCtrlItem* b) {
    const int column = ZBListCtrl::listctrl_sort_param.column, type = ZBListCtrl::listctrl_sort_param.sortType;
    auto textOf = [column](const ZBListCtrlItem* r) -> const wchar_t* {
        // A row older than the sort column has no cell there and is compared with null text.
        return column >= 0 && column < static_cast<int>(r->cells.size())
                   ? static_cast<const wchar_t*>(r->cells[column]->text)
                   : nullptr;
    };
    return zbfc::CompareKeys(zbfc::MakeSortKey(textOf(a), type), zbfc::MakeSortKey(textOf(b), type), type);
}
}  // namespace

// Strict comparisons: both this and large_num are false for equal rows, as the standard sort
// functions require.
bool ZBListCtrl::less_num(const ZBListCtrlItem* a, const ZBListCtrlItem* b) { return CompareRows(a, b) < 0; }
bool ZBListCtrl::large_num(const ZBListCtrlItem* a, const ZBListCtrlItem* b) { return CompareRows(a, b) > 0; }

int ZBListCtrl::Less(const wchar_t* a, const wchar_t* b, enumSortType type) const {
    return zbfc::CompareKeys(zbfc::MakeSortKey(a, type), zbfc::MakeSortKey(b, type), type) < 0 ? 1 : 0;
}

void ZBListCtrl::SortItems(int column, int) {
    ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr;
    // Leaving here also leaves sortDirection alone, so a click on a list of one row does not use
    // up the ascending turn.
    if (!c || c->sortType == SORT_NONE || GetItemCount() <= 1) return;
    const auto start = std::chrono::steady_clock::now();
    // 255 is taken as ascending. The first sort then stores 1, the second runs descending and
    // stores 0, and so on in turn.
    if (c->sortDirection == 255) c->sortDirection = 0;
    listctrl_sort_param = {c->sortType, column};

    // Each row's key is parsed once; the order is that of less_num/large_num.
    struct Keyed {
        zbfc::SortKey key;
        ZBListCtrlItem* row;
    };
    std::vector<Keyed> keyed;
    // The final size is known, so the vector does not have to grow and move the keys while they
    // are being added.
    keyed.reserve(rows_.size());
    for (ZBListCtrlItem* r : rows_) {
        const wchar_t* text =
            column < static_cast<int>(r->cells.size()) ? static_cast<const wchar_t*>(r->cells[column]->text) : nullptr;
        keyed.push_back({zbfc::MakeSortKey(text, c->sortType), r});
    }
    const int type = c->sortType;
    const bool ascending = c->sortDirection == 0;
    // Stable, so rows with equal keys keep their order. Sorting by one column and then by another
    // leaves ties in the order of the first.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int order = zbfc::CompareKeys(a.key, b.key, type);
        return ascending ? order < 0 : order > 0;
    });
    // Just the pointers change places. Cells, data and check marks travel with their rows, and
    // lastInserted_ still points at the same row.
    for (size_t i = 0; i < keyed.size(); ++i) rows_[i] = keyed[i].row;

    // Flipped after the sort, since the comparison above needs the old value. It now holds the
    // direction for the next click.
    c->sortDirection = c->sortDirection == 0 ? 1 : 0;
    if (header_) header_->Invalidate(FALSE);
    InvalidateItems();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ZBConsoleLog.Print("sort time:%d\n", static_cast<int>(ms.count()));
}

LRESULT ZBListCtrl::OnClickColmun(UINT column, LPARAM lParam) {
    SortItems(static_cast<int>(column), static_cast<int>(lParam));
    return 1;
}
