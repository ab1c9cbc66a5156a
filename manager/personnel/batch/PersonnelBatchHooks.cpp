// The personnel page's delete, batch card, batch change, export and import
// commands open this module's dialogs, owned by the main window; the page is
// made here so that it is given them.
#include <deque>

#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/personnel/PersonnelPages.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/personnel/batch/BatAddCardDlg.h"
#include "manager/personnel/batch/BatStaffInfoDlg.h"
#include "manager/personnel/batch/PersonFileDialogs.h"
#include "manager/personnel/batch/PersonPickDialogs.h"
#include "platform/mfc/afxwin.h"

namespace {

class BatchModuleDialogs final : public PersonnelBatchDialogs {
public:
    bool DeletePersons(std::vector<PERSONEL_INFO*>& queue) override {
        std::deque<PERSONEL_INFO*> pending(queue.begin(), queue.end());
        CDeletePersonelHelpDlg dlg(pending, AfxGetMainWnd());
        const INT_PTR result = dlg.DoModal();
        // What the dialog did not get to stays queued for the caller.
        queue.assign(pending.begin(), pending.end());
        return result == IDOK && queue.empty();
    }
    void BatchCards() override {
        CBatAddCardDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
    }
    int BatchEdit(const std::vector<PERSONEL_INFO*>& persons) override {
        CBatStaffInfoDlg dlg(persons, AfxGetMainWnd());
        dlg.DoModal();
        return dlg.m_changed;
    }
    bool ExportPersons(const std::vector<PERSONEL_INFO*>& persons) override {
        CExportPersonelDlg dlg(persons, AfxGetMainWnd());
        return dlg.DoModal() == IDOK && !dlg.m_written.empty();
    }
    void ImportFile(const std::wstring& path) override {
        CImportPersonelDlg dlg(path, AfxGetMainWnd());
        dlg.DoModal();
    }
};

}  // namespace

MadePane MakeBatchPersonnelPane(FrameHost& frame) {
    static BatchModuleDialogs dialogs;
    return MakePersonnelPane(frame, dialogs);
}
