// Window regions, layered windows, and the pixels a display shows: a
// top-level window's surface cut to its region, with a layered window's
// alpha and colour key and the caret applied. Also the system parameters.
//
// Sections: window regions / layered windows / composing / system parameters
#include <algorithm>
#include <cstring>

#include "platform/gdi/surface.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/src/paint/paint_internal.h"
#include "platform/ui/window_surface.h"

namespace kdx::ui {
namespace {

WindowManager& WM() { return WindowManager::Get(); }

// Present takes window coordinates, so the rectangle starts at 0, 0 and has the window's size. The
// callers here use it after leaving the block that holds WM().mu.
void PresentWhole(HWND top) {
    RECT r;
    if (GetWindowRect(top, &r)) Present(top, RECT{0, 0, r.right - r.left, r.bottom - r.top});
}

}  // namespace
}  // namespace kdx::ui

using namespace kdx::ui;

// ---- window regions --------------------------------------------------------------------------------
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
    // The window takes over rgn: the handle is kept in shapeHandle and deleted when another one
    // replaces it, so the caller must not delete it after success. A null rgn removes the shape.
    auto w = WM().FindOrFail(hwnd);
    if (!w) return 0;
    HRGN old;
    RECT rect;
    bool wasVisible;
    {
        std::lock_guard lk(WM().mu);
        old = w->shapeHandle;
        w->shapeHandle = rgn;
        w->shape = rgn ? RegionFromHandle(rgn) : nullptr;
        rect = w->rect;
        wasVisible = VisibleLocked(*w);
    }
    // Passing the handle the window already holds must not delete it, since shapeHandle still
    // refers to it.
    if (old && old != rgn) DeleteObject(old);
    if (redraw) {
        // The area the old shape covered shows what lies beneath again.
        PosChange change;
        // The window has not moved, so the old rectangle is simply its current one. frameChanged
        // tells WindowPosChanged that there is still something to update.
        change.oldRect = rect;
        change.wasVisible = wasVisible;
        change.frameChanged = true;
        WindowPosChanged(w, change);
        if (w->IsTopLevel()) PresentWhole(hwnd);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
    auto w = WM().FindOrFail(hwnd);
    if (!w || !rgn) return RGN_ERROR;
    RegionPtr copy;
    {
        std::lock_guard lk(WM().mu);
        if (!w->shape) return RGN_ERROR;
        // The shape is copied under the lock, because another thread may replace it at any time.
        // The handle work after the block then needs only the private copy.
        copy = CopyRegion(w->shape.get());
    }
    HRGN h = HandleFromRegion(copy.get());
    // The region is copied into the caller's own handle, so the temporary handle is deleted here
    // and the caller keeps ownership of rgn.
    const int kind = CombineRgn(rgn, h, nullptr, RGN_COPY);
    DeleteObject(h);
    return kind;
}

// ---- layered windows ----------------------------------------------------------------------------------
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard lk(WM().mu);
        if (!(w->exStyle & WS_EX_LAYERED)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // This has to be read before layeredFlags is overwritten below, because the new value
        // keeps only the two LWA bits and the self-drawn mark is lost.
        const bool wasSelfDrawn = (w->layeredFlags & kSelfDrawnLayered) != 0;
        w->layeredKey = key;
        w->layeredAlpha = alpha;
        w->layeredFlags = flags & (LWA_ALPHA | LWA_COLORKEY);
        // From now on the window paints itself again.
        if (wasSelfDrawn) InvalidateLocked(*w, nullptr, true, true, true);
    }
    if (w->IsTopLevel()) PresentWhole(hwnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    // Fails while the content comes from UpdateLayeredWindow, as the stored alpha is then a fixed
    // 255 and not a value set by SetLayeredWindowAttributes.
    if (!(w->exStyle & WS_EX_LAYERED) || (w->layeredFlags & kSelfDrawnLayered)) return FALSE;
    if (key) *key = w->layeredKey;
    if (alpha) *alpha = w->layeredAlpha;
    if (flags) *flags = w->layeredFlags;
    return TRUE;
}

