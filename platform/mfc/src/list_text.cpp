/*
 * Reads one entry's text for combo boxes and list boxes with the same code, each passing its own
 * pair of messages.
 */
#include "platform/mfc/src/list_text.h"

#include <algorithm>
#include <string>

#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListBox.h"

CString kdx::mfc::ListItemText(HWND list, int index, UINT getLengthMessage, UINT getTextMessage) {
    const LRESULT len = ::SendMessageW(list, getLengthMessage, static_cast<WPARAM>(index), 0);
    // Covers an empty entry and the negative error answer to a bad index.
    if (len <= 0) return CString();
    // The reported length leaves out the terminator, which the control also writes.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    const LRESULT got =
        ::SendMessageW(list, getTextMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // A failed read gives an empty text, and a larger count is cut to the length first reported.
    text.resize(got > 0 ? std::min(static_cast<size_t>(got), static_cast<size_t>(len)) : 0);
    return CString(std::move(text));
}

void CComboBox::GetLBText(int index, CString& text) const {
    text = kdx::mfc::ListItemText(m_hWnd, index, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

void CListBox::GetText(int index, CString& text) const {
    text = kdx::mfc::ListItemText(m_hWnd, index, LB_GETTEXTLEN, LB_GETTEXT);
}
