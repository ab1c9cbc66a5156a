// "Edit", single-line: typing with the limit, number-only, case and
// password rules; caret, selection by keys and mouse, horizontal scrolling
// to the caret, the clipboard and undo; EN_* notifications and the EM_*
// messages.
//
// Sections: state / geometry / changes / painting / keys and characters /
//           mouse / messages / class
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/ui/controls/builtin_classes.h"
#include "platform/ui/controls/control_util.h"
#include "platform/ui/controls/edit_buffer.h"

namespace kdx::ui {
namespace {

using namespace ctl;

// ---- state ------------------------------------------------------------------------------------
struct EditState {
    // Holds the text, caret, selection, limit and undo. The other fields only describe how it is
    // shown, so code that changes the buffer must follow with Changed or SelectionMoved to bring
    // scroll, caret and screen back in step.
    EditBuffer buf;
    // Null until WM_SETFONT; FontOr then supplies a fallback. Only the handle is kept, and nothing
    // here deletes it.
    HFONT font = nullptr;
    // Used only while ES_PASSWORD is set; a zero here shows the plain text even then.
    wchar_t password = L'*';
    // Raised by Changed, and lowered by WM_SETTEXT or EM_SETMODIFY.
    bool modified = false;
    bool focused = false;
    bool tracking = false; // selecting with the mouse
    int scroll = 0;        // pixels of text scrolled out at the left
};

constexpr int kMargin = 2;

// Read anew at each use rather than cached, so a style changed from outside or by SetStyleBit
// takes effect at once.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

// What is drawn: the text, or one password character per character.
std::wstring Shown(HWND h, const EditState& s) {
    // One mask character for each real one keeps both strings equally long, so caret and selection
    // indexes into the buffer also fit the measured layout of what is shown.
    if ((StyleOf(h) & ES_PASSWORD) && s.password) return std::wstring(s.buf.text().size(), s.password);
    return s.buf.text();
}

// ---- geometry ------------------------------------------------------------------------------------
// Pixel offsets of every character boundary of the shown text (text is set
// without kerning, so a prefix is as wide as its characters).
struct Layout {
    // Holds one entry more than there are characters, so even empty text has x[0] = 0 and the
    // caret index can always be looked up.
    std::vector<int> x;  // x[i]: left edge of character i; x[n]: the end
    int lineHeight = 0;
    int origin = 0;      // client x of the text's start
    int top = 0;
    RECT area{};         // the formatting rectangle
};

// Builds the layout from scratch on each call by adding up single character widths: three
// characters of 7 pixels give x = {0, 7, 14, 21}. Nothing is cached, so a layout is out of date as
// soon as text, font, scroll or size changes.
Layout Measure(HWND h, const EditState& s) {
    Layout l;
    const std::wstring shown = Shown(h, s);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    l.lineHeight = tm.tmHeight;
    l.x.reserve(shown.size() + 1);
    l.x.push_back(0);
    int at = 0;
    for (wchar_t c : shown) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, &c, 1, &sz);
        at += sz.cx;
        l.x.push_back(at);
    }
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    RECT client;
    GetClientRect(h, &client);
    // The max keeps the rectangle from turning inside out when the window is narrower than both
    // margins; its width is then 0.
    l.area = RECT{kMargin, 0, std::max<LONG>(kMargin, client.right - kMargin), client.bottom};
    // Centres the line: a client height of 24 and a line of 16 give top 4. A line taller than the
    // window starts at 0, so its bottom is cut rather than its top.
    l.top = std::max<int>(0, (client.bottom - l.lineHeight) / 2);
    const int width = l.area.right - l.area.left;
    const DWORD style = StyleOf(h);
    int align = 0;
    // Alignment applies only while the text fits. With a width of 100 and text of 40, centring
    // shifts by 30 and right alignment by 60; longer text starts at the left edge and is
    // positioned by scroll alone.
    if (at < width) {
        if (style & ES_CENTER) align = (width - at) / 2;
        else if (style & ES_RIGHT) align = width - at;
    }
    // Goes negative once text is scrolled out: margin 2, no alignment and scroll 10 give -8.
    l.origin = l.area.left + align - s.scroll;
    return l;
}

// Finds the boundary nearest to a point by comparing with each character's middle. With x = {0, 8,
// 16}, offset 3 gives 0, 4 gives 1 and 12 gives 2. Points left of the text give 0, and points
// beyond it give the end.
size_t CharAt(const Layout& l, int clientX) {
    const int x = clientX - l.origin;
    for (size_t i = 0; i + 1 < l.x.size(); ++i)
        if (x < (l.x[i] + l.x[i + 1]) / 2) return i;
    return l.x.size() - 1;
}

