/*
 * Draws a grid of labelled rows across 24 hour columns and fills the periods set for each row.
 * PutInTimeframe marks minutes and condenses them into frames, which are all that OnPaint reads.
 * OnSize splits the client area into header, label column, rows and hours, and must have run
 * before painting gives a sensible picture. The header's left corner acts as a button that reports
 * a click to the parent.
 */
#include "ZBFC/ZBTimeTable.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kGrid = 0xC8C8C8;
constexpr COLORREF kHeader = 0xDFDEDB;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kMinutes = ZBTimeTableItem::kMinutes;

// An HHMM number as a minute of the day: 0830 is 510, 2400 is 1440. The row
// has no minute after 24:00, so later times count as 24:00.
int MinuteOf(unsigned hhmm) {
    // Each full hour counts 100 in the number but 60 minutes, so 40 is taken off per hour: 830 - 8
    // * 40 = 510. Clamping happens in 64 bits, before the cast could spoil a large value: 2530
    // gives 1530 and ends as 1440.
    const long long m = static_cast<long long>(hhmm) - static_cast<long long>(hhmm / 100) * 40;
    return static_cast<int>(std::clamp<long long>(m, 0, kMinutes));
}
}  // namespace

ZBTimeTableItem::ZBTimeTableItem(const wchar_t* l, unsigned long d) : label(l), data(d) {
    std::memset(minutes, 0, sizeof minutes);
}

ZBTimeTable::ZBTimeTable()
    : pressed_(0),
      editPressed_(0),
      mouseTracking_(0),
      rowHeight_(28),
      headerHeight_(30),
      minHeaderHeight_(30),
      labelWidth_(0),
      requestedLabelWidth_(0),
      labelTextHeight_(0),
      hourWidth_(0),
      rightMargin_(5),
      frameFill_(0x7BBD76),
      editPicture_(nullptr) {
    borderWidth_ = 1;
    redraw_ = 1;
}

ZBTimeTable::~ZBTimeTable() {
    Clear();
    delete editPicture_;
    editPicture_ = nullptr;
}

void ZBTimeTable::Clear() { zbfc::DeleteAll(rows_); }

BOOL ZBTimeTable::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBTimeTable", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                            rect.bottom, parent, nullptr, nullptr, nullptr);
}

// Adds a row, measures its label and lays the table out again. Index -1 only answers the count,
// and any other index outside the list appends.
int ZBTimeTable::InsertItem(int index, const wchar_t* label, unsigned long data) {
    const int count = GetItemCount();
    if (index == -1) return count;
    auto* row = new ZBTimeTableItem(label, data);
    if (index < 0 || index >= count)
        rows_.push_back(row);
    else
        rows_.insert(rows_.begin() + index, row);
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SIZE s{};
    GetTextExtentPoint32W(dc, row->label, row->label.Length(), &s);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    // The label column only grows.
    requestedLabelWidth_ = s.cx < labelWidth_ - 10 ? labelWidth_ : static_cast<int>(s.cx) + 10;
    labelTextHeight_ = s.cy;
    if (redraw_) OnSize(0, 0, 0);
    return GetItemCount();
}

// Adds the period from start up to, but not including, end to what the row already has. An unknown
// row is ignored, and a period whose end is not after its start marks nothing.
void ZBTimeTable::PutInTimeframe(int row, unsigned start, unsigned end) {
    ZBTimeTableItem* item = GetItem(row);
    if (!item) return;
    const int from = MinuteOf(start), to = MinuteOf(end);
    if (from < to) std::memset(item->minutes + from, 1, static_cast<size_t>(to - from));
    // The frames are rebuilt from the minutes, so overlapping or touching periods merge: 0830 to
    // 1000 followed by 1000 to 1100 leaves one frame, 510 to 660.
    item->frames.clear();
    for (int m = 0; m < kMinutes;) {
        if (!item->minutes[m]) {
            ++m;
            continue;
        }
        const int first = m;
        while (m < kMinutes && item->minutes[m]) ++m;
        // The end minute sits in the high 16 bits and the first minute in the low 16. Both are at
        // most 1440, so neither spills over.
        item->frames.push_back((static_cast<uint32_t>(m) << 16) | static_cast<uint32_t>(first));
    }
    Invalidate(FALSE);
}

