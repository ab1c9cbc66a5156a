/*
 * Draws a combo box and the frame of a combo list box, both switching to a highlight colour while
 * focused or hovered. The combo box keeps its items in a ZBDropList that is made on the first
 * added string or click. A click opens that list under the field, and the choice comes back to
 * WindowProc as ZBM_ITEMSELECT, which updates the text and informs the parent. Painting reads the
 * button rectangle, which comes from the system's combo box data or from the caller.
 */
#include "ZBFC/ZBComboBox.h"

#include <algorithm>

#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr COLORREF kActive = 0xEB8318;
constexpr COLORREF kFrame = 0xC8C8C8;
constexpr COLORREF kArrow = 0x848484;
constexpr COLORREF kButtonHover = 0xF5DEC9;
constexpr COLORREF kWhite = 0xFFFFFF;

bool InfoOf(HWND combo, COMBOBOXINFO* info) {
    *info = COMBOBOXINFO{};
    // GetComboBoxInfo fails unless cbSize is set beforehand. On false the callers keep the
    // geometry they had.
    info->cbSize = sizeof(COMBOBOXINFO);
    return combo && GetComboBoxInfo(combo, info);
}

// A one-pixel rectangle over the whole window, on the window DC.
void FrameWindow(ZBWindow* w, COLORREF color) {
    ZBDC* dc = w->GetWindowDC();
    RECT rc{};
    // The screen rectangle serves for its size alone, since a window DC has its origin at the
    // window's own top left corner.
    GetWindowRect(w->GetHwnd(), &rc);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc->GetDC(), pen);
    HGDIOBJ oldBrush = SelectObject(dc->GetDC(), GetStockObject(NULL_BRUSH));
    Rectangle(dc->GetDC(), 0, 0, rc.right - rc.left, rc.bottom - rc.top);
    // The old objects go back first, because a pen still selected into a DC must not be deleted.
    SelectObject(dc->GetDC(), oldBrush);
    SelectObject(dc->GetDC(), oldPen);
    DeleteObject(pen);
    w->ReleaseDC(dc);
}
}  // namespace

// ---- ZBComboBox ---------------------------------------------------------------------------------------
ZBComboBox::ZBComboBox()
    : focused_(0), hovered_(0), readOnly_(1), dropList_(nullptr), buttonRect_{0, 0, 0, 0}, buttonSet_(0) {
    borderWidth_ = 1;
    redraw_ = 1;
}

ZBComboBox::~ZBComboBox() {
    // The list is a top-level window of its own: it goes with the object
    // when the combo box's window did not take it (WM_NCDESTROY).
    delete dropList_;
    dropList_ = nullptr;
}

BOOL ZBComboBox::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBComboBox", title, style, rect.left, rect.top, rect.right, rect.bottom, parent,
                            nullptr, nullptr, nullptr);
}

BOOL ZBComboBox::SubClassWindow(HWND combo) {
    COMBOBOXINFO info;
    // A window that yields no combo box data is refused before it is subclassed, so a failure
    // leaves it as it was.
    if (!InfoOf(combo, &info)) return FALSE;
    buttonRect_ = info.rcButton;
    buttonSet_ = 1;
    return ZBWindow::SubClassWindow(combo);
}

ZBDropList* ZBComboBox::EnsureDropList() {
    // This makes the object without a window; OnLButtonDown creates the window when the list is
    // first opened.
    if (!dropList_) dropList_ = new ZBDropList(nullptr);
    return dropList_;
}

int ZBComboBox::AddString(const wchar_t* text, unsigned long data) { return EnsureDropList()->AddItem(text, data); }

int ZBComboBox::DeleteAll() {
    if (!dropList_) return 0;
    dropList_->Clear();
    return 1;
}

int ZBComboBox::GetCount() const { return dropList_ ? dropList_->GetItemCount() : 0; }
// The 0 given without a list does not tell whether there are items; ask GetCount for that.
int ZBComboBox::GetCurSel() const { return dropList_ ? dropList_->GetCurSel() : 0; }

int ZBComboBox::SetCurSel(int index) {
    // The text is looked up by index, so it does not depend on the list's selection, which changes
    // two lines further down. Without a list the shown text becomes empty.
    text_ = dropList_ ? dropList_->GetCuselString(index) : ZBString();
    Invalidate(FALSE);
    return dropList_ ? dropList_->SetCurSel(index) : 0;
}

unsigned long ZBComboBox::GetLBData(int index) const { return dropList_ ? dropList_->GetItemData(index) : 0; }

void ZBComboBox::SetString(const wchar_t* text) {
    // Changes the shown text but not the list's selection. Null keeps the text and still repaints.
    if (text) text_ = text;
    Invalidate(FALSE);
}

void ZBComboBox::SetItemHeight(int height) {
    // The height is not remembered when there is no list yet, so call this after the first
    // AddString.
    if (dropList_) dropList_->SetItemHeight(height);
}

