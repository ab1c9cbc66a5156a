// What the sdl display asks of Xlib itself: its error handler, and mapping
// and raising the windows that must not take the keyboard. Kept apart from the display:
// Xlib's headers define names (Window, None, Status) that the window layer
// uses too.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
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

// Maps (or unmaps) a menu, tool tip or drop list without SDL's show: without
// a window manager SDL hands the keyboard to every window it maps, and the
// focus going there and back makes it replay the held modifiers as key
// presses. False when the window is not an X one (SDL's calls then do).
bool MapWithoutFocus(SDL_Window* window, bool map) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    if (map)
        XMapRaised(info.info.x11.display, info.info.x11.window);
    else
        XUnmapWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
}

// Raises a window over its siblings without giving it the keyboard (SDL's
// raise also activates it). False when the window is not an X one.
bool RaiseWithoutFocus(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
}
