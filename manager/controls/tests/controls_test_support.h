#pragma once
// What the client's control tests share: a framework-aware pump (the
// controls watch messages in PreTranslateMessage, as the program's loops
// give them), a parent window object, and points in screen coordinates.
#include <gtest/gtest.h>

#include "platform/mfc/afxcmn.h"
#include "platform/ui/tests/headless.h"

namespace ctltest {

// Handles what waits on this thread through the framework's pre-translation.
inline int Pump() {
    int n = 0;
    MSG m;
    while (n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!CWnd::WalkPreTranslateTree(&m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        ++n;
    }
    return n;
}

inline POINT ScreenPoint(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

inline void ClickAt(HWND window, int x, int y) {
    const POINT p = ScreenPoint(window, x, y);
    kdx::ui::InjectMouseMove(p);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, p);
    Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, p);
    Pump();
}

inline void Press(HWND window, int x, int y, bool down) {
    const POINT p = ScreenPoint(window, x, y);
    kdx::ui::InjectMouseMove(p);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, down, p);
    Pump();
}

inline void MoveTo(HWND window, int x, int y) {
    kdx::ui::InjectMouseMove(ScreenPoint(window, x, y));
    Pump();
}

inline COLORREF ColorAt(HWND top, int x, int y) { return uitest::ColorOf(uitest::PixelAt(top, x, y)); }

// A white top-level window object that records the messages of the client's
// controls it is told to watch.
class Parent : public CWnd {
public:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    BOOL Make(int w, int h, int x = 0, int y = 0) {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), L"parent",
                        WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
    }
    std::vector<UINT> watched;
    std::vector<Note> notes;
    LRESULT answer = 0;  // to the watched messages
    std::vector<Note> Of(UINT msg) const {
        std::vector<Note> out;
        for (const auto& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        for (UINT w : watched) {
            if (w == message) {
                notes.push_back({message, wParam, lParam});
                return answer;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

}  // namespace ctltest
