#include "ZBFC/src/list_sort.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

namespace zbfc {
namespace {

// The first UTF-16 unit of a code point: supplementary characters lead with
// a surrogate (0xD800..0xDBFF), which sorts below 0xE000..0xFFFF.
uint32_t Utf16Lead(uint32_t c) { return c >= 0x10000 ? 0xD800 + ((c - 0x10000) >> 10) : c; }
uint32_t Utf16Trail(uint32_t c) { return 0xDC00 + ((c - 0x10000) & 0x3FF); }

bool ThreeNumbers(const wchar_t* text, const wchar_t* format, int* a, int* b, int* c) {
    return swscanf(text, format, a, b, c) == 3;
}

}  // namespace

int CompareUtf16(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        const uint32_t ca = static_cast<uint32_t>(*a), cb = static_cast<uint32_t>(*b);
        if (ca == cb) {
            if (!ca) return 0;
            continue;
        }
        const uint32_t la = Utf16Lead(ca), lb = Utf16Lead(cb);
        if (la != lb) return la < lb ? -1 : 1;
        // Same lead surrogate: the trail decides (both are supplementary).
        return Utf16Trail(ca) < Utf16Trail(cb) ? -1 : 1;
    }
}

SortKey MakeSortKey(const wchar_t* text, int sortType) {
    SortKey key;
    if (!text) return key;
    key.text = text;
    int a = 0, b = 0, c = 0;
    switch (sortType) {
    case SORT_INTEGER:
        key.rank = 1;
        key.number = wcstoll(text, nullptr, 10);  // the leading integer part; 0 when none
        break;
    case SORT_REAL:
        key.rank = 1;
        key.real = wcstod(text, nullptr);
        break;
    case SORT_TEXT: key.rank = 1; break;
    case SORT_DATE:
        if (ThreeNumbers(text, L"%d/%d/%d", &a, &b, &c) || ThreeNumbers(text, L"%d-%d-%d", &a, &b, &c)) {
            key.rank = 1;
            key.number = int64_t{a} * 10000 + int64_t{b} * 100 + c;
        }
        break;
    case SORT_TIME:
        if (ThreeNumbers(text, L"%d:%d:%d", &a, &b, &c)) {
            key.rank = 1;
            key.number = int64_t{a} * 10000 + int64_t{b} * 100 + c;
        }
        break;
    default: break;  // 0 and 4 sort nothing
    }
    return key;
}

int CompareKeys(const SortKey& a, const SortKey& b, int sortType) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == 0) return 0;
    switch (sortType) {
    case SORT_INTEGER:
    case SORT_DATE:
    case SORT_TIME: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case SORT_REAL: {
        // A NaN ("nan" parses) would order nothing: it sorts lowest.
        const bool na = std::isnan(a.real), nb = std::isnan(b.real);
        if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    }
        return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
    case SORT_TEXT: return CompareUtf16(a.text, b.text);
    default: return 0;
    }
}

}  // namespace zbfc
