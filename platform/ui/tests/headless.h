#pragma once
// Headless window tests: a window class that paints itself in one colour and
// records what it receives, a message pump, input injection helpers, and
// snapshots of top-level windows compared with reference PNGs (tests/ref/).
//
// Set KDX_UPDATE_REFS=1 to (re)write the references from the current output.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/input_injection.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser.h"
#include "tests/support/TestPaths.h"

namespace uitest {

// A window of class "UiPaintTest" fills its client area with its colour
// (SetColor) on WM_PAINT and erases with the class brush (white). Every
// message is logged; Handler() may answer first.
struct Painted {
    struct Entry {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    static std::vector<Entry>& Log();
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& Handler();
    static void Reset();
    static std::vector<UINT> MessagesOf(HWND h, const std::vector<UINT>& only = {});
    static std::vector<Entry> EntriesOf(HWND h, UINT msg);
    static HWND Create(DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
                       COLORREF color = RGB(255, 255, 255), DWORD exStyle = 0, int id = 0, UINT classStyle = 0);
    static void SetColor(HWND h, COLORREF color);
};

// Handles everything waiting on this thread (input, posted, paint) and returns
// how many messages it dispatched.
int Pump();
// Pumps until pred() holds or the time is up (robust on a loaded machine).
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 20000);

// Pixel of a top-level window as shown: 0xAARRGGBB, premultiplied.
uint32_t PixelAt(HWND top, int x, int y);
inline COLORREF ColorOf(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Writes the window's snapshot to <build>/ui-test-output/<name>.png and
// returns the path.
std::string SavePng(HWND top, const std::string& name);
// Compares the snapshot with <testDir>/ref/<name>.png: channels may differ
// by `tolerance`, and at most `maxBadFraction` of the pixels may exceed it.
::testing::AssertionResult MatchesReferenceIn(const std::string& testDir, HWND top, const std::string& name,
                                              int tolerance = 40, double maxBadFraction = 0.01);
#ifdef KDX_TEST_SUBDIR
// The same against the calling test's own references (tests/ref/). Inline:
// these helpers are compiled once for every test program, and only the
// test's own sources know its folder.
inline ::testing::AssertionResult MatchesReference(HWND top, const std::string& name, int tolerance = 40,
                                                   double maxBadFraction = 0.01) {
    return MatchesReferenceIn(kdx_test::TestDir(), top, name, tolerance, maxBadFraction);
}
#endif

// Input at a point in screen coordinates.
void Click(POINT screen, kdx::ui::MouseButton b = kdx::ui::MouseButton::Left);
void Key(UINT vk, bool down);
void Type(UINT vk);  // down and up

// A shown top-level window for which match() holds (the last one listed),
// or null. Callable from any thread, e.g. a driver beside a modal loop.
HWND FindShown(const std::function<bool(HWND)>& match);
// The shown top-level window with that title and class (any class when
// null), or null.
HWND FindShown(const std::wstring& title, const wchar_t* className = nullptr);

}  // namespace uitest
