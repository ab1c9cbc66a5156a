/*
 * Keeps one shared tip window that appears near a tracked window after a delay. Callers set the
 * words with SetText and then call TrackPopup, whose timer leads to OnTimer, which measures the
 * text, places the window and shows it. getInstance creates object and window on first use, and
 * releaseInstance frees both.
 */
#include "ZBFC/ZBToolTip.h"

#include <algorithm>

#include "ZBFC/src/draw_util.h"

ZBToolTip* ZBToolTip::_instance = nullptr;

namespace {
constexpr UINT kPopupTimer = 1;
constexpr COLORREF kFill = 0xF0F0F0;
constexpr COLORREF kFrame = 0xEB8318;
}  // namespace

ZBToolTip::ZBToolTip() : tracked_(nullptr) {
    redraw_ = 1;
    borderWidth_ = 1;  // never set by the library itself; one pixel suits
}

ZBToolTip::~ZBToolTip() {
    for (Tool* t : tools_) delete t;
    tools_.clear();
}

ZBToolTip* ZBToolTip::getInstance() {
    if (!_instance) {
        _instance = new ZBToolTip;
        _instance->Create();
    }
    return _instance;
}

void ZBToolTip::releaseInstance() {
    if (!_instance) return;
    _instance->DestroyWindow();
    delete _instance;
    _instance = nullptr;
}

BOOL ZBToolTip::Create() {
    HWND desktop = GetDesktopWindow();
    const BOOL ok = ZBWindow::Create(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"ZBToolTip", L"", WS_CHILD, 0, 0, 0, 0,
                                     desktop, nullptr, nullptr, nullptr);
    notifyWindow_ = desktop;
    return ok;
}

BOOL ZBToolTip::AddTool(ZBWindow* window, const wchar_t* text) {
    for (const Tool* t : tools_)
        if (t->window == window) return FALSE;
    tools_.push_back(new Tool{window, ZBString(text)});
    return TRUE;
}

BOOL ZBToolTip::DeleteTool(ZBWindow* window) {
    auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool* t) { return t->window == window; });
    if (it != tools_.end()) {
        delete *it;
        tools_.erase(it);
    }
    return TRUE;
}

int ZBToolTip::Show(int nCmdShow) {
    // Hiding also cancels a waiting popup, or the tip would still appear after the mouse has left.
    if (nCmdShow == SW_HIDE) KillTimer(kPopupTimer);
    ShowWindow(window_, nCmdShow);
    UpdateWindow(window_);
    return 1;
}

void ZBToolTip::TrackPopup(ZBWindow* window, int delay) {
    // The window is borrowed, so it has to stay alive until the timer has fired or been stopped.
    tracked_ = window;
    SetTimer(kPopupTimer, static_cast<UINT>(delay), nullptr);
}

void ZBToolTip::SetText(const wchar_t* text) {
    if (text) text_ = text;
    // Also its window text: what reads the screen (and the test hook) finds the tip's words there.
    if (window_) ::SetWindowTextW(window_, text_);
    Invalidate(TRUE);
}

void ZBToolTip::OnTimer(int id) {
    if (id != static_cast<int>(kPopupTimer)) return;
    KillTimer(kPopupTimer);  // the tip shows once per TrackPopup
    if (!tracked_ || !tracked_->GetHwnd()) return;

    // Measured in the font that OnPaint uses; the old font goes back before the DC is released.
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SIZE text{};
    GetTextExtentPoint32W(dc, text_, text_.Length(), &text);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    // Leaves 5 pixels on each side: text of 80 by 16 gives a tip of 90 by 26.
    const int w = text.cx + 10, h = text.cy + 10;

    RECT target{};
    POINT cursor{};
    if (!::GetWindowRect(tracked_->GetHwnd(), &target) || !GetCursorPos(&cursor)) return;
    // The mouse may have moved away during the delay; then no tip is shown.
    if (!ZBRect(target).PtInRect(cursor)) return;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1080 high, a window from 1040 to 1070 and a tip of 26 give y 1075, which would
    // end at 1101; the tip goes to 1040 - 26 - 5 = 1009 instead.
    int y = target.bottom + 5;
    // Above the window when the tip would leave the screen at the bottom.
    if (y + h > screenH) y = target.top - h - 5;
    // The inner max keeps the upper bound from falling below 0 for a tip wider than the screen, as
    // clamp requires.
    const int x = std::clamp(static_cast<int>(cursor.x), 0, std::max(screenW - w, 0));
    ::SetWindowPos(window_, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

LRESULT ZBToolTip::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    const ZBRect& rc = paint.client();
    paint.out().FillSolidRect(rc, kFill);
    zbfc::DrawBorder(paint.dc(), rc, borderWidth_, kFrame);
    ZBRect textRect = rc;
    SetTextColor(paint.dc(), 0x000000);
    paint.out().DrawTextW(text_, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return 1;
}

LRESULT ZBToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_PAINT: return OnPaint();
    case WM_TIMER: OnTimer(static_cast<int>(wParam)); return 1;
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    default: return 0;
    }
}
