// Menu objects: a process-wide table of menus, each a list of items, behind
// one lock, so that menus can be built on one thread and tracked on another.
//
// Sections: the table / finding items / objects / queries / item info /
//           changes / check and default marks / window menus
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/ui/src/menus/menu_internal.h"

namespace kdx::ui::menus {
namespace {

// Sub-menus may be nested (or, by mistake, looped); searches stop this deep.
constexpr int kMaxDepth = 32;
// The cap on one menu's list, checked in AppendParsed and InsertLocked before an item goes in. The
// item that would be number 4097 is refused.
constexpr size_t kMaxItems = 4096;

// A menu owns its items, but an item refers to its sub-menu by handle. The sub-menu is a table
// entry of its own and can be destroyed separately, so code that follows item.sub must look the
// handle up again and allow for its absence.
struct Menu {
    bool popup = false;
    std::vector<Item> items;
};

// mu guards every field here and the menus reached through them. It is a plain std::mutex, so a
// thread that holds it must not call the public menu functions that lock it again. The helpers
// above the API take no lock and expect the caller to hold it.
struct Table {
    std::mutex mu;
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    // Each new menu takes this value and moves it on by 4: the first handle is 0x6D0000, the
    // second 0x6D0004. Because no handle comes back, a stale one fails its lookup and cannot reach
    // a newer menu.
    uintptr_t next = 0x6D0000;  // never reused while the process lives
    std::unordered_map<HWND, HMENU> windowMenus;
    std::unordered_map<HWND, HMENU> systemMenus;  // each window's own copy
    // Null until SetMenu or GetSystemMenu first records a menu for a window; later calls see it
    // set and do not install the hook again. Read and written under mu.
    HHOOK destroyHook = nullptr;
};

Table& T() {
    static auto* t = new Table;  // outlives every static that might destroy a menu
    return *t;
}

// The pointer is good while the lock is held and the menu stays in the table. Adding other menus
// does not move it, since the map holds each Menu through a unique_ptr. Sets no error code;
// FindOrFail does.
Menu* FindLocked(HMENU h) {
    auto it = T().menus.find(h);
    return it == T().menus.end() ? nullptr : it->second.get();
}

Menu* FindOrFail(HMENU h) {
    Menu* m = FindLocked(h);
    if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

HMENU NewLocked(bool popup) {
    auto h = reinterpret_cast<HMENU>(T().next);
    T().next += 4;
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    T().menus.emplace(h, std::move(m));
    return h;
}

// Takes the menu out of the table before visiting its sub-menus, so a loop that leads back here
// finds the handle gone and stops. The local unique_ptr keeps the item list alive during the
// recursion. Items elsewhere that name a destroyed menu keep their handle, and lookups through it
// find nothing.
void DestroyLocked(HMENU h, int depth) {
    auto it = T().menus.find(h);
    if (it == T().menus.end() || depth > kMaxDepth) return;
    std::unique_ptr<Menu> m = std::move(it->second);
    T().menus.erase(it);
    for (const Item& item : m->items)
        if (item.sub) DestroyLocked(item.sub, depth + 1);
}

// ---- finding items --------------------------------------------------------------------------------
struct Where {
    Menu* menu = nullptr;
    HMENU handle = nullptr;
    size_t pos = 0;
};

// Depth-first search in item order. The Where it fills names the menu that really holds the item,
// which may be nested below h, so callers must work on out->menu and not on the menu they were
// given.
bool FindByCommand(HMENU h, UINT id, int depth, Where* out) {
    Menu* m = FindLocked(h);
    if (!m || depth > kMaxDepth) return false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& item = m->items[i];
        if (item.sub) {
            // The inside of a sub-menu is tried before the item that opens it. If a popup item has
            // id 5 and its sub-menu also holds a command 5, the inner command is found; the popup
            // item answers when nothing inside matches.
            if (FindByCommand(item.sub, id, depth + 1, out)) return true;
            if (item.id != id) continue;
        } else if (item.id != id || item.Separator()) {
            continue;
        }
        *out = Where{m, h, i};
        return true;
    }
    return false;
}

// The item `item` names under `flags` (MF_BYPOSITION or MF_BYCOMMAND).
bool Locate(HMENU h, UINT item, UINT flags, Where* out) {
    // MF_BYCOMMAND is zero, so a missing MF_BYPOSITION bit means a search by command. A position
    // counts within this menu alone, while a command is also looked for in its sub-menus.
    if (flags & MF_BYPOSITION) {
        Menu* m = FindLocked(h);
        if (!m || item >= m->items.size()) return false;
        *out = Where{m, h, item};
        return true;
    }
    return FindByCommand(h, item, 0, out);
}

bool LocateOrFail(HMENU h, UINT item, UINT flags, Where* out) {
    // Looking the menu up first keeps the two errors apart: an unknown handle reports
    // ERROR_INVALID_MENU_HANDLE, and a known menu without such an item reports
    // ERROR_MENU_ITEM_NOT_FOUND.
    if (!FindOrFail(h)) return false;
    if (Locate(h, item, flags, out)) return true;
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
}

// A menu may not hold itself or one of the menus that hold it.
bool Contains(HMENU outer, HMENU inner, int depth) {
    // Equal handles count as containing, which is what refuses a menu as its own sub-menu. The
    // depth limit below ends the walk if the menus already form a loop.
    if (outer == inner) return true;
    Menu* m = FindLocked(outer);
    if (!m || depth > kMaxDepth) return false;
    for (const Item& item : m->items)
        if (item.sub && Contains(item.sub, inner, depth + 1)) return true;
    return false;
}

// An item as InsertMenuW/ModifyMenuW describe it.
bool ItemFromFlags(UINT flags, UINT_PTR idNew, LPCWSTR newItem, Item* out) {
    Item item;
    // The MF_ state flags share their values with the MFS_ bits, so they are stored without
    // translation. The same holds for the type flags on the next line.
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    item.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
    // With MF_POPUP the id argument carries the sub-menu's handle. The handle must be in the table
    // already, and on failure `out` is left as it was.
    if (flags & MF_POPUP) {
        item.sub = reinterpret_cast<HMENU>(idNew);
        if (!FindLocked(item.sub)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
    }
    // For a popup item this keeps the low 32 bits of the handle as its id, so the item can still
    // be named by command.
    item.id = static_cast<UINT>(idNew);
    // The kinds are tested in a fixed order, separator, owner-drawn, bitmap, then text, and the
    // first match decides how newItem is read. For owner-drawn and bitmap items it is a plain
    // value or a handle and must not be read as a string.
    if (flags & MF_SEPARATOR) {
        item.type |= MFT_SEPARATOR;
        item.id = 0;
    } else if (flags & MF_OWNERDRAW) {
        item.type |= MFT_OWNERDRAW;
        item.data = reinterpret_cast<ULONG_PTR>(newItem);
    } else if (flags & MF_BITMAP) {
        item.type |= MFT_BITMAP;
        item.bitmap = reinterpret_cast<HBITMAP>(const_cast<wchar_t*>(newItem));
    } else if (newItem) {
        item.text = newItem;
    }
    *out = std::move(item);
    return true;
}

// Packs state and type into one value as GetMenuState returns it. For a popup item the low byte
// keeps the flags and the next byte holds the item count, capped at 255. A checked popup with 3
// items gives 0x08 | 0x10 | 0x300 = 0x318; flags above the low byte, such as MF_DEFAULT, give way
// to the count.
UINT StateFlags(const Item& item) {
    UINT f = item.state | (item.type & ~MFT_RADIOCHECK & ~MFT_RIGHTORDER);
    if (item.sub) {
        f |= MF_POPUP;
        Menu* sub = FindLocked(item.sub);
        const size_t n = sub ? std::min<size_t>(sub->items.size(), 0xFF) : 0;
        f = (f & 0xFF) | static_cast<UINT>(n << 8);
    }
    return f;
}

// Copies text into a buffer of `room` characters; answers the count copied.
UINT CopyText(const std::wstring& text, LPWSTR buffer, UINT room) {
    if (!buffer || room == 0) return 0;
    // One place is kept for the terminator: "Close" into a room of 4 stores "Clo" and answers 3. A
    // room of 0 has returned above, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>(text.size(), room - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return static_cast<UINT>(n);
}

LRESULT CALLBACK DestroyHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace

// The copy lets the caller draw or track without holding the lock while another thread changes the
// menu. It is one level deep: sub-menus appear as handles and need a Snapshot of their own. On
// failure `items` is untouched.
bool Snapshot(HMENU menu, std::vector<Item>* items) {
    std::lock_guard lk(T().mu);
    Menu* m = FindLocked(menu);
    if (!m) return false;
    *items = m->items;
    return true;
}

void SetHilite(HMENU menu, int pos) {
    std::lock_guard lk(T().mu);
    Menu* m = FindLocked(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
        // Comparing as int lets -1 match no index, so the loop then clears the highlight from all
        // items.
        if (static_cast<int>(i) == pos)
            m->items[i].state |= MFS_HILITE;
        else
            m->items[i].state &= ~MFS_HILITE;
    }
}

// Appends an item for the template readers (menu_templates.cpp).
bool AppendParsed(HMENU menu, Item item) {
    // Fails without setting an error code, and the item passed in is dropped. item.sub is stored
    // as given, with no lookup.
    std::lock_guard lk(T().mu);
    Menu* m = FindLocked(menu);
    if (!m || m->items.size() >= kMaxItems) return false;
    m->items.push_back(std::move(item));
    return true;
}

namespace {
// Runs as a CBT hook and, when a window is being destroyed, destroys the menu set on it and its
// system menu copy. Each path passes the call on to the next hook.
LRESULT CALLBACK DestroyHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_DESTROYWND) {
        // Handles are collected here under the lock and destroyed after it is released, because
        // DestroyMenu takes the same lock and would deadlock. Slot 0 is for the window's menu,
        // slot 1 for its system menu.
        HMENU gone[2] = {nullptr, nullptr};
        HHOOK self;
        {
            std::lock_guard lk(T().mu);
            self = T().destroyHook;
            int i = 0;
            for (auto* menus : {&T().windowMenus, &T().systemMenus}) {
                auto it = menus->find(reinterpret_cast<HWND>(wParam));
                if (it != menus->end()) {
                    gone[i] = it->second;
                    menus->erase(it);
                }
                ++i;
            }
        }
        for (HMENU menu : gone)
            if (menu) DestroyMenu(menu);
        return CallNextHookEx(self, code, wParam, lParam);
    }
    HHOOK self;
    {
        std::lock_guard lk(T().mu);
        self = T().destroyHook;
    }
    return CallNextHookEx(self, code, wParam, lParam);
}
}  // namespace

}  // namespace kdx::ui::menus

