// "SysTreeView32": items in a hierarchy with buttons, dotted lines, check
// boxes (state images 1 and 2), an image list, selection, expansion,
// drag start, info tips and custom draw; scrolled through the system scroll
// bars.
//
// Sections: state / geometry / notifications / items / painting / mouse /
//           keys / messages / window procedure
#include <algorithm>
#include <cwchar>
#include <utility>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/src/controls/listview_model.h"
#include "platform/ui/src/controls/treeview_model.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"

namespace kdx::ui::tv {
namespace {

// ---- state ---------------------------------------------------------------------------------------
constexpr int kDefaultIndent = 19;
// Odd, so the box has a middle pixel for the strokes of the sign; DrawLinesAndButton spans cx - 4
// up to, but not including, cx + 5.
constexpr int kButtonSize = 9;
// A press turns into a drag once the pointer is more than this many pixels away in x or y: 4 is
// still a click, 5 is a drag.
constexpr int kDragDistance = 4;
// Characters, terminator included, in the buffers lent to the parent for callback texts and info
// tips.
constexpr int kTextRoom = 1024;
constexpr DWORD kSearchPauseMs = 1000;

// State of one tree window, made in WM_NCCREATE and freed in WM_NCDESTROY. The Node pointers below
// belong to the model, so whatever erases a node has to clear those that point at it, as
// DeleteNode does.
struct Tree {
    HWND hwnd = nullptr;
    Model model;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr, stateImages = nullptr;
    // CLR_DEFAULT stays stored as it is and becomes a system colour at paint time through Resolve,
    // so a changed colour scheme shows at the next paint.
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, line = CLR_DEFAULT;
    int indent = kDefaultIndent;
    int itemHeight = 16;
    int setHeight = 0;  // TVM_SETITEMHEIGHT, 0: from the font
    // An index into model.Rows(), not a pixel offset. Layout clamps it again after the rows or the
    // window size change.
    int top = 0;        // first row shown
    int scrollX = 0;
    Node* selected = nullptr;
    Node* dropHilite = nullptr;
    bool focused = false;
    bool redraw = true;
    // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE from
    // within the call; this stops that WM_SIZE from starting a second Layout inside the first.
    bool inLayout = false;
    // A press on an item: a click on release, a drag when it moves.
    Node* pressed = nullptr;
    POINT pressAt{};
    // The hit flags at the time of the press. The release acts on these and not on the place where
    // the button comes up.
    UINT pressFlags = 0;
    // Also tells EndPress and WM_CAPTURECHANGED that the drop highlight came from a right press
    // and has to be taken away again.
    bool pressRight = false;
    // Set while the tree gives up the capture itself, so that WM_CAPTURECHANGED can tell this from
    // another window taking it.
    bool releasing = false;
    // Typing to find, info tips.
    std::wstring search;
    DWORD searchTime = 0;
    Node* tipItem = nullptr;
    // A TrackMouseEvent request is pending. Hover and leave both use the request up, and the next
    // mouse move makes a new one.
    bool tracking = false;
    cc::TrackingTip tip;
};

Tree* Get(HWND h) { return ctl::StateOf<Tree>(h); }
DWORD Style(const Tree& t) { return static_cast<DWORD>(GetWindowLongPtrW(t.hwnd, GWL_STYLE)); }
// To be asked after anything that runs the parent's code, since a handler may destroy the tree. It
// compares the pointer without reading through it, so it also works once the state is freed.
bool Alive(HWND h, const Tree* t) { return IsWindow(h) && Get(h) == t; }
bool Checkboxes(const Tree& t) { return (Style(t) & TVS_CHECKBOXES) != 0; }
// With lines the original highlights the text only, whatever TVS_FULLROWSELECT says.
bool FullRow(const Tree& t) { return (Style(t) & TVS_FULLROWSELECT) && !(Style(t) & TVS_HASLINES); }
// Moves each level one indent to the right, which makes room for the buttons and lines of the root
// items.
bool RootLines(const Tree& t) { return (Style(t) & TVS_LINESATROOT) != 0; }

// ---- geometry -------------------------------------------------------------------------------------------
RECT Client(const Tree& t) {
    RECT c;
    GetClientRect(t.hwnd, &c);
    return c;
}
// Counts whole rows only: a client height of 100 with rows of 16 gives 6. At least 1, so that
// paging and scrolling still move in a tiny window.
int VisibleRows(const Tree& t) { return std::max(1, static_cast<int>(Client(t).bottom) / std::max(1, t.itemHeight)); }
// The largest top that still fills the window: 20 rows with 6 visible give 14.
int MaxTop(Tree& t) { return std::max(0, static_cast<int>(t.model.Rows().size()) - VisibleRows(t)); }

// Gives 0 for both sizes without a list, which callers take as "no such column".
int ImageWidth(HIMAGELIST list, int* cy = nullptr) {
    int cx = 0, h = 0;
    if (list) ImageList_GetIconSize(list, &cx, &h);
    if (cy) *cy = h;
    return cx;
}

// A state image list wins over the built-in check boxes; 0 means that items have no state column.
int StateWidth(const Tree& t) {
    if (t.stateImages) return ImageWidth(t.stateImages);
    return Checkboxes(t) ? ctl::kCheckBoxSize : 0;
}

// Left edge of the item's own column (where its button sits), scroll included.
int ItemLeft(const Tree& t, const Node* n) { return (n->level + (RootLines(t) ? 1 : 0)) * t.indent - t.scrollX; }

// Client coordinates, with scrolling already applied. A part the item lacks stays an empty
// rectangle, which PtInRect never matches.
struct Parts {
    RECT row{}, button{}, state{}, icon{}, label{};
};

// With a callback text this asks the parent, so measuring, hit testing and painting an item can
// all run the parent's code.
std::wstring TextOf(Tree& t, Node* n);

// Text is measured on a memory DC (`measure`, or one made for the call):
// releasing the tree's own DC would put the whole top-level window on the
// screen again, once for every row measured.
Parts PartsOf(Tree& t, Node* n, int row, HDC measure = nullptr) {
    Parts p;
    const RECT c = Client(t);
    // Rows above the first shown one get a negative y. With top 5 and a height of 16, row 7 starts
    // at 32.
    const int y = (row - t.top) * t.itemHeight;
    p.row = RECT{0, y, c.right, y + t.itemHeight};
    const int x = ItemLeft(t, n);
    // The button column is the indent just left of the item. With root lines, an indent of 19 and
    // no scrolling, a level 1 item starts at 38 and its button column is 19 to 38. Without root
    // lines a root item starts at 0 and its column lies outside the window.
    p.button = RECT{x - t.indent, y, x, y + t.itemHeight};
    int at = x;
    const int sw = StateWidth(t);
    // The state column is square, centred in the row, and followed by a gap of 3 pixels. Without
    // it the icon or label moves left into its place.
    if (sw) {
        const int sy = y + (t.itemHeight - sw) / 2;
        p.state = RECT{at, sy, at + sw, sy + sw};
        at += sw + 3;
    }
    int cy = 0;
    const int iw = ImageWidth(t.images, &cy);
    if (iw) {
        const int iy = y + (t.itemHeight - cy) / 2;
        p.icon = RECT{at, iy, at + iw, iy + cy};
        at += iw + 3;
    }
    HDC dc = measure ? measure : CreateCompatibleDC(nullptr);
    // The previous object goes back in before the DC is deleted or returned to the caller, because
    // a font must not stay selected in a DC that is going away.
    HGDIOBJ old = SelectObject(dc, cc::FontFor(t.font, GetParent(t.hwnd)));
    const int tw = cc::TextWidth(dc, TextOf(t, n));
    SelectObject(dc, old);
    if (!measure) DeleteDC(dc);
    // Two pixels of room on each side of the text; DrawItem starts the text at left + 2 to match.
    p.label = RECT{at, y, at + tw + 4, y + t.itemHeight};
    return p;
}

UINT HitParts(Tree& t, POINT pt, Node** out) {
    *out = nullptr;
    // Outside the client area the answer is a combination of directions, such as above and to the
    // left, and no item is reported.
    const RECT c = Client(t);
    UINT flags = 0;
    if (pt.y < 0) flags |= TVHT_ABOVE;
    if (pt.y >= c.bottom) flags |= TVHT_BELOW;
    if (pt.x < 0) flags |= TVHT_TOLEFT;
    if (pt.x >= c.right) flags |= TVHT_TORIGHT;
    if (flags) return flags;
    const auto& rows = t.model.Rows();
    // With top 5 and a height of 16, y = 40 falls in row 5 + 2 = 7.
    const int row = t.top + pt.y / std::max(1, t.itemHeight);
    if (row < 0 || row >= static_cast<int>(rows.size())) return TVHT_NOWHERE;
    Node* n = rows[static_cast<size_t>(row)];
    const Parts p = PartsOf(t, n, row);
    *out = n;
    // From here on the row is known, and the parts are tried from the most specific to what is
    // left over.
    if (PtInRect(&p.state, pt)) return TVHT_ONITEMSTATEICON;
    if (PtInRect(&p.icon, pt)) return TVHT_ONITEMICON;
    if (PtInRect(&p.label, pt)) return TVHT_ONITEMLABEL;
    // The whole height and width of the indent column counts as the button, not just the small
    // box. The other conditions match those in DrawLinesAndButton, so a button that isn't drawn
    // can't be hit.
    if (pt.x >= p.button.left && pt.x < p.button.right && (Style(t) & TVS_HASBUTTONS) && n->HasChildren() &&
        (n->parent || RootLines(t)))
        return TVHT_ONITEMBUTTON;
    // What remains is left of the item or beside its parts. The gaps between state image, icon and
    // label fall through to TVHT_ONITEMRIGHT.
    if (pt.x < p.button.right) return TVHT_ONITEMINDENT;
    return TVHT_ONITEMRIGHT;
}

// Width of the widest row in pixels, as if not scrolled: PartsOf subtracts scrollX, so it is added
// back. This measures each expanded row, shown in the window or not, so its cost grows with the
// tree.
int TotalWidth(Tree& t) {
    int w = 0;
    const auto& rows = t.model.Rows();
    // One DC for the whole loop, so that PartsOf doesn't create and delete one per row.
    HDC measure = CreateCompatibleDC(nullptr);
    for (size_t i = 0; i < rows.size(); ++i)
        w = std::max(w, static_cast<int>(PartsOf(t, rows[i], static_cast<int>(i), measure).label.right) + t.scrollX);
    DeleteDC(measure);
    return w;
}

// Brings top and scrollX back into range and tells the scroll bars. Does nothing while redraw is
// off; WM_SETREDRAW catches up through Changed.
void Layout(Tree& t) {
    if (t.inLayout || !t.redraw) return;
    t.inLayout = true;
    // A bar that appears takes room from the client area, which may in turn call for the other
    // bar. The passes repeat until the size holds still, three at most, so that two bars can't
    // keep switching each other on and off.
    for (int pass = 0; pass < 3; ++pass) {
        const RECT c = Client(t);
        // After items are deleted or collapsed the old top may lie past the end.
        t.top = std::clamp(t.top, 0, MaxTop(t));
        if (Style(t) & TVS_NOSCROLL) break;
        // The range ends at the last row and the page is the number of whole rows. 20 rows with 6
        // visible give a maximum of 19 and a page of 6, so the thumb stops at 19 - 6 + 1 = 14, the
        // same as MaxTop.
        SCROLLINFO v{sizeof v,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     std::max(0, static_cast<int>(t.model.Rows().size()) - 1),
                     static_cast<UINT>(VisibleRows(t)),
                     t.top,
                     0};
        SetScrollInfo(t.hwnd, SB_VERT, &v, TRUE);
        if (!(Style(t) & TVS_NOHSCROLL)) {
            const int total = TotalWidth(t);
            // Less text or a wider window lowers the limit, so the offset is clamped before it
            // goes to the bar.
            t.scrollX = std::clamp(t.scrollX, 0, std::max(0, total - static_cast<int>(c.right)));
            SCROLLINFO h{sizeof h,
                         SIF_RANGE | SIF_PAGE | SIF_POS,
                         0,
                         std::max(0, total - 1),
                         static_cast<UINT>(std::max<LONG>(c.right, 0)),
                         t.scrollX,
                         0};
            SetScrollInfo(t.hwnd, SB_HORZ, &h, TRUE);
        }
        // The same size as at the start of the pass means that no bar came or went and the numbers
        // just set are right.
        const RECT after = Client(t);
        if (after.right == c.right && after.bottom == c.bottom) break;
    }
    // The breaks above leave the loop and not the function, so the guard is always lifted here.
    t.inLayout = false;
}

// No erase is asked for, since Paint fills the whole client area itself.
void Invalidate(const Tree& t) {
    if (t.redraw) InvalidateRect(t.hwnd, nullptr, FALSE);
}

// To be called after anything that alters which rows exist or how large they are. The model is
// told first because Layout counts and measures its rows.
void Changed(Tree& t) {
    t.model.RowsChanged();
    Layout(t);
    Invalidate(t);
}

void ScrollTo(Tree& t, int top) {
    top = std::clamp(top, 0, MaxTop(t));
    if (top == t.top) return;
    t.top = top;
    // Only the position moves, so range and page stay as Layout set them. With redraw off the new
    // top is just stored, and the next Layout passes it on.
    if (t.redraw && !(Style(t) & TVS_NOSCROLL)) SetScrollPos(t.hwnd, SB_VERT, t.top, TRUE);
    Invalidate(t);
}

void ScrollXTo(Tree& t, int x) {
    x = std::clamp(x, 0, std::max(0, TotalWidth(t) - static_cast<int>(Client(t).right)));
    if (x == t.scrollX) return;
    t.scrollX = x;
    // Layout hands the new offset to the horizontal bar.
    Layout(t);
    Invalidate(t);
}

// Call this before Changed whenever the font, image lists, style or set height change, since
// Layout works with itemHeight.
void ComputeHeight(Tree& t) {
    // A height set by the program is taken as it is, even if odd or too small for the font.
    if (t.setHeight > 0) {
        t.itemHeight = t.setHeight;
        return;
    }
    int cy = 0;
    ImageWidth(t.images, &cy);
    // The tallest of text, icon and state image decides, with 16 as the floor. A font height of 14
    // gives 17, which the next line makes 18 unless TVS_NONEVENHEIGHT is set.
    int h = std::max({lists::FontHeight(cc::FontFor(t.font, GetParent(t.hwnd))) + 3, cy, StateWidth(t) + 2, 16});
    if (!(Style(t) & TVS_NONEVENHEIGHT)) h += h % 2;
    t.itemHeight = h;
}

// ---- notifications --------------------------------------------------------------------------------------
void Describe(const Node* n, TVITEMW* item) {
    *item = TVITEMW{};
    // Without a node the item stays all zero, so its mask says that no field is valid.
    if (!n) return;
    item->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item->hItem = n->handle;
    item->state = n->state;
    item->stateMask = 0xFFFF;
    item->lParam = n->lParam;
}

// Sends a notification with up to two items described by value. For the "ing" codes a nonzero
// result means that the parent refuses. The parent may delete items or the tree itself, so callers
// check Alive and look nodes up again before going on.
LRESULT NotifyTree(Tree& t, UINT code, UINT action, const Node* oldItem, const Node* newItem, POINT drag = {}) {
    NMTREEVIEWW nm{};
    nm.action = action;
    Describe(oldItem, &nm.itemOld);
    Describe(newItem, &nm.itemNew);
    nm.ptDrag = drag;
    return cc::Notify(t.hwnd, code, &nm.hdr);
}

std::wstring TextOf(Tree& t, Node* n) {
    // Stored text needs no notification; the rest of this runs the parent's code.
    if (!n->callbackText) return n->text;
    wchar_t buffer[kTextRoom] = {};
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = n->handle;
    // The parent may write into this buffer or point pszText at a string of its own. The result is
    // copied out before returning, so neither has to live longer.
    di.item.pszText = buffer;
    di.item.cchTextMax = kTextRoom;
    di.item.lParam = n->lParam;
    cc::Notify(t.hwnd, TVN_GETDISPINFOW, &di.hdr);
    // The callback marker is not a real string and must not be read.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    // The length is bounded, so a text that fills the buffer without a terminator doesn't read
    // past its end.
    return std::wstring(di.item.pszText, wcsnlen(di.item.pszText, kTextRoom));
}

// TVN_ITEMCHANGING / CHANGED around a state change; false when refused.
bool SetState(Tree& t, Node* n, UINT state, UINT mask) {
    // Kept apart because t may be gone after a notification, while the handle can still be tested.
    const HWND h = t.hwnd;
    const UINT old = n->state;
    // Bits outside the mask survive: an expanded item in state image 1 is 0x1020, and setting
    // image 2 with mask 0xF000 gives 0x2020.
    const UINT next = (old & ~mask) | (state & mask);
    // No change counts as success and sends nothing.
    if (next == old) return true;
    const HTREEITEM handle = n->handle;
    NMTVITEMCHANGE ch{};
    ch.uChanged = TVIF_STATE;
    ch.hItem = handle;
    ch.uStateNew = next;
    ch.uStateOld = old;
    ch.lParam = n->lParam;
    if (cc::Notify(h, TVN_ITEMCHANGINGW, &ch.hdr)) return false;
    // The handler may have deleted the item, so it is looked up by handle and the old pointer is
    // not used.
    if (!Alive(h, &t) || !(n = t.model.Find(handle))) return false;
    // Worked out again from the current state and not taken from next, so that bits outside the
    // mask which the handler changed are kept.
    n->state = (n->state & ~mask) | (state & mask);
    // The expanded bit decides which rows exist, the other bits only how a row looks.
    if ((old ^ n->state) & TVIS_EXPANDED) t.model.RowsChanged();
    Invalidate(t);
    cc::Notify(h, TVN_ITEMCHANGEDW, &ch.hdr);
    return Alive(h, &t);
}

void ToggleCheck(Tree& t, Node* n) {
    // The state image index sits in bits 12 to 15. Index 2 goes back to 1; any other index, 0
    // included, becomes 2.
    const UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    SetState(t, n, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), TVIS_STATEIMAGEMASK);
}

// Expands, collapses or toggles; `user` sends the notifications every time,
// a program's TVM_EXPAND only until the item was expanded once.
bool Expand(Tree& t, Node* n, UINT how, bool user) {
    if (!n) return false;
    const HWND h = t.hwnd;
    const HTREEITEM handle = n->handle;
    // TVE_TOGGLE is the collapse and expand bits together, so this mask keeps the action and drops
    // flags such as TVE_COLLAPSERESET.
    UINT action = how & TVE_TOGGLE;
    if (action == TVE_TOGGLE) action = n->Expanded() ? TVE_COLLAPSE : TVE_EXPAND;
    const bool expand = action == TVE_EXPAND;
    // Already there is a success without notifications. A reset goes on regardless, since a
    // collapsed item may still have children to remove.
    if (expand == n->Expanded() && !(how & TVE_COLLAPSERESET)) return true;
    if (expand && !n->HasChildren()) return false;
    const bool notify = user || !(n->state & TVIS_EXPANDEDONCE);
    if (notify) {
        // A nonzero answer refuses the change. The parent may also add children here, as programs
        // that fill their branches on demand do, and the item is looked up again afterwards.
        if (NotifyTree(t, TVN_ITEMEXPANDINGW, action, nullptr, n)) return false;
        if (!Alive(h, &t) || !(n = t.model.Find(handle))) return false;
    }
    if (expand)
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        n->state &= ~TVIS_EXPANDED;
    if (how & TVE_COLLAPSERESET) {
        // With this bit gone, the next TVM_EXPAND notifies the parent again, which gives it the
        // chance to refill the children erased below.
        n->state &= ~TVIS_EXPANDEDONCE;
        while (n->first)
            t.model.Erase(n->first, [&](Node* gone) {
                if (t.selected == gone) t.selected = nullptr;
                NotifyTree(t, TVN_DELETEITEMW, 0, gone, nullptr);
            });
    }
    // A selection hidden under the collapsed item moves up to it.
    if (!expand && t.selected)
        for (Node* p = t.selected->parent; p; p = p->parent)
            if (p == n) {
                t.selected = n;
                n->state |= TVIS_SELECTED;
                break;
            }
    Changed(t);
    if (notify) NotifyTree(t, TVN_ITEMEXPANDEDW, action, nullptr, n);
    return Alive(h, &t);
}

void EnsureVisible(Tree& t, Node* n) {
    if (!n) return;
    // Opens the ancestors from the nearest one up to the root, since a row exists only when all of
    // them are expanded.
    for (Node* p = n->parent; p; p = p->parent)
        if (!p->Expanded()) Expand(t, p, TVE_EXPAND, false);
    if (!Alive(t.hwnd, &t)) return;
    const int row = t.model.RowOf(n);
    // An ancestor stayed closed, for instance because the parent refused the expansion, so there
    // is no row to scroll to.
    if (row < 0) return;
    // Scrolls as little as possible. With top 5 and 6 visible rows, 5 to 10 are in view: row 3
    // makes top 3, and row 12 makes it 12 - 6 + 1 = 7.
    if (row < t.top)
        ScrollTo(t, row);
    else if (row >= t.top + VisibleRows(t))
        ScrollTo(t, row - VisibleRows(t) + 1);
}

// TVN_SELCHANGING (refusable) and TVN_SELCHANGED around a new selection.
bool Select(Tree& t, Node* n, UINT action) {
    // Selecting the same item again sends nothing. A null node is valid and clears the selection.
    if (n == t.selected) return true;
    const HWND h = t.hwnd;
    // Handles outlive the notification where pointers may not: either item can be deleted by the
    // TVN_SELCHANGING handler.
    const HTREEITEM oldHandle = t.selected ? t.selected->handle : nullptr, newHandle = n ? n->handle : nullptr;
    if (NotifyTree(t, TVN_SELCHANGINGW, action, t.selected, n)) return false;
    if (!Alive(h, &t)) return false;
    Node* old = oldHandle ? t.model.Find(oldHandle) : nullptr;
    n = newHandle ? t.model.Find(newHandle) : nullptr;
    // The new item vanished during the notification, so the old selection stays. A deselection has
    // no handle and goes on.
    if (newHandle && !n) return false;
    if (old) old->state &= ~TVIS_SELECTED;
    if (n) n->state |= TVIS_SELECTED;
    // The state bits and t.selected have to move together: painting and TVGN_CARET go by the
    // pointer, TVM_GETITEM reports the bit.
    t.selected = n;
    EnsureVisible(t, n);
    if (!Alive(h, &t)) return false;
    Invalidate(t);
    NotifyTree(t, TVN_SELCHANGEDW, action, old, n);
    return Alive(h, &t);
}

// ---- items ------------------------------------------------------------------------------------------------
void ApplyItem(Node* n, const TVITEMW& in) {
    // Copies only the fields named in the mask. State is left out on purpose: InsertItem filters
    // it, and SetItem sends it through Select and SetState.
    if (in.mask & TVIF_TEXT) {
        n->callbackText = in.pszText == LPSTR_TEXTCALLBACKW;
        n->text = n->callbackText ? L"" : cc::TextFrom(in.pszText);
    }
    if (in.mask & TVIF_IMAGE) {
        n->callbackImage = in.iImage == I_IMAGECALLBACK;
        n->image = in.iImage;
    }
    if (in.mask & TVIF_SELECTEDIMAGE) {
        n->callbackSelectedImage = in.iSelectedImage == I_IMAGECALLBACK;
        n->selectedImage = in.iSelectedImage;
    }
    if (in.mask & TVIF_PARAM) n->lParam = in.lParam;
    // Lets a program claim children before it inserts any, so that the item can get a button.
    if (in.mask & TVIF_CHILDREN) n->children = in.cChildren;
}

// Null stands for the root level as well as for an unknown handle. Callers have to test the handle
// themselves to tell the two apart.
Node* ParentOf(Tree& t, HTREEITEM parent) {
    if (!parent || parent == TVI_ROOT) return nullptr;
    return t.model.Find(parent);
}

LRESULT InsertItem(Tree& t, const TVINSERTSTRUCTW* in) {
    if (!in) return 0;
    Node* parent = ParentOf(t, in->hParent);
    if (in->hParent && in->hParent != TVI_ROOT && !parent) return 0;
    // The item is filled in before it goes into the model, so no half-made row is ever listed.
    Node fields;
    ApplyItem(&fields, in->item);
    // The selected bit is dropped, because only Select may set it together with t.selected.
    if (in->item.mask & TVIF_STATE) fields.state = in->item.state & in->item.stateMask & ~TVIS_SELECTED;
    // An item without a state image gets the unchecked box, as WM_STYLECHANGED does for items that
    // exist when the style is switched on.
    if (Checkboxes(t) && !(fields.state & TVIS_STATEIMAGEMASK)) fields.state |= INDEXTOSTATEIMAGEMASK(1);
    Node* n = t.model.Insert(parent, in->hInsertAfter, std::move(fields));
    if (!n) return 0;
    // Only an item at the root or under an expanded parent can add a row, so filling a collapsed
    // branch skips the measuring in Layout.
    if (!parent || parent->Expanded())
        Changed(t);
    else if (parent)
        InvalidateRect(t.hwnd, nullptr, FALSE);  // its button appears
    return reinterpret_cast<LRESULT>(n->handle);
}

void DeleteNode(Tree& t, Node* n) {
    const HWND h = t.hwnd;
    // Read now, since n is gone after Erase.
    Node* parent = n->parent;
    t.model.Erase(n, [&](Node* gone) {
        // The tree's own pointers are cleared before the parent hears of the deletion, so a
        // message sent from its handler can't reach the node through them.
        if (gone == t.selected) t.selected = nullptr;
        if (gone == t.dropHilite) t.dropHilite = nullptr;
        if (gone == t.pressed) t.pressed = nullptr;
        if (gone == t.tipItem) t.tipItem = nullptr;
        if (Alive(h, &t)) NotifyTree(t, TVN_DELETEITEMW, 0, gone, nullptr);
    });
    if (!Alive(h, &t)) return;
    // Having lost its last child, the parent counts as collapsed, so children added later start
    // out hidden.
    if (parent && !parent->first) parent->state &= ~TVIS_EXPANDED;
    Changed(t);
}

bool GetItem(Tree& t, TVITEMW* out) {
    if (!out) return false;
    Node* n = t.model.Find(out->hItem);
    if (!n) return false;
    if (out->mask & TVIF_TEXT) cc::CopyText(TextOf(t, n), out->pszText, out->cchTextMax);
    // Fetching the text may have run the parent's code, so the item is looked up again before its
    // other fields are read.
    if (!(n = t.model.Find(out->hItem))) return false;
    if (out->mask & TVIF_IMAGE) out->iImage = n->image;
    if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = n->selectedImage;
    if (out->mask & TVIF_STATE) out->state = n->state & out->stateMask;
    if (out->mask & TVIF_PARAM) out->lParam = n->lParam;
    // Real children win over the number the program stated.
    if (out->mask & TVIF_CHILDREN) out->cChildren = n->first ? 1 : n->children;
    return true;
}

bool SetItem(Tree& t, const TVITEMW* in) {
    if (!in) return false;
    Node* n = t.model.Find(in->hItem);
    if (!n) return false;
    ApplyItem(n, *in);
    Changed(t);
    if (!(in->mask & TVIF_STATE)) return true;
    UINT mask = in->stateMask;
    // Selection and expansion go through their own paths.
    if ((mask & TVIS_SELECTED) && ((in->state & TVIS_SELECTED) != 0) != (n == t.selected)) {
        if (in->state & TVIS_SELECTED)
            Select(t, n, TVC_UNKNOWN);
        else if (n == t.selected)
            Select(t, nullptr, TVC_UNKNOWN);
        // Select runs the parent's handlers, so both the tree and the item are checked before the
        // remaining bits are set.
        if (!Alive(t.hwnd, &t) || !(n = t.model.Find(in->hItem))) return false;
    }
    // Select has dealt with this bit; SetState would change it without t.selected.
    mask &= ~TVIS_SELECTED;
    // The other bits go through SetState, TVIS_EXPANDED among them, so setting that one here sends
    // TVN_ITEMCHANGING and not TVN_ITEMEXPANDING. An empty mask changes nothing and succeeds.
    return SetState(t, n, in->state, mask);
}

Node* NextItem(Tree& t, UINT code, Node* n) {
    // These codes ask about the tree as a whole and ignore n; the second switch needs an item to
    // start from.
    switch (code) {
    case TVGN_ROOT: return t.model.FirstRoot();
    case TVGN_CARET: return t.selected;
    case TVGN_DROPHILITE: return t.dropHilite;
    case TVGN_FIRSTVISIBLE: {
        const auto& rows = t.model.Rows();
        return t.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t.top)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
        const auto& rows = t.model.Rows();
        // The last row of the expanded tree, which may lie below the window.
        return rows.empty() ? nullptr : rows.back();
    }
    default: break;
    }
    if (!n) return nullptr;
    switch (code) {
    case TVGN_NEXT: return n->next;
    case TVGN_PREVIOUS: return n->prev;
    case TVGN_PARENT: return n->parent;
    case TVGN_CHILD: return n->first;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        const int row = t.model.RowOf(n);
        const auto& rows = t.model.Rows();
        const int to = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        // A row of -1 means that the item is hidden under a collapsed one. Without that test the
        // next visible item would come out as row 0.
        return row >= 0 && to >= 0 && to < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(to)] : nullptr;
    }
    default: return nullptr;
    }
}

