/*
 * Stacks labelled rows, with the label at the left and an edit or combo box in a fixed-width strip
 * at the right. AddCtrl makes the control and the row that owns it. OnSize places the controls and
 * OnPaint draws the labels, both by summing the row heights in the order of items_, so the two
 * must keep the same arithmetic.
 */
#include "ZBFC/ZBCtrlList.h"

#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"

ZBCtrlListItem::ZBCtrlListItem(int i, ZB_CONTROL_TYPE t, const wchar_t* l, int h)
    : id(i), type(t), control(nullptr), label(l), height(h) {}

ZBCtrlListItem::~ZBCtrlListItem() {
    delete control;  // destroys its window
    control = nullptr;
}

ZBCtrlList::ZBCtrlList() : nextId_(0), controlWidth_(100) { redraw_ = 1; }

ZBCtrlList::~ZBCtrlList() { Clear(); }

void ZBCtrlList::Clear() { zbfc::DeleteAll(items_); }

BOOL ZBCtrlList::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    // WS_CLIPCHILDREN is forced because OnPaint fills the whole client area, which would otherwise
    // paint over the controls.
    return ZBWindow::Create(exStyle, L"ZBCtrlList", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                            rect.bottom, parent, nullptr, nullptr, nullptr);
}

ZBCtrlListItem* ZBCtrlList::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index] : nullptr;
}

ZBWindow* ZBCtrlList::AddCtrl(ZB_CONTROL_TYPE type, const wchar_t* label, int height) {
    // The id is taken before the type is checked, so a refused call uses up a number too.
    const int id = nextId_++;
    if (type < ZB_CONTROL_EDIT || type > ZB_CONTROL_COMBOBOX) return nullptr;
    auto* row = new ZBCtrlListItem(id, type, label, height);
    BOOL made = TRUE;
    if (type == ZB_CONTROL_EDIT) {
        auto* edit = new ZBEdit;
        row->control = edit;
        // The list's window must already exist to be the parent. The control starts with an empty
        // rectangle and becomes visible when the next OnSize places it.
        made = edit->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 0, 0), window_);
    } else if (type == ZB_CONTROL_COMBOBOX) {
        auto* combo = new ZBComboBox;
        combo->SetReadOnly(TRUE);
        combo->SetBorderWidth(1);
        row->control = combo;
        made = combo->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 0, 0), window_);
    }
    if (!made) {
        // Deletes the control as well; the row is not in items_ yet.
        delete row;
        return nullptr;
    }
    items_.push_back(row);
    // The row keeps ownership, so the caller must not delete the control or use it after Clear.
    return row->control;
}

LRESULT ZBCtrlList::OnSize(UINT, int, int) {
    ZBRect rc;
    GetClientRect(rc);
    // Row heights of 30 and 24 put the rows at 0 and 30, and a third at 54.
    int y = 0;
    for (ZBCtrlListItem* row : items_) {
        if (row->control) row->control->MoveWindow(rc.right - controlWidth_, y, controlWidth_, row->height, TRUE);
        y += row->height;
    }
    return 1;
}

LRESULT ZBCtrlList::OnPaint() {
    if (!redraw_) {
        // WM_PAINT keeps coming until the update region is validated, so even a suppressed paint
        // needs a paint cycle.
        zbfc::EmptyPaint(window_);
        return 1;
    }
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    paint.out().FillSolidRect(rc, 0xFFFFFF);
    SetTextColor(dc, 0x000000);
    int y = 0;
    for (const ZBCtrlListItem* row : items_) {
        ZBRect label(rc.left, y, rc.right - controlWidth_, y + row->height);
        ::DrawTextW(dc, row->label, -1, label, DT_WORD_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        y += row->height;
    }
    return 1;
}

LRESULT ZBCtrlList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    // Clear runs again in the destructor and so has to tolerate an already emptied list.
    case WM_NCDESTROY: Clear(); return 0;
    default: return 0;
    }
}
