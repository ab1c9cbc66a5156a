/*
 * Turns the list control into a month calendar of six rows by seven days under a pane with two
 * arrows and a title. SetDate, the arrows and the year picker change year_ or month_ and then call
 * UpdateDate, which rebuilds the rows and notifies the parent. OnSize computes the column, cell,
 * row and pane geometry that painting and hit testing share. Dates are held as year * 10000 +
 * month * 100 + day, with 0 in a cell that has no day.
 */
#include "ZBFC/ZBDateTable.h"

#include <algorithm>

#include "ZBFC/ZBDateTime.h"
#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrid = 0xC8C8C8;
constexpr COLORREF kToday = 0xFFC87A;
constexpr COLORREF kHot = 0xEA971C;
constexpr COLORREF kArrow = 0x998986;
constexpr COLORREF kPaneLine = 0xDEDEDE;
constexpr int kInset = 1;  // between a cell and its column's edges
// UpdateDate uses the month's first weekday as an index into these columns, so the order here must
// agree with GetStartDayOfWeekByYearAndMonth.
const wchar_t* const kDays[7] = {L"Sunday", L"Monday", L"Thuesday", L"Wensday", L"Thursday", L"Friday", L"Saturday"};

int Today() {
    ZBDateTime now;
    ZBDateTime::GetLocalTime(&now);
    // Month 3 and day 7 end the number in 0307, so dates compare as plain integers.
    return now.GetYear() * 10000 + now.GetMonth() * 100 + now.GetDay();
}

// A chevron of 2-pixel lines in a square of half the box's smaller side,
// pointing left or right.
void DrawArrow(HDC dc, const ZBRect& box, bool left, COLORREF color) {
    const int s = zbfc::HalfEven(std::min(box.Width(), box.Height()));
    const int x = box.left + (box.Width() - s) / 2, y = box.top + (box.Height() - s) / 2;
    HPEN pen = CreatePen(PS_SOLID, 2, color);
    HGDIOBJ old = SelectObject(dc, pen);
    // Swapping the tip and the back turns the same three points into either direction.
    const int tip = left ? x : x + s, back = left ? x + s : x;
    MoveToEx(dc, back, y, nullptr);
    LineTo(dc, tip, y + s / 2);
    LineTo(dc, back, y + s);
    SelectObject(dc, old);
    DeleteObject(pen);
}
}  // namespace

ZBDateTable::ZBDateTable()
    : year_(0),
      month_(0),
      day_(0),
      topHeight_(40),
      previousRect_{0, 0, 0, 0},
      nextRect_{0, 0, 0, 0},
      titleRect_{0, 0, 0, 0},
      pressedPart_(kNoPart),
      hotPart_(kNoPart),
      today_(0),
      titleFont_(nullptr),
      titleWidth_(200),
      yearPicker_(nullptr),
      selectedColumn_(0) {}

ZBDateTable::~ZBDateTable() {
    delete yearPicker_;
    yearPicker_ = nullptr;
    if (titleFont_) titleFont_->DeleteObject();
    delete titleFont_;
    titleFont_ = nullptr;
}

BOOL ZBDateTable::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    if (!ZBWindow::Create(exStyle, L"ZBListCtrl", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                          rect.bottom, parent, nullptr, nullptr, nullptr))
        return FALSE;
    if (!titleFont_) titleFont_ = new ZBFont(17, 0, 400, L"微软雅黑");
    // The width of 100 is provisional, as OnSize below divides the client width among the columns.
    // The columns must therefore exist before that call.
    for (const wchar_t* d : kDays) InsertColumn(d, 100, 1, SORT_NONE, 0);
    // Taken once at creation, so the highlighted day does not move on at midnight while the window
    // stays open.
    today_ = Today();
    ZBRect rc;
    GetClientRect(rc);
    OnSize(0, rc.Width(), rc.Height());
    return TRUE;
}

// ---- the grid ---------------------------------------------------------------------------------------
void ZBDateTable::SetDate(unsigned short year, unsigned short month, unsigned short day) {
    // Three zeros stand for the current date; a partial zero is taken as given.
    if (year == 0 && month == 0 && day == 0) {
        ZBDateTime now;
        ZBDateTime::GetLocalTime(&now);
        year = now.GetYear();
        month = now.GetMonth();
        day = now.GetDay();
    }
    year_ = year;
    month_ = month;
    // The grid is built from year and month alone, and storing the day selects no cell.
    day_ = day;
    UpdateDate();
}

