// "ReBarWindow32": bands in rows along the top of the parent, each with a
// gripper, an optional title and a child window (a tool bar, a combo box)
// that the rebar places inside it. RBBS_BREAK starts a new row; a row is as
// tall as its tallest band; the last band of a row takes the rest of the
// width. Bands are not dragged by the user (no program does it).
//
// Sections: state / layout / painting / messages / window procedure
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

// ---- state --------------------------------------------------------------------------------------------
constexpr int kMaxBands = 256;
// Width the gripper takes in a band's header. HeaderWidth and Paint both count with it, so a
// change here moves the drawn header and the child's left edge together.
constexpr int kGripper = 8;

// One band as the program described it through REBARBANDINFOW, plus the place Layout gave it.
// ToBand and FromBand translate between the two forms.
struct Band {
    UINT style = 0;
    COLORREF fore = CLR_DEFAULT, back = CLR_DEFAULT;
    std::wstring text;
    int image = -1;
    HWND child = nullptr;
    // cx is the width asked for, not the width on screen, which is that of rect. A cxHeader of 0
    // means HeaderWidth measures the header from its gripper, title and image.
    UINT cxMin = 0, cyMin = 0, cx = 0, id = 0, cyChild = 0, cyMax = 0, cyIntegral = 0, cxIdeal = 0, cxHeader = 0;
    LPARAM lParam = 0;
    // In client coordinates of the rebar. Layout passes over hidden bands, so theirs keeps its
    // last value until they are shown again.
    RECT rect{};  // placed by Layout
};

// State of one rebar window, made at WM_NCCREATE and freed at WM_NCDESTROY. The order of bands is
// the order on screen, and band indexes in messages are positions in this vector. Child windows,
// image list and font are plain handles that are stored here and not destroyed with a band.
struct Rebar {
    HWND hwnd = nullptr;
    HWND notify = nullptr;
    std::vector<Band> bands;
    HIMAGELIST images = nullptr;
    COLORREF back = CLR_DEFAULT, fore = CLR_DEFAULT;
    HWND tooltip = nullptr;
    HFONT font = nullptr;
    // Result of the last Layout. Relayout compares against it to decide whether the height change
    // is worth a notification.
    int height = 0;
    // Set while Relayout moves the rebar itself, so that the WM_SIZE this causes does not start
    // another Relayout.
    bool placing = false;
};

Rebar* Get(HWND h) { return ctl::StateOf<Rebar>(h); }
DWORD Style(const Rebar& r) { return static_cast<DWORD>(GetWindowLongPtrW(r.hwnd, GWL_STYLE)); }
// RB_SETPARENT can redirect notifications without moving the window in the hierarchy; until it
// does, they go to the real parent.
HWND NotifyTarget(const Rebar& r) { return r.notify ? r.notify : GetParent(r.hwnd); }

// ---- layout ----------------------------------------------------------------------------------------------
int HeaderWidth(const Rebar& r, HDC dc, const Band& b) {
    // A width set by the program wins over measuring, and then title and image do not widen the
    // header.
    if (b.cxHeader) return static_cast<int>(b.cxHeader);
    // The same gripper test as in Paint, written the other way round: NOGRIPPER or FIXEDSIZE
    // removes it unless GRIPPERALWAYS is set. With a gripper and a 16 pixel image the header is 8
    // + 2 + 16 + 4 = 30 wide; with neither gripper, title nor image it is 2.
    int w = (b.style & (RBBS_NOGRIPPER | RBBS_FIXEDSIZE)) && !(b.style & RBBS_GRIPPERALWAYS) ? 2 : kGripper + 2;
    if (!b.text.empty() && !(b.style & RBBS_HIDETITLE)) w += cc::TextWidth(dc, b.text) + 6;
    if (r.images && b.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(r.images, &cx, &cy);
        w += cx + 4;
    }
    return w;
}

