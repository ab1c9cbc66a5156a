// Image lists: same-sized pictures kept as 32-bit bitmaps with
// premultiplied alpha (a picture without alpha becomes opaque; a mask or a
// mask colour makes its pixels transparent), drawn with alpha blending.
//
// Sections: the list / pixels / the public calls
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/ui/commctrl.h"

// ---- the list ------------------------------------------------------------------------------------
struct _IMAGELIST {
    // Both sides stay within 1 to kMaxSide, because ImageList_Create and ImageList_SetIconSize
    // refuse anything else; AddPictures relies on this when it divides by cx.
    int cx = 0, cy = 0;
    // Only the ILC_MASK bit is consulted, when a picture arrives together with a mask bitmap.
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    // The list owns these bitmaps, so a path that drops or replaces an entry must also call
    // DeleteObject on it.
    std::vector<HBITMAP> images;  // each a cx x cy top-down 32-bit DIB section
};

namespace {

constexpr int kMaxSide = 4096;
constexpr int kMaxImages = 1 << 16;

// Handles callers pass are checked against the lists that live.
std::mutex& LiveMu() {
    static std::mutex m;
    return m;
}
std::unordered_set<HIMAGELIST>& Live() {
    // Allocated once and not freed, so the set is still there for static destructors that destroy
    // their lists at exit.
    static auto* s = new std::unordered_set<HIMAGELIST>;
    return *s;
}
// Looks the pointer up without dereferencing it, so a handle that is not in the set is refused
// before its memory is read. The public calls test this before they touch a field.
bool Valid(HIMAGELIST list) {
    std::lock_guard lk(LiveMu());
    return list && Live().count(list) != 0;
}

// ---- pixels -------------------------------------------------------------------------------------------
using Pixels = std::vector<uint32_t>;  // premultiplied ARGB, rows of w

HBITMAP NewPicture(int cx, int cy) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = cx;
    // A negative height makes the rows run from the top down, so row 0 in the loops of Read and
    // Cut is the top of the picture.
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bits pointer is dropped, since Cut reaches the pixels through the bitmap's cairo surface
    // instead.
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The pixels of a bitmap (w x h), or false for an unknown one.
bool Read(HBITMAP bitmap, Pixels* out, int* w, int* h) {
    cairo_surface_t* s = kdx::gdi::GetBitmapSurface(bitmap);
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    // Cairo may hold drawing back; it has to be flushed before the pixel memory is read directly.
    cairo_surface_flush(s);
    *w = cairo_image_surface_get_width(s);
    *h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data || *w <= 0 || *h <= 0) return false;
    out->assign(static_cast<size_t>(*w) * *h, 0);
    for (int y = 0; y < *h; ++y) {
        // The stride counts bytes and may be larger than w * 4, so the row start is found on the
        // byte pointer before the cast.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        // Cairo leaves the top byte of an RGB24 pixel undefined, so it is forced to 0xFF instead
        // of being read as alpha.
        for (int x = 0; x < *w; ++x) (*out)[static_cast<size_t>(y) * *w + x] = alpha ? row[x] : row[x] | 0xFF000000u;
    }
    return true;
}

// A picture from the strip at column `index` of `src` (w x h): pixels whose
// mask is set, or whose colour is the key, become transparent; a source
// without any alpha is taken as opaque.
HBITMAP Cut(const Pixels& src, int w, int h, int index, int cx, int cy, const Pixels* mask, int maskW,
            const COLORREF* key) {
    HBITMAP bmp = NewPicture(cx, cy);
    cairo_surface_t* s = kdx::gdi::GetBitmapSurface(bmp);
    if (!s) {
        if (bmp) DeleteObject(bmp);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The alpha test covers this picture's own columns only. In a strip of three where just the
    // second picture has alpha, the first and third are still made opaque.
    bool anyAlpha = false;
    for (int y = 0; y < std::min(cy, h); ++y)
        for (int x = 0; x < cx && index * cx + x < w; ++x)
            if (src[static_cast<size_t>(y) * w + index * cx + x] >> 24) anyAlpha = true;
    for (int y = 0; y < cy; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < cx; ++x) {
            const int sx = index * cx + x;
            uint32_t p = 0;
            // Places outside the source stay 0, fully transparent: a source 10 wide cut for a 16
            // wide list leaves 6 clear columns on the right.
            if (y < h && sx < w) {
                p = src[static_cast<size_t>(y) * w + sx];
                if (!anyAlpha) p |= 0xFF000000u;
                // The pixel keeps red in its high colour byte while a COLORREF keeps it in the low
                // one, so the channels are swapped before comparing: 0xFFFF8000 becomes
                // 0x000080FF.
                const COLORREF rgb = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                // Only opaque pixels are compared, because the channels of a translucent one are
                // scaled by its alpha and no longer show the plain colour.
                if (key && (p >> 24) == 0xFF && rgb == *key) p = 0;
                // The top byte is masked off because Read fills it with 0xFF for bitmaps without
                // alpha, which would make black mask pixels count as set.
                if (mask && sx < maskW && ((*mask)[static_cast<size_t>(y) * maskW + sx] & 0xFFFFFF)) p = 0;
            }
            row[x] = p;
        }
    }
    // Cairo must be told that the memory was written behind its back, or later drawing may use
    // stale contents.
    cairo_surface_mark_dirty(s);
    return bmp;
}

