/*
 * Runs and paints push buttons, check boxes, radio buttons and static text. For the three button
 * kinds a message goes first through CommonMessage, which keeps the focus, enable and hover flags,
 * and then through the class's own WindowProc. Handlers only change flags and invalidate; the
 * paint methods read the flags, draw into a memory DC and copy the result to the window in one
 * step. A click reaches the parent as WM_COMMAND when the mouse button is released, after the new
 * state is stored.
 */
#include "ZBFC/ZBButton.h"

#include "ZBFC/ZBStatic.h"
#include "ZBFC/src/draw_util.h"

namespace {
// COLORREF values are 0xBBGGRR: this one is blue EB, green 83, red 18.
constexpr COLORREF kBlue = 0xEB8318;
constexpr COLORREF kGrey = 0xC8C8C8;
constexpr COLORREF kFace = 0xE0E0E0;
constexpr COLORREF kPressed = 0xFFE6C6;
constexpr COLORREF kHover = 0xF2EFEA;
constexpr COLORREF kDisabled = 0xCCCCCC;
constexpr COLORREF kDisabledText = 0x7A7A7A;
constexpr COLORREF kChoiceFace = 0xF0F0F0;
// Counts the terminating null, so a title is cut after 1023 characters.
constexpr int kTextMax = 1024;

ZBString WindowText(HWND hwnd) {
    wchar_t text[kTextMax] = {};
    GetWindowTextW(hwnd, text, kTextMax);
    return ZBString(text);
}

// A rectangle of `pen` width in `color`, filled with `fill` or hollow
// (fill = -1), with rounded corners of `corner` (0 square).
void Outline(HDC dc, const ZBRect& r, int width, COLORREF color, COLORREF fill, int corner) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    // -1 becomes 0xFFFFFFFF, which no RGB colour uses as its high byte is set, so it is free to
    // mean hollow.
    HBRUSH brush = fill == static_cast<COLORREF>(-1) ? nullptr : CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Both shape calls fill with whatever brush is selected. The null brush keeps a hollow outline
    // from covering the face painted before it.
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    if (corner)
        RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
    else
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The pen and brush must leave the DC before they are deleted; GDI does not free an object
    // properly while it is selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (brush) DeleteObject(brush);
    DeleteObject(pen);
}
}  // namespace

// ---- ZBButton ---------------------------------------------------------------------------------------
ZBButton::ZBButton() : pressed_(0), hovered_(0), focused_(0), disabled_(0) {}

ZBButton::~ZBButton() {}

// The class name argument is ignored: the window is made from the "ZBButton" class, and WS_CHILD
// is added to whatever style is passed.
BOOL ZBButton::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBButton", title, style | WS_CHILD, rect.left, rect.top, rect.right, rect.bottom,
                            parent, nullptr, nullptr, nullptr);
}

// Sent, not posted: the parent's handler has finished by the time this returns. The low word
// carries the control id and the high word 0, which is BN_CLICKED.
void ZBButton::Notify() {
    ::SendMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0),
                   reinterpret_cast<LPARAM>(window_));
}

