#pragma once
// Shortcuts and groups in the start menu and on the desktop, through the
// shell layer (platform/shell): its special folders are the XDG ones (the
// start menu is $XDG_DATA_HOME/applications, a group is a folder there; the
// all-users folders are the user's own), a shortcut is its shell link saved
// as a desktop entry ("x.lnk" is written as "x.desktop"), deleting an item
// moves it to the XDG trash and deleting a group removes its folder. Nothing
// goes through a shell command line.
//
// Paths are in the Windows form the callers build (backslashes), at most
// 260 characters.
#include "platform/base/wintypes.h"

class ZBShortcutOperation {
public:
    ZBShortcutOperation();

    int GetDeskTopGroup();                            // the group folder becomes the desktop
    BOOL CreateGroup(const wchar_t* name);            // a folder of the start menu's programs
    BOOL CreateItem(wchar_t* target, wchar_t* name);  // "<group>\<name>.lnk" to target
    void DeleteGroup(wchar_t* name);                  // a single folder name; nothing else is removed
    void DeleteItem(wchar_t* path);                   // to the trash
    void GetMenuStartPath(wchar_t* out);              // MAX_PATH characters of room
    static BOOL GetIEQuickLaunchPath(wchar_t* out, int size);
    static BOOL GetSpecialPath(wchar_t* out, int csidl);  // MAX_PATH characters of room
    BOOL CreateFileShortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* linkName,
                            const wchar_t* second, WORD hotKey, const wchar_t* description, int showCommand);
    static BOOL CreateDesktopShotCut(const wchar_t* name, const wchar_t* target);

    const wchar_t* GroupFolder() const { return group_; }

private:
    BOOL CreateLink(wchar_t* target, wchar_t* linkPath);
    BOOL DeleteFolder(wchar_t* path);
    BOOL DeleteLink(wchar_t* path);
    void NotifyShell(LONG event, wchar_t* path);

    wchar_t group_[MAX_PATH];
};