// Replaces the window's surface with a picture taken from hdcSrc, after an optional move and
// resize. The second parameter is not used. The window counts as self-drawn until
// SetLayeredWindowAttributes is called.
BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc, COLORREF crKey,
                         BLENDFUNCTION* pblend, DWORD flags) {
    auto w = WM().FindOrFail(hwnd);
    if (!w) return FALSE;
    RECT rect;
    {
        std::lock_guard lk(WM().mu);
        if (!(w->exStyle & WS_EX_LAYERED) || !w->IsTopLevel()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        rect = w->rect;
    }
    // This comes before the new surface is made, because its size is taken from w->rect. A missing
    // position or size is filled in from the current rectangle, and redrawing is left to
    // PresentWhole at the end.
    if (pptDst || psize) {
        const int x = pptDst ? pptDst->x : rect.left, y = pptDst ? pptDst->y : rect.top;
        const int cx = psize ? psize->cx : rect.right - rect.left, cy = psize ? psize->cy : rect.bottom - rect.top;
        SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    POINT srcOrigin{0, 0};
    cairo_surface_t* src = hdcSrc ? kdx::gdi::GetDCSurface(hdcSrc, &srcOrigin) : nullptr;
    if (hdcSrc && !src) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool perPixel = (flags & ULW_ALPHA) && pblend && (pblend->AlphaFormat & AC_SRC_ALPHA);
    const double constant = ((flags & ULW_ALPHA) && pblend) ? pblend->SourceConstantAlpha / 255.0 : 1.0;
    {
        std::lock_guard lk(WM().mu);
        // The lock was released during SetWindowPos, so the window may have been destroyed in the
        // meantime and its state must be checked again.
        if (w->stage == Window::Stage::Dead) return FALSE;
        // ULW_COLORKEY and ULW_ALPHA have the same values as LWA_COLORKEY and LWA_ALPHA, so
        // ComposeWindowPixels can test these flags for both kinds of layered window.
        w->layeredFlags = (flags & (ULW_ALPHA | ULW_COLORKEY)) | kSelfDrawnLayered;
        w->layeredKey = crKey;
        // With any other value ComposeWindowPixels would scale the pixels a second time, and a
        // constant alpha of 128 would end up as about 64.
        w->layeredAlpha = 255;  // the constant alpha goes into the pixels below
        // Pending paint requests are dropped, since the content now comes from the caller and no
        // longer from the window's own painting.
        WM().needPaint.erase(HandleValue(hwnd));
        w->update.reset();
        w->ncDirty = false;
        const int cw = std::max<int>(1, w->rect.right - w->rect.left),
                  ch = std::max<int>(1, w->rect.bottom - w->rect.top);
        // Cairo clears a new image surface, so parts the source does not reach stay transparent.
        // The size is held between 1 and 8192 in each direction.
        SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::min(cw, 8192), std::min(ch, 8192)));
        kdx::gdi::SharePixels(s.get());
        if (src) {
            kdx::gdi::PixelsLock hold(src);
            cairo_t* cr = cairo_create(s.get());
            // The source point counts from the DC's origin within its surface. With pptSrc at 10,
            // 0 and an origin of 5, 5, source pixel 15, 5 lands at the window's top left corner.
            const POINT from{(pptSrc ? pptSrc->x : 0) + srcOrigin.x, (pptSrc ? pptSrc->y : 0) + srcOrigin.y};
            if (!perPixel) {
                // Without per-pixel alpha the source counts as opaque.
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_paint_with_alpha(cr, constant);
            }
            cairo_set_source_surface(cr, src, -from.x, -from.y);
            cairo_paint_with_alpha(cr, constant);
            cairo_destroy(cr);
        }
        w->surface = std::move(s);
    }
    PresentWhole(hwnd);
    return TRUE;
}

