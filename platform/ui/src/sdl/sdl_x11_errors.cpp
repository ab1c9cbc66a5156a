// Xlib's error handler for the sdl display. Kept apart from the display:
// Xlib's headers define names (Window, None, Status) that the window layer
// uses too.
#include <X11/Xlib.h>

namespace {
XErrorHandler g_previous = nullptr;
bool g_set = false;

// X is asynchronous: a window can be gone (closed by us, or destroyed by a
// window manager that reparented it) before a request naming it, one of
// SDL's own among them, reaches the server. Xlib's default handler ends the
// process for that; such a window simply has nothing left to do. Every other
// error still goes to the handler that was there before.
int IgnoreGoneWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return g_previous ? g_previous(display, error) : 0;
}
}  // namespace

// Called on the display thread before SDL starts its video, so that SDL's own
// handler, which hands errors on to the one it found, reaches this one.
void IgnoreGoneXWindows() {
    if (g_set) return;
    g_set = true;
    g_previous = XSetErrorHandler(IgnoreGoneWindows);
}
