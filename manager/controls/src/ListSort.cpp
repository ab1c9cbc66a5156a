/*
 * Compares list cells by column type, marks the sorted heading, keeps the check-all box in step
 * with the rows and widens columns to their headings. CompareTyped turns both texts into keys of
 * the asked kind and compares those. The column functions share one text measurement in the
 * header's font, so their widths agree. The check-all state belongs to the caller and is passed by
 * reference through both check functions.
 */
#include "manager/controls/src/ListSort.h"

#include "manager/controls/ListCtrlEx.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

namespace kdx::manager {

int LeadingInt(const wchar_t* text) {
    if (!text) return 0;
    // Parsed in a wider type, which saturates by itself, so that the two tests below can clamp;
    // text without a leading number gives 0.
    const long long v = std::wcstoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

uint32_t DottedKey(const wchar_t* text) {
    int p[4] = {0, 0, 0, 0};
    if (text) std::swscanf(text, L"%d.%d.%d.%d", &p[0], &p[1], &p[2], &p[3]);
    uint32_t key = 0;
    for (int part : p) key = (key << 8) | (static_cast<uint32_t>(part) & 0xFF);
    return key;
}

std::optional<long long> DateKey(const wchar_t* text) {
    int y = 0, m = 0, d = 0;
    if (!text) return std::nullopt;
    // On "2024-3-5" the first pattern stops at the dash with one field read, and the second starts
    // over. The key is 20240305; month and day are not checked for range.
    if (std::swscanf(text, L"%d/%d/%d", &y, &m, &d) != 3 && std::swscanf(text, L"%d-%d-%d", &y, &m, &d) != 3)
        return std::nullopt;
    return static_cast<long long>(y) * 10000 + static_cast<long long>(m) * 100 + d;
}

std::optional<long long> TimeKey(const wchar_t* text) {
    int h = 0, m = 0, s = 0;
    if (!text || std::swscanf(text, L"%d:%d:%d", &h, &m, &s) != 3) return std::nullopt;
    return static_cast<long long>(h) * 10000 + static_cast<long long>(m) * 100 + s;
}

std::optional<uint32_t> DateTimeKey(const wchar_t* text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!text || std::swscanf(text, L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
    // 31 January 1970 gives 30 and 1 February gives 31, so days keep their order though the count
    // is not the real one. The 32 bits of the key last from 1970 into 2103.
    const long long days = (static_cast<long long>(y) - 1970) * 12 * 31 + (static_cast<long long>(mo) - 1) * 31 + d - 1;
    const long long seconds = days * 86400 + static_cast<long long>(h) * 3600 + static_cast<long long>(mi) * 60 + s;
    return static_cast<uint32_t>(seconds);
}

int CompareOrdinal(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        // Compares code units, so "Z" sorts before "a". A text that is the start of the other
        // comes first, because its end mark is the smaller unit.
        if (*a != *b) return static_cast<unsigned>(*a) < static_cast<unsigned>(*b) ? -1 : 1;
        if (!*a) return 0;
    }
}

namespace {

// Date and time kinds: a text that does not parse makes the pair "after"
// in a descending sort and "not after" in an ascending one.
template <typename Key>
int CompareParsed(const Key& ka, const Key& kb, bool ascending) {
    if (!ka || !kb) return ascending ? 0 : 1;
    return ascending ? (*ka >= *kb ? 1 : 0) : (*ka < *kb ? 1 : 0);
}

template <typename T>
int CompareNumbers(T a, T b, bool ascending) {
    return ascending ? (a > b ? 1 : 0) : (a < b ? 1 : 0);
}

}  // namespace

int CompareTyped(int sortType, const wchar_t* a, const wchar_t* b, bool ascending) {
    if (!a || !b) return 0;
    switch (sortType) {
    case kSortNumber: return CompareNumbers(LeadingInt(a), LeadingInt(b), ascending);
    case kSortDotted: return CompareNumbers(DottedKey(a), DottedKey(b), ascending);
    // Descending swaps the operands. This is the one kind that can also return -1; the others give
    // 0 or 1.
    case kSortText: return ascending ? CompareOrdinal(a, b) : CompareOrdinal(b, a);
    case kSortDate: return CompareParsed(DateKey(a), DateKey(b), ascending);
    case kSortTime: return CompareParsed(TimeKey(a), TimeKey(b), ascending);
    case kSortDateTime: return CompareParsed(DateTimeKey(a), DateTimeKey(b), ascending);
    default: return 0;
    }
}

void SetHeaderSortArrow(CHeaderCtrl* header, int column, bool ascending) {
    if (!header || !header->GetSafeHwnd()) return;
    const int count = header->GetItemCount();
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // The format is read first because setting it replaces all its bits, and the title's
        // alignment is among them.
        if (!header->GetItem(i, &item)) continue;
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        header->SetItem(i, &item);
    }
}

void ApplyCheckAll(CListCtrl& list, CButton& box, int& state) {
    state = state ? 0 : 1;
    box.SetCheck(state ? BST_CHECKED : BST_UNCHECKED);
    const int count = list.GetItemCount();
    for (int i = 0; i < count; ++i) list.SetCheck(i, state);
}

void SyncCheckAll(CListCtrl& list, CButton& box, int& state) {
    if (!box.GetSafeHwnd()) return;
    const int count = list.GetItemCount();
    for (int i = 0; i < count; ++i) {
        // One unchecked row settles the answer. A list without rows falls through and leaves the
        // box checked.
        if (!list.GetCheck(i)) {
            box.SetCheck(BST_UNCHECKED);
            state = 0;
            return;
        }
    }
    box.SetCheck(BST_CHECKED);
    state = 1;
}

namespace {

constexpr int kHeaderInset = 6;  // the header's own margin each side of a title

// The size of a text in the header's font, as the header paints it.
SIZE HeaderTextSize(HWND list, HWND header, const wchar_t* text) {
    auto font = reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0));
    // WM_GETFONT returns null for a control that was given no font. The font found here belongs to
    // someone else and is not deleted.
    if (!font) font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = ::GetDC(header);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(header, dc);
    return size;
}

}  // namespace

