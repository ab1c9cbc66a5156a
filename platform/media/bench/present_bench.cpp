// Video output cost: one 1920 x 1080 I420 frame converted and scaled into a
// 640 x 360 tile of a window and presented, through Direct3D 9 (and, for
// information, DirectDraw 7), against libyuv's bare conversion and scale of
// the same frame in the same run. CPU time per frame on one core. The last
// line is the ratio of the Direct3D path to the bare one (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/media/d3d9.h"
#include "platform/media/ddraw.h"
#include "platform/ui/winuser.h"

namespace {

// Three benchmark bodies process the same synthetic frame, and a custom reporter keeps each one's
// CPU time so that main can divide them. The Direct3D and DirectDraw bodies also share one window,
// while the bare body writes only to memory. Setup happens before each timed loop, so the loops
// hold just the per-frame work. The names given at registration are the keys main later looks up
// in the reporter, so the two must stay in step.
constexpr int kW = 1920, kH = 1080, kTileW = 640, kTileH = 360;

struct Frame {
    std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH), u = std::vector<uint8_t>(kW * kH / 4),
                         v = std::vector<uint8_t>(kW * kH / 4);
    Frame() {
        // The narrowing casts keep the low byte, so values wrap instead of saturating. At r = 1, c
        // = 16 luma is (3 + 80) ^ 2 = 81; at i = 100 the V sample is 255 - 300, stored as 211.
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c) y[r * kW + c] = static_cast<uint8_t>((r * 3 + c * 5) ^ (c >> 3));
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<uint8_t>(i * 7);
            v[i] = static_cast<uint8_t>(255 - i * 3);
        }
    }
};
// Built on the first call and then shared read-only. Each benchmark calls this before its loop,
// which keeps the pattern generation out of the timing.
const Frame& TheFrame() {
    static const Frame f;
    return f;
}

HWND Tile() {
    static HWND w = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"MediaBenchTile";
        RegisterClassExW(&wc);
        // A popup without a border or caption has a client area equal to its window rectangle.
        // That is why the Direct3D path can use a 640 x 360 client rectangle and the DirectDraw
        // path the result of GetWindowRect for the same tile.
        return CreateWindowExW(0, L"MediaBenchTile", L"", WS_POPUP | WS_VISIBLE, 0, 0, kTileW, kTileH, nullptr, nullptr,
                               nullptr, nullptr);
    }();
    return w;
}

void BM_LibyuvBare(benchmark::State& state) {
    const Frame& f = TheFrame();
    // Allocated once outside the loop, so neither allocation nor zero-filling is charged to the
    // baseline.
    std::vector<uint8_t> argb(kW * kH * 4), tile(kTileW * kTileH * 4);
    for (auto _ : state) {
        libyuv::I420ToARGB(f.y.data(), kW, f.u.data(), kW / 2, f.v.data(), kW / 2, argb.data(), kW * 4, kW, kH);
        libyuv::ARGBScale(argb.data(), kW * 4, kW, kH, tile.data(), kTileW * 4, kTileW, kTileH,
                          libyuv::kFilterBilinear);
        benchmark::DoNotOptimize(tile.data());
    }
}

