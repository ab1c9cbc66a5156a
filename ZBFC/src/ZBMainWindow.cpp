/*
 * Runs a top-level window that paints its own border, caption and minimize, maximize and close
 * buttons. WindowProc routes the messages: a size change makes OnSize measure the frame and
 * InitSysBox place the buttons, and non-client mouse moves compare the pointer with those
 * rectangles. The mouse and activation handlers record their result in hot_, pressed_ or
 * ncActive_, and OnNcPaint redraws the area outside the client from that state. The frame must be
 * measured before painting, and zoomed_ must be right before the buttons are placed. An optional
 * shadow window is moved, shown and hidden alongside.
 */
#include "ZBFC/ZBMainWindow.h"

#include <algorithm>

#include "ZBFC/ZBApp.h"
#include "ZBFC/src/caption_buttons.h"
#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kBody = 0xF0F0F0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kTextMax = 1024;
constexpr int kMinCaption = 26;  // the band PaintDC keeps white at least
}  // namespace

ZBMainWindow::ZBMainWindow() {}

ZBMainWindow::~ZBMainWindow() {
    if (shadowWindow_) {
        // The window goes first, while the object that serves it still exists.
        shadowWindow_->DestroyWindow();
        delete shadowWindow_;
        shadowWindow_ = nullptr;
    }
}

BOOL ZBMainWindow::Create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &ZBWindow::WndProc;
    wc.hInstance = ZBApp::m_hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = L"ZBMainWindow";
    RegisterClassExW(&wc);  // a class registered earlier is reused
    // WM_CREATE is delivered while this call is still running, so OnCreate runs before the
    // assignment to window_ below. Passing this as the last argument gives the window procedure
    // the object early enough.
    HWND hwnd =
        CreateWindowExW(0, L"ZBMainWindow", nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ZBApp::m_hInstance, this);
    if (!hwnd) return FALSE;
    window_ = hwnd;
    // The slot is filled only when it is still empty; a pointer stored during creation is kept.
    if (!GetWindowLongPtrW(hwnd, GWLP_USERDATA))
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    notifyWindow_ = nullptr;
    return TRUE;
}

