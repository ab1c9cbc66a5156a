#include "manager/personnel/PersonCommands.h"

#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/personnel/PersonnelTexts.h"

namespace personnel {

bool AskAndDeletePersons(HWND owner, PersonnelBatchDialogs& dialogs, std::vector<PERSONEL_INFO*>& queue) {
    const int backup = Ask(owner, Text(628), MB_YESNOCANCEL);
    if (backup == IDCANCEL) return false;
    // A backup asked for and not written (the export closed or failed)
    // stops here: the persons are not deleted without it.
    if (backup == IDYES && !dialogs.ExportPersons(queue)) return false;
    if (Ask(owner, Public(100041), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return false;
    if (dialogs.DeletePersons(queue)) Tell(owner, 531);
    return true;
}

}  // namespace personnel