LRESULT ZBButton::OnLButtonDown(UINT, ZBPoint) {
    pressed_ = 1;
    // With the capture held, the release arrives here even if the pointer has left the button by
    // then.
    SetCapture();
    SetFocus();
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBButton::OnLButtonUp(UINT, ZBPoint) {
    pressed_ = 0;
    // Clearing the hover flag too makes the next mouse move ask for leave tracking again and
    // repaint the hover look.
    hovered_ = 0;
    ReleaseCapture();
    Invalidate(FALSE);
    Notify();  // the parent may destroy the button here: nothing after it
    return 1;
}

LRESULT ZBButton::OnMouseMove(UINT, ZBPoint) {
    // hovered_ also records that leave tracking is on. Only the first move after entry arms it and
    // repaints; WM_MOUSELEAVE clears the flag, and tracking has to be requested anew after each
    // leave message.
    if (!hovered_) {
        TrackLeave(HOVER_DEFAULT);
        hovered_ = 1;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBButton::OnMouseLeave(UINT, LPARAM) {
    hovered_ = 0;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBButton::LoseFocus() {
    pressed_ = 0;
    focused_ = 0;
    Invalidate(FALSE);
    return 1;
}

// Returns -1 for a message it does not handle, which tells the caller to try its own switch. Any
// other value, 0 included, is the final result, so a handler called from here must not return -1.
LRESULT ZBButton::CommonMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
        focused_ = 1;
        Invalidate(FALSE);
        return 0;
    case WM_KILLFOCUS: LoseFocus(); return 0;
    case WM_ENABLE:
        // WM_ENABLE passes TRUE when the window becomes enabled, so the flag is its inverse.
        disabled_ = wParam != 1 ? 1 : 0;
        Invalidate(FALSE);
        return 0;
    case WM_MOUSEMOVE:
        return OnMouseMove(static_cast<UINT>(wParam), ZBPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    // The second press of a quick pair comes as a double click. Turned back into a plain press, it
    // lets a check box clicked twice quickly toggle twice.
    case WM_LBUTTONDBLCLK: PostMessageW(WM_LBUTTONDOWN, wParam, lParam); return 1;
    default: return -1;
    }
}

void ZBButton::PaintPush(HDC target) {
    ZBRect rc;
    GetClientRect(rc);
    ZBMemDC mem(target, rc);
    HDC dc = mem.GetDC();
    COLORREF fill = kFace, pen = kGrey, text = 0x000000;
    int width = 1;
    // The order of these tests sets which look wins: focus, then disabled, then pressed, then
    // hover. A focused button under the pointer therefore keeps kFace and the blue frame instead
    // of kHover.
    if (focused_ && pressed_) {
        fill = kPressed, pen = kBlue, width = 2;
    } else if (focused_) {
        fill = kFace, pen = kBlue, width = 2;
    } else if (disabled_) {
        fill = kDisabled, text = kDisabledText;
    } else if (pressed_) {
        fill = kPressed, pen = kBlue, width = 2;
    } else if (hovered_) {
        fill = kHover, pen = kBlue;
    }
    mem.FillSolidRect(rc, fill);
    ZBRect frame = rc;
    // A 2 px pen is centred on its line. Moving the line in by 1 keeps the whole focus frame
    // inside the client area.
    if (focused_) frame.DeflateRect(1, 1);
    Outline(dc, frame, width, pen, static_cast<COLORREF>(-1), 0);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    const ZBString title = WindowText(window_);
    ZBRect box = rc;
    ::DrawTextW(dc, title, -1, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    BitBlt(target, 0, 0, rc.Width(), rc.Height(), dc, 0, 0, SRCCOPY);
}

// Shared by check boxes and radio buttons: the picture at the left, the title beside it. A missing
// picture is skipped, and without an unchecked one the title starts at the left edge.
void ZBButton::PaintChoice(HDC target, const ZBPicture* unchecked, const ZBPicture* checked, int check,
                           bool hoverFrame) {
    ZBRect rc;
    GetClientRect(rc);
    ZBMemDC mem(target, rc);
    HDC dc = mem.GetDC();
    const COLORREF fill = disabled_ ? kDisabled : kChoiceFace;
    // Focus wins over disabled, and disabled over pressed or hovered.
    const COLORREF pen = focused_ ? kBlue : disabled_ ? kGrey : (pressed_ || hovered_) ? kBlue : kGrey;
    mem.FillSolidRect(rc, fill);
    const ZBPicture* picture = check ? checked : unchecked;
    // Placement and the hover frame follow the unchecked picture's size.
    const int pw = unchecked ? unchecked->GetWidth() : 0, ph = unchecked ? unchecked->GetHeight() : 0;
    // The gap that centres the picture vertically is also used at its left. In a 24 px high
    // control a 16 px picture gets offset 4 and sits at (4, 4), and the title starts at 4 + 16 + 5
    // = 25.
    const int offset = (rc.Height() - ph) / 2;
    const int left = rc.left + offset, top = rc.top + offset;
    if (picture) picture->Draw(dc, left, top, 0, 0);
    if (hoverFrame && hovered_ && pw > 0)
        Outline(dc, ZBRect(left - 1, top - 1, left + pw + 1, top + ph + 1), 1, pen, static_cast<COLORREF>(-1), 2);
    ZBRect text(pw > 0 ? left + pw + 5 : rc.left, rc.top, rc.right, rc.bottom);
    // Only focus draws a frame round the title. Both branches refill the box, so the title has an
    // even background.
    if (focused_)
        Outline(dc, text, 1, pen, fill, 2);
    else
        mem.FillSolidRect(text, fill);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled_ ? kDisabledText : 0x000000);
    const ZBString title = WindowText(window_);
    ::DrawTextW(dc, title, -1, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    BitBlt(target, 0, 0, rc.Width(), rc.Height(), dc, 0, 0, SRCCOPY);
}

LRESULT ZBButton::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window_, &ps);
    PaintPush(dc);
    EndPaint(window_, &ps);
    return 1;
}

LRESULT ZBButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT common = CommonMessage(message, wParam, lParam);
    if (common != -1) return common;
    const ZBPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_MOUSELEAVE: return OnMouseLeave(0, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(static_cast<UINT>(wParam), p);
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), p);
    case WM_PAINT: return OnPaint();
    // PaintPush covers the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    default: return 0;
    }
}