// Places the bands and their children; answers the rebar's height.
int Layout(Rebar& r) {
    RECT c;
    GetClientRect(r.hwnd, &c);
    HDC dc = GetDC(r.hwnd);
    // HeaderWidth measures titles with the font selected in this DC, so it must be the one Paint
    // draws with.
    HGDIOBJ old = SelectObject(dc, cc::FontFor(r.font, GetParent(r.hwnd)));
    const bool borders = (Style(r) & RBS_BANDBORDERS) != 0;
    int y = 0;
    size_t i = 0;
    while (i < r.bands.size()) {
        // One row: up to the next break.
        size_t end = i;
        int rowHeight = 0;
        std::vector<size_t> row;
        for (; end < r.bands.size(); ++end) {
            const Band& b = r.bands[end];
            // A hidden band takes no room, and its RBBS_BREAK is not looked at either: the next
            // visible band then stays on the current row.
            if (b.style & RBBS_HIDDEN) continue;
            // The break counts only once the row holds a band. The band that ended the last row is
            // the first of the next one, and without the empty test it would end that row as well
            // and leave it with nothing.
            if (!row.empty() && (b.style & RBBS_BREAK)) break;
            row.push_back(end);
            // The 4 extra pixels leave 2 above and 2 below the tallest child: a child height of 22
            // gives a row of 26.
            rowHeight = std::max(rowHeight, static_cast<int>(std::max(b.cyMin, b.cyChild)) + 4);
        }
        int x = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            Band& b = r.bands[row[k]];
            const int header = HeaderWidth(r, dc, b);
            // The band gets the width it asked for, but no less than its header plus the child's
            // minimum. With cx 0, cxMin 100 and a header of 10 it is 110 wide.
            int width = static_cast<int>(std::max(b.cx, b.cxMin + static_cast<UINT>(header)));
            // The last band is stretched to the client's right edge and never shrunk: starting at
            // x 112 in a client 400 wide it becomes at least 288. A row that needs more than the
            // client runs past its edge.
            if (k + 1 == row.size()) width = std::max(width, static_cast<int>(c.right) - x);
            b.rect = RECT{x, y, x + width, y + rowHeight};
            if (b.child) {
                // cyChild is the child's current height and cyMin its floor; a cyChild of 0 means
                // that only the minimum was given.
                const int ch = std::max<int>(b.cyMin, b.cyChild ? b.cyChild : b.cyMin);
                // The child starts after the header and stops 2 pixels short of the band's end.
                // The width is held at 0 because a cxHeader set by the program can exceed what is
                // left. SWP_SHOWWINDOW also brings back a child that was hidden with its band.
                SetWindowPos(b.child, nullptr, x + header, y + (rowHeight - ch) / 2, std::max(0, width - header - 2),
                             ch, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            }
            x += width + (borders ? 2 : 0);
        }
        if (!row.empty()) y += rowHeight + (borders ? 2 : 0);
        i = end;
        // An empty row means that only hidden bands were left, so nothing more is to be placed.
        if (row.empty()) break;
    }
    // Done apart from the rows, since the loop above passes over hidden bands and would leave
    // their children on screen.
    for (auto& b : r.bands)
        if ((b.style & RBBS_HIDDEN) && b.child) ShowWindow(b.child, SW_HIDE);
    SelectObject(dc, old);
    ReleaseDC(r.hwnd, dc);
    return y;
}

// To be called after any change that can move bands. It lays out, lets PlaceBar fit the window to
// the resulting height, repaints, and reports the height last, when the new state can already be
// queried.
void Relayout(Rebar& r) {
    const int before = r.height;
    r.height = Layout(r);
    // With CCS_NORESIZE the program sizes the rebar, so the first Layout stands and only the bands
    // move. The placing test keeps a nested call from placing the window again.
    if (!r.placing && !(Style(r) & CCS_NORESIZE)) {
        r.placing = true;
        cc::PlaceBar(r.hwnd, r.height);
        r.placing = false;
        // PlaceBar may have changed the client width, on which the last band of a row depends, and
        // WM_SIZE was ignored meanwhile. This second pass uses the final size.
        r.height = Layout(r);
    }
    InvalidateRect(r.hwnd, nullptr, FALSE);
    if (r.height != before) cc::NotifyCode(r.hwnd, RBN_HEIGHTCHANGE, NotifyTarget(r));
}

