#pragma once
// The application's two small dialogs: the About box (resource 100) and the
// modeless error box (resource 268) through which the frame shows notices
// that must not block it.
#include "platform/mfc/afxwin.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(100) {}
    BOOL OnInitDialog() override;
    // "V%d.%0d.%0d.%d" of the packed program version.
    static CString VersionText(uint32_t packed);

private:
    HICON icon_ = nullptr;
};

class CErrorMsgBox : public CDialog {
public:
    CErrorMsgBox() : CDialog(268) {}
    BOOL OnInitDialog() override;
};

// Creates the box on first use, puts text in it and shows it topmost at
// position and size (a zero position or size keeps the current one). 1.
int ShowErrorBox(const wchar_t* text, const POINT* position, const SIZE* size);
// Destroys the box (the application's exit).
void CloseErrorBox();