// ---- painting ---------------------------------------------------------------------------------------------
COLORREF Resolve(COLORREF c, int sys) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c; }

// For horizontal and vertical lines only, with the end left out. Dots go where x + y is even, so
// pieces drawn row by row join without a break: at x = 10 a line from y = 5 starts at 6.
void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
    if (x0 == x1)
        for (int y = y0 + ((y0 + x0) & 1); y < y1; y += 2) SetPixel(dc, x0, y, c);
    else
        for (int x = x0 + ((x0 + y0) & 1); x < x1; x += 2) SetPixel(dc, x, y0, c);
}

void DrawLinesAndButton(Tree& t, HDC dc, Node* n, const Parts& p) {
    const DWORD style = Style(t);
    const bool rootLevel = !n->parent;
    const COLORREF lc = Resolve(t.line, COLOR_GRAYTEXT);
    // The middle of the button column: lines meet here and the button is centred on it.
    const int cx = (p.button.left + p.button.right) / 2, cy = (p.row.top + p.row.bottom) / 2;
    if ((style & TVS_HASLINES) && (!rootLevel || RootLines(t))) {
        DottedLine(dc, cx, cy, p.button.right, cy, lc);
        // Only the first root item has nothing above it to be joined to.
        const bool above = n->prev || n->parent;
        if (above) DottedLine(dc, cx, p.row.top, cx, cy, lc);
        if (n->next) DottedLine(dc, cx, cy, cx, p.row.bottom, lc);
        // The lines of the ancestors that have siblings below.
        int x = cx - t.indent;
        // Each step goes up one level and one indent to the left. An ancestor with a later sibling
        // needs its line carried through this row. Without root lines the walk stops before the
        // root item, which has no line column.
        for (Node* a = n->parent; a && (a->parent || RootLines(t)); a = a->parent, x -= t.indent)
            if (a->next) DottedLine(dc, x, p.row.top, x, p.row.bottom, lc);
    }
    if ((style & TVS_HASBUTTONS) && n->HasChildren() && (!rootLevel || RootLines(t))) {
        const RECT box{cx - kButtonSize / 2, cy - kButtonSize / 2, cx + kButtonSize / 2 + 1, cy + kButtonSize / 2 + 1};
        // Covers the dotted lines that cross behind the box, so the button has to come after them.
        ctl::FillColor(dc, box, Resolve(t.back, COLOR_WINDOW));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
        const COLORREF sign = GetSysColor(COLOR_WINDOWTEXT);
        for (int x = box.left + 2; x < box.right - 2; ++x) SetPixel(dc, x, cy, sign);
        // The horizontal stroke alone is a minus; a collapsed item gets the second stroke that
        // makes it a plus.
        if (!n->Expanded())
            for (int y = box.top + 2; y < box.bottom - 2; ++y) SetPixel(dc, cx, y, sign);
    }
}