// ---- composing -----------------------------------------------------------------------------------------
namespace {
// An ordinary window is opaque whatever its pixels' alpha.
void CopyOpaque(const uint32_t* __restrict from, uint32_t* __restrict to, int n) {
    // Only the alpha byte changes, so 0x00112233 becomes 0xFF112233. Because of __restrict the two
    // buffers must not overlap.
    for (int x = 0; x < n; ++x) to[x] = from[x] | 0xFF000000u;
}
}  // namespace

namespace kdx::ui {

// Copies `area` (window coordinates) of a top-level window, as a display
// shows it, into `dst` (ARGB32, premultiplied). False for an unknown window.
bool ComposeWindowPixels(HWND top, const RECT& area, uint32_t* dst, int stride) {
    // The order of the passes matters: copy the surface, apply colour key and alpha, clear what
    // lies outside the shape, then draw the caret. The window's settings are copied out under the
    // lock, so the later passes run without it.
    RegionPtr hidden;
    BYTE alpha;
    COLORREF key;
    DWORD flags;
    bool layered;
    {
        std::lock_guard lk(WM().mu);
        auto w = WM().FindLocked(top);
        if (!w || !w->IsTopLevel()) return false;
        cairo_surface_t* s = w->surface.get();
        layered = (w->exStyle & WS_EX_LAYERED) != 0;
        int sw = 0, sh = 0, ss = 0;
        const uint8_t* data = nullptr;
        if (s) {
            // Cairo may still hold pending drawing, so it has to be flushed before the pixels are
            // read directly.
            cairo_surface_flush(s);
            sw = cairo_image_surface_get_width(s);
            sh = cairo_image_surface_get_height(s);
            ss = cairo_image_surface_get_stride(s);
            data = cairo_image_surface_get_data(s);
        }
        // One pass a row: an ordinary window is opaque (black where its
        // surface does not reach), a layered one keeps its alpha.
        const uint32_t outside = layered ? 0 : 0xFF000000u;
        // x0 to x1 is the part of the area that the surface covers. For a surface 100 wide and an
        // area from -10 to 120 it is 0 to 100, with 10 pixels filled on the left and 20 on the
        // right. An area wholly beside the surface gives x1 equal to x0, and the row is only
        // filled. The area's left must not exceed its right.
        const int x0 = std::clamp<int>(0, area.left, area.right), x1 = std::clamp<int>(sw, area.left, area.right);
        gdi::PixelsLock hold(s);
        for (int y = area.top; y < area.bottom; ++y) {
            // The stride counts bytes, not pixels, and the first row of dst belongs to area.top.
            auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + (y - area.top) * stride);
            if (!data || y < 0 || y >= sh || x1 <= x0) {
                std::fill_n(row, area.right - area.left, outside);
                continue;
            }
            std::fill_n(row, x0 - area.left, outside);
            std::fill_n(row + (x1 - area.left), area.right - x1, outside);
            const auto* from = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * ss) + x0;
            uint32_t* to = row + (x0 - area.left);
            if (layered)
                std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
            else
                CopyOpaque(from, to, x1 - x0);
        }
        alpha = w->layeredAlpha;
        key = w->layeredKey;
        flags = w->layeredFlags;
        if (w->shape) {
            // This is the area minus the shape, in window coordinates. As it starts from the area,
            // every rectangle cleared later lies inside dst.
            hidden = NewRegion(area);
            cairo_region_subtract(hidden.get(), w->shape.get());
        }
    }
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    for (int y = 0; y < ah && layered; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + y * stride);
        for (int x = 0; x < aw; ++x) {
            uint32_t p = row[x];
            // A COLORREF keeps red in its lowest byte while the pixel keeps blue there, so the
            // channels are compared one by one. Only fully opaque pixels can match. The test comes
            // before the alpha scaling, which would change the colour.
            if ((flags & LWA_COLORKEY) && (p & 0xFF000000) == 0xFF000000 && ((p >> 16) & 0xFF) == GetRValue(key) &&
                ((p >> 8) & 0xFF) == GetGValue(key) && (p & 0xFF) == GetBValue(key)) {
                row[x] = 0;
                continue;
            }
            if ((flags & LWA_ALPHA) && alpha != 255) {
                // The pixels are premultiplied, so the colours are scaled along with the alpha.
                // Adding 127 rounds to the nearest value: with alpha 128, opaque red 0xFFFF0000
                // becomes 0x80800000.
                auto scale = [&](uint32_t c) { return (c * alpha + 127) / 255; };
                p = scale(p >> 24) << 24 | scale((p >> 16) & 0xFF) << 16 | scale((p >> 8) & 0xFF) << 8 |
                    scale(p & 0xFF);
                row[x] = p;
            }
        }
    }
    // This applies to ordinary windows too: outside the shape their pixels become fully
    // transparent, although the copy above made them opaque.
    if (hidden) {
        const int n = cairo_region_num_rectangles(hidden.get());
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(hidden.get(), i, &r);
            for (int y = r.y; y < r.y + r.height; ++y)
                std::memset(reinterpret_cast<uint8_t*>(dst) + (y - area.top) * stride + (r.x - area.left) * 4, 0,
                            static_cast<size_t>(r.width) * 4);
        }
    }
    // The caret is drawn last, so neither the colour key nor the alpha scaling affects it.
    DrawCaretInto(top, dst, stride, area);
    return true;
}

