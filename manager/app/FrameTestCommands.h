#pragma once
// The main frame's verbs of the client's test hook (manager/shell/TestCommands.h),
// registered by the frame once it is made. Built with KDX_TEST_VERBS only;
// without them the stand-in registers nothing.
class CMainFrame;

void RegisterFrameTestCommands(CMainFrame& frame);
// The hook from the login on, before the frame exists: the verbs that read
// the open dialog's texts (lang-audit, lang-dialog, lang-dump, lang-close)
// and where its controls are (control-rect), for the login and the password
// change; the frame takes the hook over.
void StartLoginTestCommands();
