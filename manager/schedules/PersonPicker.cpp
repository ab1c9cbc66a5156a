/*
 * Fills and drives the two person lists of an entry dialog. Init binds the controls and loads the
 * groups, which must come first because filling the candidates needs them for both filtering and
 * naming. Each row carries the person's id as its item data; moving a person to the chosen list
 * copies the row, and Chosen reads the ids back. The dialog passes its commands to OnCommand and
 * calls Detach before its window goes.
 */
#include "manager/schedules/PersonPicker.h"

#include <cstdio>
#include <memory>

#include "manager/schedules/PageKit.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"

namespace attendance {

namespace {
constexpr int kGroupChoice = 1324;
constexpr int kCandidates = 1497;
constexpr int kChosen = 1010;
constexpr int kAdd = 1500;
constexpr int kRemove = 1501;

// Both lists get the same columns in the same order, because AddPersons copies cells by column
// index. The check boxes are what GetCheck reads when persons are moved.
void SetUpList(CListCtrl& list) {
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, Lang(376).c_str(), LVCFMT_LEFT, 100);
    list.InsertColumn(1, Lang(377).c_str(), LVCFMT_LEFT, 80);
    list.InsertColumn(2, Lang(526).c_str(), LVCFMT_LEFT, 100);
}
}  // namespace

