/*
 * Fills the About box with the program's name, icon and version, and keeps one shared error box
 * for the whole process. ShowErrorBox makes that box when needed and afterwards only changes its
 * text and place, while CloseErrorBox destroys it. The last position and size live outside the
 * box, so they survive its destruction.
 */
#include "manager/app/SmallDialogs.h"

#include <memory>

#include "common/CLanguage.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/ServerErrors.h"

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_ABOUTBOX);
    SetDlgItemText(IDC_ABOUT_TEXT, PublicStringOr(100077, L"KDXManager").c_str());
    const std::wstring iconPath = GetAppDirectory() + L"Soft.ico";
    icon_ = static_cast<HICON>(LoadImageW(nullptr, iconPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    if (icon_) SetIcon(icon_, TRUE);
    uint32_t version = 0;
    ProgramVersionNumber(&version);
    SetDlgItemText(IDC_ABOUT_VERSION, VersionText(version));
    return TRUE;
}

CString CAboutDlg::VersionText(uint32_t v) {
    CString text;
    text.Format(L"V%d.%0d.%0d.%d", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

BOOL CErrorMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDOK, CLanguage::instance()->TranslateString(289).c_str());
    CenterWindow();
    return TRUE;
}

namespace {
std::unique_ptr<CErrorMsgBox> g_errorBox;
POINT g_lastPosition{};
SIZE g_lastSize{};
}  // namespace

int ShowErrorBox(const wchar_t* text, const POINT* position, const SIZE* size) {
    if (!g_errorBox) g_errorBox = std::make_unique<CErrorMsgBox>();
    if (!g_errorBox->m_hWnd && !g_errorBox->Create(IDD_ERROR_MSGBOX, nullptr)) return 1;
    g_errorBox->SetDlgItemText(IDC_ERROR_TEXT, text ? text : L"");
    // A null pointer keeps the value of an earlier call.
    if (position) g_lastPosition = *position;
    if (size) g_lastSize = *size;
    UINT flags = SWP_SHOWWINDOW;
    // Only both coordinates at zero mean "do not move"; (0, 50) is a real position.
    if (g_lastPosition.x == 0 && g_lastPosition.y == 0) flags |= SWP_NOMOVE;
    if (g_lastSize.cx == 0 && g_lastSize.cy == 0) flags |= SWP_NOSIZE;
    g_errorBox->SetWindowPos(HWND_TOPMOST, g_lastPosition.x, g_lastPosition.y, g_lastSize.cx, g_lastSize.cy, flags);
    return 1;
}

void CloseErrorBox() {
    if (g_errorBox && g_errorBox->m_hWnd) g_errorBox->DestroyWindow();
    g_errorBox.reset();
}
