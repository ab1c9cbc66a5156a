#pragma once
// The account and group panes as the main frame holds them, and the client's
// test verbs of these windows (the "acct-" verbs, docs/manager-personnel.md),
// which drive them through the messages a click or key would send.
#include "manager/shell/panes/FrameHost.h"

class CAccountConfigDlg;
class CStaffGroupPane;
class CUserManage;
class CWnd;
class InsideDialog;

// The panes as children of the frame's window, each with the verbs: the
// account list (page 12 for the super administrator), the own account (page
// 12 for every other operator) and the person groups (page 15).
MadePane MakeAccountsPane(FrameHost& frame);
MadePane MakeOwnAccountPane(FrameHost& frame);
MadePane MakePersonGroupsPane(FrameHost& frame);

// The verbs' half (AccountTestCommands.cpp, in test builds only): remembers
// the panes made (null: not made) and registers the verbs once.
void RegisterAccountTestCommands(CWnd* frame, CUserManage* accounts, CAccountConfigDlg* own, CStaffGroupPane* groups);

// The personnel pane (pages 1 and 2) with this module's batch dialogs.
MadePane MakeBatchPersonnelPane(FrameHost& frame);