// groups is emptied at the start and filled only on success, so a false return leaves it empty.
// Without a server the answer is false and nothing is reported.
bool LoadPersonGroups(std::vector<PERSON_GROUP_UNIT>& groups, bool* tooMany) {
    *tooMany = false;
    groups.clear();
    if (!g_pEntranceGuardServer) return false;
    std::vector<PERSON_GROUP_UNIT> room(kPersonGroupReplyRecords);
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetPersonGroup(reinterpret_cast<char*>(room.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    // The call reports bytes, not records; the division drops an incomplete record at the end.
    const int count = bytes / static_cast<int>(sizeof(PERSON_GROUP_UNIT));
    if (count > kMaxPersonGroups) {
        *tooMany = true;
        return false;
    }
    room.resize(size_t(count));
    groups = std::move(room);
    return true;
}

// Walks from the person's group towards the root. With group 3 under 2 and 2 under 1, a person of
// group 3 is offered for chosen group 1: the first step moves to 2, the second finds parent 1. The
// reverse fails, since group 1 has parent 0. A group missing from the list also ends the walk.
bool OfferedForGroup(uint32_t personGroup, uint32_t chosen, const std::vector<PERSON_GROUP_UNIT>& groups) {
    if (chosen == 0 || personGroup == chosen) return true;
    uint32_t current = personGroup;
    for (size_t step = 0; step < groups.size(); ++step) {
        const PERSON_GROUP_UNIT* found = nullptr;
        for (const PERSON_GROUP_UNIT& g : groups)
            if (uint32_t(g.id) == current) {
                found = &g;
                break;
            }
        if (!found || found->parentid == 0) return false;
        if (uint32_t(found->parentid) == chosen) return true;
        current = uint32_t(found->parentid);
    }
    return false;
}

void PersonPicker::Init(CWnd* dialog) {
    group_.Attach(::GetDlgItem(dialog->GetSafeHwnd(), kGroupChoice));
    candidates_.Attach(::GetDlgItem(dialog->GetSafeHwnd(), kCandidates));
    chosen_.Attach(::GetDlgItem(dialog->GetSafeHwnd(), kChosen));
    // All three controls are needed; if one is missing, nothing is filled, and Detach later
    // releases those that were bound.
    if (!group_.GetSafeHwnd() || !candidates_.GetSafeHwnd() || !chosen_.GetSafeHwnd()) return;
    SetUpList(candidates_);
    SetUpList(chosen_);
    bool tooMany = false;
    if (!LoadPersonGroups(groups_, &tooMany)) return;
    // Item data 0 marks the entry for all groups, matching the 0 that OfferedForGroup accepts for
    // everyone. The index AddString returns is used because a sorted combo box may place the text
    // elsewhere.
    group_.SetItemData(group_.AddString(Lang(177).c_str()), 0);
    for (const PERSON_GROUP_UNIT& g : groups_)
        group_.SetItemData(group_.AddString(FromUtf8(g.name, sizeof g.name, 64).c_str()), DWORD_PTR(g.id));
    group_.SetCurSel(0);
    FillCandidates(0);
}

void PersonPicker::Detach() {
    // Skips controls that have no window, so it also works after an incomplete Init or when called
    // twice.
    for (CWnd* w : {static_cast<CWnd*>(&group_), static_cast<CWnd*>(&candidates_), static_cast<CWnd*>(&chosen_)})
        if (w->GetSafeHwnd()) w->Detach();
}

bool PersonPicker::OnCommand(int id, int code) {
    switch (id) {
    case kAdd: AddPersons(); return true;
    case kRemove: RemovePersons(); return true;
    case kGroupChoice:
        if (code == CBN_SELCHANGE && group_.GetCurSel() >= 0)
            FillCandidates(uint32_t(group_.GetItemData(group_.GetCurSel())));
        // Other notifications of the group choice count as handled too, so the dialog doesn't pass
        // them on.
        return true;
    default: return false;
    }
}

// Queries the persons anew and filters the reply here. Rebuilding the list drops its ticks but
// leaves the chosen persons alone, so persons can be gathered from several groups.
void PersonPicker::FillCandidates(uint32_t group) {
    if (!g_pEntranceGuardServer) return;
    std::vector<std::shared_ptr<PERSONEL_UNIT>> persons;
    g_pEntranceGuardServer->QueryPersons(8, "", &persons, 0);
    candidates_.DeleteAllItems();
    for (const auto& p : persons) {
        if (!OfferedForGroup(p->fdGroupID, group, groups_)) continue;
        std::wstring groupName;
        for (const PERSON_GROUP_UNIT& g : groups_)
            if (uint32_t(g.id) == p->fdGroupID) groupName = FromUtf8(g.name, sizeof g.name, 64);
        wchar_t number[16];
        // Pads the id to eight digits: 123 becomes 00000123.
        std::swprintf(number, 16, L"%08u", p->ID);
        const int row = candidates_.InsertItem(candidates_.GetItemCount(), number);
        candidates_.SetItemText(row, 1, FromUtf8(p->PersonName, sizeof p->PersonName, 65).c_str());
        candidates_.SetItemText(row, 2, groupName.c_str());
        candidates_.SetItemData(row, p->ID);
    }
}

void PersonPicker::AddPersons() {
    for (int i = 0; i < candidates_.GetItemCount(); ++i) {
        if (!candidates_.GetCheck(i)) continue;
        const DWORD_PTR id = candidates_.GetItemData(i);
        if (id == 0) continue;
        bool listed = false;
        // A person already chosen is skipped, so an id added here appears once however often the
        // button is pressed.
        for (int j = 0; j < chosen_.GetItemCount() && !listed; ++j) listed = chosen_.GetItemData(j) == id;
        if (listed) continue;
        const int row = chosen_.InsertItem(chosen_.GetItemCount(), candidates_.GetItemText(i, 0).GetString());
        chosen_.SetItemText(row, 1, candidates_.GetItemText(i, 1).GetString());
        chosen_.SetItemText(row, 2, candidates_.GetItemText(i, 2).GetString());
        chosen_.SetItemData(row, id);
    }
}

void PersonPicker::RemovePersons() {
    // Runs backwards because deleting a row moves the later ones up; going forwards would skip the
    // row after each deleted one.
    for (int i = chosen_.GetItemCount() - 1; i >= 0; --i)
        if (chosen_.GetCheck(i)) chosen_.DeleteItem(i);
}

std::vector<uint32_t> PersonPicker::Chosen() {
    std::vector<uint32_t> ids;
    // The window test makes this return an empty list when the control isn't bound.
    for (int i = 0; chosen_.GetSafeHwnd() && i < chosen_.GetItemCount(); ++i)
        ids.push_back(uint32_t(chosen_.GetItemData(i)));
    return ids;
}

}  // namespace attendance
