/*
 * Turns calls on a tree view into messages to the control, which holds the items, their texts and
 * the selection; the class declares no data fields of its own. The short InsertItem forms end in
 * the one that takes a mask, the walking getters in GetNextItem, and SelectItem and
 * SelectDropTarget in Select. The window has to exist, through Create or CreateEx, before the
 * other calls can do anything. A handle got by inserting, walking or hit testing is good only
 * until its item is deleted.
 */
#pragma once
// CTreeCtrl: tree views ("SysTreeView32") over the TVM_ messages. Items are
// HTREEITEM handles; null answers mean none. Texts are read whole.
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"
#include "platform/ui/commctrl.h"

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_TREEVIEWW, nullptr, style, rect, parent, id);
    }
    // Adds WS_CHILD itself, while Create hands the style on as given.
    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::CreateEx(exStyle, WC_TREEVIEWW, nullptr, style | WS_CHILD, rect, parent, id);
    }

    // ---- items ----
    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert) {
        return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // Only TVIF_TEXT is in the mask, so the control ignores the zeros passed for images, state and
    // param.
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
    }
    HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                          after);
    }
    HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM param, HTREEITEM parent, HTREEITEM after);
    BOOL DeleteItem(HTREEITEM item) {
        return static_cast<BOOL>(Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    // TVI_ROOT stands for the whole tree, so this one delete clears it.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    // `code` is a TVE_ value. TVE_COLLAPSE with TVE_COLLAPSERESET also deletes the children, so
    // handles kept to them are dead afterwards.
    BOOL Expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(Send(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // The caller sets hItem and mask first, and for TVIF_TEXT also pszText and cchTextMax; the
    // mask decides which fields are filled in.
    BOOL GetItem(TVITEMW* item) const {
        return static_cast<BOOL>(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(const TVITEMW* item) {
        return static_cast<BOOL>(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCWSTR text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    // This message takes the item in WPARAM and the mask in LPARAM, unlike the neighbouring calls,
    // which put the item in LPARAM.
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    // The check box of TVS_CHECKBOXES.
    BOOL GetCheck(HTREEITEM item) const { return ((GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
    // State image 1 is the empty box and 2 the ticked one. The macro shifts the index left by 12,
    // so ticking stores 0x2000; GetCheck shifts it back to 2, takes off 1 and compares with 1.
    // With no state image, 0 - 1 wraps in UINT and reads as FALSE.
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE) {
        return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
    }
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
    // Looks for a real child item, so a parent that only claims children through cChildren, before
    // they are inserted, answers FALSE.
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    UINT GetCount() const { return static_cast<UINT>(Send(TVM_GETCOUNT, 0, 0)); }

    // ---- walking ----
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // The first top-level item; further ones are reached with GetNextSiblingItem.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }

    // ---- selection and hit tests ----
    BOOL Select(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(Send(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    // Draws the item as a drop target without moving the selection; null takes the highlight away.
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    BOOL EnsureVisible(HTREEITEM item) {
        return static_cast<BOOL>(Send(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The caller fills in info->pt in client coordinates; the control writes flags and hItem back.
    HTREEITEM HitTest(TVHITTESTINFO* info) const {
        return reinterpret_cast<HTREEITEM>(Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    BOOL SortChildren(HTREEITEM item) {
        return static_cast<BOOL>(Send(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The callback gets the lParam values of two items, not their handles, so item data must be
    // set before sorting.
    BOOL SortChildrenCB(const TVSORTCB* sort) {
        return static_cast<BOOL>(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(sort)));
    }

    // ---- look ----
    CImageList* SetImageList(CImageList* list, int type) {
        // The control answers with the handle of the list used before, and that is what the caller
        // gets back.
        return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
            Send(TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list->GetSafeHandle()))));
    }
    CImageList* GetImageList(int type) const {
        return CImageList::FromHandle(
            reinterpret_cast<HIMAGELIST>(Send(TVM_GETIMAGELIST, static_cast<WPARAM>(type), 0)));
    }
    COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(Send(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
    COLORREF SetTextColor(COLORREF c) {
        return static_cast<COLORREF>(Send(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c)));
    }
    // Returns the previous height; -1 goes back to the default height.
    SHORT SetItemHeight(SHORT height) {
        return static_cast<SHORT>(Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height), 0));
    }
    SHORT GetItemHeight() const { return static_cast<SHORT>(Send(TVM_GETITEMHEIGHT, 0, 0)); }
    UINT GetIndent() const { return static_cast<UINT>(Send(TVM_GETINDENT, 0, 0)); }
    void SetIndent(UINT indent) { Send(TVM_SETINDENT, indent, 0); }

private:
    // SendMessageW returns only after the control has handled the message, so pointers to the
    // caller's local structures stay valid throughout.
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};