// Keeps the caret inside the formatting rectangle (ES_AUTOHSCROLL moves by
// a quarter of the width at a time, as the original does).
void ScrollToCaret(HWND h, EditState& s) {
    // Measured with the old scroll, which does no harm since only widths and boundaries are used
    // below, not origin.
    Layout l = Measure(h, s);
    const int width = l.area.right - l.area.left;
    const int total = l.x.back();
    const int caret = l.x[s.buf.caret()];
    int scroll = s.scroll;
    // Text that fits is never scrolled. Otherwise, with width 100 and total 300, a caret at 150
    // and scroll 0 moves scroll to min(201, 75) = 75; going back to a caret at 40 gives 40 - 25 =
    // 15.
    if (total <= width) scroll = 0;
    else if (caret - scroll > width) scroll = std::min(total - width + 1, caret - width + width / 4);
    else if (caret < scroll) scroll = std::max(0, caret - width / 4);
    // Also pulls the text back after a deletion, so no empty space stays at the right: scroll 201
    // with the total shrunk to 250 becomes 151. The extra pixel leaves room for the caret behind
    // the last character.
    scroll = std::clamp(scroll, 0, std::max(0, total - width + 1));
    if (scroll != s.scroll) {
        s.scroll = scroll;
        InvalidateRect(h, nullptr, FALSE);
    }
}

void PlaceCaret(HWND h, EditState& s) {
    // The system caret is shared between windows, so an edit without the focus must not move it.
    if (!s.focused) return;
    // Has to be measured after ScrollToCaret, because origin contains the scroll.
    const Layout l = Measure(h, s);
    SetCaretPos(l.origin + l.x[s.buf.caret()], l.top);
}

// ---- changes -----------------------------------------------------------------------------------------
void Changed(HWND h, EditState& s, bool notify) {
    // The common ending of every text change. Scroll comes before caret placement, which depends
    // on it, and the parent is told last, so a handler that queries the edit finds it already
    // settled.
    s.modified = true;
    ScrollToCaret(h, s);
    InvalidateRect(h, nullptr, FALSE);
    PlaceCaret(h, s);
    if (notify) {
        // EN_UPDATE comes before EN_CHANGE, the order Windows programs expect.
        Notify(h, EN_UPDATE);
        Notify(h, EN_CHANGE);
    }
}

void SelectionMoved(HWND h, EditState& s) {
    // Like Changed, but for caret and selection alone: the modified flag stays as it is and the
    // parent hears nothing. The repaint is unconditional because the highlight can change without
    // any scrolling.
    ScrollToCaret(h, s);
    InvalidateRect(h, nullptr, FALSE);
    PlaceCaret(h, s);
}

std::wstring Cased(HWND h, std::wstring t) {
    // Upper case wins if both styles are set. Characters are mapped one by one, so the length
    // never changes.
    const DWORD style = StyleOf(h);
    if (style & ES_UPPERCASE)
        for (auto& c : t) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    else if (style & ES_LOWERCASE)
        for (auto& c : t) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return t;
}

// A user's insertion: case rules, one line, the limit, and (without
// ES_AUTOHSCROLL) the visible width.
void UserInsert(HWND h, EditState& s, std::wstring t) {
    t = Cased(h, std::move(t));
    // Keeps only what precedes the first line break: "ab\r\ncd" becomes "ab".
    const size_t cut = t.find_first_of(L"\r\n");
    if (cut != std::wstring::npos) t.resize(cut);
    // A copy of the whole buffer, so a refused insertion can restore text, caret and selection
    // together.
    const EditBuffer before = s.buf;
    const bool whole = s.buf.replaceSelection(t, true);
    // Without ES_AUTOHSCROLL the text may not outgrow the formatting rectangle. The width is known
    // only after inserting, so the insertion is made, measured and taken back if too wide; the
    // parent gets EN_MAXTEXT but no EN_CHANGE.
    if (!(StyleOf(h) & ES_AUTOHSCROLL)) {
        const Layout l = Measure(h, s);
        if (l.x.back() > l.area.right - l.area.left) {
            s.buf = before;
            Notify(h, EN_MAXTEXT);
            return;
        }
    }
    // Typing "a" over a selected "a" leaves the text equal, so only the selection is refreshed and
    // no change is reported.
    if (s.buf.text() != before.text()) Changed(h, s, true);
    else SelectionMoved(h, s);
    // The limit may have let only part of the text in; that part stays, and the parent hears of
    // the limit after the change itself.
    if (!whole) Notify(h, EN_MAXTEXT);
}

