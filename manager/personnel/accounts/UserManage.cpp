/*
 * Lists the operator accounts beside a display-only rights tree and sends additions, modifications
 * and deletions to the server. Refresh loads accounts_ and fills the list; selecting a row runs
 * ShowAccount, which ticks the tree and sets the buttons. The editor works on the pane's accounts
 * by row index, so they must not be reloaded while it is open. It leaves the name in m_lastName,
 * and the Refresh after it closes selects that row again. Both windows share the tree helpers,
 * which keep each right's bit as item data.
 */
#include "manager/personnel/accounts/UserManage.h"

#include <algorithm>

#include "manager/personnel/accounts/Refusal.h"
#include "log/log.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"

using acctui::Box;
using acctui::Lang;

namespace {
const wchar_t* RightFallback(int text) {
    switch (text) {
    case 452: return L"Personnel management";
    case 228: return L"Device configuration";
    case 153: return L"Video monitoring";
    case 222: return L"Log management";
    default: return L"Attendance management";
    }
}
std::wstring RightsLabel(int32_t rights) {
    return RightsLabelText(rights) == 212 ? Lang(212, L"Super administrator") : Lang(213, L"Ordinary user");
}
}  // namespace

// ---- rights tree ----------------------------------------------------------------------------

void BuildRightsTree(CTreeCtrl& tree) {
    tree.DeleteAllItems();
    for (const RightsTreeItem& item : kRightsTree) {
        HTREEITEM h = tree.InsertItem(Lang(static_cast<uint32_t>(item.text), RightFallback(item.text)).c_str());
        tree.SetItemData(h, static_cast<DWORD_PTR>(item.bit));
    }
    // The boxes appear for items that exist when the style is set.
    tree.ModifyStyle(TVS_CHECKBOXES, 0);
    // Taking the style off first makes this a real change even when the control already had it.
    tree.ModifyStyle(0, TVS_CHECKBOXES);
}

int32_t CheckedRights(const CTreeCtrl& tree) {
    int32_t rights = 0;
    // Walking the root's siblings reaches the whole tree, because BuildRightsTree inserts its
    // items at the top level only.
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
        if (tree.GetCheck(h)) rights |= static_cast<int32_t>(tree.GetItemData(h));
    return rights;
}

// Sets or clears each box, so no tick remains from the account shown before. RIGHT_ALL ticks all
// five.
void SetCheckedRights(CTreeCtrl& tree, int32_t rights) {
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
        tree.SetCheck(h, RightTicked(rights, static_cast<int>(tree.GetItemData(h))));
}

// ---- the pane -------------------------------------------------------------------------------

CUserManage::CUserManage(CWnd* parent) : InsideDialog(IDD_USER_MANAGE, parent) {}
CUserManage::~CUserManage() = default;

BOOL CUserManage::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_USER_MANAGE);
    list_.SubclassDlgItem(IDC_USER_LIST, this);
    tree_.SubclassDlgItem(IDC_RIGHTS_TREE, this);
    // The tree must be attached before it is filled.
    BuildRightsTree(tree_);
    tree_.EnableWindow(FALSE);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list_.InsertColumn(0, Lang(169, L"User").c_str(), LVCFMT_CENTER, 300);
    list_.InsertColumn(1, Lang(227, L"Rights").c_str(), LVCFMT_CENTER, 300);
    SetDlgItemTextW(m_hWnd, IDC_USER_ADD, Lang(154, L"Add").c_str());
    SetDlgItemTextW(m_hWnd, IDC_USER_MODIFY, Lang(147, L"Modify").c_str());
    SetDlgItemTextW(m_hWnd, IDC_USER_DELETE, Lang(148, L"Delete").c_str());
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_MODIFY), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_DELETE), FALSE);
    // Layout skips a list or tree that is not attached yet, so a WM_SIZE before this point could
    // not have placed them.
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return TRUE;
}

// Puts list and tree side by side, 5 pixels below the Add button, or from 30 down when there is no
// such button. The tree takes what the halving leaves: a width of 801 gives 400 and 401, without a
// gap.
void CUserManage::Layout(int width, int height) {
    HWND add = ::GetDlgItem(m_hWnd, IDC_USER_ADD);
    int top = 30;
    if (add) {
        RECT r{};
        ::GetWindowRect(add, &r);
        POINT p{r.left, r.bottom};
        ::ScreenToClient(m_hWnd, &p);
        top = p.y + 5;
    }
    // A pane shorter than the button row gives height 0, not a negative one.
    const int h = std::max(0, height - top);
    if (list_.m_hWnd) list_.MoveWindow(0, top, width / 2, h);
    if (tree_.m_hWnd) tree_.MoveWindow(width / 2, top, width - width / 2, h);
}