void DrawItem(Tree& t, HDC dc, Node* n, int row, LRESULT prepaint, const RECT& client) {
    const HWND h = t.hwnd;
    const HTREEITEM handle = n->handle;
    const Parts p = PartsOf(t, n, row);
    const bool selected = n == t.selected || n == t.dropHilite;
    // Without the focus the selection is hidden unless TVS_SHOWSELALWAYS is set, while a drop
    // highlight always shows.
    const bool showSel = selected && (t.focused || (Style(t) & TVS_SHOWSELALWAYS) || n == t.dropHilite);
    const bool enabled = IsWindowEnabled(h) != FALSE;
    NMTVCUSTOMDRAW cd{};
    cd.iLevel = n->level;
    // The colours the item would get; the parent may change them.
    cd.clrText = showSel ? GetSysColor(t.focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                         : (enabled ? Resolve(t.text, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    cd.clrTextBk = showSel ? GetSysColor(t.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : Resolve(t.back, COLOR_WINDOW);
    cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0u) | (t.focused && n == t.selected ? CDIS_FOCUS : 0u);
    LRESULT r = CDRF_DODEFAULT;
    // The parent hears about single items only if it asked for that in its answer to
    // CDDS_PREPAINT.
    if (prepaint & CDRF_NOTIFYITEMDRAW) {
        r = cc::CustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT, dc, p.row, reinterpret_cast<DWORD_PTR>(handle),
                           cd.nmcd.uItemState, n->lParam);
        // The parent's drawing code has run, so the window and the item are both checked again.
        if (!Alive(h, &t) || !(n = t.model.Find(handle))) return;
        if (r & CDRF_SKIPDEFAULT) return;
    }
    // Paint has already filled the background, so the row needs filling only where its colour
    // differs.
    if (FullRow(t) && cd.clrTextBk != Resolve(t.back, COLOR_WINDOW)) ctl::FillColor(dc, p.row, cd.clrTextBk);
    DrawLinesAndButton(t, dc, n, p);
    // Index 0 means no state image, even where the column is there.
    const int stateIndex = static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
    if (p.state.right > p.state.left && stateIndex > 0) {
        if (t.stateImages)
            ImageList_Draw(t.stateImages, stateIndex, dc, p.state.left, p.state.top, ILD_TRANSPARENT);
        else
            ctl::DrawCheckBox(dc, p.state, stateIndex == 2 ? BST_CHECKED : BST_UNCHECKED, false, enabled);
    }
    if (t.images && p.icon.right > p.icon.left) {
        const int image = n == t.selected ? n->selectedImage : n->image;
        ImageList_Draw(t.images, image, dc, p.icon.left, p.icon.top, ILD_TRANSPARENT);
    }
    RECT label = p.label;
    if (!FullRow(t) && cd.clrTextBk != Resolve(t.back, COLOR_WINDOW)) ctl::FillColor(dc, label, cd.clrTextBk);
    // Set after the custom draw call, so that a colour the parent put into clrText takes effect.
    SetTextColor(dc, cd.clrText);
    const std::wstring text = TextOf(t, n);
    if (!Alive(h, &t)) return;
    // The text may run on to the right edge of the window and isn't cut at the measured label.
    RECT tr{label.left + 2, label.top, std::max<LONG>(label.right, client.right), label.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (t.focused && n == t.selected) ctl::DrawFocusRectangle(dc, FullRow(t) ? p.row : label);
    if (r & CDRF_NOTIFYPOSTPAINT)
        cc::CustomDraw(h, &cd.nmcd, CDDS_ITEMPOSTPAINT, dc, p.row, reinterpret_cast<DWORD_PTR>(handle),
                       cd.nmcd.uItemState, n->lParam);
}

void Paint(Tree& t) {
    const HWND h = t.hwnd;
    ctl::BufferedPaint p(h);
    HDC dc = p.dc();
    const RECT& client = p.client();
    ctl::FillColor(dc, client, IsWindowEnabled(h) ? Resolve(t.back, COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, cc::FontFor(t.font, GetParent(h)));
    SetBkMode(dc, TRANSPARENT);
    NMTVCUSTOMDRAW cd{};
    const LRESULT prepaint = cc::CustomDraw(h, &cd.nmcd, CDDS_PREPAINT, dc, client, 0, 0, 0);
    if (!Alive(h, &t)) return;
    if (!(prepaint & CDRF_SKIPDEFAULT)) {
        // A copy, because the notifications sent while drawing may make the model build its own
        // list anew.
        const std::vector<Node*> rows = t.model.Rows();
        // Rounded up so that a partly visible last row is painted too: 100 pixels at 16 give 7
        // here, where VisibleRows gives 6.
        const int shown = (client.bottom + t.itemHeight - 1) / std::max(1, t.itemHeight);
        for (int row = t.top; row < std::min(static_cast<int>(rows.size()), t.top + shown); ++row) {
            DrawItem(t, dc, rows[static_cast<size_t>(row)], row, prepaint, client);
            if (!Alive(h, &t)) return;
            t.model.Rows();  // a handler may have changed the tree: stop at its end
            if (t.model.Rows().size() != rows.size()) break;
        }
    }
    if (prepaint & CDRF_NOTIFYPOSTPAINT) cc::CustomDraw(h, &cd.nmcd, CDDS_POSTPAINT, dc, client, 0, 0, 0);
    SelectObject(dc, oldFont);
}

// ---- mouse --------------------------------------------------------------------------------------------------
void OnButtonDown(Tree& t, POINT pt, bool right, bool dbl) {
    const HWND h = t.hwnd;
    t.tip.Hide(h);
    t.tipItem = nullptr;
    // SetFocus sends its messages before it returns, and the parent may react to them by
    // destroying the tree.
    if (GetFocus() != h) {
        SetFocus(h);
        if (!Alive(h, &t)) return;
    }
    Node* n = nullptr;
    const UINT flags = HitParts(t, pt, &n);
    // A double click records no press and takes no capture, so the button release that follows
    // does nothing.
    if (dbl) {
        const LRESULT handled = cc::NotifyCode(h, right ? NM_RDBLCLK : NM_DBLCLK);
        // A right double click is only reported, and a nonzero answer stops the default action for
        // the left one.
        if (!Alive(h, &t) || right || handled || !n) return;
        if (!(n = t.model.Find(n->handle))) return;
        if (flags & TVHT_ONITEMSTATEICON)
            ToggleCheck(t, n);
        else if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMBUTTON))
            Expand(t, n, TVE_TOGGLE, true);
        return;
    }
    // Buttons act on the press itself and don't start a click or a drag.
    if (!right && (flags & TVHT_ONITEMBUTTON)) {
        Expand(t, n, TVE_TOGGLE, true);
        return;
    }
    // Recorded even without an item, so that a click on empty space still reaches the parent as
    // NM_CLICK.
    t.pressed = n;
    t.pressAt = pt;
    t.pressFlags = flags;
    t.pressRight = right;
    // The item under a right press is highlighted while the button is down, without changing the
    // selection.
    if (right && n) {
        t.dropHilite = n;
        Invalidate(t);
    }
    // With the capture the release arrives even if the pointer has left the window.
    SetCapture(h);
}

void EndPress(Tree& t) {
    t.pressed = nullptr;
    // After a left press the highlight is left alone, since the program may have set it through
    // TVM_SELECTITEM.
    if (t.dropHilite && t.pressRight) {
        t.dropHilite = nullptr;
        Invalidate(t);
    }
    if (GetCapture() == t.hwnd) {
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns, and the flag keeps that
        // handler from treating it as a lost press.
        t.releasing = true;
        ReleaseCapture();
        t.releasing = false;
    }
}

void OnMouseMove(Tree& t, POINT pt, WPARAM keys) {
    const HWND h = t.hwnd;
    if ((Style(t) & TVS_INFOTIP) && !t.tracking) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, h, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        t.tracking = true;
    }
    // A tip belongs to one item and goes away as soon as the pointer is over another item or none.
    if (t.tipItem) {
        Node* under = nullptr;
        HitParts(t, pt, &under);
        if (under != t.tipItem) {
            t.tip.Hide(h);
            t.tipItem = nullptr;
        }
    }
    if (GetCapture() != h || !t.pressed) return;
    // Checks the button in the message itself, since a press without its button held can't be a
    // drag.
    const bool held = (keys & (t.pressRight ? MK_RBUTTON : MK_LBUTTON)) != 0;
    if (!held || (std::abs(pt.x - t.pressAt.x) <= kDragDistance && std::abs(pt.y - t.pressAt.y) <= kDragDistance))
        return;
    // Copied out because EndPress clears the press.
    Node* n = t.pressed;
    const bool right = t.pressRight;
    const POINT at = t.pressAt;
    const bool onItem = (t.pressFlags & TVHT_ONITEM) != 0;
    // Ends before the notification, so that the parent can take the capture for its own drag. No
    // click follows, as the release then finds no capture here.
    EndPress(t);
    if (!onItem || (Style(t) & TVS_DISABLEDRAGDROP)) return;
    NotifyTree(t, right ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW, 0, nullptr, n, at);
}

void OnButtonUp(Tree& t, POINT, bool right) {
    const HWND h = t.hwnd;
    // Ignores the release of the other button, and any release after the press became a drag or
    // was cancelled.
    if (GetCapture() != h || right != t.pressRight) return;
    Node* n = t.pressed;
    const HTREEITEM handle = n ? n->handle : nullptr;
    const UINT flags = t.pressFlags;
    EndPress(t);
    // The original reports the click before it selects or ticks anything.
    const LRESULT handled = cc::NotifyCode(h, right ? NM_RCLICK : NM_CLICK);
    if (!Alive(h, &t)) return;
    if (right) {
        // A nonzero answer to NM_RCLICK keeps the context menu message from being sent.
        if (!handled) {
            POINT screen;
            GetCursorPos(&screen);
            // Sent to the tree itself; TreeProc leaves it to DefWindowProcW, which passes it on to
            // the parent.
            SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(screen.x, screen.y));
        }
        return;
    }
    // Looked up by handle, because the NM_CLICK handler may have deleted the item.
    if (handled || !handle || !(n = t.model.Find(handle))) return;
    if ((flags & TVHT_ONITEMSTATEICON) && Checkboxes(t))
        ToggleCheck(t, n);
    else if ((flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) || (FullRow(t) && (flags & TVHT_ONITEMRIGHT)))
        Select(t, n, TVC_BYMOUSE);
}

