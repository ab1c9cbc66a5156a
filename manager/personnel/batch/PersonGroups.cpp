/*
 * Answers questions about the tree of person groups, checks an edit to it, and builds and loads
 * its records. The tree is a flat array in which a record names its parent by id, 0 meaning none,
 * so a walk goes upward through FindGroup. PersonInGroupTree and CheckGroupEdit both rely on
 * IsSubGroupOf, where walks are bounded against loops. LoadPersonGroups fills an array of the kind
 * the others take.
 */
#include "manager/personnel/batch/PersonGroups.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/codepage.h"

// The first record wins if an id occurs twice. The result points into the caller's array and lasts
// no longer than it.
const PERSON_GROUP_UNIT* FindGroup(int32_t id, const PERSON_GROUP_UNIT* groups, int count) {
    for (int i = 0; i < count; ++i)
        if (groups[i].id == id) return &groups[i];
    return nullptr;
}

// Climbs from the group to its parents. With 3 under 2 and 2 under 1, asking whether 3 is below 1
// first sees parent 2, moves there, then sees parent 1 and gives true. A missing record or a
// parent of 0 ends the climb with false.
bool IsSubGroupOf(int32_t groupId, int32_t ancestorId, const PERSON_GROUP_UNIT* groups, int count) {
    int32_t current = groupId;
    // A chain longer than the array has a loop in it.
    for (int steps = 0; steps <= count; ++steps) {
        const PERSON_GROUP_UNIT* g = FindGroup(current, groups, count);
        if (!g || g->parentid == 0) return false;
        if (g->parentid == ancestorId) return true;
        current = g->parentid;
    }
    return false;
}

bool PersonInGroupTree(int32_t personGroup, int32_t groupId, const PERSON_GROUP_UNIT* groups, int count) {
    // Equal ids match even when the group has no record in the array; the climb below needs one.
    if (personGroup == groupId) return true;
    const PERSON_GROUP_UNIT* g = FindGroup(personGroup, groups, count);
    if (!g) return false;
    return g->parentid == groupId || (g->parentid != 0 && IsSubGroupOf(g->parentid, groupId, groups, count));
}

int CountGroupPersons(int32_t groupId, const std::vector<int32_t>& personGroups, const PERSON_GROUP_UNIT* groups,
                      int count) {
    int n = 0;
    for (int32_t pg : personGroups)
        if (PersonInGroupTree(pg, groupId, groups, count)) ++n;
    return n;
}

GroupEditCheck CheckGroupEdit(const std::wstring& trimmedName, int32_t editedId, int32_t parentId,
                              const PERSON_GROUP_UNIT* groups, int count) {
    if (trimmedName.empty()) return GroupEditCheck::kEmpty;
    const std::string utf8 = kdx::WideToUtf8(trimmedName);
    // The name must fit in both encodings with room for a terminator: 22 characters of three UTF-8
    // bytes make 66 bytes and are refused.
    if (kdx::ToNarrow(trimmedName).size() >= 64 || utf8.size() > 63) return GroupEditCheck::kTooLong;
    if (trimmedName.find(L'@') != std::wstring::npos) return GroupEditCheck::kForbiddenChar;
    // The edited group itself is passed over, so it may keep its name.
    for (int i = 0; i < count; ++i)
        if (groups[i].id != editedId && strncmp(groups[i].name, utf8.c_str(), sizeof groups[i].name) == 0)
            return GroupEditCheck::kTaken;
    // An id of 0 stands for a new group, which has nothing below it, so the parent tests do not
    // apply.
    if (editedId != 0) {
        if (parentId == editedId) return GroupEditCheck::kParentIsSelf;
        const PERSON_GROUP_UNIT* parent = FindGroup(parentId, groups, count);
        // Hanging a group under its own descendant would close a loop. With 2 under 1, giving 1
        // the parent 2 is refused, because the parent of 2 is 1.
        if (parent && (parent->parentid == editedId || IsSubGroupOf(parent->parentid, editedId, groups, count)))
            return GroupEditCheck::kParentIsBelow;
    }
    return GroupEditCheck::kOk;
}

PERSON_GROUP_UNIT MakeGroupRecord(int32_t id, int32_t parentId, int32_t scheduleId, const std::wstring& name) {
    PERSON_GROUP_UNIT g{};
    g.id = id;
    g.parentid = parentId;
    g.schid = scheduleId;
    const std::string utf8 = kdx::WideToUtf8(name);
    // Copies at most one byte less than the array, so the zeroed last byte remains as terminator.
    std::memcpy(g.name, utf8.data(), std::min(utf8.size(), sizeof g.name - 1));
    return g;
}

int LoadPersonGroups(CEntranceGuardServer& proxy, std::vector<PERSON_GROUP_UNIT>* groups) {
    groups->clear();
    auto buffer = std::make_unique<char[]>(kPersonGroupBufferBytes);
    int length = kPersonGroupBufferBytes;
    const int rc = proxy.GetPersonGroup(buffer.get(), &length);
    if (rc < 0) return rc;
    // A trailing part of a record is dropped by the division, and a length of 0 or below gives no
    // groups. On an error the vector has already been emptied.
    int count = length > 0 ? length / static_cast<int>(sizeof(PERSON_GROUP_UNIT)) : 0;
    if (count > kMaxPersonGroups) count = kMaxPersonGroups;
    groups->resize(static_cast<size_t>(count));
    // An empty vector may have no storage at all: nothing to copy then.
    if (count > 0) std::memcpy(groups->data(), buffer.get(), static_cast<size_t>(count) * sizeof(PERSON_GROUP_UNIT));
    // A received name may fill its array, so the last byte is forced to 0 before it is read as a
    // string.
    for (PERSON_GROUP_UNIT& g : *groups) g.name[sizeof g.name - 1] = 0;
    return 0;
}