// Clears the rows, accounts_ and selected_ before asking the server, so after a failed load
// OnModify and OnDelete stop at their range checks.
void CUserManage::Refresh() {
    list_.DeleteAllItems();
    accounts_.clear();
    selected_ = -1;
    if (!g_pEntranceGuardServer) return;
    const int r = LoadAccounts(*g_pEntranceGuardServer, &accounts_);
    if (r < 0) {
        ReportServerError(r);
        // Posted, not sent: the close is handled after Refresh has returned to its caller.
        PostMessage(WM_CLOSE);
        return;
    }
    int remembered = -1;
    for (size_t i = 0; i < accounts_.size(); ++i) {
        // List rows double as indexes into accounts_: ShowAccount, OnModify and OnDelete use them
        // directly, so the list must keep this insertion order.
        const int row = list_.InsertItem(static_cast<int>(i), accounts_[i].userName.c_str());
        list_.SetItemText(row, 1, RightsLabel(accounts_[i].right).c_str());
        list_.SetItemData(row, static_cast<DWORD_PTR>(i));
        // The test for an empty name matters because an account whose name was too long to hold is
        // listed with an empty one.
        if (!m_lastName.empty() && accounts_[i].userName == m_lastName) remembered = row;
    }
    if (remembered >= 0) {
        list_.SetItemState(remembered, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Fills the tree and buttons without relying on the notification that the selection
        // raises.
        ShowAccount(remembered);
    }
}

void CUserManage::ShowAccount(int row) {
    if (row < 0 || row >= static_cast<int>(accounts_.size())) return;
    selected_ = row;
    const OperatorAccount& account = accounts_[static_cast<size_t>(row)];
    SetCheckedRights(tree_, account.right);
    // Every flag starts false, so without a proxy all three buttons and the tree are disabled.
    AccountButtons buttons;
    if (g_pEntranceGuardServer)
        buttons = ButtonsForRow(g_pEntranceGuardServer->Rights(), g_pEntranceGuardServer->Server().User, account);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_ADD), buttons.add);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_MODIFY), buttons.modify);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_DELETE), buttons.remove);
    tree_.EnableWindow(buttons.treeEnabled);
}

void CUserManage::OnAdd() {
    if (!g_pEntranceGuardServer) return;
    if (g_pEntranceGuardServer->Rights() != RIGHT_ALL) {
        Box(m_hWnd, Lang(214, L"An account that is not an administrator cannot add users."));
        return;
    }
    CUserParamDlg dialog(true, this, -1);
    // The editor closes with IDOK only after a send without a negative code; a cancelled one
    // causes no reload.
    if (dialog.DoModal() != IDCANCEL) Refresh();
}

void CUserManage::OnModify() {
    // selected_ is -1 until a row is shown, and again after a reload that finds no remembered
    // name.
    if (selected_ < 0 || selected_ >= static_cast<int>(accounts_.size())) return;
    CUserParamDlg dialog(false, this, selected_);
    if (dialog.DoModal() != IDCANCEL) Refresh();
}

void CUserManage::OnDelete() {
    if (selected_ < 0 || selected_ >= static_cast<int>(accounts_.size()) || !g_pEntranceGuardServer) return;
    // A copy, since the message boxes below run a message loop, and a reload during it would empty
    // accounts_.
    const OperatorAccount account = accounts_[static_cast<size_t>(selected_)];
    if (acctui::Trimmed(account.userName).empty()) {
        Box(m_hWnd, Lang(145, L"The name may not be empty."));
        return;
    }
    if (Box(m_hWnd, acctui::Public(100126, L"Delete it?"), MB_OKCANCEL) != IDOK) return;
    const int r = SendAccountChange(*g_pEntranceGuardServer, DeleteAccountPayload(account.id));
    // A code of 0 does not prove the delete, as the reply is not read; the reloaded rows show the
    // outcome.
    if (r < 0) ReportServerError(r);
    // With no name remembered, the reload leaves no row selected.
    m_lastName.clear();
    Refresh();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_DELETE), FALSE);
}

BOOL CUserManage::PreTranslateMessage(MSG* msg) {
    // Swallowing these keys here keeps the dialog handling from turning them into IDOK or
    // IDCANCEL.
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

LRESULT CUserManage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_USER_ADD: OnAdd(); return 0;
        case IDC_USER_MODIFY: OnModify(); return 0;
        case IDC_USER_DELETE: OnDelete(); return 0;
        case IDOK:
        case IDCANCEL: return 0;  // an embedded page never closes itself by a key
        default: break;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_USER_LIST) {
            if (header->code == LVN_ITEMCHANGED) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // Only a change from unselected to selected counts; the same notification also
                // comes for the row losing the selection and for focus changes.
                if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                    ShowAccount(change->iItem);
            } else if (header->code == NM_DBLCLK) {
                const auto* hit = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                // iItem is -1 when the double-click hit no row.
                if (hit->iItem >= 0) {
                    // Sets selected_ to the row that was hit before OnModify reads it.
                    ShowAccount(hit->iItem);
                    OnModify();
                }
            }
        }
        break;
    }
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

// ---- the editor -----------------------------------------------------------------------------

CUserParamDlg::CUserParamDlg(bool add, CUserManage* pane, int edited)
    : CDialog(IDD_USER_PARAM, pane), add_(add), pane_(pane), edited_(edited) {}
CUserParamDlg::~CUserParamDlg() = default;

