#pragma once
// Menus: menu objects (HMENU) built in code or from resources, item queries
// and changes, popup menus tracked modally at a point, and a window's menu
// handle. The Windows names and numeric values, since flags are stored in
// resources and travel in messages.
//
// Sections: messages and answers / item flags / item info / templates /
//           owner-drawn items / objects and items / tracking / window menus /
//           our own additions
//
// Menus may be built and changed from any thread. A popup is tracked on the
// thread that calls TrackPopupMenu(Ex); its owner must be a window of that
// thread. No native menu bar is drawn: SetMenu only stores the handle.
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_controls.h"

// ---- messages and answers ------------------------------------------------------------------
// (WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUCHAR, WM_ENTERMENULOOP,
// WM_EXITMENULOOP, WM_MEASUREITEM and WM_DRAWITEM are in winuser.h.)
constexpr UINT WM_MENURBUTTONUP = 0x0122;
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
constexpr UINT WM_NEXTMENU = 0x0213;

// WM_MENUCHAR answers, in the high word.
constexpr WORD MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

// ---- item flags (MF_) ------------------------------------------------------------------------
constexpr UINT MF_INSERT = 0x00000000, MF_CHANGE = 0x00000080, MF_APPEND = 0x00000100, MF_DELETE = 0x00000200,
               MF_REMOVE = 0x00001000, MF_BYCOMMAND = 0x00000000, MF_BYPOSITION = 0x00000400, MF_SEPARATOR = 0x00000800,
               MF_ENABLED = 0x00000000, MF_GRAYED = 0x00000001, MF_DISABLED = 0x00000002, MF_UNCHECKED = 0x00000000,
               MF_CHECKED = 0x00000008, MF_USECHECKBITMAPS = 0x00000200, MF_STRING = 0x00000000, MF_BITMAP = 0x00000004,
               MF_OWNERDRAW = 0x00000100, MF_POPUP = 0x00000010, MF_MENUBARBREAK = 0x00000020,
               MF_MENUBREAK = 0x00000040, MF_UNHILITE = 0x00000000, MF_HILITE = 0x00000080, MF_DEFAULT = 0x00001000,
               MF_SYSMENU = 0x00002000, MF_HELP = 0x00004000, MF_RIGHTJUSTIFY = 0x00004000, MF_MOUSESELECT = 0x00008000,
               MF_END = 0x00000080;

// ---- item info (MENUITEMINFOW) ------------------------------------------------------------------
constexpr UINT MFT_STRING = MF_STRING, MFT_BITMAP = MF_BITMAP, MFT_MENUBARBREAK = MF_MENUBARBREAK,
               MFT_MENUBREAK = MF_MENUBREAK, MFT_OWNERDRAW = MF_OWNERDRAW, MFT_RADIOCHECK = 0x00000200,
               MFT_SEPARATOR = MF_SEPARATOR, MFT_RIGHTORDER = 0x00002000, MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x00000003, MFS_DISABLED = MFS_GRAYED, MFS_CHECKED = MF_CHECKED, MFS_HILITE = MF_HILITE,
               MFS_ENABLED = MF_ENABLED, MFS_UNCHECKED = MF_UNCHECKED, MFS_UNHILITE = MF_UNHILITE,
               MFS_DEFAULT = MF_DEFAULT;
constexpr UINT MIIM_STATE = 0x0001, MIIM_ID = 0x0002, MIIM_SUBMENU = 0x0004, MIIM_CHECKMARKS = 0x0008,
               MIIM_TYPE = 0x0010, MIIM_DATA = 0x0020, MIIM_STRING = 0x0040, MIIM_BITMAP = 0x0080, MIIM_FTYPE = 0x0100;
// GetMenuDefaultItem flags
constexpr UINT GMDI_USEDISABLED = 0x0001, GMDI_GOINTOPOPUPS = 0x0002;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;  // text (cch characters of room), or a bitmap handle with MFT_BITMAP
    UINT cch;
    HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

// ---- templates ---------------------------------------------------------------------------------------
// The binary menu template FindResourceW(RT_MENU) gives: version 0 (a header
// of two WORDs, then items of WORD flags, WORD id unless MF_POPUP, UTF-16
// text; MF_END ends a level) or version 1, the extended form.
struct MENUITEMTEMPLATEHEADER {
    WORD versionNumber;
    WORD offset;
};
using MENUTEMPLATEW = void;
using LPCMENUTEMPLATEW = const void*;

// ---- owner-drawn items -----------------------------------------------------------------------------
// ODT_MENU, ODS_*, MEASUREITEMSTRUCT and DRAWITEMSTRUCT come from
// winuser_controls.h. For a menu item CtlID is 0 and hwndItem is the menu's
// handle.

// ---- objects and items ------------------------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every sub-menu it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// From the compiled resource tables of `module` (null: the program).
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
// From a binary template the caller vouches for (as Windows); bytes from
// outside go through kdx::ui::LoadMenuFromTemplate below, which is bounded.
HMENU LoadMenuIndirectW(LPCMENUTEMPLATEW tmpl);

HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);
// -1 for a sub-menu item or a position that does not exist.
UINT GetMenuItemID(HMENU menu, int pos);
// Copies at most maxCount - 1 characters and answers how many; with a null
// buffer answers the text's length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
// The item's MF_ flags (a sub-menu item: its item count in the high byte); -1 when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);

// MF_BYCOMMAND finds the item in the menu or any of its sub-menus;
// MF_BYPOSITION takes the position in this menu (-1 appends when inserting).
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// DeleteMenu destroys a sub-menu it removes; RemoveMenu hands it back to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Both answer the previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED bits), -1 when missing.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);

// ---- tracking --------------------------------------------------------------------------------
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004,
               TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000, TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020,
               TPM_HORIZONTAL = 0x0000, TPM_VERTICAL = 0x0040, TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100,
               TPM_RECURSE = 0x0001, TPM_NOANIMATION = 0x4000;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;  // screen rectangle the menu must not cover
};
using LPTPMPARAMS = TPMPARAMS*;

// Shows the popup at (x, y) (screen) and runs a modal loop on the calling
// thread until an item is chosen or the menu is cancelled. With
// TPM_RETURNCMD the answer is the chosen command (0: none); otherwise the
// command is posted to the owner as WM_COMMAND and the answer is TRUE.
// TPM_NONOTIFY sends the owner no menu notifications and no command.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// Ends the menu the calling thread tracks (as WM_CANCELMODE to its owner does).
BOOL EndMenu();
// The screen rectangle of item `pos` of a popup that is open now.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, LPRECT rect);

// ---- window menus ---------------------------------------------------------------------------------
// Stored per window and handed back; nothing is drawn. A window's menu is
// destroyed with the window, as on Windows.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// The window's system menu: its own copy of Restore, Minimize, Maximize and
// Close (items may be added; their commands come as WM_SYSCOMMAND). revert
// drops the copy and answers null. A click on the window's icon opens it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// ---- our own additions -----------------------------------------------------------------------------
namespace kdx::ui {
// A menu from `size` bytes of a binary template (normal or extended); null
// when the bytes are short, malformed or nested more than 16 levels.
HMENU LoadMenuFromTemplate(const void* bytes, size_t size);
}  // namespace kdx::ui
