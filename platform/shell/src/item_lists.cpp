// Item lists of our own (a marked block holding a path), the folder chooser
// behind SHBrowseForFolderW, and SHChangeNotify.
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/base/paths.h"
#include "platform/shell/shlobj.h"
#include "platform/ui/commdlg.h"

namespace {

// An item: USHORT size, the mark, the path with its NUL; then a USHORT 0 ends the list.
constexpr char kMark[4] = {'K', 'D', 'X', 'P'};
// Two bytes of size and four of mark: the path starts at offset 6.
constexpr size_t kHead = sizeof(USHORT) + sizeof kMark;

}  // namespace

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
    if (!path || !*path) return nullptr;
    const size_t len = wcsnlen(path, 8192);
    // The size covers head, path and NUL but not the closing zero. With a four-byte wchar_t, a
    // path of 4 characters gives 6 + 5 * 4 = 26, and 28 bytes are allocated.
    const size_t item = kHead + (len + 1) * sizeof(wchar_t);
    // The size must fit the USHORT it is stored in.
    if (item > 0xFFFF) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(item + sizeof(USHORT)));
    if (!block) return nullptr;
    const auto cb = static_cast<USHORT>(item);
    std::memcpy(block, &cb, sizeof cb);
    std::memcpy(block + sizeof(USHORT), kMark, sizeof kMark);
    // Copied bytewise, since offset 6 need not be aligned for wchar_t.
    std::memcpy(block + kHead, path, len * sizeof(wchar_t));
    const wchar_t nul = 0;
    std::memcpy(block + kHead + len * sizeof(wchar_t), &nul, sizeof nul);
    const USHORT end = 0;
    std::memcpy(block + item, &end, sizeof end);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

void ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
    if (!path) return FALSE;
    // Set first, so that the later failures leave an empty string. The buffer must hold MAX_PATH
    // characters.
    path[0] = 0;
    if (!list) return FALSE;
    const auto* block = reinterpret_cast<const BYTE*>(list);
    USHORT cb = 0;
    std::memcpy(&cb, block, sizeof cb);
    // Only lists this layer made: the mark, and a NUL inside the item.
    if (cb < kHead + sizeof(wchar_t) || std::memcmp(block + sizeof(USHORT), kMark, sizeof kMark) != 0) return FALSE;
    // Undoes the size sum: 26 gives (26 - 6) / 4 = 5 characters, the NUL among them.
    const size_t chars = (cb - kHead) / sizeof(wchar_t);
    std::wstring text(chars, L'\0');
    std::memcpy(text.data(), block + kHead, chars * sizeof(wchar_t));
    const size_t len = text.find(L'\0');
    // A path that does not fit with its NUL is refused rather than cut.
    if (len == std::wstring::npos || len >= static_cast<size_t>(MAX_PATH)) return FALSE;
    std::wmemcpy(path, text.c_str(), len + 1);
    return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
    if (!info) return nullptr;
    kdx::ui::FolderChoice choice;
    choice.owner = info->hwndOwner;
    if (info->lpszTitle) choice.title.assign(info->lpszTitle, wcsnlen(info->lpszTitle, 1024));
    choice.editBox = (info->ulFlags & BIF_EDITBOX) != 0;
    wchar_t root[MAX_PATH] = {};
    // A null or foreign root list fails here, and choice.initial keeps its default.
    if (SHGetPathFromIDListW(info->pidlRoot, root)) choice.initial = root;
    if (BFFCALLBACK cb = info->lpfn) {
        const LPARAM data = info->lParam;
        choice.onInit = [cb, data](HWND dlg) { cb(dlg, BFFM_INITIALIZED, 0, data); };
        choice.onSelection = [cb, data](HWND dlg, const std::wstring& folder) {
            // The list lives only for the length of the callback, which must copy what it wants to
            // keep.
            PIDLIST_ABSOLUTE item = ILCreateFromPathW(folder.c_str());
            cb(dlg, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item), data);
            ILFree(item);
        };
    }
    std::wstring chosen;
    if (!kdx::ui::ChooseFolder(choice, &chosen)) return nullptr;
    if (info->pszDisplayName) {
        const size_t sep = chosen.find_last_of(L'\\');
        std::wstring name = sep == std::wstring::npos || sep + 1 == chosen.size() ? chosen : chosen.substr(sep + 1);
        name = name.substr(0, MAX_PATH - 1);
        std::wmemcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    // The caller owns the list and frees it with ILFree or CoTaskMemFree. Null can mean a failed
    // allocation as well as a closed dialog.
    return ILCreateFromPathW(chosen.c_str());
}

// Desktops watch the file system themselves; there is nobody to tell.
void SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID) {}
