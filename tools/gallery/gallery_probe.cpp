// Runs inside an X server of its own (Xvfb): starts the gallery, clicks its text
// line and types into it with xdotool, then reads the screen until the line
// shows the typed text as the drawing layer renders it (or the time is up).
// Usage: gallery_probe GALLERY [SCREENSHOT.png]. Exit 0: the text showed.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/ui/tests/x_probe.h"
#include "tools/gallery/gallery_layout.h"

namespace {

using uitest::Run;
using uitest::SaveScreen;
using uitest::Spawn;

const wchar_t kTyped[] = L"Hello KDX 42";

// Only the columns of the text are compared (the caret stands after them),
// so that an empty line cannot pass for the typed one.
int textEnd = gallery::kEditClientW;

// A text line as the drawing layer renders it (0x00RRGGBB per pixel).
std::vector<uint32_t> Rendered(const std::wstring& text) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gallery::kEditClientW, gallery::kEditClientH);
    HDC dc = kdx::gdi::CreateDCForSurface(s, POINT{0, 0}, nullptr);
    const int end = gallery::DrawLine(dc, text);
    if (!text.empty()) textEnd = end;
    DeleteDC(dc);
    cairo_surface_flush(s);
    std::vector<uint32_t> px;
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < gallery::kEditClientH; ++y)
        for (int x = 0; x < gallery::kEditClientW; ++x)
            px.push_back(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x] & 0xFFFFFF);
    cairo_surface_destroy(s);
    return px;
}

std::vector<uint32_t> Grab(Display* d) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), gallery::kEditScreenX, gallery::kEditScreenY,
                            gallery::kEditClientW, gallery::kEditClientH, AllPlanes, ZPixmap);
    std::vector<uint32_t> px;
    if (!img) return px;
    for (int y = 0; y < gallery::kEditClientH; ++y)
        for (int x = 0; x < gallery::kEditClientW; ++x)
            px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
}

// Share of the text's pixels with a channel off by more than 48.
double Mismatch(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t bad = 0, compared = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (static_cast<int>(i % gallery::kEditClientW) >= textEnd) continue;
        ++compared;
        for (int sh = 0; sh < 24; sh += 8)
            if (std::abs(static_cast<int>((a[i] >> sh) & 0xFF) - static_cast<int>((b[i] >> sh) & 0xFF)) > 48) {
                ++bad;
                break;
            }
    }
    return compared ? static_cast<double>(bad) / static_cast<double>(compared) : 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int out = -1;
    const pid_t gallery = Spawn({argv[1]}, &out);
    if (gallery < 0 || uitest::ReadLine(out, "ready sdl", 60000).empty()) {
        std::fprintf(stderr, "the gallery did not show its window\n");
        if (gallery > 0) kill(gallery, SIGKILL);
        return 1;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const std::string x = std::to_string(gallery::kEditScreenX + 100), y = std::to_string(gallery::kEditScreenY + 10);
    Run({"xdotool", "mousemove", "--sync", x, y});
    Run({"xdotool", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run({"xdotool", "type", "--delay", "40", "Hello KDX 42"});
    const auto expected = Rendered(kTyped);
    if (Mismatch(Rendered(L""), expected) < 0.1) {
        std::fprintf(stderr, "the typed text is too small to tell from an empty line\n");
        return 3;
    }
    double best = 1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        best = std::min(best, Mismatch(Grab(d), expected));
        if (best < 0.03) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (argc > 2) SaveScreen(d, argv[2]);
    XCloseDisplay(d);
    kill(gallery, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(gallery, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(gallery, &status, WNOHANG) == 0) {
        kill(gallery, SIGKILL);
        waitpid(gallery, &status, 0);
    }
    std::fprintf(stderr, "text line mismatch: %.4f\n", best);
    return best < 0.03 ? 0 : 1;
}
