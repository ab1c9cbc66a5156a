// Icons, cursors and pictures loaded as GDI objects (LoadImageW and
// friends), from files or from compiled resources.
//
// Sections: icon objects / drawing icons / system cursors and icons /
// loading pictures
#include "platform/gdi/src/image_decode.h"
#include "platform/gdi/src/internal.h"
#include "platform/gdi/surface.h"

#include <map>
#include <mutex>
#include <vector>

namespace kdx::gdi {
namespace {

// The icon size of the Windows defaults (SM_CXICON, SM_CYICON).
constexpr int kIconSize = 32;

// ---- icon objects ------------------------------------------------------------------------------
HICON NewIcon(cairo_surface_t* image, bool isIcon, int hotX, int hotY, bool shared) {
    // A null surface gives a null handle, so callers pass on the result of a failed decode or
    // scaling without testing it. Otherwise the pointer is stored without a copy, and no caller
    // here destroys the surface afterwards.
    if (!image) return nullptr;
    auto icon = std::make_shared<Icon>();
    icon->image = image;
    icon->isIcon = isIcon;
    icon->hotX = hotX;
    icon->hotY = hotY;
    // DestroyIcon reads this flag: a stock icon survives the call, any other is unregistered.
    icon->stock = shared;
    return static_cast<HICON>(Register(icon));
}

std::shared_ptr<Icon> LookupIcon(HICON h) { return LookupAs<Icon>(h, Kind::Icon); }

// The pixels of an icon or cursor of the given size from picture bytes (ICO,
// CUR, or any picture format we read); 0 x 0 keeps the picture's own size.
cairo_surface_t* IconPixels(const uint8_t* d, size_t n, int cx, int cy, int* hotX, int* hotY) {
    // DecodeIcon goes first because it uses cx and cy to pick the best entry and can read a stored
    // hot spot. Other formats have neither, so they fall back to DecodeImage and get their centre
    // as hot spot.
    cairo_surface_t* s = DecodeIcon(d, n, cx, cy, hotX, hotY);
    if (!s) {
        s = DecodeImage(d, n);
        if (!s) return nullptr;
        *hotX = cairo_image_surface_get_width(s) / 2;
        *hotY = cairo_image_surface_get_height(s) / 2;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // DecodeIcon returns the closest entry, not an exact fit, so scaling may still be needed. The
    // hot spot moves along: x = 12 in a 48 pixel wide cursor becomes 12 * 32 / 48 = 8 at width 32.
    // If only one of cx and cy is positive, the picture keeps its size.
    if (cx > 0 && cy > 0 && (w != cx || h != cy)) {
        cairo_surface_t* scaled = CopySurface(s, cx, cy);
        cairo_surface_destroy(s);
        *hotX = *hotX * cx / w;
        *hotY = *hotY * cy / h;
        s = scaled;
    }
    return s;
}

}  // namespace

int GetCursorShape(HCURSOR cursor) {
    // Cursors that LoadImageW decodes from a picture are Icon objects, so they give 0 here, just
    // like an invalid handle.
    auto c = LookupAs<Cursor>(cursor, Kind::Cursor);
    return c ? c->shape : 0;
}

}  // namespace kdx::gdi

using namespace kdx::gdi;

// ---- drawing icons ------------------------------------------------------------------------------------
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flickerFree, UINT flags) {
    auto dc = LookupDc(hdc);
    auto ic = LookupIcon(icon);
    if (!dc || !ic) return FALSE;
    x = Coord(x), y = Coord(y), cx = Coord(cx), cy = Coord(cy);
    int w = cairo_image_surface_get_width(ic->image), h = cairo_image_surface_get_height(ic->image);
    // Width and height are settled separately: a zero becomes 32 with DI_DEFAULTSIZE, otherwise
    // the picture's own measure.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? kIconSize : w;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? kIconSize : h;
    // The background goes straight onto the target before the icon, and it is filled even when
    // DI_IMAGE is missing and no icon follows.
    if (flickerFree) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, flickerFree);
    }
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr || !(flags & DI_IMAGE)) return TRUE;  // the mask alone has no meaning with alpha icons
    cairo_save(cr);
    // cairo_save does not cover the current path, so a path left in the context would otherwise
    // join the clip rectangle.
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, cx, cy);
    // The clip must be set before painting: cairo_paint covers everything inside it, and
    // EXTEND_PAD would smear the icon's edge pixels over the rest of the target.
    cairo_clip(cr);
    // The translation comes before the scale so that x and y stay in target units. For a 64 pixel
    // icon drawn at 32 the scale is then 0.5.
    cairo_translate(cr, x, y);
    cairo_scale(cr, double(cx) / w, double(cy) / h);
    cairo_set_source_surface(cr, ic->image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), cx == w && cy == h ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so a smoothing filter does not blend the border with
    // transparent pixels from outside the image.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Zero sizes together with DI_DEFAULTSIZE draw at 32 x 32, whatever size the picture has.
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DestroyIcon(HICON icon) {
    auto ic = LookupIcon(icon);
    if (!ic) return FALSE;
    // Success is reported but the handle stays valid, because LoadIconW and ApplicationIcon hand
    // the same one to later callers.
    if (ic->stock) return TRUE;  // shared icons belong to the system
    return Unregister(icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
    auto ic = LookupIcon(icon);
    if (!ic || !info) return FALSE;
    int w = cairo_image_surface_get_width(ic->image), h = cairo_image_surface_get_height(ic->image);
    info->fIcon = ic->isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(ic->hotX);
    info->yHotspot = static_cast<DWORD>(ic->hotY);
    // The caller gets a copy of the pixels, so changing or deleting the bitmap leaves the icon
    // intact. As in Win32, both returned bitmaps are the caller's to delete.
    info->hbmColor = AdoptBitmap(CopySurface(ic->image, w, h), true);
    // The AND mask: white where the icon is transparent, black where it shows.
    cairo_surface_t* mask = NewArgbSurface(w, h);
    if (mask) {
        cairo_t* cr = cairo_create(mask);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The icon's alpha acts as the stencil for black over white: alpha 255 gives black, 0
        // leaves white, and partial alpha gives a grey in between.
        cairo_mask_surface(cr, ic->image, 0, 0);
        cairo_destroy(cr);
    }
    info->hbmMask = AdoptBitmap(mask, true);
    return info->hbmColor && info->hbmMask ? TRUE : FALSE;
}

// ---- system cursors and icons -----------------------------------------------------------------------------
namespace {
// The mutex guards both maps. Entries are added but not removed here, which fits handles that the
// destroy calls leave alive.
struct Shared {
    std::mutex mu;
    std::map<int, HCURSOR> cursors;
    std::map<std::pair<uintptr_t, uintptr_t>, HICON> icons;  // (module, id) of LoadIconW
};
Shared& shared() {
    // Allocated once and not freed, so calls made while the program's static objects are being
    // destroyed still find it.
    static Shared* s = new Shared;
    return *s;
}

// The stock application icon: a plain framed square, since no artwork of the
// original system is ours to ship.
HICON ApplicationIcon() {
    // The static initialiser runs once, even with several threads calling, so all callers share
    // one handle.
    static HICON icon = [] {
        cairo_surface_t* s = NewArgbSurface(kIconSize, kIconSize);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
        // The blue square covers 2 to 30 and the white one 8 to 24, which leaves a frame 6 pixels
        // wide and a transparent margin of 2.
        cairo_rectangle(cr, 2, 2, kIconSize - 4, kIconSize - 4);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 8, 8, kIconSize - 16, kIconSize - 16);
        cairo_fill(cr);
        cairo_destroy(cr);
        return NewIcon(s, true, kIconSize / 2, kIconSize / 2, true);
    }();
    return icon;
}

// An id outside both ranges, such as 32517, makes LoadCursorW return null.
bool IsSystemCursor(int id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }
}  // namespace

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) {
    if (module || !name || !IS_INTRESOURCE(name)) return nullptr;  // only the system's cursors exist
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (!IsSystemCursor(id)) return nullptr;
    Shared& s = shared();
    std::lock_guard lk(s.mu);
    // The first request for an id inserts a null handle, which is filled below under the same
    // lock. Two threads therefore cannot register two cursors for one id.
    HCURSOR& h = s.cursors[id];
    if (!h) {
        auto c = std::make_shared<Cursor>();
        // The id itself is kept as the shape, and GetCursorShape returns it.
        c->shape = id;
        c->stock = true;
        h = static_cast<HCURSOR>(Register(c));
    }
    return h;
}

