/*
 * Sorts a list view by a clicked column, stripes its rows and frees their sort items. A header
 * click leads through OnChildNotify to SortByColumn, which copies the column's cells into the
 * rows' CSortItem objects and lets the static comparators order them. The direction is shared by
 * the views of the process, so a sort in one changes what the next click does in another. The
 * check-all box lives inside the header window and is placed again when the first column is
 * inserted or the view is resized.
 */
#include "manager/controls/ListViewEx.h"

#include <algorithm>

#include "manager/controls/ControlMessages.h"
#include "manager/controls/src/ListSort.h"

IMPLEMENT_DYNCREATE(CListViewEx, CListView)

using namespace kdx::manager;

namespace {

// Row colours: selected, odd and even rows.
constexpr COLORREF kSelectedRow = 0xFFE6C6;
// Odd and even go by the zero-based row index, so the top row takes the even colour.
constexpr COLORREF kOddRow = 0xFFFFFF;
constexpr COLORREF kEvenRow = 0xFEF3ED;

// Empty text passes as digits; a sign, a point or a blank does not, so -5 and 1.5 are compared as
// text.
bool DigitsOnly(const wchar_t* s) {
    for (; *s; ++s)
        if (*s < L'0' || *s > L'9') return false;
    return true;
}

int CompareViewRows(LPARAM a, LPARAM b, bool ascending) {
    const auto* ia = reinterpret_cast<const CListViewEx::CSortItem*>(a);
    const auto* ib = reinterpret_cast<const CListViewEx::CSortItem*>(b);
    if (!ia || !ib) return 0;
    const wchar_t* ta = ia->m_text;
    const wchar_t* tb = ib->m_text;
    // The rule is chosen for each pair, not for the column: 9 and 10 compare as numbers, 9 and 10a
    // as text.
    if (DigitsOnly(ta) && DigitsOnly(tb)) {
        const int na = LeadingInt(ta), nb = LeadingInt(tb);
        return ascending ? (na > nb ? 1 : 0) : (na < nb ? 1 : 0);
    }
    // Descending order comes from swapping the two operands.
    return ascending ? CompareOrdinal(ta, tb) : CompareOrdinal(tb, ta);
}

}  // namespace

bool& CListViewEx::NextAscending() {
    // Starts true, so the first sort in the process ascends, in whichever view it happens.
    static bool next = true;
    return next;
}

