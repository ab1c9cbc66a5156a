/*
 * Holds the rows and columns as two plain vectors and does the index work on them, with no window
 * involved. Insertion clamps the position and answers -1 at the limit, and erasing ignores bad
 * indexes. Sort builds a permutation first and moves the rows afterwards; Find and the state
 * queries scan linearly. Row numbers kept elsewhere, such as the focus or the mark, are not
 * adjusted here.
 */
#include "platform/ui/src/controls/listview_model.h"

#include <algorithm>
#include <cwctype>

#include "platform/ui/src/controls/stable_order.h"

namespace kdx::ui::lv {

const std::wstring& Item::Text(int column) const {
    static const std::wstring kEmpty;
    return column >= 0 && column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)] : kEmpty;
}

void Item::SetText(int column, LPCWSTR text) {
    // The limit of 64 columns matches the 64 bits of `callbackTexts`; a larger index would shift
    // out of range.
    if (column < 0 || column >= Model::kMaxColumns) return;
    if (static_cast<int>(texts.size()) <= column) texts.resize(static_cast<size_t>(column) + 1);
    // The callback marker is a special pointer value, not a string, so it must be recognised
    // before `text` is read. Ordinary text clears the bit again, and null stores an empty text.
    if (text == LPSTR_TEXTCALLBACKW) {
        callbackTexts |= uint64_t(1) << column;
        texts[static_cast<size_t>(column)].clear();
        return;
    }
    callbackTexts &= ~(uint64_t(1) << column);
    texts[static_cast<size_t>(column)] = text ? text : L"";
}

int Model::Insert(int at, Item item) {
    if (Count() >= kMaxItems) return -1;
    at = std::clamp(at, 0, Count());
    items_.insert(items_.begin() + at, std::move(item));
    return at;
}

void Model::Erase(int i) {
    if (Valid(i)) items_.erase(items_.begin() + i);
}

int Model::InsertColumn(int at, Column column) {
    if (ColumnCount() >= kMaxColumns) return -1;
    at = std::clamp(at, 0, ColumnCount());
    columns_.insert(columns_.begin() + at, std::move(column));
    return at;
}

bool Model::EraseColumn(int c) {
    if (!ValidColumn(c)) return false;
    columns_.erase(columns_.begin() + c);
    return true;
}

void Model::Sort(const std::function<bool(int a, int b)>& after) {
    // `after` sees positions from before the sort, so `items_` stays untouched until the order is
    // settled. Each index must occur once, as its row is moved out.
    std::vector<int> order(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) order[static_cast<size_t>(i)] = i;
    StableOrder(order, after);
    std::vector<Item> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
    items_.swap(sorted);
}

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(static_cast<wint_t>(a[i])), y = std::towlower(static_cast<wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter comes first: "ab" against "ABC" gives
    // -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Model::Find(const LVFINDINFOW& info, int start) const {
    const int n = Count();
    if (n == 0) return -1;
    const std::wstring needle = (info.flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) && info.psz
                                    ? std::wstring(info.psz)
                                    : std::wstring();
    // With 10 rows and `start` 7, the scan begins at 8. Wrapping visits 8, 9, then 0 to 7, so the
    // starting row comes last; without it only 8 and 9 are seen.
    const int first = start < 0 ? 0 : start + 1;
    const int span = (info.flags & LVFI_WRAP) ? n : n - std::min(first, n);
    for (int k = 0; k < span; ++k) {
        const int i = (first + k) % n;
        const Item& it = At(i);
        if (info.flags & LVFI_PARAM) {
            if (it.lParam == info.lParam) return i;
            continue;
        }
        const std::wstring& text = it.Text(0);
        if (info.flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) {
            // An empty needle matches the first row visited.
            if (text.size() >= needle.size() && CompareNoCase(text.substr(0, needle.size()), needle) == 0) return i;
        } else if (info.flags & LVFI_STRING) {
            if (CompareNoCase(text, needle) == 0) return i;
        }
    }
    return -1;
}

int Model::NextWithState(int start, UINT mask) const {
    // Every bit of `mask` must be set, so a mask of 0 accepts any row.
    for (int i = std::max(start + 1, 0); i < Count(); ++i)
        if ((At(i).state & mask) == mask) return i;
    return -1;
}

int Model::CountWithState(UINT mask) const {
    int n = 0;
    for (const auto& it : items_)
        if ((it.state & mask) == mask) ++n;
    return n;
}

}  // namespace kdx::ui::lv
