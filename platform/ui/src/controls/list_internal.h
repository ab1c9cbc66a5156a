#pragma once
// What the combo box and its drop list ("ComboLBox") say to each other. The
// drop list is a list box with LBS_COMBOBOX made by the combo box; its items
// are the combo box's items (the CB_ messages become LB_ messages to it).
#include "platform/ui/winuser.h"

namespace kdx::ui::lists {

// The drop list's creation parameter: the combo box it belongs to.
struct DropListParams {
    HWND combo;
};

// ---- list side (listbox.cpp) ------------------------------------------------------------
// The index a navigation key (arrows, Page Up/Down, Home, End) leads to from
// the current selection, -1 for another key; `rows` is the page size.
int ListKeyTarget(HWND list, UINT vk, int rows);
// The next item after the selection whose text starts with `ch`, or -1.
int ListCharTarget(HWND list, wchar_t ch);
// The rows the list shows at its present height.
int ListVisibleRows(HWND list);
// The drop list takes the mouse (capture) when shown; `buttonDown` says the
// press that opened it is still held, so releasing it over an item chooses.
void DropListBeginTracking(HWND list, bool buttonDown);
void DropListEndTracking(HWND list);

// ---- combo side (combobox.cpp) ----------------------------------------------------------
// The user chose the list's selection (click or key) or left the list
// without choosing (Escape, a click elsewhere, the capture taken away).
void ComboChoose(HWND combo);
void ComboCancel(HWND combo);

}  // namespace kdx::ui::lists
