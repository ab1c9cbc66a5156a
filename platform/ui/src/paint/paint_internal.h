#pragma once
// What the painting, input and window-core files share privately: region and
// placement helpers, the hooks the window core calls, and the parts of the
// default window procedure that live with painting and input.
//
// Sections: regions / placement / painting hooks / default procedure parts /
//           input hooks
#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/winuser.h"

namespace kdx::ui {

// ---- regions ---------------------------------------------------------------------------
RegionPtr NewRegion(const RECT& r);
RegionPtr EmptyRegion();
RegionPtr CopyRegion(const cairo_region_t* r);
RegionPtr RegionFromHandle(HRGN rgn);            // empty for an unknown handle
HRGN HandleFromRegion(const cairo_region_t* r);  // a new GDI region
RECT RegionBox(const cairo_region_t* r);
inline bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Marks a layered window that draws itself with UpdateLayeredWindow (it gets
// no WM_PAINT), kept beside the ULW_ flags.
constexpr DWORD kSelfDrawnLayered = 0x10000;

// ---- placement -------------------------------------------------------------------------
// Where a window lies in its top-level window's surface (all under wm.mu).
struct Placement {
    WindowPtr top;
    POINT window{};  // the window rectangle's origin in the surface
    POINT client{};  // the client rectangle's origin in the surface
};
bool PlaceLocked(const Window& w, Placement* out);
// Screen origin of the client area and screen rectangle of a window.
POINT ScreenClientOriginLocked(const Window& w);
RECT ScreenWindowRectLocked(const Window& w);
bool VisibleLocked(const Window& w);  // it and every ancestor have WS_VISIBLE
// What of the window (or its client area) can be seen, in surface pixels:
// clipped by its ancestors, minus siblings above it and, with
// WS_CLIPCHILDREN, its visible children; window regions respected.
RegionPtr VisibleRegionLocked(const Window& w, bool clientOnly);
inline RECT ClientSize(const Window& w) {
    return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
}
inline RECT WindowSize(const Window& w) { return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// ---- painting hooks (called by the window core, never under wm.mu) ---------------------
struct PosChange {
    RECT oldRect{};  // in the parent's client coordinates
    bool wasVisible = false;
    bool sized = false;
    bool moved = false;
    bool zChanged = false;
    bool frameChanged = false;
    UINT flags = 0;
};
void WindowPosChanged(const WindowPtr& w, const PosChange& change);
// SetParent moved a window: the old parent's area it covered is uncovered and
// the window, if it shows in its new place, repaints there with its children.
void WindowReparented(const WindowPtr& w, HWND oldParent, bool wasVisible);
void ForgetPaintState(Window& w);  // under wm.mu, from Unlink
// Marks (part of) a window's client area for repainting, in client coordinates
// (null: all); children share it unless the window clips them.
void InvalidateLocked(Window& w, const cairo_region_t* clientRgn, bool erase, bool frame, bool allChildren);
// Tells the display that a top-level window's pixels changed.
void Present(HWND top, const RECT& dirtyInWindow);

// ---- default procedure parts -----------------------------------------------------------
// Each answers the messages it knows and returns true; false: not its message.
bool DefPaintMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool DefFrameMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool DefInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
LRESULT DefaultHitTest(HWND hwnd, POINT screen);
void DrawDefaultFrame(HWND hwnd);
// The narrowest window width at which DrawDefaultFrame shows the whole title
// beside the caption's buttons (0 without a caption).
int WidthForWholeTitle(HWND hwnd);
// The system scroll bars (scroll_bars.cpp): the client area they leave, their
// painting into a window DC, their hit codes (HTNOWHERE elsewhere), and the
// loop a press on one runs (bar = SB_HORZ / SB_VERT).
RECT ScrollBarsNarrowClient(HWND hwnd, const RECT& client);
void DrawScrollBars(HWND hwnd, HDC windowDc, const RECT& clientInWindow);
LRESULT ScrollBarsHitTest(HWND hwnd, POINT inWindow, const RECT& clientInWindow);
bool HasScrollBars(HWND hwnd);
void TrackScrollBar(HWND hwnd, int bar, POINT screen);
// One-pixel edges in system colours: top and left, then bottom and right
// (frames here and the standard controls' 3-D edges).
void TwoColourEdge(HDC dc, const RECT& r, int light, int dark);

// ---- input hooks -------------------------------------------------------------------------
// Turns queued hardware input of this thread into messages; true with *out
// set when one matches the filter.
bool NextInputMessage(ThreadQueue& q, const std::function<bool(const MSG&)>& matches, bool remove, MSG* out);
// Posts WM_MOUSEHOVER when the hover time ran out; the next due time otherwise.
void CheckHover(ThreadQueue& q, Clock::time_point now);
void ActivateWindow(HWND top, WORD how);  // WA_ACTIVE / WA_CLICKACTIVE; null deactivates
// The active window was hidden or destroyed: its owner or another window of
// the thread becomes active, so that keys keep a place to go.
void ActivateNext(HWND gone, HWND owner);
void ForgetInputState(HWND h);  // a window goes away
// On the window's thread: the desktop moved the top-level window there
// (DisplayPlacedWindow); the display is not told back.
void PlaceFromDisplay(HWND top, POINT screenTopLeft);
void ForgetCaret(HWND h);
// The caret, drawn over the pixels when a display asks for them.
void DrawCaretInto(HWND top, uint32_t* pixels, int stride, const RECT& area);
LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam, bool* any = nullptr);
bool HasHooks(int id);

}  // namespace kdx::ui
