/*
 * Wraps list view and header controls as thin message senders: the rows, columns and texts stay in
 * the control, and the methods pack arguments into WPARAM and LPARAM and cast the answer back. The
 * short InsertItem overloads and SetItemData funnel into fuller versions, where a mask says which
 * arguments count. CListCtrl also embeds the header object that GetHeaderCtrl hands out. Image
 * lists cross the boundary as handles and return through CImageList::FromHandle. Both classes need
 * a bound window before a message is sent.
 */
#pragma once
// CListCtrl and CHeaderCtrl: list views ("SysListView32") and their headers
// over the LVM_ / HDM_ messages. Answers are the control's (indexes, -1).
// Texts are read with a growing buffer, so any length comes back whole.
// An owner-drawn list (LVS_OWNERDRAWFIXED) draws its rows in DrawItem.
//
// Sections: CHeaderCtrl / CListCtrl
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"
#include "platform/ui/commctrl.h"

// ---- CHeaderCtrl -------------------------------------------------------------------------------------
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_HEADERW, nullptr, style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(Send(HDM_GETITEMCOUNT, 0, 0)); }
    // The caller fills item->mask first, since it selects the fields to be read; for text, the
    // buffer and its size must be set too.
    BOOL GetItem(int index, HDITEMW* item) const {
        return static_cast<BOOL>(Send(HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, HDITEMW* item) {
        return static_cast<BOOL>(Send(HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    // An index past the last item appends, so rely on the returned index.
    int InsertItem(int index, HDITEMW* item) {
        return static_cast<int>(Send(HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) { return static_cast<BOOL>(Send(HDM_DELETEITEM, static_cast<WPARAM>(index), 0)); }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return static_cast<BOOL>(Send(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }

private:
    // Keeps the full LRESULT and leaves narrowing to the callers, so handles and other
    // pointer-sized answers survive.
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- CListCtrl -------------------------------------------------------------------------------------------
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTVIEWW, nullptr, style, rect, parent, id);
    }
    // WS_CHILD is added here, so callers may leave it out of style.
    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::CreateEx(exStyle, WC_LISTVIEWW, nullptr, style | WS_CHILD, rect, parent, id);
    }

    // ---- items ----
    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0)); }
    // The row position travels inside the structure as iItem, which is why wParam is 0. A sorting
    // list may place the row elsewhere, so use the answer for later calls on it.
    int InsertItem(const LVITEMW* item) {
        return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // Only LVIF_TEXT is in the mask, so the zeros for state, image and param are placeholders that
    // the control ignores.
    int InsertItem(int index, LPCWSTR text) { return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0); }
    int InsertItem(int index, LPCWSTR text, int image) {
        return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
    }
    int InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM param);
    // Later rows move up by one, so delete several rows from the highest index down.
    BOOL DeleteItem(int index) { return static_cast<BOOL>(Send(LVM_DELETEITEM, static_cast<WPARAM>(index), 0)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(Send(LVM_DELETEALLITEMS, 0, 0)); }
    BOOL GetItem(LVITEMW* item) const {
        return static_cast<BOOL>(Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(const LVITEMW* item) {
        return static_cast<BOOL>(Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, int subItem, UINT mask, LPCWSTR text, int image, UINT state, UINT stateMask, LPARAM param);
    CString GetItemText(int index, int subItem) const;
    int GetItemText(int index, int subItem, LPWSTR buffer, int length) const;
    BOOL SetItemText(int index, int subItem, LPCWSTR text);
    DWORD_PTR GetItemData(int index) const;
    // LVIF_PARAM alone limits the change to the row's data; the null text and zeros leave the rest
    // untouched. Subitem is 0 because the data belongs to the whole row.
    BOOL SetItemData(int index, DWORD_PTR data) { return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, data); }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
    }
    BOOL SetItemState(int index, UINT state, UINT mask);
    // The check box of LVS_EX_CHECKBOXES.
    BOOL GetCheck(int index) const { return ((GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
    // The box is a state image number kept in bits 12 to 15: 2 is checked (0x2000), 1 unchecked
    // (0x1000). GetCheck reverses this: 0x2000 >> 12 is 2, less 1 gives 1, so TRUE. A row without
    // a state image gives 0, which wraps round in unsigned arithmetic and reads as FALSE.
    BOOL SetCheck(int index, BOOL check = TRUE) {
        return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
    BOOL GetSubItemRect(int index, int subItem, int code, CRect& rect) const;
    BOOL EnsureVisible(int index, BOOL partialOk) {
        return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk));
    }
    // Both ends are included. The rows are only marked for repainting, which happens with the next
    // WM_PAINT.
    BOOL RedrawItems(int first, int last) {
        return static_cast<BOOL>(Send(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
    }
    BOOL Update(int index) { return static_cast<BOOL>(Send(LVM_UPDATE, static_cast<WPARAM>(index), 0)); }
    // The search begins after start, so -1 includes the first row.
    int FindItem(LVFINDINFOW* info, int start = -1) const {
        return static_cast<int>(Send(LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info)));
    }
    // The callback compares item data; see PFNLVCOMPARE.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
        // Here data travels in wParam and the callback in lParam. Rows need meaningful item data
        // beforehand, and row indexes saved before the sort may name other rows afterwards.
        return static_cast<BOOL>(Send(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
    }

    // ---- selection and hit tests ----
    int GetNextItem(int index, int flags) const {
        // The row at index is itself skipped: start with -1 and pass each answer back in until -1
        // returns.
        return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(index), flags));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT, 0, 0)); }
    // Walks the selected rows: pos is the row after the next one (null at the end).
    POSITION GetFirstSelectedItemPosition() const;
    // Start pos from GetFirstSelectedItemPosition and stop once it is null.
    int GetNextSelectedItem(POSITION& pos) const;
    int GetSelectionMark() const { return static_cast<int>(Send(LVM_GETSELECTIONMARK, 0, 0)); }
    int SetSelectionMark(int index) { return static_cast<int>(Send(LVM_SETSELECTIONMARK, 0, index)); }
    // The caller sets info->pt in client coordinates; the control writes the flags and row back
    // into the structure.
    int HitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int HitTest(CPoint point, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) {
        return static_cast<int>(Send(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX, 0, 0)); }
    // Counts only fully visible rows in report view: with top index 10 and 20 per page, rows 10 to
    // 29 are in full view.
    int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE, 0, 0)); }
    BOOL Scroll(CSize size) { return static_cast<BOOL>(Send(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }

    // ---- columns ----
    int InsertColumn(int column, const LVCOLUMNW* info) {
        return static_cast<int>(Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
    }
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column) { return static_cast<BOOL>(Send(LVM_DELETECOLUMN, static_cast<WPARAM>(column), 0)); }
    BOOL GetColumn(int column, LVCOLUMNW* info) const {
        return static_cast<BOOL>(Send(LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
    }
    BOOL SetColumn(int column, const LVCOLUMNW* info) {
        return static_cast<BOOL>(Send(LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
    }
    int GetColumnWidth(int column) const {
        return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    }
    // Negative widths such as LVSCW_AUTOSIZE are commands to the control; the signed int widens to
    // LPARAM with its sign intact.
    BOOL SetColumnWidth(int column, int width) {
        return static_cast<BOOL>(Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
    }
    // The list's header (an object of this list, valid while it lives).
    CHeaderCtrl* GetHeaderCtrl() const;

    // ---- look ----
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); }
    // The zero wParam means no mask, so the whole extended style is replaced. Setting only
    // LVS_EX_FULLROWSELECT on a list with LVS_EX_CHECKBOXES drops the check boxes; combine with
    // GetExtendedStyle to add a bit. The answer is the previous style.
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    // Answers the list set before. The control destroys its image lists with itself unless it has
    // LVS_SHAREIMAGELISTS, so a CImageList that still owns the handle needs that style or a
    // Detach.
    CImageList* SetImageList(CImageList* list, int type) {
        return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
            Send(LVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list->GetSafeHandle()))));
    }
    // The result may be a temporary object freed at idle time, so fetch it again instead of
    // storing the pointer.
    CImageList* GetImageList(int type) const {
        return CImageList::FromHandle(
            reinterpret_cast<HIMAGELIST>(Send(LVM_GETIMAGELIST, static_cast<WPARAM>(type), 0)));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(Send(LVM_GETBKCOLOR, 0, 0)); }
    // Colours the area behind the rows; the background directly behind texts is separate, see
    // SetTextBkColor.
    BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(Send(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
    BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(Send(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
    BOOL SetTextBkColor(COLORREF c) { return static_cast<BOOL>(Send(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c))); }

    // LVS_OWNERDRAWFIXED: the parent's WM_DRAWITEM for this list comes here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    // An override in a derived class should pass on what it does not handle, or DrawItem is no
    // longer reached.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
    // Mutable because the const GetHeaderCtrl gives out a non-const pointer; held by value, so
    // that pointer dies with the list.
    mutable CHeaderCtrl header_;
};
