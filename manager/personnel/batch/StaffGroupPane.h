#pragma once
// The person group page (page 15): the groups with their parent, the number
// of persons in each group and its subgroups, and their card-validity
// schedule, with a modify and a delete button on every row; and the group
// editor it opens. The page keeps the groups of its last reload (at most 50)
// and reloads after every change that succeeds. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/shell/panes/InsideDialog.h"
#include "platform/mfc/CDialog.h"

class ZBButtonListCtrl;
class ZBToolBar;

inline constexpr UINT kGroupModifyCommand = 2026;
inline constexpr UINT kGroupDeleteCommand = 2027;

class CStaffGroupPane : public InsideDialog {
public:
    explicit CStaffGroupPane(CWnd* parent = nullptr);
    ~CStaffGroupPane() override;
    BOOL OnInitDialog() override;
    void Refresh() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnAdd();
    void OnModify(int row);
    void OnDelete(int row);

    const std::vector<PERSON_GROUP_UNIT>& Groups() const { return groups_; }
    ZBButtonListCtrl* List() const { return list_.get(); }

private:
    void Layout(int width, int height);
    // Sends the record; reloads when it went through.
    void Send(const PERSON_GROUP_UNIT& record, int operation);

    std::unique_ptr<ZBButtonListCtrl> list_;
    std::unique_ptr<ZBToolBar> toolBar_;
    std::vector<PERSON_GROUP_UNIT> groups_;
};

class CGroupParamDlg : public CDialog {
public:
    // add: true to add a group; pane: its groups are the parent choice and
    // the duplicate check.
    CGroupParamDlg(bool add, CStaffGroupPane* pane);
    ~CGroupParamDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Preset by the caller, read after IDOK.
    std::wstring m_name;
    int32_t m_parentId = 0;
    int32_t m_id = 0;
    int32_t m_scheduleId = 0;

private:
    void Refuse(const std::wstring& text, bool tipOnName);

    bool add_;
    CStaffGroupPane* pane_;
};

// Every group record the server sends (the typed call's buffer holds 100);
// 0 or the negative code (not reported).
int FetchPersonGroups(std::vector<PERSON_GROUP_UNIT>* groups);
// Fills a combo box with "none" (0) and the groups (their ids); selects the
// group of selectedId, else the first entry. More than 50 groups leave it
// empty. 0 or the server's negative code (reported).
int FillPersonGroupCombo(int32_t selectedId, HWND combo, std::vector<PERSON_GROUP_UNIT>* groups = nullptr);
// Every group record the server sends (the typed call's buffer holds 100);
// 0 or the negative code (not reported).
int FetchPersonGroups(std::vector<PERSON_GROUP_UNIT>* groups);
// The card type choice of the batch dialogs: ID card (0), IC card (1), the
// third kind (255), the first selected; and the text of a card type.
void FillCardTypeCombo(HWND combo);
std::wstring CardTypeText(int cardType);
// Fills a combo box with "none" (0) and the card-validity schedules (at
// most 10); selects selectedId, else the first. 0 or the negative code (reported).
int FillValidCardScheduleCombo(HWND combo, int32_t selectedId = 0,
                               std::vector<VALID_CARD_SCHEDULE_UNIT>* schedules = nullptr);
