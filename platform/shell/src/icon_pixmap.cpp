// An icon drawn into a DIB section of the wanted size, then turned from
// premultiplied native-endian pixels into the bus's straight A, R, G, B bytes.
#include "platform/shell/src/icon_pixmap.h"

#include <algorithm>

#include "platform/gdi/wingdi.h"

namespace kdx::shell {
namespace {

// The size of the icon's own picture, or false when the handle is no icon.
bool IconSize(HICON icon, int* w, int* h) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    BITMAP bm{};
    bool ok = info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) == sizeof bm;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    *w = bm.bmWidth;
    *h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    return ok && *w > 0 && *h > 0;
}

bool Render(HICON icon, int w, int h, IconPixmap* out) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down, so rows come in the bus's order
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    bool ok = false;
    if (dc && bits) {
        HGDIOBJ old = SelectObject(dc, bmp);
        ok = DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL) != FALSE;
        SelectObject(dc, old);
        BITMAP bm{};
        GetObjectW(bmp, sizeof bm, &bm);  // flushes the drawing into the bits
    }
    if (ok) {
        const auto* px = static_cast<const uint32_t*>(bits);
        out->width = w;
        out->height = h;
        out->argb.resize(static_cast<size_t>(w) * h * 4);
        uint8_t* o = out->argb.data();
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, o += 4) {
            uint32_t p = px[i];
            uint32_t a = p >> 24;
            auto straight = [a](uint32_t c) -> uint8_t {
                return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            o[0] = static_cast<uint8_t>(a);
            o[1] = straight((p >> 16) & 0xFF);
            o[2] = straight((p >> 8) & 0xFF);
            o[3] = straight(p & 0xFF);
        }
    }
    if (dc) DeleteDC(dc);
    DeleteObject(bmp);
    return ok;
}

}  // namespace

std::vector<IconPixmap> IconPixmaps(HICON icon) {
    std::vector<IconPixmap> out;
    int w = 0, h = 0;
    if (!icon || !IconSize(icon, &w, &h)) return out;
    if (w > kMaxIconSide || h > kMaxIconSide) {
        int side = std::max(w, h);
        w = std::max(1, w * kMaxIconSide / side);
        h = std::max(1, h * kMaxIconSide / side);
    }
    IconPixmap own;
    if (!Render(icon, w, h, &own)) return out;
    out.push_back(std::move(own));
    if (w != kPanelSide || h != kPanelSide) {
        IconPixmap panel;
        if (Render(icon, kPanelSide, kPanelSide, &panel)) out.push_back(std::move(panel));
    }
    return out;
}

}  // namespace kdx::shell
