#pragma once
// The personnel page: the tool bar (add, delete, batch cards, synchronise,
// batch configuration, export, import) over the search row (search type,
// text or group, search button) over the personnel list. Every search
// fetches the persons from the server again; the list holds those of the
// last search only.
#include <functional>
#include <string>
#include <vector>

#include "ZBFC/ZBToolBar.h"
#include "common/records/AttendanceRecords.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/shell/panes/InsideDialog.h"

class CPersonnalListView;

// The tool bar items' data (the command each runs).
enum PersonnelCommand : unsigned long {
    kCmdAddPerson = 1,
    kCmdDeletePersons = 2,
    kCmdBatchCards = 3,
    kCmdSynchronise = 4,
    kCmdBatchConfig = 5,
    kCmdExport = 6,
    kCmdImport = 7,
};

class CEGManagePane : public InsideDialog {
public:
    // dialogs: what the batch commands (delete, batch cards, batch change,
    // export, import) open.
    explicit CEGManagePane(PersonnelBatchDialogs& dialogs, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void Refresh() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Loads the persons that match the search row into the list.
    void OnSearch();
    CPersonnalListView* List() { return list_; }
    ZBToolBar& ToolBar() { return toolBar_; }

    // The tool bar commands.
    void OnAddPerson();
    void OnDeletePersons();
    void OnBatchAddCard();
    void OnSyncToDevices();
    void OnBatchConfig();
    void OnExport();
    void OnImport();
    // The editor on the list's row (double click, modify); true when it saved.
    bool OpenPersonEditor(int row);

private:
    void FetchGroups();
    void Layout(int width, int height);
    void FillToolBar();
    // The synchronise item only for operators with every right or the device right.
    void AdjustToolBarToRights();

    PersonnelBatchDialogs& dialogs_;
    CPersonnalListView* list_ = nullptr;  // deletes itself with its window
    ZBToolBar toolBar_;
    std::vector<PERSON_GROUP_UNIT> groups_;
    std::vector<VALID_CARD_SCHEDULE_UNIT> schedules_;
};
