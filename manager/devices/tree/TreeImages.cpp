/*
 * Fills one slot of a tree's image list per skin id. AddTreeImage tries the skin's icon first;
 * without one it turns the id into a subject and a state, has DrawTreePicture paint them into a
 * plain pixel array, and copies that array into a 32-bit bitmap for the list. The drawing goes
 * through a small canvas that clips at its edges, and later shapes overwrite earlier ones, so the
 * order of the drawing calls is part of the result.
 */
#include "manager/devices/tree/TreeImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "manager/shell/Skin.h"
#include "platform/gdi/wingdi.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CImageList.h"

// An id without a case gives None with Plain, which DrawTreePicture turns into a clear picture;
// 106 is such an id.
TreePictureKind TreePictureOfSkinImage(int skinId) {
    switch (skinId) {
    case 59: return {TreePicture::Station, TreeState::Plain};
    case 77: return {TreePicture::Station, TreeState::Viewing};
    case 97: return {TreePicture::Station, TreeState::Online};
    case 98: return {TreePicture::Station, TreeState::Down};
    case 129: return {TreePicture::Station, TreeState::Refused};
    case 141: return {TreePicture::Device, TreeState::Plain};
    case 142: return {TreePicture::Device, TreeState::Online};
    case 143: return {TreePicture::Device, TreeState::Down};
    case 144: return {TreePicture::Device, TreeState::Refused};
    case 145: return {TreePicture::Device, TreeState::Viewing};
    case 61: return {TreePicture::Group, TreeState::Plain};
    default: return {};
    }
}

namespace {

// Alpha is fixed at 0xFF, so a colour made here is opaque and needs no premultiplying: Argb(0x2E,
// 0xA0, 0x43) is 0xFF2EA043.
constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

struct Canvas {
    int side;
    std::vector<uint32_t> px;
    void Set(int x, int y, uint32_t c) {
        // Points outside the square are dropped, so the shapes need no bounds checks of their own:
        // at side 16 the station's lower rows, up to 21, are simply cut off.
        if (x >= 0 && y >= 0 && x < side && y < side) px[static_cast<size_t>(y) * side + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int x = x0; x <= x1; ++x) Set(x, y0, c), Set(x, y1, c);
        for (int y = y0; y <= y1; ++y) Set(x0, y, c), Set(x1, y, c);
    }
    // Measures from pixel centres, hence the 0.5. With centre 18 and radius 5.5, column 13 is in
    // (distance 4.5) and column 12 is out (at least 5.52), so the disc spans 13 to 22.
    void Disc(double cx, double cy, double r, uint32_t c) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) Set(x, y, c);
    }
};

}  // namespace

