/*
 * Ties menu handles to CMenu objects through two maps. Attach enters an object in a process-wide
 * map behind a lock, and Detach or the destructor takes it out; FromHandle looks there first and
 * otherwise makes a temporary wrapper for the calling thread. DispatchOwnerDraw uses the
 * process-wide map to find the object that should draw or measure an item, so only attached menus
 * get those calls.
 */
#include "platform/mfc/CMenu.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/mfc/CWnd.h"
#include "platform/mfc/src/temp_map.h"

namespace {

std::mutex g_permanentLock;
std::unordered_map<HMENU, CMenu*>& Permanent() {
    // The map is never deleted, so a menu destroyed during program exit can still look itself up.
    static auto* map = new std::unordered_map<HMENU, CMenu*>;
    return *map;
}

// The handle is cleared so that a temporary's destructor does not destroy a menu it only refers
// to.
thread_local kdx::mfc::TempMap<HMENU, CMenu> t_temp([](CMenu& m) { m.m_hMenu = nullptr; },
                                                    [](HMENU h) { return IsMenu(h) != FALSE; });

void Forget(HMENU menu, CMenu* object) {
    std::lock_guard lk(g_permanentLock);
    auto it = Permanent().find(menu);
    // The entry goes only if it still names this object; another object attached later to the same
    // handle keeps its place.
    if (it != Permanent().end() && it->second == object) Permanent().erase(it);
}

}  // namespace

CMenu::~CMenu() {
    if (m_hMenu) {
        HMENU menu = m_hMenu;
        // The entry is removed while the handle is still valid, so no lookup can find this object
        // under a dead or reused handle.
        Forget(menu, this);
        ::DestroyMenu(menu);
    }
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
    std::lock_guard lk(g_permanentLock);
    auto it = Permanent().find(menu);
    return it == Permanent().end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    if (CMenu* p = FromHandlePermanent(menu)) return p;
    if (CMenu* temp = t_temp.Find(menu)) return temp;
    auto object = std::make_unique<CMenu>();
    object->m_hMenu = menu;
    return t_temp.Add(menu, std::move(object));
}

void CMenu::DeleteTempMap() { t_temp.Clear(); }

BOOL CMenu::Attach(HMENU menu) {
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    std::lock_guard lk(g_permanentLock);
    // Attaching a second object to the same handle replaces the first one's entry.
    Permanent()[menu] = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    if (menu) Forget(menu, this);
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // The first call only measures. For "Open" it gives 4, the buffer gets 5 characters to hold
    // the terminator, and the resize below cuts back to the 4 copied.
    const int n = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    std::wstring s(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    const int copied = ::GetMenuStringW(m_hMenu, item, s.data(), static_cast<int>(s.size()), flags);
    s.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    text = CString(std::move(s));
    return copied;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* ignored) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, ignored);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params) {
    return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr, params);
}

BOOL CMenu::DispatchOwnerDraw(UINT message, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        if (!dis || dis->CtlType != ODT_MENU) return FALSE;
        // A draw message carries the menu handle in hwndItem, so one lookup is enough.
        CMenu* menu = FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem));
        if (!menu) return FALSE;
        menu->DrawItem(dis);
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
        if (!mis || mis->CtlType != ODT_MENU) return FALSE;
        // A measure message has only the item id, so the attached menus are searched and the first
        // one holding that id answers.
        std::vector<CMenu*> menus;
        {
            // Pointers are copied out and the lock released before MeasureItem runs: the mutex is
            // not recursive, and an override calling FromHandle or Attach would block on it.
            std::lock_guard lk(g_permanentLock);
            for (auto& [h, m] : Permanent()) menus.push_back(m);
        }
        for (CMenu* m : menus) {
            const int n = ::GetMenuItemCount(m->m_hMenu);
            // Items that open a submenu have no command id of their own and are passed over.
            for (int i = 0; i < n; ++i)
                if (!::GetSubMenu(m->m_hMenu, i) && ::GetMenuItemID(m->m_hMenu, i) == mis->itemID) {
                    m->MeasureItem(mis);
                    return TRUE;
                }
        }
    }
    return FALSE;
}