void ZBTimeTable::ClearTime() {
    for (ZBTimeTableItem* r : rows_) {
        // Minutes and frames must go together: PutInTimeframe rebuilds the frames from the
        // minutes, so any left set would come back.
        std::memset(r->minutes, 0, sizeof r->minutes);
        r->frames.clear();
    }
}

// The control owns the picture and deletes the previous one here; the first call just deletes
// null.
void ZBTimeTable::SetEditImage(const wchar_t* path) {
    delete editPicture_;
    editPicture_ = new ZBPicture;
    editPicture_->Load(path);
    Invalidate(FALSE);
}

void ZBTimeTable::SetEditImage(UINT id) {
    delete editPicture_;
    editPicture_ = new ZBPicture;
    editPicture_->Load(id, L"PNG", nullptr);
    Invalidate(FALSE);
}

unsigned long ZBTimeTable::GetItemData(int row) const { return GetItem(row) ? rows_[row]->data : 0; }

ZBTimeTableItem* ZBTimeTable::GetItem(int row) const { return row >= 0 && row < GetItemCount() ? rows_[row] : nullptr; }

// With rows present the height lasts until the next OnSize, which works it out from the client
// area again.
int ZBTimeTable::SetItemHeight(int height) {
    const int previous = rowHeight_;
    rowHeight_ = height;
    if (redraw_) Invalidate(FALSE);
    return previous;
}