std::vector<uint32_t> DrawTreePicture(TreePictureKind kind, int side) {
    Canvas c{side, std::vector<uint32_t>(static_cast<size_t>(side) * side, 0)};
    // The list takes a picture without any alpha as opaque: one all but
    // invisible pixel keeps an empty picture clear.
    c.px[0] = 0x01000000u;
    if (kind.picture == TreePicture::None || side < 16) return c.px;
    const uint32_t ink = Argb(0x40, 0x48, 0x58), body = Argb(0xE8, 0xEC, 0xF2), glass = Argb(0x5A, 0x7C, 0xA8);
    switch (kind.picture) {
    case TreePicture::Station:  // an upright door phone: screen, call button
        // Corner coordinates are inclusive, so this body is 11 by 21 pixels. The frame comes after
        // the fill because it overwrites the body's edge pixels.
        c.Fill(5, 1, 15, 21, body);
        c.Frame(5, 1, 15, 21, ink);
        c.Fill(7, 3, 13, 9, glass);
        c.Disc(10.5, 15.5, 2.2, ink);
        break;
    case TreePicture::Device:  // a camera: box and lens
        c.Fill(1, 6, 16, 16, body);
        c.Frame(1, 6, 16, 16, ink);
        c.Disc(8.5, 11.5, 3.2, glass);
        c.Fill(17, 8, 19, 14, ink);
        break;
    case TreePicture::Group:  // a folder
        c.Fill(2, 5, 10, 8, Argb(0xD8, 0xA8, 0x40));
        c.Fill(2, 8, 21, 19, Argb(0xF0, 0xC0, 0x50));
        c.Frame(2, 8, 21, 19, Argb(0x90, 0x70, 0x20));
        break;
    case TreePicture::None: break;
    }
    // The state mark, bottom right: each state has its own shape as well as
    // its colour, so that it reads without colour too.
    const double mx = side - 6.0, my = side - 6.0;
    const uint32_t white = Argb(0xFF, 0xFF, 0xFF);
    // Painted after the subject because it overlaps it: at side 24 the mark spans 13 to 22 both
    // ways and covers the station's lower right corner. The white disc of radius 5.5 leaves a rim
    // around the coloured one of 4.5.
    switch (kind.state) {
    case TreeState::Online:  // green disc with a tick
        c.Disc(mx, my, 5.5, white);
        c.Disc(mx, my, 4.5, Argb(0x2E, 0xA0, 0x43));
        // At side 24 the short stroke is (15,18), (16,19) and the long one climbs from (17,19) to
        // (20,16).
        for (int i = 0; i < 2; ++i) c.Set(side - 9 + i, side - 6 + i, white);
        for (int i = 0; i < 4; ++i) c.Set(side - 7 + i, side - 5 - i, white);
        break;
    case TreeState::Refused:  // red disc with a cross
        c.Disc(mx, my, 5.5, white);
        c.Disc(mx, my, 4.5, Argb(0xD0, 0x30, 0x30));
        for (int i = -2; i <= 2; ++i) {
            c.Set(side - 6 + i, side - 6 + i, white);
            c.Set(side - 6 + i, side - 6 - i, white);
        }
        break;
    case TreeState::Down:  // grey ring
        c.Disc(mx, my, 5.5, white);
        c.Disc(mx, my, 4.5, Argb(0x80, 0x80, 0x80));
        c.Disc(mx, my, 2.5, white);
        break;
    case TreeState::Viewing:  // blue disc with a play mark
        c.Disc(mx, my, 5.5, white);
        c.Disc(mx, my, 4.5, Argb(0x20, 0x70, 0xD0));
        // Row y gets 3 - |y| pixels from a common left edge, 1, 2, 3, 2, 1 in turn, which makes a
        // triangle pointing right.
        for (int y = -2; y <= 2; ++y)
            for (int x = 0; x <= 2 - std::abs(y); ++x) c.Set(side - 8 + x, side - 6 + y, white);
        break;
    case TreeState::Plain: break;
    }
    return c.px;
}

void AddTreeImage(CImageList& list, int skinId) {
    // The loaded icon is destroyed whether or not the list took it; a negative index from Add
    // falls through to the drawn picture.
    if (HICON icon = LoadSkinIcon(skinId)) {
        const int added = list.Add(icon);
        ::DestroyIcon(icon);
        if (added >= 0) return;
    }
    int cx = 24, cy = 24;
    list.GetIconSize(&cx, &cy);
    // The drawing is square, so the shorter side of the list's icon size decides.
    const int side = std::min(cx, cy);
    const std::vector<uint32_t> pixels = DrawTreePicture(TreePictureOfSkinImage(skinId), side);
    CBitmap bitmap;
    BITMAP bm{};
    if (!bitmap.CreateBitmap32(side, side) || !bitmap.GetBitmap(&bm) || !bm.bmBits) return;
    // Copied row by row because the bitmap's row length in bytes comes from bmWidthBytes; a row of
    // 24 pixels fills 96 bytes of it.
    for (int y = 0; y < side; ++y)
        std::memcpy(static_cast<uint8_t*>(bm.bmBits) + static_cast<ptrdiff_t>(y) * bm.bmWidthBytes,
                    pixels.data() + static_cast<size_t>(y) * side, static_cast<size_t>(side) * sizeof(uint32_t));
    // No mask is given: the transparency is in the pixels' alpha.
    list.Add(&bitmap, static_cast<CBitmap*>(nullptr));
}
