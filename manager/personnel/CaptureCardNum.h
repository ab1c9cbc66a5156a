#pragma once
// The small dialog of the person editor's read-card button: while it is open
// a card reader's number is captured whatever has the focus and shown in its
// box. The opener reads m_captured after the dialog, however it was closed;
// empty means no card was read. Enter from the reader never closes it.
#include <functional>
#include <memory>
#include <string>

#include "manager/personnel/CardCapture.h"
#include "platform/mfc/afxwin.h"

class CCaptureCardNum : public CDialog {
public:
    explicit CCaptureCardNum(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::wstring m_captured;
    // Tests drive the shown dialog from here.
    std::function<void(CCaptureCardNum&)> afterInit;

private:
    std::unique_ptr<CardCaptureHook> hook_;
};
