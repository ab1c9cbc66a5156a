#pragma once
// The popup windows of a tracked menu: one level per open popup (the menu,
// its window, the highlighted item, the item rows), laid out and painted in
// the classic menu look, or by the owner for owner-drawn items.
#include <string>
#include <vector>

#include "platform/ui/src/menus/menu_internal.h"

namespace kdx::ui::menus {

struct Level {
    HMENU menu = nullptr;
    HWND wnd = nullptr;
    int hot = -1;
    std::vector<Item> items;
    std::vector<RECT> rows;  // client coordinates (the popup has no frame)
    SIZE size{0, 0};
    int accelRight = 0;  // where tab-separated key texts end
};

// Items and rows of level.menu; the owner measures owner-drawn items.
// False when the menu is gone.
bool MeasureLevel(Level& level, HWND owner);
void PaintLevel(const Level& level, HWND owner, HDC dc);

// Where a popup of `size` goes for a point and TPM_ flags, kept on the
// screen and out of `exclude` (may be null).
POINT PlacePopup(POINT at, SIZE size, UINT flags, const RECT* exclude);
// Beside item `row` (screen rectangle) of a parent popup whose window is `parent`.
POINT PlaceSubPopup(const RECT& parentWindow, const RECT& row, SIZE size);

// The mnemonic of an item text ('&' before it), 0 for none.
wchar_t Mnemonic(const std::wstring& text);

// The "#32768" class; its procedure hands painting and capture loss to the tracker.
void RegisterPopupClass(WNDPROC proc);

}  // namespace kdx::ui::menus
