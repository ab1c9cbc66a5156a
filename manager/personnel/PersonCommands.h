#pragma once
// The deletion of persons with its questions, shared by the personnel page's
// tool bar (the ticked rows) and the list's context menu (one person).
//
// User-interface thread only.
#include <vector>

#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/shell/PersonelInfo.h"
#include "platform/ui/winuser.h"

namespace personnel {

// Asks whether to back the persons up first (1-0-628: Yes runs the export
// dialog with them, Cancel ends; a Yes whose export wrote no file ends too),
// then for the confirmation (0-0-100041); on OK runs the batch module's
// delete dialog, which takes every person it handled off the queue, and says
// 1-0-531 when that dialog ended with OK. False when a question was
// cancelled or the backup was not written (nothing was deleted then).
bool AskAndDeletePersons(HWND owner, PersonnelBatchDialogs& dialogs, std::vector<PERSONEL_INFO*>& queue);

}  // namespace personnel
