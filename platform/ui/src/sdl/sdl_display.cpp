// The sdl display. The window manager's calls arrive on the windows' threads
// and become requests for the SDL thread; a paint only notes what changed,
// and the SDL thread composes those parts of the window straight into its
// window surface (X shared memory) and sends them to the screen. SDL's
// events become injected input.
//
// Sections: key map / the display / the SDL thread / installation
#include "platform/ui/sdl_display.h"

#include <SDL2/SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/input_injection.h"
#include "platform/ui/sdl_display_loader.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser.h"

#if defined(KDX_HAVE_X11)
void IgnoreGoneXWindows();                           // sdl_x11_errors.cpp
bool MapWithoutFocus(SDL_Window* window, bool map);  // sdl_x11_errors.cpp
bool RaiseWithoutFocus(SDL_Window* window);          // sdl_x11_errors.cpp
#endif

namespace kdx::ui {
namespace {

// ---- key map ---------------------------------------------------------------------------------
UINT VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

SDL_SystemCursor SystemCursor(int idc) {
    switch (idc) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

std::wstring Wide(const char* utf8) { return kdx::Utf8ToWide(utf8 ? utf8 : ""); }
std::string Utf8(const std::wstring& w) { return kdx::WideToUtf8(w); }

// ---- the display ------------------------------------------------------------------------------
// What the SDL thread keeps of one top-level window.
struct Shown {
    SDL_Window* window = nullptr;
    RECT rect{};  // screen rectangle, as the window manager has it
    std::string title;
    bool visible = false;
    // A menu, tool tip or drop list: never the keyboard's window, and left
    // alone by a window manager (override-redirect).
    bool noActivate = false;
    HWND owner = nullptr;  // the top-level window that owns it (a dialog's frame, a box's dialog)
    // Corners the display was asked for and SDL has not reported back yet:
    // a reported corner that is none of them is the window manager's move.
    std::vector<POINT> placed;
    // What changed since the last flush: the whole window, or these parts.
    bool dirty = false;
    std::vector<SDL_Rect> parts;
    SDL_Surface* target = nullptr;  // the window surface last drawn into
    int targetW = 0, targetH = 0;
    std::vector<uint32_t> staging;  // for a window surface of a format other than 32-bit RGB

    void ChangedAll() {
        dirty = true;
        parts.clear();
    }
    void Changed(const RECT& r);
};

// Separate parts are kept as they are (a clock and the video tiles of a
// grid stay small parts, sixteen tiles each its own); past that their
// bounding box is cheaper to keep.
constexpr size_t kMaxParts = 24;

// The screen is updated at most once a frame of the stations' video (25 a
// second): the tiles of a video grid, each drawn at its own time, go out
// together, as a player's whole window does once a frame, instead of each
// tile in an update of its own with the X server's round trip. A change
// after a quiet interval (a single picture playing, a click's answer) goes
// out at once.
constexpr Uint32 kFlushIntervalMs = 40;

// Parts that fill at least this share of their bounding box (the tiles of
// a grid and the gaps between them) go out as that one box: one image put
// instead of one a tile, for a few more pixels.
constexpr long long kUnionFillPercent = 50;

// The parts to send: their bounding box when they fill most of it, else
// the parts themselves; each cut to the window.
std::vector<SDL_Rect> PartsToSend(const std::vector<SDL_Rect>& parts, const SDL_Rect& all) {
    std::vector<SDL_Rect> cut;
    SDL_Rect box{};
    long long area = 0;
    for (const SDL_Rect& p : parts) {
        SDL_Rect c;
        if (!SDL_IntersectRect(&p, &all, &c)) continue;
        box = cut.empty() ? c : box;
        SDL_UnionRect(&box, &c, &box);
        area += static_cast<long long>(c.w) * c.h;
        cut.push_back(c);
    }
    if (cut.size() > 1 && area * 100 >= static_cast<long long>(box.w) * box.h * kUnionFillPercent) cut.assign(1, box);
    return cut;
}

void Shown::Changed(const RECT& r) {
    if (dirty && parts.empty()) return;  // the whole window goes already
    dirty = true;
    SDL_Rect add{r.left, r.top, r.right - r.left, r.bottom - r.top};
    for (auto& p : parts)
        if (SDL_HasIntersection(&p, &add)) {
            SDL_UnionRect(&p, &add, &p);
            return;
        }
    if (parts.size() < kMaxParts) {
        parts.push_back(add);
        return;
    }
    for (const auto& p : parts) SDL_UnionRect(&add, &p, &add);
    parts.assign(1, add);
}

class SdlDisplay final : public DisplayBackend {
public:
    bool Start();
    void Stop();

    const char* Name() const override { return "sdl"; }
    SIZE ScreenSize() const override { return SIZE{screenW_.load(), screenH_.load()}; }
    RECT WorkArea() const override {
        std::lock_guard lk(mu_);
        return workArea_;
    }
    void TopLevelCreated(HWND h, const RECT& r, DWORD, DWORD exStyle) override {
        // The SDL window is made when the window first shows, where it is
        // then: a window made here and moved before it shows was mapped at
        // its first place and jumped (dialogs at (0,0), then centred).
        const bool noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
        HWND owner = GetWindow(h, GW_OWNER);
        Request([this, h, r, noActivate, owner] {
            shown_[h].rect = r;
            shown_[h].noActivate = noActivate;
            shown_[h].owner = owner;
        });
    }
    void TopLevelDestroyed(HWND h) override {
        Request([this, h] {
            auto it = shown_.find(h);
            if (it == shown_.end()) return;
            if (it->second.window) {
                ids_.erase(SDL_GetWindowID(it->second.window));
                SDL_DestroyWindow(it->second.window);
            }
            shown_.erase(it);
            if (active_ == h) active_ = nullptr;
            FocusActive();
        });
    }
    void TopLevelMoved(HWND h, const RECT& r) override {
        Request([this, h, r] {
            auto it = shown_.find(h);
            if (it == shown_.end()) return;
            it->second.rect = r;
            if (!it->second.window) return;
            Placed(it->second, r);
            SDL_SetWindowPosition(it->second.window, r.left, r.top);
            SDL_SetWindowSize(it->second.window, std::max<int>(1, r.right - r.left),
                              std::max<int>(1, r.bottom - r.top));
        });
    }
    void TopLevelShown(HWND h, bool visible) override {
        Request([this, h, visible] {
            auto it = shown_.find(h);
            if (it == shown_.end()) return;
            if (visible && !it->second.window) Make(h, it->second);
            if (!it->second.window) return;
            it->second.visible = visible;
            // A menu, tip or drop list never takes the keyboard: had it, the
            // focus going there and back made SDL replay the held modifiers
            // as presses (an Alt pressed and released that closed the menu
            // just opened by Alt+letter).
            if (it->second.noActivate && ShowWithoutFocus(it->second.window, visible)) {
                if (visible) it->second.ChangedAll();
                return;
            }
            if (visible) {
                SDL_ShowWindow(it->second.window);
                SDL_RaiseWindow(it->second.window);
                RaiseOwned(h);
                it->second.ChangedAll();
            } else {
                SDL_HideWindow(it->second.window);
                FocusActive();
            }
        });
    }
    void TopLevelActivated(HWND h) override {
        Request([this, h] {
            active_ = h;
            FocusActive(true);
        });
    }
    void TopLevelTitle(HWND h, const std::wstring& title) override {
        Request([this, h, t = Utf8(title)] {
            auto it = shown_.find(h);
            if (it == shown_.end()) return;
            it->second.title = t;
            if (it->second.window) SDL_SetWindowTitle(it->second.window, t.c_str());
        });
    }
    // On the painting thread: only what changed is noted; the SDL thread
    // composes it at its next flush, once for all paints since the last. A
    // window not yet known is composed whole when it shows. The SDL thread
    // is woken by the first change after a flush; it keeps the time of the
    // next flush while a window has changes waiting.
    void TopLevelPainted(HWND h, const RECT& dirty) override {
        if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) return;
        bool first;
        {
            std::lock_guard lk(mu_);
            auto it = shown_.find(h);
            if (it == shown_.end()) return;
            first = !it->second.dirty;
            it->second.Changed(dirty);
        }
        if (first) Wake();
    }
    void CursorShape(int idc) override {
        Request([this, idc] {
            SDL_Cursor*& c = cursors_[idc];
            if (!c) c = SDL_CreateSystemCursor(SystemCursor(idc));
            if (c) SDL_SetCursor(c);
        });
    }
    bool SetClipboardText(const std::wstring& text) override {
        Request([t = Utf8(text)] { SDL_SetClipboardText(t.c_str()); });
        return true;
    }
    bool GetClipboardText(std::wstring* text) override {
        auto done = std::make_shared<std::promise<std::wstring>>();
        auto result = done->get_future();
        Request([done] {
            char* t = SDL_GetClipboardText();
            done->set_value(Wide(t));
            SDL_free(t);
        });
        // The SDL thread never waits for a window's thread, so this ends.
        if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
        *text = result.get();
        return true;
    }

    bool PointerPosition(POINT* screen) override {
        auto done = std::make_shared<std::promise<POINT>>();
        auto result = done->get_future();
        Request([this, done] {
            // Over one of our windows, the pointer is where its last motion
            // event put it: SDL's desktop-wide reading is a cached one that
            // only raw input events renew, and synthesized or grabbed motion
            // may bring none (it kept the place of the last click while the
            // pointer rested on a button, and a tool tip took that for a leave).
            int x = 0, y = 0;
            if (SDL_Window* over = SDL_GetMouseFocus())
                if (auto id = ids_.find(SDL_GetWindowID(over)); id != ids_.end())
                    if (auto it = shown_.find(id->second); it != shown_.end()) {
                        SDL_GetMouseState(&x, &y);
                        done->set_value(POINT{it->second.rect.left + x, it->second.rect.top + y});
                        return;
                    }
            SDL_GetGlobalMouseState(&x, &y);
            done->set_value(POINT{x, y});
        });
        if (result.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) return false;
        *screen = result.get();
        return true;
    }

private:
    void Request(std::function<void()> f) {
        {
            std::lock_guard lk(reqMu_);
            requests_.push_back(std::move(f));
        }
        Wake();
    }
    void Wake() {
        SDL_Event e{};
        e.type = wakeEvent_;
        if (wakeEvent_ != static_cast<Uint32>(-1)) SDL_PushEvent(&e);
    }
    void Run(std::promise<bool>* started);
    bool Flush();
    void Compose(HWND h, Shown& s, const SDL_Rect& part);
    void Handle(const SDL_Event& e);
    // On the SDL thread, under mu_: the window at its present place, hidden.
    void Make(HWND h, Shown& s) {
        const RECT& r = s.rect;
        const int w = std::max<int>(1, r.right - r.left), ht = std::max<int>(1, r.bottom - r.top);
        const Uint32 kind = s.noActivate ? SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR : 0;
        s.window =
            SDL_CreateWindow(s.title.c_str(), r.left, r.top, w, ht, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | kind);
        if (!s.window) return;
        ids_[SDL_GetWindowID(s.window)] = h;
        Placed(s, r);
        // An owned window is transient for its owner (WM_TRANSIENT_FOR on X):
        // a window manager keeps it above the owner, also when the owner is
        // clicked, as a dialog and its message boxes stay above their frame.
        if (s.noActivate) return;
        if (auto o = shown_.find(s.owner); o != shown_.end() && o->second.window)
            SDL_SetWindowModalFor(s.window, o->second.window);
        for (auto& [oh, os] : shown_)
            if (os.owner == h && os.window && !os.noActivate) SDL_SetWindowModalFor(os.window, s.window);
    }
    static void Placed(Shown& s, const RECT& r) {
        if (s.placed.size() >= 16) s.placed.erase(s.placed.begin());
        s.placed.push_back(POINT{r.left, r.top});
    }
    // Without a window manager nothing keeps an owned window above its owner:
    // raising a window raises the shown windows it owns after it, without
    // taking the keyboard from the one that has it. On the SDL thread, under mu_.
    void RaiseOwned(HWND owner, int depth = 0) {
        if (depth > 8) return;
        for (auto& [h, s] : shown_) {
            if (s.owner != owner || !s.window || !s.visible || s.noActivate || h == owner) continue;
            RaiseWithoutKeyboard(s.window);
            RaiseOwned(h, depth + 1);
        }
    }
    static void RaiseWithoutKeyboard(SDL_Window* window) {
#if defined(KDX_HAVE_X11)
        if (RaiseWithoutFocus(window)) return;
#endif
        SDL_RaiseWindow(window);
    }
    // The desktop reported the window's corner: true (and the rectangle
    // updated) when it is not one the display asked for. On the SDL thread, under mu_.
    static bool MovedByDesktop(Shown& s, POINT corner) {
        for (size_t i = 0; i < s.placed.size(); ++i)
            if (s.placed[i].x == corner.x && s.placed[i].y == corner.y) {
                s.placed.erase(s.placed.begin(), s.placed.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return false;
            }
        if (corner.x == s.rect.left && corner.y == s.rect.top) return false;
        OffsetRect(&s.rect, corner.x - s.rect.left, corner.y - s.rect.top);
        return true;
    }
    // The X server gives the keyboard back to nobody when the window that had
    // it (a message box, a drop list, a dialog) goes: the active window takes
    // it again. On the SDL thread, under mu_.
    void FocusActive(bool raise = false) {
        auto it = shown_.find(active_);
        if (it == shown_.end() || !it->second.window || !it->second.visible) return;
        if (raise) {
            SDL_RaiseWindow(it->second.window);
            RaiseOwned(active_);
        }
        SDL_SetWindowInputFocus(it->second.window);
    }
    static bool ShowWithoutFocus(SDL_Window* window, bool visible) {
#if defined(KDX_HAVE_X11)
        return MapWithoutFocus(window, visible);
#else
        (void)window;
        (void)visible;
        return false;
#endif
    }
    HWND WindowOf(Uint32 id, RECT* rect) {
        std::lock_guard lk(mu_);
        auto it = ids_.find(id);
        if (it == ids_.end()) return nullptr;
        if (rect) *rect = shown_[it->second].rect;
        return it->second;
    }

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<LONG> screenW_{1920}, screenH_{1080};
    Uint32 wakeEvent_ = static_cast<Uint32>(-1);
    // Guards shown_, ids_ and workArea_; requests run under it. Taken before
    // any lock of the window manager, never after.
    mutable std::mutex mu_;
    RECT workArea_{0, 0, 1920, 1080};
    std::map<HWND, Shown> shown_;  // SDL objects are made and used on the SDL thread only
    HWND active_ = nullptr;        // the window manager's active window, as last told
    std::map<Uint32, HWND> ids_;
    std::map<int, SDL_Cursor*> cursors_;
    std::mutex reqMu_;
    std::vector<std::function<void()>> requests_;
};

// ---- the SDL thread --------------------------------------------------------------------------------
namespace {
// SDL falls back to a driver that draws into memory when the display the
// environment names cannot be opened (an X server that refused or dropped
// the connection): its windows reach nobody, yet the program would take
// itself for shown. Such a driver is a display only when asked for by name.
bool StandInDriver(const char* driver) {
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strcmp(asked, driver) != 0;
}

// What SDL and the desktop libraries it loads (and unloads at its quit: the
// session bus for input methods, X extensions and input-method modules)
// allocate on the display thread is theirs: without this, leak checkers
// report blocks of unloaded libraries at every exit, which no suppression can
// name. Our own allocations there are the pixel copies, freed with the window.
struct DesktopLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    DesktopLibraryAllocations() { __lsan_disable(); }
    ~DesktopLibraryAllocations() { __lsan_enable(); }
#endif
};
}  // namespace

void SdlDisplay::Run(std::promise<bool>* started) {
    [[maybe_unused]] DesktopLibraryAllocations theirs;
#if defined(KDX_HAVE_X11)
    // Set before SDL's own, which hands on to it.
    ::IgnoreGoneXWindows();
#endif
    // The windows are composed in memory: SDL's default of presenting them
    // through GL meant, on a machine without a GPU, Mesa's software GL
    // uploading and drawing the whole window for every change (twice the
    // start time, 100 MB more, three times the CPU of live video). The plain
    // framebuffer (X shared memory) sends only the changed parts. The
    // environment variable still chooses.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // A click on an inactive window activates it and acts, as on the
    // desktop the programs come from: SDL drops a press that comes with the
    // keyboard focus (a window manager focuses on the press), which lost the
    // first click on a dialog (typing went into the field that had the focus).
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        started->set_value(false);
        return;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); StandInDriver(driver)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "the display %s cannot be opened (SDL fell back to its %s driver); running without one\n",
                     display ? display : "", driver ? driver : "no");
        SDL_Quit();
        started->set_value(false);
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        screenW_ = mode.w;
        screenH_ = mode.h;
    }
    SDL_Rect usable;
    {
        std::lock_guard lk(mu_);
        workArea_ = RECT{0, 0, screenW_.load(), screenH_.load()};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            workArea_ = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    }
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    running_ = true;
    started->set_value(true);
    Uint32 lastFlush = SDL_GetTicks() - kFlushIntervalMs;
    int waitMs = 100;
    while (running_) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, waitMs)) {
            Handle(e);
            while (SDL_PollEvent(&e)) Handle(e);
        }
        std::vector<std::function<void()>> todo;
        {
            std::lock_guard lk(reqMu_);
            todo.swap(requests_);
        }
        {
            std::lock_guard lk(mu_);
            for (auto& f : todo) f();
            const Uint32 since = SDL_GetTicks() - lastFlush;
            waitMs = 100;
            // The interval runs from the last update sent, so that a change
            // after a quiet time goes out at once.
            if (since >= kFlushIntervalMs) {
                if (Flush()) lastFlush += since;
            } else if (std::any_of(shown_.begin(), shown_.end(), [](const auto& w) {
                           return w.second.dirty && w.second.window && w.second.visible;
                       })) {
                waitMs = static_cast<int>(kFlushIntervalMs - since);
            }
        }
    }
    {
        std::lock_guard lk(mu_);
        for (auto& [h, s] : shown_)
            if (s.window) SDL_DestroyWindow(s.window);
        shown_.clear();
    }
    for (auto& [idc, c] : cursors_) SDL_FreeCursor(c);
    SDL_Quit();
}

