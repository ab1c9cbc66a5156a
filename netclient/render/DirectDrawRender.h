#pragma once
// The DirectDraw 7 renderer: the picture goes into a video surface of its own
// size (YV12 where the driver blits it, else 32-bit RGB), is blitted onto a
// window-sized back surface where the motion grid and the overlay are drawn,
// and from there (or from its zoom rectangle) onto the primary surface,
// which its clipper keeps inside the window.
//
// Surface format codes: 0 unknown, 1 YV12, 2 RGB 32, 3 RGB 24, 4 RGB 5-6-5,
// 5 RGB 5-5-5. Pictures are written into YV12 and RGB 32 surfaces only.
#include "netclient/render/Render.h"

struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;

class CNQDirectDraw : public Render {
public:
    enum Format { kUnknown = 0, kYv12 = 1, kRgb32 = 2, kRgb24 = 3, kRgb565 = 4, kRgb555 = 5 };

    CNQDirectDraw() = default;
    ~CNQDirectDraw() override;

    int Refresh() override;
    int SetWindow(HWND window) override;
    int Create(HWND window, int width, int height) override;
    void Draw(HWND window, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
              int height) override;

    Format VideoFormat() const { return videoFormat_; }

private:
    int Init(HWND window, int width, int height, bool full);
    void ReleaseObjects(bool full);
    int Present();
    void Restore();
    void DrawMotionGrid();
    bool MakeVideoSurface(bool canBltFourCC, bool backInVideoMemory, bool canStretch);

    IDirectDraw7* dd_ = nullptr;
    IDirectDrawSurface7* primary_ = nullptr;
    IDirectDrawSurface7* back_ = nullptr;
    IDirectDrawSurface7* video_ = nullptr;
    IDirectDrawClipper* clipper_ = nullptr;
    RECT dest_{};
    RECT source_{};
    Format videoFormat_ = kUnknown;
    Format primaryFormat_ = kUnknown;
};
