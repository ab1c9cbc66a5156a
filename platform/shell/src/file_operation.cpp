// SHFileOperationW's delete: to the XDG trash (GIO's g_file_trash, as the
// desktop's file manager does) with FOF_ALLOWUNDO, else removed.
#include <gio/gio.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/shell/shellapi.h"
#include "platform/shell/src/shell_internal.h"
#include "platform/ui/winuser.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPath = 32768;
constexpr size_t kMaxList = 1 << 20;
constexpr int kCancelled = 1223;  // ERROR_CANCELLED
constexpr int kNotBuilt = 120;    // ERROR_CALL_NOT_IMPLEMENTED

// The NUL-separated list, ended by an empty entry (bounded).
std::vector<std::wstring> Paths(LPCWSTR list) {
    std::vector<std::wstring> out;
    if (!list) return out;
    size_t at = 0;
    while (at < kMaxList && list[at]) {
        const size_t len = wcsnlen(list + at, kMaxPath);
        out.emplace_back(list + at, len);
        at += len + 1;
    }
    return out;
}

// A drive's root is never deleted, as on the original.
bool IsRoot(const std::string& p) {
    if (p == "/" || p.empty()) return true;
    wchar_t drives[512] = {};
    const DWORD n = GetLogicalDriveStringsW(511, drives);
    for (const wchar_t* d = drives; d < drives + std::min<DWORD>(n, 511) && *d; d += wcslen(d) + 1)
        if (kdx::DriveMountPoint(d[0]) == p) return true;
    return false;
}

bool Trash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(file);
    return ok;
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
    if (!op) return DE_INVALIDFILES;
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc != FO_DELETE) return kNotBuilt;
    std::vector<std::string> targets;
    for (const auto& w : Paths(op->pFrom)) {
        std::string p = fs::path(kdx::MapPath(w)).lexically_normal().string();
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec))) p = kdx::shell::DesktopEntryPath(p);
        if (!fs::exists(fs::symlink_status(p, ec))) return DE_INVALIDFILES;
        if (IsRoot(p)) return DE_ACCESSDENIEDSRC;
        targets.push_back(p);
    }
    if (targets.empty()) return DE_INVALIDFILES;
    if (!(op->fFlags & FOF_NOCONFIRMATION)) {
        const std::wstring what = targets.size() == 1 ? L"\"" + kdx::UnmapPath(targets[0]) + L"\""
                                                      : std::to_wstring(targets.size()) + L" items";
        const std::wstring text = (op->fFlags & FOF_ALLOWUNDO)
                                      ? L"Are you sure you want to move " + what + L" to the trash?"
                                      : L"Are you sure you want to delete " + what + L" for good?";
        if (MessageBoxW(op->hwnd, text.c_str(), L"Confirm Delete", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            op->fAnyOperationsAborted = TRUE;
            return kCancelled;
        }
    }
    for (const auto& p : targets) {
        if (op->fFlags & FOF_ALLOWUNDO) {
            // A file system without a trash keeps the file: nothing is
            // removed for good that was asked to be recoverable.
            if (!Trash(p)) return DE_ERROR_MAX;
            continue;
        }
        std::error_code ec;
        fs::remove_all(p, ec);  // links are removed, not followed
        if (ec) return DE_ERROR_MAX;
    }
    return 0;
}