// Composes the windows' changed parts into their window surfaces and sends
// them to the screen (under mu_): only the parts that changed, unless the
// window surface is new (made again after a resize, its contents gone) or
// the window was exposed. True when something was sent.
bool SdlDisplay::Flush() {
    bool any = false;
    for (auto& [h, s] : shown_) {
        if (!s.window || !s.visible) continue;
        SDL_Surface* target = SDL_GetWindowSurface(s.window);
        if (!target) continue;
        if (target != s.target || target->w != s.targetW || target->h != s.targetH) {
            s.target = target;
            s.targetW = target->w;
            s.targetH = target->h;
            s.ChangedAll();
        }
        if (!s.dirty) continue;
        const SDL_Rect all{0, 0, target->w, target->h};
        if (s.parts.empty()) s.parts.push_back(all);
        const std::vector<SDL_Rect> sent = PartsToSend(s.parts, all);
        for (const SDL_Rect& part : sent) Compose(h, s, part);
        if (!sent.empty()) {
            SDL_UpdateWindowSurfaceRects(s.window, sent.data(), static_cast<int>(sent.size()));
            any = true;
        }
        s.dirty = false;
        s.parts.clear();
    }
    return any;
}

// One part of the window into its window surface: straight into its pixels
// when they are 32-bit RGB (what X servers of depth 24 and 32 give), else
// through a staging copy and SDL's conversion.
void SdlDisplay::Compose(HWND h, Shown& s, const SDL_Rect& part) {
    SDL_Surface* target = s.target;
    const RECT area{part.x, part.y, part.x + part.w, part.y + part.h};
    const Uint32 format = target->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        auto* at = static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(part.y) * target->pitch + part.x * 4;
        ComposeWindowPixels(h, area, reinterpret_cast<uint32_t*>(at), target->pitch);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        return;
    }
    s.staging.resize(static_cast<size_t>(part.w) * part.h);
    ComposeWindowPixels(h, area, s.staging.data(), part.w * 4);
    SDL_Surface* src =
        SDL_CreateRGBSurfaceWithFormatFrom(s.staging.data(), part.w, part.h, 32, part.w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!src) return;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_Rect to = part;
    SDL_BlitSurface(src, nullptr, target, &to);
    SDL_FreeSurface(src);
}

