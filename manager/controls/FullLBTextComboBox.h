#pragma once
// A combo box whose drop-down list widens to its widest entry each time it
// drops down.
#include "platform/mfc/afxwin.h"

class CFullLBTextComboBox : public CComboBox {
    DECLARE_DYNAMIC(CFullLBTextComboBox)
public:
    void SetDroppedWidth(int width) { CComboBox::SetDroppedWidth(static_cast<UINT>(width)); }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The widest entry in the box's own font (at least 10), plus 10.
    int WidestEntry();
};
