#pragma once
// The main frame's verbs of the client's test hook (manager/shell/TestCommands.h),
// registered by the frame once it is made. Built with KDX_TEST_VERBS only;
// without them the stand-in registers nothing.
class CMainFrame;

void RegisterFrameTestCommands(CMainFrame& frame);
