#pragma once
// The small common controls: CTabCtrl ("SysTabControl32"), CDateTimeCtrl
// ("SysDateTimePick32", read and set as COleDateTime, CTime or SYSTEMTIME),
// CIPAddressCtrl ("SysIPAddress32") and CToolTipCtrl ("tooltips_class32"),
// over their messages; DDX_DateTimeCtrl moves a picker's value.
//
// Sections: CTabCtrl / CDateTimeCtrl / CIPAddressCtrl / CToolTipCtrl / DDX
#include "platform/mfc/CImageList.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CTime.h"
#include "platform/mfc/CWnd.h"
#include "platform/ui/commctrl.h"

class CDataExchange;

// ---- CTabCtrl ---------------------------------------------------------------------------------------
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_TABCONTROLW, nullptr, style, rect, parent, id);
    }
    LONG InsertItem(int index, const TCITEMW* item) {
        return static_cast<LONG>(Send(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    LONG InsertItem(int index, LPCWSTR text, int image = -1);
    BOOL DeleteItem(int index) { return static_cast<BOOL>(Send(TCM_DELETEITEM, static_cast<WPARAM>(index), 0)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(Send(TCM_DELETEALLITEMS, 0, 0)); }
    int GetItemCount() const { return static_cast<int>(Send(TCM_GETITEMCOUNT, 0, 0)); }
    BOOL GetItem(int index, TCITEMW* item) const {
        return static_cast<BOOL>(Send(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, const TCITEMW* item) {
        return static_cast<BOOL>(Send(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    int GetCurSel() const { return static_cast<int>(Send(TCM_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return static_cast<int>(Send(TCM_SETCURSEL, static_cast<WPARAM>(index), 0)); }
    int GetCurFocus() const { return static_cast<int>(Send(TCM_GETCURFOCUS, 0, 0)); }
    void SetCurFocus(int index) { Send(TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0); }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return static_cast<BOOL>(Send(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // larger TRUE: the window rectangle for a display rectangle; FALSE the reverse.
    void AdjustRect(BOOL larger, LPRECT rect) {
        Send(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
    }
    int HitTest(TCHITTESTINFO* info) const {
        return static_cast<int>(Send(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int GetRowCount() const { return static_cast<int>(Send(TCM_GETROWCOUNT, 0, 0)); }
    CImageList* SetImageList(CImageList* list) {
        return CImageList::FromHandle(
            reinterpret_cast<HIMAGELIST>(Send(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list->GetSafeHandle()))));
    }

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- CDateTimeCtrl ------------------------------------------------------------------------------------
class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(DATETIMEPICK_CLASSW, nullptr, style, rect, parent, id);
    }
    // GDT_VALID, GDT_NONE (DTS_SHOWNONE, unchecked) or GDT_ERROR.
    DWORD GetTime(SYSTEMTIME* time) const {
        return static_cast<DWORD>(Send(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
    }
    // A null picker (GDT_NONE) gives a null value; FALSE on an error.
    BOOL GetTime(COleDateTime& time) const;
    DWORD GetTime(CTime& time) const;
    BOOL SetTime(const SYSTEMTIME* time) {
        return static_cast<BOOL>(Send(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
    }
    // A null value unchecks a DTS_SHOWNONE picker; an invalid one is refused.
    BOOL SetTime(const COleDateTime& time);
    BOOL SetTime(const CTime* time);
    BOOL SetFormat(LPCWSTR format) {
        return static_cast<BOOL>(Send(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format)));
    }
    // GDTR_MIN / GDTR_MAX bits of the limits that are set.
    DWORD GetRange(SYSTEMTIME limits[2]) const {
        return static_cast<DWORD>(Send(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(limits)));
    }
    BOOL SetRange(DWORD which, const SYSTEMTIME limits[2]) {
        return static_cast<BOOL>(Send(DTM_SETRANGE, which, reinterpret_cast<LPARAM>(limits)));
    }

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- CIPAddressCtrl ------------------------------------------------------------------------------------
class CIPAddressCtrl : public CWnd {
    DECLARE_DYNAMIC(CIPAddressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_IPADDRESSW, nullptr, style, rect, parent, id);
    }
    // The number of fields that are not blank.
    int GetAddress(DWORD& address) const {
        return static_cast<int>(Send(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    }
    int GetAddress(BYTE& b0, BYTE& b1, BYTE& b2, BYTE& b3) const;
    void SetAddress(DWORD address) { Send(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
    void SetAddress(BYTE b0, BYTE b1, BYTE b2, BYTE b3) { Send(IPM_SETADDRESS, 0, MAKEIPADDRESS(b0, b1, b2, b3)); }
    void ClearAddress() { Send(IPM_CLEARADDRESS, 0, 0); }
    BOOL IsBlank() const { return static_cast<BOOL>(Send(IPM_ISBLANK, 0, 0)); }
    void SetFieldFocus(WORD field) { Send(IPM_SETFOCUS, field, 0); }
    void SetFieldRange(int field, BYTE low, BYTE high) {
        Send(IPM_SETRANGE, static_cast<WPARAM>(field), MAKEIPRANGE(low, high));
    }

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- CToolTipCtrl ---------------------------------------------------------------------------------------
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    // A topmost tip window owned by `parent`'s top-level window.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool: the whole window (rect null, toolId 0) or a rectangle of it.
    BOOL AddTool(CWnd* wnd, LPCWSTR text = LPSTR_TEXTCALLBACKW, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
    void UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR toolId = 0);
    void SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect);
    void Activate(BOOL activate) { Send(TTM_ACTIVATE, static_cast<WPARAM>(activate), 0); }
    // Hands a mouse message to the tip so it can show and hide.
    void RelayEvent(MSG* msg) { Send(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    int GetToolCount() const { return static_cast<int>(Send(TTM_GETTOOLCOUNT, 0, 0)); }
    void SetDelayTime(UINT ms) { Send(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(ms)); }
    void SetDelayTime(DWORD which, int ms) { Send(TTM_SETDELAYTIME, which, ms); }
    int SetMaxTipWidth(int width) { return static_cast<int>(Send(TTM_SETMAXTIPWIDTH, 0, width)); }
    void SetTipBkColor(COLORREF c) { Send(TTM_SETTIPBKCOLOR, c, 0); }
    void SetTipTextColor(COLORREF c) { Send(TTM_SETTIPTEXTCOLOR, c, 0); }
    void Pop() { Send(TTM_POP, 0, 0); }
    void Update() { Send(TTM_UPDATE, 0, 0); }

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- DDX ----------------------------------------------------------------------------------------------
// The picker's value and the member, either way (a refused value fails the exchange).
void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value);
void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value);