void SdlDisplay::Handle(const SDL_Event& e) {
    RECT r{};
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (WindowOf(e.motion.windowID, &r)) InjectMouseMove(POINT{r.left + e.motion.x, r.top + e.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!WindowOf(e.button.windowID, &r)) break;
        const MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                              : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                     : MouseButton::Left;
        InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, POINT{r.left + e.button.x, r.top + e.button.y});
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!WindowOf(e.wheel.windowID, &r)) break;
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        InjectMouseWheel(e.wheel.y * WHEEL_DELTA, POINT{x, y});
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Printable text comes as SDL_TEXTINPUT.
        if (UINT vk = VirtualKey(e.key.keysym.sym)) InjectKey(vk, e.type == SDL_KEYDOWN, false);
        break;
    case SDL_TEXTINPUT:
        // Alt+letter and Ctrl+letter are keys (a menu's letter, a mnemonic, a
        // shortcut), not text: the key makes their character. AltGr (right
        // Alt, mode switch) still types.
        if (SDL_GetModState() & (KMOD_LALT | KMOD_CTRL)) break;
        InjectText(Wide(e.text.text));
        break;
    case SDL_WINDOWEVENT:
        if (HWND h = WindowOf(e.window.windowID, nullptr)) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                const POINT corner{e.window.data1, e.window.data2};
                bool desktop = false;
                {
                    std::lock_guard lk(mu_);
                    if (auto it = shown_.find(h); it != shown_.end()) desktop = MovedByDesktop(it->second, corner);
                }
                if (desktop) DisplayPlacedWindow(h, corner);
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                std::lock_guard lk(mu_);
                if (auto it = shown_.find(h); it != shown_.end()) it->second.ChangedAll();
            }
        }
        break;
    default: break;
    }
}

