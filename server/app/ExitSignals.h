#pragma once
// SIGTERM and SIGINT run the server's exit sequence: the signal thread posts
// WM_EXIT_REQUESTED to the main window (or, before it exists, leaves a flag
// that the window finds when it is made). Shared by both server builds.
#include "platform/base/wintypes.h"

// First thing in main, while it is the only thread: blocks the two signals
// (every later thread inherits the mask) and starts the thread that takes
// them.
void StartSignalThread();
void StopSignalThread();
void SetExitWindow(HWND hwnd);
bool ExitRequested();
