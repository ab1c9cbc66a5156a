#pragma once
// Shell folders and objects by the Windows names: special folders (CSIDL)
// mapped to the XDG folders, item lists and the folder chooser
// (SHBrowseForFolderW), change notifications, and shortcuts (IShellLinkW with
// IPersistFile) stored as desktop entries.
//
// Sections: special folders / item lists / folder chooser / change
//           notifications / shortcuts
#include "platform/shell/objbase.h"
#include "platform/shell/shellapi.h"
#include "platform/ui/winuser.h"

// ---- special folders ----------------------------------------------------------------------------------
// Answered in the Windows form (kdx::UnmapPath), from the XDG folders:
//   CSIDL_DESKTOP(DIRECTORY), CSIDL_COMMON_DESKTOPDIRECTORY   XDG_DESKTOP_DIR (~/Desktop)
//   CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS                    XDG_DOCUMENTS_DIR
//   CSIDL_MYPICTURES / CSIDL_MYVIDEO / CSIDL_MYMUSIC          XDG_PICTURES_DIR / _VIDEOS_ / _MUSIC_
//   CSIDL_TEMPLATES                                           XDG_TEMPLATES_DIR
//   CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU,
//   CSIDL_COMMON_STARTMENU                                    $XDG_DATA_HOME/applications
//   CSIDL_STARTUP, CSIDL_COMMON_STARTUP                       $XDG_CONFIG_HOME/autostart
//   CSIDL_APPDATA                                             $XDG_CONFIG_HOME
//   CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA                 $XDG_DATA_HOME
//   CSIDL_PROFILE                                             $HOME
//   CSIDL_FONTS                                               $XDG_DATA_HOME/fonts
// The all-users folders are the user's own: their system-wide Linux
// counterparts are not the user's to write. Others are unknown (FALSE).
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_FAVORITES = 0x0006;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_RECENT = 0x0008;
constexpr int CSIDL_SENDTO = 0x0009;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_STARTUP = 0x0018;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// path: MAX_PATH characters of room. create: make the folder when missing.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// The same in the newer form: S_OK, E_INVALIDARG for an unknown folder.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

// ---- item lists -------------------------------------------------------------------------------------
// An item list names a folder or file; ours hold its path. Lists the shell
// hands out are freed with CoTaskMemFree (or ILFree).
struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The path of a list this layer made (MAX_PATH characters of room); FALSE
// for any other list, a null one or a path that does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
// A list for a path (Windows form); null for an empty path.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
void ILFree(PIDLIST_ABSOLUTE list);

// ---- folder chooser --------------------------------------------------------------------------------------
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;  // out: the chosen folder's name (MAX_PATH characters of room)
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x00000002;
constexpr UINT BIF_STATUSTEXT = 0x00000004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x00000008;
constexpr UINT BIF_EDITBOX = 0x00000010;
constexpr UINT BIF_VALIDATE = 0x00000020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
constexpr UINT BIF_BROWSEINCLUDEURLS = 0x00000080;
constexpr UINT BIF_UAHINT = 0x00000100;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x00000200;
constexpr UINT BIF_NOTRANSLATETARGETS = 0x00000400;
constexpr UINT BIF_BROWSEFORCOMPUTER = 0x00001000;
constexpr UINT BIF_BROWSEFORPRINTER = 0x00002000;
constexpr UINT BIF_BROWSEINCLUDEFILES = 0x00004000;
constexpr UINT BIF_SHAREABLE = 0x00008000;

constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;
constexpr UINT BFFM_SETSTATUSTEXTW = WM_USER + 104;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;

// The modal folder chooser (platform/ui's, a tree of folders): the chosen
// folder as a new item list, or null when cancelled. The callback, when
// given, hears BFFM_INITIALIZED and BFFM_SELCHANGED (lParam = the item list
// of the selected folder) and may send BFFM_SETSELECTIONW (wParam TRUE,
// lParam a path).
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);

// ---- change notifications ------------------------------------------------------------------------------
// Desktops watch the file system themselves, so telling them is not needed:
// the call checks its arguments and returns.
constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
constexpr LONG SHCNE_CREATE = 0x00000002;
constexpr LONG SHCNE_DELETE = 0x00000004;
constexpr LONG SHCNE_MKDIR = 0x00000008;
constexpr LONG SHCNE_RMDIR = 0x00000010;
constexpr LONG SHCNE_ATTRIBUTES = 0x00000800;
constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
constexpr LONG SHCNE_RENAMEFOLDER = 0x00020000;
constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr LONG SHCNE_ALLEVENTS = 0x7FFFFFFF;

constexpr UINT SHCNF_IDLIST = 0x0000;
constexpr UINT SHCNF_PATHA = 0x0001;
constexpr UINT SHCNF_PRINTERA = 0x0002;
constexpr UINT SHCNF_DWORD = 0x0003;
constexpr UINT SHCNF_PATHW = 0x0005;
constexpr UINT SHCNF_PRINTERW = 0x0006;
constexpr UINT SHCNF_TYPE = 0x00FF;
constexpr UINT SHCNF_FLUSH = 0x1000;
constexpr UINT SHCNF_FLUSHNOWAIT = 0x3000;
constexpr UINT SHCNF_PATH = SHCNF_PATHW;
constexpr UINT SHCNF_PRINTER = SHCNF_PRINTERW;

void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

// ---- shortcuts ----------------------------------------------------------------------------------------------
// {00021401-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct WIN32_FIND_DATAW;

// A shortcut: target, arguments, working folder, description, hot key
// (low byte the key, high byte HOTKEYF_*), show command and icon.
struct IShellLinkW : IUnknown {
    virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE* list) = 0;
    virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE list) = 0;
    virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCWSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
    virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
    virtual HRESULT SetArguments(LPCWSTR args) = 0;
    virtual HRESULT GetHotkey(WORD* hotkey) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT GetShowCmd(int* showCmd) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) = 0;
    virtual HRESULT SetIconLocation(LPCWSTR iconPath, int icon) = 0;
    virtual HRESULT SetRelativePath(LPCWSTR path, DWORD reserved) = 0;
    virtual HRESULT Resolve(HWND hwnd, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCWSTR file) = 0;
};
using IShellLink = IShellLinkW;
using LPSHELLLINKW = IShellLinkW*;

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// Save writes the shortcut as a desktop entry (a ".desktop" file: Type,
// Name, Exec, Path, Comment, Icon, with the hot key and show command kept in
// X-KDX- keys); a name ending in ".lnk" is stored with ".desktop" in its
// place, where desktops look for launchers. Load reads such a file back (by
// either name).
struct IPersistFile : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;
};

constexpr BYTE HOTKEYF_SHIFT = 0x01;
constexpr BYTE HOTKEYF_CONTROL = 0x02;
constexpr BYTE HOTKEYF_ALT = 0x04;
constexpr BYTE HOTKEYF_EXT = 0x08;

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