void OnHover(Tree& t, POINT pt) {
    const HWND h = t.hwnd;
    // The hover has used up the tracking request; the next mouse move asks again.
    t.tracking = false;
    if (!(Style(t) & TVS_INFOTIP) || GetCapture() == h) return;
    Node* n = nullptr;
    if (!(HitParts(t, pt, &n) & TVHT_ONITEM) || !n || n == t.tipItem) return;
    wchar_t buffer[kTextRoom] = {};
    // The item's own text is the default: a parent that leaves the buffer alone gets it shown as
    // the tip.
    cc::CopyText(TextOf(t, n), buffer, kTextRoom);
    if (!Alive(h, &t)) return;
    NMTVGETINFOTIPW tip{};
    tip.pszText = buffer;
    tip.cchTextMax = kTextRoom;
    tip.hItem = n->handle;
    tip.lParam = n->lParam;
    const HTREEITEM handle = n->handle;
    cc::Notify(h, TVN_GETINFOTIPW, &tip.hdr);
    if (!Alive(h, &t) || !t.model.Find(handle)) return;
    // The parent may have filled the buffer to the end without a terminator.
    buffer[kTextRoom - 1] = 0;
    // By emptying the buffer the parent can suppress the tip.
    if (!buffer[0]) return;
    POINT at = pt;
    ClientToScreen(h, &at);
    // Twenty pixels down, so that the tip doesn't open right under the pointer.
    t.tip.Show(h, buffer, POINT{at.x, at.y + 20});
    t.tipItem = t.model.Find(handle);
}

