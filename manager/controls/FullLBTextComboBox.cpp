/*
 * Widens the drop-down just before it opens: the reflected CBN_DROPDOWN notice makes OnChildNotify
 * measure the entries and set the dropped width.
 */
#include "manager/controls/FullLBTextComboBox.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CFullLBTextComboBox, CComboBox)

int CFullLBTextComboBox::WidestEntry() {
    CClientDC dc(this);
    // A fresh DC holds the system font, so without this the widths would be measured in the wrong
    // font.
    HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, GetFont());
    int widest = 10;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        GetLBText(i, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    ::SelectObject(dc.m_hDC, oldFont);
    return widest + 10;
}

BOOL CFullLBTextComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
        SetDroppedWidth(WidestEntry());
        return FALSE;  // the parent still hears of it
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, result);
}
