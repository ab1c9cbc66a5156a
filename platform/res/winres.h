#pragma once
// Resources compiled from resource scripts at build time (kdx_add_resources)
// and their lookups by the Windows names, plus the tables the dialog and
// menu code read.
//
// A module handle (HMODULE/HINSTANCE) is the load address of the program or
// shared library holding the resources, as on Windows; a null handle means
// the program itself. kdx::res::ModuleHandle finds a module by its Windows
// name ("ZBFC.dll" finds libZBFC.so).
//
// Sections: resource names / lookups by the Windows names / tables
#include "platform/base/wintypes.h"

// ---- resource names -------------------------------------------------------------------------
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) {
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// ---- lookups by the Windows names ---------------------------------------------------------------
// Names and types are either small integers (MAKEINTRESOURCEW) or strings,
// compared without regard to case; "#110" is the number 110. A BITMAP
// resource holds its whole .bmp file, an ICON resource (type RT_GROUP_ICON)
// its whole .ico file, a MENU resource (RT_MENU) the standard binary menu
// template.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL data);
// Copies string `id` (truncated to size - 1, NUL-terminated) and answers its
// length; with size 0 stores a pointer to the read-only string in *buffer.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// ---- tables -----------------------------------------------------------------------------------
namespace kdx::res {

struct ControlTemplate {
    const wchar_t* className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", ..., or a registered class
    const wchar_t* text;       // empty for none
    int textId;                // an ordinal in place of the text (ICON controls), else -1
    int id;
    short x, y, cx, cy;  // dialog units
    DWORD style, exStyle;
};

struct DialogTemplate {
    int id;               // -1 when named
    const wchar_t* name;  // null when numbered
    short x, y, cx, cy;   // dialog units
    DWORD style, exStyle;
    const wchar_t* caption;
    const wchar_t* className;  // null: the dialog class
    int menuId;                // 0: none
    const wchar_t* fontFace;   // null without DS_SETFONT
    WORD pointSize, weight;
    BYTE italic, charSet;
    const ControlTemplate* controls;
    int controlCount;
};

// Menu item flags, the MF_ values.
constexpr UINT kMenuGrayed = 0x0001, kMenuInactive = 0x0002, kMenuChecked = 0x0008, kMenuPopup = 0x0010,
               kMenuBarBreak = 0x0020, kMenuBreak = 0x0040, kMenuSeparator = 0x0800, kMenuHelp = 0x4000;

struct MenuItemTemplate {
    const wchar_t* text;
    int id;  // 0 for pop-ups and separators
    UINT flags;
    const MenuItemTemplate* children;  // pop-ups only
    int childCount;
};

struct MenuTemplate {
    int id;
    const wchar_t* name;
    const MenuItemTemplate* items;
    int count;
};

struct StringEntry {
    UINT id;
    const wchar_t* text;
    int length;
};

struct BinaryResource {
    int typeId;  // -1 when the type is named
    const wchar_t* typeName;
    int nameId;  // -1 when the resource is named
    const wchar_t* name;
    WORD language;
    const unsigned char* data;
    size_t size;
};

// What the generated code of one module hands over at load time.
struct ModuleResources {
    const char* module;  // the target's name
    bool program;        // compiled into an executable
    const void* anchor;  // an address inside the module
    const StringEntry* strings;
    int stringCount;  // sorted by id
    const DialogTemplate* dialogs;
    int dialogCount;
    const MenuTemplate* menus;
    int menuCount;
    const BinaryResource* binaries;
    int binaryCount;
};

void RegisterModule(const ModuleResources* module);
// Called when the module unloads, so that no lookup reaches its tables after.
void UnregisterModule(const ModuleResources* module);

// The handle of a module with resources by its Windows or Linux name
// ("ZBFC.dll", "ZBFC", "libZBFC.so"); null when none is registered.
HMODULE ModuleHandle(const wchar_t* name);

const DialogTemplate* FindDialog(HMODULE module, LPCWSTR name);
const MenuTemplate* FindMenu(HMODULE module, LPCWSTR name);

}  // namespace kdx::res