// ---- keys --------------------------------------------------------------------------------------------------
void OnKeyDown(Tree& t, UINT vk) {
    const HWND h = t.hwnd;
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    // The parent hears of each key first, but its answer doesn't stop the handling below.
    cc::Notify(h, TVN_KEYDOWN, &kd.hdr);
    if (!Alive(h, &t)) return;
    const std::vector<Node*> rows = t.model.Rows();
    if (rows.empty()) return;
    Node* cur = t.selected;
    // Without a selection this is -1, so both Up and Down go to the first row.
    const int row = cur ? t.model.RowOf(cur) : -1;
    const int last = static_cast<int>(rows.size()) - 1;
    // One row less than fits, so a page step keeps one row of context: with 6 visible rows it
    // moves by 5.
    const int page = std::max(1, VisibleRows(t) - 1);
    Node* target = nullptr;
    switch (vk) {
    case VK_UP: target = rows[static_cast<size_t>(std::max(0, row - 1))]; break;
    case VK_DOWN: target = rows[static_cast<size_t>(std::min(last, row + 1))]; break;
    case VK_PRIOR: target = rows[static_cast<size_t>(std::max(0, row - page))]; break;
    case VK_NEXT: target = rows[static_cast<size_t>(std::min(last, std::max(0, row) + page))]; break;
    case VK_HOME: target = rows.front(); break;
    case VK_END: target = rows.back(); break;
    case VK_LEFT:
        if (!cur) return;
        // The first Left closes an open item, the next one goes to its parent. At a root item the
        // target is null and nothing happens.
        if (cur->Expanded() && cur->HasChildren()) {
            Expand(t, cur, TVE_COLLAPSE, true);
            return;
        }
        target = cur->parent;
        break;
    case VK_RIGHT:
        if (!cur || !cur->HasChildren()) return;
        // The first Right opens the item, the next one goes to its first child.
        if (!cur->Expanded()) {
            Expand(t, cur, TVE_EXPAND, true);
            return;
        }
        target = cur->first;
        break;
    case VK_ADD:
        if (cur) Expand(t, cur, TVE_EXPAND, true);
        return;
    case VK_SUBTRACT:
        if (cur) Expand(t, cur, TVE_COLLAPSE, true);
        return;
    case VK_SPACE:
        if (cur && Checkboxes(t)) ToggleCheck(t, cur);
        return;
    case VK_RETURN: cc::NotifyCode(h, NM_RETURN); return;
    default: return;
    }
    if (target) Select(t, target, TVC_BYKEYBOARD);
}

