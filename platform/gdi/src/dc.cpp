// Device contexts: creation over a surface or as memory DCs, object
// selection, saved states and the drawing attributes.
//
// Sections: the DC model / shared pixels / creation and deletion / selection /
// saved states / attributes / surface access
#include "platform/gdi/src/internal.h"
#include "platform/gdi/surface.h"

namespace kdx::gdi {

// ---- the DC model ---------------------------------------------------------------------
namespace {
// What a new memory DC holds until a real bitmap is selected: nothing to draw on.
HGDIOBJ DefaultBitmap() {
    // A local static is built once, on the first call, even when threads race to it; every memory
    // DC then starts with this same handle.
    static HGDIOBJ h = [] {
        auto b = std::make_shared<Bitmap>();
        b->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        // The stock mark makes Target() return null for this bitmap and frees it from the
        // one-DC-at-a-time rule, so many DCs can hold it together.
        b->stock = true;
        return Register(b);
    }();
    return h;
}

// Each object is kept twice: the handle is what SelectObject hands back as the previous one, the
// shared pointer is the DC's own hold on the object.
void InitState(DcState& st) {
    st.hpen = GetStockObject(BLACK_PEN);
    st.pen = LookupAs<Pen>(st.hpen, Kind::Pen);
    st.hbrush = GetStockObject(WHITE_BRUSH);
    st.brush = LookupAs<Brush>(st.hbrush, Kind::Brush);
    st.hfont = GetStockObject(SYSTEM_FONT);
    st.font = LookupAs<Font>(st.hfont, Kind::Font);
}
}  // namespace

Dc::~Dc() {
    // selectedInto is a raw pointer. Left set, it would point at a destroyed DC, and SelectObject
    // would refuse the bitmap to any other DC.
    if (st.bitmap && st.bitmap->selectedInto == this) st.bitmap->selectedInto = nullptr;
    if (cr_) cairo_destroy(cr_);
    if (crClip_) cairo_region_destroy(crClip_);
    if (window) cairo_surface_destroy(window);
}

cairo_surface_t* Dc::Target() const {
    // A DC over a surface draws there whatever st.bitmap holds; only memory DCs draw into the
    // selected bitmap.
    if (!memory) return window;
    if (!st.bitmap || st.bitmap->stock) return nullptr;
    return st.bitmap->surface;
}

// Drops the cached context so that the next Context() builds a new one. Call it after a change of
// clip or viewport, which Context() does not detect by itself.
void Dc::Invalidate() {
    if (cr_) cairo_destroy(cr_);
    if (crClip_) cairo_region_destroy(crClip_);
    cr_ = nullptr;
    crClip_ = nullptr;
    crTarget_ = nullptr;
}

// Tells how a box in logical coordinates lies to the cached clip. crClip_ is kept without the
// viewport shift, so that is added first: with a viewport of (10, 0) a box at x 5 is tested at 15.
// The answer describes the context last built, so call Context() before this.
Dc::ClipFit Dc::FitClip(const cairo_rectangle_int_t& box) const {
    if (!crClip_) return kNoClip;
    const cairo_rectangle_int_t r{box.x + crViewport_.x, box.y + crViewport_.y, box.width, box.height};
    switch (cairo_region_contains_rectangle(crClip_, &r)) {
    case CAIRO_REGION_OVERLAP_IN: return kInside;
    case CAIRO_REGION_OVERLAP_OUT: return kOutside;
    case CAIRO_REGION_OVERLAP_PART: break;
    }
    return kPartial;
}

// The caller owns the returned region and must destroy it. With nothing to draw on, it is empty.
cairo_region_t* Dc::EffectiveClip() {
    cairo_surface_t* t = Target();
    if (!t) return cairo_region_create();
    // The surface's bounds as seen from the DC's origin: an origin of (100, 50) on an 800 x 600
    // surface gives x from -100 to 700 and y from -50 to 550.
    cairo_rectangle_int_t bounds{-origin.x, -origin.y, cairo_image_surface_get_width(t),
                                 cairo_image_surface_get_height(t)};
    cairo_region_t* r = cairo_region_create_rectangle(&bounds);
    if (baseClip) {
        // baseClip is in surface coordinates and st.clip is relative to the origin. The shift is
        // made on a copy, as baseClip has to stay as it is for later calls.
        cairo_region_t* b = cairo_region_copy(baseClip.get());
        cairo_region_translate(b, -origin.x, -origin.y);
        cairo_region_intersect(r, b);
        cairo_region_destroy(b);
    }
    if (st.clip) cairo_region_intersect(r, st.clip.get());
    return r;
}

cairo_t* Dc::Context() {
    cairo_surface_t* t = Target();
    if (!t) return nullptr;
    // Only the surface is compared here, so other changes must have gone through Invalidate().
    if (cr_ && crTarget_ == t) return cr_;
    Invalidate();
    cr_ = cairo_create(t);
    crTarget_ = t;
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);  // GDI shapes are aliased
    cairo_translate(cr_, origin.x, origin.y);
    // Without a clip region Cairo's own surface bounds are enough; crClip_ then stays null and
    // FitClip answers kNoClip.
    if (baseClip || st.clip) {
        crClip_ = EffectiveClip();
        RegionPath(cr_, crClip_);
        cairo_clip(cr_);
    }
    // The viewport shift comes after the clip because the clip does not move with the viewport;
    // done earlier, it would displace the clip too.
    cairo_translate(cr_, st.viewport.x, st.viewport.y);
    crViewport_ = st.viewport;
    return cr_;
}