BOOL DestroyCursor(HCURSOR cursor) {
    // A cursor handle can name either kind of object: a system cursor from LoadCursorW, or an Icon
    // made by LoadImageW. The second kind goes through DestroyIcon.
    auto o = Lookup(cursor);
    if (!o) return FALSE;
    if (o->kind == Kind::Cursor) return TRUE;  // system cursors are shared
    return DestroyIcon(cursor);
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
    if (!name) return nullptr;
    // Without a module, every integer id from 32512 up gets the same application icon.
    if (!module && IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) >= 32512) return ApplicationIcon();
    // Like LoadIconW, every call for one resource answers the same shared icon.
    auto key = std::make_pair(reinterpret_cast<uintptr_t>(module), reinterpret_cast<uintptr_t>(name));
    // The key holds the value of the name pointer, not its text. A string buffer could later
    // contain another name at the same address, so only integer ids are cached.
    bool cacheable = IS_INTRESOURCE(name);
    Shared& s = shared();
    if (cacheable) {
        std::lock_guard lk(s.mu);
        auto it = s.icons.find(key);
        if (it != s.icons.end()) return it->second;
    }
    HRSRC res = FindResourceW(module, name, RT_GROUP_ICON);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
    if (!data) return nullptr;
    int hx = 0, hy = 0;
    // The resource bytes are decoded as one complete picture, directory and pixels together, and
    // brought to 32 x 32.
    cairo_surface_t* px = IconPixels(data, SizeofResource(module, res), kIconSize, kIconSize, &hx, &hy);
    HICON icon = NewIcon(px, true, hx, hy, true);
    // A failed load is not remembered, so the next call tries again.
    if (icon && cacheable) {
        std::lock_guard lk(s.mu);
        s.icons.emplace(key, icon);
    }
    return icon;
}

