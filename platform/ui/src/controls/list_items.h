#pragma once
// The items of a list box (and of a combo box's drop list): texts with their
// item data, kept in insertion order or sorted without regard to case, and
// the searches the LB_/CB_ messages make.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace kdx::ui::lists {

struct ListItem {
    std::wstring text;
    ULONG_PTR data = 0;
};

// Windows' order of sorted lists: without regard to case, by character value
// after that (so the order is total and stable across runs).
int CompareNoCase(std::wstring_view a, std::wstring_view b);

class ListItems {
public:
    // Lists are filled by the program itself, but a runaway loop must end in
    // an error (LB_ERRSPACE), not in exhausted memory.
    static constexpr int kMaxItems = 1 << 20;
    static constexpr int kNoSpace = -2;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    const ListItem& At(int index) const { return items_[static_cast<size_t>(index)]; }
    ListItem& At(int index) { return items_[static_cast<size_t>(index)]; }

    // At the sorted place (after equal texts) or at the end; the new index,
    // or kNoSpace.
    int Add(std::wstring text, ULONG_PTR data, bool sorted);
    // Before `index`, or at the end for -1; -1 when index is past the end,
    // kNoSpace when full.
    int Insert(int index, std::wstring text, ULONG_PTR data);
    // The remaining count, or -1 for an index out of range.
    int Delete(int index);
    void Reset() { items_.clear(); }

    // The first item after `after` (wrapping round; -1 or an index out of
    // range searches from the start) whose text starts with / equals `text`
    // without regard to case; -1 when none.
    int FindPrefix(int after, std::wstring_view text) const;
    int FindExact(int after, std::wstring_view text) const;

private:
    template <typename Match>
    int FindFrom(int after, Match match) const;
    std::vector<ListItem> items_;
};

}  // namespace kdx::ui::lists