// Checked by the user's ways of editing (keys, clipboard, undo). WM_SETTEXT and EM_REPLACESEL do
// not ask, so the program can still change a read-only edit.
bool ReadOnly(HWND h) { return (StyleOf(h) & ES_READONLY) != 0; }

void Copy(HWND h, const EditState& s) {
    // Password text never reaches the clipboard, neither the real characters nor the mask.
    if (!s.buf.hasSelection() || (StyleOf(h) & ES_PASSWORD)) return;
    const std::wstring part = s.buf.text().substr(s.buf.selStart(), s.buf.selEnd() - s.buf.selStart());
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    // The clipboard takes movable memory, and CF_UNICODETEXT must end in a NUL, hence one
    // character more: "abc" needs room for four.
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(wchar_t))) {
        if (auto* p = static_cast<wchar_t*>(GlobalLock(mem))) {
            std::copy(part.begin(), part.end(), p);
            p[part.size()] = 0;
            GlobalUnlock(mem);
            // On success the system owns the block, so it must not be freed here afterwards; the
            // other branch frees it because it was never handed over.
            SetClipboardData(CF_UNICODETEXT, mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

void Paste(HWND h, EditState& s) {
    // Read-only is tested first, so the clipboard is not opened and left open by an early return.
    if (ReadOnly(h) || !OpenClipboard(h)) return;
    std::wstring text;
    if (auto mem = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT))) {
        // Bounds the search for the NUL by the block's size, so data that lacks its terminator is
        // not read past the end.
        const size_t max = GlobalSize(mem) / sizeof(wchar_t);
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(mem))) {
            size_t n = 0;
            while (n < max && p[n]) ++n;
            text.assign(p, n);
            GlobalUnlock(mem);
        }
    }
    // Closed before the insertion, whose notifications run the parent's code, which may want the
    // clipboard itself.
    CloseClipboard();
    if (!text.empty()) UserInsert(h, s, text);
}

void Cut(HWND h, EditState& s) {
    if (ReadOnly(h) || !s.buf.hasSelection()) return;
    Copy(h, s);
    // Copy put nothing on the clipboard for a password edit, so deleting the selection now would
    // lose it.
    if (StyleOf(h) & ES_PASSWORD) return;
    s.buf.replaceSelection(L"", true);
    Changed(h, s, true);
}

void Undo(HWND h, EditState& s) {
    // The buffer's undo runs only if the edit is writable, and false from it means nothing was
    // undone, hence no notification.
    if (ReadOnly(h) || !s.buf.undo()) return;
    Changed(h, s, true);
}

// ---- painting ------------------------------------------------------------------------------------------
void Paint(HWND h, EditState& s) {
    BufferedPaint p(h);
    HDC dc = p.dc();
    const bool enabled = IsWindowEnabled(h);
    const bool readOnly = ReadOnly(h);
    // A read-only or disabled edit is coloured as a static.
    HBRUSH bg = ControlBrush(h, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, nullptr);
    // Comes after the brush was asked for, since the parent may set a text colour while answering;
    // grey must win in a disabled edit.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Covers the whole client area, margins included, which is why WM_ERASEBKGND has nothing to
    // do.
    FillRect(dc, &p.client(), bg);
    const Layout l = Measure(h, s);
    const std::wstring shown = Shown(h, s);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    // Set after the fill, so the margins get the background while scrolled text is kept out of
    // them.
    IntersectClipRect(dc, l.area.left, 0, l.area.right, p.client().bottom);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, l.origin, l.top, shown.c_str(), static_cast<int>(shown.size()));
    // The highlight disappears with the focus unless ES_NOHIDESEL is set; the selection itself
    // remains in the buffer.
    const bool showSel = s.buf.hasSelection() && (s.focused || (StyleOf(h) & ES_NOHIDESEL));
    if (showSel) {
        const size_t a = s.buf.selStart(), b = s.buf.selEnd();
        // The selected part is drawn a second time over the normal text: for a = 2 and b = 5, the
        // bar runs from x[2] to x[5] and three characters starting at index 2 are redrawn. They
        // land exactly on the first ones because widths are added per character.
        RECT sel{l.origin + l.x[a], l.top, l.origin + l.x[b], l.top + l.lineHeight};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(dc, sel.left, l.top, shown.c_str() + a, static_cast<int>(b - a));
    }
    // Puts the earlier font back while the buffered context still exists; p finishes the painting
    // when it goes out of scope.
    SelectObject(dc, old);
}