// ---- loading pictures -----------------------------------------------------------------------------------------
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name || cx < 0 || cy < 0) return nullptr;
    // System cursors come from the shared table, so the requested size has no effect on them.
    if (type == IMAGE_CURSOR && !(flags & LR_LOADFROMFILE) && !module) return LoadCursorW(nullptr, name);
    // Owns the bytes that data points to in the file case, so it has to outlive the decoding
    // below.
    std::vector<uint8_t> file;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (flags & LR_LOADFROMFILE) {
        // An integer id cannot be a path, so it is refused before the name is read as a string.
        if (IS_INTRESOURCE(name) || !ReadPictureFile(name, file)) return nullptr;
        data = file.data();
        size = file.size();
    } else {
        LPCWSTR rt = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR;
        HRSRC res = FindResourceW(module, name, rt);
        data = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
        size = SizeofResource(module, res);
        if (!data) return nullptr;
    }
    if (type == IMAGE_BITMAP) {
        cairo_surface_t* s = DecodeImage(data, size);
        // Bitmaps are scaled only when both sizes are given, and LR_DEFAULTSIZE does not affect
        // them.
        if (s && cx > 0 && cy > 0) {
            cairo_surface_t* scaled = CopySurface(s, cx, cy);
            cairo_surface_destroy(s);
            s = scaled;
        }
        return AdoptBitmap(s, (flags & LR_CREATEDIBSECTION) != 0);
    }
    if (type != IMAGE_ICON && type != IMAGE_CURSOR) return nullptr;
    // Without the flag a zero stays, and IconPixels then keeps the size of the entry it decodes.
    if ((flags & LR_DEFAULTSIZE) && cx == 0) cx = kIconSize;
    if ((flags & LR_DEFAULTSIZE) && cy == 0) cy = kIconSize;
    int hx = 0, hy = 0;
    cairo_surface_t* px = IconPixels(data, size, cx, cy, &hx, &hy);
    // These icons are not shared: each call makes a new object, which lives until DestroyIcon or
    // DestroyCursor.
    return NewIcon(px, type == IMAGE_ICON, hx, hy, false);
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
    // Flags of 0 mean the bitmap comes from the module's resources, and sizes of 0 keep its own
    // size.
    return static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, 0));
}
