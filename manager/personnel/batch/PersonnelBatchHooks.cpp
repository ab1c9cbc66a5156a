// The personnel page's delete, batch card, batch change, export and import
// commands open this module's dialogs, owned by the main window.
#include <deque>

#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/personnel/batch/BatAddCardDlg.h"
#include "manager/personnel/batch/BatStaffInfoDlg.h"
#include "manager/personnel/batch/PersonFileDialogs.h"
#include "manager/personnel/batch/PersonPickDialogs.h"
#include "platform/mfc/afxwin.h"

void InstallPersonnelBatchDialogs() {
    PersonnelBatchDialogs& hooks = ThePersonnelBatchDialogs();
    hooks.deletePersons = [](std::vector<PERSONEL_INFO*>& queue) {
        std::deque<PERSONEL_INFO*> pending(queue.begin(), queue.end());
        CDeletePersonelHelpDlg dlg(pending, AfxGetMainWnd());
        const INT_PTR result = dlg.DoModal();
        // What the dialog did not get to stays queued for the caller.
        queue.assign(pending.begin(), pending.end());
        return result == IDOK && queue.empty();
    };
    hooks.batchCards = [] {
        CBatAddCardDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
    };
    hooks.batchEdit = [](const std::vector<PERSONEL_INFO*>& persons) {
        CBatStaffInfoDlg dlg(persons, AfxGetMainWnd());
        dlg.DoModal();
        return dlg.m_changed;
    };
    hooks.exportPersons = [](const std::vector<PERSONEL_INFO*>& persons) {
        CExportPersonelDlg dlg(persons, AfxGetMainWnd());
        dlg.DoModal();
    };
    hooks.importFile = [](const std::wstring& path) {
        CImportPersonelDlg dlg(path, AfxGetMainWnd());
        dlg.DoModal();
    };
}
