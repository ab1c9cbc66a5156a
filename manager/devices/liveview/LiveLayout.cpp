/*
 * Does the arithmetic of the live view without touching a window. LayoutCells divides the pane
 * into cells using the shape from GridFor, and PlayerLayout divides one such cell into picture and
 * bar. Results are plain rectangles relative to the given area, which the callers apply
 * themselves.
 */
#include "manager/devices/liveview/LiveLayout.h"

namespace liveview {

// 6 and 8 name grids with more places than windows, because one big cell covers several: 9 - 4 + 1
// = 6 and 16 - 9 + 1 = 8.
GridShape GridFor(int count) {
    switch (count) {
    case 1: return {1, 1};
    case 4: return {2, 2};
    case 6: return {3, 3};
    case 8: return {4, 4};
    case 16: return {4, 4};
    case 20: return {5, 4};
    case 25: return {5, 5};
    case 36: return {6, 6};
    case 72: return {9, 8};
    default: return {3, 3};
    }
}

int ClampWindowCount(int stored) { return stored >= 1 && stored <= kPlayerCount ? stored : 4; }

std::vector<Cell> LayoutCells(int count, int width, int height) {
    std::vector<Cell> cells;
    if (count < 1) return cells;
    if (count > kPlayerCount) count = kPlayerCount;
    const GridShape g = GridFor(count);
    const int cw = width / g.columns;
    const int ch = height / g.rows;
    // Splits the division remainder between both sides: width 1003 in 4 columns gives cells of 250
    // and an offset of 1.
    const int ox = (width - cw * g.columns) / 2;
    const int oy = (height - ch * g.rows) / 2;
    cells.reserve(count);

    // The big cell of 6 and 8 takes (span x span) cells, the column beside it
    // one cell per row, and the ordinary placement goes on below.
    int firstCell = 0;
    const int span = count == 6 ? 2 : count == 8 ? 3 : 0;
    if (span) {
        cells.push_back({ox, oy, cw * span, ch * span});
        for (int r = 0; r < span && static_cast<int>(cells.size()) < count; ++r)
            cells.push_back({ox + span * cw, oy + r * ch, cw, ch});
        // Skips the rows already filled. For 6 it is 2 * 3 = 6, so cells 6 to 8 form the bottom
        // row.
        firstCell = span * g.columns;
    }
    for (int c = firstCell; static_cast<int>(cells.size()) < count; ++c)
        cells.push_back({ox + (c % g.columns) * cw, oy + (c / g.columns) * ch, cw, ch});
    return cells;
}

PlayerCells PlayerLayout(int clientW, int clientH, bool barShown, bool keepAspect, int streamW, int streamH) {
    const int w = clientW - 2;
    // Takes off the one-pixel frame and, if shown, the 20-pixel bar. A 402 by 322 client with bar
    // leaves 400 by 300; a 16:9 stream then gets my = 37 and a picture 226 high.
    const int h = clientH - (barShown ? 22 : 2);
    int mx = 0, my = 0;
    if (keepAspect && w > 0 && h > 0 && streamW > 0 && streamH > 0) {
        const double ratio = static_cast<double>(streamW) / streamH;
        if (static_cast<double>(w) / h > ratio)
            mx = static_cast<int>((w - h * ratio) / 2);
        else
            my = static_cast<int>((h - w / ratio) / 2);
    }
    PlayerCells out{{mx + 1, my + 1, w - 2 * mx, h - 2 * my}, {0, 0, 0, 0}};
    if (barShown) out.bar = {mx + 1, clientH - 21, w - 2 * mx, 20};
    return out;
}

}  // namespace liveview
