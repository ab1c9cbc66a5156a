/*
 * Shows a list whose cells have their own background colours. Rows are inserted through the base
 * list with a factory that makes ZBColorListCtrlSubItem cells, and the setters and the painter
 * rely on that when they cast. The setters change the stored cell and leave a repaint after
 * success to the caller; OnPaint later draws from the stored values.
 */
#include "ZBFC/ZBColorListCtrl.h"

#include <algorithm>

#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kSelectedFrame = 0xCC7A00;
// All bits set lies outside the 0x00BBGGRR colours, so it can mark a cell that gets no fill.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);
ZBListCtrlSubItem* MakeColorCell() { return new ZBColorListCtrlSubItem; }
}  // namespace

BOOL ZBColorListCtrl::Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                             HWND parent) {
    return ZBListCtrl::Create(exStyle, className, title, style, rect, parent);
}

int ZBColorListCtrl::InsertItem(int index, const wchar_t* text, int, unsigned long data) {
    return InsertRow(index, text, data, &MakeColorCell);
}

// Fills a cell of the row inserted last. Null text keeps the old text, while colour and data are
// overwritten regardless.
BOOL ZBColorListCtrl::SetItem(int column, const wchar_t* text, COLORREF background, unsigned long data) {
    if (!lastInserted_ || column < 0 || column >= GetColumnCount() ||
        column >= static_cast<int>(lastInserted_->cells.size()))
        return FALSE;
    auto* cell = static_cast<ZBColorListCtrlSubItem*>(lastInserted_->cells[column]);
    if (text) cell->text = text;
    cell->background = background;
    cell->data = data;
    return TRUE;
}

BOOL ZBColorListCtrl::SetItem(int row, int column, const wchar_t* text, COLORREF background, unsigned long data) {
    if (column >= GetColumnCount()) return FALSE;
    ZBListCtrlItem* item = RowPtr(row);
    if (!item || column < 0 || column >= static_cast<int>(item->cells.size())) {
        // A bad row or a negative column still asks for a repaint here, but a column past the last
        // has already returned without one.
        if (redraw_) InvalidateItems();
        return FALSE;
    }
    auto* cell = static_cast<ZBColorListCtrlSubItem*>(item->cells[column]);
    if (text) cell->text = text;
    cell->background = background;
    cell->data = data;
    return TRUE;
}

BOOL ZBColorListCtrl::SetItemBkColor(int row, int column, COLORREF background) {
    ZBListCtrlItem* item = RowPtr(row);
    if (column >= GetColumnCount() || !item || column < 0 || column >= static_cast<int>(item->cells.size()))
        return FALSE;
    static_cast<ZBColorListCtrlSubItem*>(item->cells[column])->background = background;
    return TRUE;
}

LRESULT ZBColorListCtrl::OnPaint() {
    if (!redraw_) return ZBListCtrl::OnPaint();
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& client = paint.client();
    PaintItemArea(dc, client);
    const int columns = GetColumnCount();
    VisitRows(client, [&](int i, ZBListCtrlItem* item, const ZBRect& row) {
        paint.out().FillSolidRect(ZBRect(row.left, row.top, row.right, row.bottom - gridWidth_), kWhite);
        DrawGridLine(dc, row);
        // The frame goes down before the cells, whose fills are inset by a pixel at top and bottom
        // and so leave its long edges visible.
        if (i == selected_) {
            const ZBRect frame(client.left + borderWidth_, row.top, client.right - borderWidth_ - vBarWidth_,
                               row.bottom);
            zbfc::DrawBorder(dc, frame, 1, kSelectedFrame);
        }
        SetTextColor(dc, 0x000000);
        const int cells = std::min(static_cast<int>(item->cells.size()), columns);
        for (int c = 0; c < cells; ++c) {
            const auto* cell = static_cast<const ZBColorListCtrlSubItem*>(item->cells[c]);
            // With left 0, right 100 and hOffset_ 20 the fill runs from -19 to 75.
            if (cell->background != kNone)
                paint.out().FillSolidRect(
                    ZBRect(cell->left + 1 - hOffset_, row.top + 1, cell->right - 5 - hOffset_, row.bottom - 1),
                    cell->background);
            DrawCellText(dc, cell, row, c == 0, item);
        }
    });
    PaintBorder(dc, client);
    return 1;
}
