// GetOpenFileNameW and GetSaveFileNameW: a modal dialog of our own controls
// that browses the file system. The folder shown on top, an "Up" button,
// the folder's subfolders and matching files in a report list, the name
// edit and the file types. Enter (or OK) on a folder's name opens it, on a
// pattern ("*.txt") filters by it, on a file's name chooses it; Backspace in
// the list goes up.
//
// Sections: state / pictures / listing / choosing / procedure / entry points
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/src/commdlg/dialog_builder.h"
#include "platform/ui/src/commdlg/file_names.h"
#include "platform/ui/src/commdlg/pictures.h"

namespace kdx::ui::fd {
namespace {

namespace fs = std::filesystem;

// The original's control ids (stc4, cmb2, lst1, stc3, edt1, stc2, cmb1).
constexpr int kLookInLabel = 1091, kLookIn = 1137, kList = 1120, kNameLabel = 1090, kName = 1152, kTypesLabel = 1089,
              kTypes = 1136, kUp = 1100;

// One value per thread, reset at the start of each Run and read by CommDlgExtendedError.
thread_local DWORD lastError = 0;

// ---- state -----------------------------------------------------------------------------------------
struct FileDialog {
    OPENFILENAMEW* ofn = nullptr;
    bool save = false;
    std::wstring title;
    std::string folder;
    std::vector<Filter> filters;
    int filterIndex = 0;                     // 0-based into filters
    std::vector<std::wstring> typedPattern;  // a pattern typed into the name, until the type changes
    // Each list row carries an index into this vector, so rows and vector are rebuilt together, in
    // Refresh.
    std::vector<Entry> entries;
    HIMAGELIST icons = nullptr;
    // Filled when the result can't be written; Run copies it to lastError after the dialog has
    // closed.
    DWORD error = 0;
    bool multi = false;
};

// Null until WM_INITDIALOG stores the pointer, so the procedure ignores messages that come before
// it.
FileDialog* Get(HWND dlg) { return reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

std::wstring Text(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    // The buffer has one place more for the terminator, and the string is then cut to the count
    // really copied: "a.txt" reads into 6 characters and ends with 5.
    s.resize(static_cast<size_t>(std::max(0, GetWindowTextW(h, s.data(), n + 1))));
    return s;
}

int Ask(HWND dlg, const FileDialog& d, const std::wstring& text, UINT type) {
    return MessageBoxW(dlg, text.c_str(), d.title.c_str(), type);
}

// ---- listing -------------------------------------------------------------------------------------------
const std::vector<std::wstring>& Patterns(const FileDialog& d) {
    // Static because the function answers a reference; the other two answers live in the dialog's
    // state and hold until that changes.
    static const std::vector<std::wstring> all{L"*"};
    // A typed pattern wins over the chosen type, so choosing a type must clear it.
    if (!d.typedPattern.empty()) return d.typedPattern;
    if (d.filterIndex >= 0 && d.filterIndex < static_cast<int>(d.filters.size()))
        return d.filters[static_cast<size_t>(d.filterIndex)].patterns;
    return all;
}

std::wstring SizeText(uintmax_t size) {
    wchar_t buf[32];
    // Rounds up to whole kilobytes: 1 byte gives 1 KB, 1024 bytes 1 KB, 1025 bytes 2 KB, and an
    // empty file 0 KB.
    std::swprintf(buf, 32, L"%llu KB", static_cast<unsigned long long>((size + 1023) / 1024));
    return buf;
}

std::wstring TimeText(int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    wchar_t buf[32];
    // The year counts from 1900 and the month from 0, hence the additions.
    std::swprintf(buf, 32, L"%d/%d/%d %d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buf;
}

void Refresh(HWND dlg, FileDialog& d) {
    HWND list = GetDlgItem(dlg, kList);
    // Redrawing is off while the rows are replaced, so the list paints once at the end and not
    // once a row.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    List(d.folder, Patterns(d), (d.ofn->Flags & OFN_FORCESHOWHIDDEN) != 0, &d.entries);
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPWSTR>(e.name.c_str());
        // The index into d.entries travels with the row; SelectedEntry and SelectionChanged use it
        // to get from a row back to its entry.
        item.lParam = static_cast<LPARAM>(i);
        item.iImage = e.folder ? kFolderPicture : kFilePicture;
        // The control answers the row it really used, and the two texts below go to that row.
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // Named strings, because the item structure holds only pointers that must last through the
        // sends. Folders show no size, and a modified time of 0 shows as blank.
        const std::wstring size = e.folder ? L"" : SizeText(e.size), when = e.modified ? TimeText(e.modified) : L"";
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPWSTR>(size.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        sub.iSubItem = 2;
        sub.pszText = const_cast<LPWSTR>(when.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // What a person reads is the folder's own path; the program gets the mapped form.
    SetDlgItemTextW(dlg, kLookIn, kdx::Utf8ToWide(d.folder).c_str());
}

void Navigate(HWND dlg, FileDialog& d, const std::string& folder) {
    // Copied before the refresh: OnOk passes a path that lies inside d.entries, which Refresh
    // fills anew.
    d.folder = folder;
    Refresh(dlg, d);
}

// ---- choosing ------------------------------------------------------------------------------------------
// The names in the name box: one, or several in double quotes.
std::vector<std::wstring> TypedNames(const std::wstring& text) {
    std::vector<std::wstring> out;
    // Without quotes the whole text is one name, so a name with spaces needs none.
    if (text.find(L'"') == std::wstring::npos) {
        if (!text.empty()) out.push_back(text);
        return out;
    }
    for (size_t at = text.find(L'"'); at != std::wstring::npos;) {
        const size_t end = text.find(L'"', at + 1);
        // An opening quote with no partner ends the parsing, and the text after it is dropped.
        if (end == std::wstring::npos) break;
        // Empty quotes give no name. Text between quoted parts is skipped, so "a.txt" "b c.txt"
        // gives two names.
        if (end > at + 1) out.push_back(text.substr(at + 1, end - at - 1));
        at = text.find(L'"', end + 1);
    }
    return out;
}

// The path the user means by one typed name, with the default extension
// where that finds (open) or names (save) the file; empty when refused.
std::string Checked(HWND dlg, FileDialog& d, const std::wstring& name) {
    std::string path = Resolve(d.folder, name);
    const DWORD flags = d.ofn->Flags;
    const bool ext = HasExtension(name);
    const std::wstring defExt =
        d.ofn->lpstrDefExt ? std::wstring(d.ofn->lpstrDefExt, wcsnlen(d.ofn->lpstrDefExt, 16)) : L"";
    // With an error code the file system calls don't throw; a path that can't be examined counts
    // as not existing.
    std::error_code ec;
    // Saving adds the default extension to any name without one; opening adds it only when the
    // bare name isn't found. With "txt", saving "notes" means notes.txt even if a file called
    // notes exists.
    if (!defExt.empty() && !ext && (d.save || !fs::exists(path, ec))) {
        path += '.';
        // A default extension given with its dot loses it here, as the dot has just been added.
        path += kdx::WideToUtf8(defExt[0] == L'.' ? defExt.substr(1) : defExt);
    }
    const bool exists = fs::exists(path, ec);
    const std::wstring shown = kdx::Utf8ToWide(path);
    const bool parentExists = fs::is_directory(fs::path(path).parent_path(), ec);
    // Saving needs the parent folder whatever the flags say; opening insists on it only with
    // OFN_PATHMUSTEXIST.
    if (!parentExists && (d.save || (flags & OFN_PATHMUSTEXIST))) {
        Ask(dlg, d, shown + L"\n" + CommonDialogText(L"The path does not exist. Check the path and try again."),
            MB_OK | MB_ICONWARNING);
        return {};
    }
    if (!d.save && !exists) {
        // OFN_FILEMUSTEXIST is tested first, so with both flags the user gets the warning and no
        // offer to create. With neither flag the path of a missing file is returned as it is.
        if (flags & OFN_FILEMUSTEXIST) {
            Ask(dlg, d, shown + L"\n" + CommonDialogText(L"File not found. Check the file name and try again."),
                MB_OK | MB_ICONWARNING);
            return {};
        }
        if ((flags & OFN_CREATEPROMPT) &&
            Ask(dlg, d, shown + L"\n" + CommonDialogText(L"This file does not exist. Do you want to create it?"),
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return {};
    }
    // Tested on the path with its extension added, so the question names the file that would be
    // replaced.
    if (d.save && exists && (flags & OFN_OVERWRITEPROMPT) &&
        Ask(dlg, d, shown + L"\n" + CommonDialogText(L"This file already exists. Do you want to replace it?"),
            MB_YESNO | MB_ICONWARNING) != IDYES)
        return {};
    return path;
}

void Finish(HWND dlg, FileDialog& d, const std::vector<std::string>& paths) {
    // The caller's index counts from 1. It is written even when WriteResult then fails.
    d.ofn->nFilterIndex = static_cast<DWORD>(d.filterIndex + 1);
    if (!WriteResult(d.ofn, paths, &d.error)) {
        // IDABORT makes Run answer FALSE, with the reason in d.error.
        EndDialog(dlg, IDABORT);
        return;
    }
    EndDialog(dlg, IDOK);
}

int SelectedEntry(HWND dlg) {
    HWND list = GetDlgItem(dlg, kList);
    // A search that starts at -1 includes row 0; the answer is negative when nothing is selected.
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) return -1;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<int>(item.lParam);
}

void OnOk(HWND dlg, FileDialog& d) {
    const std::wstring typed = Text(GetDlgItem(dlg, kName));
    std::vector<std::wstring> names = TypedNames(typed);
    if (names.empty()) {
        // Nothing typed: the selected folder opens.
        const int e = SelectedEntry(dlg);
        if (e >= 0 && d.entries[static_cast<size_t>(e)].folder)
            Navigate(dlg, d, d.entries[static_cast<size_t>(e)].path);
        return;
    }
    if (names.size() == 1) {
        if (HasWildcards(names[0])) {
            // A single name with wildcards is a filter, not a file: the list is refreshed and the
            // dialog stays open.
            d.typedPattern = {names[0]};
            Refresh(dlg, d);
            return;
        }
        std::error_code ec;
        const std::string target = Resolve(d.folder, names[0]);
        if (fs::is_directory(target, ec)) {
            Navigate(dlg, d, target);
            // Cleared because the name was relative to the old folder; another Enter would look
            // for it inside the new one.
            SetDlgItemTextW(dlg, kName, L"");
            return;
        }
    }
    // Several quoted names are ignored when the caller allows only one file.
    if (names.size() > 1 && !d.multi) return;
    std::vector<std::string> paths;
    for (const auto& n : names) {
        std::string p = Checked(dlg, d, n);
        // One refused name stops the whole choice: nothing has been written yet, and the dialog
        // stays open for a correction.
        if (p.empty()) return;
        paths.push_back(std::move(p));
    }
    Finish(dlg, d, paths);
}

void Activate(HWND dlg, FileDialog& d, int entry) {
    if (entry < 0) return;
    // A copy, since navigating refills d.entries and would pull a reference away.
    const Entry e = d.entries[static_cast<size_t>(entry)];
    if (e.folder) {
        Navigate(dlg, d, e.path);
        return;
    }
    // A file goes through the name box and OnOk, so it meets the same checks and prompts as a
    // typed name.
    SetDlgItemTextW(dlg, kName, e.name.c_str());
    OnOk(dlg, d);
}

void Up(HWND dlg, FileDialog& d) {
    const fs::path parent = fs::path(d.folder).parent_path();
    // The parent of "/" is "/" itself, so the comparison stops at the root; "/home/a" goes to
    // "/home".
    if (!parent.empty() && parent.string() != d.folder) Navigate(dlg, d, parent.string());
}

// The selected files' names go into the name box (several in quotes).
void SelectionChanged(HWND dlg, FileDialog& d) {
    HWND list = GetDlgItem(dlg, kList);
    std::vector<std::wstring> names;
    // Each search starts after the row last found, and -1 ends the loop.
    for (int row = -1;
         (row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0;) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        const Entry& e = d.entries[static_cast<size_t>(item.lParam)];
        if (!e.folder) names.push_back(e.name);
    }
    // With only folders selected, the name already in the box stays.
    if (names.empty()) return;
    std::wstring text = names.size() == 1 ? names[0] : L"";
    // The quoted form is the one TypedNames takes apart again: two files give "a.txt" "b.txt" with
    // a space after each, which it skips.
    if (names.size() > 1)
        for (const auto& n : names) text += L"\"" + n + L"\" ";
    SetDlgItemTextW(dlg, kName, text.c_str());
}

// ---- procedure -----------------------------------------------------------------------------------------
void Init(HWND dlg, FileDialog& d) {
    HWND list = GetDlgItem(dlg, kList);
    d.icons = MakePictures();
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(d.icons));
    // The first value is the mask, so the list's other extended styles keep their state.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const struct {
        const wchar_t* title;
        int width, fmt;
    } columns[] = {{L"Name", 220, LVCFMT_LEFT}, {L"Size", 70, LVCFMT_RIGHT}, {L"Modified", 140, LVCFMT_LEFT}};
    // The column order has to match Refresh, which writes the size to subitem 1 and the time to
    // subitem 2.
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        std::wstring title = CommonDialogText(columns[c].title);
        col.pszText = title.data();
        col.cx = columns[c].width;
        col.fmt = columns[c].fmt;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    HWND types = GetDlgItem(dlg, kTypes);
    for (const auto& f : d.filters) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text.c_str()));
    // Without filters the box still shows one type; Patterns then finds no filter at index 0 and
    // falls back to "*".
    if (d.filters.empty())
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CommonDialogText(L"All Files (*.*)").c_str()));
    SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(std::max(0, d.filterIndex)), 0);
    // A proposed name (without a folder part) goes into the name box.
    if (d.ofn->lpstrFile && d.ofn->nMaxFile) {
        // The length is bounded by the buffer's size, in case the caller's text has no terminator.
        std::wstring proposed(d.ofn->lpstrFile, wcsnlen(d.ofn->lpstrFile, d.ofn->nMaxFile));
        const size_t sep = proposed.find_last_of(L"\\/");
        if (sep != std::wstring::npos) proposed = proposed.substr(sep + 1);
        SetDlgItemTextW(dlg, kName, proposed.c_str());
    }
    // The first listing comes after the columns and pictures are set up, as its rows use both.
    Navigate(dlg, d, d.folder);
    SetFocus(GetDlgItem(dlg, kName));
    // Selects the whole proposed name, so typing replaces it.
    SendDlgItemMessageW(dlg, kName, EM_SETSEL, 0, -1);
}

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) {
        // The parameter Run gave to DialogBoxIndirectParamW: the FileDialog on Run's stack, which
        // lasts as long as the modal call.
        SetWindowLongPtrW(dlg, DWLP_USER, l);
        Init(dlg, *reinterpret_cast<FileDialog*>(l));
        return FALSE;  // the focus is set
    }
    FileDialog* d = Get(dlg);
    if (!d) return FALSE;
    switch (m) {
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDOK:
            // Enter in the list opens or chooses the selected entry.
            if (GetFocus() == GetDlgItem(dlg, kList)) {
                Activate(dlg, *d, SelectedEntry(dlg));
                return TRUE;
            }
            OnOk(dlg, *d);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kUp: Up(dlg, *d); return TRUE;
        case kTypes:
            // The combo box sends other notifications too; only a changed selection lists the
            // folder again.
            if (HIWORD(w) == CBN_SELCHANGE) {
                d->filterIndex = static_cast<int>(SendDlgItemMessageW(dlg, kTypes, CB_GETCURSEL, 0, 0));
                d->typedPattern.clear();
                Refresh(dlg, *d);
            }
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        if (hdr->idFrom != static_cast<UINT_PTR>(kList)) return FALSE;
        if (hdr->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(l);
            // Only rows that become selected count, so losing a selection leaves the name box
            // alone.
            if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED)) SelectionChanged(dlg, *d);
        } else if (hdr->code == LVN_ITEMACTIVATE) {
            Activate(dlg, *d, SelectedEntry(dlg));
        } else if (hdr->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(l)->wVKey == VK_BACK) {
            Up(dlg, *d);
        }
        return TRUE;
    }
    case WM_DESTROY:
        if (d->icons) ImageList_Destroy(d->icons);
        d->icons = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