// The caller owns the returned surface and must destroy it. The result is null when the window is
// unknown or not top-level.
cairo_surface_t* SnapshotWindow(HWND top) {
    RECT r;
    if (!GetWindowRect(top, &r)) return nullptr;
    const int w = std::clamp<int>(r.right - r.left, 1, 8192), h = std::clamp<int>(r.bottom - r.top, 1, 8192);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    if (!ComposeWindowPixels(top, RECT{0, 0, w, h}, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                             cairo_image_surface_get_stride(s))) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // The pixels were written behind cairo's back, so it must be told before the surface is used
    // for drawing or saving.
    cairo_surface_mark_dirty(s);
    return s;
}

// False means either that no snapshot could be made or that the file could not be written. The
// surface is released in both outcomes of the write.
bool WriteWindowPng(HWND top, const std::string& path) {
    cairo_surface_t* s = SnapshotWindow(top);
    if (!s) return false;
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace kdx::ui

// ---- system parameters -------------------------------------------------------------------------------------
namespace {
LOGFONTW UiFont(int height, int weight) {
    LOGFONTW lf{};
    // A negative height asks for the character height in pixels, without the internal leading, so
    // -12 gives 12 pixel characters.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The structure was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
    // stays terminated.
    std::wcsncpy(lf.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE - 1);
    return lf;
}
}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID out, UINT) {
    if (!out) return FALSE;
    switch (action) {
    case SPI_GETWORKAREA: *static_cast<RECT*>(out) = Display().WorkArea(); return TRUE;
    case SPI_GETICONTITLELOGFONT:
        // A param of 0 is accepted as "size not given", while any other value must be large enough
        // for a LOGFONTW.
        if (param && param < sizeof(LOGFONTW)) return FALSE;
        *static_cast<LOGFONTW*>(out) = UiFont(-12, FW_NORMAL);
        return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICSW*>(out);
        if (m->cbSize != kNonClientMetricsOriginalSize && m->cbSize < sizeof(NONCLIENTMETRICSW)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The assignment that follows clears the whole structure, so the caller's cbSize is saved
        // first and put back afterwards.
        const UINT size = m->cbSize;
        *m = NONCLIENTMETRICSW{};
        m->cbSize = size;
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        // SM_CYCAPTION counts one pixel more than the caption height in these metrics, hence the
        // subtraction. The menu height below is handled the same way.
        m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
        m->lfCaptionFont = UiFont(-12, FW_BOLD);
        m->iSmCaptionWidth = m->iSmCaptionHeight = 17;
        m->lfSmCaptionFont = UiFont(-12, FW_BOLD);
        m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
        m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = UiFont(-12, FW_NORMAL);
        return TRUE;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}
