/*
 * Fills combo boxes with names and ids fetched from the entrance guard server. LoadRecords brings
 * a reply into a byte buffer, MakeComboEntries cuts it into pairs of text and id, and the fillers
 * add these to the box and select one. An empty entry list stands for a failed call as well as for
 * too many records, and the fillers then return before adding anything. A reply without records
 * still yields the "disabled" entry.
 */
#include "manager/app/ComboFillers.h"

#include <cstring>
#include <memory>

#include "ZBFC/ZBComboBox.h"
#include "common/records/AttendanceRecords.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/app/FrameText.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CComboBox.h"

namespace frame {

ComboEntries MakeComboEntries(const char* reply, size_t length, size_t recordSize, size_t nameOffset, size_t limit,
                              const std::wstring& disabledText) {
    ComboEntries entries;
    // This keeps the 64-byte name inside the record, so strnlen stays in the buffer, and rules out
    // a zero divisor below.
    if (!reply || recordSize < nameOffset + 64) return entries;
    // A partial record at the end is dropped: 250 bytes of 100-byte records count as 2.
    const size_t count = length / recordSize;
    if (count > limit) return entries;
    entries.emplace_back(disabledText, 0);
    for (size_t i = 0; i < count; ++i) {
        const char* record = reply + i * recordSize;
        int32_t id = 0;
        std::memcpy(&id, record, sizeof id);
        const char* name = record + nameOffset;
        // A result of 64 means that no terminator was found in the field.
        const size_t n = strnlen(name, 64);
        entries.emplace_back(n < 64 ? kdx::Utf8ToWide(std::string_view(name, n)) : std::wstring(), id);
    }
    return entries;
}

}  // namespace frame

namespace {

std::wstring DisabledText() { return frame::Text(662, L"禁用"); }

// The records of a fixed-size reply with room for a few more than the list
// takes (so that too many can be told from just enough); empty on failure.
bool LoadRecords(int (CEntranceGuardServer::*call)(char*, int*), size_t recordSize, size_t limit,
                 std::vector<char>* out) {
    if (!g_pEntranceGuardServer) return false;
    out->assign((limit + 50) * recordSize, 0);
    // Goes in as the buffer's size and comes back as the reply's length.
    int length = static_cast<int>(out->size());
    const int result = (g_pEntranceGuardServer->*call)(out->data(), &length);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    // A negative length becomes 0 and one beyond the buffer is cut to it, so the parser reads only
    // bytes that exist.
    out->resize(std::min(out->size(), static_cast<size_t>(length > 0 ? length : 0)));
    return true;
}

template <class Box>
void AddEntries(Box* combo, const frame::ComboEntries& entries) {
    for (const auto& [text, id] : entries) {
        // A sorted box may insert anywhere, so the id goes to the index AddString returns; a
        // negative one means nothing was added.
        const int at = combo->AddString(text.c_str());
        if (at >= 0) combo->SetItemData(at, static_cast<DWORD_PTR>(static_cast<uint32_t>(id)));
    }
}

}  // namespace

namespace {

// The person group entries from the server; empty on failure or too many.
frame::ComboEntries PersonGroupEntries() {
    std::vector<char> reply;
    if (!LoadRecords(&CEntranceGuardServer::GetPersonGroup, sizeof(PERSON_GROUP_UNIT), frame::kMaxComboGroups, &reply))
        return {};
    return frame::MakeComboEntries(reply.data(), reply.size(), sizeof(PERSON_GROUP_UNIT),
                                   offsetof(PERSON_GROUP_UNIT, name), frame::kMaxComboGroups, DisabledText());
}

}  // namespace

void FillPersonGroupCombo(int selectedGroupId, CComboBox* combo) {
    if (!combo) return;
    combo->ResetContent();
    const auto entries = PersonGroupEntries();
    if (entries.empty()) return;
    AddEntries(combo, entries);
    int selected = 0;
    // The position in entries serves as the position in the box, which needs a box that does not
    // sort. Without a match the "disabled" entry at 0 stays selected.
    for (size_t i = 0; selectedGroupId != 0 && i < entries.size(); ++i)
        if (entries[i].second == selectedGroupId) selected = static_cast<int>(i);
    combo->SetCurSel(selected);
}

void FillPersonGroupZBCombo(ZBComboBox* combo) {
    if (!combo) return;
    const auto entries = PersonGroupEntries();
    if (entries.empty()) return;
    for (const auto& [text, id] : entries) combo->AddString(text.c_str(), static_cast<unsigned long>(id));
    combo->SetCurSel(0);
}

void FillValidCardScheduleCombo(CComboBox* combo) {
    if (!combo) return;
    std::vector<char> reply;
    if (!LoadRecords(&CEntranceGuardServer::GetValidCardSchedule, sizeof(VALID_CARD_SCHEDULE_UNIT),
                     frame::kMaxComboCardSchedules, &reply))
        return;
    const auto entries = frame::MakeComboEntries(reply.data(), reply.size(), sizeof(VALID_CARD_SCHEDULE_UNIT),
                                                 offsetof(VALID_CARD_SCHEDULE_UNIT, name),
                                                 frame::kMaxComboCardSchedules, DisabledText());
    if (entries.empty()) return;
    AddEntries(combo, entries);
    combo->SetCurSel(0);
}