void ZBDateTable::GotoLastMonth() {
    // January steps back to December of the year before.
    if (month_ <= 1) {
        month_ = 12;
        --year_;
    } else {
        --month_;
    }
    UpdateDate();
}

void ZBDateTable::GotoNextMonth() {
    if (month_ >= 12) {
        month_ = 1;
        ++year_;
    } else {
        ++month_;
    }
    UpdateDate();
}

void ZBDateTable::UpdateDate() {
    // The rows are replaced, so cell pointers from GetCell, GetAllDateItems or ZBM_DATECLICK must
    // not be kept across this call.
    Clear();
    // A selection of the month before would mark an unrelated day.
    selected_ = -1;
    selectedColumn_ = 0;
    const int days = ZBDateTime::GetDaysByYearAndMonth(year_, month_);
    const int first = ZBDateTime::GetStartDayOfWeekByYearAndMonth(year_, month_);
    const int columns = std::min(GetColumnCount(), 7);
    int day = 1;
    // Six rows cover the worst case: 31 days starting in the last column need 6 + 31 = 37 cells,
    // more than the 35 of five rows.
    for (int r = 0; r < 6; ++r) {
        auto* row = new ZBListCtrlItem;
        for (int c = 0; c < columns; ++c) {
            auto* cell = new ZBDateTableSubItem;
            const ZBHeaderCtrlItem* column = header_->GetItem(c);
            // The same formula as in OnSize, and the two must stay equal. A column from 0 to 100
            // with a border of 1 gives a cell from 2 to 100.
            cell->left = column->left + kInset + borderWidth_;
            cell->right = column->right + borderWidth_ - kInset;
            cell->background = kWhite;
            // With first = 3 and 31 days, row 0 holds 1 to 4 in columns 3 to 6, row 4 holds 26 to
            // 31, and row 5 stays blank.
            if ((r > 0 || c >= first) && day <= days) {
                cell->text.Format(L"%d", day);
                cell->date = year_ * 10000 + month_ * 100 + day;
                if (cell->date == today_) cell->background = kToday;
                ++day;
            }
            // Blank cells are stored too, so that a cell's index equals its column.
            row->cells.push_back(cell);
        }
        rows_.push_back(row);
    }
    ::SendMessageW(GetParent(window_), ZBM_MONTHCHANGE, reinterpret_cast<WPARAM>(window_),
                   year_ * 10000 + month_ * 100);
    // ZBM_MONTHCHANGE was sent and not posted, so data the parent sets while handling it is in
    // place before this repaint. The date in that message has 00 as its day.
    Invalidate(FALSE);
}

// Row and column count from 0 here, unlike selectedColumn_. A blank cell is returned as well, with
// date 0.
ZBDateTableSubItem* ZBDateTable::GetCell(int row, int column) const {
    const ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= static_cast<int>(item->cells.size())) return nullptr;
    return static_cast<ZBDateTableSubItem*>(item->cells[column]);
}

int ZBDateTable::SetDateData(int year, int month, int day, unsigned long data) {
    const int date = year * 10000 + month * 100 + day;
    for (ZBListCtrlItem* row : rows_)
        for (ZBListCtrlSubItem* c : row->cells)
            if (static_cast<ZBDateTableSubItem*>(c)->date == date) {
                c->data = data;
                return 1;
            }
    // The answer is 1 whether or not the date was found. Data for a day outside the shown month is
    // dropped, and stored data goes with its cell when the month changes.
    return 1;
}

int ZBDateTable::GetAllDateItems(ZBDateTableSubItem** out) {
    if (!out) return 0;
    int n = 0;
    for (ZBListCtrlItem* row : rows_)
        for (ZBListCtrlSubItem* c : row->cells) {
            auto* cell = static_cast<ZBDateTableSubItem*>(c);
            // The caller must provide room for 42 pointers and use the returned count, since no
            // null entry marks the end. Blank cells are skipped.
            if (cell->date != 0 && n < 42) out[n++] = cell;
        }
    return n;
}