LRESULT ZBMainWindow::OnCreate(CREATESTRUCTW*) {
    if (ZBApp::m_pMsDefultFont) font_->SetHandle(ZBApp::m_pMsDefultFont->GetHandle());
    sysBorderWidth_ = GetSystemMetrics(SM_CXBORDER);
    sysBorderHeight_ = GetSystemMetrics(SM_CYBORDER);
    captionHeight_ = GetSystemMetrics(SM_CYCAPTION);
    closeButtonHeight_ = maxButtonHeight_ = minButtonHeight_ = captionHeight_;
    // Buttons are half as wide again as they are high: a caption of 23 gives 23 * 3 / 2 = 34.
    closeButtonWidth_ = maxButtonWidth_ = minButtonWidth_ = captionHeight_ * 3 / 2;
    zoomed_ = IsZoomed(window_);
    // The old style is kept in a local because the box tests below need it. Taking WS_SYSMENU away
    // stops the system from adding its own caption buttons where the painted ones go.
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    SetWindowLongPtrW(window_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    // Only starting values for the frame: OnSize, called at the end, replaces them with measured
    // ones.
    frameWidth_ = frameHeight_ = 6;
    gripWidth_ = 6;
    noMaxBox_ = (style & WS_MAXIMIZEBOX) ? 0 : 1;
    noMinBox_ = (style & WS_MINIMIZEBOX) ? 0 : 1;
    // The shadow has to exist before OnSize runs, since OnSize calls OnMove, which gives the
    // shadow its first position.
    if (shadow_) {
        shadowWindow_ = new ZBWindowShadow;
        shadowWindow_->Create(0, window_, 1, 0);
    }
    OnSize(0, 0, 0);
    OnMove(0, 0);
    return 1;
}

void ZBMainWindow::ShowShadowWindow(int nCmdShow) {
    if (shadowWindow_ && shadowWindow_->GetHwnd()) shadowWindow_->Show(nCmdShow);
}

// Ignores its arguments and reads the real window rectangle, so any handler can call it with zeros
// to bring the shadow back in line.
LRESULT ZBMainWindow::OnMove(int, int) {
    if (shadowWindow_) {
        ZBRect rc;
        GetWindowRect(rc, nullptr);
        shadowWindow_->OnMove(rc);
    }
    return 1;
}

// Measures the window afresh instead of using the arguments, which lets OnCreate call it with
// zeros. The order matters: the frame sizes feed InitSysBox, and the button rectangles feed the
// next caption painting.
LRESULT ZBMainWindow::OnSize(UINT, int, int) {
    RECT wr{}, cr{};
    ::GetWindowRect(window_, &wr);
    ::GetClientRect(window_, &cr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // The frame is what the client area and caption leave over, split between two sides. A window
    // of 816 by 639 with a client of 800 by 600 and a caption of 23 gives (816 - 800) / 2 = 8 and
    // (639 - 23 - 600) / 2 = 8.
    frameWidth_ = (W - cr.right) / 2;
    frameHeight_ = (H - captionHeight_ - cr.bottom) / 2;
    ZBRect rect(wr);
    InitSysBox(rect);
    OnMove(0, 0);
    // A plain rectangular region keeps the corners square. Once set, the region belongs to the
    // system, so it must not be deleted or used again here.
    SetWindowRgn(window_, CreateRectRgn(0, 0, W, H), TRUE);
    OnPaint();
    return 0;
}

// Places the buttons from right to left in window coordinates, with 0,0 at the window's top left
// corner. Painting and hit testing both use these rectangles, so they must stay in that system.
void ZBMainWindow::InitSysBox(ZBRect& rect) {
    const int W = rect.Width();
    // With a width of 816, borders of 1 and buttons 34 wide, right is 814: close spans 780 to 814,
    // maximize 746 to 780 and minimize 712 to 746. A maximized window uses the frame size as the
    // inset, because its frame reaches past the screen edge.
    const int right = W - sysBorderWidth_ - (zoomed_ ? frameWidth_ : sysBorderWidth_);
    const int top = zoomed_ ? frameHeight_ : sysBorderHeight_;
    const int bottom = frameHeight_ + captionHeight_;
    closeRect_ = RECT{right - closeButtonWidth_, top, right, bottom};
    maxRect_ = RECT{closeRect_.left - maxButtonWidth_, top, closeRect_.left, bottom};
    minRect_ = RECT{maxRect_.left - minButtonWidth_, top, maxRect_.left, bottom};
}

void ZBMainWindow::Zoom() {
    // A window without a sizing border is not meant to change size, so it is neither maximized nor
    // restored.
    if (!(GetWindowLongPtrW(window_, GWL_STYLE) & WS_THICKFRAME)) return;
    if (IsZoomed(window_)) {
        ShowShadowWindow(SW_SHOW);
        // zoomed_ is set before Show because the size change arrives during that call, and
        // InitSysBox reads the flag then.
        zoomed_ = 0;
        Show(SW_RESTORE);
    } else {
        ShowShadowWindow(SW_HIDE);
        zoomed_ = 1;
        Show(SW_MAXIMIZE);
    }
}

LRESULT ZBMainWindow::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    RECT rc{};
    ::GetClientRect(window_, &rc);
    ZBDC(dc).FillSolidRect(ZBRect(rc), kBody);
    EndPaint(window_, &ps);
    return 1;
}

// ---- non-client painting ----------------------------------------------------------------------------
void ZBMainWindow::DrawCloseRect(ZBDC* dc, ZBRect& rect, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Close, state, ncActive_, zoomed_);
}

void ZBMainWindow::DrawMaxRect(ZBDC* dc, ZBRect& rect, int, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Maximize, state, ncActive_, zoomed_);
}

void ZBMainWindow::DrawMinRect(ZBDC* dc, ZBRect& rect, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Minimize, state, ncActive_, zoomed_);
}

