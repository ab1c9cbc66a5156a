// "msctls_statusbar32": a bar along the bottom of its parent with parts of
// text (SB_SETPARTS gives their right edges, -1 reaching the end), drawn
// sunken (or flat, raised, or by the parent with SBT_OWNERDRAW), an optional
// size grip, and a simple mode with one text. The bar places itself again
// when its parent forwards WM_SIZE to it, as frames do.
//
// Sections: state / geometry / painting / window procedure
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

// ---- state ----------------------------------------------------------------------------------------
constexpr int kMaxParts = 256;
// Side of the square corner kept for the size grip. PartRect, DrawGrip and the hit test share it,
// so that text, drawing and mouse agree.
constexpr int kGrip = 14;

// One field of the bar. kind holds the drawing bits from the high byte of SB_SETTEXTW's w. data is
// the program's value for an owner-drawn part, whose text is empty.
struct Part {
    int right = -1;
    std::wstring text;
    std::wstring tip;
    WPARAM kind = 0;  // SBT_ bits
    LPARAM data = 0;  // SBT_OWNERDRAW
    // Stored as given and not destroyed by the bar; it must stay alive while it is shown.
    HICON icon = nullptr;
};

struct Status {
    HWND hwnd = nullptr;
    // Never empty: it starts with one part and SB_SETPARTS refuses 0. The window text is that of
    // parts[0], which the code uses without a check.
    std::vector<Part> parts = std::vector<Part>(1);
    // Kept beside the parts, so switching simple mode on and off loses neither text.
    Part simple;
    bool simpleMode = false;
    int minHeight = 0;
    COLORREF back = CLR_DEFAULT;
    HFONT font = nullptr;
    bool placing = false;
};

Status* Get(HWND h) { return ctl::StateOf<Status>(h); }

// Room for the font plus 8 pixels, or the minimum from SB_SETMINHEIGHT if that is larger. A font
// 16 high gives 24, but 30 with a minimum of 30.
int Height(const Status& s) {
    return std::max(s.minHeight, lists::FontHeight(cc::FontFor(s.font, GetParent(s.hwnd))) + 8);
}

bool Grip(const Status& s) { return (GetWindowLongPtrW(s.hwnd, GWL_STYLE) & SBARS_SIZEGRIP) != 0; }

// ---- geometry ---------------------------------------------------------------------------------------
RECT PartRect(const Status& s, int i) {
    RECT c;
    GetClientRect(s.hwnd, &c);
    const int end = c.right - (Grip(s) ? kGrip : 0);
    if (s.simpleMode) return RECT{0, 2, end, c.bottom};
    const int left = i == 0 ? 0 : s.parts[static_cast<size_t>(i - 1)].right + 2;
    int right = s.parts[static_cast<size_t>(i)].right;
    if (right < 0 || right > end) right = end;
    // A part that begins past the end would have its left beyond its right. Taking the smaller
    // value makes it empty, and Paint then skips it.
    return RECT{std::min(left, right), 2, right, c.bottom};
}

// ---- painting -------------------------------------------------------------------------------------------
void DrawPart(const Status& s, HDC dc, const Part& p, int index, RECT r) {
    if (p.kind & SBT_POPOUT)
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    else if (!(p.kind & SBT_NOBORDERS))
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&r, -2, -1);
    if (p.kind & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT dis{
            0, static_cast<UINT>(GetDlgCtrlID(s.hwnd)), static_cast<UINT>(index), ODA_DRAWENTIRE, 0, s.hwnd, dc,
            r, static_cast<ULONG_PTR>(p.data)};
        // The parent may select its own font or colours into the DC. Restoring them keeps the
        // parts drawn after this one unaffected.
        const int saved = SaveDC(dc);
        SendMessageW(GetParent(s.hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    if (p.icon) {
        const int size = std::min(16, static_cast<int>(r.bottom - r.top));
        DrawIconEx(dc, r.left, (r.top + r.bottom - size) / 2, p.icon, size, size, 0, nullptr, DI_NORMAL);
        r.left += size + 2;
    }
    // Tabs split the text: after one it is centred, after two right-aligned.
    const std::wstring& text = p.text;
    // For "a", tab, "b", tab, "c", t1 is 1 and t2 is 3, which gives "a" left, "b" centred and "c"
    // right. Without a tab t1 is npos and the whole text is left-aligned. Tabs after the second
    // stay in the right-hand piece.
    const size_t t1 = (p.kind & SBT_NOTABPARSING) ? std::wstring::npos : text.find(L'\t');
    const size_t t2 = t1 == std::wstring::npos ? std::wstring::npos : text.find(L'\t', t1 + 1);
    const std::wstring left = text.substr(0, t1);
    const std::wstring centre = t1 == std::wstring::npos
                                    ? L""
                                    : text.substr(t1 + 1, t2 == std::wstring::npos ? std::wstring::npos : t2 - t1 - 1);
    const std::wstring right = t2 == std::wstring::npos ? L"" : text.substr(t2 + 1);
    const UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    RECT a = r;
    a.left += 2;
    DrawTextW(dc, left.c_str(), -1, &a, f | DT_LEFT);
    DrawTextW(dc, centre.c_str(), -1, &a, f | DT_CENTER);
    DrawTextW(dc, right.c_str(), -1, &a, f | DT_RIGHT);
}

void DrawGrip(HDC dc, const RECT& c) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // Three diagonals of 12, 8 and 4 steps, each going one pixel left and one down and ending on
    // the same row near the bottom, so they nest in the corner.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kGrip - 2 - 4 * k; ++i) {
            const int x = c.right - 2 - i, y = c.bottom - 2 - (kGrip - 3 - 4 * k) + i;
            SetPixel(dc, x, y, shadow);
            SetPixel(dc, x - 1, y + 1, shadow);
            SetPixel(dc, x - 2, y + 2, light);
        }
}