// ---- keys and characters -----------------------------------------------------------------------------
bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

void KeyDown(HWND h, EditState& s, UINT vk) {
    const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
    EditBuffer& b = s.buf;
    switch (vk) {
    case VK_LEFT:
    case VK_UP:
        // A plain arrow with a selection only collapses it, to the start here and to the end for
        // Right. Otherwise the caret goes one character or, with Ctrl, one word, and Shift extends
        // the selection. At 0 it stays put, since an unsigned 0 - 1 would wrap.
        if (!shift && b.hasSelection() && !ctrl) b.moveCaret(b.selStart(), false);
        else b.moveCaret(ctrl ? b.wordLeft(b.caret()) : (b.caret() ? b.caret() - 1 : 0), shift);
        SelectionMoved(h, s);
        return;
    case VK_RIGHT:
    case VK_DOWN:
        if (!shift && b.hasSelection() && !ctrl) b.moveCaret(b.selEnd(), false);
        else b.moveCaret(ctrl ? b.wordRight(b.caret()) : b.caret() + 1, shift);
        SelectionMoved(h, s);
        return;
    case VK_HOME: b.moveCaret(0, shift); SelectionMoved(h, s); return;
    case VK_END: b.moveCaret(b.text().size(), shift); SelectionMoved(h, s); return;
    case VK_DELETE:
        if (ReadOnly(h)) return;
        // Shift+Delete, Ctrl+Insert and Shift+Insert are the older keys for cut, copy and paste,
        // and share the code of the Ctrl letters in Char.
        if (shift) Cut(h, s);
        else if (b.deleteForward()) Changed(h, s, true);
        return;
    case VK_INSERT:
        if (ctrl) Copy(h, s);
        else if (shift) Paste(h, s);
        return;
    default: return;
    }
}

void Char(HWND h, EditState& s, wchar_t c) {
    // Ctrl with a letter arrives as the letter's place in the alphabet: V is the 22nd, so 0x16.
    // These cases must precede the test below that drops control characters.
    switch (c) {
    case 1: s.buf.select(0, s.buf.text().size()); SelectionMoved(h, s); return; // Ctrl+A
    case 3: Copy(h, s); return;                                                 // Ctrl+C
    case 0x16: Paste(h, s); return;                                             // Ctrl+V
    case 0x18: Cut(h, s); return;                                               // Ctrl+X
    case 0x1A: Undo(h, s); return;                                              // Ctrl+Z
    case 8:
        if (!ReadOnly(h) && s.buf.deleteBack()) Changed(h, s, true);
        return;
    default: break;
    }
    // Drops what is left of the control characters, such as Tab, Enter and Escape, so they never
    // become text.
    if (c < 0x20 || c == 0x7F || ReadOnly(h)) return;
    // A number-only edit refuses other characters (the system's beep is silent here).
    if ((StyleOf(h) & ES_NUMBER) && (c < L'0' || c > L'9')) return;
    UserInsert(h, s, std::wstring(1, c));
}

// ---- mouse ---------------------------------------------------------------------------------------------
void MouseDown(HWND h, EditState& s, LPARAM l, bool dbl) {
    // SetFocus sends WM_SETFOCUS before it returns, so focused is already true when SelectionMoved
    // places the caret further down.
    if (GetFocus() != h) SetFocus(h);
    const Layout lay = Measure(h, s);
    const size_t at = CharAt(lay, GET_X_LPARAM(l));
    // A double click selects the word and starts no drag, so later mouse moves leave that
    // selection alone.
    if (dbl) {
        size_t a = 0, e = 0;
        s.buf.wordAt(at, &a, &e);
        s.buf.select(a, e);
    } else {
        s.buf.moveCaret(at, Down(VK_SHIFT));
        s.tracking = true;
        // Keeps mouse moves coming while the pointer is outside the window; WM_LBUTTONUP gives the
        // capture back.
        SetCapture(h);
    }
    SelectionMoved(h, s);
}

void MouseMove(HWND h, EditState& s, LPARAM l) {
    if (!s.tracking) return;
    const size_t at = CharAt(Measure(h, s), GET_X_LPARAM(l));
    // Most moves stay within one character, and skipping them saves a repaint each time.
    if (at == s.buf.caret()) return;
    s.buf.moveCaret(at, true);
    SelectionMoved(h, s);
}

