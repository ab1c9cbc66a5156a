#pragma once
// Where the live-view grid puts its players: the grid of each window count
// and the cell of every visible position, centred in the pane's client area.
#include <vector>

namespace liveview {

struct GridShape {
    int columns;
    int rows;
};

struct Cell {
    int x, y, width, height;
    bool operator==(const Cell&) const = default;
};

// The number of players of a pane and the window counts its menus offer.
inline constexpr int kPlayerCount = 72;
inline constexpr int kWindowCounts[] = {1, 4, 6, 8, 9, 16, 20, 25, 36, 72};

// Columns x rows for a window count; any count outside the table uses 3 x 3.
GridShape GridFor(int count);

// The rectangles of positions 0 .. count-1 in a client area of width x height
// (one big cell in the top left for 6 and 8). Counts above the player count
// are clamped to it; a count below 1 gives no cell.
std::vector<Cell> LayoutCells(int count, int width, int height);

// A stored window count made usable: 1 .. kPlayerCount, else the default 4.
int ClampWindowCount(int stored);

// Inside a player of clientW x clientH: the picture (letterboxed to the
// stream's width : height when keepAspect and both are known) and the bar
// of 20 pixels at the bottom when shown, each inside the 1-pixel frame.
struct PlayerCells {
    Cell picture;
    Cell bar;  // zero when the bar is hidden
};
PlayerCells PlayerLayout(int clientW, int clientH, bool barShown, bool keepAspect, int streamW, int streamH);

}  // namespace liveview
