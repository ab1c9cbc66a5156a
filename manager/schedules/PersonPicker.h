#pragma once
// The person picker of the attendance entry dialogs: a group choice (1324),
// the candidates of that group and the groups below it (1497), and the
// chosen persons (1010), moved with ">" (1500) and "<" (1501). It reads
// persons and groups from the server and changes nothing there. UI thread.
#include <cstdint>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListCtrl.h"

namespace attendance {

inline constexpr int kMaxPersonGroups = 50;
// What the server's group call may write at most: the buffer holds this many
// so that a reply of more than 50 groups is seen (and refused) rather than
// written past the room for 50.
inline constexpr int kPersonGroupReplyRecords = 100;
// The person groups of the server (at most 50), or false: a failed call
// (reported) or too many groups (*tooMany, not reported).
bool LoadPersonGroups(std::vector<PERSON_GROUP_UNIT>& groups, bool* tooMany);

// Whether a person of group personGroup is offered for the chosen group:
// every person for 0, else its own group or one it reaches by walking up
// the parents (at most as many steps as there are groups, so a loop ends).
bool OfferedForGroup(uint32_t personGroup, uint32_t chosen, const std::vector<PERSON_GROUP_UNIT>& groups);

class PersonPicker {
public:
    // Binds the controls of dialog and fills them (groups, candidates of all).
    void Init(CWnd* dialog);
    // Handles the picker's buttons and group choice; false for other commands.
    bool OnCommand(int id, int code);
    void Detach();
    // The chosen persons' ids in list order.
    std::vector<uint32_t> Chosen();

private:
    void FillCandidates(uint32_t group);
    void AddPersons();
    void RemovePersons();

    std::vector<PERSON_GROUP_UNIT> groups_;
    CComboBox group_;
    CListCtrl candidates_;
    CListCtrl chosen_;
};

}  // namespace attendance
