/*
 * Provides a single-line text box in two forms, chosen by mode_. With mode 1 the class owns the
 * window and does everything itself: keys and mouse change text_, caretIndex_, firstVisible_ and
 * the selection, then KeepCaretVisible and UpdateCaret bring scrolling, caret and picture into
 * line. In the other modes a system edit control does the editing, and the code here subclasses it
 * to paint its background and frame. Create and WindowProc both branch on mode_, so SetFlag has to
 * be called before Create.
 */
#include "ZBFC/ZBEdit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ZBFC/ZBApp.h"
#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
// Colours are 0x00BBGGRR, so kFrameActive and kSelection are blues. The selection is blended at
// 100 of 255, about 39 percent, which leaves the text readable beneath it.
constexpr COLORREF kFrame = 0xC8C8C8;
constexpr COLORREF kFrameActive = 0xEB8318;
constexpr COLORREF kReadOnly = 0xF0F0F0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kSelection = 0xFFC87A;
constexpr BYTE kSelectionAlpha = 100;

// The high bit of the result means the key is down, and it makes the SHORT negative.
bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }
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
    // In both branches rect.right and rect.bottom are used as width and height, not as edges.
    if (mode_ != 1) {
        // The skin makes a system edit and lays itself over it: the system's
        // "Edit" class is never registered again under the library.
        HWND edit = CreateWindowExW(exStyle, L"Edit", title, style, rect.left, rect.top, rect.right, rect.bottom,
                                    parent, nullptr, ZBApp::m_hInstance, nullptr);
        if (!edit) return FALSE;
        ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), FALSE);
        SubClassWindow(edit);
        notifyWindow_ = parent;
        return TRUE;
    }
    const BOOL ok = ZBWindow::Create(exStyle, L"ZBEdit", title, style, rect.left, rect.top, rect.right, rect.bottom,
                                     parent, nullptr, nullptr, nullptr);
    // Fills client_ and metric_ at once, since scrolling and painting use them. OnSize ignores its
    // arguments and asks the window for its size.
    if (ok) OnSize(rect.right, rect.bottom);
    return ok;
}

BOOL ZBEdit::SubClassWindow(HWND edit) {
    // Takes over the read-only state of an edit that already exists, so that the colours fit it
    // from the first paint.
    if (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) {
        readOnly_ = 1;
        ::InvalidateRect(edit, nullptr, TRUE);
    }
    return ZBWindow::SubClassWindow(edit);
}

int ZBEdit::SetReadOnly(BOOL readOnly) {
    const int previous = readOnly_;
    // A system edit keeps its own read-only state, which has to follow readOnly_. The message is
    // posted, so the control acts on it a little later.
    if (mode_ == 0 && window_) {
        const LONG style = GetWindowLongW(window_, GWL_STYLE);
        SetWindowLongW(window_, GWL_STYLE,
                       readOnly ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY)));
        ::PostMessageW(window_, EM_SETREADONLY, readOnly ? 1 : 0, 0);
    }
    readOnly_ = readOnly ? 1 : 0;
    Invalidate(TRUE);
    // Invalidate reaches the client area alone, while the frame around a system edit lies outside
    // it and must be redrawn directly. In mode 1 the frame is part of the client area.
    if (mode_ == 0 && window_) OnNCPaint();
    return previous;
}

// While the flag is set, OnNCPaint draws no frame. Changing it repaints nothing.
int ZBEdit::SetInComboBox(BOOL in) {
    const int previous = inComboBox_;
    inComboBox_ = in ? 1 : 0;
    return previous;
}

void ZBEdit::SetText(const wchar_t* text) {
    // Null keeps the text and just repaints. For new text the old selection indexes mean nothing,
    // and the caret is limited before firstVisible_ because the rule is firstVisible_ <=
    // caretIndex_ <= length.
    if (text) {
        text_ = text;
        DropSelection();
        caretIndex_ = std::min(caretIndex_, text_.Length());
        firstVisible_ = std::min(firstVisible_, caretIndex_);
    }
    Invalidate(TRUE);
}

// ---- layout and measuring ---------------------------------------------------------------------------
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
    // An estimate based on the width of the digit 1: a client width of 104, margins of 2 and a
    // digit of 8 pixels give 100 / 8 = 12. A zero width gives 0 instead of a division by zero.
    visibleCount_ = one.cx > 0 ? (rc.right - rc.left - 2 * margin_) / one.cx : 0;
    return 1;
}