int AddPictures(HIMAGELIST list, HBITMAP image, HBITMAP maskBitmap, const COLORREF* key) {
    Pixels px, maskPx;
    int w = 0, h = 0, mw = 0, mh = 0;
    if (!Valid(list) || !Read(image, &px, &w, &h)) return -1;
    // A mask with fewer rows than the image is ignored as a whole; this is what lets Cut index the
    // mask by any row below h. Its width is checked pixel by pixel there.
    const bool haveMask = maskBitmap && (list->flags & ILC_MASK) && Read(maskBitmap, &maskPx, &mw, &mh) && mh >= h;
    // Left-over columns are dropped: 50 wide at cx 16 gives 3 pictures and ignores the last 2
    // columns. A source narrower than cx still gives one picture.
    const int count = std::max(1, w / list->cx);
    // The whole strip is refused when it would pass the limit, so no part of it is added.
    if (static_cast<int>(list->images.size()) + count > kMaxImages) return -1;
    const int first = static_cast<int>(list->images.size());
    for (int i = 0; i < count; ++i) {
        HBITMAP b = Cut(px, w, h, i, list->cx, list->cy, haveMask ? &maskPx : nullptr, mw, key);
        // If a later cut fails, the pictures already added stay in the list and the index of the
        // first is still returned.
        if (!b) return i == 0 ? -1 : first;
        list->images.push_back(b);
    }
    return first;
}

// Reads the list itself, so callers put Valid before it in the same condition.
bool InRange(HIMAGELIST list, int index) { return index >= 0 && index < static_cast<int>(list->images.size()); }

// The picture `index` tinted half-way to the highlight colour (selected look).
HBITMAP Tinted(HBITMAP picture, int cx, int cy, COLORREF tint, int percent) {
    Pixels px;
    int w = 0, h = 0;
    if (!Read(picture, &px, &w, &h)) return nullptr;
    for (auto& p : px) {
        const uint32_t a = p >> 24;
        auto mix = [&](int shift, int c) {
            const int v = static_cast<int>((p >> shift) & 0xFF);
            // The tint is scaled by the pixel's alpha first, to keep the result premultiplied.
            // With v 64, a 128, c 255 and 50 percent: 255 * 128 / 255 = 128, then (64 * 50 + 128 *
            // 50) / 100 = 96, which does not exceed the alpha.
            return static_cast<uint32_t>((v * (100 - percent) + c * static_cast<int>(a) / 255 * percent) / 100);
        };
        p = (a << 24) | (mix(16, GetRValue(tint)) << 16) | (mix(8, GetGValue(tint)) << 8) | mix(0, GetBValue(tint));
    }
    return Cut(px, w, h, 0, cx, cy, nullptr, 0, nullptr);
}

}  // namespace

