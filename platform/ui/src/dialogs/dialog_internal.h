#pragma once
// What the dialog manager's files share: the per-dialog data kept in the
// dialog's extra bytes, focus changes the way the dialog manager makes them,
// and the modal loop (also used by the message box).
#include "platform/ui/winuser_controls.h"

namespace kdx::ui::dlg {

constexpr int kInfoOffset = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

struct DialogInfo {
    HFONT font = nullptr;       // the template's font (WM_GETFONT)
    bool ownFont = false;       // made from the template, deleted with the dialog
    SIZE base{8, 16};           // dialog base units in pixels
    WORD defId = 0;             // DM_SETDEFID's, else the template's default button
    HWND savedFocus = nullptr;  // given back when the dialog is activated again
    HWND lastFocus = nullptr;   // focus seen last, to move the default frame
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND disabledOwner = nullptr;  // enabled again by EndDialog
};

// Null for windows without dialog data.
DialogInfo* InfoOf(HWND dialog);
DialogInfo* EnsureInfo(HWND dialog);

// The base units of a font (null: the system font): average width of the
// Latin letters and the cell height.
SIZE BaseUnitsOf(HFONT font);

// Focus to a control as Tab gives it: an edit selects all its text, and the
// default push button frame follows.
void SetDialogFocus(HWND dialog, HWND control);
// Moves the default frame to the focused push button, else to the default;
// `focus` is the window that has (or is about to get) the focus.
void UpdateDefaultButton(HWND dialog, HWND focus);
inline void UpdateDefaultButton(HWND dialog) { UpdateDefaultButton(dialog, GetFocus()); }

// Runs the modal loop of a dialog that exists (hidden), its owner disabled
// until EndDialog; answers EndDialog's result (`onQuit` when WM_QUIT ends
// the loop; the quit is posted again) and destroys the dialog.
INT_PTR RunModal(HWND dialog, HWND ownerTop, INT_PTR onQuit);

}  // namespace kdx::ui::dlg
