#pragma once
// The common file dialogs by their Windows names (GetOpenFileNameW,
// GetSaveFileNameW) and the folder chooser the shell's SHBrowseForFolderW
// shows. Both are dialogs of our own controls that browse the file system,
// so they work on the null display (driven by keys in tests) and on a screen
// alike.
//
// Paths go in and come out in the Windows form the programs build and split
// ("C:\home\user\file.csv", kdx::MapPath / kdx::UnmapPath).
//
// Sections: records and flags / file dialogs / folder chooser
#include <functional>
#include <string>

#include "platform/ui/winuser.h"

// ---- records and flags --------------------------------------------------------------------------
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of "text\0pattern;pattern\0", ending in "\0\0"
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first pair
    LPWSTR lpstrFile;    // in: the name proposed; out: the chosen path
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;  // out: the name without its folder
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;     // out: where the name starts in lpstrFile
    WORD nFileExtension;  // out: where the extension starts (0: none)
    LPCWSTR lpstrDefExt;  // added to a typed name without extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
// The record's size before pvReserved was added, accepted as well.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400W = static_cast<DWORD>(offsetof(OPENFILENAMEW, pvReserved));

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLEINCLUDENOTIFY = 0x00400000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// CommDlgExtendedError's answers.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_GENERALCODES = 0x0000;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_LOADSTRFAILURE = 0x0005;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
constexpr DWORD CDERR_LOCKRESFAILURE = 0x0008;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_MEMLOCKFAILURE = 0x000A;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_FILENAMECODES = 0x3000;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// ---- file dialogs --------------------------------------------------------------------------------
// Modal over hwndOwner (disabled meanwhile). TRUE when the user chose a file:
// lpstrFile holds its full path (with OFN_ALLOWMULTISELECT and several names:
// the folder, then each name, each ended by a NUL, and one more NUL). FALSE
// when cancelled (CommDlgExtendedError 0) or on an error (its code, e.g.
// FNERR_BUFFERTOOSMALL with the needed size in the first two characters).
//
// Flags honoured: OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST, OFN_OVERWRITEPROMPT
// (a Yes/No question before an existing file is chosen for saving),
// OFN_CREATEPROMPT, OFN_NOCHANGEDIR (the current folder is never changed,
// with or without it), OFN_ALLOWMULTISELECT, OFN_HIDEREADONLY (there is no
// read-only box), OFN_FORCESHOWHIDDEN (names starting with "." are hidden
// otherwise); hooks and templates are not built (OFN_ENABLEHOOK and
// OFN_ENABLETEMPLATE fail with CDERR_NOHOOK / CDERR_NOTEMPLATE).
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
DWORD CommDlgExtendedError();
// The name part of a path (after the last '\' or '/') copied into title.
short GetFileTitleW(LPCWSTR file, LPWSTR title, WORD size);

// ---- the texts the common dialogs show ------------------------------------------------------------------
namespace kdx::ui {

// The file and folder choosers say their own texts (title, labels, buttons,
// headings, questions) in English unless the program names a source for
// them, as a program in another language does: the source gets the English
// text and answers the one to show (empty: the English stays).
using CommonDialogTextSource = std::wstring (*)(const std::wstring& english);
void SetCommonDialogTextSource(CommonDialogTextSource source);
std::wstring CommonDialogText(const wchar_t* english);

}  // namespace kdx::ui

// ---- folder chooser ----------------------------------------------------------------------------------
namespace kdx::ui {

// The BFFM_ messages the chooser takes (the shell's names, shlobj.h, agree).
constexpr UINT kBffmEnableOk = WM_USER + 101;
constexpr UINT kBffmSetSelection = WM_USER + 103;
constexpr UINT kBffmSetStatusText = WM_USER + 104;

struct FolderChoice {
    HWND owner = nullptr;
    std::wstring caption;  // the window's title; empty: "Browse for Folder"
    std::wstring title;    // the line above the folder tree
    std::wstring initial;  // a folder to start in (Windows form); empty: the home folder
    bool editBox = false;  // a box showing (and taking) the folder's path
    // Called once the dialog is up (it may send BFFM_SETSELECTIONW with
    // wParam TRUE and a path), and whenever the selected folder changes.
    std::function<void(HWND dialog)> onInit;
    std::function<void(HWND dialog, const std::wstring& folder)> onSelection;
};

// The modal folder chooser: a tree of the home folder, the file system's
// root and the drives, opened folder by folder. True with *chosen set
// (Windows form) when the user pressed OK, false when cancelled. The dialog
// also takes BFFM_SETSELECTIONW (wParam TRUE, lParam a path),
// BFFM_ENABLEOK and BFFM_SETSTATUSTEXTW.
bool ChooseFolder(const FolderChoice& choice, std::wstring* chosen);

}  // namespace kdx::ui
