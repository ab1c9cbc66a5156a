#pragma once
// What the menu objects offer the popup tracker: copies of a menu's items
// taken under the lock, and the highlight kept in the object (callers look
// for MFS_HILITE while a popup is open).
#include <string>
#include <vector>

#include "platform/ui/winuser_menu.h"

namespace kdx::ui::menus {

struct Item {
    UINT type = MFT_STRING;  // MFT_ bits
    UINT state = 0;          // MFS_ bits
    UINT id = 0;
    HMENU sub = nullptr;
    ULONG_PTR data = 0;
    std::wstring text;
    HBITMAP bitmap = nullptr;  // MFT_BITMAP or MIIM_BITMAP
    HBITMAP checked = nullptr, unchecked = nullptr;

    bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool Grayed() const { return (state & MFS_GRAYED) != 0; }
};

// False when the menu does not exist.
bool Snapshot(HMENU menu, std::vector<Item>* items);
// Sets MFS_HILITE on item `pos` only (-1: none).
void SetHilite(HMENU menu, int pos);
// Opens the window's system menu below its icon, its items enabled as the
// window's style and state allow; the chosen command is posted as WM_SYSCOMMAND.
void TrackSystemMenu(HWND hwnd);

}  // namespace kdx::ui::menus
