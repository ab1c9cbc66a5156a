// "Static": text labels (alignment, word wrap, prefixes), icons and bitmaps,
// rectangles and frames, with clicks reported under SS_NOTIFY.
//
// Sections: state / drawing / procedure / class
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"

namespace kdx::ui {
namespace {

using namespace ctl;

// ---- state ---------------------------------------------------------------------------------
struct StaticState {
    // Handed to CommonMessage by address, so the font can be kept there; FontOr chooses what is
    // drawn with.
    HFONT font = nullptr;
    HANDLE image = nullptr;  // icon or bitmap, not owned
};

// The low bits of the style hold one number, not separate flags, so types must be compared for
// equality after masking.
DWORD TypeOf(DWORD style) { return style & SS_TYPEMASK; }

// ---- drawing ---------------------------------------------------------------------------------
void DrawTextStatic(HWND h, HDC dc, const RECT& client, const StaticState& s, DWORD style) {
    // Translates the static's style into DrawTextW flags. The type gives alignment and wrapping
    // first, and the modifier styles then adjust that, so their order matters.
    UINT format = 0;
    switch (TypeOf(style)) {
    case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_SINGLELINE; break;
    // SS_LEFT and any type without a drawing of its own end here as left-aligned, wrapped text.
    default: format = DT_LEFT | DT_WORDBREAK; break;
    }
    format |= DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so vertical centring gives up word wrap.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // The ellipsis styles share a two-bit field in which SS_WORDELLIPSIS has both bits set.
    // Testing single bits would take it for one of the other two, hence the comparison of the
    // whole field.
    if ((style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    else if ((style & SS_ELLIPSISMASK) == SS_PATHELLIPSIS)
        format |= DT_PATH_ELLIPSIS;
    else if ((style & SS_ELLIPSISMASK) == SS_WORDELLIPSIS)
        format |= DT_WORD_ELLIPSIS;
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    const std::wstring text = TextOf(h);
    // The enabled state changes how the label is drawn, which is why WM_ENABLE invalidates the
    // window.
    DrawLabel(dc, text.c_str(), client, format, IsWindowEnabled(h));
    SelectObject(dc, old);
}

// The picture at the top left, or centred with SS_CENTERIMAGE.
void DrawImage(HDC dc, const RECT& client, const StaticState& s, DWORD style) {
    if (!s.image) return;
    const bool icon = TypeOf(style) == SS_ICON;
    RECT at = client;
    if (!(style & SS_CENTERIMAGE)) {
        const SIZE size = PictureSize(s.image, icon);
        // A rectangle of exactly the picture's size at the origin makes the centring call below
        // place it at the top left, so both cases share one drawing path.
        at = RECT{0, 0, size.cx, size.cy};
    }
    DrawPictureCentred(dc, at, s.image, icon);
}

// Rectangles, frames and etched lines are finished in the first switch and return without asking
// for a background brush. The remaining types get their background first and then owner drawing, a
// picture or text.
void Paint(HWND h, StaticState& s) {
    BufferedPaint p(h);
    HDC dc = p.dc();
    const RECT& client = p.client();
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    const DWORD type = TypeOf(style);
    switch (type) {
    case SS_BLACKRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
        RECT r = client;
        // An etched line is a rectangle 2 pixels thick, so its two edges lie side by side as a
        // dark and a light line.
        if (type == SS_ETCHEDHORZ) r.bottom = r.top + 2;
        if (type == SS_ETCHEDVERT) r.right = r.left + 2;
        Edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // The frame gets a second edge one pixel further in with the colours swapped, which makes
        // it look like a groove.
        if (type == SS_ETCHEDFRAME) Edge(dc, in, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
        return;
    }
    default: break;
    }
    bool transparent = false;
    // Must come before the text is drawn, since the handler of WM_CTLCOLORSTATIC may also set text
    // colours in this DC. If the brush is reported as transparent, the fill is left out.
    HBRUSH bg = ControlBrush(h, dc, WM_CTLCOLORSTATIC, &transparent);
    if (!transparent) FillRect(dc, &client, bg);
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT di{ODT_STATIC,
                          static_cast<UINT>(GetDlgCtrlID(h)),
                          0,
                          ODA_DRAWENTIRE,
                          IsWindowEnabled(h) ? 0u : ODS_DISABLED,
                          h,
                          dc,
                          client,
                          0};
        // The parent draws over the background filled above, into the buffered DC, and must be
        // done with it when the message returns.
        SendMessageW(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else if (type == SS_ICON || type == SS_BITMAP) {
        DrawImage(dc, client, s, style);
    } else {
        DrawTextStatic(h, dc, client, s, style);
    }
}

// ---- procedure -------------------------------------------------------------------------------
HANDLE SetImage(HWND h, StaticState& s, HANDLE image) {
    // The old handle goes back to the sender, who decides whether to destroy it; the static does
    // not free a picture when it is replaced.
    HANDLE old = s.image;
    s.image = image;
    InvalidateRect(h, nullptr, FALSE);
    return old;
}

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* s = MakeState<StaticState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        const DWORD type = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
        // An icon or bitmap static names its picture (a resource of the
        // creating module) in place of a text.
        if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName && *cs->lpszName) {
            LPCWSTR name = cs->lpszName;
            // A dialog template can give the picture as a number: the title is then 0xFFFF
            // followed by the resource id. The characters 0xFFFF, 101 become
            // MAKEINTRESOURCEW(101).
            if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
            s->image = type == SS_ICON ? static_cast<HANDLE>(LoadIconW(cs->hInstance, name))
                                       : static_cast<HANDLE>(LoadBitmapW(cs->hInstance, name));
        }
        return DefWindowProcW(h, m, w, l);
    }
    auto* s = StateOf<StaticState>(h);
    if (!s) return DefWindowProcW(h, m, w, l);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    // CommonMessage gets each message first; one it handles does not reach the switch below.
    if (LRESULT r = 0; CommonMessage(h, m, w, l, &s->font, &r)) return r;
    switch (m) {
    case WM_NCDESTROY: FreeState<StaticState>(h); return DefWindowProcW(h, m, w, l);
    // Tells the dialog manager that this control is a static, which takes no keyboard input.
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
        // Only a static that reports clicks takes the mouse.
        return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, FALSE);
        if (style & SS_NOTIFY) Notify(h, w ? STN_ENABLE : STN_DISABLE);
        return 0;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY) Notify(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) Notify(h, STN_DBLCLK);
        return 0;
    // STM_SETICON carries the handle in w, STM_SETIMAGE in l with the picture kind in w. Both
    // store into the same field, and the window's style, not that kind, decides whether it is
    // drawn as an icon or a bitmap.
    case STM_SETICON: return reinterpret_cast<LRESULT>(SetImage(h, *s, reinterpret_cast<HANDLE>(w)));
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    case STM_SETIMAGE: return reinterpret_cast<LRESULT>(SetImage(h, *s, reinterpret_cast<HANDLE>(l)));
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- class -----------------------------------------------------------------------------------
void RegisterStatic() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and with it STN_DBLCLK.
    RegisterBuiltinWindowClass(WC_STATICW, StaticProc, CS_DBLCLKS | CS_PARENTDC, kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Static, WC_STATICW, kdx::ui::RegisterStatic);
