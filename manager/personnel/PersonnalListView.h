#pragma once
// The list of persons inside the personnel pane: one row per person of the
// last search, tick boxes for the pane's commands, the header box that ticks
// every row. The view owns the person objects of its rows: ClearRows and the
// window's end free them.
#include <functional>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/devices/liveview/LiveMenuIds.h"
#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/shell/chrome/MenuEx.h"
#include "manager/controls/ListViewEx.h"

// The words the cells use, fetched once from the language texts.
struct PersonCellWords {
    std::wstring gender[3];  // 0, 1, any other value
    std::wstring none;
    std::wstring yes, no;
    std::wstring cardType[3];  // ID card, IC card, other
    static PersonCellWords FromLanguage();
};

inline constexpr int kPersonColumns = 12;
// The texts of one row's twelve cells.
std::vector<std::wstring> PersonCellTexts(const PERSONEL_INFO& p, const PERSON_GROUP_UNIT* groups, int groupCount,
                                          const VALID_CARD_SCHEDULE_UNIT* schedules, int scheduleCount,
                                          const PersonCellWords& words);
// "start-end" of the card's validity: yyyymmdd and hhmmss, or local times of
// two Unix times when both dates are 104857600 or more.
std::wstring ValidityCellText(uint32_t startDate, uint32_t startTime, uint32_t endDate, uint32_t endTime);

class CPersonnalListView : public CListViewEx {
    DECLARE_DYNAMIC(CPersonnalListView)
public:
    // A row's record: its sort text and the person it shows.
    class CPersonRow : public CSortItem {
    public:
        explicit CPersonRow(PERSONEL_INFO* p) : person(p) {}
        PERSONEL_INFO* person;
    };

    // dialogs: what the context menu's delete and export open.
    explicit CPersonnalListView(PersonnelBatchDialogs& dialogs) : dialogs_(dialogs) {}

    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    // Inserts a row at index; the view owns person from now on.
    void AddPersonRow(int index, PERSONEL_INFO* person, const PERSON_GROUP_UNIT* groups, int groupCount,
                      const VALID_CARD_SCHEDULE_UNIT* schedules, int scheduleCount);
    // Frees every row's person, then deletes the rows.
    void ClearRows();
    PERSONEL_INFO* PersonAt(int row);
    // The persons of the ticked rows in list order.
    std::vector<PERSONEL_INFO*> TickedPersons();

    // The row last double-clicked or right-clicked, -1 before that.
    int m_rememberedRow = -1;
    // Opens the person editor on a remembered row (the pane sets it); true
    // when the editor saved a person.
    std::function<bool(int row)> onOpenPerson;

    // The context menu's commands on the remembered row's person.
    enum MenuCommand : UINT {
        kMenuModify = ID_PERSON_MODIFY,
        kMenuDelete = ID_PERSON_DELETE,
        kMenuExport = ID_PERSON_EXPORT,
        kMenuSync = ID_PERSON_SYNC
    };
    // The context menu of a right-click on a row: the row is remembered and
    // the menu tracked at the mouse (modify greyed with several rows
    // selected); a row without a person shows nothing.
    void OnRClick(int row);
    void RunMenuCommand(UINT command);
    // The menu while it is tracked (null otherwise): what the test hook reads.
    CMenuEx* OpenMenu() const { return openMenu_; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    ~CPersonnalListView() override = default;

private:
    PersonnelBatchDialogs& dialogs_;
    // Asks the pane that holds the list to search again (WM_COMMAND 1022).
    void PostSearch();

    PersonCellWords words_;
    CMenuEx* openMenu_ = nullptr;
};
