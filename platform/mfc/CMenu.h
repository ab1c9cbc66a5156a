#pragma once
// CMenu: a C++ object over one HMENU. Attach makes the pair permanent (the
// object is found by handle, so an owner-drawn menu class gets its
// WM_DRAWITEM through FromHandlePermanent); FromHandle answers a temporary
// object for a handle nobody attached, kept per thread until DeleteTempMap.
// The destructor destroys an attached menu; Detach first to keep it.
#include "platform/mfc/CString.h"
#include "platform/ui/winuser_menu.h"

class CWnd;

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return this ? m_hMenu : nullptr; }
    operator HMENU() const { return GetSafeHmenu(); }

    // ---- handle maps ----
    static CMenu* FromHandle(HMENU menu);           // permanent, else a temporary object; null for null
    static CMenu* FromHandlePermanent(HMENU menu);  // null when nobody attached it
    static void DeleteTempMap();                    // this thread's temporary objects
    BOOL Attach(HMENU menu);
    HMENU Detach();

    // ---- making and ending ----
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    // From the program's resources.
    BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEW(id)); }
    BOOL LoadMenu(LPCWSTR name) { return Attach(::LoadMenuW(nullptr, name)); }
    BOOL DestroyMenu();

    // ---- items ----
    CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    int GetMenuString(UINT item, LPWSTR text, int maxCount, UINT flags) const {
        return ::GetMenuStringW(m_hMenu, item, text, maxCount, flags);
    }
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL byPos = FALSE) {
        return ::GetMenuItemInfoW(m_hMenu, item, byPos, info);
    }
    BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL byPos = FALSE) {
        return ::SetMenuItemInfoW(m_hMenu, item, byPos, info);
    }
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
        return ::AppendMenuW(m_hMenu, flags, id, text);
    }
    BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
        return ::InsertMenuW(m_hMenu, pos, flags, id, text);
    }
    BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
        return ::ModifyMenuW(m_hMenu, pos, flags, id, text);
    }
    BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
    BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
    UINT CheckMenuItem(UINT item, UINT check) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, check)); }
    UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }

    // ---- showing ----
    // The owner receives the loop's messages and the chosen command.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* ignored = nullptr);
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params);

    // ---- owner-drawn items ----
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    // For a window's WM_DRAWITEM / WM_MEASUREITEM: hands a menu item's
    // message to the attached object of its menu (for measuring, the attached
    // menu holding the item's command). TRUE when one took it.
    static BOOL DispatchOwnerDraw(UINT message, LPARAM lParam);
};