BOOL CUserParamDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_USER_PARAM);
    tree_.SubclassDlgItem(IDC_RIGHTS_TREE, this);
    BuildRightsTree(tree_);
    // The order of the two strings matters: below, index 0 selects the super administrator and 1
    // the ordinary user.
    HWND type = ::GetDlgItem(m_hWnd, IDC_USER_TYPE);
    ::SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lang(212, L"Super administrator").c_str()));
    ::SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lang(213, L"Ordinary user").c_str()));
    ::SendDlgItemMessageW(m_hWnd, IDC_USER_NAME, EM_LIMITTEXT, kAccountNameMaxBytes, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_USER_PASSWORD, EM_LIMITTEXT, kAccountPasswordMaxBytes, 0);
    if (add_) {
        SetWindowText(Lang(154, L"Add").c_str());
        SetCheckedRights(tree_, kNewAccountRights);
        ::SendMessageW(type, CB_SETCURSEL, 1, 0);
    } else if (pane_ && edited_ >= 0 && edited_ < static_cast<int>(pane_->Accounts().size())) {
        const OperatorAccount& account = pane_->Accounts()[static_cast<size_t>(edited_)];
        SetWindowText(Lang(147, L"Modify").c_str());
        SetDlgItemTextW(m_hWnd, IDC_USER_NAME, account.userName.c_str());
        // The server lists no passwords: an empty box keeps the stored one.
        const bool super = account.right == RIGHT_ALL;
        ::SendMessageW(type, CB_SETCURSEL, super ? 0 : 1, 0);
        SetCheckedRights(tree_, account.right);
        // A super administrator's boxes are locked, in line with RightsToSend, which keeps
        // RIGHT_ALL whatever they show.
        tree_.EnableWindow(!super);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_NAME), FALSE);
    }
    return TRUE;
}

// Each failed check, and a failed send, returns with the dialog still open, so the operator can
// correct the input and try again.
void CUserParamDlg::OnOK() {
    if (!pane_ || !g_pEntranceGuardServer) return;
    const std::wstring name = acctui::Trimmed(acctui::ItemText(m_hWnd, IDC_USER_NAME));
    // Unlike the name, the password is not trimmed: blanks at its ends count.
    const std::wstring password = acctui::ItemText(m_hWnd, IDC_USER_PASSWORD);
    // A modify passes its own row to be skipped, or its unchanged name would count as taken; -1
    // compares with every row.
    switch (CheckAccountName(name, pane_->Accounts(), add_ ? -1 : edited_)) {
    case AccountNameCheck::kEmpty: Box(m_hWnd, Lang(145, L"The name may not be empty.")); return;
    // The edit box limits characters, this check ANSI bytes: 20 characters of two bytes each fit
    // the box but make 40 bytes, over the 31 allowed.
    case AccountNameCheck::kTooLong:
        RefuseWithTip(this, IDC_USER_NAME,
                      acctui::TooLongText(Lang(169, L"User"), static_cast<int>(kAccountNameMaxBytes)));
        return;
    case AccountNameCheck::kTaken: Box(m_hWnd, Lang(513, L"The name already exists.")); return;
    case AccountNameCheck::kOk: break;
    }
    // A modify may leave the password empty (the stored one stays); a typed
    // one, and every new account's, must pass the rule.
    if ((add_ || !password.empty()) && !CheckPasswordRule(password.c_str())) return;
    // Set before the send, so it stays after a failure too; a later reload then selects that name
    // if it is listed.
    pane_->m_lastName = name;
    std::string payload;
    if (add_) {
        payload = AddAccountPayload(name, password, CheckedRights(tree_));
    } else {
        // edited_ was range-checked by OnModify and is used here unchecked, which relies on the
        // pane keeping the same rows while the dialog is open.
        const OperatorAccount& account = pane_->Accounts()[static_cast<size_t>(edited_)];
        // The name goes out as listed, since its box is disabled for a modify.
        payload = ModifyAccountPayload(account.id, account.userName, password,
                                       RightsToSend(account.right, CheckedRights(tree_)));
    }
    const int r = SendAccountChange(*g_pEntranceGuardServer, payload);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // Logs the name only; the password must stay out of the log.
    WriteLog("Account %s: %s", add_ ? "added" : "modified", kdx::WideToUtf8(name).c_str());
    EndDialog(IDOK);
}

LRESULT CUserParamDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        // A click on an item selects it; the box toggles as usual.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_RIGHTS_TREE && header->code == NM_CLICK) {
            DWORD pos = ::GetMessagePos();
            TVHITTESTINFO hit{};
            // The position packs two signed 16-bit screen coordinates. On a monitor left of the
            // primary one, x = -100 arrives as 65436, and the cast to short restores -100.
            hit.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            ::ScreenToClient(tree_.m_hWnd, &hit.pt);
            // A click beside the items gives a null item and leaves the selection alone.
            if (HTREEITEM item = tree_.HitTest(&hit)) tree_.SelectItem(item);
        }
    }
    // The click still goes on to the base class after the selection.
    return CDialog::WindowProc(message, wParam, lParam);
}