std::shared_ptr<Dc> LookupDc(HDC hdc) { return LookupAs<Dc>(hdc, Kind::Dc); }

HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin, HRGN clip) {
    // Only image surfaces have a width and height that Cairo can report, and the clip and
    // GetDeviceCaps rely on them.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    auto dc = std::make_shared<Dc>();
    // Takes a reference of its own, released in ~Dc, so the caller may drop the surface while the
    // DC lives.
    dc->window = cairo_surface_reference(surface);
    dc->origin = origin;
    if (clip) {
        cairo_region_t* r = RegionOf(clip);
        if (!r) return nullptr;
        // A copy, so that later changes to the caller's region do not reach the DC.
        dc->baseClip = RegionRef(cairo_region_copy(r));
    }
    InitState(dc->st);
    return static_cast<HDC>(Register(dc));
}

cairo_surface_t* GetDCSurface(HDC hdc, POINT* origin) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    if (origin) *origin = dc->origin;
    // Borrowed: the caller must not destroy it. It is null for a memory DC that still holds the
    // default bitmap.
    return dc->Target();
}

cairo_surface_t* GetBitmapSurface(HBITMAP bitmap) {
    auto b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    return b ? b->surface : nullptr;
}

// ---- shared pixels ---------------------------------------------------------------------------
namespace {
// Cairo tells user data apart by the key's address, not its content, so there must be just this
// one object.
const cairo_user_data_key_t kPixelsLockKey{};

std::mutex* PixelsMutex(cairo_surface_t* s) {
    return s ? static_cast<std::mutex*>(cairo_surface_get_user_data(s, &kPixelsLockKey)) : nullptr;
}
}  // namespace

void SharePixels(cairo_surface_t* surface) {
    // A second call keeps the first mutex, since replacing it would delete one that may be locked.
    if (!surface || PixelsMutex(surface)) return;
    auto* mu = new std::mutex;
    // Cairo runs the deleter when the surface dies; if it could not store the mutex, it has to be
    // freed here.
    if (cairo_surface_set_user_data(surface, &kPixelsLockKey, mu,
                                    [](void* p) { delete static_cast<std::mutex*>(p); }) != CAIRO_STATUS_SUCCESS)
        delete mu;
}

// Naming the same surface twice must not lock its mutex twice, so b_ is then null. A surface never
// given to SharePixels has no mutex and is not locked.
PixelsLock::PixelsLock(cairo_surface_t* surface, cairo_surface_t* other)
    : a_(PixelsMutex(surface)), b_(other == surface ? nullptr : PixelsMutex(other)) {
    // Moves a lone mutex into a_, so that only "both" and "a_ alone" remain to be handled.
    if (!a_) std::swap(a_, b_);
    // std::lock avoids a deadlock when two threads copy between the same two surfaces in opposite
    // directions.
    if (a_ && b_)
        std::lock(*a_, *b_);
    else if (a_)
        a_->lock();
}

