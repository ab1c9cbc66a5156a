#pragma once
// A renderer puts decoded I420 pictures into a window. The display owns one
// per session and calls Draw from its decode thread, SetWindow and Refresh
// from the caller's thread; every operation holds the renderer's lock for its
// whole duration, and the overlay callback runs inside Draw under it.
#include <cstdint>
#include <mutex>

#include "platform/base/wintypes.h"

struct ClientSession;

class Render {
public:
    // Draws on top of the picture: (the session's handle, the picture's device
    // context, the callback data) -> 0.
    using OverlayCallback = int (*)(uintptr_t value, HDC dc, void* data);
    // Whether the overlay would draw anything now (the callback data); a
    // renderer may then show the picture without a surface to draw on.
    using OverlayShowsCallback = bool (*)(void* data);

    virtual ~Render() = default;
    // Shows the last picture again; 1 when something was shown.
    virtual int Refresh() = 0;
    // Another window: the device objects are made again on the next Draw.
    virtual int SetWindow(HWND window) = 0;
    // Makes the device objects for window and picture size; 1/0.
    virtual int Create(HWND window, int width, int height) = 0;
    virtual void Draw(HWND window, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride,
                      int width, int height) = 0;

    void SetSession(ClientSession* session) {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        session_ = session;
    }
    void SetOverlay(OverlayCallback callback, void* data, OverlayShowsCallback shows = nullptr) {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        overlay_ = callback;
        overlayData_ = data;
        overlayShows_ = shows;
    }

protected:
    std::recursive_mutex lock_;
    ClientSession* session_ = nullptr;
    int ready_ = 0;
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    OverlayCallback overlay_ = nullptr;
    void* overlayData_ = nullptr;
    OverlayShowsCallback overlayShows_ = nullptr;  // null: the overlay may always draw

    // Whether an overlay would draw over the picture now.
    bool OverlayDraws() const { return overlay_ && (!overlayShows_ || overlayShows_(overlayData_)); }
};