// ---- painting ------------------------------------------------------------------------------------------
void Paint(Rebar& r) {
    // Paint works from the rectangles Layout stored and moves nothing, so Relayout has to run
    // before a change in the bands shows correctly.
    ctl::BufferedPaint p(r.hwnd);
    HDC dc = p.dc();
    ctl::FillColor(dc, p.client(), r.back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : r.back);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(r.font, GetParent(r.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    for (const Band& b : r.bands) {
        if (b.style & RBBS_HIDDEN) continue;
        RECT br = b.rect;
        if (b.back != CLR_DEFAULT) ctl::FillColor(dc, br, b.back);
        if (Style(r) & RBS_BANDBORDERS) DrawEdge(dc, &br, EDGE_ETCHED, BF_RECT);
        int x = br.left + 2;
        const bool gripper = !(b.style & (RBBS_NOGRIPPER | RBBS_FIXEDSIZE)) || (b.style & RBBS_GRIPPERALWAYS);
        if (gripper) {
            RECT g{x, br.top + 3, x + 3, br.bottom - 3};
            DrawEdge(dc, &g, BDR_RAISEDINNER, BF_RECT);
            // The gripper is 3 pixels wide but x advances by kGripper, which together with the 2
            // pixels at the left matches the 10 that HeaderWidth counts.
            x += kGripper;
        }
        if (r.images && b.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(r.images, &cx, &cy);
            ImageList_Draw(r.images, b.image, dc, x, (br.top + br.bottom - cy) / 2, ILD_TRANSPARENT);
            x += cx + 4;
        }
        if (!b.text.empty() && !(b.style & RBBS_HIDETITLE)) {
            SetTextColor(dc, b.fore != CLR_DEFAULT ? b.fore : GetSysColor(COLOR_BTNTEXT));
            RECT t{x, br.top, br.right, br.bottom};
            DrawTextW(dc, b.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    SelectObject(dc, old);
}

// ---- messages ----------------------------------------------------------------------------------------------
bool SizeOk(const REBARBANDINFOW* in) {
    // Callers built for different versions of the structure pass different sizes. Anything from
    // the V3 layout up to slightly more than the current one is accepted; null is refused.
    return in && in->cbSize >= REBARBANDINFOW_V3_SIZE && in->cbSize <= sizeof(REBARBANDINFOW) + 64;
}
// The child size fields cyChild, cyMaxChild and cyIntegral lie before cxIdeal, so a structure
// reaching that far has them. A shorter V3 one does not, and they must be neither read nor written
// there.
bool HasV6(const REBARBANDINFOW* in) { return in->cbSize >= offsetof(REBARBANDINFOW, cxIdeal); }

// Copies only the fields named in fMask, so RB_SETBANDINFOW can change one property and leave the
// others. A new band starts from the defaults in Band.
void ToBand(Rebar& r, const REBARBANDINFOW& in, Band& b) {
    if (in.fMask & RBBIM_STYLE) b.style = in.fStyle;
    if (in.fMask & RBBIM_COLORS) {
        b.fore = in.clrFore;
        b.back = in.clrBack;
    }
    if (in.fMask & RBBIM_TEXT) b.text = cc::TextFrom(in.lpText);
    if (in.fMask & RBBIM_IMAGE) b.image = in.iImage;
    if (in.fMask & RBBIM_CHILD) {
        // The replaced child is hidden, not destroyed; it remains a window of the program's.
        // Without this it would stay on screen over the new one.
        if (b.child && b.child != in.hwndChild && IsWindow(b.child)) ShowWindow(b.child, SW_HIDE);
        b.child = in.hwndChild;
        // The band's child belongs to the rebar, as the original reparents it.
        if (b.child && GetParent(b.child) != r.hwnd) SetParent(b.child, r.hwnd);
    }
    if (in.fMask & RBBIM_CHILDSIZE) {
        b.cxMin = in.cxMinChild;
        b.cyMin = in.cyMinChild;
        if (HasV6(&in)) {
            b.cyChild = in.cyChild;
            b.cyMax = in.cyMaxChild;
            b.cyIntegral = in.cyIntegral;
        }
    }
    if (in.fMask & RBBIM_SIZE) b.cx = in.cx;
    if (in.fMask & RBBIM_ID) b.id = in.wID;
    if (in.fMask & RBBIM_IDEALSIZE) b.cxIdeal = in.cxIdeal;
    if (in.fMask & RBBIM_LPARAM) b.lParam = in.lParam;
    if (in.fMask & RBBIM_HEADERSIZE) b.cxHeader = in.cxHeader;
}

void FromBand(const Band& b, REBARBANDINFOW& out) {
    if (out.fMask & RBBIM_STYLE) out.fStyle = b.style;
    if (out.fMask & RBBIM_COLORS) {
        out.clrFore = b.fore;
        out.clrBack = b.back;
    }
    if (out.fMask & RBBIM_TEXT) cc::CopyText(b.text, out.lpText, static_cast<int>(out.cch));
    if (out.fMask & RBBIM_IMAGE) out.iImage = b.image;
    if (out.fMask & RBBIM_CHILD) out.hwndChild = b.child;
    if (out.fMask & RBBIM_CHILDSIZE) {
        out.cxMinChild = b.cxMin;
        out.cyMinChild = b.cyMin;
        if (HasV6(&out)) {
            out.cyChild = b.cyChild;
            out.cyMaxChild = b.cyMax;
            out.cyIntegral = b.cyIntegral;
        }
    }
    // Answers the width Layout gave the band, which can be larger than the cx the program asked
    // for.
    if (out.fMask & RBBIM_SIZE) out.cx = static_cast<UINT>(b.rect.right - b.rect.left);
    if (out.fMask & RBBIM_ID) out.wID = b.id;
    if (out.fMask & RBBIM_IDEALSIZE) out.cxIdeal = b.cxIdeal;
    if (out.fMask & RBBIM_LPARAM) out.lParam = b.lParam;
    if (out.fMask & RBBIM_HEADERSIZE) out.cxHeader = b.cxHeader;
}

LRESULT RebarMessage(Rebar& r, UINT m, WPARAM w, LPARAM l) {
    // Many of the messages carry a band index in w. The narrowing turns both a 32-bit and a 64-bit
    // -1 into -1, which is then not valid.
    const int index = static_cast<int>(static_cast<INT_PTR>(w));
    const bool valid = index >= 0 && index < static_cast<int>(r.bands.size());
    switch (m) {
    case RB_INSERTBANDW: {
        const auto* in = reinterpret_cast<const REBARBANDINFOW*>(l);
        if (!SizeOk(in) || r.bands.size() >= static_cast<size_t>(kMaxBands)) return FALSE;
        Band b;
        ToBand(r, *in, b);
        // An index of -1, or one past the end, appends. An index equal to the count does the same
        // by insertion.
        const int at = index < 0 || index > static_cast<int>(r.bands.size()) ? static_cast<int>(r.bands.size()) : index;
        r.bands.insert(r.bands.begin() + at, std::move(b));
        Relayout(r);
        return TRUE;
    }
    case RB_DELETEBAND:
        if (!valid) return FALSE;
        if (HWND child = r.bands[static_cast<size_t>(index)].child; child && IsWindow(child))
            ShowWindow(child, SW_HIDE);
        r.bands.erase(r.bands.begin() + index);
        Relayout(r);
        return TRUE;
    case RB_SETBANDINFOW: {
        const auto* in = reinterpret_cast<const REBARBANDINFOW*>(l);
        if (!SizeOk(in) || !valid) return FALSE;
        ToBand(r, *in, r.bands[static_cast<size_t>(index)]);
        Relayout(r);
        return TRUE;
    }
    case RB_GETBANDINFOW: {
        auto* out = reinterpret_cast<REBARBANDINFOW*>(l);
        if (!SizeOk(out) || !valid) return FALSE;
        FromBand(r.bands[static_cast<size_t>(index)], *out);
        return TRUE;
    }
    case RB_GETBANDCOUNT: return static_cast<LRESULT>(r.bands.size());
    // Counts by the same rule as Layout: hidden bands are ignored and the first visible band opens
    // a row with or without RBBS_BREAK. Three visible bands with a break on the first and third
    // make 2 rows.
    case RB_GETROWCOUNT: {
        int rows = 0;
        bool any = false;
        for (const Band& b : r.bands) {
            if (b.style & RBBS_HIDDEN) continue;
            if (!any || (b.style & RBBS_BREAK)) ++rows;
            any = true;
        }
        return rows;
    }
    case RB_GETROWHEIGHT:
        return valid ? r.bands[static_cast<size_t>(index)].rect.bottom - r.bands[static_cast<size_t>(index)].rect.top
                     : 0;
    case RB_GETBARHEIGHT: return r.height;
    case RB_IDTOINDEX:
        for (size_t i = 0; i < r.bands.size(); ++i)
            if (r.bands[i].id == static_cast<UINT>(w)) return static_cast<LRESULT>(i);
        return -1;
    case RB_GETRECT: {
        auto* out = reinterpret_cast<RECT*>(l);
        if (!out || !valid) return FALSE;
        *out = r.bands[static_cast<size_t>(index)].rect;
        return TRUE;
    }
    case RB_SHOWBAND:
        if (!valid) return FALSE;
        if (l)
            r.bands[static_cast<size_t>(index)].style &= ~RBBS_HIDDEN;
        else
            r.bands[static_cast<size_t>(index)].style |= RBBS_HIDDEN;
        Relayout(r);
        return TRUE;
    case RB_SETBARINFO: {
        const auto* in = reinterpret_cast<const REBARINFO*>(l);
        if (!in || in->cbSize < sizeof(REBARINFO)) return FALSE;
        if (in->fMask & RBIM_IMAGELIST) r.images = in->himl;
        Relayout(r);
        return TRUE;
    }
    case RB_GETBARINFO: {
        auto* out = reinterpret_cast<REBARINFO*>(l);
        if (!out || out->cbSize < sizeof(REBARINFO)) return FALSE;
        if (out->fMask & RBIM_IMAGELIST) out->himl = r.images;
        return TRUE;
    }
    // Returns the stored value, which may be CLR_DEFAULT, so that a program can put it back later.
    // RB_GETBKCOLOR answers the colour really painted instead.
    case RB_SETBKCOLOR: {
        const COLORREF old = r.back;
        r.back = static_cast<COLORREF>(l);
        InvalidateRect(r.hwnd, nullptr, FALSE);
        return old;
    }
    case RB_GETBKCOLOR: return r.back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : r.back;
    case RB_SETPARENT: {
        HWND old = NotifyTarget(r);
        r.notify = reinterpret_cast<HWND>(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case RB_SETTOOLTIPS: r.tooltip = reinterpret_cast<HWND>(w); return 0;
    case RB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(r.tooltip);
    default: return 0;
    }
}

// ---- window procedure ------------------------------------------------------------------------------------
LRESULT CALLBACK RebarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        // The state must exist before WM_CREATE and the first WM_SIZE arrive. Messages that come
        // before it, or after it is freed, go to DefWindowProcW below.
        ctl::MakeState<Rebar>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Rebar* r = Get(h);
    if (!r) return DefWindowProcW(h, m, w, l);
    // The rebar's own messages lie in this range just above WM_USER; RebarMessage answers 0 for
    // those it does not know.
    if (m > WM_USER && m < WM_USER + 0x40) return RebarMessage(*r, m, w, l);
    switch (m) {
    case WM_CREATE: Relayout(*r); return 0;
    // r is dangling after FreeState, so nothing may use it on the way out.
    case WM_NCDESTROY: ctl::FreeState<Rebar>(h); return DefWindowProcW(h, m, w, l);
    case WM_SIZE:
        if (!r->placing) Relayout(*r);
        return 0;
    // Paint fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*r); return 0;
    case WM_SETFONT:
        r->font = reinterpret_cast<HFONT>(w);
        Relayout(*r);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(r->font);
    case WM_NOTIFY:
    case WM_COMMAND: {
        // The bands' children talk to the rebar's parent, as they would without it.
        HWND target = NotifyTarget(*r);
        return target ? SendMessageW(target, m, w, l) : 0;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterRebar() { RegisterBuiltinWindowClass(REBARCLASSNAMEW, RebarProc, CS_DBLCLKS, ctl::kStateExtra, nullptr); }

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Rebar, REBARCLASSNAMEW, kdx::ui::RegisterRebar);