LRESULT CALLBACK ZBButton::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SubclassProc(hwnd, message, wParam, lParam);
}

// ---- ZBCheckButton ----------------------------------------------------------------------------------
void ZBButton::LoadPictures(ZBPicture*& unchecked, ZBPicture*& checked, UINT uncheckedId, UINT checkedId) {
    // The caller owns both pictures; the check and radio destructors delete them.
    unchecked = new ZBPicture;
    unchecked->Load(uncheckedId, L"PNG", nullptr);
    checked = new ZBPicture;
    checked->Load(checkedId, L"PNG", nullptr);
}

// Stores any nonzero value as 1 and returns the state before the change. The parent is not told:
// only a mouse release notifies it.
int ZBButton::ChangeCheck(int& state, BOOL check) {
    const int previous = state;
    state = check ? 1 : 0;
    Invalidate(FALSE);
    return previous;
}

LRESULT ZBButton::PaintChoiceWindow(const ZBPicture* unchecked, const ZBPicture* checked, int check, bool hoverFrame) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    PaintChoice(dc, unchecked, checked, check, hoverFrame);
    EndPaint(window_, &ps);
    return 1;
}

ZBCheckButton::ZBCheckButton() : unchecked_(nullptr), checked_(nullptr), check_(0) {
    LoadPictures(unchecked_, checked_, 110, 111);
}

ZBCheckButton::~ZBCheckButton() {
    delete unchecked_;
    delete checked_;
}

int ZBCheckButton::SetCheck(BOOL check) { return ChangeCheck(check_, check); }

LRESULT ZBCheckButton::OnPaint() { return PaintChoiceWindow(unchecked_, checked_, check_, true); }

LRESULT ZBCheckButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT common = CommonMessage(message, wParam, lParam);
    if (common != -1) return common;
    const ZBPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    // The state flips on the press and WM_COMMAND follows on the release, so the parent's handler
    // already reads the new state.
    case WM_LBUTTONDOWN: SetCheck(!check_); return 1;
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), p);
    case WM_PAINT: return OnPaint();
    // For this message wParam is the DC to erase. The complete control is drawn into it, and 1
    // tells the system that no erasing is left to do.
    case WM_ERASEBKGND: PaintChoice(reinterpret_cast<HDC>(wParam), unchecked_, checked_, check_, true); return 1;
    case WM_NCPAINT: return 1;
    case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
    default: return 0;
    }
}

// ---- ZBRadioButton ----------------------------------------------------------------------------------
ZBRadioButton::ZBRadioButton() : unchecked_(nullptr), checked_(nullptr), check_(0) {
    LoadPictures(unchecked_, checked_, 126, 127);
}

ZBRadioButton::~ZBRadioButton() {
    delete unchecked_;
    delete checked_;
}

int ZBRadioButton::SetCheck(BOOL check) { return ChangeCheck(check_, check); }

LRESULT ZBRadioButton::OnPaint() { return PaintChoiceWindow(unchecked_, checked_, check_, false); }

LRESULT ZBRadioButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT common = CommonMessage(message, wParam, lParam);
    if (common != -1) return common;
    const ZBPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_LBUTTONDOWN: Invalidate(FALSE); return 1;
    // check_ is set first because OnLButtonUp notifies the parent, which may destroy the button. A
    // click never clears the state, and the other radio buttons are not touched: clearing them
    // takes SetCheck(FALSE).
    case WM_LBUTTONUP: check_ = 1; return OnLButtonUp(static_cast<UINT>(wParam), p);
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND: PaintChoice(reinterpret_cast<HDC>(wParam), unchecked_, checked_, check_, false); return 1;
    case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
    default: return 0;
    }
}

// ---- ZBStatic ---------------------------------------------------------------------------------------
LRESULT ZBStatic::WindowProc(UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    ZBRect rc;
    GetClientRect(rc);
    ZBDC(dc).FillSolidRect(rc, 0xF0F0F0);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x000000);
    wchar_t text[kTextMax] = {};
    ::GetWindowTextW(window_, text, kTextMax);
    // Starts 2 px in from the left and wraps at word breaks. DT_EDITCONTROL leaves out a last line
    // that would fit only in part, and DT_NOPREFIX shows an ampersand as it is.
    ZBRect box(rc.left + 2, rc.top, rc.right, rc.bottom);
    ::DrawTextW(dc, text, -1, box, DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(dc, old);
    EndPaint(window_, &ps);
    return 0;  // goes on to the system's procedure, which finds nothing left to paint
}

LRESULT CALLBACK ZBStatic::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SubclassProc(hwnd, message, wParam, lParam);
}