using namespace kdx::ui::menus;

// ---- objects ---------------------------------------------------------------------------------------
HMENU CreateMenu() {
    std::lock_guard lk(T().mu);
    return NewLocked(false);
}

HMENU CreatePopupMenu() {
    std::lock_guard lk(T().mu);
    return NewLocked(true);
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lk(T().mu);
    if (!FindOrFail(menu)) return FALSE;
    DestroyLocked(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lk(T().mu);
    return FindLocked(menu) ? TRUE : FALSE;
}

// ---- queries -------------------------------------------------------------------------------------------
HMENU GetSubMenu(HMENU menu, int pos) {
    std::lock_guard lk(T().mu);
    Menu* m = FindLocked(menu);
    // Failure here answers null without an error code, the same answer as for an item that has no
    // sub-menu.
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    return m->items[pos].sub;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lk(T().mu);
    Menu* m = FindOrFail(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    std::lock_guard lk(T().mu);
    Menu* m = FindLocked(menu);
    // An item that opens a sub-menu also answers -1, although it has a stored id; callers use this
    // to tell popup items from commands.
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size() || m->items[pos].sub) return static_cast<UINT>(-1);
    return m->items[pos].id;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, item, flags, &w)) return 0;
    const Item& it = w.menu->items[w.pos];
    // Separators and bitmap items have no text to give, so the buffer is made an empty string and
    // not left with its old contents.
    if (it.type & (MFT_SEPARATOR | MFT_BITMAP)) {
        if (buffer && maxCount > 0) buffer[0] = L'\0';
        return 0;
    }
    // A null buffer asks for the length, which does not count the terminator. For "Open" it is 4,
    // so a buffer of 5 is needed to get the whole text.
    if (!buffer) return static_cast<int>(it.text.size());
    return static_cast<int>(CopyText(it.text, buffer, maxCount > 0 ? static_cast<UINT>(maxCount) : 0));
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, item, flags, &w)) return static_cast<UINT>(-1);
    return StateFlags(w.menu->items[w.pos]);
}