LRESULT ZBTimeTable::OnSize(UINT, int, int) {
    ZBRect rc;
    GetClientRect(rc);
    const int b = borderWidth_, count = GetItemCount();
    // An empty table skips this, which also avoids dividing by zero.
    if (count > 0) {
        // The rows fill the client area exactly; the header takes the rest.
        const int available = rc.Height() - 2 * b - minHeaderHeight_;
        rowHeight_ = available / count;
        // The division's remainder goes to the header. With height 232, border 1, minimum header
        // 30 and 7 rows, 200 pixels are available: rows of 28 and a header of 34.
        headerHeight_ = minHeaderHeight_ + available % count;
    }
    const int available = rc.Width() - 2 * b - rightMargin_ - requestedLabelWidth_;
    hourWidth_ = available / 24;
    // The label column takes the remainder of the 24 columns. It is worked out from
    // requestedLabelWidth_, not from labelWidth_, so repeated sizing does not widen the column.
    // With width 800, border 1, margin 5 and a request of 60, 733 pixels give hours of 30 and a
    // column of 73.
    labelWidth_ = requestedLabelWidth_ + available % 24;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBTimeTable::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    ZBDC& out = paint.out();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    if (b > 0)
        out.Rectangle(rc, kWhite, kGrid);
    else
        out.FillSolidRect(ZBRect(rc.left, rc.top + headerHeight_, rc.right, rc.bottom), kWhite);
    const int headerBottom = rc.top + b + headerHeight_;
    out.FillSolidRect(ZBRect(rc.left + b, rc.top + b, rc.right - b, headerBottom), kHeader);
    if (editPicture_ && !editPicture_->IsEmpty())
        editPicture_->Draw(dc, rc.left + b + (labelWidth_ - editPicture_->GetWidth()) / 2, rc.top + b, 0, 0);

    // A border of 0 still needs visible grid lines, so the pen is at least 1 wide.
    HPEN grid = CreatePen(PS_SOLID, b > 0 ? b : 1, kGrid);
    HGDIOBJ oldPen = SelectObject(dc, grid);
    SetTextColor(dc, 0x000000);
    const int x0 = labelWidth_ + b;
    // 24 columns need 25 lines, and the last is labelled 0, for midnight.
    for (int i = 0; i <= 24; ++i) {
        const int x = x0 + i * hourWidth_;
        MoveToEx(dc, x, headerBottom, nullptr);
        LineTo(dc, x, rc.bottom - b);
        wchar_t hour[4];
        swprintf(hour, 4, L"%d", i == 24 ? 0 : i);
        // Shifts the number left by about half its width, less for one digit than for two, and up
        // by the text height so that it stands on the header's lower edge.
        TextOutW(dc, x - (i < 10 || i == 24 ? 2 : 5), headerBottom - labelTextHeight_, hour,
                 static_cast<int>(wcslen(hour)));
    }
    const float day = static_cast<float>(24 * hourWidth_);
    for (int k = 0; k < GetItemCount(); ++k) {
        const ZBTimeTableItem* row = rows_[k];
        const int top = rc.top + b + headerHeight_ + k * rowHeight_;
        for (uint32_t f : row->frames) {
            const float start = static_cast<float>(f & 0xFFFF), end = static_cast<float>(f >> 16);
            // Scales minutes to pixels across the whole day, which avoids rounding each hour. With
            // hours of 30 the day is 720 wide, so minutes 360 to 720 run from x0 + 180 to x0 +
            // 360.
            const int left = static_cast<int>(start / kMinutes * day + static_cast<float>(x0));
            const int right = static_cast<int>(end / kMinutes * day + static_cast<float>(x0));
            // Leaves a sixth of the row free above and below: a row of 28 gets a bar 20 high.
            // Drawn after the hour lines, the bar covers them.
            out.FillSolidRect(ZBRect(left, top + rowHeight_ / 6, right, top + rowHeight_ - rowHeight_ / 6), frameFill_);
        }
        MoveToEx(dc, rc.left + b, top, nullptr);
        LineTo(dc, rc.right - rightMargin_ - b, top);
        ZBRect label(rc.left + b, top, rc.left + b + labelWidth_, top + rowHeight_);
        ::DrawTextW(dc, row->label, -1, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(grid);
    return 1;
}

LRESULT ZBTimeTable::OnLButtonDown(UINT, ZBPoint point) {
    if (pressed_) return 1;
    pressed_ = 1;
    ZBRect rc;
    GetClientRect(rc);
    const int b = borderWidth_;
    // The corner cell above the labels, where the edit picture is drawn.
    const ZBRect cell(rc.left + b, rc.top + b, rc.left + labelWidth_, rc.top + b + headerHeight_);
    if (!editPressed_ && cell.PtInRect(point)) editPressed_ = 1;
    return 1;
}

LRESULT ZBTimeTable::OnLButtonUp(UINT, ZBPoint) {
    if (pressed_) {
        pressed_ = 0;
        Invalidate(FALSE);
    }
    if (editPressed_) {
        // Reset before the message goes out, because SendMessageW returns only after the parent
        // has handled it and this control may get further input meanwhile. The press alone
        // decides: the place of the release is not looked at.
        editPressed_ = 0;
        ::SendMessageW(GetParent(window_), ZBM_TIMETABLECLICK, reinterpret_cast<WPARAM>(window_), 0);
    }
    return 1;
}

LRESULT ZBTimeTable::OnMouseMove(UINT, ZBPoint) {
    // Leave tracking is requested once per visit; OnMouseLeave clears the flag for the next.
    if (!mouseTracking_) {
        TrackLeave(HOVER_DEFAULT);
        mouseTracking_ = 1;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBTimeTable::OnMouseLeave(UINT, LPARAM) {
    mouseTracking_ = 0;
    Invalidate(FALSE);
    return 1;
}

// RouteMouse gets each message first. Erase and non-client paint answer 1 to suppress the default
// drawing, and WM_NCDESTROY frees the rows along with the window.
LRESULT ZBTimeTable::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r = 0; zbfc::RouteMouse(*this, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_PAINT: return OnPaint();
    case WM_NCDESTROY: Clear(); return 0;
    default: return 0;
    }
}
