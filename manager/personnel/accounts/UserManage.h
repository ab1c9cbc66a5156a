#pragma once
// The operator account pane (page 12 for the super administrator): the list
// of accounts, the rights tree of the selected account (display only) and the
// add, modify and delete buttons; and the account editor it opens.
//
// Every change goes to the server (commands 34 and 35) and ends with a
// reload; the rows are those of the last reload only. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "manager/personnel/accounts/OperatorAccounts.h"
#include "manager/shell/panes/InsideDialog.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CTreeCtrl.h"

// Fills tree with the five right boxes (item data: the bit).
void BuildRightsTree(CTreeCtrl& tree);
// The OR of the ticked items' bits (0 for an empty tree).
int32_t CheckedRights(const CTreeCtrl& tree);
void SetCheckedRights(CTreeCtrl& tree, int32_t rights);

class CUserManage : public InsideDialog {
public:
    explicit CUserManage(CWnd* parent = nullptr);
    ~CUserManage() override;
    BOOL OnInitDialog() override;
    void Refresh() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ShowAccount(int row);
    void OnAdd();
    void OnModify();
    void OnDelete();

    const std::vector<OperatorAccount>& Accounts() const { return accounts_; }
    int SelectedRow() const { return selected_; }
    CListCtrl& List() { return list_; }
    CTreeCtrl& Tree() { return tree_; }
    // The name last added or modified, selected again after the reload.
    std::wstring m_lastName;

private:
    void Layout(int width, int height);

    CListCtrl list_;
    CTreeCtrl tree_;
    std::vector<OperatorAccount> accounts_;
    int selected_ = -1;
};

class CUserParamDlg : public CDialog {
public:
    // add: true for a new account; pane: the owning pane (its rows for the
    // duplicate check); edited: the modified row (-1 when adding).
    CUserParamDlg(bool add, CUserManage* pane, int edited);
    ~CUserParamDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool add_;
    CUserManage* pane_;
    int edited_;
    CTreeCtrl tree_;
};
