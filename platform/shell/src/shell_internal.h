#pragma once
// What the shell services' files share privately.
#include <string>

#include "platform/shell/objbase.h"

namespace kdx::shell {

// The calling thread's COM apartment (com.cpp).
bool ComInitialized();
bool OleInitialized();

// A new shell link object, one reference (shell_link.cpp).
IUnknown* NewShellLink();

// A shortcut named "X.lnk" lives as "X.desktop" (file-system paths).
std::string DesktopEntryPath(const std::string& path);

}  // namespace kdx::shell
