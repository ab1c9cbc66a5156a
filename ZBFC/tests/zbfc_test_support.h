#pragma once
// Shared pieces of the library's window tests: the application object set
// up once per test program, a top-level host window that logs what the
// controls send it, and points in screen coordinates.
#include <gtest/gtest.h>

#include "ZBFC/ZBApp.h"
#include "platform/ui/tests/headless.h"

namespace zbtest {

// InitInstance before the first test, ExitInstance after the last.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app.InitInstance(nullptr, nullptr, nullptr, SW_SHOW); }
    void TearDown() override { app.ExitInstance(); }
    ZBApp app;
};

// A white top-level window at (x, y) that logs every message it receives.
inline HWND MakeHost(int x, int y, int w, int h) {
    uitest::Painted::Reset();
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, RGB(255, 255, 255));
    uitest::Pump();
    return host;
}

inline POINT ScreenPoint(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

inline COLORREF ColorAt(HWND top, int x, int y) { return uitest::ColorOf(uitest::PixelAt(top, x, y)); }

// The logged messages `msg` that `host` received.
inline std::vector<uitest::Painted::Entry> Sent(HWND host, UINT msg) { return uitest::Painted::EntriesOf(host, msg); }

inline void Press(HWND window, int x, int y, bool down, kdx::ui::MouseButton b = kdx::ui::MouseButton::Left) {
    const POINT p = ScreenPoint(window, x, y);
    kdx::ui::InjectMouseMove(p);
    kdx::ui::InjectMouseButton(b, down, p);
    uitest::Pump();
}

inline void ClickAt(HWND window, int x, int y, kdx::ui::MouseButton b = kdx::ui::MouseButton::Left) {
    uitest::Click(ScreenPoint(window, x, y), b);
    uitest::Pump();
}

// Both clicks are queued before they are handled: a slow machine cannot
// make them two single clicks (their times are taken when queued).
inline void DoubleClick(POINT screen) {
    uitest::Click(screen);
    uitest::Click(screen);
    uitest::Pump();
}

inline void MoveTo(HWND window, int x, int y) {
    kdx::ui::InjectMouseMove(ScreenPoint(window, x, y));
    uitest::Pump();
}

// Waits (pumping) for `ms` milliseconds of timers.
inline void Wait(int ms) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
    uitest::PumpUntil([&] { return GetTickCount() >= until; }, ms + 5000);
}

}  // namespace zbtest
