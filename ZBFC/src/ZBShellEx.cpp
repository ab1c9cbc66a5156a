/*
 * Hands its arguments to ShellExecuteW, with operation moved ahead of file, and returns that
 * call's result unchanged.
 */
#include "ZBFC/ZBShellEx.h"

#include "platform/base/process.h"

HINSTANCE ZBShellEx::OpenDir(const wchar_t* file, HWND parent, const wchar_t* operation, const wchar_t* parameters,
                             const wchar_t* directory, int showCommand) {
    return ShellExecuteW(parent, operation, file, parameters, directory, showCommand);
}
