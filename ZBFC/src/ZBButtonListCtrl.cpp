/*
 * Adds button columns to the list: one ZBListCtrlButton, linked through the data of its header
 * item, stands for the button in every row of that column. AddItemButton makes the link and
 * ButtonOf follows it for both painting and mouse handling. A press stores the row in selected_
 * and the column in pressedButton_; the release sends the command id and the row to be handled as
 * WM_COMMAND. The column must exist before its button is added, or no link is made.
 */
#include "ZBFC/ZBButtonListCtrl.h"

#include <algorithm>

#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kAlternate = 0xFEF3ED;
constexpr COLORREF kFrame = 0xEB8318;
}  // namespace

// -1 stands for no button column, since 0 is a valid one.
ZBButtonListCtrl::ZBButtonListCtrl()
    : rowFont_(new ZBFont(17, 0, FW_NORMAL, L"微软雅黑")), linkFont_(nullptr), hoverButton_(-1), pressedButton_(-1) {}

ZBButtonListCtrl::~ZBButtonListCtrl() {
    if (rowFont_) rowFont_->DeleteObject();
    delete rowFont_;
    if (linkFont_) linkFont_->DeleteObject();
    delete linkFont_;
    // The list owns the buttons and their images; the header items only hold pointers to them.
    for (ZBListCtrlButton* b : buttons_) {
        delete b->image;
        delete b;
    }
}

BOOL ZBButtonListCtrl::Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                              HWND parent) {
    const BOOL ok = ZBListCtrl::Create(exStyle, className, title, style, rect, parent);
    // Made only when missing, so calling Create again does not leak a font.
    if (!rowFont_) rowFont_ = new ZBFont(17, 0, FW_NORMAL, L"微软雅黑");
    if (!linkFont_) linkFont_ = new ZBFont(16, 0, FW_NORMAL, L"MS Shell Dlg 2", 1);
    return ok;
}

LRESULT ZBButtonListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ZBListCtrl::WindowProc(message, wParam, lParam);
}

// With an image path the picture is drawn in place of the text. The list keeps the button until it
// is destroyed.
void ZBButtonListCtrl::AddItemButton(int column, UINT commandId, const wchar_t* text, const wchar_t* imagePath) {
    auto* button = new ZBListCtrlButton;
    button->commandId = commandId;
    button->column = column;
    if (text) button->text = text;
    if (imagePath) {
        button->image = new ZBPicture;
        button->image->Load(imagePath);
    }
    buttons_.push_back(button);
    // A button with column -1 is kept but linked to no header item, so ButtonOf never finds it and
    // it is not drawn.
    if (column == -1) return;
    if (ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr)
        c->data = reinterpret_cast<unsigned long>(button);
}

void ZBButtonListCtrl::SetItemButtonText(int column, const wchar_t* text) {
    for (ZBListCtrlButton* b : buttons_) {
        if (b->column != column) continue;
        // Null text leaves the label as it is; the rows are still repainted.
        if (text) b->text = text;
        InvalidateItems();
        return;
    }
}

ZBListCtrlButton* ZBButtonListCtrl::ButtonOf(int column) const {
    const ZBHeaderCtrlItem* c = header_ ? header_->GetItem(column) : nullptr;
    if (!c || !c->data) return nullptr;
    // The column's data names one of our buttons (AddItemButton); anything
    // else a caller stored there is not one.
    auto* candidate = reinterpret_cast<ZBListCtrlButton*>(c->data);
    return std::find(buttons_.begin(), buttons_.end(), candidate) != buttons_.end() ? candidate : nullptr;
}

// A row may hold fewer cells than there are columns, hence the smaller count. Both edges belong to
// a cell, so where two button cells share an edge the lower column wins.
int ZBButtonListCtrl::ButtonColumnAt(const ZBListCtrlItem* row, int x) const {
    const int cells = std::min(static_cast<int>(row->cells.size()), GetColumnCount());
    for (int c = 0; c < cells; ++c)
        if (ButtonOf(c) && x >= row->cells[c]->left && x <= row->cells[c]->right) return c;
    return -1;
}

LRESULT ZBButtonListCtrl::OnLButtonDown(UINT, ZBPoint point) {
    pressed_ = 1;
    SetFocus();
    // A press at or above the top of the item area leaves the selection alone.
    if (point.y <= itemArea_.top) return 1;
    selected_ = RowAt(point.y);
    const ZBListCtrlItem* row = RowPtr(selected_);
    // Rows are numbered over the whole list, not within the page: with pageStart_ 1000 and 200
    // rows on the page, 1199 is the last one accepted.
    if (!row || selected_ >= pageStart_ + PageRowCount()) {
        selected_ = -1;
        pressedButton_ = -1;
        InvalidateItems();
        return 1;
    }
    // Gets -1 on an ordinary cell; the release then only repaints and the row stays selected.
    pressedButton_ = ButtonColumnAt(row, point.x);
    InvalidateItems();
    return 1;
}