// ---- messages ---------------------------------------------------------------------------------------
LRESULT SetSel(HWND h, EditState& s, WPARAM w, LPARAM l) {
    // Narrowed to int first, so that -1 is recognised even if it arrives as 0xFFFFFFFF in a 64-bit
    // parameter.
    const auto start = static_cast<long long>(static_cast<int>(w));
    const auto end = static_cast<long long>(static_cast<int>(l));
    const size_t n = s.buf.text().size();
    // A start of -1 drops the selection and leaves the caret where it is. Otherwise a negative end
    // means the end of the text, so 0 and -1 select everything.
    if (start < 0) s.buf.moveCaret(s.buf.caret(), false);
    else s.buf.select(static_cast<size_t>(start), end < 0 ? n : static_cast<size_t>(end));
    SelectionMoved(h, s);
    return 0;
}

LRESULT GetSel(const EditState& s, WPARAM w, LPARAM l) {
    const auto a = static_cast<DWORD>(s.buf.selStart()), b = static_cast<DWORD>(s.buf.selEnd());
    // Both pointers are optional. They carry full values, while the packed answer has 16 bits for
    // each: a position of 70000 is returned there as 65535.
    if (auto* p = reinterpret_cast<DWORD*>(w)) *p = a;
    if (auto* p = reinterpret_cast<DWORD*>(l)) *p = b;
    return MAKELRESULT(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF)));
}

