/*
 * Creates plain coloured windows that log the messages they receive, and gives tests the means to
 * inject input, pump messages, find windows and compare their pixels with reference pictures. A
 * usual test creates a window, injects input, pumps until it has been handled and then reads the
 * log or the composed pixels. The log and the optional message handler are shared by the whole
 * process, so tests reset them between runs. Injecting does not pump by itself, so the order of
 * inject, pump and check matters.
 */
#include "platform/ui/tests/headless.h"

// Each test process gets its own runtime folder: tests run side by side and
// must not find each other's windows.
#include "platform/ui/tests/private_runtime.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace uitest {
namespace {

// The message is logged before the handler sees it, so the log also holds messages a test answers
// itself. A handler that returns true ends the processing with its result; on false the window
// paints itself or takes the default.
LRESULT CALLBACK PaintedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Painted::Log().push_back({h, m, w, l});
    if (auto& handler = Painted::Handler()) {
        LRESULT r = 0;
        if (handler(h, m, w, l, &r)) return r;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        // Undoes the 1 that SetColor adds.
        const auto color = static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA) - 1);
        RECT client;
        GetClientRect(h, &client);
        HBRUSH b = CreateSolidBrush(color);
        FillRect(dc, &client, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// A class is registered once per process, on first use. CS_DBLCLKS picks between two class names,
// because that style belongs to the class and not to the window; Create must choose the name by
// the same test.
void RegisterPainted(UINT style) {
    static bool done[2] = {};
    const int slot = (style & CS_DBLCLKS) ? 1 : 0;
    if (done[slot]) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = PaintedProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = slot ? L"UiPaintTestDbl" : L"UiPaintTest";
    RegisterClassExW(&wc);
    done[slot] = true;
}

std::string OutputDir() {
    const std::string dir = kdx_test::BinDir() + "/../ui-test-output";
    // Does nothing if the folder is already there.
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

// Returns the list itself, not a copy, so callers can clear it. Being a local static, it is built
// on first use, whatever the order in which other globals are initialised.
std::vector<Painted::Entry>& Painted::Log() {
    static std::vector<Entry> log;
    return log;
}

std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& Painted::Handler() {
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> h;
    return h;
}

void Painted::Reset() {
    Log().clear();
    Handler() = nullptr;
}

// A null window stands for all windows and an empty list for all messages. The result keeps
// arrival order and repeats.
std::vector<UINT> Painted::MessagesOf(HWND h, const std::vector<UINT>& only) {
    std::vector<UINT> out;
    for (const auto& e : Log())
        if ((!h || e.hwnd == h) && (only.empty() || std::find(only.begin(), only.end(), e.msg) != only.end()))
            out.push_back(e.msg);
    return out;
}

// Unlike MessagesOf, a null window is no wildcard here: the handle must match exactly.
std::vector<Painted::Entry> Painted::EntriesOf(HWND h, UINT msg) {
    std::vector<Entry> out;
    for (const auto& e : Log())
        if (e.hwnd == h && e.msg == msg) out.push_back(e);
    return out;
}

HWND Painted::Create(DWORD style, int x, int y, int w, int h, HWND parent, COLORREF color, DWORD exStyle, int id,
                     UINT classStyle) {
    RegisterPainted(classStyle);
    // Created hidden even when WS_VISIBLE is asked for, then coloured, then shown. Shown at once,
    // it could paint before its colour is stored. The id travels in the menu parameter, which for
    // a child window is its control id.
    HWND hwnd = CreateWindowExW(exStyle, (classStyle & CS_DBLCLKS) ? L"UiPaintTestDbl" : L"UiPaintTest", L"Paint test",
                                style & ~WS_VISIBLE, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    SetColor(hwnd, color);
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

void Painted::SetColor(HWND h, COLORREF color) {
    // The added 1 sets black apart from the zero of a window without a colour: RGB(0, 0, 0) is
    // stored as 1.
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(color) + 1);
}

// Handles what is queued without waiting and returns the number of messages. The limit ends the
// loop if handling messages keeps producing new ones.
int Pump() {
    int n = 0;
    MSG m;
    while (n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    return n;
}

// The condition is tested before the first wait, so one that already holds costs no message. It is
// tested once more at the end and must therefore bear repeated calls.
bool PumpUntil(const std::function<bool()>& pred, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);  // wakes the wait to look at the clock
    bool ok = true;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            ok = false;
            break;
        }
        MSG m;
        // Blocks until a message comes; the timer makes sure one does, so the deadline is noticed.
        // WM_QUIT or an error leaves the loop early, and the final test of the condition then
        // decides.
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    KillTimer(nullptr, tick);
    return ok && pred();
}

HWND FindShown(const std::function<bool(HWND)>& match) {
    // The callback is a plain function pointer and cannot capture, so the condition and the result
    // travel through the LPARAM.
    struct Search {
        const std::function<bool(HWND)>& match;
        HWND found = nullptr;
    } search{match};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            if (IsWindowVisible(h) && s->match(h)) s->found = h;
            // The search goes on after a match, so with several matches the last one enumerated is
            // returned; with none the result is null.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindShown(const std::wstring& title, const wchar_t* className) {
    return FindShown([&](HWND h) {
        wchar_t text[256] = {}, cls[64] = {};
        GetWindowTextW(h, text, 256);
        GetClassNameW(h, cls, 64);
        // The whole title must be equal, and a null class name accepts any class. The buffer holds
        // 255 characters, so a longer title is cut and does not match.
        return title == text && (!className || std::wstring(className) == cls);
    });
}

uint32_t PixelAt(HWND top, int x, int y) {
    uint32_t p = 0;
    // Composes a rectangle of one pixel into p, with a row length of 4 bytes. The value reads as
    // alpha, red, green, blue from the top byte down.
    kdx::ui::ComposeWindowPixels(top, RECT{x, y, x + 1, y + 1}, &p, 4);
    return p;
}

std::string SavePng(HWND top, const std::string& name) {
    const std::string path = OutputDir() + "/" + name + ".png";
    kdx::ui::WriteWindowPng(top, path);
    return path;
}

::testing::AssertionResult MatchesReferenceIn(const std::string& testDir, HWND top, const std::string& name,
                                              int tolerance, double maxBadFraction) {
    const std::string ref = testDir + "/ref/" + name + ".png";
    // With the variable starting with 1, the current picture replaces the reference and the test
    // passes without comparing anything.
    if (const char* u = std::getenv("KDX_UPDATE_REFS"); u && *u == '1') {
        std::filesystem::create_directories(testDir + "/ref");
        kdx::ui::WriteWindowPng(top, ref);
        return ::testing::AssertionSuccess() << "reference rewritten";
    }
    cairo_surface_t* actual = kdx::ui::SnapshotWindow(top);
    cairo_surface_t* expected = cairo_image_surface_create_from_png(ref.c_str());
    // Saves the actual picture for inspection and frees both surfaces, so the early returns below
    // need no cleanup. It also serves when there is no snapshot, since cairo accepts null in
    // destroy.
    auto fail = [&](const std::string& why) {
        const std::string saved = SavePng(top, name);
        cairo_surface_destroy(actual);
        cairo_surface_destroy(expected);
        return ::testing::AssertionFailure() << why << " (actual image: " << saved << ", reference: " << ref << ")";
    };
    if (!actual) return fail("no such window");
    // Cairo reports a file it cannot read through the surface's status, not through a null
    // pointer.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) return fail("reference missing");
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    if (w != cairo_image_surface_get_width(expected) || h != cairo_image_surface_get_height(expected))
        return fail("sizes differ");
    cairo_surface_flush(expected);
    // Rows may be padded and the two strides may differ, so each picture is indexed with its own.
    const int sa = cairo_image_surface_get_stride(actual), se = cairo_image_surface_get_stride(expected);
    const uint8_t* a = cairo_image_surface_get_data(actual);
    const uint8_t* e = cairo_image_surface_get_data(expected);
    long bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(a[y * sa + x * 4 + c] - e[y * se + x * 4 + c]) > tolerance) {
                    // A pixel counts once, however many of its four channels are off. With a
                    // tolerance of 2, a channel of 100 against 103 is enough.
                    ++bad;
                    break;
                }
    // The limit scales with the area: for 100 by 50 pixels and a fraction of 0.001, 5 bad pixels
    // pass and 6 fail.
    if (bad > maxBadFraction * w * h) return fail(std::to_string(bad) + " pixels differ");
    cairo_surface_destroy(actual);
    cairo_surface_destroy(expected);
    return ::testing::AssertionSuccess();
}

// Moves the pointer first, so that the press and release happen where it already is. The caller
// pumps afterwards, or lets a modal loop read the input.
void Click(POINT screen, kdx::ui::MouseButton b) {
    kdx::ui::InjectMouseMove(screen);
    kdx::ui::InjectMouseButton(b, true, screen);
    kdx::ui::InjectMouseButton(b, false, screen);
}

void Key(UINT vk, bool down) { kdx::ui::InjectKey(vk, down); }

void Type(UINT vk) {
    Key(vk, true);
    Key(vk, false);
}

}  // namespace uitest