void ZBComboBox::SetReadOnly(BOOL readOnly) {
    readOnly_ = readOnly ? 1 : 0;
    Invalidate(FALSE);
}

void ZBComboBox::SetButtonRect(RECT rect) {
    buttonRect_ = rect;
    buttonSet_ = 1;
}

LRESULT ZBComboBox::OnSize(UINT, int, int) {
    COMBOBOXINFO info;
    ZBRect rc;
    GetClientRect(rc);
    // Without system data the button rectangle and buttonSet_ stay untouched, which preserves a
    // rectangle placed with SetButtonRect.
    if (!InfoOf(window_, &info)) return 0;
    const RECT& sys = info.rcButton;
    buttonRect_.top = sys.top;
    buttonRect_.bottom = sys.bottom;
    // The gap at the right equals the gap at the top. With a system button of left 180, right 197
    // and top 2 in a client area 150 wide, the button runs from 131 to 148.
    buttonRect_.right = rc.right - sys.top;
    buttonRect_.left = buttonRect_.right - (sys.right - sys.left);
    buttonSet_ = 1;
    return 1;
}

LRESULT ZBComboBox::OnLButtonDown(UINT, ZBPoint) {
    ZBDropList* list = EnsureDropList();
    if (list->GetItemCount() == 0) return 1;
    // As a child of the desktop the list is not clipped to the combo box or its parent. Its empty
    // rectangle does not matter, since TrackPopup gets position and width on each opening.
    if (!list->GetHwnd() && !list->Create(WS_EX_TOOLWINDOW, L"ZBDropList", nullptr, WS_CHILD | WS_CLIPCHILDREN,
                                          ZBRect(0, 0, 0, 0), GetDesktopWindow()))
        return 0;
    if (list->IsWindowVisible()) {
        list->Show(SW_HIDE);  // a second click closes it
        return 1;
    }
    ZBRect rc;
    GetWindowRect(rc, nullptr);
    list->TrackPopup(ZBPoint(rc.left, rc.bottom), rc.Width(), 0, this);
    list->Show(SW_SHOW);
    return 1;
}

LRESULT ZBComboBox::OnSerFocus() {
    focused_ = 1;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBComboBox::LoseFocus() {
    focused_ = 0;
    Invalidate(FALSE);
    return 1;
}

UINT ZBComboBox::OnMouseMove(UINT flags, ZBPoint&) {
    if (!hovered_) {
        hovered_ = 1;
        // This path asks for leave tracking just when no button or modifier key is down.
        // WindowProc handles WM_MOUSEMOVE itself and does not come through here.
        if (flags == 0) TrackLeave(HOVER_DEFAULT);
        Invalidate(FALSE);
    }
    return flags;
}

LRESULT ZBComboBox::OnMouseLeave(UINT, LPARAM) {
    if (hovered_) {
        hovered_ = 0;
        Invalidate(FALSE);
    }
    return 1;
}

COLORREF ZBComboBox::FrameColor() const { return focused_ || hovered_ ? kActive : kFrame; }

void ZBComboBox::DrawArrow(HDC dc, ZBRect* r) {
    const COLORREF color = focused_ || hovered_ ? kActive : kArrow;
    int s = std::min(r->Height(), r->Width()) / 2;
    // An even size puts the tip in the exact middle. A box 17 wide and 20 high gives 8, so the
    // arrow starts at x 4 and has its tip at x 8.
    if (s & 1) ++s;
    const int x0 = r->left + (r->Width() - s) / 2;
    const int y0 = r->top + (r->Height() - s) / 2 + s / 4;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0 + 1, nullptr);
    LineTo(dc, x0 + s / 2, y0 + 1 + s / 2);
    // LineTo leaves out its end point, so the target lies one step beyond. In the 17 by 20 box the
    // last pixel drawn is (12, 9), level with the start at (4, 9).
    LineTo(dc, x0 + s + 1, y0);
    SelectObject(dc, old);
    DeleteObject(pen);
}

LRESULT ZBComboBox::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    const COLORREF pen = FrameColor();
    paint.out().Rectangle(rc, kWhite, pen);
    SetTextColor(dc, 0x000000);
    // A combo box of its own has no system button to copy: until the caller
    // places one (SetButtonRect), the button is the square at the right end.
    ZBRect button =
        buttonSet_ ? ZBRect(buttonRect_) : ZBRect(std::max(rc.right - rc.Height(), 0), 0, rc.right, rc.bottom);
    ZBRect text(rc.left + 2, rc.top, button.left - borderWidth_, rc.bottom);
    ::DrawTextW(dc, text_, -1, text, DT_NOPREFIX | DT_SINGLELINE | DT_WORDBREAK | DT_VCENTER);
    // The button is inset so that the hover fill does not cover the frame at top and bottom.
    button.top += borderWidth_;
    button.bottom -= borderWidth_;
    if (hovered_) {
        paint.out().FillSolidRect(button, kButtonHover);
        paint.out().FillSolidRect(ZBRect(button.left, button.top, button.left + 1, button.bottom), pen);
    }
    DrawArrow(dc, &button);
    return 1;
}

