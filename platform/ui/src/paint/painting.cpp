// Update regions and WM_PAINT, BeginPaint/EndPaint, window and client DCs over
// the top-level surfaces, and repainting after moves, sizes and visibility.
//
// Sections: regions / placement and visibility / surfaces and DCs /
//           invalidation / paint source / painting calls / window changes
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/src/paint/paint_internal.h"
#include "platform/ui/window_surface.h"

namespace kdx::ui {
namespace {

WindowManager& WM() { return WindowManager::Get(); }

// Largest surface side: a window larger than this shows only its top-left part.
constexpr int kMaxSurfaceSide = 8192;

RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// Threads that must look at their queues again once the tree lock is released.
thread_local std::vector<DWORD> tlsWake;
// MarkLocked collects thread ids while wm.mu is held, and this wakes them after it is released,
// each once. Code that invalidates under the lock must call it afterwards, or windows of other
// threads may wait for their paint. The list is swapped out first, so it is empty again before any
// thread is woken.
void WakeCollected() {
    std::vector<DWORD> wake;
    wake.swap(tlsWake);
    std::sort(wake.begin(), wake.end());
    wake.erase(std::unique(wake.begin(), wake.end()), wake.end());
    for (DWORD tid : wake) WakeThread(tid);
}

}  // namespace

// ---- regions ---------------------------------------------------------------------------
RegionPtr NewRegion(const RECT& r) {
    // A rectangle with right before left, or bottom before top, becomes an empty region instead of
    // passing a negative size to cairo.
    const cairo_rectangle_int_t c{r.left, r.top, std::max<int>(0, r.right - r.left),
                                  std::max<int>(0, r.bottom - r.top)};
    return RegionPtr(cairo_region_create_rectangle(&c));
}

RegionPtr EmptyRegion() { return RegionPtr(cairo_region_create()); }

// Null counts as an empty region, which lets callers pass a window's update region without
// checking whether it has one.
RegionPtr CopyRegion(const cairo_region_t* r) { return RegionPtr(r ? cairo_region_copy(r) : cairo_region_create()); }

RegionPtr RegionFromHandle(HRGN rgn) {
    std::vector<cairo_rectangle_int_t> rects;
    for (const RECT& r : gdi::GetRegionRects(rgn)) rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    return RegionPtr(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

// The caller owns the returned handle and must delete it. Null or an empty region gives an empty
// GDI region, not a null handle.
HRGN HandleFromRegion(const cairo_region_t* r) {
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    const int n = r ? cairo_region_num_rectangles(r) : 0;
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r, i, &c);
        // A single rectangle, the common case of an unobstructed window, is set directly without
        // building and joining a temporary part.
        if (n == 1) {
            SetRectRgn(out, c.x, c.y, c.x + c.width, c.y + c.height);
            break;
        }
        HRGN part = CreateRectRgn(c.x, c.y, c.x + c.width, c.y + c.height);
        CombineRgn(out, out, part, RGN_OR);
        DeleteObject(part);
    }
    return out;
}

// Null and empty regions both give an all-zero rectangle, so callers can recognise "nothing" by
// right not being greater than left.
RECT RegionBox(const cairo_region_t* r) {
    if (!r || cairo_region_is_empty(r)) return RECT{0, 0, 0, 0};
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    return RECT{e.x, e.y, e.x + e.width, e.y + e.height};
}

// ---- placement and visibility ------------------------------------------------------------
bool PlaceLocked(const Window& w, Placement* out) {
    if (!w.parent) {
        // A top-level rectangle is in screen coordinates, yet the surface begins at the window's
        // own corner, so only the difference between client and window origin remains.
        out->top = WM().FindLocked(w.handle);
        out->window = POINT{0, 0};
        out->client = POINT{w.client.left - w.rect.left, w.client.top - w.rect.top};
        return out->top != nullptr;
    }
    auto p = WM().FindLocked(w.parent);
    if (!p || !PlaceLocked(*p, out)) return false;
    const POINT pc = out->client;
    // A child's rectangles are relative to its parent's client area, so both are added to the
    // parent's client origin.
    out->window = POINT{pc.x + w.rect.left, pc.y + w.rect.top};
    out->client = POINT{pc.x + w.client.left, pc.y + w.client.top};
    return true;
}

bool VisibleLocked(const Window& w) {
    if (!(w.style & WS_VISIBLE)) return false;
    for (HWND p = w.parent; p;) {
        auto pw = WM().FindLocked(p);
        // A missing ancestor counts as hidden, so a window in a half-removed tree is not painted.
        if (!pw || !(pw->style & WS_VISIBLE)) return false;
        p = pw->parent;
    }
    return true;
}

namespace {

// The window's rectangle at `origin` in surface pixels, cut to its region.
RegionPtr AreaLocked(const Window& w, POINT origin) {
    auto r = NewRegion(Offset(WindowSize(w), origin));
    if (w.shape) {
        // The shape is stored relative to the window's corner. A copy is shifted, because moving
        // the stored region would displace it again on every call.
        auto s = CopyRegion(w.shape.get());
        cairo_region_translate(s.get(), origin.x, origin.y);
        cairo_region_intersect(r.get(), s.get());
    }
    return r;
}

// Children are listed topmost first. With stopAt set, only the siblings above that window are
// subtracted; with null, all visible children are.
void SubtractChildrenLocked(const Window& w, POINT clientOrigin, cairo_region_t* rgn, HWND stopAt) {
    for (HWND c : w.children) {
        if (c == stopAt) break;
        auto cw = WM().FindLocked(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        // A transparent sibling (a group box) lets those below it show.
        if (stopAt && (cw->exStyle & WS_EX_TRANSPARENT)) continue;
        auto area = AreaLocked(*cw, POINT{clientOrigin.x + cw->rect.left, clientOrigin.y + cw->rect.top});
        cairo_region_subtract(rgn, area.get());
    }
}

}  // namespace

// Sibling windows always clip each other: the one above wins wherever they
// overlap, whatever the order in which they paint.
RegionPtr VisibleRegionLocked(const Window& w, bool clientOnly) {
    Placement pl;
    if (!PlaceLocked(w, &pl)) return EmptyRegion();
    // Starts from the window's own area and then only removes from it, so the order of the steps
    // below does not change the result.
    RegionPtr rgn = AreaLocked(w, pl.window);
    if (clientOnly) {
        auto c = NewRegion(Offset(ClientSize(w), pl.client));
        cairo_region_intersect(rgn.get(), c.get());
    }
    // The window's own children are cut out only if it asks for that; otherwise its drawing may
    // run across them.
    if (w.style & WS_CLIPCHILDREN) SubtractChildrenLocked(w, pl.client, rgn.get(), nullptr);
    HWND below = w.handle;
    // Each turn handles one ancestor: cut to its client area and shape, then remove whatever lies
    // above the branch being climbed. At the parent that branch is the window itself; at the
    // grandparent it is the parent, which is why below moves up with p.
    for (HWND p = w.parent; p;) {
        auto par = WM().FindLocked(p);
        if (!par) break;
        Placement pp;
        if (!PlaceLocked(*par, &pp)) break;
        auto inside = NewRegion(Offset(ClientSize(*par), pp.client));
        cairo_region_intersect(rgn.get(), inside.get());
        if (par->shape) {
            auto area = AreaLocked(*par, pp.window);
            cairo_region_intersect(rgn.get(), area.get());
        }
        SubtractChildrenLocked(*par, pp.client, rgn.get(), below);
        below = par->handle;
        p = par->parent;
    }
    return rgn;
}

// ---- surfaces and DCs -----------------------------------------------------------------------
namespace {

// Returns the top-level window's pixel buffer, replacing it when the size has changed. All its
// child windows draw into this one surface. The result may be null if no surface could ever be
// created.
cairo_surface_t* SurfaceLocked(Window& top) {
    // The lower bound of 1 gives even a window of zero size a valid surface.
    const int w = std::clamp<int>(top.rect.right - top.rect.left, 1, kMaxSurfaceSide);
    const int h = std::clamp<int>(top.rect.bottom - top.rect.top, 1, kMaxSurfaceSide);
    cairo_surface_t* old = top.surface.get();
    if (old && cairo_image_surface_get_width(old) == w && cairo_image_surface_get_height(old) == h) return old;
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // On failure the old surface stays in use at its old size, or null is returned if there was
    // none.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return old;
    // The display composes these pixels and video writes into them on
    // threads of their own while the window's DCs draw.
    gdi::SharePixels(s.get());
    if (old) {
        // What was there stays until the window repaints it.
        gdi::PixelsLock hold(old);
        cairo_t* cr = cairo_create(s.get());
        // SOURCE copies the pixels with their alpha as they are instead of blending them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, old, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    top.surface = std::move(s);
    return top.surface.get();
}

// A surface for DCs of windows that show nothing (hidden, or the screen DC):
// drawing into it is allowed and goes nowhere.
cairo_surface_t* ScratchSurface() {
    static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return s;
}

// Remembered from the making of a DC to its release, so that the release knows which window to
// show again and how much of it.
struct DcInfo {
    HWND hwnd = nullptr;
    HWND top = nullptr;
    RECT dirty{};  // what the DC may have changed, in the top-level window's coordinates
};
// Guards only the DC table. It is held just for the lookup or change and is released before DCs
// are deleted or anything is presented.
std::mutex dcMu;
std::unordered_map<HDC, DcInfo>& Dcs() {
    // The map is never destroyed, so DCs can still be released while static objects are being torn
    // down.
    static auto* m = new std::unordered_map<HDC, DcInfo>;
    return *m;
}

// What a DC needs, gathered under the tree lock and used after it.
struct DcPlan {
    SurfacePtr surface;
    POINT origin{};
    RegionPtr clip;
    HWND top = nullptr;
};

// Leaves the plan without a surface when the window is hidden, cannot be placed or has no surface;
// MakeDc then falls back to the scratch surface. The limit is relative to the origin chosen here,
// so BeginPaint can pass its update region in client coordinates.
void PlanLocked(Window& w, bool clientOnly, const cairo_region_t* limit, DcPlan* plan) {
    Placement pl;
    if (!VisibleLocked(w) || !PlaceLocked(w, &pl)) return;
    cairo_surface_t* s = SurfaceLocked(*pl.top);
    if (!s) return;
    // The plan takes its own reference, because a resize on another thread may replace the
    // window's surface as soon as wm.mu is released.
    plan->surface.reset(cairo_surface_reference(s));
    plan->origin = clientOnly ? pl.client : pl.window;
    plan->clip = VisibleRegionLocked(w, clientOnly);
    if (limit) {
        auto l = CopyRegion(limit);
        cairo_region_translate(l.get(), plan->origin.x, plan->origin.y);
        // Painting is thus confined to what is both visible and due.
        cairo_region_intersect(plan->clip.get(), l.get());
    }
    plan->top = pl.top->handle;
}

HDC MakeDc(HWND hwnd, DcPlan& plan) {
    HDC dc;
    RECT dirty{};
    if (plan.surface) {
        HRGN clip = HandleFromRegion(plan.clip.get());
        dc = gdi::CreateDCForSurface(plan.surface.get(), plan.origin, clip);
        DeleteObject(clip);
        // The box of the visible area stands for everything the DC could touch; what was really
        // drawn is not tracked.
        dirty = RegionBox(plan.clip.get());
    } else {
        HRGN none = CreateRectRgn(0, 0, 0, 0);
        // A hidden window's DC gets an empty clip. The screen DC gets none at all; it serves for
        // measuring, as WidthForWholeTitle does.
        dc = gdi::CreateDCForSurface(ScratchSurface(), POINT{0, 0}, hwnd ? none : nullptr);
        DeleteObject(none);
    }
    if (dc) {
        std::lock_guard lk(dcMu);
        // For a scratch DC top is null, so its release presents nothing.
        Dcs()[dc] = DcInfo{hwnd, plan.top, dirty};
    }
    return dc;
}

bool EndDc(HDC dc) {
    DcInfo info;
    {
        std::lock_guard lk(dcMu);
        auto it = Dcs().find(dc);
        // A DC that is not in the table is left alone, and ReleaseDC reports 0 for it.
        if (it == Dcs().end()) return false;
        info = it->second;
        // The entry goes before DeleteDC. Once deleted, the handle value could be given to a new
        // DC on another thread, and a late erase would remove that one's entry.
        Dcs().erase(it);
    }
    DeleteDC(dc);
    // Releasing a DC is what makes its drawing show up: the display hears of the changed box only
    // now.
    if (info.top && info.dirty.right > info.dirty.left && info.dirty.bottom > info.dirty.top)
        Present(info.top, info.dirty);
    return true;
}

HDC WindowDc(HWND hwnd, bool clientOnly) {
    DcPlan plan;
    if (hwnd) {
        auto w = WM().FindOrFail(hwnd);
        if (!w) return nullptr;
        // The lock ends with this block, before MakeDc creates the DC and takes dcMu.
        std::lock_guard lk(WM().mu);
        PlanLocked(*w, clientOnly, nullptr, &plan);
    }
    return MakeDc(hwnd, plan);
}

}  // namespace

// Lets a caller write pixels straight into the surface, without a DC. The area is in client
// coordinates. It is all or nothing: on false nothing was painted, and the caller has to draw some
// other way.
bool PaintWindowPixels(HWND hwnd, const RECT& area, void (*paint)(void*, uint32_t*, int), void* context) {
    if (area.right <= area.left || area.bottom <= area.top) return false;
    auto w = WM().Find(hwnd);
    if (!w) return false;
    HWND top;
    RECT dirty;
    {
        std::lock_guard lk(WM().mu);
        DcPlan plan;
        PlanLocked(*w, true, nullptr, &plan);
        if (!plan.surface) return false;
        dirty = Offset(area, plan.origin);
        // Raw writes ignore any clip, so what is left of the area after removing the visible part
        // must be empty. A single covered pixel refuses the whole call.
        auto hidden = NewRegion(dirty);
        cairo_region_subtract(hidden.get(), plan.clip.get());
        if (!cairo_region_is_empty(hidden.get())) return false;
        cairo_surface_t* s = plan.surface.get();
        // The surface is limited in size and may be smaller than the window, so the area must also
        // lie inside the real buffer before an address is computed from it.
        if (dirty.left < 0 || dirty.top < 0 || dirty.right > cairo_image_surface_get_width(s) ||
            dirty.bottom > cairo_image_surface_get_height(s))
            return false;
        // The callback runs with both the pixel lock and wm.mu held, so it should do nothing but
        // write pixels.
        gdi::PixelsLock hold(s);
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards; without them it may work from stale data.
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        // The stride is in bytes and a pixel takes 4: with a stride of 4000, an area starting at
        // (10, 2) begins 2 * 4000 + 10 * 4 = 8040 bytes in. The callback gets the same byte stride
        // to step from row to row.
        uint8_t* at = cairo_image_surface_get_data(s) + static_cast<size_t>(dirty.top) * stride + dirty.left * 4;
        paint(context, reinterpret_cast<uint32_t*>(at), stride);
        cairo_surface_mark_dirty_rectangle(s, dirty.left, dirty.top, dirty.right - dirty.left,
                                           dirty.bottom - dirty.top);
        top = plan.top;
    }
    // Called after the block has released wm.mu, as the display hook must not run under it.
    Present(top, dirty);
    return true;
}

namespace {
// Holds and their collected boxes belong to one thread; a hold does not delay what other threads
// present.
thread_local int tlsPresentHolds = 0;
thread_local std::vector<std::pair<HWND, RECT>> tlsHeldParts;  // a top-level window, its changed box
}  // namespace

// While a hold is active, changes are merged into one bounding box per top-level window. Boxes {0,
// 0, 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60}, so untouched pixels between them are
// reported too.
void Present(HWND top, const RECT& dirty) {
    if (tlsPresentHolds > 0) {
        for (auto& [held, box] : tlsHeldParts)
            if (held == top) {
                UnionRect(&box, &box, &dirty);
                return;
            }
        tlsHeldParts.emplace_back(top, dirty);
        return;
    }
    Display().TopLevelPainted(top, dirty);
}

PresentHold::PresentHold() { ++tlsPresentHolds; }

PresentHold::~PresentHold() {
    // Holds may be nested; only the outermost one passes the collected boxes on.
    if (--tlsPresentHolds > 0) return;
    std::vector<std::pair<HWND, RECT>> held;
    held.swap(tlsHeldParts);
    // The count is 0 by now, so these calls go through to the display instead of being collected
    // again.
    for (const auto& [top, box] : held) Present(top, box);
}

// ---- invalidation -----------------------------------------------------------------------------
namespace {

// Default goes down into children unless the window has WS_CLIPCHILDREN, All goes down regardless,
// and None stops at the window itself.
enum class Children { Default, All, None };

void InvalidateChildrenLocked(Window& w, const cairo_region_t* clientRgn, bool erase, bool frame, Children kids);

void MarkLocked(Window& w) {
    WM().needPaint.insert(HandleValue(w.handle));
    // The calling thread needs no wake-up. Others are only noted here, since this runs under
    // wm.mu; WakeCollected does the waking.
    if (w.tid != GetCurrentThreadId()) tlsWake.push_back(w.tid);
}

// Adds an area to a window's pending repaint and passes it on to its children. The region is in
// the window's client coordinates, and null means the whole client area.
void InvalidateTreeLocked(Window& w, const cairo_region_t* clientRgn, bool erase, bool frame, Children kids) {
    // Hidden windows collect nothing. That loses no paint, because WindowPosChanged invalidates a
    // window whole when it becomes visible.
    if (!VisibleLocked(w)) return;
    RegionPtr add = clientRgn ? CopyRegion(clientRgn) : NewRegion(ClientSize(w));
    auto bounds = NewRegion(ClientSize(w));
    cairo_region_intersect(add.get(), bounds.get());
    // A window that draws itself with UpdateLayeredWindow gets no WM_PAINT.
    const bool selfDrawn = (w.exStyle & WS_EX_LAYERED) && (w.layeredFlags & kSelfDrawnLayered);
    if (!selfDrawn && !cairo_region_is_empty(add.get())) {
        if (!w.update) w.update = EmptyRegion();
        cairo_region_union(w.update.get(), add.get());
        // The flag is only ever raised here: a later call without erase does not cancel an earlier
        // request.
        if (erase) w.erase = true;
        MarkLocked(w);
    }
    // Equal window and client rectangles mean there is no frame, so no frame paint is requested.
    const bool hasFrame = !EqualRect(&w.rect, &w.client);
    if (!selfDrawn && frame && hasFrame) {
        w.ncDirty = true;
        MarkLocked(w);
    }
    if (kids == Children::None || (kids == Children::Default && (w.style & WS_CLIPCHILDREN))) return;
    // The region goes on as the caller gave it; each child cuts out its own part.
    InvalidateChildrenLocked(w, clientRgn, erase, frame, kids);
}

// The children under an area of the window's client (all of it when null).
void InvalidateChildrenLocked(Window& w, const cairo_region_t* clientRgn, bool erase, bool frame, Children kids) {
    for (HWND c : w.children) {
        auto cw = WM().FindLocked(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        RegionPtr part = clientRgn ? CopyRegion(clientRgn) : NewRegion(ClientSize(w));
        auto area = NewRegion(cw->rect);
        cairo_region_intersect(part.get(), area.get());
        if (cairo_region_is_empty(part.get())) continue;
        // Whatever of the child's part lies outside its client area is on its frame. For a child
        // at {10, 10, 110, 60} with its client from (12, 12), an area ending at (11, 11) touches
        // only the frame, so the frame is marked and the client part comes out empty.
        auto outside = CopyRegion(part.get());
        auto inner = NewRegion(cw->client);
        cairo_region_subtract(outside.get(), inner.get());
        const bool touchesFrame = !cairo_region_is_empty(outside.get());
        // From the parent's client coordinates into the child's own, as InvalidateTreeLocked
        // expects.
        cairo_region_translate(part.get(), -cw->client.left, -cw->client.top);
        InvalidateTreeLocked(*cw, part.get(), erase, frame || touchesFrame, kids);
    }
}

// The parent's area a child left or uncovered, with the siblings showing there.
void ExposeLocked(Window& parent, const RECT& rect, HWND except) {
    auto rgn = NewRegion(rect);
    // Children::None, because the siblings are handled one by one below and the window that moved
    // must not be included.
    InvalidateTreeLocked(parent, rgn.get(), true, false, Children::None);
    for (HWND c : parent.children) {
        if (c == except) continue;
        auto cw = WM().FindLocked(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        RECT overlap;
        if (!IntersectRect(&overlap, &rect, &cw->rect)) continue;
        auto part = NewRegion(overlap);
        cairo_region_translate(part.get(), -cw->client.left, -cw->client.top);
        // All is needed so that descendants repaint even inside a sibling that clips its children,
        // and frame is set because the uncovered strip may cross the sibling's border.
        InvalidateTreeLocked(*cw, part.get(), true, true, Children::All);
    }
}

// Takes an area off the pending repaint; null clears everything, the frame included. A partial
// validation leaves a pending frame paint in place.
void ValidateLocked(Window& w, const cairo_region_t* clientRgn, bool noErase) {
    if (w.update) {
        if (clientRgn)
            cairo_region_subtract(w.update.get(), clientRgn);
        else
            w.update.reset();
    }
    if (!clientRgn) w.ncDirty = false;
    // With nothing left to paint, an erase request must not survive, or it would apply to the next
    // unrelated update.
    if (noErase || !w.update || cairo_region_is_empty(w.update.get())) w.erase = false;
    // The window leaves the list only when neither client area nor frame is pending, as
    // NextDirtyLocked keeps naming whatever is listed.
    if ((!w.update || cairo_region_is_empty(w.update.get())) && !w.ncDirty) WM().needPaint.erase(HandleValue(w.handle));
}

// True for the filter window itself and everything below it; a null filter accepts every window.
bool WithinLocked(const Window& w, HWND filter) {
    if (!filter || w.handle == filter) return true;
    for (HWND p = w.parent; p;) {
        if (p == filter) return true;
        auto pw = WM().FindLocked(p);
        if (!pw) return false;
        p = pw->parent;
    }
    return false;
}

// Parents paint before their children, so children paint over what their
// parent drew where it does not clip them.
HWND NextDirtyLocked(DWORD tid, HWND filter) {
    auto& wm = WM();
    for (auto it = wm.needPaint.begin(); it != wm.needPaint.end();) {
        auto w = wm.FindLocked(MakeHandle(*it));
        if (!w) {
            // A handle whose window is gone is dropped here. The erase returns the next iterator,
            // while the normal path advances before the tests so that continue is correct.
            it = wm.needPaint.erase(it);
            continue;
        }
        ++it;
        if (w->tid != tid || !VisibleLocked(*w) || !WithinLocked(*w, filter)) continue;
        bool parentFirst = false;
        for (HWND p = w->parent; p && !parentFirst;) {
            auto pw = wm.FindLocked(p);
            if (!pw) break;
            // A pending ancestor makes this window wait, but only if the filter admits that
            // ancestor. Otherwise a caller asking for the child alone would get nothing while the
            // parent is dirty.
            parentFirst = wm.needPaint.count(HandleValue(p)) && WithinLocked(*pw, filter);
            p = pw->parent;
        }
        if (!parentFirst) return w->handle;
    }
    return nullptr;
}

// ---- paint source --------------------------------------------------------------------------------
HWND PaintSourceFor(DWORD tid, HWND filter) {
    std::lock_guard lk(WM().mu);
    return NextDirtyLocked(tid, filter);
}

// Runs while static objects are initialised, so PaintSourceFor is registered without any explicit
// set-up call. The variable only gives the call a place to happen.
const bool sourceInstalled = (SetPaintSource(&PaintSourceFor), true);

}  // namespace

void InvalidateLocked(Window& w, const cairo_region_t* clientRgn, bool erase, bool frame, bool allChildren) {
    InvalidateTreeLocked(w, clientRgn, erase, frame, allChildren ? Children::All : Children::Default);
}

void ForgetPaintState(Window& w) {
    WM().needPaint.erase(HandleValue(w.handle));
    w.update.reset();
    w.surface.reset();
    w.shape.reset();
    // The window owns this region handle. It is cleared after the deletion so that a second call
    // does not delete it again.
    if (w.shapeHandle) DeleteObject(w.shapeHandle);
    w.shapeHandle = nullptr;
}

// ---- window changes ---------------------------------------------------------------------------------
void WindowPosChanged(const WindowPtr& w, const PosChange& change) {
    {
        std::lock_guard lk(WM().mu);
        // The window may have been destroyed between the change and this call.
        if (w->stage == Window::Stage::Dead) return;
        const bool visible = VisibleLocked(*w);
        const bool shown = visible && !change.wasVisible;
        if (w->IsTopLevel()) {
            // The surface follows the new size even when SWP_NOREDRAW suppresses the repaint.
            if (visible) SurfaceLocked(*w);
            // A move alone is missing from the test on purpose of the layout: the pixels lie
            // relative to the window's own corner, so they stay valid wherever the window goes.
            if (!(change.flags & SWP_NOREDRAW) && visible && (shown || change.sized || change.frameChanged))
                InvalidateTreeLocked(*w, nullptr, true, true, Children::All);
        } else if (!(change.flags & SWP_NOREDRAW)) {
            const bool changed = change.moved || change.sized || change.zChanged || change.frameChanged;
            // A child shares its surface with its parent, so any change uncovers its old place.
            // The parent and the siblings there are repainted first in line, provided the child
            // was showing before.
            if (auto parent = WM().FindLocked(w->parent); parent && change.wasVisible && (!visible || changed))
                ExposeLocked(*parent, change.oldRect, w->handle);
            // The child repaints whole at its new place even after a pure move, because its pixels
            // are not carried along.
            if (visible && (shown || changed)) InvalidateTreeLocked(*w, nullptr, true, true, Children::All);
        }
    }
    WakeCollected();
}

// The window keeps its rectangle (now in the new parent's client area), so the
// same rectangle is what it left in the old parent. Its pixels belong to the
// old place (perhaps another top-level surface): it paints again whole, as a
// window just shown does, even when it was visible before and ShowWindow
// would see nothing to do.
void WindowReparented(const WindowPtr& w, HWND oldParent, bool wasVisible) {
    {
        std::lock_guard lk(WM().mu);
        if (w->stage == Window::Stage::Dead) return;
        if (auto parent = WM().FindLocked(oldParent); parent && wasVisible) ExposeLocked(*parent, w->rect, w->handle);
        if (VisibleLocked(*w)) {
            if (w->IsTopLevel()) SurfaceLocked(*w);
            InvalidateTreeLocked(*w, nullptr, true, true, Children::All);
        }
    }
    WakeCollected();
}

}  // namespace kdx::ui

using namespace kdx::ui;

// ---- painting calls ------------------------------------------------------------------------------------
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    auto& wm = WM();
    std::vector<HWND> targets;
    if (!hwnd) {
        std::lock_guard lk(wm.mu);
        // A copy of the list, as the lock is dropped before it is walked; a window that vanishes
        // meanwhile is skipped when looked up again.
        targets = wm.topLevel;
    } else {
        if (!wm.FindOrFail(hwnd)) return FALSE;
        targets.push_back(hwnd);
    }
    RegionPtr limit;
    // A region takes precedence over a rectangle. With neither, limit stays null and the whole
    // client area is meant.
    if (rgn)
        limit = RegionFromHandle(rgn);
    else if (rect)
        limit = NewRegion(*rect);
    // RDW_NOCHILDREN wins if both child flags are given.
    const Children kids = (flags & RDW_NOCHILDREN)    ? Children::None
                          : (flags & RDW_ALLCHILDREN) ? Children::All
                                                      : Children::Default;
    {
        std::lock_guard lk(wm.mu);
        for (HWND h : targets) {
            auto w = wm.FindLocked(h);
            if (!w) continue;
            if (flags & RDW_INVALIDATE)
                InvalidateTreeLocked(*w, limit.get(), (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, kids);
            if (flags & RDW_VALIDATE) ValidateLocked(*w, limit.get(), (flags & RDW_NOERASE) != 0);
        }
    }
    WakeCollected();
    // UpdateWindow sends WM_PAINT into window procedures, so it may only run once wm.mu is
    // released.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND h : targets) UpdateWindow(h);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // A null window means every top-level window, and then the frames are repainted as well.
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0) | (hwnd ? 0 : RDW_FRAME));
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    // RedrawWindow would take null as all top-level windows, so validation refuses it here.
    if (!hwnd) return FALSE;
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    if (!hwnd) return FALSE;
    return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    // Reading the box does not validate anything; the area stays pending until it is painted or
    // validated.
    const RECT box = RegionBox(w->update.get());
    if (rect) *rect = box;
    return box.right > box.left ? TRUE : FALSE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
    auto w = WM().FindOrFail(hwnd);
    if (!w || !rgn) return RGN_ERROR;
    RegionPtr copy;
    {
        std::lock_guard lk(WM().mu);
        // Only the copy is made under the lock; the GDI work follows on it afterwards.
        copy = CopyRegion(w->update.get());
    }
    HRGN h = HandleFromRegion(copy.get());
    // Writes into the caller's existing region, which stays the caller's. The value returned is
    // the region kind, so an empty update is reported as NULLREGION.
    const int kind = CombineRgn(rgn, h, nullptr, RGN_COPY);
    DeleteObject(h);
    return kind;
}

// The pixels are not moved: the area is repainted instead, which the windows
// that scroll do anyway (they paint their whole client area).
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    // Children move along only when the whole client area scrolls; with a scroll rectangle they
    // stay where they are.
    if (!scroll && (dx || dy)) {
        std::vector<HWND> kids;
        {
            std::lock_guard lk(WM().mu);
            // The list is copied because SetWindowPos works on the window tree and must not be
            // called under the lock.
            kids = w->children;
        }
        for (HWND c : kids) {
            RECT r;
            GetWindowRect(c, &r);
            POINT p{r.left, r.top};
            // GetWindowRect gives screen coordinates, while SetWindowPos wants a child's position
            // in its parent's client coordinates.
            ScreenToClient(hwnd, &p);
            SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    RECT area;
    GetClientRect(hwnd, &area);
    if (scroll) IntersectRect(&area, &area, scroll);
    if (clip) IntersectRect(&area, &area, clip);
    if (!IsRectEmpty(&area)) InvalidateRect(hwnd, &area, TRUE);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    auto w = WM().FindOrFail(hwnd);
    if (!w) return nullptr;
    bool frame;
    {
        std::lock_guard lk(WM().mu);
        frame = w->ncDirty;
        // Cleared before WM_NCPAINT is sent, so a frame invalidated while it is being painted is
        // noted again and not lost.
        w->ncDirty = false;
    }
    if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    DcPlan plan;
    bool erase;
    RECT box;
    {
        std::lock_guard lk(WM().mu);
        // Moving the region out is what validates the window. Anything invalidated from here on,
        // for instance during the erase below, collects in a new region for the next paint.
        RegionPtr update = w->update ? std::move(w->update) : EmptyRegion();
        // The window may have shrunk since the area was recorded, so it is cut to the present
        // client size.
        auto bounds = NewRegion(ClientSize(*w));
        cairo_region_intersect(update.get(), bounds.get());
        erase = w->erase;
        w->erase = false;
        // The window stays listed if its frame became dirty again during WM_NCPAINT.
        if (!w->ncDirty) WM().needPaint.erase(HandleValue(hwnd));
        box = RegionBox(update.get());
        PlanLocked(*w, true, update.get(), &plan);
        // A window that does not clip its children paints over every
        // descendant under the area, also one that painted before it (through
        // UpdateWindow, or below a child that clips its own): they paint
        // again after it.
        if (!(w->style & WS_CLIPCHILDREN) && !cairo_region_is_empty(update.get()))
            InvalidateChildrenLocked(*w, update.get(), true, false, Children::All);
    }
    WakeCollected();
    *ps = PAINTSTRUCT{};
    ps->hdc = MakeDc(hwnd, plan);
    ps->rcPaint = box;
    // Sent with the DC just made, so the erase is limited to the same area. A reply of 0 means
    // nobody erased, and fErase then tells the painter to do it.
    ps->fErase =
        erase ? (SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE) : FALSE;
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    // The caret is drawn over the pixels when they are shown, so painting
    // never has to hide it.
    (void)hwnd;
    // Deletes the DC that BeginPaint made and presents the painted box.
    if (ps && ps->hdc) EndDc(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) { return WindowDc(hwnd, true); }
HDC GetWindowDC(HWND hwnd) { return WindowDc(hwnd, false); }
int ReleaseDC(HWND, HDC hdc) { return EndDc(hdc) ? 1 : 0; }

HWND WindowFromDC(HDC hdc) {
    std::lock_guard lk(dcMu);
    auto it = Dcs().find(hdc);
    // The result is null both for an unknown DC and for the screen DC, which belongs to no window.
    return it == Dcs().end() ? nullptr : it->second.hwnd;
}

BOOL UpdateWindow(HWND hwnd) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    // The window and its descendants that need it, parents first, each once.
    std::vector<HWND> order;
    {
        std::lock_guard lk(WM().mu);
        std::vector<WindowPtr> todo{w};
        // The list grows while it is walked, hence the index instead of an iterator. Appending
        // children behind their parents puts every parent before its descendants.
        for (size_t i = 0; i < todo.size(); ++i) {
            if (WM().needPaint.count(HandleValue(todo[i]->handle)) && VisibleLocked(*todo[i]))
                order.push_back(todo[i]->handle);
            // Children are listed topmost first; going backwards paints the lower siblings before
            // those above them.
            for (auto it = todo[i]->children.rbegin(); it != todo[i]->children.rend(); ++it)
                if (auto c = WM().FindLocked(*it)) todo.push_back(c);
        }
    }
    for (HWND h : order) {
        bool due;
        {
            std::lock_guard lk(WM().mu);
            // Checked again just before sending, because painting an earlier window may have
            // validated or destroyed this one.
            due = WM().needPaint.count(HandleValue(h)) != 0;
        }
        if (due) SendMessageW(h, WM_PAINT, 0, 0);
    }
    return TRUE;
}

namespace kdx::ui {

void PaintPending() {
    // A window that does not validate would be named forever; each gets a
    // bounded number of turns.
    std::unordered_map<HWND, int> turns;
    const DWORD tid = GetCurrentThreadId();
    for (;;) {
        HWND h;
        {
            std::lock_guard lk(WM().mu);
            h = NextDirtyLocked(tid, nullptr);
        }
        // A window gets up to three WM_PAINT messages. Being named a fourth time ends the whole
        // call, and what is still pending is left for later.
        if (!h || ++turns[h] > 3) return;
        SendMessageW(h, WM_PAINT, 0, 0);
    }
}

bool DefPaintMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    switch (msg) {
    case WM_PAINT: {
        // The empty pair still matters: BeginPaint validates the window, paints its frame if due
        // and has the background erased. Without it the window would stay on the list of those to
        // paint.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        *result = 0;
        return true;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        if (auto w = WM().Find(hwnd)) {
            std::lock_guard lk(WM().mu);
            brush = w->cls->background;
        }
        *result = 0;
        // Without a class brush the answer stays 0, which BeginPaint passes on to the painter as
        // fErase.
        if (!brush) return true;
        RECT box;
        // The clip box of the DC in wParam bounds the area being repainted, so only that much is
        // filled.
        if (GetClipBox(reinterpret_cast<HDC>(wParam), &box) != RGN_ERROR)
            FillRect(reinterpret_cast<HDC>(wParam), &box, brush);
        *result = 1;
        return true;
    }
    default: return false;
    }
}

}  // namespace kdx::ui
