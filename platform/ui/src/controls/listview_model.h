#pragma once
// The list view's rows and columns without a window: item texts per column,
// item data, states and images, insertion and deletion, the stable sort a
// caller's comparison drives, and finding. The window (listview.cpp) turns
// these into messages, notifications and pixels.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"

namespace kdx::ui::lv {

struct Column {
    std::wstring text;
    int width = 60;
    int fmt = LVCFMT_LEFT;
    int image = -1;
    int subItem = 0;  // the sub-item whose texts the column shows
};

struct Item {
    std::vector<std::wstring> texts;  // by sub-item (0: the item's text); missing ones are empty
    uint64_t callbackTexts = 0;       // bit n: sub-item n's text is LPSTR_TEXTCALLBACKW
    LPARAM lParam = 0;
    UINT state = 0;
    int image = -1;
    int indent = 0;

    const std::wstring& Text(int subItem) const;
    void SetText(int subItem, LPCWSTR text);  // LPSTR_TEXTCALLBACKW marks the sub-item
    bool IsCallback(int subItem) const { return subItem >= 0 && subItem < 64 && ((callbackTexts >> subItem) & 1) != 0; }
};

class Model {
public:
    // Rows: at most kMaxItems; Insert answers the index or -1.
    static constexpr int kMaxItems = 1 << 24;
    static constexpr int kMaxColumns = 64;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    Item& At(int i) { return items_[static_cast<size_t>(i)]; }
    const Item& At(int i) const { return items_[static_cast<size_t>(i)]; }
    int Insert(int at, Item item);
    void Erase(int i);
    void Clear() { items_.clear(); }
    void Reserve(int n) { items_.reserve(static_cast<size_t>(n)); }

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    bool ValidColumn(int c) const { return c >= 0 && c < ColumnCount(); }
    Column& ColumnAt(int c) { return columns_[static_cast<size_t>(c)]; }
    const Column& ColumnAt(int c) const { return columns_[static_cast<size_t>(c)]; }
    int InsertColumn(int at, Column column);  // the index or -1
    bool EraseColumn(int c);                  // the rows keep their sub-item texts

    // Stable sort: `after(a, b)` tells whether row a belongs after row b
    // (given the rows' positions before the sort). Any answers are safe,
    // also ones that are not a consistent order.
    void Sort(const std::function<bool(int a, int b)>& after);

    // LVFI_PARAM / LVFI_STRING (whole text, case-insensitive) / LVFI_PARTIAL
    // (prefix); from row start + 1, wrapping with LVFI_WRAP.
    int Find(const LVFINDINFOW& info, int start) const;
    // The next row after `start` (-1: from the top) whose state has all of
    // `mask`'s bits; -1 when none.
    int NextWithState(int start, UINT mask) const;
    int CountWithState(UINT mask) const;

private:
    std::vector<Item> items_;
    std::vector<Column> columns_;
};

// Case-insensitive comparison of two texts (the sorted styles and finding).
int CompareNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace kdx::ui::lv