void ZBDateTable::SetTiltle(const wchar_t* title) {
    if (title) title_ = title;
    // Before the window exists just the text is stored, and the title keeps its default width
    // until a later call measures it.
    if (!window_ || !titleFont_) return;
    HDC dc = ::GetDC(window_);
    // A DC from GetDC starts with the default font, so the title font is selected for the width to
    // match what DrawTopPane draws.
    HGDIOBJ old = SelectObject(dc, titleFont_->GetHandle());
    SIZE s{};
    GetTextExtentPoint32W(dc, title_, title_.Length(), &s);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    titleWidth_ = s.cx + 2;
    ZBRect rc;
    GetClientRect(rc);
    // The new width shifts the title's rectangle, so the layout is run again.
    OnSize(0, rc.Width(), rc.Height());
}

// ---- layout -----------------------------------------------------------------------------------------
LRESULT ZBDateTable::OnSize(UINT, int cx, int) {
    // A size message can arrive during creation, before there is a header.
    if (!window_ || !header_) return 1;
    ZBRect rc;
    GetClientRect(rc);
    const int b = borderWidth_;
    // The division drops the remainder: a width of 706 with borders of 1 and no bar gives columns
    // of 100, and 4 pixels are left over at the right.
    const int width = (cx - 2 * b - vBarWidth_) / 7;
    for (int c = 0; c < GetColumnCount(); ++c) {
        ZBHeaderCtrlItem* column = header_->GetItem(c);
        column->left = c * width;
        column->right = column->left + width;
        for (ZBListCtrlItem* row : rows_)
            if (c < static_cast<int>(row->cells.size())) {
                row->cells[c]->left = column->left + kInset + b;
                row->cells[c]->right = column->right + b - kInset;
            }
    }
    // The list's own layout may have shown scroll bars: the calendar has none.
    if (vScroll_ && vScroll_->GetHwnd()) ShowWindow(vScroll_->GetHwnd(), SW_HIDE);
    if (hScroll_ && hScroll_->GetHwnd()) ShowWindow(hScroll_->GetHwnd(), SW_HIDE);
    vShown_ = hShown_ = 0;
    hBarHeight_ = 0;
    // With no scrolling, row 0 is at the top and cell positions need no offset.
    firstVisible_ = 0;
    hOffset_ = 0;
    header_->offset = 0;

    previousRect_ = RECT{rc.left + b, rc.top + b, rc.left + b + topHeight_, rc.top + b + topHeight_};
    nextRect_ = RECT{rc.right - b - topHeight_, rc.top + b, rc.right - b, rc.top + b + topHeight_};
    const int gapLeft = previousRect_.right, gapRight = nextRect_.left;
    // With a client width of 300, a border of 1 and a pane height of 40, the gap runs from 41 to
    // 259. A title of 200 is centred from 50 to 250, and one of 230 gets the whole gap.
    if (titleWidth_ >= gapRight - gapLeft) {
        titleRect_ = RECT{gapLeft, rc.top + b, gapRight, rc.top + b + topHeight_};
    } else {
        const int left = gapLeft + (gapRight - gapLeft - titleWidth_) / 2;
        titleRect_ = RECT{left, rc.top + b, left + titleWidth_, rc.top + b + topHeight_};
    }
    header_->MoveWindow(rc.left + b, rc.top + b + topHeight_, rc.Width() - 2 * b, headerHeight_, TRUE);
    header_->Invalidate(FALSE);
    itemArea_ = RECT{rc.left + b, rc.top + b + topHeight_ + headerHeight_, rc.right - b, rc.bottom - b};
    // At least 1, because OnLButtonDown divides by it even when the window is too low for six
    // rows.
    rowHeight_ = std::max((rc.Height() - 2 * b - topHeight_ - headerHeight_) / 6, 1);
    Invalidate(FALSE);
    return 1;
}

ZBRect ZBDateTable::GetPartRect(int part) const {
    switch (part) {
    case kPrevious: return previousRect_;
    case kNext: return nextRect_;
    case kTitle: return titleRect_;
    default: return ZBRect();
    }
}

int ZBDateTable::PartAt(const ZBPoint& point) const {
    for (int part : {kPrevious, kNext, kTitle})
        if (GetPartRect(part).PtInRect(point)) return part;
    return kNoPart;
}

