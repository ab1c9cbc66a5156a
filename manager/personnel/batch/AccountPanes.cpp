/*
 * Builds the account list, own account and person group panes and gives each to the frame that
 * will hold it. Every maker creates its pane from a dialog template, tells the test verbs about it
 * with null in the other panes' places, and wraps it in a MadePane. A failed creation travels on
 * as null.
 */
#include "manager/personnel/batch/AccountPanes.h"

#include "manager/personnel/accounts/AccountConfigDlg.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/UserManage.h"
#include "manager/personnel/batch/StaffGroupPane.h"

namespace {

// Makes one of the panes as a child of the frame (null when it could not be made).
template <class Pane>
Pane* MakePane(FrameHost& frame, UINT templateId) {
    auto* pane = new Pane();
    // Until Own takes the pane it belongs to this function, so a failed Create has to delete it
    // here.
    if (!pane->Create(templateId, &frame.Window())) {
        delete pane;
        return nullptr;
    }
    return frame.Own(pane);
}

MadePane Made(InsideDialog* pane) {
    MadePane made;
    made.tab = made.pane = pane;
    return made;
}

}  // namespace

MadePane MakeAccountsPane(FrameHost& frame) {
    auto* accounts = MakePane<CUserManage>(frame, IDD_USER_MANAGE);
    RegisterAccountTestCommands(&frame.Window(), accounts, nullptr, nullptr);
    return Made(accounts);
}

MadePane MakeOwnAccountPane(FrameHost& frame) {
    auto* own = MakePane<CAccountConfigDlg>(frame, IDD_ACCOUNT_CONFIG);
    RegisterAccountTestCommands(&frame.Window(), nullptr, own, nullptr);
    return Made(own);
}

MadePane MakePersonGroupsPane(FrameHost& frame) {
    auto* groups = MakePane<CStaffGroupPane>(frame, 445);
    RegisterAccountTestCommands(&frame.Window(), nullptr, nullptr, groups);
    return Made(groups);
}
