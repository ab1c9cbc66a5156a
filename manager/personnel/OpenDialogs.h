#pragma once
// The personnel dialogs that are open now, newest last. Each dialog joins
// when its window is made and leaves when it goes, so the client's test hook
// can reach the dialog on top the way an operator's clicks would.
//
// User-interface thread only.
#include <string>

#include "platform/mfc/afxwin.h"

namespace personnel {

void DialogOpened(CDialog* dialog, const char* name);
void DialogClosed(CDialog* dialog);
// The newest open dialog and its name; null and "" when none is open.
CDialog* TopDialog(std::string* name = nullptr);

}  // namespace personnel
