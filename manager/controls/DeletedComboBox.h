#pragma once
// A drop-down combo box (owner-drawn with strings) whose highlighted list
// entry shows a cross at its right end; a click on the cross asks the
// parent to delete that entry (WM_DELETE_COMBO_ITEM, sent, wParam = the
// index); an answer of 1 removes it from the list.
#include "platform/mfc/afxwin.h"

class CDeletedComboBox : public CComboBox {
    DECLARE_DYNAMIC(CDeletedComboBox)
public:
    // Mark states.
    static constexpr int kPlain = 0;
    static constexpr int kHot = 1;
    static constexpr int kPressed = 2;

    CDeletedComboBox() = default;
    // The hooked list forgets the object before it goes.
    ~CDeletedComboBox() override;

    // Takes over the drop-down list's window procedure; call once after the
    // dialog is set up. False when there is no list or the take-over fails.
    bool HookList();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int m_pressed = 0;
    int m_hot = 0;
    int m_markState = kPlain;

private:
    HWND hookedList_ = nullptr;
    static LRESULT CALLBACK DeleteMarkProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
};
