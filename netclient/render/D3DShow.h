#pragma once
// The Direct3D 9 renderer: each picture is converted once (libyuv, I420 to
// 32-bit) into an off-screen surface, stretched with linear filtering onto
// the back buffer, overlaid there, and presented into the window. A picture
// larger than the window is first scaled down in its own planes, so that the
// conversion and the stretch work at the window's size, not the picture's
// (a 1080p stream in a tile converted a tenth of the pixels it had). The
// device objects are made again when the window, the picture size or the
// window's client size change.
#include <vector>

#include "netclient/render/Render.h"

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;

class CNQD3DShow : public Render {
public:
    CNQD3DShow() = default;
    ~CNQD3DShow() override;

    int Refresh() override;
    int SetWindow(HWND window) override;
    int Create(HWND window, int width, int height) override;
    void Draw(HWND window, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
              int height) override;

private:
    void ReleaseObjects();
    // False when the window's client size changed since the objects were made.
    bool ClientSizeUnchanged();
    void Present();
    void OverlayOnBackBuffer();

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
    IDirect3DSurface9* surface_ = nullptr;
    RECT client_{};
    int surfaceW_ = 0, surfaceH_ = 0;  // the off-screen surface: the picture, at most the window's size
    std::vector<uint8_t> scaled_;      // the picture scaled down to the surface (I420)
    bool nothingShown_ = true;
};