void OnChar(Tree& t, wchar_t ch) {
    // Leaves out control characters and the space, which OnKeyDown uses to tick a check box.
    if (ch <= L' ') return;
    const DWORD now = GetTickCount();
    // Unsigned subtraction, so the pause comes out right even when the tick count wraps around to
    // 0.
    if (now - t.searchTime > kSearchPauseMs) t.search.clear();
    t.searchTime = now;
    if (t.search.size() < 64) t.search.push_back(ch);
    const std::vector<Node*> rows = t.model.Rows();
    if (rows.empty()) return;
    const int from = t.selected ? t.model.RowOf(t.selected) : -1;
    // A first letter looks beyond the selection, so typing it again after a pause moves to the
    // next match. Further letters start at the selection itself, so an item that still matches the
    // longer text stays selected.
    const int start = t.search.size() == 1 ? from + 1 : std::max(from, 0);
    for (size_t k = 0; k < rows.size(); ++k) {
        // Wraps around at the end, so each row is tried once wherever the search starts.
        Node* n = rows[(static_cast<size_t>(std::max(start, 0)) + k) % rows.size()];
        const std::wstring text = TextOf(t, n);
        if (!Alive(t.hwnd, &t)) return;
        if (text.size() >= t.search.size() && lv::CompareNoCase(text.substr(0, t.search.size()), t.search) == 0) {
            Select(t, n, TVC_BYKEYBOARD);
            return;
        }
    }
}

