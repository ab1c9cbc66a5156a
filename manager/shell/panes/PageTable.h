#pragma once
// The page table: the one place a page of the operator client is declared.
// A row names the page ids (WM_SHOW_PANE's wParam, manager/shell/FrameMessages.h)
// its pane shows, the tab's title, the factory that makes the pane, which
// operators see it and where the function tree lists it. The frame makes the
// panes and fills the tab window in row order; the tree is built from the
// rows' tree items (in the order of the sections, then of their position).
//
// Adding a page: its pane's files in its folder with a PaneFactory, its id in
// FramePage, one row in the client's table (manager/shell/frame/ClientPages.cpp).
#include <cstdint>
#include <initializer_list>
#include <span>

#include "manager/shell/panes/FrameHost.h"

// Who is shown a row's pane for its pages (the accounts page shows one of
// two panes by the operator's rights).
enum class PageFor { Everyone, FullRights, LimitedRights };

// The function tree's sections, in the tree's order.
enum class TreeSection : int { Basic, Devices, Logs, Video, Mail, Attendance, Count };

// One item of the function tree: its section, its place among the section's
// items, the rights bit that shows it, text id with the text used when the
// language has none, the image list's index and the page it opens.
struct TreeItem {
    TreeSection section;
    int position;
    int32_t right;
    uint32_t textId;
    const wchar_t* text;
    int image;
    int page;
};

// A section's heading: shown when one of its items is; may open a page.
struct TreeHeading {
    TreeSection section;
    uint32_t textId;
    const wchar_t* text;
    int image;
    int page;  // 0: none
};

struct PageRow {
    const char* name;                  // the row's key (tests, logs)
    std::initializer_list<int> pages;  // the ids that show this pane
    std::initializer_list<int> quiet;  // of those, the ones shown without a refresh
    PageFor shownTo;
    uint32_t titleId;      // the tab's title: text id
    const wchar_t* title;  // and the text used when the language has none
    PaneFactory make;      // null: a pane the test or caller sets itself
    std::initializer_list<TreeItem> tree;
};

struct PageTable {
    std::span<const PageRow> rows;          // in tab order
    std::span<const TreeHeading> headings;  // in section order
};

// Whether a row shows `page` to an operator (fullRights: the rights word is -1).
inline bool RowShows(const PageRow& row, int page, bool fullRights) {
    if (row.shownTo == PageFor::FullRights && !fullRights) return false;
    if (row.shownTo == PageFor::LimitedRights && fullRights) return false;
    for (int p : row.pages)
        if (p == page) return true;
    return false;
}
// Whether an operator with `rights` (-1: all) has the row's page among his
// tabs: the row is shown to his side of the accounts page and one of its tree
// items is his (a row without tree items is everyone's). A page he may not
// open from the tree keeps no tab where another operator's data and buttons
// would still be reached.
inline bool RowAllowed(const PageRow& row, int32_t rights) {
    if (row.shownTo == PageFor::FullRights && rights != -1) return false;
    if (row.shownTo == PageFor::LimitedRights && rights == -1) return false;
    if (row.tree.size() == 0) return true;
    for (const TreeItem& item : row.tree)
        if (rights == -1 || (rights & item.right)) return true;
    return false;
}
inline bool RowIsQuiet(const PageRow& row, int page) {
    for (int p : row.quiet)
        if (p == page) return true;
    return false;
}
