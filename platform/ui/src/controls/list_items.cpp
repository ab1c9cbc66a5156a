/*
 * Stores list entries in one vector and compares their texts one character at a time after folding
 * case. Sorted additions find their place by binary search, which works only while the entries are
 * already in CompareNoCase order; Insert does not check that. Both searches share one circular
 * scan and differ only in the test they hand to it.
 */
#include "platform/ui/src/controls/list_items.h"

#include <algorithm>
#include <cwctype>

namespace kdx::ui::lists {
namespace {

wint_t Fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i])) return false;
    return true;
}

}  // namespace

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wint_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Texts that differ only in case are ordered by character value, so Item comes before item.
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

int ListItems::Add(std::wstring text, ULONG_PTR data, bool sorted) {
    if (Count() >= kMaxItems) return kNoSpace;
    auto at = items_.end();
    if (sorted)
        at = std::upper_bound(items_.begin(), items_.end(), text, [](const std::wstring& t, const ListItem& item) {
            return CompareNoCase(t, item.text) < 0;
        });
    at = items_.insert(at, ListItem{std::move(text), data});
    return static_cast<int>(at - items_.begin());
}

int ListItems::Insert(int index, std::wstring text, ULONG_PTR data) {
    if (index < -1 || index > Count()) return -1;
    if (Count() >= kMaxItems) return kNoSpace;
    if (index == -1) index = Count();
    items_.insert(items_.begin() + index, ListItem{std::move(text), data});
    return index;
}

int ListItems::Delete(int index) {
    if (!Valid(index)) return -1;
    items_.erase(items_.begin() + index);
    return Count();
}

template <typename Match>
int ListItems::FindFrom(int after, Match match) const {
    const int n = Count();
    // The entry at after is tested last: with 5 entries and after 3 the order is 4, 0, 1, 2, 3.
    const int start = Valid(after) ? after + 1 : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (match(At(i).text)) return i;
    }
    return -1;
}

int ListItems::FindPrefix(int after, std::wstring_view text) const {
    return FindFrom(after, [&](const std::wstring& t) { return StartsWithNoCase(t, text); });
}

int ListItems::FindExact(int after, std::wstring_view text) const {
    return FindFrom(after, [&](const std::wstring& t) { return t.size() == text.size() && StartsWithNoCase(t, text); });
}

}  // namespace kdx::ui::lists
