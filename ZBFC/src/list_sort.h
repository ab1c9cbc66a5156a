#pragma once
// Sort keys of the list's typed columns. Every key type orders strictly and
// weakly: texts that give no value (dates and times without three numbers)
// and rows without the column's cell get the lowest key, so that a sort is
// well defined whatever the texts hold.
#include <cstdint>

#include "ZBFC/ZBHeaderCtrl.h"

namespace zbfc {

struct SortKey {
    int rank = 0;        // 0 absent or unparsable, 1 a value
    int64_t number = 0;  // integers, dates, times
    double real = 0;     // real numbers
    const wchar_t* text = nullptr;
};

SortKey MakeSortKey(const wchar_t* text, int sortType);
// Negative, zero or positive as a orders before, with or after b.
int CompareKeys(const SortKey& a, const SortKey& b, int sortType);
// Text order by UTF-16 code unit (what the original compared), whatever the
// width of wchar_t.
int CompareUtf16(const wchar_t* a, const wchar_t* b);

}  // namespace zbfc
