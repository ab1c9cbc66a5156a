/*
 * Sorts report rows by the text of one column and keeps a check-all box in the header in step with
 * the rows. A header click comes back from the parent as LVN_COLUMNCLICK and picks the sort type
 * from the column map. SortByColumn then copies the column's cells into the rows' heap strings,
 * and the comparators work on those strings alone. m_nextAscending carries the direction from one
 * sort to the next, whichever column is sorted. The box is made by SetExtendedStyle and follows
 * the mouse releases seen in PreTranslateMessage and WindowProc.
 */
#include "manager/controls/ListCtrlEx.h"

#include "manager/controls/ControlMessages.h"
#include "manager/controls/src/ListSort.h"

IMPLEMENT_DYNAMIC(CListCtrlEx, CListCtrl)

using namespace kdx::manager;

int CListCtrlEx::InsertColumn(int column, const wchar_t* heading, int width, int sortType, int format) {
    // A zero sort type leaves an entry already in the map alone; a column with no entry does not
    // react to clicks.
    if (sortType) m_columnSortTypes[column] = sortType;
    return CListCtrl::InsertColumn(column, heading ? heading : L"", format, width);
}

DWORD CListCtrlEx::SetExtendedStyle(DWORD style) {
    CHeaderCtrl* header = GetHeaderCtrl();
    // The handle test makes the box once, so later calls with the same style skip this block.
    if ((style & LVS_EX_CHECKBOXES) && header && header->GetSafeHwnd() && !m_headerCheck.GetSafeHwnd()) {
        if (!m_headerCheck.Create(L"", 0x50000002, CRect(0, 0, 0, 0), header, IDC_LIST_HEADER_CHECK)) return 0;
        m_headerCheck.SetWindowPos(header, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        m_headerCheck.MoveWindow(4, 2, 18, 18);
        FitFirstTitleBesideCheckAll(*this, m_headerCheck);
    }
    // A zero mask makes the message replace the whole extended style, so callers must pass the
    // full set and not just the bit to add.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

void CListCtrlEx::SetRowHeight() {
    m_rowHeight = 24;
    CRect rc;
    GetWindowRect(&rc);
    WINDOWPOS wp{};
    wp.hwnd = m_hWnd;
    wp.cx = rc.Width();
    wp.cy = rc.Height();
    wp.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    // The size is unchanged; the message is sent to make an owner-drawn list ask for its row
    // height again, which OnChildNotify answers with m_rowHeight.
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

void CListCtrlEx::DeleteAllItemsEx() {
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        delete reinterpret_cast<CString*>(GetItemData(i));
        // Cleared before the rows go, so that nothing running during DeleteAllItems can reach a
        // freed string.
        SetItemData(i, 0);
    }
    if (m_headerCheck.GetSafeHwnd()) m_headerCheck.SetCheck(BST_UNCHECKED);
    m_checkAllState = 0;
    DeleteAllItems();
}

void CListCtrlEx::SortColumn(int column) {
    const auto it = m_columnSortTypes.find(column);
    if (it == m_columnSortTypes.end()) return;
    m_currentSortType = it->second;
    // SortByColumn sorts by this value and then inverts it, so the next header click descends.
    m_nextAscending = true;
    SortByColumn(column);
}

void CListCtrlEx::SortByColumn(int column) {
    if (column < 0) return;
    const int count = GetItemCount();
    // This must come before SortItems: the comparators receive the item data, not row numbers, and
    // cannot read cells.
    for (int i = 0; i < count; ++i)
        if (auto* s = reinterpret_cast<CString*>(GetItemData(i))) *s = GetItemText(i, column);
    SetSortArrow(column);
    // Taken before the flip, so the sort and the arrow agree. The flag starts false: the first
    // header click on a new list sorts descending, the second ascending.
    const bool ascending = m_nextAscending;
    m_nextAscending = !m_nextAscending;
    SortItems(ascending ? &CompareAscending : &CompareDescending, reinterpret_cast<DWORD_PTR>(this));
}

void CListCtrlEx::SetSortArrow(int column) {
    SetHeaderSortArrow(GetHeaderCtrl(), column, m_nextAscending);
    Invalidate();
}

int CALLBACK CListCtrlEx::CompareAscending(LPARAM a, LPARAM b, LPARAM list) {
    const auto* sa = reinterpret_cast<const CString*>(a);
    const auto* sb = reinterpret_cast<const CString*>(b);
    if (!sa || !sb) return 0;
    return CompareTyped(reinterpret_cast<CListCtrlEx*>(list)->m_currentSortType, *sa, *sb, true);
}

int CALLBACK CListCtrlEx::CompareDescending(LPARAM a, LPARAM b, LPARAM list) {
    const auto* sa = reinterpret_cast<const CString*>(a);
    const auto* sb = reinterpret_cast<const CString*>(b);
    if (!sa || !sb) return 0;
    return CompareTyped(reinterpret_cast<CListCtrlEx*>(list)->m_currentSortType, *sa, *sb, false);
}

BOOL CListCtrlEx::PreTranslateMessage(MSG* msg) {
    // The release goes to the button's window, not to the list, so it is caught here, before
    // dispatch and before the button has handled it.
    if (msg->message == WM_LBUTTONUP && m_headerCheck.GetSafeHwnd() && msg->hwnd == m_headerCheck.m_hWnd)
        ApplyCheckAll(*this, m_headerCheck, m_checkAllState);
    return CListCtrl::PreTranslateMessage(msg);
}

LRESULT CListCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) SyncCheckAll(*this, m_headerCheck, m_checkAllState);
    if (message == LVM_INSERTCOLUMNW) {
        // The base call comes first because fitting needs an existing column; -1 means that the
        // insertion failed, and both steps are skipped.
        const LRESULT inserted = CListCtrl::WindowProc(message, wParam, lParam);
        if (inserted == 0 && m_headerCheck.GetSafeHwnd()) FitFirstTitleBesideCheckAll(*this, m_headerCheck);
        if (inserted >= 0) FitInsertedColumn(*this, static_cast<int>(inserted), lParam);
        return inserted;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

BOOL CListCtrlEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_MEASUREITEM) {
        reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->itemHeight = static_cast<UINT>(m_rowHeight);
        if (result) *result = TRUE;
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
        const auto it = m_columnSortTypes.find(column);
        // A click on a column without a sort type sorts nothing but is still consumed, so the
        // parent does not handle it.
        if (it != m_columnSortTypes.end()) {
            m_currentSortType = it->second;
            SortByColumn(column);
        }
        if (result) *result = 0;
        return TRUE;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}
