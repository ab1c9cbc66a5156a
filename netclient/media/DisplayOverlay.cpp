// The display's overlay: motion-detection areas, the motion grid, reported
// alarm regions, the zoom rectangle and the "REC" / "ALARM" marks, drawn on
// the picture's device context by the renderer's overlay callback.
//
// The GDI objects are made once per process on first use and kept until the
// library's clean-up (ReleaseOverlayObjects).
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "netclient/core/ClientSession.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/DisplayOverlay.h"
#include "platform/base/kernel.h"
#include "platform/gdi/wingdi.h"

namespace {
constexpr uint32_t kRegionShowMs = 3000;
constexpr COLORREF kRed = RGB(255, 0, 0);

struct OverlayObjects {
    HFONT font = nullptr;
    HBRUSH redBrush = nullptr;
    HBRUSH greenBrush = nullptr;
    HPEN redPen = nullptr;
    HPEN yellowPen = nullptr;
    // DrawOverlay draws nothing until all five handles exist. One that could not be made stays
    // null, and Objects tries it again on the next call.
    bool Complete() const { return font && redBrush && greenBrush && redPen && yellowPen; }
};

std::mutex g_objectsLock;
OverlayObjects g_objects;

// Makes whatever is still null under the lock and returns a copy of the handles. The copy is used
// after the lock is dropped, so ReleaseOverlayObjects must not run while a draw is in progress.
OverlayObjects Objects() {
    std::lock_guard<std::mutex> lk(g_objectsLock);
    OverlayObjects& o = g_objects;
    if (!o.font)
        o.font = CreateFontW(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    if (!o.redBrush) o.redBrush = CreateSolidBrush(kRed);
    if (!o.greenBrush) o.greenBrush = CreateSolidBrush(RGB(0, 255, 0));
    if (!o.redPen) o.redPen = CreatePen(PS_SOLID, 1, kRed);
    if (!o.yellowPen) o.yellowPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    return o;
}

void Number(HDC dc, int x, int y, int n) {
    wchar_t text[16];
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 leaves room for the
    // terminator.
    int len = std::swprintf(text, 16, L"%d", n);
    TextOutW(dc, x, y, text, len);
}

bool AnyNonZero(const int32_t (&r)[4]) { return r[0] || r[1] || r[2] || r[3]; }
}  // namespace

namespace netclient {

void ReleaseOverlayObjects() {
    std::lock_guard<std::mutex> lk(g_objectsLock);
    for (HGDIOBJ obj : {HGDIOBJ(g_objects.font), HGDIOBJ(g_objects.redBrush), HGDIOBJ(g_objects.greenBrush),
                        HGDIOBJ(g_objects.redPen), HGDIOBJ(g_objects.yellowPen)})
        if (obj) DeleteObject(obj);
    // Nulling the handles makes a second call harmless and lets Objects build a new set later.
    g_objects = OverlayObjects{};
}

// Bounds count cells and both ends are inclusive: left 2, right 4 and cellWidth 32 give vertical
// lines at 64, 96 and 128, enclosing two columns. Lines use the pen the caller has selected.
void DrawGrid(HDC dc, int left, int top, int right, int bottom, int cellWidth, int cellHeight) {
    for (int row = top; row <= bottom; ++row) {
        MoveToEx(dc, left * cellWidth, row * cellHeight, nullptr);
        LineTo(dc, right * cellWidth, row * cellHeight);
    }
    for (int col = left; col <= right; ++col) {
        MoveToEx(dc, col * cellWidth, top * cellHeight, nullptr);
        LineTo(dc, col * cellWidth, bottom * cellHeight);
    }
}

}  // namespace netclient

// A quick test that leans towards true: the motion modes count even when no area is set, and an
// expired alarm region counts until DrawOverlay clears its bit.
bool CAVDisplay::OverlayShows(void* data) {
    auto* s = static_cast<ClientSession*>(data);
    if (!s) return false;
    const uint32_t mode = s->overlayMode.load();
    if (mode & (kOverlayMotionRegions | kOverlayMotionGrid)) return true;
    {
        std::lock_guard<std::mutex> lk(s->overlayLock);
        if ((mode & (kOverlayAlarmRegions | kOverlayGridAlarms)) && s->alarmMask) return true;
        if (s->zoomRect.width > 0 && s->zoomRect.height > 0) return true;
    }
    return s->source && (s->source->OverlayRecording() || s->source->OverlayAlarmOut());
}

int CAVDisplay::DrawOverlay(uintptr_t /*value*/, HDC dc, void* data) {
    auto* s = static_cast<ClientSession*>(data);
    if (!dc || !s || !SessionVideoWindow(*s) || !s->handle) return 0;
    const OverlayObjects o = Objects();
    if (!o.Complete()) return 1;
    // Sizes and grid counts are read once, so one pass keeps one scale and the divisors tested
    // below cannot turn zero before use.
    const int W = s->windowWidth.load(), H = s->windowHeight.load();
    const uint32_t mode = s->overlayMode.load();
    const int rows = s->gridRows.load(), cols = s->gridColumns.load();

    std::lock_guard<std::mutex> lk(s->overlayLock);
    // The device's motion-detection areas, in its 704 x 576 space.
    if (mode & kOverlayMotionRegions) {
        for (int i = 0; i < 16; ++i) {
            const auto& a = s->motionInfo.area[i];
            if (!AnyNonZero(a)) continue;
            // Multiplying before dividing keeps the integer precision: 176 in a window 352 wide
            // gives 176 * 352 / 704 = 88.
            RECT rc{a[0] * W / 704, a[1] * H / 576, a[2] * W / 704, a[3] * H / 576};
            FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            Number(dc, rc.left + 5, rc.top + 5, i);
        }
    }
    // The motion grid's areas.
    if ((mode & kOverlayMotionGrid) && rows > 0 && cols > 0) {
        // DrawGrid needs a whole cell size, so the remainder is lost here: 700 pixels over 22
        // columns gives 31, and the right edge of the grid lies at 682.
        const int cw = W / cols, ch = H / rows;
        for (int i = 0; i < 8; ++i) {
            const MotionGridArea& g = s->gridAreas[i];
            if (!g.left && !g.top && !g.right && !g.bottom && !g.colourFlag) continue;
            HGDIOBJ old = SelectObject(dc, g.colourFlag == 1 ? o.yellowPen : o.redPen);
            netclient::DrawGrid(dc, g.left, g.top, g.right, g.bottom, cw, ch);
            // The pen is shared by the whole process and GDI cannot delete it while it is
            // selected, so the old one goes back.
            SelectObject(dc, old);
            Number(dc, g.left * cw + 1, g.top * ch + 1, i + 1);
        }
    }
    // Regions the device reported, for three seconds each.
    const bool small = mode & kOverlayAlarmRegions;
    // When both alarm modes are set, the 32 x 24 layout wins.
    if (small || (mode & kOverlayGridAlarms)) {
        const uint32_t now = GetTickCount();
        for (int i = 0; i < 16; ++i) {
            if (!(s->alarmMask & (1u << i))) continue;
            const RegionRect& r = s->regions[i];
            // Unused regions differ by layout: all zeros in the 32 x 24 one, all negative in the
            // grid one, where 0,0,0,0 still counts as shown.
            const bool shown = small ? (r.left || r.top || r.right || r.bottom)
                                     : (r.left >= 0 || r.top >= 0 || r.right >= 0 || r.bottom >= 0);
            if (!shown) continue;
            // Unsigned subtraction survives the tick counter's wrap: a stamp of 0xFFFFFF00 and a
            // now of 0x100 are 512 ms apart.
            if (uint32_t(std::abs(int32_t(now - s->regionTicks[i]))) >= kRegionShowMs) {
                s->alarmMask &= ~(1u << i);
                continue;
            }
            RECT rc{};
            if (small) {
                rc = RECT{r.left * W / 32, r.top * H / 24, r.right * W / 32, r.bottom * H / 24};
            } else if (rows > 0 && cols > 0) {
                rc = RECT{r.left * W / cols, r.top * H / rows, r.right * W / cols, r.bottom * H / rows};
            } else {
                // Without grid dimensions the region cannot be scaled. Its bit stays set, so it
                // can still appear if they arrive in time.
                continue;
            }
            FrameRect(dc, &rc, o.redBrush);
            if (small) Number(dc, rc.left + 5, rc.top + 5, i);
        }
    }
    const ZoomRect z = s->zoomRect;
    if (z.width > 0 && z.height > 0) {
        // The zoom rectangle is already in window pixels and is not scaled.
        RECT rc{z.x, z.y, z.x + z.width, z.y + z.height};
        FrameRect(dc, &rc, o.greenBrush);
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kRed);
    HGDIOBJ oldFont = SelectObject(dc, o.font);
    // Both source calls run with overlayLock held, and std::mutex is not recursive, so neither may
    // take that lock. The two offsets leave room for both marks side by side.
    if (s->source && s->source->OverlayRecording()) TextOutW(dc, W - 35, 0, L"REC", 3);
    if (s->source && s->source->OverlayAlarmOut()) TextOutW(dc, W - 95, 0, L"ALARM", 5);
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    return 0;
}