// ---- entry points ----------------------------------------------------------------------------------------
std::string StartFolder(const OPENFILENAMEW& ofn) {
    std::error_code ec;
    // The candidates are tried in order: the initial folder, the folder part of the proposed file,
    // the current folder, HOME, then "/". The first two are passed over when they aren't existing
    // folders.
    if (ofn.lpstrInitialDir) {
        const std::string dir = kdx::MapPath(std::wstring(ofn.lpstrInitialDir, wcsnlen(ofn.lpstrInitialDir, 32768)));
        if (fs::is_directory(dir, ec)) return dir;
    }
    if (ofn.lpstrFile && ofn.nMaxFile) {
        const std::wstring f(ofn.lpstrFile, wcsnlen(ofn.lpstrFile, ofn.nMaxFile));
        const size_t sep = f.find_last_of(L"\\/");
        if (sep != std::wstring::npos) {
            // A separator in first place is kept as the root: "/a.txt" gives "/", while
            // "/tmp/a.txt" gives "/tmp".
            const std::string dir = kdx::MapPath(f.substr(0, sep == 0 ? 1 : sep));
            if (fs::is_directory(dir, ec)) return dir;
        }
    }
    const fs::path cwd = fs::current_path(ec);
    if (!ec) return cwd.string();
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

BOOL Run(OPENFILENAMEW* ofn, bool save) {
    lastError = 0;
    // The size is tested before other fields are read; the shorter version 4.00 structure is
    // accepted as well.
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
        lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Hooks and custom templates are not built: no program gives one.
    if (ofn->Flags & OFN_ENABLEHOOK) {
        lastError = CDERR_NOHOOK;
        return FALSE;
    }
    if (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
        lastError = CDERR_NOTEMPLATE;
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    // Multiple selection exists only for opening; a save dialog ignores the flag.
    d.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    d.title = ofn->lpstrTitle ? std::wstring(ofn->lpstrTitle, wcsnlen(ofn->lpstrTitle, 256))
                              : (save ? CommonDialogText(L"Save As") : CommonDialogText(L"Open"));
    d.filters = ParseFilters(ofn->lpstrFilter);
    // Turns the caller's 1-based index into a 0-based one. Of three filters, 2 becomes 1, while 0
    // or 5 falls back to the first.
    d.filterIndex =
        ofn->nFilterIndex > 0 && ofn->nFilterIndex <= d.filters.size() ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    d.folder = StartFolder(*ofn);

    // The template points into the builder, so b has to stay alive until the dialog call returns.
    DialogBuilder b(d.title, 300, 196);
    b.Add(L"STATIC", CommonDialogText(L"Look &in:"), kLookInLabel, 6, 8, 44, 8, SS_LEFT);
    b.Add(L"EDIT", L"", kLookIn, 52, 6, 194, 12, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER);
    // Room for the longer words of other languages ("上一级(&U)").
    b.Add(L"BUTTON", CommonDialogText(L"&Up"), kUp, 250, 5, 44, 14, BS_PUSHBUTTON | WS_TABSTOP);
    b.Add(WC_LISTVIEWW, L"", kList, 6, 24, 288, 112,
          LVS_REPORT | LVS_SHOWSELALWAYS | (d.multi ? 0 : LVS_SINGLESEL) | WS_BORDER | WS_TABSTOP);
    b.Add(L"STATIC", CommonDialogText(L"File &name:"), kNameLabel, 6, 146, 58, 8, SS_LEFT);
    b.Add(L"EDIT", L"", kName, 66, 144, 166, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
    b.Add(L"STATIC", CommonDialogText(L"Files of &type:"), kTypesLabel, 6, 164, 58, 8, SS_LEFT);
    // For a drop list the height includes the opened list, hence 80 units where the name edit has
    // 12.
    b.Add(L"COMBOBOX", L"", kTypes, 66, 162, 166, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
    b.Add(L"BUTTON", save ? CommonDialogText(L"&Save") : CommonDialogText(L"&Open"), IDOK, 240, 143, 54, 14,
          BS_DEFPUSHBUTTON | WS_TABSTOP);
    b.Add(L"BUTTON", CommonDialogText(L"Cancel"), IDCANCEL, 240, 161, 54, 14, BS_PUSHBUTTON | WS_TABSTOP);
    const INT_PTR r =
        DialogBoxIndirectParamW(nullptr, b.Template(), ofn->hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&d));
    if (r == -1) {
        lastError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Still 0 after a cancel, which lets the caller tell a cancelled dialog from a failed one
    // through CommDlgExtendedError.
    lastError = d.error;
    return r == IDOK ? TRUE : FALSE;
}

}  // namespace
}  // namespace kdx::ui::fd

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return kdx::ui::fd::Run(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return kdx::ui::fd::Run(ofn, true); }
DWORD CommDlgExtendedError() { return kdx::ui::fd::lastError; }

short GetFileTitleW(LPCWSTR file, LPWSTR title, WORD size) {
    if (!file) return -1;
    const std::wstring f(file, wcsnlen(file, 32768));
    // The colon counts as a separator too, so "C:a.txt" gives "a.txt".
    const size_t sep = f.find_last_of(L"\\/:");
    const std::wstring name = sep == std::wstring::npos ? f : f.substr(sep + 1);
    // A missing or short buffer gets the needed size with the terminator: "a.txt" answers 6 for
    // any size up to 5.
    if (!title || size <= name.size()) return static_cast<short>(name.size() + 1);
    std::wmemcpy(title, name.c_str(), name.size() + 1);
    return 0;
}