LRESULT ZBComboBox::OnNCPaint() {
    FrameWindow(this, FrameColor());
    // The frame was drawn on the window DC, so the client area still has to be repainted in the
    // matching state.
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: return OnSerFocus();
    case WM_KILLFOCUS: return LoseFocus();
    case WM_PAINT: return OnPaint();
    case WM_NCPAINT: return OnNCPaint();
    // Claims the erase as done. OnPaint covers the whole client area from a buffer, and a separate
    // erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
        // The first move after entry asks for the leave message. WM_MOUSELEAVE clears hovered_,
        // which lets the next entry ask again.
        if (!hovered_) {
            hovered_ = 1;
            TrackLeave(HOVER_DEFAULT);
            Invalidate(FALSE);
        }
        return 0;
    case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), zbfc::PointOf(lParam)); return 1;
    // Windows turns a quick second press into a double click; posting it as a press lets it close
    // the list like a slow one.
    case WM_LBUTTONDBLCLK: PostMessageW(WM_LBUTTONDOWN, wParam, lParam); return 1;
    case ZBM_ITEMSELECT: {
        const int row = static_cast<int>(wParam);
        // A read-only box shows the choice as its own text, and an editable one puts it into its
        // edit child. A combo box without an edit child can report itself as hwndItem, hence the
        // comparison with window_. The parent is told in either case.
        if (readOnly_) {
            SetCurSel(row);
        } else {
            COMBOBOXINFO info;
            if (InfoOf(window_, &info) && info.hwndItem && info.hwndItem != window_ && dropList_)
                ::SetWindowTextW(info.hwndItem, dropList_->GetCuselString(row));
        }
        ::SendMessageW(GetParent(window_), ZBM_ITEMSELECT, wParam, 0);
        return 1;
    }
    // Posted rather than sent, so the parent acts after this call has returned.
    case ZBM_DROPDELETE: ::PostMessageW(GetParent(window_), ZBM_DROPDELETE, wParam, lParam); return 1;
    case WM_NCDESTROY:
        delete dropList_;  // destroys the list's window
        // The object can outlive its window, and its destructor deletes the list again; null makes
        // that harmless.
        dropList_ = nullptr;
        return 0;
    default: return 0;
    }
}

LRESULT CALLBACK ZBComboBox::ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SubclassProc(hwnd, message, wParam, lParam);
}

// ---- ZBComboLBox ----------------------------------------------------------------------------------------
ZBComboLBox::ZBComboLBox() : focused_(0), hovered_(0) { borderWidth_ = 1; }

// Read from the window on each call, so a change of the style bit counts from the next message.
// While it is set, the focus and hover flags stay frozen.
bool ZBComboLBox::FeedbackOff() const { return (GetWindowLongW(window_, GWL_STYLE) & 0x800) != 0; }

void ZBComboLBox::PaintFrame() {
    FrameWindow(this, focused_ || hovered_ ? kActive : kFrame);
    Invalidate(FALSE);
}

LRESULT ZBComboLBox::LoseFocus() {
    if (!FeedbackOff()) {
        focused_ = 0;
        PaintFrame();
    }
    return 1;
}

LRESULT ZBComboLBox::OnMouseMove(UINT, ZBPoint&) {
    if (!FeedbackOff() && !hovered_) {
        hovered_ = 1;
        TrackLeave(HOVER_DEFAULT);
        PaintFrame();
    }
    return 1;
}

LRESULT ZBComboLBox::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_PAINT: {
        zbfc::BufferedPaint paint(window_, *font_);
        paint.out().Rectangle(paint.client(), kWhite, kFrame);
        return 1;
    }
    case WM_NCPAINT: PaintFrame(); return 1;
    case WM_ERASEBKGND:
    case WM_NCDESTROY: return 1;
    case WM_SETFOCUS:
        // wParam is the window that loses the focus. When it is null the frame is not highlighted.
        if (wParam && !FeedbackOff()) {
            focused_ = 1;
            PaintFrame();
        }
        return 0;
    case WM_KILLFOCUS: LoseFocus(); return 0;
    case WM_MOUSEMOVE: {
        // OnMouseMove ignores the position, so a dummy point will do.
        ZBPoint p(0, 0);
        OnMouseMove(0, p);
        return 0;
    }
    case WM_MOUSELEAVE:
        if (!FeedbackOff() && hovered_) {
            hovered_ = 0;
            PaintFrame();
        }
        return 0;
    default: return 0;
    }
}

LRESULT CALLBACK ZBComboLBox::ComboLBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SubclassProc(hwnd, message, wParam, lParam);
}