// ---- messages -----------------------------------------------------------------------------------------------
LRESULT TreeMessage(Tree& t, UINT m, WPARAM w, LPARAM l) {
    const HWND h = t.hwnd;
    switch (m) {
    case TVM_INSERTITEMW: return InsertItem(t, reinterpret_cast<const TVINSERTSTRUCTW*>(l));
    case TVM_DELETEITEM: {
        const auto item = reinterpret_cast<HTREEITEM>(l);
        if (!item || item == TVI_ROOT) {
            // The first root is fetched anew each time, since the TVN_DELETEITEM handlers may
            // change the tree in between.
            while (Node* n = t.model.FirstRoot()) {
                DeleteNode(t, n);
                if (!Alive(h, &t)) return FALSE;
            }
            t.top = 0;
            return TRUE;
        }
        Node* n = t.model.Find(item);
        if (!n) return FALSE;
        DeleteNode(t, n);
        return TRUE;
    }
    // Passes false for user, so the parent is asked only until the item has been expanded once.
    case TVM_EXPAND: return Expand(t, t.model.Find(reinterpret_cast<HTREEITEM>(l)), static_cast<UINT>(w), false);
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return FALSE;
        // The caller puts the item handle into the first bytes of the rectangle, so it has to be
        // read before the result is written over it.
        Node* n = t.model.Find(*reinterpret_cast<HTREEITEM*>(l));
        const int row = n ? t.model.RowOf(n) : -1;
        if (row < 0) return FALSE;
        const Parts p = PartsOf(t, n, row);
        *r = w ? p.label : p.row;
        return TRUE;
    }
    case TVM_GETCOUNT: return t.model.Count();
    case TVM_GETINDENT: return t.indent;
    case TVM_SETINDENT:
        // Never below 13, which leaves room for the 9 pixel button and some space around it.
        t.indent = std::max(static_cast<int>(w), kButtonSize + 4);
        Changed(t);
        return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(w == TVSIL_STATE ? t.stateImages : t.images);
    case TVM_SETIMAGELIST: {
        HIMAGELIST next = reinterpret_cast<HIMAGELIST>(l);
        // The previous list is handed back to the caller; the tree doesn't destroy image lists.
        HIMAGELIST old = w == TVSIL_STATE ? std::exchange(t.stateImages, next) : std::exchange(t.images, next);
        ComputeHeight(t);
        Changed(t);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        Node* n = NextItem(t, static_cast<UINT>(w), t.model.Find(reinterpret_cast<HTREEITEM>(l)));
        return n ? reinterpret_cast<LRESULT>(n->handle) : 0;
    }
    case TVM_SELECTITEM: {
        const auto item = reinterpret_cast<HTREEITEM>(l);
        Node* n = t.model.Find(item);
        // A null item is valid and clears the selection or highlight; a handle that isn't found is
        // an error.
        if (item && !n) return FALSE;
        switch (w) {
        case TVGN_CARET: return Select(t, n, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
            t.dropHilite = n;
            Invalidate(t);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            EnsureVisible(t, n);
            const int row = n ? t.model.RowOf(n) : 0;
            // ScrollTo clamps, so an item near the end may not get to the very top. A null item
            // scrolls to the first row.
            if (row >= 0) ScrollTo(t, row);
            return TRUE;
        }
        default: return FALSE;
        }
    }
    case TVM_GETITEMW: return GetItem(t, reinterpret_cast<TVITEMW*>(l)) ? TRUE : FALSE;
    case TVM_SETITEMW: return SetItem(t, reinterpret_cast<const TVITEMW*>(l)) ? TRUE : FALSE;
    case TVM_GETITEMSTATE: {
        Node* n = t.model.Find(reinterpret_cast<HTREEITEM>(w));
        return n ? (n->state & static_cast<UINT>(l)) : 0;
    }
    case TVM_GETVISIBLECOUNT: return VisibleRows(t);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(l);
        if (!info) return 0;
        Node* n = nullptr;
        info->flags = HitParts(t, info->pt, &n);
        info->hItem = n ? n->handle : nullptr;
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        Node* n = t.model.Find(reinterpret_cast<HTREEITEM>(l));
        EnsureVisible(t, n);
        return n ? TRUE : FALSE;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        Node* parent = nullptr;
        PFNTVCOMPARE compare = nullptr;
        LPARAM sortParam = 0;
        if (m == TVM_SORTCHILDRENCB) {
            const auto* cb = reinterpret_cast<const TVSORTCB*>(l);
            if (!cb || !cb->lpfnCompare) return FALSE;
            parent = ParentOf(t, cb->hParent);
            if (cb->hParent && cb->hParent != TVI_ROOT && !parent) return FALSE;
            compare = cb->lpfnCompare;
            sortParam = cb->lParam;
        } else {
            parent = ParentOf(t, reinterpret_cast<HTREEITEM>(l));
            if (l && reinterpret_cast<HTREEITEM>(l) != TVI_ROOT && !parent) return FALSE;
        }
        t.model.SortChildren(parent, [&](Node* a, Node* b) {
            // True when a belongs after b, which is what a positive result from the program's
            // compare function means.
            if (compare) return compare(a->lParam, b->lParam, sortParam) > 0;
            return lv::CompareNoCase(a->text, b->text) > 0;
        });
        if (!Alive(h, &t)) return FALSE;
        Changed(t);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        const int old = t.itemHeight;
        // Read as a signed 16-bit value: -1, like 0, makes ComputeHeight go back to the height
        // worked out from font and images.
        t.setHeight = static_cast<short>(LOWORD(static_cast<DWORD>(w)));
        ComputeHeight(t);
        Changed(t);
        return old;
    }
    case TVM_GETITEMHEIGHT: return t.itemHeight;
    case TVM_SETBKCOLOR: {
        const COLORREF old = std::exchange(t.back, static_cast<COLORREF>(l));
        Invalidate(t);
        return static_cast<LRESULT>(old);
    }
    // The default colour is reported as 0xFFFFFFFF and not as the stored CLR_DEFAULT.
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(t.back == CLR_DEFAULT ? static_cast<COLORREF>(-1) : t.back);
    case TVM_SETTEXTCOLOR: {
        const COLORREF old = std::exchange(t.text, static_cast<COLORREF>(l));
        Invalidate(t);
        return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(t.text == CLR_DEFAULT ? static_cast<COLORREF>(-1) : t.text);
    case TVM_SETLINECOLOR: {
        const COLORREF old = std::exchange(t.line, static_cast<COLORREF>(l));
        Invalidate(t);
        return static_cast<LRESULT>(old);
    }
    case TVM_GETLINECOLOR: return static_cast<LRESULT>(t.line);
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tip.Window());
    case TVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tip.Adopt(reinterpret_cast<HWND>(w)));
    case TVM_GETEDITCONTROL: return 0;
    default: return 0;
    }
}

