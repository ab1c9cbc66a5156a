#pragma once
// Opens a document, folder or program through the shell (ShellExecuteW:
// programs are started directly, everything else by xdg-open; never through
// a shell command line).
#include "platform/base/wintypes.h"

class ZBShellEx {
public:
    static HINSTANCE OpenDir(const wchar_t* file, HWND parent, const wchar_t* operation, const wchar_t* parameters,
                             const wchar_t* directory, int showCommand);
};