// Width in pixels of the characters from up to but not including to. Both are clamped to the text,
// and a reversed or empty range gives 0, which PosFromChar relies on.
int ZBEdit::TextWidth(int from, int to) {
    const int length = text_.Length();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    if (to <= from) return 0;
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SIZE s{};
    GetTextExtentPoint32W(dc, static_cast<const wchar_t*>(text_) + from, to - from, &s);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    return s.cx;
}

// An index scrolled off to the left gives the margin itself. With a margin of 2, firstVisible_ 3
// and characters 8 pixels wide, index 5 is at 2 + 16 = 18. OnPaint draws text at textX_, which
// must equal margin_ or caret and letters part ways.
int ZBEdit::PosFromChar(int index) { return margin_ + TextWidth(firstVisible_, index); }

// Finds the gap between characters nearest to x. With a margin of 2 and a first character 8 pixels
// wide, x = 5 falls in its left half and gives 0, while x = 7 gives 1. Left of the text the result
// is firstVisible_, past its end the length.
int ZBEdit::CharFromPos(int x) {
    const int length = text_.Length();
    int edge = margin_;
    for (int i = firstVisible_; i < length; ++i) {
        const int w = TextWidth(i, i + 1);
        if (edge + w > x) return x - edge < edge + w - x ? i : i + 1;
        edge += w;
    }
    return length;
}

// Measures from firstVisible_ to the end, not the whole text, so callers can raise firstVisible_
// in a loop until the rest fits.
BOOL ZBEdit::IsTextLargeThanWndRect() {
    const int room = (client_.right - client_.left) - 2 * margin_;
    return TextWidth(firstVisible_, text_.Length()) > room ? TRUE : FALSE;
}

void ZBEdit::KeepCaretVisible() {
    // A caret left of the view becomes its first character; one beyond the right margin pushes the
    // view on one character at a time. The loop also stops at the caret itself, which matters when
    // the box is narrower than one character.
    if (caretIndex_ < firstVisible_) firstVisible_ = caretIndex_;
    const int right = (client_.right - client_.left) - margin_;
    while (firstVisible_ < caretIndex_ && PosFromChar(caretIndex_) > right) ++firstVisible_;
}

// The position is measured from firstVisible_, so any scrolling has to be settled before this
// call.
void ZBEdit::UpdateCaret() {
    caretX_ = PosFromChar(caretIndex_);
    Invalidate(FALSE);
    // The system caret exists for this window just between OnSetFocus and LoseFocus.
    if (focused_) SetCaretPos(caretX_, caretY_);
}

// ---- selection --------------------------------------------------------------------------------------
void ZBEdit::DropSelection() {
    selectedText_ = L"";
    selStart_ = selEnd_ = 0;
    // -1 means that no fixed end has been set for a Shift selection.
    anchor_ = -1;
}

// selectedText_ is a copy of the range, and its length is what the other methods test to see
// whether anything is selected. The copy does not follow later edits of text_, so an edit must
// drop or reset the selection. A reversed range leaves it empty.
void ZBEdit::SetSelection(int start, int end) {
    const int length = text_.Length();
    selStart_ = std::clamp(start, 0, length);
    selEnd_ = std::clamp(end, 0, length);
    selectedText_ = selEnd_ > selStart_ ? text_.Mid(selStart_, selEnd_ - selStart_) : ZBString();
}

void ZBEdit::DeleteSelection() {
    text_.Delete(selStart_, selEnd_ - selStart_);
    // The caret takes selStart_ before DropSelection sets it to 0. firstVisible_ is not touched,
    // so the caller has to bring the caret into view.
    caretIndex_ = selStart_;
    DropSelection();
}

