// The standard control classes: run-time classes and owner drawing handed
// to the control itself.
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CEdit.h"
#include "platform/mfc/CListBox.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CStatic.h"

// Registers the run-time classes of the standard controls and lets owner-drawn buttons, list boxes
// and combo boxes draw themselves. Their OnChildNotify tries OwnerDraw first and falls back to
// CWnd for whatever it declines.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

namespace {
// WM_DRAWITEM / WM_MEASUREITEM to the control's own members.
template <typename Control>
BOOL OwnerDraw(Control* self, UINT message, LPARAM lParam, LRESULT* result, bool measures) {
    if (message == WM_DRAWITEM) {
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    } else if (measures && message == WM_MEASUREITEM) {
        // A control type without MeasureItem still compiles, and the message then counts as
        // handled.
        if constexpr (requires { self->MeasureItem(nullptr); })
            self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    } else {
        return FALSE;
    }
    // TRUE is the reply for the sender of the message, while the return value only says that it
    // was handled.
    if (result) *result = TRUE;
    return TRUE;
}
}  // namespace

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Passing false sends WM_MEASUREITEM on to CWnd; a button is asked only to draw.
    return OwnerDraw(this, message, lParam, result, false) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return OwnerDraw(this, message, lParam, result, true) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return OwnerDraw(this, message, lParam, result, true) || CWnd::OnChildNotify(message, wParam, lParam, result);
}
