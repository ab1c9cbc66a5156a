#pragma once
// The group and schedule choices the personnel and attendance panes offer:
// text 662 ("disabled", id 0) first, then each server record's name with its
// id, or nothing at all when the server holds more records than a list takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CComboBox;
class ZBComboBox;

namespace frame {

inline constexpr size_t kMaxComboGroups = 50;
inline constexpr size_t kMaxComboCardSchedules = 10;

using ComboEntries = std::vector<std::pair<std::wstring, int32_t>>;

// The entries of a reply of `recordSize`-byte records whose id is the int at
// offset 0 and whose UTF-8 name of 64 bytes starts at nameOffset (a name
// without its end within the field shows empty); empty when more than
// `limit` records came.
ComboEntries MakeComboEntries(const char* reply, size_t length, size_t recordSize, size_t nameOffset, size_t limit,
                              const std::wstring& disabledText);

}  // namespace frame

// Empties the combo box and fills it with the person groups; selects the
// group of selectedGroupId when it is non-zero and listed, else the first
// entry. A failed call is reported and leaves the box empty.
void FillPersonGroupCombo(int selectedGroupId, CComboBox* combo);
// The same into a ZBComboBox (not emptied first); the first entry selected.
void FillPersonGroupZBCombo(ZBComboBox* combo);
// The card validity schedules (not emptied first); the first entry selected.
void FillValidCardScheduleCombo(CComboBox* combo);