// ---- window procedure ----------------------------------------------------------------------------------------
LRESULT CALLBACK TreeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The state has to exist before WM_CREATE and WM_SIZE arrive, which both use it.
    if (m == WM_NCCREATE) {
        ctl::MakeState<Tree>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Tree* t = Get(h);
    // Some messages arrive before WM_NCCREATE, or after WM_NCDESTROY has freed the state.
    if (!t) return DefWindowProcW(h, m, w, l);
    if (m >= TV_FIRST && m < TV_FIRST + 0x100) return TreeMessage(*t, m, w, l);
    const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (m) {
    case WM_CREATE:
        ComputeHeight(*t);
        Layout(*t);
        return 0;
    case WM_DESTROY:
        // The items go while the window still exists, so the parent gets a TVN_DELETEITEM for each
        // and can free what it hung on lParam.
        while (Node* n = t->model.FirstRoot()) {
            DeleteNode(*t, n);
            if (!Alive(h, t)) return 0;
        }
        return 0;
    case WM_NCDESTROY:
        t->tip.Destroy();
        ctl::FreeState<Tree>(h);
        return DefWindowProcW(h, m, w, l);
    case WM_SIZE: Changed(*t); return 0;
    case WM_STYLECHANGED:
        if (w == static_cast<WPARAM>(GWL_STYLE)) {
            const auto* ss = reinterpret_cast<const STYLESTRUCT*>(l);
            // Check boxes switched on give every item the unchecked box.
            if ((ss->styleNew & TVS_CHECKBOXES) && !(ss->styleOld & TVS_CHECKBOXES))
                t->model.ForEach([](Node* n) {
                    if (!(n->state & TVIS_STATEIMAGEMASK)) n->state |= INDEXTOSTATEIMAGEMASK(1);
                });
        }
        // The style bears on the height through the check boxes and TVS_NONEVENHEIGHT, and on the
        // rows through the bars and root lines.
        ComputeHeight(*t);
        Changed(*t);
        return 0;
    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(w);
        ComputeHeight(*t);
        Changed(*t);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_SETREDRAW:
        t->redraw = w != 0;
        // Layout and Invalidate were skipped while redraw was off, so this makes up for them in
        // one go.
        if (t->redraw) Changed(*t);
        return 0;
    // Reports the background as erased. Paint fills it, and erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*t); return 0;
    case WM_ENABLE: Invalidate(*t); return 0;
    case WM_SETFOCUS:
        t->focused = true;
        Invalidate(*t);
        cc::NotifyCode(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        t->focused = false;
        Invalidate(*t);
        cc::NotifyCode(h, NM_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: OnKeyDown(*t, static_cast<UINT>(w)); return 0;
    case WM_CHAR: OnChar(*t, static_cast<wchar_t>(w)); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(*t, pt, false, false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown(*t, pt, false, true); return 0;
    case WM_RBUTTONDOWN: OnButtonDown(*t, pt, true, false); return 0;
    case WM_RBUTTONDBLCLK: OnButtonDown(*t, pt, true, true); return 0;
    case WM_MOUSEMOVE: OnMouseMove(*t, pt, w); return 0;
    case WM_LBUTTONUP: OnButtonUp(*t, pt, false); return 0;
    case WM_RBUTTONUP: OnButtonUp(*t, pt, true); return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture: the press is dropped without a click or a drag.
        if (!t->releasing) {
            t->pressed = nullptr;
            if (t->pressRight && t->dropHilite) {
                t->dropHilite = nullptr;
                Invalidate(*t);
            }
        }
        return 0;
    case WM_MOUSEHOVER: OnHover(*t, pt); return 0;
    case WM_MOUSELEAVE:
        t->tracking = false;
        t->tip.Hide(h);
        t->tipItem = nullptr;
        return 0;
    // One notch up is a delta of 120 and moves three rows towards the top; ScrollTo clamps at both
    // ends.
    case WM_MOUSEWHEEL: ScrollTo(*t, t->top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3); return 0;
    case WM_VSCROLL: {
        // The message carries only 16 bits of the thumb position, so the full value is fetched
        // from the bar.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_VERT, &si);
        const int page = VisibleRows(*t);
        switch (LOWORD(static_cast<DWORD>(w))) {
        case SB_LINEUP: ScrollTo(*t, t->top - 1); break;
        case SB_LINEDOWN: ScrollTo(*t, t->top + 1); break;
        case SB_PAGEUP: ScrollTo(*t, t->top - page); break;
        case SB_PAGEDOWN: ScrollTo(*t, t->top + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(*t, si.nTrackPos); break;
        case SB_TOP: ScrollTo(*t, 0); break;
        case SB_BOTTOM: ScrollTo(*t, MaxTop(*t)); break;
        default: break;
        }
        return 0;
    }
    case WM_HSCROLL: {
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_HORZ, &si);
        const int page = static_cast<int>(Client(*t).right);
        switch (LOWORD(static_cast<DWORD>(w))) {
        // An arrow click moves by one indent, which is one level of the tree.
        case SB_LINELEFT: ScrollXTo(*t, t->scrollX - t->indent); break;
        case SB_LINERIGHT: ScrollXTo(*t, t->scrollX + t->indent); break;
        case SB_PAGELEFT: ScrollXTo(*t, t->scrollX - page); break;
        case SB_PAGERIGHT: ScrollXTo(*t, t->scrollX + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollXTo(*t, si.nTrackPos); break;
        default: break;
        }
        return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

// CS_DBLCLKS is needed for the double click messages; without it Windows would send a second
// button down in their place.
void RegisterTree() { RegisterBuiltinWindowClass(WC_TREEVIEWW, TreeProc, CS_DBLCLKS, ctl::kStateExtra, nullptr); }

}  // namespace
}  // namespace kdx::ui::tv

KDX_BUILTIN_CLASS(TreeView, WC_TREEVIEWW, kdx::ui::tv::RegisterTree);
