#pragma once
// What the common controls share: WM_NOTIFY to the parent with the header
// filled in, the custom-draw stages, text copied into callers' buffers, and
// measuring text.
#include <string>
#include <string_view>

#include "platform/ui/commctrl.h"

namespace kdx::ui::cc {

// Sends WM_NOTIFY (wParam = the control's id) to `to`, by default the
// control's parent, after filling the record's header. The receiver may
// destroy the control: callers that touch their state afterwards check
// IsWindow first.
LRESULT Notify(HWND control, UINT code, NMHDR* hdr, HWND to = nullptr);
// The same with a bare header.
LRESULT NotifyCode(HWND control, UINT code, HWND to = nullptr);

// One NM_CUSTOMDRAW stage: fills the header part of `cd` (which may be a
// larger record starting with NMCUSTOMDRAW) and answers the parent's CDRF_ flags.
LRESULT CustomDraw(HWND control, NMCUSTOMDRAW* cd, DWORD stage, HDC dc, const RECT& rc, DWORD_PTR item, UINT state,
                   LPARAM itemParam);

// Copies text into a caller's buffer of `room` characters (terminator
// included), cutting it; nothing for a null buffer or no room.
void CopyText(std::wstring_view text, LPWSTR out, int room);
// A caller's text, read up to its terminator; empty for null and for
// LPSTR_TEXTCALLBACKW.
std::wstring TextFrom(LPCWSTR text);

// Width of text in the DC's font.
int TextWidth(HDC dc, std::wstring_view text);

// The font a control draws with: its own (WM_SETFONT), else its parent's,
// else the GUI font.
HFONT FontFor(HFONT own, HWND parent);

// The bar controls' own placement (CCS_ styles): along the top or bottom of
// the parent's client area, its full width, `height` high; nothing with
// CCS_NOPARENTALIGN (only the height changes unless CCS_NORESIZE). Status
// bars sit at the bottom unless CCS_TOP, the others at the top unless CCS_BOTTOM.
void PlaceBar(HWND bar, int height, bool bottomByDefault = false);

// A tool tip shown where and while its owner says (the list and tree views'
// info tips): one tracking tool of a "tooltips_class32" window made on first
// use and destroyed with the object's Destroy (the owner's WM_NCDESTROY).
class TrackingTip {
public:
    HWND Window() const { return tip_; }
    // Takes another tip window (TTM_SETTOOLTIPS-style); answers the old one.
    HWND Adopt(HWND tip);
    void Show(HWND owner, const std::wstring& text, POINT screen);
    void Hide(HWND owner);
    void Destroy();

private:
    HWND tip_ = nullptr;
    bool toolAdded_ = false;
};

}  // namespace kdx::ui::cc
