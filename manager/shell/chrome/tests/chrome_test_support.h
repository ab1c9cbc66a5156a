#pragma once
// Shared pieces of the chrome tests: a pane that paints itself in one
// colour, pixels of child windows, and a script beside a modal menu loop.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/mfc/afxwin.h"

namespace chrometest {

// ZBApp's shared metrics (text height 17: a 27-pixel tab strip), and the
// window library tests' input helpers.
using zbtest::AppEnvironment;
using zbtest::ClickAt;
using zbtest::MoveTo;
using zbtest::ScreenPoint;

class ColorPane : public CWnd {
public:
    explicit ColorPane(COLORREF c) : color(c) {}
    COLORREF color;
    BOOL Make(CWnd* parent) {
        return CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, 0);
    }

protected:
    void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, color);
    }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

// One test file per program includes this header.
BEGIN_MESSAGE_MAP(ColorPane, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// The colour of a window's client pixel as shown on its top-level window.
inline COLORREF ColorAt(HWND window, int x, int y) {
    HWND top = GetAncestor(window, GA_ROOT);
    const POINT p = ScreenPoint(window, x, y);
    RECT wr;
    GetWindowRect(top, &wr);
    return uitest::ColorOf(uitest::PixelAt(top, p.x - wr.left, p.y - wr.top));
}

// Runs `script` on its own thread while the calling thread runs a modal loop.
struct Script {
    std::thread thread;
    explicit Script(std::function<void()> f) : thread(std::move(f)) {}
    ~Script() { thread.join(); }
};

// Waits (bounded) until item `pos` of an open popup of `menu` is on screen.
inline bool WaitItem(HMENU menu, UINT pos, RECT* rc) {
    const DWORD end = GetTickCount() + 20000;
    while (GetTickCount() < end) {
        if (GetMenuItemRect(nullptr, menu, pos, rc)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace chrometest