void SetStyleBit(HWND h, DWORD bit, bool on) {
    const DWORD style = StyleOf(h);
    const DWORD want = on ? (style | bit) : (style & ~bit);
    // Written only when the bit really changes, which spares needless style change messages.
    if (want != style) SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(want));
}

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // State is created with the first message that needs it. The initial text goes straight into
    // the buffer, so the parent gets no EN_CHANGE for it and modified stays false.
    if (m == WM_NCCREATE) {
        auto* s = MakeState<EditState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->buf.setText(Cased(h, cs->lpszName));
        return DefWindowProcW(h, m, w, l);
    }
    auto* s = StateOf<EditState>(h);
    // Messages that arrive without a state, such as those before WM_NCCREATE, get the default
    // treatment.
    if (!s) return DefWindowProcW(h, m, w, l);
    switch (m) {
    // s is gone after FreeState, so only the window handle may be used from here on.
    case WM_NCDESTROY: FreeState<EditState>(h); return DefWindowProcW(h, m, w, l);
    // Inside a dialog this keeps arrows and characters for the edit instead of dialog navigation,
    // and marks it as a control that understands EM_SETSEL.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_SIZE: ScrollToCaret(h, *s); PlaceCaret(h, *s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(w);
        // The caret's height follows the font, so it is created again; a new caret starts hidden
        // and has to be shown.
        if (s->focused) {
            CreateCaret(h, nullptr, 1, Measure(h, *s).lineHeight);
            ShowCaret(h);
        }
        ScrollToCaret(h, *s);
        PlaceCaret(h, *s);
        if (LOWORD(l)) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        const auto* t = reinterpret_cast<LPCWSTR>(l);
        s->buf.setText(Cased(h, t && !IS_INTRESOURCE(t) ? t : L""));
        s->scroll = 0;
        s->modified = false;
        Changed(h, *s, true);
        // Lowered again because Changed raised it: text set by the program does not count as the
        // user's edit.
        s->modified = false;
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<wchar_t*>(l);
        // A size of 0 must leave here, as w - 1 below would wrap to a huge count. With w = 5,
        // "abcdefg" yields "abcd" and a NUL, and the answer is 4.
        if (!out || w == 0) return 0;
        const size_t n = std::min<size_t>(s->buf.text().size(), w - 1);
        std::copy_n(s->buf.text().data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->buf.text().size());
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
        // Set before PlaceCaret, which does nothing for an edit without the focus.
        s->focused = true;
        CreateCaret(h, nullptr, 1, Measure(h, *s).lineHeight);
        PlaceCaret(h, *s);
        ShowCaret(h);
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Ends a drag in progress, so moves that arrive later no longer extend the selection.
        s->tracking = false;
        DestroyCaret();
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: KeyDown(h, *s, static_cast<UINT>(w)); return 0;
    case WM_CHAR: Char(h, *s, static_cast<wchar_t>(w)); return 0;
    case WM_LBUTTONDOWN: MouseDown(h, *s, l, false); return 0;
    case WM_LBUTTONDBLCLK: MouseDown(h, *s, l, true); return 0;
    case WM_MOUSEMOVE: MouseMove(h, *s, l); return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            // Cleared before the release, because ReleaseCapture itself sends WM_CAPTURECHANGED
            // back into this procedure.
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
            return TRUE;
        }
        return DefWindowProcW(h, m, w, l);
    case WM_COPY: Copy(h, *s); return 0;
    case WM_CUT: Cut(h, *s); return 0;
    case WM_PASTE: Paste(h, *s); return 0;
    case WM_CLEAR:
        if (!ReadOnly(h) && s->buf.hasSelection()) {
            s->buf.replaceSelection(L"", true);
            Changed(h, *s, true);
        }
        return 0;
    case WM_UNDO:
    case EM_UNDO: Undo(h, *s); return s->buf.canUndo();
    case EM_CANUNDO: return s->buf.canUndo();
    case EM_EMPTYUNDOBUFFER: s->buf.clearUndo(); return 0;
    case EM_GETSEL: return GetSel(*s, w, l);
    case EM_SETSEL: return SetSel(h, *s, w, l);
    case EM_REPLACESEL: {
        const auto* t = reinterpret_cast<LPCWSTR>(l);
        // Applies case rules and the limit but not UserInsert's width check, and can be undone
        // only if wParam asks for it.
        const bool whole = s->buf.replaceSelection(Cased(h, t ? t : L""), w != 0);
        Changed(h, *s, true);
        if (!whole) Notify(h, EN_MAXTEXT);
        return 0;
    }
    case EM_LIMITTEXT: s->buf.setLimit(static_cast<size_t>(w)); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->buf.limit());
    case EM_SETREADONLY:
        SetStyleBit(h, ES_READONLY, w != 0);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // A zero character also removes ES_PASSWORD and so reveals the text. Every width may
        // change with the mask, hence scrolling starts again from 0.
        s->password = static_cast<wchar_t>(w);
        SetStyleBit(h, ES_PASSWORD, w != 0);
        s->scroll = 0;
        ScrollToCaret(h, *s);
        PlaceCaret(h, *s);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case EM_GETPASSWORDCHAR: return (StyleOf(h) & ES_PASSWORD) ? s->password : 0;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = w != 0; return 0;
    case EM_GETLINECOUNT: return 1;
    // There is one line, so 0 and -1 (the caret's line) start at 0, and any later line gives -1.
    case EM_LINEINDEX: return (static_cast<int>(w) <= 0) ? 0 : -1;
    case EM_LINELENGTH: return static_cast<LRESULT>(s->buf.text().size());
    case EM_LINEFROMCHAR: return 0;
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_GETLINE: {
        // The first WORD of the buffer holds its size in characters.
        auto* out = reinterpret_cast<wchar_t*>(l);
        if (!out || w != 0) return 0;
        // The size has to be read before the copy overwrites it. No NUL is added: a size of 3 with
        // "hello" stores "hel" and answers 3.
        const size_t room = *reinterpret_cast<const WORD*>(out);
        const size_t n = std::min(room, s->buf.text().size());
        std::copy_n(s->buf.text().data(), n, out);
        return static_cast<LRESULT>(n);
    }
    case EM_SCROLLCARET: ScrollToCaret(h, *s); PlaceCaret(h, *s); return TRUE;
    case EM_POSFROMCHAR: {
        const Layout lay = Measure(h, *s);
        // An index past the text answers the position of its end.
        const size_t i = std::min<size_t>(static_cast<size_t>(w), lay.x.size() - 1);
        // Scrolled-out characters have a negative x, so the caller must read the low word as
        // signed: -8 is packed as 0xFFF8.
        return MAKELRESULT(static_cast<WORD>(lay.origin + lay.x[i]), static_cast<WORD>(lay.top));
    }
    // Only x matters with a single line; y is ignored.
    case EM_CHARFROMPOS: return static_cast<LRESULT>(CharAt(Measure(h, *s), GET_X_LPARAM(l)));
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- class -----------------------------------------------------------------------------------
void RegisterEdit() { RegisterBuiltinWindowClass(WC_EDITW, EditProc, CS_DBLCLKS | CS_PARENTDC, kStateExtra, nullptr); }

} // namespace
} // namespace kdx::ui

// Stands outside the namespaces, so the registering function needs its qualified name; the unnamed
// namespace around it is still reachable from within this source.
KDX_BUILTIN_CLASS(Edit, WC_EDITW, kdx::ui::RegisterEdit);
