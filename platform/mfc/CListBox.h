/*
 * Turns list box operations into window messages for the control behind m_hWnd; the entries live
 * in the control, and the class adds no data members. Calls with int answers share the private
 * Send, while GetItemData sends on its own to keep a pointer-sized answer. A window must be bound
 * first, for example by Create. Owner-draw messages travel the other way, from the parent through
 * OnChildNotify to the virtual DrawItem and MeasureItem.
 */
#pragma once
// CListBox: list boxes, over the LB_ messages. Answers are the control's:
// indexes, or LB_ERR / LB_ERRSPACE.
#include "platform/mfc/CWnd.h"

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    // A "ListBox" child with the LBS_* style, bound to this object.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTBOXW, L"", style, rect, parent, id);
    }
    // With LBS_SORT the entry lands at its sorted place, so use the returned index, not the old
    // count, for a following SetItemData.
    int AddString(LPCWSTR text) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    int InsertString(int index, LPCWSTR text) {
        return Send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    }
    int DeleteString(UINT index) { return Send(LB_DELETESTRING, index, 0); }
    void ResetContent() { Send(LB_RESETCONTENT, 0, 0); }
    int GetCount() const { return Send(LB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return Send(LB_GETCURSEL, 0, 0); }
    // Index -1 clears the selection, and the answer is then LB_ERR although nothing failed.
    int SetCurSel(int index) { return Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    // The entry's text (empty for an index out of range).
    void GetText(int index, CString& text) const;
    int GetTextLen(int index) const { return Send(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0); }
    int SetItemData(int index, DWORD_PTR data) {
        return Send(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    }
    // Bypasses Send, whose cast to int would cut the upper half off a 64-bit pointer. LB_ERR comes
    // back as all bits set, the same as a stored -1.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(::SendMessageW(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    // Matches by prefix, beginning after startAfter and wrapping round; -1 searches from the top.
    int FindString(int startAfter, LPCWSTR text) const {
        return Send(LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return Send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
    }
    int SelectString(int startAfter, LPCWSTR text) {
        return Send(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
    }
    int GetItemHeight(int index) const { return Send(LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0); }
    int SetItemHeight(int index, UINT height) { return Send(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), height); }
    int GetTopIndex() const { return Send(LB_GETTOPINDEX, 0, 0); }
    int SetTopIndex(int index) { return Send(LB_SETTOPINDEX, static_cast<WPARAM>(index), 0); }
    // Multiple-selection list boxes.
    int GetSel(int index) const { return Send(LB_GETSEL, static_cast<WPARAM>(index), 0); }
    // The arguments swap places here: the flag travels in wParam and the index in lParam. Index -1
    // applies to every entry.
    int SetSel(int index, BOOL select = TRUE) { return Send(LB_SETSEL, static_cast<WPARAM>(select), index); }
    int GetSelCount() const { return Send(LB_GETSELCOUNT, 0, 0); }

    // Owner-drawn lists: the parent's WM_DRAWITEM / WM_MEASUREITEM for this list come here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    int Send(UINT message, WPARAM wParam, LPARAM lParam) const {
        return static_cast<int>(::SendMessageW(m_hWnd, message, wParam, lParam));
    }
};
