#pragma once
// Pieces of the display's overlay that other parts of the library reach.
#include "platform/base/wintypes.h"

namespace netclient {

// Deletes the overlay's GDI objects (the library's clean-up).
void ReleaseOverlayObjects();
// The lines of one motion-grid area: rows top..bottom and columns
// left..right, in cells of cellWidth x cellHeight.
void DrawGrid(HDC dc, int left, int top, int right, int bottom, int cellWidth, int cellHeight);

}  // namespace netclient
