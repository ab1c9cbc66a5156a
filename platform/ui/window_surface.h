#pragma once
// The pixels of top-level windows, for displays and tests: each top-level
// window owns one ARGB32 surface of its window rectangle, into which the
// window and its children paint.
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kdx::ui {

// A new ARGB32 image of the top-level window as a display shows it: outside
// its window region transparent, a layered window's constant alpha and
// colour key applied, the caret drawn. Null for an unknown window. The caller
// destroys it.
cairo_surface_t* SnapshotWindow(HWND topLevel);

// Copies `area` (window coordinates) of the same image into `dst` (ARGB32
// premultiplied, `stride` bytes a row). Any thread may call it: it reads
// under the lock each drawing call into the pixels holds, so a call shows
// whole or not at all; a paint of many calls running meanwhile on another
// thread may show in part, and its end reports the change again.
bool ComposeWindowPixels(HWND topLevel, const RECT& area, uint32_t* dst, int stride);

// Lets `paint` write `area` (client coordinates) of a window straight into
// its top-level window's pixels (ARGB32, `stride` bytes a row, the area's
// top-left pixel first) and tells the display what changed. Only where all of
// the area can be seen (no sibling, child or edge covers part of it): false
// otherwise, and nothing is written; the caller then draws through a DC. The
// pixels are written under the lock the display reads them under, so a
// display never shows half of a picture.
bool PaintWindowPixels(HWND window, const RECT& area, void (*paint)(void* context, uint32_t* pixels, int stride),
                       void* context);

// Writes SnapshotWindow as PNG; false when the window or the file fails.
bool WriteWindowPng(HWND topLevel, const std::string& path);

// Runs every WM_PAINT (and frame paint) due on this thread's windows now.
void PaintPending();

// While one lives, what this thread's windows paint reaches the display only
// when the outermost hold ends, then once for each top-level window (the
// bounding box of its changed parts). Each paint otherwise composes its part
// of the top-level window for the display again: a large window shown with
// many children composed most of itself once a child. Run no modal loop
// under a hold: its windows would not show until it ends.
class PresentHold {
public:
    PresentHold();
    ~PresentHold();
    PresentHold(const PresentHold&) = delete;
    PresentHold& operator=(const PresentHold&) = delete;
};

}  // namespace kdx::ui