// ---- item info ---------------------------------------------------------------------------------------------
namespace {
// The original's structure without hbmpItem is accepted too.
bool ValidInfoSize(UINT cb) { return cb == sizeof(MENUITEMINFOW) || cb == offsetof(MENUITEMINFOW, hbmpItem); }

// Copies the fields that fMask selects and leaves the others alone, so it serves both to fill a
// fresh Item and to change an existing one. It checks nothing: sub-menu handles are tested by
// SubMenuAcceptable before it or by InsertLocked after it.
void ApplyInfo(Item& item, const MENUITEMINFOW& mii) {
    // The shorter accepted structure ends before hbmpItem, so that field may be read only when
    // cbSize covers it.
    const bool hasBitmapField = mii.cbSize >= sizeof(MENUITEMINFOW);
    // MIIM_TYPE replaces the type and gives dwTypeData its meaning: a bitmap handle for
    // MFT_BITMAP, otherwise a string, or nothing for separators and owner-drawn items.
    if (mii.fMask & MIIM_TYPE) {
        item.type = mii.fType;
        if (mii.fType & MFT_BITMAP) {
            item.bitmap = reinterpret_cast<HBITMAP>(mii.dwTypeData);
        } else if (!(mii.fType & (MFT_SEPARATOR | MFT_OWNERDRAW))) {
            item.text = mii.dwTypeData ? mii.dwTypeData : L"";
        }
    }
    // MIIM_FTYPE cannot turn an item into a bitmap item or back: the old MFT_BITMAP bit is kept
    // and the incoming one ignored. A bitmap item (0x4) given MFT_RADIOCHECK (0x200) becomes
    // 0x204.
    if (mii.fMask & MIIM_FTYPE) item.type = (item.type & MFT_BITMAP) | (mii.fType & ~MFT_BITMAP);
    if (mii.fMask & MIIM_STRING) item.text = mii.dwTypeData ? mii.dwTypeData : L"";
    if (mii.fMask & MIIM_STATE) item.state = mii.fState;
    if (mii.fMask & MIIM_ID) item.id = mii.wID;
    if (mii.fMask & MIIM_SUBMENU) item.sub = mii.hSubMenu;
    if (mii.fMask & MIIM_DATA) item.data = mii.dwItemData;
    if (mii.fMask & MIIM_CHECKMARKS) {
        item.checked = mii.hbmpChecked;
        item.unchecked = mii.hbmpUnchecked;
    }
    if ((mii.fMask & MIIM_BITMAP) && hasBitmapField) item.bitmap = mii.hbmpItem;
}

bool InfoAcceptable(const MENUITEMINFOW* info) {
    if (info && ValidInfoSize(info->cbSize)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Puts `item` before the item `at` names (by position: -1 or past the end appends).
BOOL InsertLocked(HMENU menu, UINT at, bool byPosition, Item item) {
    Menu* m = FindOrFail(menu);
    if (!m) return FALSE;
    if (item.sub && (!FindLocked(item.sub) || Contains(item.sub, menu, 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The starting value serves insertion by position: with 3 items, both 7 and (UINT)-1 become 3,
    // the end of the list. By command, Locate overwrites it, perhaps with a place in a nested
    // menu.
    Where w{m, menu, std::min<size_t>(at, m->items.size())};
    if (!byPosition && !Locate(menu, at, MF_BYCOMMAND, &w)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Counted on the menu that will receive the item, hence after the search.
    if (w.menu->items.size() >= kMaxItems) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    w.menu->items.insert(w.menu->items.begin() + static_cast<long>(w.pos), std::move(item));
    return TRUE;
}

// A new sub-menu must exist and must not contain the menu it goes into.
bool SubMenuAcceptable(HMENU into, const MENUITEMINFOW& mii) {
    // Nothing to check when the sub-menu is not being set or is being cleared with null.
    if (!(mii.fMask & MIIM_SUBMENU) || !mii.hSubMenu) return true;
    if (!FindLocked(mii.hSubMenu) || Contains(mii.hSubMenu, into, 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
}  // namespace

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
    if (!InfoAcceptable(info)) return FALSE;
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &w)) return FALSE;
    const Item& it = w.menu->items[w.pos];
    // Owner-drawn items may keep a text too (MIIM_STRING sets it).
    const bool textual = !(it.type & (MFT_SEPARATOR | MFT_BITMAP));
    // cch goes in as the buffer's size and comes out as the text's length. Without a buffer it
    // reports the full length: "Open" gives 4, and the caller then passes 5 to get it all, since a
    // cch of 4 would yield "Ope" and 3.
    auto giveText = [&] {
        if (!info->dwTypeData || info->cch == 0) {
            info->cch = textual ? static_cast<UINT>(it.text.size()) : 0;
            return;
        }
        info->cch =
            textual ? CopyText(it.text, info->dwTypeData, info->cch) : CopyText(L"", info->dwTypeData, info->cch);
    };
    if (info->fMask & MIIM_TYPE) {
        info->fType = it.type;
        if (it.type & MFT_BITMAP)
            info->dwTypeData = reinterpret_cast<LPWSTR>(it.bitmap);
        else if (!(it.type & MFT_OWNERDRAW) && textual)
            giveText();
    }
    if (info->fMask & MIIM_FTYPE) info->fType = it.type;
    if (info->fMask & MIIM_STRING) giveText();
    if (info->fMask & MIIM_STATE) info->fState = it.state;
    if (info->fMask & MIIM_ID) info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
    if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = it.checked;
        info->hbmpUnchecked = it.unchecked;
    }
    // The size test keeps the write inside the caller's structure when it is the shorter form.
    if ((info->fMask & MIIM_BITMAP) && info->cbSize >= sizeof(MENUITEMINFOW)) info->hbmpItem = it.bitmap;
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (!InfoAcceptable(info)) return FALSE;
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &w)) return FALSE;
    // Tested against w.handle, the menu that holds the item, which may lie below `menu` when
    // searched by command. It comes before ApplyInfo so that a refused call changes nothing.
    if (!SubMenuAcceptable(w.handle, *info)) return FALSE;
    ApplyInfo(w.menu->items[w.pos], *info);
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (!InfoAcceptable(info)) return FALSE;
    std::lock_guard lk(T().mu);
    Item fresh;
    ApplyInfo(fresh, *info);
    return InsertLocked(menu, item, byPosition != FALSE, std::move(fresh));
}

// ---- changes ----------------------------------------------------------------------------------------------
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    std::lock_guard lk(T().mu);
    if (!FindOrFail(menu)) return FALSE;
    Item item;
    if (!ItemFromFlags(flags, idNewItem, newItem, &item)) return FALSE;
    return InsertLocked(menu, position, (flags & MF_BYPOSITION) != 0, std::move(item));
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    // Position -1 is clamped to the end of the list by InsertLocked. No lock is taken here, since
    // InsertMenuW takes it.
    return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    // The replacement is built and checked in full before the old item is touched, so each failure
    // path leaves the menu as it was.
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, position, flags, &w)) return FALSE;
    Item item;
    if (!ItemFromFlags(flags, idNewItem, newItem, &item)) return FALSE;
    if (item.sub && Contains(item.sub, w.handle, 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Item& old = w.menu->items[w.pos];
    // The replaced item's sub-menu goes with it, unless it stays.
    if (old.sub && old.sub != item.sub) DestroyLocked(old.sub, 0);
    old = std::move(item);
    return TRUE;
}

namespace {
BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, position, flags, &w)) return FALSE;
    // Read before the erase, which ends the item's life. DeleteMenu destroys this sub-menu;
    // RemoveMenu leaves it in the table for its handle to be used again.
    const HMENU sub = w.menu->items[w.pos].sub;
    w.menu->items.erase(w.menu->items.begin() + static_cast<long>(w.pos));
    if (sub && destroySub) DestroyLocked(sub, 0);
    return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

// ---- check and default marks ---------------------------------------------------------------------------------
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::lock_guard lk(T().mu);
    Where w;
    // `check` carries both the new mark and the MF_BYPOSITION bit, so it doubles as the search
    // flags. The result is the earlier mark, 0 or MF_CHECKED, and -1 means the item was not found.
    if (!LocateOrFail(menu, item, check, &w)) return static_cast<DWORD>(-1);
    Item& it = w.menu->items[w.pos];
    const DWORD before = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard lk(T().mu);
    Where w;
    if (!LocateOrFail(menu, item, enable, &w)) return -1;
    Item& it = w.menu->items[w.pos];
    // The earlier state is returned, so 0 means the item was enabled and is not a failure; -1 is.
    // Enabling an item that was only grayed returns MF_GRAYED and clears both bits.
    const UINT before = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(before);
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard lk(T().mu);
    Where a, b, c;
    if (!LocateOrFail(menu, first, flags, &a) || !LocateOrFail(menu, last, flags, &b) ||
        !LocateOrFail(menu, check, flags, &c))
        return FALSE;
    // A search by command can find the three items in different menus, where their positions
    // cannot be compared. They must share one menu, with first <= check <= last.
    if (a.menu != b.menu || a.menu != c.menu || a.pos > b.pos || c.pos < a.pos || c.pos > b.pos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With positions 2 to 5 and check 4, items 2, 3 and 5 lose their check mark and item 4 gains
    // it along with the radio look. The others keep the type they had.
    for (size_t i = a.pos; i <= b.pos; ++i) {
        Item& it = a.menu->items[i];
        if (i == c.pos) {
            it.state |= MFS_CHECKED;
            it.type |= MFT_RADIOCHECK;
        } else {
            it.state &= ~MFS_CHECKED;
        }
    }
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
    std::lock_guard lk(T().mu);
    HMENU h = menu;
    // Each round looks at one menu, and GMDI_GOINTOPOPUPS moves on to the default item's sub-menu.
    // The bound ends the walk if sub-menus loop. A position returned at the end counts within the
    // last menu reached.
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        Menu* m = FindOrFail(h);
        if (!m) return static_cast<UINT>(-1);
        auto it =
            std::find_if(m->items.begin(), m->items.end(), [](const Item& i) { return (i.state & MFS_DEFAULT) != 0; });
        // A grayed default counts as no default unless GMDI_USEDISABLED is given.
        if (it == m->items.end() || (it->Grayed() && !(flags & GMDI_USEDISABLED))) return static_cast<UINT>(-1);
        if (it->sub && (flags & GMDI_GOINTOPOPUPS)) {
            h = it->sub;
            continue;
        }
        return byPosition ? static_cast<UINT>(it - m->items.begin()) : it->id;
    }
    return static_cast<UINT>(-1);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    std::lock_guard lk(T().mu);
    Menu* m = FindOrFail(menu);
    if (!m) return FALSE;
    Where w;
    // Item -1 clears the default mark. No search is made then and w stays empty, so later uses of
    // w are guarded by this flag.
    const bool none = item == static_cast<UINT>(-1);
    if (!none && !Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &w)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    if (!none && w.menu != m) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);  // the default is an item of this menu itself
        return FALSE;
    }
    // The mark is removed from every other item in the same pass, so the menu ends with at most
    // one default.
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (!none && i == w.pos)
            m->items[i].state |= MFS_DEFAULT;
        else
            m->items[i].state &= ~MFS_DEFAULT;
    }
    return TRUE;
}

