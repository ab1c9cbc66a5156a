#pragma once
// CTreeContainer: a dialog that keeps one child window over its client area.
#include "platform/mfc/CDialogEx.h"

class CTreeContainer : public CDialogEx {
    DECLARE_DYNAMIC(CTreeContainer)
public:
    static constexpr UINT IDD = 471;

    explicit CTreeContainer(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    HWND m_child = nullptr;  // the window kept sized

protected:
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
