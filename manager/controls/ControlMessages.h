#pragma once
// Messages the client's own controls send their parents or holders.
#include "platform/ui/winuser.h"

// From a self-drawn edit field's list object (wParam = the chosen row), and
// from the field to its parent (both parameters 0).
constexpr UINT WM_EDITWND_CHANGED = 2024;
// From the ruler to its parent: wParam = the tick under the mouse. The
// self-drawn edit field's calendar object uses the same number.
constexpr UINT WM_RULE_POS_CHANGED = 2025;
constexpr UINT WM_EDITWND_DATE_CHANGED = 2025;
// Sent by a combo box with delete marks to its parent: wParam = the entry.
// An answer of 1 means the owner deleted it, and the entry leaves the list.
constexpr UINT WM_DELETE_COMBO_ITEM = 1137;

// The check-all box that a sortable list puts in its first header cell.
constexpr UINT IDC_LIST_HEADER_CHECK = 1330;
