// "SysHeader32": a row of column headings with their widths, alignment,
// images and sort arrows; clicks report HDN_ITEMCLICK (with HDS_BUTTONS),
// a drag on a divider sizes the column (HDN_BEGINTRACK / TRACK / ENDTRACK).
// The list view makes one for its report mode.
//
// Sections: state / geometry / painting / items / mouse / window procedure
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"

namespace kdx::ui {
namespace {

// ---- state ----------------------------------------------------------------------------------
constexpr int kDividerGrip = 4;  // pixels either side of a divider that start a size drag
constexpr int kMaxItems = 4096;
constexpr int kTextPad = 6;

struct HeaderItem {
    std::wstring text;
    int width = 50;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
    HBITMAP bitmap = nullptr;
};

struct Header {
    HWND hwnd = nullptr;
    std::vector<HeaderItem> items;
    std::vector<int> order;  // display position -> item index
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    int pressed = -1;  // item held down (HDS_BUTTONS)
    bool pressedIn = false;
    int tracking = -1;  // item whose divider is dragged
    int trackGrab = 0;  // x of the press minus the divider's x
};

Header* Get(HWND h) { return ctl::StateOf<Header>(h); }
DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

// ---- geometry ----------------------------------------------------------------------------------
RECT ItemRect(const Header& hd, int index) {
    RECT c;
    GetClientRect(hd.hwnd, &c);
    int x = 0;
    for (int pos : hd.order) {
        const int w = hd.items[static_cast<size_t>(pos)].width;
        if (pos == index) return RECT{x, 0, x + w, c.bottom};
        x += w;
    }
    return RECT{0, 0, 0, 0};
}

int HeightFor(const Header& hd) {
    return std::max(18, lists::FontHeight(cc::FontFor(hd.font, GetParent(hd.hwnd))) + 6);
}

// HHT_ flags and the item at a client point.
int HitTest(const Header& hd, POINT pt, UINT* flags) {
    RECT c;
    GetClientRect(hd.hwnd, &c);
    *flags = 0;
    if (pt.y < 0) *flags |= HHT_ABOVE;
    if (pt.y >= c.bottom) *flags |= HHT_BELOW;
    if (pt.x < 0) *flags |= HHT_TOLEFT;
    if (pt.x >= c.right) *flags |= HHT_TORIGHT;
    if (*flags) return -1;
    int x = 0;
    for (size_t p = 0; p < hd.order.size(); ++p) {
        const int index = hd.order[p];
        const int right = x + hd.items[static_cast<size_t>(index)].width;
        if (std::abs(pt.x - right) <= kDividerGrip && pt.x >= right - kDividerGrip) {
            // The divider belongs to the item on its left.
            *flags = HHT_ONDIVIDER;
            return index;
        }
        if (pt.x >= x && pt.x < right) {
            *flags = HHT_ONHEADER;
            return index;
        }
        x = right;
    }
    *flags = HHT_NOWHERE;
    return -1;
}

// ---- painting ------------------------------------------------------------------------------------
void PaintItem(const Header& hd, HDC dc, int index, const RECT& rc) {
    const HeaderItem& it = hd.items[static_cast<size_t>(index)];
    const bool down = index == hd.pressed && hd.pressedIn;
    if (it.fmt & HDF_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_HEADER,
                           static_cast<UINT>(GetDlgCtrlID(hd.hwnd)),
                           static_cast<UINT>(index),
                           ODA_DRAWENTIRE,
                           down ? ODS_SELECTED : 0u,
                           hd.hwnd,
                           dc,
                           rc,
                           static_cast<ULONG_PTR>(it.lParam)};
        SendMessageW(GetParent(hd.hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    RECT r = rc;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (down)
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    RECT text{rc.left + kTextPad, rc.top, rc.right - kTextPad, rc.bottom};
    if (down) OffsetRect(&text, 1, 1);
    if ((it.fmt & HDF_IMAGE) && hd.images && it.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(hd.images, &cx, &cy);
        ImageList_Draw(hd.images, it.image, dc, text.left, (rc.top + rc.bottom - cy) / 2, ILD_TRANSPARENT);
        text.left += cx + 3;
    }
    const bool sortUp = (it.fmt & HDF_SORTUP) != 0, sortDown = (it.fmt & HDF_SORTDOWN) != 0;
    if (sortUp || sortDown) {
        // The arrow sits right of the text, or at the right edge when the text is long.
        constexpr int kArrow = 12;
        RECT arrow{text.right - kArrow, rc.top + (rc.bottom - rc.top - kArrow) / 2, text.right,
                   rc.top + (rc.bottom - rc.top + kArrow) / 2};
        if (arrow.left > text.left) {
            scroll::Triangle(dc, arrow, sortUp ? scroll::Arrow::Up : scroll::Arrow::Down, 0, true);
            text.right = arrow.left - 2;
        }
    }
    UINT align = DT_LEFT;
    if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
    if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hd.hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Paint(Header& hd) {
    ctl::BufferedPaint p(hd.hwnd);
    HDC dc = p.dc();
    FillRect(dc, &p.client(), GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, cc::FontFor(hd.font, GetParent(hd.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    int x = 0;
    for (int index : hd.order) {
        const int w = hd.items[static_cast<size_t>(index)].width;
        if (w > 0) PaintItem(hd, dc, index, RECT{x, 0, x + w, p.client().bottom});
        x += w;
    }
    if (x < p.client().right) {
        // The empty rest of the row is drawn as an item without text, as the original does.
        RECT rest{x, 0, p.client().right + 2, p.client().bottom};
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    SelectObject(dc, old);
}

// ---- items ---------------------------------------------------------------------------------------------
void ToItem(const HDITEMW& in, HeaderItem& it) {
    if (in.mask & HDI_TEXT) it.text = cc::TextFrom(in.pszText);
    if (in.mask & HDI_WIDTH) it.width = std::max(0, in.cxy);
    if (in.mask & HDI_FORMAT) it.fmt = in.fmt;
    if (in.mask & HDI_LPARAM) it.lParam = in.lParam;
    if (in.mask & HDI_IMAGE) it.image = in.iImage;
    if (in.mask & HDI_BITMAP) it.bitmap = in.hbm;
}

void FromItem(const HeaderItem& it, HDITEMW& out, int order) {
    if (out.mask & HDI_TEXT) cc::CopyText(it.text, out.pszText, out.cchTextMax);
    if (out.mask & HDI_WIDTH) out.cxy = it.width;
    if (out.mask & HDI_FORMAT) out.fmt = it.fmt;
    if (out.mask & HDI_LPARAM) out.lParam = it.lParam;
    if (out.mask & HDI_IMAGE) out.iImage = it.image;
    if (out.mask & HDI_BITMAP) out.hbm = it.bitmap;
    if (out.mask & HDI_ORDER) out.iOrder = order;
}

int OrderOf(const Header& hd, int index) {
    const auto at = std::find(hd.order.begin(), hd.order.end(), index);
    return at == hd.order.end() ? -1 : static_cast<int>(at - hd.order.begin());
}

LRESULT Insert(Header& hd, int index, const HDITEMW* in) {
    if (!in || static_cast<int>(hd.items.size()) >= kMaxItems) return -1;
    index = std::clamp(index, 0, static_cast<int>(hd.items.size()));
    HeaderItem it;
    ToItem(*in, it);
    hd.items.insert(hd.items.begin() + index, std::move(it));
    for (int& o : hd.order)
        if (o >= index) ++o;
    const int pos = (in->mask & HDI_ORDER)
                        ? std::clamp(in->iOrder, 0, static_cast<int>(hd.order.size()))
                        : static_cast<int>(std::find(hd.order.begin(), hd.order.end(), index + 1) - hd.order.begin());
    hd.order.insert(hd.order.begin() + std::min(pos, static_cast<int>(hd.order.size())), index);
    InvalidateRect(hd.hwnd, nullptr, FALSE);
    return index;
}

bool Delete(Header& hd, int index) {
    if (index < 0 || index >= static_cast<int>(hd.items.size())) return false;
    hd.items.erase(hd.items.begin() + index);
    hd.order.erase(std::find(hd.order.begin(), hd.order.end(), index));
    for (int& o : hd.order)
        if (o > index) --o;
    InvalidateRect(hd.hwnd, nullptr, FALSE);
    return true;
}

// HDN_ITEMCHANGING / CHANGED around a change of item `index`; false when the
// parent refused (or the header went away).
bool SetItem(Header& hd, int index, const HDITEMW& in) {
    if (index < 0 || index >= static_cast<int>(hd.items.size())) return false;
    HWND hwnd = hd.hwnd;
    HDITEMW copy = in;
    NMHEADERW nm{};
    nm.iItem = index;
    nm.pitem = &copy;
    if (cc::Notify(hwnd, HDN_ITEMCHANGINGW, &nm.hdr) || !IsWindow(hwnd) || Get(hwnd) != &hd) return false;
    ToItem(in, hd.items[static_cast<size_t>(index)]);
    if (in.mask & HDI_ORDER) {
        hd.order.erase(std::find(hd.order.begin(), hd.order.end(), index));
        hd.order.insert(hd.order.begin() + std::clamp(in.iOrder, 0, static_cast<int>(hd.order.size())), index);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    cc::Notify(hwnd, HDN_ITEMCHANGEDW, &nm.hdr);
    return true;
}

// ---- mouse ------------------------------------------------------------------------------------------
LRESULT NotifyItem(Header& hd, UINT code, int index, int button, HDITEMW* item = nullptr) {
    NMHEADERW nm{};
    nm.iItem = index;
    nm.iButton = button;
    nm.pitem = item;
    return cc::Notify(hd.hwnd, code, &nm.hdr);
}

void OnButtonDown(Header& hd, POINT pt, bool dbl) {
    UINT flags = 0;
    const int index = HitTest(hd, pt, &flags);
    if (index < 0) return;
    if (flags & HHT_ONDIVIDER) {
        if (dbl) {
            NotifyItem(hd, HDN_DIVIDERDBLCLICKW, index, 0);
            return;
        }
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = hd.items[static_cast<size_t>(index)].width;
        if (NotifyItem(hd, HDN_BEGINTRACKW, index, 0, &item)) return;  // the parent keeps the width
        if (!IsWindow(hd.hwnd)) return;
        hd.tracking = index;
        hd.trackGrab = pt.x - ItemRect(hd, index).right;
        SetCapture(hd.hwnd);
        return;
    }
    if (!(Style(hd.hwnd) & HDS_BUTTONS)) return;
    hd.pressed = index;
    hd.pressedIn = true;
    SetCapture(hd.hwnd);
    InvalidateRect(hd.hwnd, nullptr, FALSE);
}

void OnMouseMove(Header& hd, POINT pt) {
    if (hd.tracking >= 0) {
        const RECT r = ItemRect(hd, hd.tracking);
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = std::max(0, static_cast<int>(pt.x - hd.trackGrab - r.left));
        const HWND hwnd = hd.hwnd;
        if (NotifyItem(hd, HDN_TRACKW, hd.tracking, 0, &item) || !IsWindow(hwnd)) return;
        if (Style(hwnd) & HDS_FULLDRAG) SetItem(hd, hd.tracking, item);
        return;
    }
    if (hd.pressed < 0) return;
    RECT r = ItemRect(hd, hd.pressed);
    const bool in = PtInRect(&r, pt) != FALSE;
    if (in != hd.pressedIn) {
        hd.pressedIn = in;
        InvalidateRect(hd.hwnd, nullptr, FALSE);
    }
}

void OnButtonUp(Header& hd, POINT pt) {
    const HWND hwnd = hd.hwnd;
    if (hd.tracking >= 0) {
        const int index = hd.tracking;
        hd.tracking = -1;
        ReleaseCapture();
        const RECT r = ItemRect(hd, index);
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = std::max(0, static_cast<int>(pt.x - hd.trackGrab - r.left));
        NotifyItem(hd, HDN_ENDTRACKW, index, 0, &item);
        if (IsWindow(hwnd) && Get(hwnd) == &hd) SetItem(hd, index, item);
        return;
    }
    if (hd.pressed < 0) return;
    const int index = hd.pressed;
    const bool in = hd.pressedIn;
    hd.pressed = -1;
    hd.pressedIn = false;
    ReleaseCapture();
    InvalidateRect(hwnd, nullptr, FALSE);
    if (in) NotifyItem(hd, HDN_ITEMCLICKW, index, 0);
}

// ---- window procedure ---------------------------------------------------------------------------------
LRESULT Layout(Header& hd, HDLAYOUT* layout) {
    if (!layout || !layout->prc || !layout->pwpos) return FALSE;
    RECT& r = *layout->prc;
    const int h = (Style(hd.hwnd) & HDS_HIDDEN) ? 0 : HeightFor(hd);
    *layout->pwpos = WINDOWPOS{hd.hwnd, nullptr, r.left, r.top, r.right - r.left, h, SWP_NOZORDER};
    r.top += h;
    return TRUE;
}

LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        ctl::MakeState<Header>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Header* hd = Get(h);
    if (!hd) return DefWindowProcW(h, m, w, l);
    const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (m) {
    case WM_NCDESTROY: ctl::FreeState<Header>(h); return DefWindowProcW(h, m, w, l);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*hd); return 0;
    case WM_SETFONT:
        hd->font = reinterpret_cast<HFONT>(w);
        if (LOWORD(l)) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(hd->font);
    case WM_LBUTTONDOWN: OnButtonDown(*hd, pt, false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown(*hd, pt, true); return 0;
    case WM_MOUSEMOVE: OnMouseMove(*hd, pt); return 0;
    case WM_LBUTTONUP: OnButtonUp(*hd, pt); return 0;
    case WM_RBUTTONUP: cc::NotifyCode(h, NM_RCLICK); return 0;
    case WM_CAPTURECHANGED:
        if (hd->pressed >= 0 || hd->tracking >= 0) {
            hd->pressed = hd->tracking = -1;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    case WM_SETCURSOR: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        UINT flags = 0;
        HitTest(*hd, p, &flags);
        if (flags & HHT_ONDIVIDER) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProcW(h, m, w, l);
    }
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(hd->items.size());
    case HDM_INSERTITEMW: return Insert(*hd, static_cast<int>(w), reinterpret_cast<const HDITEMW*>(l));
    case HDM_DELETEITEM: return Delete(*hd, static_cast<int>(w)) ? TRUE : FALSE;
    case HDM_GETITEMW: {
        auto* out = reinterpret_cast<HDITEMW*>(l);
        const int index = static_cast<int>(w);
        if (!out || index < 0 || index >= static_cast<int>(hd->items.size())) return FALSE;
        FromItem(hd->items[static_cast<size_t>(index)], *out, OrderOf(*hd, index));
        return TRUE;
    }
    case HDM_SETITEMW: {
        const auto* in = reinterpret_cast<const HDITEMW*>(l);
        return in && SetItem(*hd, static_cast<int>(w), *in) ? TRUE : FALSE;
    }
    case HDM_LAYOUT: return Layout(*hd, reinterpret_cast<HDLAYOUT*>(l));
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(l);
        if (!info) return -1;
        info->iItem = HitTest(*hd, info->pt, &info->flags);
        return info->iItem;
    }
    case HDM_GETITEMRECT: {
        auto* out = reinterpret_cast<RECT*>(l);
        const int index = static_cast<int>(w);
        if (!out || index < 0 || index >= static_cast<int>(hd->items.size())) return FALSE;
        *out = ItemRect(*hd, index);
        return TRUE;
    }
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = hd->images;
        hd->images = reinterpret_cast<HIMAGELIST>(l);
        InvalidateRect(h, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(hd->images);
    case HDM_ORDERTOINDEX: {
        const int pos = static_cast<int>(w);
        return pos >= 0 && pos < static_cast<int>(hd->order.size()) ? hd->order[static_cast<size_t>(pos)] : pos;
    }
    case HDM_GETORDERARRAY: {
        auto* out = reinterpret_cast<int*>(l);
        if (!out || w != hd->order.size()) return FALSE;
        std::copy(hd->order.begin(), hd->order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        const auto* in = reinterpret_cast<const int*>(l);
        if (!in || w != hd->order.size()) return FALSE;
        std::vector<int> next(in, in + w), check = next;
        std::sort(check.begin(), check.end());
        for (size_t i = 0; i < check.size(); ++i)
            if (check[i] != static_cast<int>(i)) return FALSE;
        hd->order = std::move(next);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterHeader() { RegisterBuiltinWindowClass(WC_HEADERW, HeaderProc, CS_DBLCLKS, ctl::kStateExtra, nullptr); }

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Header, WC_HEADERW, kdx::ui::RegisterHeader);