void Paint(Status& s) {
    ctl::BufferedPaint p(s.hwnd);
    HDC dc = p.dc();
    ctl::FillColor(dc, p.client(), s.back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s.back);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(s.font, GetParent(s.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s.simpleMode) {
        DrawPart(s, dc, s.simple, SB_SIMPLEID, PartRect(s, 0));
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i) {
            const RECT r = PartRect(s, static_cast<int>(i));
            // Skips parts that have no width left, for example when the bar is narrower than their
            // edges.
            if (r.right > r.left) DrawPart(s, dc, s.parts[i], static_cast<int>(i), r);
        }
    }
    if (Grip(s)) DrawGrip(dc, p.client());
    SelectObject(dc, old);
}

// ---- window procedure ------------------------------------------------------------------------------------
Part* PartOf(Status& s, WPARAM w) {
    const size_t i = w & 0xFF;
    if (i == SB_SIMPLEID) return &s.simple;
    return i < s.parts.size() ? &s.parts[i] : nullptr;
}

// SB_GETTEXT copies the whole text (its caller asked SB_GETTEXTLENGTH first,
// as the original requires).
LRESULT TextOut(const Part& p, LPWSTR out) {
    // Writes the text and its terminator, so the buffer needs room for the length plus one. With a
    // null buffer only the length and kind are answered, which is how SB_GETTEXTLENGTHW uses it.
    // Five characters with SBT_POPOUT give 0x02000005.
    if (out) std::wmemcpy(out, p.text.c_str(), p.text.size() + 1);
    return MAKELRESULT(static_cast<WORD>(p.text.size()), static_cast<WORD>(p.kind & 0xFF00));
}

void MouseNote(Status& s, UINT code, LPARAM l) {
    NMMOUSE nm{};
    nm.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // Stays -1 when the mouse is on no part, such as in the gap between two parts or over the
    // grip.
    nm.dwItemSpec = static_cast<DWORD_PTR>(-1);
    for (size_t i = 0; i < s.parts.size(); ++i) {
        const RECT r = PartRect(s, static_cast<int>(i));
        // In simple mode PartRect gives the same rectangle for each i, so a hit reports
        // SB_SIMPLEID.
        if (PtInRect(&r, nm.pt)) nm.dwItemSpec = s.simpleMode ? SB_SIMPLEID : i;
    }
    cc::Notify(s.hwnd, code, &nm.hdr);
}

LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        ctl::MakeState<Status>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Status* s = Get(h);
    if (!s) return DefWindowProcW(h, m, w, l);
    switch (m) {
    case WM_NCDESTROY: ctl::FreeState<Status>(h); return DefWindowProcW(h, m, w, l);
    case WM_CREATE:
        // The window title becomes the text of the first part. PlaceBar follows because the
        // creator's position and size do not count for a bar that places itself.
        if (const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l); cs && cs->lpszName)
            s->parts[0].text = cc::TextFrom(cs->lpszName);
        cc::PlaceBar(h, Height(*s), true);
        return 0;
    case WM_SIZE:
        // The parent forwards its own WM_SIZE; the bar places itself (which
        // sizes it again: that second WM_SIZE only repaints).
        if (!s->placing) {
            s->placing = true;
            cc::PlaceBar(h, Height(*s), true);
            s->placing = false;
        }
        // Needed even if the bar kept its height, since parts reaching the end move with the
        // width.
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(w);
        // The height follows the font, so the bar is placed again before any repaint.
        cc::PlaceBar(h, Height(*s), true);
        if (LOWORD(static_cast<DWORD>(l))) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
        s->parts[0].text = cc::TextFrom(reinterpret_cast<LPCWSTR>(l));
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case WM_GETTEXT:
        cc::CopyText(s->parts[0].text, reinterpret_cast<LPWSTR>(l), static_cast<int>(w));
        // The count without the terminator, limited by the buffer: ten characters into a buffer of
        // 6 answer 5, and a buffer of 0 answers 0.
        return static_cast<LRESULT>(std::min<size_t>(s->parts[0].text.size(), w ? w - 1 : 0));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->parts[0].text.size());
    case WM_NCHITTEST: {
        if (Grip(*s)) {
            // The message carries screen coordinates, which are negative on a monitor left of or
            // above the primary one; these macros keep the sign.
            POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            ScreenToClient(h, &pt);
            RECT c;
            GetClientRect(h, &c);
            // Answering HTBOTTOMRIGHT makes the corner act as a sizing corner instead of part of
            // the client area.
            if (pt.x >= c.right - kGrip && pt.y >= c.bottom - kGrip) return HTBOTTOMRIGHT;
        }
        return DefWindowProcW(h, m, w, l);
    }
    case WM_LBUTTONUP: MouseNote(*s, NM_CLICK, l); return 0;
    case WM_LBUTTONDBLCLK: MouseNote(*s, NM_DBLCLK, l); return 0;
    case WM_RBUTTONUP: MouseNote(*s, NM_RCLICK, l); return 0;
    case SB_SETPARTS: {
        const auto* edges = reinterpret_cast<const int*>(l);
        if (!edges || w == 0 || w > static_cast<WPARAM>(kMaxParts)) return FALSE;
        // Parts that remain keep their text, icon and kind; those beyond the new count are lost,
        // and added ones start empty. l must point to w edges.
        s->parts.resize(w);
        for (size_t i = 0; i < w; ++i) s->parts[i].right = edges[i];
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* edges = reinterpret_cast<int*>(l);
        // Copies no more than the caller has room for but answers the full count, so a call with a
        // null array can ask for the size first.
        if (edges)
            for (size_t i = 0; i < std::min<size_t>(w, s->parts.size()); ++i) edges[i] = s->parts[i].right;
        return static_cast<LRESULT>(s->parts.size());
    }
    case SB_SETTEXTW: {
        Part* p = PartOf(*s, w);
        if (!p) return FALSE;
        // With w 0x0201 the text goes to part 1 and its kind becomes 0x0200, SBT_POPOUT. Each call
        // replaces the former kind entirely.
        p->kind = w & 0xFF00;
        if (p->kind & SBT_OWNERDRAW) {
            // For an owner-drawn part l is a value of the program's, not a string. It is stored
            // unread and reaches the parent as itemData.
            p->data = l;
            p->text.clear();
        } else {
            p->text = cc::TextFrom(reinterpret_cast<LPCWSTR>(l));
        }
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETTEXTW: {
        Part* p = PartOf(*s, w);
        if (!p) return 0;
        // An owner-drawn part has no text, so the program gets its own value back and the buffer
        // is not written.
        if (p->kind & SBT_OWNERDRAW) return p->data;
        return TextOut(*p, reinterpret_cast<LPWSTR>(l));
    }
    case SB_GETTEXTLENGTHW: {
        Part* p = PartOf(*s, w);
        return p ? TextOut(*p, nullptr) : 0;
    }
    case SB_SETTIPTEXTW:
        if (Part* p = PartOf(*s, w)) p->tip = cc::TextFrom(reinterpret_cast<LPCWSTR>(l));
        return 0;
    case SB_GETTIPTEXTW: {
        // Here w holds two numbers: the part in the low word and the buffer size in the high word.
        Part* p = PartOf(*s, LOWORD(static_cast<DWORD>(w)));
        if (p) cc::CopyText(p->tip, reinterpret_cast<LPWSTR>(l), HIWORD(static_cast<DWORD>(w)));
        return 0;
    }
    case SB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        // The index is checked only outside simple mode, since PartRect does not use it there.
        if (!r || (!s->simpleMode && w >= s->parts.size())) return FALSE;
        *r = PartRect(*s, static_cast<int>(w));
        return TRUE;
    }
    case SB_GETBORDERS: {
        auto* b = reinterpret_cast<int*>(l);
        if (!b) return FALSE;
        // Left border, top border and gap between parts, the same 0, 2 and 2 that PartRect uses;
        // the two must be changed together.
        b[0] = 0;
        b[1] = 2;
        b[2] = 2;
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        s->minHeight = static_cast<int>(w);
        cc::PlaceBar(h, Height(*s), true);
        return 0;
    case SB_SIMPLE:
        // Repeating the current mode neither repaints nor sends SBN_SIMPLEMODECHANGE.
        if ((w != 0) != s->simpleMode) {
            s->simpleMode = w != 0;
            InvalidateRect(h, nullptr, FALSE);
            cc::NotifyCode(h, SBN_SIMPLEMODECHANGE);
        }
        return 0;
    case SB_ISSIMPLE: return s->simpleMode;
    case SB_SETICON: {
        Part* p = PartOf(*s, w);
        if (!p) return FALSE;
        p->icon = reinterpret_cast<HICON>(l);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETICON: {
        Part* p = PartOf(*s, w);
        return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
    case SB_SETBKCOLOR: {
        // The former value goes back as stored, so CLR_DEFAULT can be answered; setting
        // CLR_DEFAULT returns the bar to the system's button face colour.
        const COLORREF old = s->back;
        s->back = static_cast<COLORREF>(l);
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterStatus() {
    // CS_DBLCLKS lets NM_DBLCLK be sent, and the two redraw styles repaint the whole bar when its
    // size changes.
    RegisterBuiltinWindowClass(STATUSCLASSNAMEW, StatusProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ctl::kStateExtra,
                               nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(StatusBar, STATUSCLASSNAMEW, kdx::ui::RegisterStatus);
