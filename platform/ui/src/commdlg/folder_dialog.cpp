// The folder chooser (kdx::ui::ChooseFolder, the shell's SHBrowseForFolderW):
// a tree of folders, each opened (and listed) the first time it is
// expanded, starting at the home folder, the file system's root and the
// other drives; OK takes the selected folder (or the one typed into the
// path box).
//
// Sections: state / the tree / procedure / entry point
#include <algorithm>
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

// ChooseFolder gives the controls these ids, and the handlers find them again by the same ids.
constexpr int kTitle = 14146, kTree = 14145, kPath = 14148, kStatus = 14147;

// ---- state -------------------------------------------------------------------------------------------
struct FolderDialog {
    // Borrowed from ChooseFolder's caller; valid because the dialog is modal and ends before that
    // call returns.
    const FolderChoice* choice = nullptr;
    std::vector<std::string> paths;  // tree items' data index into this
    // Runs parallel to paths: true once Fill has handled that folder. AddFolder must grow both
    // together.
    std::vector<bool> listed;
    // Owned by the dialog, from Init until WM_DESTROY.
    HIMAGELIST pictures = nullptr;
    // Set by OnOk alone, after the folder was found to exist.
    std::string chosen;
    bool selecting = false;  // a selection made by the dialog itself
};

// Null until WM_INITDIALOG has stored the pointer.
FolderDialog* Get(HWND dlg) { return reinterpret_cast<FolderDialog*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

// ---- the tree ---------------------------------------------------------------------------------------------
HWND Tree(HWND dlg) { return GetDlgItem(dlg, kTree); }

// Appends the folder to the state and then inserts its item; a null parent makes it a root.
HTREEITEM AddFolder(HWND dlg, FolderDialog& d, HTREEITEM parent, const std::string& path, const std::wstring& label) {
    d.paths.push_back(path);
    d.listed.push_back(false);
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent ? parent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<LPWSTR>(label.c_str());
    // The item carries an index, not a pointer, because paths may move its strings when it grows.
    ins.item.lParam = static_cast<LPARAM>(d.paths.size() - 1);
    // Claims children before anything is known, so that the item gets an expand button; expanding
    // it is what calls Fill.
    ins.item.cChildren = 1;  // until listed
    ins.item.iImage = ins.item.iSelectedImage = kFolderPicture;
    return reinterpret_cast<HTREEITEM>(SendMessageW(Tree(dlg), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Gives the position in both paths and listed that AddFolder stored in the item.
size_t IndexOf(HWND dlg, HTREEITEM item) {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    SendMessageW(Tree(dlg), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return static_cast<size_t>(it.lParam);
}

// Lists a folder's subfolders under its item the first time.
void Fill(HWND dlg, FolderDialog& d, HTREEITEM item) {
    const size_t i = IndexOf(dlg, item);
    if (i >= d.paths.size() || d.listed[i]) return;
    // Marked before listing, so a folder that is empty or cannot be read is not tried again at the
    // next expansion.
    d.listed[i] = true;
    std::vector<Entry> entries;
    const std::string folder = d.paths[i];
    // No patterns and no hidden names. The result can be ignored: on failure the entries stay
    // empty and the folder is shown without children.
    List(folder, {}, false, &entries);
    int added = 0;
    for (const auto& e : entries)
        if (e.folder) {
            AddFolder(dlg, d, item, e.path, e.name);
            ++added;
        }
    // Takes back the claim made by AddFolder, so the expand button goes away.
    if (!added) {
        TVITEMW it{};
        it.mask = TVIF_CHILDREN;
        it.hItem = item;
        it.cChildren = 0;
        SendMessageW(Tree(dlg), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
}

// Opens the tree down to `path` and selects it; false when no root holds it.
bool Reveal(HWND dlg, FolderDialog& d, const std::string& path) {
    HWND tree = Tree(dlg);
    // The root whose path is the longest start of `path`.
    HTREEITEM best = nullptr;
    size_t bestLen = 0;
    for (auto r = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); r;
         r = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(r)))) {
        const std::string& root = d.paths[IndexOf(dlg, r)];
        // A bare prefix is not enough, the match must end at a separator: root "/home/a" holds
        // "/home/a/docs" but not "/home/ab". The index is in range, because a path that begins
        // with the root and differs from it is longer.
        const bool starts = path == root || (path.compare(0, root.size(), root) == 0 &&
                                             (root.back() == '/' || path[root.size()] == '/'));
        // The longest root wins, so "/home/a/docs" opens under "/home/a" and not under "/".
        if (starts && root.size() >= bestLen) {
            best = r;
            bestLen = root.size();
        }
    }
    if (!best) return false;
    HTREEITEM at = best;
    std::string rest = path.substr(std::min(bestLen, path.size()));
    for (const auto& part : fs::path(rest)) {
        const std::string name = part.string();
        // What is left after the root "/home/a" is "/docs", which splits into "/" and "docs"; only
        // real names are looked up.
        if (name.empty() || name == "/") continue;
        // The children must be listed before they can be searched; Fill does nothing if they
        // already are.
        Fill(dlg, d, at);
        HTREEITEM next = nullptr;
        for (auto c = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(at)));
             c; c = reinterpret_cast<HTREEITEM>(
                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
            if (fs::path(d.paths[IndexOf(dlg, c)]).filename().string() == name) next = c;
        // A name that is not in the tree, such as a hidden folder, stops the descent. The deepest
        // folder reached is selected and the result is still true.
        if (!next) break;
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(at));
        at = next;
    }
    d.selecting = true;
    // The selection comes back as TVN_SELCHANGEDW, through which ShowSelected fills the path box.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(at));
    d.selecting = false;
    return true;
}

void ShowSelected(HWND dlg, FolderDialog& d, HTREEITEM item) {
    const size_t i = IndexOf(dlg, item);
    if (i >= d.paths.size()) return;
    // The box shows the folder as this system names it; the caller gets the Windows form it asked for.
    SetDlgItemTextW(dlg, kPath, kdx::Utf8ToWide(d.paths[i]).c_str());
    if (d.choice->onSelection) d.choice->onSelection(dlg, kdx::UnmapPath(d.paths[i]));
}

// ---- procedure ------------------------------------------------------------------------------------------------
void Init(HWND dlg, FolderDialog& d) {
    d.pictures = MakePictures();
    SendMessageW(Tree(dlg), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(d.pictures));
    const char* home = std::getenv("HOME");
    std::error_code ec;
    if (home && *home && fs::is_directory(home, ec))
        AddFolder(dlg, d, nullptr, home, CommonDialogText(L"Home") + L" (" + kdx::Utf8ToWide(home) + L")");
    // Added whatever HOME holds, so that every absolute path has a root for Reveal to start from.
    AddFolder(dlg, d, nullptr, "/", L"/");
    wchar_t drives[512] = {};
    const DWORD n = GetLogicalDriveStringsW(511, drives);
    // The names stand one after another, each ended by a NUL. The count is capped because the call
    // returns the size it needs, not the size written, when the buffer is too small.
    for (const wchar_t* p = drives; p < drives + std::min<DWORD>(n, 511) && *p; p += wcslen(p) + 1) {
        const std::string mount = kdx::DriveMountPoint(p[0]);
        // A drive mounted at "/" would only repeat the root added above.
        if (!mount.empty() && mount != "/") AddFolder(dlg, d, nullptr, mount, p);
    }
    std::string start = d.choice->initial.empty() ? std::string(home ? home : "/") : kdx::MapPath(d.choice->initial);
    // An initial folder that does not exist falls back to the home folder, or to "/" without one.
    if (!fs::is_directory(start, ec)) start = home ? home : "/";
    // Comes after the roots are added, since Reveal searches among them.
    Reveal(dlg, d, start);
    // Called last, so the caller's hook finds the tree filled and can already send the selection
    // messages.
    if (d.choice->onInit) d.choice->onInit(dlg);
    SetFocus(Tree(dlg));
}

// Takes the path box if it can be edited, otherwise the selected item. ShowSelected copies each
// selection into the box, so a folder picked in the tree arrives by either way.
void OnOk(HWND dlg, FolderDialog& d) {
    HWND tree = Tree(dlg);
    std::string path;
    if (d.choice->editBox) {
        wchar_t typed[1024] = {};
        GetDlgItemTextW(dlg, kPath, typed, 1024);
        // Relative text counts from the root: "tmp" becomes "/tmp".
        path = Resolve("/", typed);
    } else if (auto sel = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))) {
        path = d.paths[IndexOf(dlg, sel)];
    }
    std::error_code ec;
    // Without an existing folder the dialog reports it and stays open, leaving chosen unset.
    if (path.empty() || !fs::is_directory(path, ec)) {
        const std::wstring caption =
            d.choice->caption.empty() ? CommonDialogText(L"Browse for Folder") : d.choice->caption;
        MessageBoxW(dlg, (kdx::Utf8ToWide(path) + L"\n" + CommonDialogText(L"The folder does not exist.")).c_str(),
                    caption.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    d.chosen = path;
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK FolderProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) {
        // Stored before Init runs, because the selection made there sends notifications back to
        // this procedure, which needs the state.
        SetWindowLongPtrW(dlg, DWLP_USER, l);
        Init(dlg, *reinterpret_cast<FolderDialog*>(l));
        // FALSE keeps the focus that Init put on the tree; TRUE would let the dialog manager
        // choose.
        return FALSE;
    }
    FolderDialog* d = Get(dlg);
    // Some messages arrive before WM_INITDIALOG, when there is no state yet.
    if (!d) return FALSE;
    switch (m) {
    case WM_COMMAND:
        if (LOWORD(w) == IDOK) OnOk(dlg, *d);
        if (LOWORD(w) == IDCANCEL) EndDialog(dlg, IDCANCEL);
        return TRUE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(l);
        // The code is tested first, because the tree view fields exist only in that control's
        // notifications.
        if (hdr->code == TVN_ITEMEXPANDINGW && nm->action == TVE_EXPAND) Fill(dlg, *d, nm->itemNew.hItem);
        // The item is null when the selection was cleared, and then the box keeps its text.
        if (hdr->code == TVN_SELCHANGEDW && nm->itemNew.hItem) ShowSelected(dlg, *d, nm->itemNew.hItem);
        return TRUE;
    }
    case kBffmSetSelection:
        // Acts only on a nonzero w, with l as a pointer to the path text; at most 32768 characters
        // of it are read.
        if (w && l)
            Reveal(
                dlg, *d,
                kdx::MapPath(std::wstring(reinterpret_cast<LPCWSTR>(l), wcsnlen(reinterpret_cast<LPCWSTR>(l), 32768))));
        return TRUE;
    case kBffmEnableOk: EnableWindow(GetDlgItem(dlg, IDOK), l != 0); return TRUE;
    case kBffmSetStatusText:
        if (l) SetDlgItemTextW(dlg, kStatus, reinterpret_cast<LPCWSTR>(l));
        return TRUE;
    case WM_DESTROY:
        // The tree view does not free the image list it was given, so the dialog does. Clearing
        // the handle prevents a second release.
        if (d->pictures) ImageList_Destroy(d->pictures);
        d->pictures = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace
}  // namespace kdx::ui::fd

// ---- entry point ----------------------------------------------------------------------------------------------
namespace kdx::ui {

// Builds the template, runs the dialog modally and converts the result to the Windows form. On
// cancel, or if the dialog cannot be created, it returns false and leaves the output untouched.
bool ChooseFolder(const FolderChoice& choice, std::wstring* chosen) {
    fd::FolderDialog d;
    d.choice = &choice;
    const std::wstring caption = choice.caption.empty() ? CommonDialogText(L"Browse for Folder") : choice.caption;
    fd::DialogBuilder b(caption, 210, 230);
    b.Add(L"STATIC", choice.title, fd::kTitle, 8, 6, 194, 18, SS_LEFT | SS_NOPREFIX);
    b.Add(L"STATIC", L"", fd::kStatus, 8, 24, 194, 8, SS_LEFT | SS_NOPREFIX);
    b.Add(WC_TREEVIEWW, L"", fd::kTree, 8, 34, 194, 150,
          TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP);
    // The box is there in both modes; without editBox it is read-only and just shows the
    // selection.
    b.Add(L"EDIT", L"", fd::kPath, 8, 190, 194, 12,
          ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | (choice.editBox ? 0 : ES_READONLY));
    b.Add(L"BUTTON", CommonDialogText(L"OK"), IDOK, 96, 210, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    b.Add(L"BUTTON", CommonDialogText(L"Cancel"), IDCANCEL, 152, 210, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    const INT_PTR r =
        DialogBoxIndirectParamW(nullptr, b.Template(), choice.owner, fd::FolderProc, reinterpret_cast<LPARAM>(&d));
    if (r != IDOK) return false;
    if (chosen) *chosen = kdx::UnmapPath(d.chosen);
    return true;
}

}  // namespace kdx::ui
