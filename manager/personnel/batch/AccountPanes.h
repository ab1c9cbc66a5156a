#pragma once
// The account and group panes as the main frame holds them, and the client's
// test verbs of these windows (the "acct-" verbs, docs/manager.md), which
// drive them through the messages a click or key would send.
#include "manager/shell/frame/TestCommands.h"

class CAccountConfigDlg;
class CStaffGroupPane;
class CUserManage;
class CWnd;
class InsideDialog;

struct AccountPaneSet {
    InsideDialog* accounts = nullptr;  // the account list (super administrator)
    InsideDialog* own = nullptr;       // the own account (every other operator)
    InsideDialog* groups = nullptr;    // the person groups
};

// How the verbs are registered (the frame hands kdxtest::RegisterTestCommand).
using VerbRegistrar = void (*)(const std::string&, kdxtest::TestCommand);

// Makes the three panes as children of frame (null for one that was not
// made; the caller owns the objects) and registers the verbs with registrar.
AccountPaneSet MakeAccountPanes(CWnd* frame, VerbRegistrar registrar);

// The verbs' half (AccountTestCommands.cpp, in test builds only): remembers
// the panes made (null: not made) and registers the verbs once.
void RegisterAccountTestCommands(CWnd* frame, CUserManage* accounts, CAccountConfigDlg* own, CStaffGroupPane* groups,
                                 VerbRegistrar registrar);

// Gives the personnel page's batch commands their dialogs (MakeAccountPanes
// does it for the main frame).
void InstallPersonnelBatchDialogs();