// ---- window menus ---------------------------------------------------------------------------------------------
BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard lk(T().mu);
    if (menu && !FindOrFail(menu)) return FALSE;
    if (menu) {
        // Setting another menu replaces the entry without destroying the earlier menu, which stays
        // in the table. Only the menu recorded when the window is destroyed goes with it.
        T().windowMenus[hwnd] = menu;
        // The window's menu goes when the window goes.
        if (!T().destroyHook) T().destroyHook = SetWindowsHookExW(WH_CBT, &DestroyHook, nullptr, 0);
    } else {
        T().windowMenus.erase(hwnd);  // the old menu stays the caller's
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    std::lock_guard lk(T().mu);
    auto it = T().windowMenus.find(hwnd);
    return it == T().windowMenus.end() ? nullptr : it->second;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HMENU old = nullptr;
    {
        std::lock_guard lk(T().mu);
        auto it = T().systemMenus.find(hwnd);
        if (it != T().systemMenus.end()) {
            // Later calls return the same handle, so changes a caller makes to its window's system
            // menu last until a revert.
            if (!revert) return it->second;
            old = it->second;
            T().systemMenus.erase(it);
        }
    }
    // Reverting drops the window's copy and answers null; the next call without revert builds the
    // standard items afresh. The entry was erased first, so no one can fetch the handle about to
    // be destroyed.
    if (revert) {
        if (old) DestroyMenu(old);
        return nullptr;
    }
    // The window's own copy of the standard items, made outside the lock.
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    AppendMenuW(menu, MF_STRING, SC_RESTORE, L"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, L"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, L"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
    HMENU kept = nullptr;
    {
        std::lock_guard lk(T().mu);
        // The menu is recorded once it is complete, so other threads do not get a half-built one.
        // If two threads build at once, emplace keeps the first; the later thread destroys its own
        // copy and returns the recorded one.
        auto [it, added] = T().systemMenus.emplace(hwnd, menu);
        if (!added) kept = it->second;  // another caller was first
        if (!T().destroyHook) T().destroyHook = SetWindowsHookExW(WH_CBT, &DestroyHook, nullptr, 0);
    }
    if (kept) {
        DestroyMenu(menu);
        return kept;
    }
    return menu;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;  // no native menu bar is drawn
}
