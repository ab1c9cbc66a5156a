#include "ZBFC/ZBEdit.h"

#include "ZBFC/src/draw_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr COLORREF kFrame = 0xC8C8C8;
constexpr COLORREF kFrameActive = 0xEB8318;
constexpr COLORREF kReadOnly = 0xF0F0F0;
constexpr COLORREF kWhite = 0xFFFFFF;
}  // namespace

ZBEdit::ZBEdit()
    : mode_(0),
      focused_(0),
      hovered_(0),
      inComboBox_(0),
      caretX_(2),
      caretY_(0),
      textX_(2),
      textY_(0),
      pressX_(0),
      pressY_(0),
      caretIndex_(0),
      firstVisible_(0),
      visibleCount_(0),
      selStart_(0),
      selEnd_(0),
      metric_{},
      client_{},
      mouseDown_(0),
      anchor_(-1),
      readOnly_(0),
      margin_(2) {
    redraw_ = 1;
    borderWidth_ = 1;
}

ZBEdit::~ZBEdit() {}

int ZBEdit::SetFlag(int mode) {
    const int previous = mode_;
    mode_ = mode;
    return previous;
}

BOOL ZBEdit::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    if (mode_ != 1) return FALSE;  // the skin mode only wraps existing EDIT controls
    const BOOL ok = ZBWindow::Create(exStyle, L"ZBEdit", title, style, rect.left, rect.top, rect.right, rect.bottom,
                                     parent, nullptr, nullptr, nullptr);
    if (ok) OnSize(rect.right, rect.bottom);
    return ok;
}

BOOL ZBEdit::SubClassWindow(HWND edit) {
    if (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) {
        readOnly_ = 1;
        ::InvalidateRect(edit, nullptr, TRUE);
    }
    return ZBWindow::SubClassWindow(edit);
}

int ZBEdit::SetReadOnly(BOOL readOnly) {
    const int previous = readOnly_;
    if (mode_ == 0 && window_) {
        const LONG style = GetWindowLongW(window_, GWL_STYLE);
        SetWindowLongW(window_, GWL_STYLE,
                       readOnly ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY)));
        ::PostMessageW(window_, EM_SETREADONLY, readOnly ? 1 : 0, 0);
    }
    readOnly_ = readOnly ? 1 : 0;
    Invalidate(TRUE);
    return previous;
}

int ZBEdit::SetInComboBox(BOOL in) {
    const int previous = inComboBox_;
    inComboBox_ = in ? 1 : 0;
    return previous;
}

void ZBEdit::SetText(const wchar_t* text) {
    if (text) text_ = text;
    Invalidate(TRUE);
}

LRESULT ZBEdit::OnSize(int, int) {
    RECT rc{};
    ::GetClientRect(window_, &rc);
    client_ = rc;
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    GetTextMetricsW(dc, &metric_);
    SIZE one{};
    GetTextExtentPoint32W(dc, L"1", 1, &one);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    caretY_ = 1;
    textY_ = 1;
    visibleCount_ = one.cx > 0 ? (rc.right - rc.left - 2 * margin_) / one.cx : 0;
    return 1;
}

LRESULT ZBEdit::OnSetFocus() {
    RECT rc{};
    ::GetClientRect(window_, &rc);
    client_ = rc;
    CreateCaret(window_, nullptr, 1, rc.bottom - rc.top - 2);
    SetCaretPos(1, 1);
    ShowCaret(window_);
    focused_ = 1;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBEdit::LoseFocus() {
    HideCaret(window_);
    DestroyCaret();
    focused_ = 0;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBEdit::OnMouseLeave(UINT, LPARAM) {
    if (hovered_) {
        hovered_ = 0;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBEdit::OnEraseBackRound(HDC dc) {
    HBRUSH brush = CreateSolidBrush(readOnly_ ? kReadOnly : kWhite);
    FillRect(dc, &client_, brush);
    DeleteObject(brush);
    return 1;
}

LRESULT ZBEdit::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    const bool active = !readOnly_ && (focused_ || hovered_);
    paint.out().Rectangle(rc, readOnly_ ? kReadOnly : kWhite, active ? kFrameActive : kFrame);
    SetTextColor(dc, 0x000000);
    const int length = text_.Length();
    if (firstVisible_ < length) {
        const wchar_t* visible = static_cast<const wchar_t*>(text_) + firstVisible_;
        TextOutW(dc, textX_, textY_, visible, length - firstVisible_);
    }
    return 1;
}

LRESULT ZBEdit::WindowProc(UINT message, WPARAM, LPARAM) {
    if (mode_ != 1) return 0;
    switch (message) {
    case WM_SIZE: return OnSize(0, 0);
    case WM_SETFOCUS: return OnSetFocus();
    case WM_KILLFOCUS: return LoseFocus();
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND: return 1;  // the paint covers the whole window
    case WM_MOUSEMOVE:
        if (!hovered_) {
            hovered_ = 1;
            TrackLeave(HOVER_DEFAULT);
            Invalidate(FALSE);
        }
        return 0;
    case WM_MOUSELEAVE: return OnMouseLeave(0, 0);
    case WM_RBUTTONUP: return 1;
    default: return 0;
    }
}