// Draws the outline, white band, buttons, icon and title straight into dc, which must use window
// coordinates. Both OnNcPaint, by way of NcPaint, and PaintDC rely on it.
void ZBMainWindow::PaintCaption(HDC dc, int W, int H) {
    ZBDC out(dc);
    const int bw = sysBorderWidth_, bh = sysBorderHeight_, fh = frameHeight_, ch = captionHeight_;
    HPEN pen = CreatePen(PS_SOLID, std::max(bw, 1), ncActive_ ? zbfc::kFrameActive : zbfc::kFrameInactive);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush makes Rectangle draw the outline alone, without filling the window.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, W, H);
    // The old objects go back first, since a pen cannot be deleted while it is selected into a DC.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    out.FillSolidRect(ZBRect(bw, bh, W - bw, fh + ch), kWhite);

    ZBRect close(closeRect_), max(maxRect_), min(minRect_);
    DrawCloseRect(&out, close, zbfc::CaptionState(kClose, hot_, pressed_, true));
    // Without either box only the close button is drawn. With just one of them both buttons
    // appear, the missing one passed as not enabled.
    if (!noMaxBox_ || !noMinBox_) {
        DrawMaxRect(&out, max, 0, zbfc::CaptionState(kMaximize, hot_, pressed_, !noMaxBox_));
        DrawMinRect(&out, min, zbfc::CaptionState(kMinimize, hot_, pressed_, !noMinBox_));
    }

    int titleStart = 0;
    if (icon_) {
        // The icon is centred in a square as wide as the band is high. With borders of 1, a frame
        // of 8 and a caption of 23, band is 30; a 16 pixel icon then starts at 1 + 7 = 8 and
        // titleStart becomes 26.
        const SIZE hot = zbfc::IconDrawSize(icon_);
        const int band = fh + ch - bh;
        const int x = bw + (band - hot.cx) / 2, y = bw + (band - hot.cy) / 2;
        DrawIconEx(dc, x, y, icon_, hot.cx, hot.cy, 0, nullptr, DI_NORMAL);
        titleStart = x + hot.cx + 2;
    }
    // Titles are cut at 1023 characters, which leaves room for the terminator.
    wchar_t text[kTextMax] = {};
    ::GetWindowTextW(window_, text, kTextMax);
    HGDIOBJ oldFont = SelectObject(dc, font_->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ncActive_ ? zbfc::kCaptionText : zbfc::kCaptionTextInactive);
    ZBRect title(titleStart + frameWidth_, bh, W - bw, fh + ch);
    ::DrawTextW(dc, text, -1, title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// The body fill also runs across the client area, so the caller must keep that part out of the
// final copy, as OnNcPaint does with its clip.
LRESULT ZBMainWindow::NcPaint(ZBDC* dc, ZBRect rect, int) {
    const int W = rect.Width(), H = rect.Height();
    PaintCaption(dc->GetDC(), W, H);
    const int bw = sysBorderWidth_;
    dc->FillSolidRect(ZBRect(bw, frameHeight_ + captionHeight_, W - bw, H - bw), kBody);
    return 1;
}

LRESULT ZBMainWindow::OnNcPaint(int) {
    if (!window_ || !IsWindow(window_)) return 1;
    RECT wr{};
    ::GetWindowRect(window_, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    if (W <= 0 || H <= 0) return 1;
    // The window DC covers the frame as well as the client. Excluding the client rectangle keeps
    // the final copy from painting over the window's contents and children.
    ZBDC* dc = GetWindowDC();
    ExcludeClipRect(dc->GetDC(), frameWidth_, frameHeight_ + captionHeight_, W - frameWidth_, H - frameHeight_);
    {
        // Drawing into memory and copying once avoids flicker. The inner block ends the memory DC
        // before the window DC it was made from is released.
        ZBMemDC mem(dc, ZBRect(0, 0, W, H));
        NcPaint(&mem, ZBRect(0, 0, W, H), 0);
        BitBlt(dc->GetDC(), 0, 0, W, H, mem.GetDC(), 0, 0, SRCCOPY);
    }
    ReleaseDC(dc);
    return 1;
}

// Takes over dc: the caller must not use or release it after the call. It paints unbuffered, and
// only fills strips along the edges, so the client area is left alone.
LRESULT ZBMainWindow::PaintDC(ZBDC* dc) {
    if (!dc) return 1;
    RECT wr{};
    ::GetWindowRect(window_, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    HDC hdc = dc->GetDC();
    PaintCaption(hdc, W, H);
    const int bw = sysBorderWidth_, bh = sysBorderHeight_, fh = frameHeight_, ch = captionHeight_;
    const int fw = frameWidth_;
    // With a caption of 23 and a frame of 8, the side strips start at 26 + 8 = 34, although the
    // caption ends at 31. The block further down fills rows 31 to 34 at both sides in white.
    const int stripTop = std::max(ch, kMinCaption) + fh;
    ZBDC out(hdc);
    out.FillSolidRect(ZBRect(bw, stripTop, fw, H - bh), kBody);
    out.FillSolidRect(ZBRect(W - fw, stripTop, W - bw, H - bh), kBody);
    out.FillSolidRect(ZBRect(bw, H - fh, W - bw, H - bh), kBody);
    if (ch < kMinCaption) {
        out.FillSolidRect(ZBRect(bw, ch + fh, bw + fw, fh + kMinCaption), kWhite);
        out.FillSolidRect(ZBRect(W - bw - fw, ch + fh, W - bw, fh + kMinCaption), kWhite);
    }
    ReleaseDC(dc);  // releases the window DC and deletes the holder
    return 1;
}

void ZBMainWindow::SetDlgZone() { OnNcPaint(0); }

LRESULT ZBMainWindow::OnNcActivate(BOOL active) {
    ncActive_ = active ? 1 : 0;
    OnNcPaint(0);
    return 1;
}

// ---- caption buttons --------------------------------------------------------------------------------
void ZBMainWindow::OnNcMouseMove(UINT, ZBPoint screen) {
    RECT wr{};
    ::GetWindowRect(window_, &wr);
    // The button rectangles are relative to the window, so the screen position is shifted by the
    // window's corner before the test.
    const ZBPoint p(screen.x - wr.left, screen.y - wr.top);
    const int hot = zbfc::CaptionButtonAt(p, closeRect_, maxRect_, minRect_, !noMaxBox_, !noMinBox_);
    // Repainting only on a change keeps plain mouse movement from redrawing the whole frame.
    if (hot != hot_) {
        hot_ = hot;
        OnNcPaint(0);
    }
}

// Does not paint directly: the posted WM_NCACTIVATE comes back through WindowProc, which marks the
// window active and repaints with pressed_ already set.
BOOL ZBMainWindow::OnNcLButtonDown(UINT, ZBPoint) {
    pressed_ = hot_;
    return PostMessageW(WM_NCACTIVATE, TRUE, 0);
}

// The action follows hot_, the button last found under the pointer; pressed_ only affects drawing.
// The shadow is hidden before minimizing or closing so that it does not stay behind alone.
void ZBMainWindow::OnNcLButtonUp(UINT, ZBPoint) {
    switch (hot_) {
    case kMinimize:
        ShowShadowWindow(SW_HIDE);
        Show(SW_MINIMIZE);
        break;
    case kClose:
        ShowShadowWindow(SW_HIDE);
        ::SendMessageW(window_, WM_CLOSE, 0, 0);
        break;
    case kMaximize: Zoom(); break;
    default: break;
    }
    pressed_ = kNone;
    OnNcPaint(0);  // nothing once the window is gone
}

// A move inside the client area means that the pointer has left the caption, so the highlight is
// dropped.
void ZBMainWindow::OnMouseMove(UINT, ZBPoint) {
    if (hot_ == kNone) return;
    hot_ = kNone;
    OnNcPaint(0);
}

LRESULT ZBMainWindow::OnSetCursor(UINT, LPARAM) {
    if (!cursor_) return 0;
    SetCursor(cursor_);
    return 1;
}

LRESULT ZBMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Decoded for every message, but it is a screen position only for the non-client mouse
    // messages.
    const ZBPoint screen(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_CREATE: OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam)); return 0;
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: return OnPaint();
    // Closing the main window ends the program's message loop; this case does not destroy the
    // window itself.
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_SHOWWINDOW:
        if (shadowWindow_ && shadowWindow_->GetHwnd()) shadowWindow_->Show(static_cast<int>(wParam));
        return 0;
    case WM_SETCURSOR: return OnSetCursor(0, lParam);
    case WM_GETMINMAXINFO:
        zbfc::CaptionWindowSizes(reinterpret_cast<MINMAXINFO*>(lParam), frameWidth_, frameHeight_);
        return 0;
    case WM_WINDOWPOSCHANGED: OnMove(0, 0); return 0;
    case WM_NCPAINT: return OnNcPaint(0);
    case WM_NCACTIVATE:
        ncActive_ = wParam ? 1 : 0;
        OnNcPaint(0);
        return 0;
    case WM_NCMOUSEMOVE: OnNcMouseMove(static_cast<UINT>(wParam), screen); return 0;
    case WM_NCLBUTTONDOWN: OnNcLButtonDown(static_cast<UINT>(wParam), screen); return 0;
    case WM_NCLBUTTONUP: OnNcLButtonUp(static_cast<UINT>(wParam), screen); return 0;
    case WM_NCLBUTTONDBLCLK:
        Zoom();
        OnNcPaint(0);
        return 1;
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of the command internally, so they are masked off
        // before comparing. Restoring brings back the shadow that minimizing had hidden.
        if ((wParam & 0xFFF0) == SC_RESTORE) ShowShadowWindow(SW_SHOW);
        POINT cursor{};
        GetCursorPos(&cursor);
        ::ScreenToClient(window_, &cursor);
        const ZBPoint p(cursor.x, cursor.y + captionHeight_);
        // A press on one of the painted buttons is theirs: the system must not
        // start moving the window (or carry out any other command) for it.
        return zbfc::CaptionButtonAt(p, closeRect_, maxRect_, minRect_, !noMaxBox_, !noMinBox_) != kNone ? 1 : 0;
    }
    // OnPaint fills the whole client area, so erasing it beforehand would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: PostMessageW(WM_NCACTIVATE, TRUE, 0); return 0;
    default: return 0;
    }
}
