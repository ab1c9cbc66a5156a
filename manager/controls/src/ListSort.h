#pragma once
// What the two sortable lists share: the sort keys of the typed columns and
// the check-all box in the first header cell.
#include <cstdint>
#include <optional>

#include "platform/mfc/afxcmn.h"

namespace kdx::manager {

// Sort types of the list columns.
enum ListSortType : int {
    kSortNumber = 1,
    kSortText = 3,
    kSortDotted = 4,
    kSortDate = 5,
    kSortTime = 6,
    kSortDateTime = 7,
};

// The decimal integer at the start of the text, as _wtoi reads it (leading
// blanks, a sign, digits; beyond the int range it saturates).
int LeadingInt(const wchar_t* text);
// Four dotted parts, each cut to 8 bits, packed high to low.
uint32_t DottedKey(const wchar_t* text);
// year*10000 + month*100 + day from "y/m/d", else "y-m-d".
std::optional<long long> DateKey(const wchar_t* text);
// hours*10000 + minutes*100 + seconds.
std::optional<long long> TimeKey(const wchar_t* text);
// Seconds since 1970 counting every month as 31 days, as an unsigned
// 32-bit number; only the order of the keys matters.
std::optional<uint32_t> DateTimeKey(const wchar_t* text);
// Ordinal comparison: -1, 0 or 1.
int CompareOrdinal(const wchar_t* a, const wchar_t* b);

// The typed comparison of the dialog list: 1 when `a` must follow `b`.
int CompareTyped(int sortType, const wchar_t* a, const wchar_t* b, bool ascending);

// Clears both sort arrows of every heading and gives `column` the up arrow
// (ascending) or the down arrow.
void SetHeaderSortArrow(CHeaderCtrl* header, int column, bool ascending);

// The check-all box: a click on it checks or unchecks every row; after a
// click in the list it shows whether every row is checked.
void ApplyCheckAll(CListCtrl& list, CButton& box, int& state);
void SyncCheckAll(CListCtrl& list, CButton& box, int& state);
// Leading blanks before the first heading, measured in the header's font,
// carry its text clear of the check-all box, and the column widens when the
// blanks and the title no longer fit. Called whenever a first column appears
// or the box is made, so the order of the two does not matter.
void FitFirstTitleBesideCheckAll(CListCtrl& list, CButton& box);
// A column just inserted (`inserted`: the LVM_INSERTCOLUMNW column) widened
// to HeadingWidth (ListCtrlEx.h), so its heading shows whole in every
// language; a wider column, and one inserted with no width, stay as they are.
void FitInsertedColumn(CListCtrl& list, int column, LPARAM inserted);

}  // namespace kdx::manager
