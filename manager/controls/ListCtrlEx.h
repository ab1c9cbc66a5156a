#pragma once
// A report list placed on a dialog that sorts by a click on a column header
// by the column's sort type (1 number, 3 text, 4 dotted number, 5 date,
// 6 time, 7 date and time), shows the sort arrow, and can carry a check-all
// box in its first header cell.
//
// Rows that take part in sorting carry, as item data, a heap CString (made
// by the pane that inserts the row, freed by DeleteAllItemsEx or by the pane
// that removes a single row); sorting refreshes it from the clicked column.
// A row with null item data compares as equal.
#include <map>

#include "platform/mfc/afxcmn.h"

namespace kdx::manager {
// The width a report list's column needs to show its heading whole: the text
// in the header's font and the header's margins (0 without a heading).
int HeadingWidth(HWND list, int column);
// A column of a plain report list inserted as CListCtrl::InsertColumn does,
// widened where its heading would not fit (the lists of this library do so
// by themselves); the column's index, or -1.
int InsertFittedColumn(CListCtrl& list, int column, const wchar_t* heading, int format, int width);
}  // namespace kdx::manager

class CListCtrlEx : public CListCtrl {
    DECLARE_DYNAMIC(CListCtrlEx)
public:
    CListCtrlEx() = default;
    ~CListCtrlEx() override = default;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CListCtrl::Create(style, rect, parent, id);
    }
    // A non-zero sort type replaces the column's entry in the column map. With
    // the check-all box, column 0's heading gets leading blanks that keep it
    // clear of the box (FitFirstTitleBesideCheckAll).
    // A column inserted with a width widens where its heading would not fit (FitInsertedColumn).
    int InsertColumn(int column, const wchar_t* heading, int width, int sortType, int format);
    // LVS_EX_CHECKBOXES also makes the check-all box in the header; when the
    // box cannot be made the style is not set either.
    DWORD SetExtendedStyle(DWORD style);
    // Row height 24, measured again by an owner-drawn list.
    void SetRowHeight();
    // Frees every row's string, unchecks the check-all box and removes all rows.
    void DeleteAllItemsEx();
    // An ascending sort by the column (up arrow); the next header click then
    // sorts descending.
    void SortColumn(int column);
    // Refreshes the row strings from the column, sets the arrow for the next
    // direction, inverts it and sorts.
    void SortByColumn(int column);
    void SetSortArrow(int column);

    static int CALLBACK CompareAscending(LPARAM a, LPARAM b, LPARAM list);
    static int CALLBACK CompareDescending(LPARAM a, LPARAM b, LPARAM list);

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Column index to sort type; panes may fill it before inserting columns.
    std::map<int, int> m_columnSortTypes;
    int m_currentSortType = 0;
    bool m_nextAscending = false;
    CButton m_headerCheck;
    int m_checkAllState = 0;
    int m_rowHeight = 24;
};