LRESULT ZBButtonListCtrl::OnLButtonUp(UINT, ZBPoint) {
    pressed_ = 0;
    if (pressedButton_ < 0) {
        InvalidateItems();
        return 1;
    }
    // Button and row are copied before the state is reset, because the notification needs both. It
    // goes out last, so the parent's handler finds the press already finished and no member is
    // used after it.
    const ZBListCtrlButton* button = ButtonOf(pressedButton_);
    const int row = selected_;
    pressedButton_ = -1;
    selected_ = -1;
    InvalidateItems();
    if (button) NotifyMessage(WM_COMMAND, button->commandId, row);
    return 1;
}

LRESULT ZBButtonListCtrl::OnMouseMove(UINT, ZBPoint point) {
    // The first move after entry only arms leave tracking and repaints; the row is worked out from
    // the next move on.
    if (TrackLeaveOnEntry(hoverTracking_, 10)) {
        InvalidateItems();
        return 1;
    }
    // Turns the pointer height into a list-wide row. With the area's top at 30, rows of 24,
    // firstVisible_ 5 and pageStart_ 1000, y = 100 gives 70 / 24 = 2, so row 1007. rowHeight_ must
    // not be 0.
    hoverRow_ = (point.y - itemArea_.top) / rowHeight_ + firstVisible_ + pageStart_;
    if (hoverRow_ != prevHoverRow_) {
        prevHoverRow_ = hoverRow_;
        InvalidateItems();
        return 1;
    }
    const ZBListCtrlItem* row = RowPtr(hoverRow_);
    const int column = row ? ButtonColumnAt(row, point.x) : -1;
    // Repaints only when the button column changes, not on every move inside a cell.
    if (column != hoverButton_) {
        hoverButton_ = column;
        InvalidateItems();
    }
    return 1;
}

LRESULT ZBButtonListCtrl::OnPaint() {
    if (!redraw_) return ZBListCtrl::OnPaint();
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& client = paint.client();
    PaintItemArea(dc, client);
    const int columns = GetColumnCount();
    VisitRows(client, [&](int i, ZBListCtrlItem* item, const ZBRect& row) {
        // The fill stops gridWidth_ short of the row's bottom, leaving that strip to the grid
        // line.
        paint.out().FillSolidRect(ZBRect(row.left, row.top, row.right, row.bottom - gridWidth_),
                                  alternate_ && (i & 1) ? kAlternate : kWhite);
        DrawGridLine(dc, row);
        if (i == hoverRow_) zbfc::DrawBorder(dc, row, borderWidth_, kFrame);
        const int cells = std::min(static_cast<int>(item->cells.size()), columns);
        for (int c = 0; c < cells; ++c) {
            const ZBListCtrlSubItem* cell = item->cells[c];
            const ZBListCtrlButton* button = ButtonOf(c);
            if (!button) {
                // Set for each plain cell, because a button drawn earlier may have left its own
                // colour in the DC.
                SetTextColor(dc, 0x000000);
                // Cell edges are stored unscrolled. A cell from 100 to 200 with hOffset_ 40 gets
                // its text between 65 and 155.
                ZBRect text(cell->left + 5 - hOffset_, row.top, cell->right - 5 - hOffset_, row.bottom);
                paint.out().DrawTextW(cell->text, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
                continue;
            }
            ZBRect box(cell->left - hOffset_, row.top, cell->right - hOffset_, row.bottom);
            box.DeflateRect(4, 3);
            COLORREF textColor = button->textColor;
            // Row and column must both match, as all rows share one button object. Pressed is
            // tested before hover, so it wins while the pointer rests on the button.
            if (c == pressedButton_ && i == selected_) {
                FillRect(dc, box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
                zbfc::DrawBorder(dc, box, 1, kFrame);
                textColor = kWhite;
            } else if (c == hoverButton_ && i == hoverRow_) {
                FillRect(dc, box, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
                zbfc::DrawBorder(dc, box, 1, kFrame);
            }
            if (button->image) {
                const int w = button->image->GetWidth(), h = button->image->GetHeight();
                // Centres the image: one 16 px wide in a 60 px box starts 22 px in.
                button->image->Draw(dc, box.left + (box.Width() - w) / 2, box.top + (box.Height() - h) / 2, 0, 0);
            } else {
                HGDIOBJ old = SelectObject(dc, rowFont_ ? rowFont_->GetHandle() : font_->GetHandle());
                SetTextColor(dc, textColor);
                paint.out().DrawTextW(button->text, -1, &box,
                                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
                // Puts back the previous font, which the plain cells that follow are drawn with.
                SelectObject(dc, old);
            }
        }
    });
    // Comes last so that the rows cannot cover the border.
    PaintBorder(dc, client);
    return 1;
}
