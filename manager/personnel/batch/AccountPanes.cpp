#include "manager/personnel/batch/AccountPanes.h"

#include "manager/personnel/accounts/AccountConfigDlg.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/UserManage.h"
#include "manager/personnel/batch/StaffGroupPane.h"

AccountPaneSet MakeAccountPanes(CWnd* frame, VerbRegistrar registrar) {
    AccountPaneSet made;
    InstallPersonnelBatchDialogs();
    auto* accounts = new CUserManage();
    if (!accounts->Create(IDD_USER_MANAGE, frame)) {
        delete accounts;
        accounts = nullptr;
    }
    auto* own = new CAccountConfigDlg();
    if (!own->Create(IDD_ACCOUNT_CONFIG, frame)) {
        delete own;
        own = nullptr;
    }
    auto* groups = new CStaffGroupPane();
    if (!groups->Create(445, frame)) {
        delete groups;
        groups = nullptr;
    }
    made.accounts = accounts;
    made.own = own;
    made.groups = groups;
    RegisterAccountTestCommands(frame, accounts, own, groups, registrar);
    return made;
}