PixelsLock::~PixelsLock() {
    if (b_) b_->unlock();
    if (a_) a_->unlock();
}

}  // namespace kdx::gdi

using namespace kdx::gdi;

// ---- creation and deletion ------------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc) {
    // Null is accepted. A given DC is only checked: the new one takes none of its attributes.
    if (hdc && !LookupDc(hdc)) return nullptr;
    auto dc = std::make_shared<Dc>();
    dc->memory = true;
    InitState(dc->st);
    dc->st.hbitmap = DefaultBitmap();
    dc->st.bitmap = LookupAs<Bitmap>(dc->st.hbitmap, Kind::Bitmap);
    return static_cast<HDC>(Register(dc));
}

BOOL DeleteDC(HDC hdc) {
    // Checked first, so that a handle to another kind of object is not unregistered here.
    if (!LookupDc(hdc)) return FALSE;
    return Unregister(hdc) ? TRUE : FALSE;
}

// ---- selection -----------------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    auto dc = LookupDc(hdc);
    auto o = Lookup(obj);
    if (!dc || !o) return nullptr;
    DcState& st = dc->st;
    HGDIOBJ prev = nullptr;
    switch (o->kind) {
    case Kind::Pen:
        prev = st.hpen;
        st.pen = std::static_pointer_cast<Pen>(o);
        st.hpen = obj;
        return prev;
    case Kind::Brush:
        prev = st.hbrush;
        st.brush = std::static_pointer_cast<Brush>(o);
        st.hbrush = obj;
        return prev;
    case Kind::Font:
        prev = st.hfont;
        st.font = std::static_pointer_cast<Font>(o);
        st.hfont = obj;
        return prev;
    case Kind::Bitmap: {
        if (!dc->memory) return nullptr;
        auto bmp = std::static_pointer_cast<Bitmap>(o);
        // A bitmap may sit in one DC at a time; selecting it again into the same DC is allowed. A
        // refusal comes before any change.
        if (!bmp->stock && bmp->selectedInto && bmp->selectedInto != dc.get()) return nullptr;
        prev = st.hbitmap;
        // The old mark is cleared before the new one is set, which also keeps the mark right when
        // both are the same bitmap.
        if (st.bitmap && st.bitmap->selectedInto == dc.get()) st.bitmap->selectedInto = nullptr;
        if (!bmp->stock) bmp->selectedInto = dc.get();
        st.bitmap = bmp;
        st.hbitmap = obj;
        // Like Windows, a new bitmap resets the clip to the whole bitmap.
        st.clip = RegionRef();
        // Needed even for the same bitmap, since the clip has just changed and Context() compares
        // only surfaces.
        dc->Invalidate();
        return prev;
    }
    case Kind::Region: {
        // For a region the result is the clip's region code dressed as a handle, not a previous
        // object to select back.
        int r = SelectClipRgn(hdc, static_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.hpen;
    case OBJ_BRUSH: return dc->st.hbrush;
    case OBJ_FONT: return dc->st.hfont;
    case OBJ_BITMAP: return dc->st.hbitmap;
    default: return nullptr;
    }
}

// ---- saved states ------------------------------------------------------------------------------------
int SaveDC(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    // The new depth is also the level to give RestoreDC: 1 after the first save. 0 means failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    int depth = static_cast<int>(dc->saved.size());
    // Negative values count back from the latest save: at depth 3, -1 is level 3 and -3 is level
    // 1, while -4 gives 0 and is refused.
    int level = saved < 0 ? depth + 1 + saved : saved;
    if (level < 1 || level > depth) return FALSE;
    // Copied out first, because the resize below destroys this entry together with the later ones:
    // restoring level 2 of 3 leaves one.
    DcState restored = dc->saved[level - 1];
    dc->saved.resize(level - 1);
    if (dc->st.bitmap != restored.bitmap) {
        if (restored.bitmap && !restored.bitmap->stock && restored.bitmap->selectedInto &&
            restored.bitmap->selectedInto != dc.get())
            return FALSE;
        // The mark follows the bitmap, so that the one being left can be selected into another DC.
        if (dc->st.bitmap && dc->st.bitmap->selectedInto == dc.get()) dc->st.bitmap->selectedInto = nullptr;
        if (restored.bitmap && !restored.bitmap->stock) restored.bitmap->selectedInto = dc.get();
    }
    dc->st = std::move(restored);
    dc->Invalidate();
    return TRUE;
}

// ---- viewport origin ---------------------------------------------------------------------------------
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.viewport;
    dc->st.viewport = POINT{Coord(x), Coord(y)};
    // The viewport is part of the cached context's matrix and of crViewport_, so both have to be
    // rebuilt.
    dc->Invalidate();
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // Offsets add to the current origin: (10, 20) moved by (5, -5) becomes (15, 15). The range
    // handling is left to SetViewportOrgEx.
    const POINT v = dc->st.viewport;
    return SetViewportOrgEx(hdc, v.x + dx, v.y + dy, previous);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
    auto dc = LookupDc(hdc);
    if (!dc || !origin) return FALSE;
    *origin = dc->st.viewport;
    return TRUE;
}

