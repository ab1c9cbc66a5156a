// Sections: making the window / modal and modeless / messages
#include "platform/mfc/CDialog.h"

#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CWinApp.h"
#include "platform/res/winres.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// The dialog whose window is being made on this thread: the first message
// its procedure sees binds the window to it.
thread_local CDialog* t_pending = nullptr;

// The top-level window a modal dialog disables: the given parent's, else
// the main window's.
HWND ModalOwner(CWnd* parent, const CWnd* self) {
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    if (owner == self || !owner || !owner->GetSafeHwnd()) return nullptr;
    return ::GetAncestor(owner->m_hWnd, GA_ROOT);
}
}  // namespace

namespace {
DialogTextHook g_dialogTextHook = nullptr;
}  // namespace

void AfxSetDialogTextHook(DialogTextHook hook) { g_dialogTextHook = hook; }

// ---- making the window ----------------------------------------------------------------------
INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    CDialog* dlg = dynamic_cast<CDialog*>(FromHandlePermanent(hwnd));
    if (!dlg) {
        dlg = message == WM_INITDIALOG ? reinterpret_cast<CDialog*>(lParam) : t_pending;
        if (!dlg || dlg != t_pending) return FALSE;
        t_pending = nullptr;
        if (!dlg->SubclassWindow(hwnd)) return FALSE;
    }
    if (message != WM_INITDIALOG) return FALSE;  // the object's WindowProc has seen it already
    RECT before{}, after{};
    ::GetWindowRect(hwnd, &before);
    if (g_dialogTextHook && dlg->templateId_) g_dialogTextHook(hwnd, dlg->templateId_);
    const BOOL result = dlg->OnInitDialog();
    // A top-level dialog that OnInitDialog left where the template put it is
    // centred over its owner (or the screen).
    if (::IsWindow(hwnd) && dlg->m_hWnd == hwnd) {
        ::GetWindowRect(hwnd, &after);
        const DWORD style = dlg->GetStyle();
        if (!(style & (WS_CHILD | DS_CENTER | DS_ABSALIGN)) && ::EqualRect(&before, &after)) dlg->CenterWindow();
    }
    return result;
}

BOOL CDialog::CreateFromTemplate(HWND owner) {
    if (m_hWnd) return FALSE;
    const kdx::res::DialogTemplate* t = kdx::res::FindDialog(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId_));
    if (!t) return FALSE;
    ended_ = false;
    result_ = 0;
    CDialog* outer = t_pending;
    t_pending = this;
    HWND hwnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), t, owner, &CDialog::DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    if (t_pending == this) t_pending = outer;
    if (!hwnd) {
        if (m_hWnd) {
            // Made, bound, then destroyed before it could be used.
            UnsubclassWindow();
        }
        return FALSE;
    }
    return m_hWnd == hwnd ? TRUE : FALSE;
}

// ---- modal and modeless --------------------------------------------------------------------------
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    templateId_ = templateId;
    parent_ = parent;
    modal_ = false;
    return CreateFromTemplate(parent ? parent->GetSafeHwnd() : nullptr);
}

INT_PTR CDialog::DoModal() {
    const HWND owner = ModalOwner(parent_, this);
    const bool disabled = owner && ::IsWindowEnabled(owner);
    if (disabled) ::EnableWindow(owner, FALSE);
    modal_ = true;
    INT_PTR result = -1;
    if (CreateFromTemplate(owner)) result = RunModalLoop();
    // The owner is enabled before the dialog goes, so it can be activated.
    if (disabled) ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
        DestroyWindow();
    }
    modal_ = false;
    return result;
}

INT_PTR CDialog::RunModalLoop() {
    if (!ended_ && m_hWnd && !IsWindowVisible()) ShowWindow(SW_SHOW);
    MSG msg;
    while (!ended_ && m_hWnd) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit request ends the dialog and stays for the outer loop.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            if (!ended_) result_ = kIdCancel;
            break;
        }
        if (WalkPreTranslateTree(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return result_;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    if (modal_) ended_ = true;
    if (m_hWnd) ShowWindow(SW_HIDE);
}

// ---- messages ---------------------------------------------------------------------------------------
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(kIdOk);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_hWnd) return FALSE;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        if (NotificationsLockedOut(lParam)) return 0;
        if (OnCommand(wParam, lParam)) return 0;
        // The OK and Cancel buttons, Enter and Escape.
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kIdOk: OnOK(); return 0;
            case kIdCancel: OnCancel(); return 0;
            default: break;
            }
        }
        return DefWindowProc(message, wParam, lParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
