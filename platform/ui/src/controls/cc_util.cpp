/*
 * Shared helpers for controls that talk to their parent through WM_NOTIFY. Plain notifications and
 * custom drawing both go through Notify, which fills in the header and returns the receiver's
 * answer. Other helpers copy and measure text, choose a font and place a bar along an edge of its
 * parent. TrackingTip keeps one tooltip window with one tool: Show creates and fills it when
 * needed, and Hide must get the same owner, since that identifies the tool.
 */
#include "platform/ui/src/controls/cc_util.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui::cc {

LRESULT Notify(HWND control, UINT code, NMHDR* hdr, HWND to) {
    if (!to) to = GetParent(control);
    // With no receiver the result is 0, the same as an unhandled notification.
    if (!to || !hdr) return 0;
    hdr->hwndFrom = control;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    hdr->code = code;
    return SendMessageW(to, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT NotifyCode(HWND control, UINT code, HWND to) {
    NMHDR hdr{};
    return Notify(control, code, &hdr, to);
}

LRESULT CustomDraw(HWND control, NMCUSTOMDRAW* cd, DWORD stage, HDC dc, const RECT& rc, DWORD_PTR item, UINT state,
                   LPARAM itemParam) {
    cd->dwDrawStage = stage;
    cd->hdc = dc;
    cd->rc = rc;
    cd->dwItemSpec = item;
    cd->uItemState = state;
    cd->lItemlParam = itemParam;
    // The receiver can cast the header back because hdr is the first member of NMCUSTOMDRAW. Other
    // changes it makes stay in the caller's cd for the next stage.
    return Notify(control, NM_CUSTOMDRAW, &cd->hdr);
}

void CopyText(std::wstring_view text, LPWSTR out, int room) {
    if (!out || room <= 0) return;
    // One place is kept for the null: with room 5, "Folder" is cut to "Fold".
    const size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
    std::wmemcpy(out, text.data(), n);
    out[n] = 0;
}

std::wstring TextFrom(LPCWSTR text) {
    // LPSTR_TEXTCALLBACKW is a marker, not a pointer to text, and must not be read.
    if (!text || text == LPSTR_TEXTCALLBACKW) return {};
    return std::wstring(text);
}

int TextWidth(HDC dc, std::wstring_view text) {
    SIZE sz{};
    if (text.empty()) return 0;
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
    return sz.cx;
}

HFONT FontFor(HFONT own, HWND parent) { return own ? own : lists::DefaultFont(parent); }

void PlaceBar(HWND bar, int height, bool bottomByDefault) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(bar, GWL_STYLE));
    RECT wr;
    GetWindowRect(bar, &wr);
    if (style & CCS_NOPARENTALIGN) {
        if (!(style & CCS_NORESIZE) && wr.bottom - wr.top != height)
            SetWindowPos(bar, nullptr, 0, 0, wr.right - wr.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    HWND parent = GetParent(bar);
    if (!parent) return;
    RECT pc;
    GetClientRect(parent, &pc);
    // CCS_TOP is 1 and CCS_BOTTOM 3, so the two bits are compared as a whole; testing a single bit
    // would mix them up.
    const DWORD where = style & (CCS_TOP | CCS_BOTTOM);
    const bool bottom = where == CCS_BOTTOM || (bottomByDefault && where != CCS_TOP);
    const int h = (style & CCS_NORESIZE) ? static_cast<int>(wr.bottom - wr.top) : height;
    // In a parent 300 high, a bottom bar of height 24 goes to y 276.
    const int y = bottom ? static_cast<int>(pc.bottom) - h : 0;
    SetWindowPos(bar, nullptr, 0, y, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The old window is returned, not destroyed, so the caller decides its fate. The new one doesn't
// have the tool yet, hence the reset.
HWND TrackingTip::Adopt(HWND tip) {
    HWND old = tip_;
    tip_ = tip;
    toolAdded_ = false;
    return old;
}

void TrackingTip::Show(HWND owner, const std::wstring& text, POINT screen) {
    if (!tip_) {
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                               owner, nullptr, nullptr, nullptr);
        if (!tip_) return;
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = owner;
    ti.lpszText = const_cast<LPWSTR>(text.c_str());
    if (!toolAdded_) {
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        toolAdded_ = true;
    }
    // The tool is added only once, so later texts reach the tip through this message.
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

void TrackingTip::Hide(HWND owner) {
    if (!tip_ || !toolAdded_) return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner;
    SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

void TrackingTip::Destroy() {
    // The tip may already be gone, since destroying an owner window also destroys the popups it
    // owns.
    if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
    tip_ = nullptr;
    toolAdded_ = false;
}

}  // namespace kdx::ui::cc
