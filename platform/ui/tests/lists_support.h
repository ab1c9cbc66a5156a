#pragma once
// Helpers of the list box and combo box tests: controls on a plain parent
// window that records what they send it, and points on their items.
#include <string>
#include <vector>

#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_controls.h"

namespace liststest {

inline HWND MakeControl(LPCWSTR cls, DWORD style, int x, int y, int w, int h, HWND parent, int id) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The notification codes `control` sent its parent, in order.
inline std::vector<int> CodesFrom(HWND parent, HWND control) {
    std::vector<int> out;
    for (const auto& e : uitest::Painted::EntriesOf(parent, WM_COMMAND))
        if (reinterpret_cast<HWND>(e.lParam) == control)
            out.push_back(static_cast<short>(HIWORD(static_cast<DWORD>(e.wParam))));
    return out;
}

inline POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

inline RECT ScreenRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
}

// The middle of item `index` of a list box (or drop list) on the screen.
inline POINT ItemPoint(HWND list, int index) {
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    POINT p = Center(r);
    ClientToScreen(list, &p);
    return p;
}

inline HWND DropListOf(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

inline std::wstring TextOf(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

}  // namespace liststest