// ---- focus and hover --------------------------------------------------------------------------------
LRESULT ZBEdit::OnSetFocus() {
    RECT rc{};
    ::GetClientRect(window_, &rc);
    client_ = rc;
    // The caret is shared by all windows of the thread, so it is created on gaining focus and
    // destroyed on losing it. It leaves one pixel free above and below.
    CreateCaret(window_, nullptr, 1, rc.bottom - rc.top - 2);
    focused_ = 1;
    caretX_ = PosFromChar(caretIndex_);
    SetCaretPos(caretX_, 1);
    ShowCaret(window_);
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBEdit::LoseFocus() {
    HideCaret(window_);
    DestroyCaret();
    focused_ = 0;
    // Ends a drag that focus loss has interrupted; the selection itself stays.
    mouseDown_ = 0;
    Invalidate(FALSE);
    return 1;
}

void ZBEdit::StartHover() {
    // Mouse moves arrive in a stream, but the frame is redrawn and the leave request made once per
    // visit. OnMouseLeave resets hovered_ for the next one.
    if (hovered_) return;
    hovered_ = 1;
    if (mode_ == 0)
        OnNCPaint();
    else
        Invalidate(FALSE);
    TrackLeave(HOVER_DEFAULT);
}

LRESULT ZBEdit::OnMouseLeave(UINT, LPARAM) {
    if (hovered_) {
        hovered_ = 0;
        if (mode_ == 0)
            OnNCPaint();
        else
            Invalidate(FALSE);
    }
    return 1;
}

// ---- painting ---------------------------------------------------------------------------------------
LRESULT ZBEdit::OnEraseBackRound(HDC dc) {
    RECT rc{};
    ::GetClientRect(window_, &rc);
    HBRUSH brush = CreateSolidBrush(readOnly_ ? kReadOnly : kWhite);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    return 1;
}

LRESULT ZBEdit::OnNCPaint() {
    if (inComboBox_ || !window_) return 1;
    RECT wr{}, cr{};
    ::GetWindowRect(window_, &wr);
    ::GetClientRect(window_, &cr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // Half the difference between window and client size is the frame's thickness, taken as equal
    // on opposite sides: a width of 104 around a client of 100 gives 2. Window DC coordinates
    // start at the window's corner, so this is also where the client area begins.
    const int fx = (W - cr.right) / 2, fy = (H - cr.bottom) / 2;
    ZBDC* dc = GetWindowDC();
    HDC hdc = dc->GetDC();
    // The client area is the system edit's own: the frame never covers it.
    ExcludeClipRect(hdc, fx, fy, fx + cr.right, fy + cr.bottom);
    // A read-only box keeps the plain frame even with focus or under the mouse.
    const COLORREF pen = !readOnly_ && (focused_ || hovered_) ? kFrameActive : kFrame;
    ZBDC(hdc).Rectangle(ZBRect(0, 0, W, H), readOnly_ ? kReadOnly : kWhite, pen);
    ReleaseDC(dc);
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
    if (selectedText_.Length() > 0) {
        // If the selection has scrolled off to the left, both ends come out at the margin, w is 0
        // and no band is drawn.
        const int x1 = PosFromChar(std::max(selStart_, firstVisible_)), x2 = PosFromChar(selEnd_);
        // metric_ is filled by OnSize; before that its height is 0 and the client height stands
        // in.
        const int w = x2 - x1, h = metric_.tmHeight > 0 ? metric_.tmHeight : rc.Height() - 2;
        if (w > 0 && h > 0) {
            ZBMemDC band(dc, ZBRect(0, 0, w, h));
            band.FillSolidRect(ZBRect(0, 0, w, h), kSelection);
            // Blended over text that is already drawn, so the order matters: an opaque fill here
            // would hide the letters.
            AlphaBlend(dc, x1, textY_, w, h, band.GetDC(), 0, 0, w, h,
                       BLENDFUNCTION{AC_SRC_OVER, 0, kSelectionAlpha, 0});
        }
    }
    return 1;
}

// ---- keyboard ---------------------------------------------------------------------------------------
LRESULT ZBEdit::OnKeyDown(UINT key, UINT, UINT) {
    const int length = text_.Length();
    const bool shift = ShiftDown();
    switch (key) {
    case VK_HOME:
        if (shift) {
            // The fixed end must be noted before the caret moves, as it is the old caret position.
            // Further Shift keys keep it and move just the other end.
            if (anchor_ < 0) anchor_ = caretIndex_;
            SetSelection(0, anchor_);
        } else {
            DropSelection();
        }
        caretIndex_ = 0;
        firstVisible_ = 0;
        break;
    case VK_END:
        if (shift) {
            if (anchor_ < 0) anchor_ = caretIndex_;
            SetSelection(anchor_, length);
        } else {
            DropSelection();
        }
        // For 30 characters of 8 pixels in a room of 100, the loop below steps back 12 times (96
        // fits, 104 does not) and firstVisible_ becomes 18.
        caretIndex_ = length;
        // As far left as the text's end still fits.
        firstVisible_ = length;
        while (firstVisible_ > 0 &&
               TextWidth(firstVisible_ - 1, length) <= (client_.right - client_.left) - 2 * margin_)
            --firstVisible_;
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (!shift) {
            DropSelection();
        } else if (anchor_ < 0) {
            // With a selection but no fixed end, the end away from the caret becomes fixed: for 2
            // to 5 with the caret at 5, the anchor is 2.
            if (selectedText_.Length() == 0)
                anchor_ = caretIndex_;
            else
                anchor_ = caretIndex_ >= selEnd_ ? selStart_ : selEnd_;
        }
        // With a single line, Up acts as Left and Down as Right.
        const bool back = key == VK_LEFT || key == VK_UP;
        caretIndex_ = back ? std::max(caretIndex_ - 1, 0) : std::min(caretIndex_ + 1, length);
        KeepCaretVisible();
        // The caret may be on either side of the anchor, while SetSelection needs the smaller
        // index first: anchor 4 and caret 3 select the one character at 3.
        if (shift) SetSelection(std::min(anchor_, caretIndex_), std::max(anchor_, caretIndex_));
        break;
    }
    case VK_DELETE:
        // Nothing is deleted from a read-only box; a selection goes whole.
        if (readOnly_) return 1;
        if (selectedText_.Length() > 0)
            DeleteSelection();
        else if (length > 0 && caretIndex_ < length)
            text_.Delete(caretIndex_, 1);
        KeepCaretVisible();
        break;
    default: return 1;
    }
    UpdateCaret();
    return 1;
}

LRESULT ZBEdit::OnChar(UINT code, UINT, UINT) {
    if (readOnly_) return 0;
    switch (code) {
    case 8:  // Backspace
        if (selectedText_.Length() > 0) {
            DeleteSelection();
        } else if (caretIndex_ > 0) {
            text_.Delete(caretIndex_ - 1, 1);
            --caretIndex_;
            // The view moves back along with the caret, so that the text before it stays in sight
            // while deleting.
            firstVisible_ = std::max(firstVisible_ - 1, 0);
        }
        break;
    // Ctrl with a letter arrives as a control character: 3 is Ctrl+C, 22 is Ctrl+V and 24 is
    // Ctrl+X. Copying changes nothing on screen, so it skips the caret update.
    case 3: CopyString(); return 0;
    case 22: PasteString(); break;
    case 24: CutString(); break;
    default:
        // Other control characters, such as Tab, Enter and Escape, are not inserted.
        if (code < 32) return 0;
        if (selectedText_.Length() > 0) DeleteSelection();
        DropSelection();
        text_.Insert(caretIndex_, static_cast<wchar_t>(code));
        ++caretIndex_;
        while (IsTextLargeThanWndRect() && firstVisible_ < caretIndex_) ++firstVisible_;
        break;
    }
    KeepCaretVisible();
    UpdateCaret();
    return 0;
}

// ---- clipboard --------------------------------------------------------------------------------------
void ZBEdit::CopyString() {
    const int n = selectedText_.Length();
    // With nothing selected the clipboard keeps what it holds.
    if (n == 0 || !OpenClipboard(window_)) return;
    EmptyClipboard();
    // The clipboard needs a movable block, and n + 1 leaves space for the terminator.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(n + 1) * sizeof(wchar_t))) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, static_cast<const wchar_t*>(selectedText_), static_cast<size_t>(n + 1) * sizeof(wchar_t));
            GlobalUnlock(block);
            // Once SetClipboardData succeeds the system owns the block, so it is freed here just
            // on failure.
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

void ZBEdit::CutString() {
    const int n = selectedText_.Length();
    if (n == 0) return;
    CopyString();
    text_.Delete(selStart_, n);
    caretIndex_ = selStart_;
    // Moves the view back by the number of characters removed, 10 to 6 for a cut of 4;
    // KeepCaretVisible in OnChar then corrects it if the caret lies outside.
    firstVisible_ = std::max(firstVisible_ - n, 0);
    DropSelection();
}

void ZBEdit::PasteString() {
    if (!OpenClipboard(window_)) return;
    ZBString pasted;
    // The handle still belongs to the clipboard: it must not be freed, and the text has to be
    // copied out before CloseClipboard.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const auto block = static_cast<HGLOBAL>(data);
        const SIZE_T chars = GlobalSize(block) / sizeof(wchar_t);
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(block))) {
            // Up to the terminator or the end of the block, never beyond.
            size_t n = 0;
            while (n < chars && p[n]) ++n;
            std::wstring text(p, n);
            pasted = text.c_str();
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    // Comes before the deletion, so that a clipboard without text does not cost the user the
    // selection.
    if (pasted.Length() == 0) return;
    if (selectedText_.Length() > 0) DeleteSelection();
    text_.Insert(caretIndex_, pasted);
    caretIndex_ += pasted.Length();
    while (IsTextLargeThanWndRect() && firstVisible_ < caretIndex_) ++firstVisible_;
    DropSelection();
}

// ---- mouse ------------------------------------------------------------------------------------------
LRESULT ZBEdit::OnLButtonDown(UINT, ZBPoint point) {
    // Focus comes first: OnSetFocus creates the caret and sets focused_ before UpdateCaret moves
    // it. Capture keeps the moves coming when a drag leaves the box.
    SetFocus();
    SetCapture();
    caretIndex_ = std::min(CharFromPos(point.x), text_.Length());
    mouseDown_ = 1;
    pressX_ = point.x;
    pressY_ = point.y;
    DropSelection();
    // After DropSelection, which would reset it to -1. From here Shift with a key extends the
    // selection from the clicked place.
    anchor_ = caretIndex_;
    UpdateCaret();
    return 1;
}

LRESULT ZBEdit::OnLButtonUp(UINT, ZBPoint) {
    mouseDown_ = 0;
    ReleaseCapture();
    return 1;
}

// Selects the whole text rather than one word, and leaves the caret where it is.
LRESULT ZBEdit::OnLButtonDBClick(UINT, ZBPoint) {
    SetSelection(0, text_.Length());
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBEdit::OnMouseMove(UINT, ZBPoint point) {
    if (mouseDown_ && !readOnly_) {
        const int length = text_.Length();
        const int at = std::clamp(CharFromPos(point.x), 0, length);
        // The press is kept as a pixel and converted again on each move. That gives the same
        // character as long as firstVisible_ stays put, and dragging does not scroll.
        const int pressed = std::clamp(CharFromPos(pressX_), 0, length);
        const int start = point.x < pressX_ ? at : pressed, end = point.x < pressX_ ? pressed : at;
        if (end > start) SetSelection(start, end);
        caretIndex_ = at;
        UpdateCaret();
    }
    StartHover();
    return 1;
}

// ---- messages ---------------------------------------------------------------------------------------
LRESULT ZBEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Here the system edit has its own text, caret and selection, so focus and mouse messages are
    // used for the frame's colour alone.
    if (mode_ != 1) {
        switch (message) {
        case WM_NCPAINT: return OnNCPaint();
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            focused_ = message == WM_SETFOCUS ? 1 : 0;
            OnNCPaint();
            return 0;
        case WM_ERASEBKGND: return OnEraseBackRound(reinterpret_cast<HDC>(wParam));
        case WM_MOUSEMOVE: StartHover(); return 0;
        case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
        default: return 0;
        }
    }
    switch (message) {
    case WM_SIZE: return OnSize(LOWORD(lParam), HIWORD(lParam));
    case WM_SETFOCUS: return OnSetFocus();
    case WM_KILLFOCUS: return LoseFocus();
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND: return 1;  // the paint covers the whole window
    case WM_KEYDOWN: return OnKeyDown(static_cast<UINT>(wParam), 0, 0);
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), 0, 0);
        // WM_PAINT waits until the queue is empty, so painting at once keeps the text in step with
        // fast typing.
        UpdateWindow(window_);
        return 1;
    case WM_LBUTTONDOWN: return OnLButtonDown(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONDBLCLK: return OnLButtonDBClick(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_RBUTTONUP: return 1;
    case WM_MOUSEMOVE: return OnMouseMove(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSELEAVE: return OnMouseLeave(0, lParam);
    default: return 0;
    }
}

LRESULT CALLBACK ZBEdit::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SubclassProc(hwnd, message, wParam, lParam);
}