bool SdlDisplay::Start() {
    std::promise<bool> started;
    auto ok = started.get_future();
    thread_ = std::thread([this, &started] { Run(&started); });
    if (ok.wait_for(std::chrono::seconds(20)) == std::future_status::ready && ok.get()) return true;
    running_ = false;
    thread_.join();
    return false;
}

void SdlDisplay::Stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    Wake();
    thread_.join();
}

SdlDisplay* installed = nullptr;

}  // namespace

// ---- installation ------------------------------------------------------------------------------------
bool InstallSdlDisplay() {
    if (installed) return true;
    if (!SdlDisplayWanted()) return false;
    auto display = std::make_unique<SdlDisplay>();
    if (!display->Start()) return false;
    installed = display.get();
    SetDisplayBackend(std::move(display));
    return true;
}

void ShutdownSdlDisplay() {
    if (installed) installed->Stop();
}

}  // namespace kdx::ui

// What LoadSdlDisplay (platform/ui/sdl_display_loader.h) looks up.
extern "C" __attribute__((visibility("default"))) bool kdx_install_sdl_display() {
    return kdx::ui::InstallSdlDisplay();
}
extern "C" __attribute__((visibility("default"))) void kdx_shutdown_sdl_display() { kdx::ui::ShutdownSdlDisplay(); }