BOOL CListViewEx::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         CCreateContext* context) {
    // The window must exist before the styles below can be set, as both act on its handle.
    if (!CListView::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
    ModifyStyle(0, LVS_REPORT);
    GetListCtrl().SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    return TRUE;
}

BOOL CListViewEx::CreateHeaderCheck() {
    CHeaderCtrl* header = GetListCtrl().GetHeaderCtrl();
    if (!header || !header->GetSafeHwnd()) return FALSE;
    // The box is made once; a repeated call just places it and fits the heading again.
    if (!m_headerCheck.GetSafeHwnd() &&
        !m_headerCheck.Create(L"", 0x50000002, CRect(0, 0, 0, 0), header, IDC_LIST_HEADER_CHECK))
        return FALSE;
    PlaceHeaderCheck();
    FitFirstTitleBesideCheckAll(GetListCtrl(), m_headerCheck);
    return TRUE;
}

void CListViewEx::PlaceHeaderCheck() {
    CHeaderCtrl* header = GetListCtrl().GetHeaderCtrl();
    CRect item;
    // Without a first column there is no cell to measure, so a cell 22 high is assumed: the box
    // then sits at left 4 and top (22 - 18) / 2 = 2.
    if (!header->GetItemRect(0, &item)) item.SetRect(0, 0, 0, 22);
    m_headerCheck.MoveWindow(item.left + 4, item.top + (item.Height() - 18) / 2, 18, 18);
}

void CListViewEx::SortByColumn(int column) {
    if (column < 0) return;
    CListCtrl& list = GetListCtrl();
    const int count = list.GetItemCount();
    // Rows with null item data are passed over here, and the comparators treat them as equal to
    // their neighbours.
    for (int i = 0; i < count; ++i)
        if (auto* item = reinterpret_cast<CSortItem*>(list.GetItemData(i))) item->m_text = list.GetItemText(i, column);
    // A reference, so the inversion below changes the shared flag itself. The arrow and the local
    // copy must be taken before that, or they would show the direction of the following sort.
    bool& next = NextAscending();
    SetHeaderSortArrow(list.GetHeaderCtrl(), column, next);
    Invalidate();
    const bool ascending = next;
    next = !next;
    list.SortItems(ascending ? &CompareAscending : &CompareDescending, reinterpret_cast<DWORD_PTR>(this));
}

int CALLBACK CListViewEx::CompareAscending(LPARAM a, LPARAM b, LPARAM) { return CompareViewRows(a, b, true); }
int CALLBACK CListViewEx::CompareDescending(LPARAM a, LPARAM b, LPARAM) { return CompareViewRows(a, b, false); }

BOOL CListViewEx::PreTranslateMessage(MSG* msg) {
    // The button's own window receives this release, so the view has to pick it up before it is
    // dispatched.
    if (msg->message == WM_LBUTTONUP && m_headerCheck.GetSafeHwnd() && msg->hwnd == m_headerCheck.m_hWnd)
        ApplyCheckAll(GetListCtrl(), m_headerCheck, m_checkAllState);
    return CListView::PreTranslateMessage(msg);
}

LRESULT CListViewEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) SyncCheckAll(GetListCtrl(), m_headerCheck, m_checkAllState);
    if (message == LVM_INSERTCOLUMNW) {
        const LRESULT inserted = CListView::WindowProc(message, wParam, lParam);
        // A new first column changes the cell the box sits in, so the box is placed before the
        // heading is fitted beside it.
        if (inserted == 0 && m_headerCheck.GetSafeHwnd()) {
            PlaceHeaderCheck();
            FitFirstTitleBesideCheckAll(GetListCtrl(), m_headerCheck);
        }
        if (inserted >= 0) FitInsertedColumn(GetListCtrl(), static_cast<int>(inserted), lParam);
        return inserted;
    }
    if (message == WM_SIZE && m_headerCheck.GetSafeHwnd()) {
        // The base handles the new size first, so that the box is placed by the header's new
        // layout.
        const LRESULT r = CListView::WindowProc(message, wParam, lParam);
        PlaceHeaderCheck();
        return r;
    }
    return CListView::WindowProc(message, wParam, lParam);
}

BOOL CListViewEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY) return CListView::OnChildNotify(message, wParam, lParam, result);
    const auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    switch (hdr->code) {
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
        // Clicks on excluded columns are consumed without sorting.
        if (std::find(m_excludedColumns.begin(), m_excludedColumns.end(), column) == m_excludedColumns.end())
            SortByColumn(column);
        if (result) *result = 0;
        return TRUE;
    }
    case LVN_DELETEITEM: {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The row owns its item, so it must come from new and must not be shared between rows. The
        // virtual destructor lets a derived item be deleted through this type.
        delete reinterpret_cast<CSortItem*>(nm->lParam);
        // Clears the pointer while the row still exists, so that a later look at its data finds
        // null.
        GetListCtrl().SetItemData(nm->iItem, 0);
        if (result) *result = 0;
        return TRUE;
    }
    case NM_CUSTOMDRAW: {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        // The answer to the first stage asks for a notice per row; without it the item stage below
        // would not arrive and the rows would keep their default colours.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *result = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            const int row = static_cast<int>(cd->nmcd.dwItemSpec);
            // Selection is read from the list and wins over the stripes.
            if (GetListCtrl().GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
                cd->clrTextBk = kSelectedRow;
            else
                cd->clrTextBk = (row % 2) ? kOddRow : kEvenRow;
            *result = CDRF_NOTIFYPOSTPAINT;
        } else {
            *result = CDRF_DODEFAULT;
        }
        return TRUE;
    }
    default: return CListView::OnChildNotify(message, wParam, lParam, result);
    }
}
