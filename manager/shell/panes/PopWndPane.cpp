/*
 * Stretches a borrowed pane over the client area on each resize while one is held, and gives it up
 * on a close outside full screen. The pane stays a bare pointer that is never deleted here.
 */
#include "manager/shell/panes/PopWndPane.h"

#include "platform/mfc/afxwin.h"

#include "manager/shell/FrameMessages.h"
#include "platform/base/paths.h"
#include "platform/mfc/CWinApp.h"

IMPLEMENT_DYNAMIC(CPopWndPane, CDialog)

BEGIN_MESSAGE_MAP(CPopWndPane, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CPopWndPane::~CPopWndPane() {
    // icon_ holds only an icon loaded from file; the shared one from LoadIconW must not be
    // destroyed.
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int CPopWndPane::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    // "Soft.ico" beside the program is optional; the program's icon stands in.
    const std::wstring file = kdx::ProgramDirW() + L"Soft.ico";
    icon_ = static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    HICON icon = icon_ != nullptr ? icon_ : LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kProgramIconId));
    if (icon != nullptr) SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    return 0;
}

void CPopWndPane::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Sizes can arrive before a pane is held or after it is given back.
    if (m_pane != nullptr && m_pane->GetSafeHwnd() != nullptr) m_pane->MoveWindow(0, 0, cx, cy, TRUE);
}

void CPopWndPane::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 800;
    info->ptMinTrackSize.y = 600;
}

void CPopWndPane::OnClose() {
    // In full screen the owner of the live-view pane leaves full screen itself.
    if (m_fullScreen) return;
    if (m_pane != nullptr) {
        CWnd* frame = AfxGetMainWnd();
        // The pointer travels in wParam, so m_pane can be cleared before the frame handles the
        // message.
        if (frame != nullptr) frame->PostMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(m_pane), 0);
    }
    m_pane = nullptr;
    m_inUse = 0;
    ShowWindow(SW_HIDE);
}
