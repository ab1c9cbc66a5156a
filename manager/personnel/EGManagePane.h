#pragma once
// The personnel page: the search row (search type, text or group, search
// button) over the personnel list. Every search fetches the persons from the
// server again; the list holds those of the last search only.
//
// This first form has the search row and the list; the tool bar commands
// (add, delete, batch cards, synchronisation, batch configuration, export,
// import) come with their dialogs.
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/shell/panes/InsideDialog.h"

class CPersonnalListView;

class CEGManagePane : public InsideDialog {
public:
    explicit CEGManagePane(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void Refresh() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Loads the persons that match the search row into the list.
    void OnSearch();
    CPersonnalListView* List() { return list_; }

private:
    void FetchGroups();
    void Layout(int width, int height);

    CPersonnalListView* list_ = nullptr;  // deletes itself with its window
    std::vector<PERSON_GROUP_UNIT> groups_;
    std::vector<VALID_CARD_SCHEDULE_UNIT> schedules_;
};