void ZBDateTable::InvalidatePart(int part) {
    // Callers pass the former hot or pressed part unchecked, which may be none.
    if (part == kNoPart) return;
    const ZBRect r = GetPartRect(part);
    InvalidateRect(&r, FALSE);
}

// ---- painting ---------------------------------------------------------------------------------------
void ZBDateTable::DrawTopPane(HDC dc, const ZBRect& rc) {
    const int b = borderWidth_;
    ZBDC out(dc);
    const ZBRect pane(rc.left + b, rc.top + b, rc.right - b, rc.top + b + topHeight_);
    out.FillSolidRect(pane, kWhite);
    for (int part : {kPrevious, kNext}) {
        ZBRect box = GetPartRect(part);
        // A pressed arrow moves one pixel in its own direction, which shows the press without
        // another colour.
        if (pressedPart_ == part) box.OffsetRect(part == kPrevious ? -1 : 1, 0);
        DrawArrow(dc, box, part == kPrevious, hotPart_ == part ? kHot : kArrow);
    }
    ZBString text = title_;
    // Without a title of its own the pane names the shown year and month.
    if (text.Length() == 0) text.Format(L"%d %ls %d %ls", year_, L"Year", month_, L"Month");
    ZBRect title = titleRect_;
    if (pressedPart_ == kTitle) title.OffsetRect(1, 1);
    HGDIOBJ old = titleFont_ ? SelectObject(dc, titleFont_->GetHandle()) : nullptr;
    SetTextColor(dc, hotPart_ == kTitle ? kHot : 0x000000);
    ::DrawTextW(dc, text, -1, title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    out.FillSolidRect(ZBRect(pane.left, pane.bottom - 2, pane.right, pane.bottom), kPaneLine);
}

LRESULT ZBDateTable::OnPaint() {
    if (!redraw_) return ZBListCtrl::OnPaint();  // an empty paint cycle
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    ZBDC& out = paint.out();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    DrawTopPane(dc, rc);
    // The grid is this fill showing through. Cells leave kInset free on each side, so neighbours
    // are parted by two pixels.
    out.FillSolidRect(itemArea_, kGrid);
    SetTextColor(dc, 0x000000);
    for (int r = firstVisible_; r < GetItemCount(); ++r) {
        const int top = itemArea_.top + (r - firstVisible_) * rowHeight_;
        // A row is left out when about half of it or less would fit. With a bottom of 400, a
        // border of 1 and rows of 50, that starts at a top of 374.
        if (top >= rc.bottom - b - rowHeight_ / 2) break;
        const ZBListCtrlItem* row = rows_[r];
        for (int c = 0; c < static_cast<int>(row->cells.size()); ++c) {
            const auto* cell = static_cast<const ZBDateTableSubItem*>(row->cells[c]);
            const ZBRect box(cell->left, top + kInset, cell->right, top + rowHeight_ - kInset);
            if (cell->date == 0) {
                out.FillSolidRect(box, kWhite);
                continue;
            }
            out.FillSolidRect(box, cell->background);
            // selectedColumn_ counts from 1 and uses 0 for no selection.
            if (r == selected_ && c + 1 == selectedColumn_) zbfc::DrawBorder(dc, box, 1, 0x000000);
            // The number occupies the upper half of the cell; nothing is drawn in the lower half.
            ZBRect number(box.left, box.top, box.right, box.top + box.Height() / 2);
            ::DrawTextW(dc, cell->text, -1, number, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    zbfc::DrawBorder(dc, rc, b, kGrid);
    return 1;
}

// ---- mouse ------------------------------------------------------------------------------------------
LRESULT ZBDateTable::OnLButtonDown(UINT, ZBPoint point) {
    // Points from the item area down go to the cells. Above it lie the pane and the header, and a
    // header point matches no part.
    if (point.y >= itemArea_.top) {
        // With the area's top at 71 and rows of 54, a click at y 130 gives 59 / 54, which is row
        // 1.
        const int row = (point.y - itemArea_.top) / rowHeight_ + firstVisible_;
        const ZBListCtrlItem* item = RowPtr(row);
        if (!item) return 1;
        for (int c = 0; c < static_cast<int>(item->cells.size()); ++c) {
            ZBListCtrlSubItem* cell = item->cells[c];
            if (point.x < cell->left || point.x > cell->right) continue;
            // A blank cell can be selected and reported too, so the parent has to check for date
            // 0.
            selected_ = row;
            selectedColumn_ = c + 1;
            ::SendMessageW(GetParent(window_), ZBM_DATECLICK, reinterpret_cast<WPARAM>(window_),
                           reinterpret_cast<LPARAM>(cell));
            // The row and cell are not touched after the message, so the parent may change the
            // month while handling it.
            InvalidateItems();
            break;
        }
        return 1;
    }
    const int part = PartAt(point);
    if (part == kNoPart) return 1;
    pressedPart_ = part;
    InvalidatePart(part);
    // The arrows act on release in OnLButtonUp, whereas the title opens its list on the press.
    if (part != kTitle) return 1;

    if (!yearPicker_) yearPicker_ = new ZBDropList(nullptr);
    yearPicker_->Clear();
    // Twenty years, from ten before the shown one to nine after it. The year is stored as item
    // data, where ZBM_ITEMSELECT reads it back.
    for (int y = year_ - 10; y < year_ + 10; ++y) {
        ZBString text;
        text.Format(L"%d", y);
        yearPicker_->AddItem(text, static_cast<unsigned long>(y));
    }
    if (!yearPicker_->GetHwnd() &&
        !yearPicker_->Create(WS_EX_TOOLWINDOW, L"ZBDropList", nullptr, WS_CHILD | WS_CLIPCHILDREN, ZBRect(0, 0, 0, 0),
                             GetDesktopWindow()))
        return 1;
    // A click on the title while the list is open closes it. The picker is then deleted, and the
    // next click builds a new one.
    if (yearPicker_->IsWindowVisible()) {
        yearPicker_->Show(SW_HIDE);
        delete yearPicker_;  // its window and items too
        yearPicker_ = nullptr;
        return 1;
    }
    // The title's rectangle is in client coordinates, but the list is placed on the desktop.
    POINT at{titleRect_.left, titleRect_.bottom};
    ::ClientToScreen(window_, &at);
    yearPicker_->TrackPopup(ZBPoint(at), titleWidth_, 0, this);
    yearPicker_->Show(SW_SHOW);
    return 1;
}

LRESULT ZBDateTable::OnLButtonUp(UINT, ZBPoint) {
    // Copied before the reset, so that the part is repainted in its released state and can still
    // be acted on. The pressed part decides, not the point of release.
    const int part = pressedPart_;
    pressedPart_ = kNoPart;
    InvalidatePart(part);
    if (part == kPrevious) GotoLastMonth();
    if (part == kNext) GotoNextMonth();
    return 1;
}

LRESULT ZBDateTable::OnMouseMove(UINT, ZBPoint point) {
    if (TrackLeaveOnEntry(hoverTracking_, 10)) PostMessageW(WM_SETCURSOR, 0, 0);
    const int part = PartAt(point);
    if (part != hotPart_) {
        // The old part is invalidated before hotPart_ is overwritten, so both lose or gain the
        // highlight. Moves within one part repaint nothing.
        InvalidatePart(hotPart_);
        hotPart_ = part;
        InvalidatePart(part);
    }
    return 1;
}

LRESULT ZBDateTable::OnMouseLeave(UINT, LPARAM) {
    InvalidatePart(hotPart_);
    hotPart_ = kNoPart;
    // Cleared so that the next entry starts tracking anew; OnSetCursor also stops showing the hand
    // from here on.
    hoverTracking_ = 0;
    PostMessageW(WM_SETCURSOR, 0, 0);
    return 1;
}

LRESULT ZBDateTable::OnSetCursor(UINT, LPARAM) {
    if (!hoverTracking_) return 0;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

LRESULT ZBDateTable::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ZBM_ITEMSELECT:
        // wParam is the picked row, whose item data is the year. The month stays as it was.
        year_ = static_cast<unsigned short>(yearPicker_ ? yearPicker_->GetItemData(static_cast<int>(wParam)) : 0);
        UpdateDate();
        return 1;
    case WM_SETCURSOR: return OnSetCursor(0, 0) == 1 ? 1 : 0;
    case WM_NCDESTROY:
        delete yearPicker_;
        yearPicker_ = nullptr;
        // Leaves the switch instead of returning, so the base list also gets the message for its
        // own cleanup.
        break;
    default: break;
    }
    return ZBListCtrl::WindowProc(message, wParam, lParam);
}