// ---- the public calls ----------------------------------------------------------------------------
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return nullptr;
    auto* list = new _IMAGELIST;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    // The initial count only reserves room; the new list is empty whatever it says, and odd values
    // are clamped.
    list->images.reserve(static_cast<size_t>(std::clamp(initial, 0, 256)));
    std::lock_guard lk(LiveMu());
    Live().insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    {
        std::lock_guard lk(LiveMu());
        // Erasing from the set decides who destroys the list: a second call finds nothing and
        // returns before touching the memory.
        if (!list || !Live().erase(list)) return FALSE;
    }
    for (HBITMAP b : list->images) DeleteObject(b);
    delete list;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Valid(list) ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
    if (!Valid(list) || count > static_cast<UINT>(kMaxImages)) return FALSE;
    while (list->images.size() > count) {
        DeleteObject(list->images.back());
        list->images.pop_back();
    }
    while (list->images.size() < count) {
        HBITMAP b = NewPicture(list->cx, list->cy);
        // Pictures added before a failure are kept, so the count may have grown even though the
        // call reports FALSE.
        if (!b) return FALSE;
        list->images.push_back(b);
    }
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) { return AddPictures(list, image, mask, nullptr); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    return AddPictures(list, image, nullptr, &maskColor);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    if (!Valid(list) || !icon || (index != -1 && !InRange(list, index))) return -1;
    HBITMAP b = NewPicture(list->cx, list->cy);
    if (!b) return -1;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    const BOOL drawn = DrawIconEx(mem, 0, 0, icon, list->cx, list->cy, 0, nullptr, DI_NORMAL);
    // The bitmap has to leave the dc before it can be selected into another one or deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    if (!drawn) {
        DeleteObject(b);
        return -1;
    }
    // An index of -1 appends; otherwise the new picture takes the place of an existing one. The
    // old bitmap is deleted only once the icon has been drawn, so a failure leaves the entry
    // untouched.
    if (index == -1) {
        if (static_cast<int>(list->images.size()) >= kMaxImages) {
            DeleteObject(b);
            return -1;
        }
        list->images.push_back(b);
        return static_cast<int>(list->images.size()) - 1;
    }
    DeleteObject(list->images[static_cast<size_t>(index)]);
    list->images[static_cast<size_t>(index)] = b;
    return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    if (!Valid(list) || !InRange(list, index)) return FALSE;
    Pixels px, maskPx;
    int w = 0, h = 0, mw = 0, mh = 0;
    if (!Read(image, &px, &w, &h)) return FALSE;
    const bool haveMask = mask && (list->flags & ILC_MASK) && Read(mask, &maskPx, &mw, &mh) && mh >= h;
    // The new picture is finished before the old one is deleted, so a failed cut leaves the entry
    // as it was.
    HBITMAP b = Cut(px, w, h, 0, list->cx, list->cy, haveMask ? &maskPx : nullptr, mw, nullptr);
    if (!b) return FALSE;
    DeleteObject(list->images[static_cast<size_t>(index)]);
    list->images[static_cast<size_t>(index)] = b;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (!Valid(list)) return FALSE;
    if (index == -1) {
        for (HBITMAP b : list->images) DeleteObject(b);
        list->images.clear();
        return TRUE;
    }
    if (!InRange(list, index)) return FALSE;
    DeleteObject(list->images[static_cast<size_t>(index)]);
    // Later pictures move down by one, so indexes above this one that a caller has stored no
    // longer fit.
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style) {
    if (!Valid(list) || !InRange(list, index) || !dc) return FALSE;
    // A size of 0 or less means the full picture, and a larger one is cut to it. Source and target
    // use the same w and h, so a smaller size clips the picture and does not scale it.
    const int w = dx > 0 ? std::min(dx, list->cx) : list->cx, h = dy > 0 ? std::min(dy, list->cy) : list->cy;
    if (background == CLR_DEFAULT) background = list->background;
    if (background != CLR_NONE && !(style & ILD_TRANSPARENT)) {
        const RECT r{x, y, x + w, y + h};
        HBRUSH b = CreateSolidBrush(background);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    HBITMAP picture = list->images[static_cast<size_t>(index)], tinted = nullptr;
    if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        const COLORREF tint =
            foreground == CLR_DEFAULT || foreground == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
        tinted = Tinted(picture, list->cx, list->cy, tint, (style & ILD_BLEND50) ? 50 : 25);
        // If tinting fails, the plain picture is drawn instead. Only the tinted copy is deleted
        // below, since the other bitmap belongs to the list.
        if (tinted) picture = tinted;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture);
    // AC_SRC_ALPHA expects premultiplied colours, which is the form the list keeps; the constant
    // 255 adds no further fading.
    const BOOL ok = AlphaBlend(dc, x, y, w, h, mem, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    SelectObject(mem, old);
    DeleteDC(mem);
    if (tinted) DeleteObject(tinted);
    return ok;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!Valid(list) || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
    if (!Valid(list) || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return FALSE;
    // Stored pictures have the old size, so they are dropped before the new one is set. This
    // happens even when the size does not change.
    ImageList_Remove(list, -1);
    list->cx = cx;
    list->cy = cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    if (!Valid(list)) return CLR_NONE;
    const COLORREF old = list->background;
    list->background = color;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return Valid(list) ? list->background : CLR_NONE; }

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
    // The caller receives the list's own bitmap, not a copy, and must not delete it. The mask is
    // null because masks are turned into alpha when pictures are added.
    if (!Valid(list) || !InRange(list, index) || !info) return FALSE;
    *info = IMAGEINFO{list->images[static_cast<size_t>(index)], nullptr, 0, 0, RECT{0, 0, list->cx, list->cy}};
    return TRUE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
    if (!Valid(list)) return nullptr;
    HIMAGELIST copy = ImageList_Create(list->cx, list->cy, list->flags, 0, 0);
    copy->background = list->background;
    // Each picture is cut into a new bitmap, so that either list can be destroyed without
    // affecting the other.
    for (HBITMAP b : list->images) {
        Pixels px;
        int w = 0, h = 0;
        if (!Read(b, &px, &w, &h)) continue;
        if (HBITMAP c = Cut(px, w, h, 0, list->cx, list->cy, nullptr, 0, nullptr)) copy->images.push_back(c);
    }
    return copy;
}