// ---- attributes --------------------------------------------------------------------------------------
namespace {
// Swaps one attribute and returns its old value, or fail for a bad handle. field must return a
// reference, hence the explicit return types of the lambdas below. The cached context is left
// alone, as Context() uses none of these attributes.
template <class T, class F>
T Exchange(HDC hdc, T fail, F&& field, T value) {
    auto dc = LookupDc(hdc);
    if (!dc) return fail;
    T& f = field(dc->st);
    T prev = f;
    f = value;
    return prev;
}
template <class T, class F>
T Read(HDC hdc, T fail, F&& field) {
    auto dc = LookupDc(hdc);
    return dc ? field(dc->st) : fail;
}
}  // namespace

int SetBkMode(HDC hdc, int mode) {
    // An unknown mode returns 0 and leaves the current one in place.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return Exchange(
        hdc, 0, [](DcState& s) -> int& { return s.bkMode; }, mode);
}
int GetBkMode(HDC hdc) {
    return Read(hdc, 0, [](DcState& s) { return s.bkMode; });
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
    // The mask keeps the three colour bytes, so a stored colour cannot equal CLR_INVALID and be
    // mistaken for a failure.
    return Exchange(
        hdc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.bkColor; }, c & 0xFFFFFF);
}
COLORREF GetBkColor(HDC hdc) {
    return Read(hdc, CLR_INVALID, [](DcState& s) { return s.bkColor; });
}
COLORREF SetTextColor(HDC hdc, COLORREF c) {
    return Exchange(
        hdc, CLR_INVALID, [](DcState& s) -> COLORREF& { return s.textColor; }, c & 0xFFFFFF);
}
COLORREF GetTextColor(HDC hdc) {
    return Read(hdc, CLR_INVALID, [](DcState& s) { return s.textColor; });
}
UINT SetTextAlign(HDC hdc, UINT align) {
    // Fails with GDI_ERROR because 0 is a valid alignment (left and top).
    return Exchange(
        hdc, GDI_ERROR, [](DcState& s) -> UINT& { return s.textAlign; }, align);
}
UINT GetTextAlign(HDC hdc) {
    return Read(hdc, GDI_ERROR, [](DcState& s) { return s.textAlign; });
}
int SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return Exchange(
        hdc, 0, [](DcState& s) -> int& { return s.stretchMode; }, mode);
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = LookupDc(hdc);
    if (!dc) return 0;
    cairo_surface_t* t = dc->Target();
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;  // the scale the layouts were designed at
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // The size of the surface drawn on, not of a monitor; 0 while a memory DC has no real bitmap.
    case HORZRES: return t ? cairo_image_surface_get_width(t) : 0;
    case VERTRES: return t ? cairo_image_surface_get_height(t) : 0;
    default: return 0;
    }
}