void BM_Direct3D9(benchmark::State& state) {
    const Frame& f = TheFrame();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // Zeroed fields matter here: back buffer size, format and device window all fall back to those
    // of the focus window or display, giving a 640 x 360 back buffer.
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DSurface9 *back = nullptr, *off = nullptr;
    // The order relies on short-circuiting: each call uses a pointer that the step before it has
    // filled in.
    if (!d3d ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, Tile(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK ||
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK ||
        dev->CreateOffscreenPlainSurface(kW, kH, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &off, nullptr) != D3D_OK) {
        // A skipped run has no iterations, so the reporter stores nothing for it and main returns
        // 1.
        state.SkipWithError("no device");
        return;
    }
    RECT client{0, 0, kTileW, kTileH};
    for (auto _ : state) {
        D3DLOCKED_RECT lr;
        off->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK);
        // Converts straight into the locked surface, with no intermediate copy. Rows must advance
        // by lr.Pitch, which need not equal kW * 4.
        libyuv::I420ToARGB(f.y.data(), kW, f.u.data(), kW / 2, f.v.data(), kW / 2, static_cast<uint8_t*>(lr.pBits),
                           lr.Pitch, kW, kH);
        // The surface has to be unlocked before StretchRect, which refuses a locked one.
        off->UnlockRect();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->StretchRect(off, nullptr, back, &client, D3DTEXF_LINEAR);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    off->Release();
    // GetBackBuffer added a reference, so this surface needs its own Release.
    back->Release();
    dev->Release();
    d3d->Release();
}

void BM_DirectDraw7(benchmark::State& state) {
    const Frame& f = TheFrame();
    IDirectDraw7* dd = nullptr;
    DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    dd->SetCooperativeLevel(Tile(), DDSCL_NORMAL);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *video = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    dd->CreateSurface(&d, &primary, nullptr);
    dd->CreateClipper(0, &clipper, nullptr);
    clipper->SetHWnd(0, Tile());
    primary->SetClipper(clipper);
    // The descriptor is reused from here on: each CreateSurface reads what earlier steps left in
    // it plus the fields changed since. This one names no pixel format, so the surface takes the
    // display's.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    d.dwWidth = kTileW;
    d.dwHeight = kTileH;
    dd->CreateSurface(&d, &back, nullptr);
    d.dwFlags |= DDSD_PIXELFORMAT;
    d.dwWidth = kW;
    d.dwHeight = kH;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'V', '1', '2');
    dd->CreateSurface(&d, &video, nullptr);
    // Blts to the primary take screen coordinates. The rectangle is read once, so the window must
    // not move during the loop.
    RECT screen;
    GetWindowRect(Tile(), &screen);
    for (auto _ : state) {
        DDSURFACEDESC2 l{};
        l.dwSize = sizeof l;
        video->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr);
        auto* base = static_cast<uint8_t*>(l.lpSurface);
        // YV12 stores V ahead of U, each plane taking a quarter of the luma bytes. With a pitch of
        // 1920, V starts at 2,073,600 and U at 2,073,600 + 518,400 = 2,592,000.
        uint8_t* vPlane = base + l.lPitch * kH;
        uint8_t* uPlane = vPlane + l.lPitch * kH / 4;
        // Copied row by row because the surface's pitch may be wider than the picture.
        for (int r = 0; r < kH; ++r) std::memcpy(base + r * l.lPitch, &f.y[r * kW], kW);
        for (int r = 0; r < kH / 2; ++r) {
            std::memcpy(uPlane + r * l.lPitch / 2, &f.u[r * kW / 2], kW / 2);
            std::memcpy(vPlane + r * l.lPitch / 2, &f.v[r * kW / 2], kW / 2);
        }
        video->Unlock(nullptr);
        // Colour conversion and the 3:1 reduction both happen in this Blt; the next one copies at
        // equal size to the screen.
        back->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr);
        primary->Blt(&screen, back, nullptr, DDBLT_WAIT, nullptr);
    }
    video->Release();
    back->Release();
    primary->Release();
    clipper->Release();
    dd->Release();
}

class Collect : public benchmark::ConsoleReporter {
public:
    Collect() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> cpu;  // ns per frame
    // Keeps only real measurements, leaving out aggregates and skipped runs; with repetitions the
    // last one wins. The key is the bare function name, without suffixes such as the minimum time,
    // so main can look it up as registered.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                cpu[r.run_name.function_name] =
                    r.GetAdjustedCPUTime() * 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // One core, as the goal is stated.
    cpu_set_t one;
    // Pins the calling thread to the core it is already on, before any benchmark starts.
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    benchmark::RegisterBenchmark("libyuv_bare", BM_LibyuvBare)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("direct3d9_present", BM_Direct3D9)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("directdraw7_present", BM_DirectDraw7)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.cpu["libyuv_bare"];
    // operator[] yields 0 for a missing baseline, so this also catches a filter that left it out,
    // and avoids dividing by zero.
    if (bare <= 0 || !reporter.cpu.count("direct3d9_present")) return 1;
    // The DirectDraw figure is optional: its absence does not affect the exit code.
    if (reporter.cpu.count("directdraw7_present"))
        std::printf("directdraw7_present / libyuv_bare: %.2f\n", reporter.cpu["directdraw7_present"] / bare);
    std::printf("ratio media_present_1080p_to_360p %.2f goal 1.5\n", reporter.cpu["direct3d9_present"] / bare);
    return 0;
}
