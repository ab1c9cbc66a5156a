#pragma once
// The page table: the one place a page of the operator client is declared,
// sub-pages included. A row names the page ids (WM_SHOW_PANE's wParam,
// manager/shell/FrameMessages.h) its pane shows, the tab's title, the factory
// that makes the pane, which operators see it and where the function tree
// lists it; a row whose pane holds tabs of its own (the attendance pane)
// lists those pages as sub-page rows. The frame makes the panes and fills
// the tab window in row order; the tree is built from the rows' tree items
// and their sub-pages (in the order of the sections, then of their
// position).
//
// Adding a page: its pane's files in its folder with a PaneFactory, its id in
// FramePage, one row in the client's table (manager/app/ClientPages.cpp);
// a sub-page: its page's files, its id, one SubPageRow in its host's list.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "manager/shell/panes/FrameHost.h"

// Who is shown a row's pane for its pages (the accounts page shows one of
// two panes by the operator's rights).
enum class PageFor { Everyone, FullRights, LimitedRights };

// The function tree's sections, in the tree's order.
enum class TreeSection : int { Basic, Devices, Logs, Video, Mail, Attendance, Count };

// A text of the language table, with the text used when the language has none.
struct PageText {
    uint32_t id = 0;
    const wchar_t* fallback = nullptr;
};

// One item of the function tree. Its text is its row's title unless it
// names one of its own; its page is the row's first unless it names one.
struct TreeItem {
    TreeSection section;
    int position;   // among the section's items
    int32_t right;  // the rights bit that shows it
    int image;      // in the tree's image list
    int page = 0;
    PageText text{};
};

// A section's heading: shown when one of its items is; may open a page.
struct TreeHeading {
    TreeSection section;
    PageText text;
    int image;
    int page = 0;  // 0: none
};

// A page shown in a tab of its row's pane (the attendance pane's pages): the
// pane gets its rows when it is made (FrameHost::SubPagesOf) and keeps their
// tabs in row order. The tree lists them in row order after the row's
// subPageTree item, each with its title.
using SubPageFactory = std::unique_ptr<CDialog> (*)();
template <class Page>
std::unique_ptr<CDialog> MakeSubPage() {
    return std::make_unique<Page>();
}
struct SubPageRow {
    int page;
    PageText title;
    uint32_t templateId;            // the page's dialog, unless its object names one
    SubPageFactory make = nullptr;  // null: a stand-in keeps the tab
    bool reloadsWhenShown = false;  // the pane posts the page its reload command
    int madeAt = 0;                 // the order in which the pane makes the pages' windows
};

struct PageRow {
    const char* name;                    // the row's key (tests, logs)
    std::initializer_list<int> pages;    // the ids that show this pane (its sub-pages' besides)
    std::initializer_list<int> quiet{};  // of those, the ones shown without a refresh
    PageFor shownTo;
    PageText title;                          // the tab's title
    PaneFactory make;                        // null: a pane the test or caller sets itself
    std::initializer_list<TreeItem> tree{};  // its own tree items
    std::span<const SubPageRow> subPages{};
    TreeItem subPageTree{};  // the sub-pages' section, right and image; the first one's position
};

struct PageTable {
    std::span<const PageRow> rows;          // in tab order
    std::span<const TreeHeading> headings;  // in section order
};

inline const SubPageRow* FindSubPage(const PageRow& row, int page) {
    for (const SubPageRow& sub : row.subPages)
        if (sub.page == page) return &sub;
    return nullptr;
}

// Whether a row shows `page` to an operator (fullRights: the rights word is -1).
inline bool RowShows(const PageRow& row, int page, bool fullRights) {
    if (row.shownTo == PageFor::FullRights && !fullRights) return false;
    if (row.shownTo == PageFor::LimitedRights && fullRights) return false;
    for (int p : row.pages)
        if (p == page) return true;
    return FindSubPage(row, page) != nullptr;
}
// Whether an operator with `rights` (-1: all) has the row's page among his
// tabs: the row is shown to his side of the accounts page and one of its tree
// items, its sub-pages' included, is his (a row without tree items is
// everyone's). A page he may not open from the tree keeps no tab where
// another operator's data and buttons would still be reached.
inline bool RowAllowed(const PageRow& row, int32_t rights) {
    if (row.shownTo == PageFor::FullRights && rights != -1) return false;
    if (row.shownTo == PageFor::LimitedRights && rights == -1) return false;
    if (row.tree.size() == 0 && row.subPages.empty()) return true;
    if (rights == -1) return true;
    for (const TreeItem& item : row.tree)
        if (rights & item.right) return true;
    return !row.subPages.empty() && (rights & row.subPageTree.right) != 0;
}
inline bool RowIsQuiet(const PageRow& row, int page) {
    for (int p : row.quiet)
        if (p == page) return true;
    return false;
}