int HeadingWidth(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (!header) return 0;
    wchar_t heading[256] = {};
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = heading;
    item.cchTextMax = 256;
    if (!::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)) ||
        !heading[0])
        return 0;
    // A title 60 pixels wide needs 72. The 0 returned above for a missing header or an empty
    // heading never widens a column, as callers only act on a larger width.
    return static_cast<int>(HeaderTextSize(list, header, heading).cx) + 2 * kHeaderInset;
}

int InsertFittedColumn(CListCtrl& list, int column, const wchar_t* heading, int format, int width) {
    const int inserted = list.InsertColumn(column, heading, format, width);
    // A width of 0 skips the fitting, so a column hidden that way stays hidden.
    if (inserted >= 0 && width > 0) {
        const int needed = HeadingWidth(list.GetSafeHwnd(), inserted);
        if (needed > width) list.SetColumnWidth(inserted, needed);
    }
    return inserted;
}

void FitInsertedColumn(CListCtrl& list, int column, LPARAM inserted) {
    // A column of no width is hidden on purpose.
    const auto* item = reinterpret_cast<const LVCOLUMNW*>(inserted);
    if (!item || ((item->mask & LVCF_WIDTH) && item->cx <= 0)) return;
    const int needed = HeadingWidth(list.GetSafeHwnd(), column);
    if (needed > list.GetColumnWidth(column)) list.SetColumnWidth(column, needed);
}

void FitFirstTitleBesideCheckAll(CListCtrl& list, CButton& box) {
    constexpr int kGap = 4;  // between the box and the title
    CHeaderCtrl* header = list.GetHeaderCtrl();
    if (!box.GetSafeHwnd() || !header || !header->GetSafeHwnd()) return;
    wchar_t heading[256] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = heading;
    column.cchTextMax = 256;
    CRect item, boxRect;
    if (!list.GetColumn(0, &column) || !header->GetItemRect(0, &item)) return;
    box.GetWindowRect(&boxRect);
    // GetItemRect answers in the header's client coordinates, so the box is brought into the same
    // system.
    header->ScreenToClient(&boxRect);
    // Blanks put in by an earlier call are skipped before new ones are added; otherwise each call
    // would push the title further right.
    const wchar_t* title = heading;
    while (*title == L' ') ++title;

    HWND hwnd = header->GetSafeHwnd();
    const SIZE blank = HeaderTextSize(list.GetSafeHwnd(), hwnd, L" ");
    const SIZE text = HeaderTextSize(list.GetSafeHwnd(), hwnd, title);

    // The blanks alone reach past the box, whatever inset the header adds.
    const int clear = std::max(static_cast<int>(boxRect.right - item.left) + kGap, 0);
    // At least 1, as the next line divides by it.
    const int blankWidth = std::max(static_cast<int>(blank.cx), 1);
    // Rounds up: to clear 22 pixels with blanks of 4, (22 + 3) / 4 = 6 blanks cover 24.
    const int blanks = (clear + blankWidth - 1) / blankWidth;
    const std::wstring padded = std::wstring(static_cast<size_t>(blanks), L' ') + title;
    if (padded != heading) {
        LVCOLUMNW change{};
        change.mask = LVCF_TEXT;
        change.pszText = const_cast<wchar_t*>(padded.c_str());
        list.SetColumn(0, &change);
    }
    // With those 6 blanks and a title of 50 pixels, 24 + 50 + 12 = 86.
    const int needed = blanks * blankWidth + static_cast<int>(text.cx) + 2 * kHeaderInset;
    if (column.cx < needed) list.SetColumnWidth(0, needed);
}

}  // namespace kdx::manager
