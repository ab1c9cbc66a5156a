#include "ZBFC/ZBShortcutOperation.h"

#include <cwchar>
#include <filesystem>
#include <string>

#include "ZBFC/src/xdg_shell.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace {
constexpr WORD kHotKey = 0x0352;  // Ctrl+Shift+R

// Copies a Windows-form path into a MAX_PATH buffer; false when it does not fit.
bool CopyOut(wchar_t* out, size_t room, const std::wstring& path) {
    if (!out || path.empty() || path.size() >= room) return false;
    wcsncpy(out, path.c_str(), room);
    return true;
}

std::wstring Folder(int csidl) {
    const std::string fs = zbfc::xdg::SpecialFolder(csidl);
    return fs.empty() ? std::wstring() : kdx::UnmapPath(fs);
}

// "x.lnk" is stored as "x.desktop": the name desktops look for.
std::string LinkFile(const std::wstring& linkPath) {
    std::string fs = kdx::MapPath(linkPath);
    const std::string lnk = ".lnk";
    if (fs.size() > lnk.size() && fs.compare(fs.size() - lnk.size(), lnk.size(), lnk) == 0)
        fs.resize(fs.size() - lnk.size());
    return fs + ".desktop";
}

std::string StemOf(const std::string& fsPath) { return std::filesystem::path(fsPath).stem().string(); }

// A group is one folder below the programs folder: a name that would reach
// elsewhere ("..", separators) names nothing.
bool SingleComponent(const wchar_t* name) {
    if (!name || !*name || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) return false;
    return !wcspbrk(name, L"\\/");
}
}  // namespace

ZBShortcutOperation::ZBShortcutOperation() : group_{} {}

int ZBShortcutOperation::GetDeskTopGroup() {
    CopyOut(group_, MAX_PATH, Folder(zbfc::xdg::kCommonDesktop));
    return 1;
}

BOOL ZBShortcutOperation::CreateGroup(const wchar_t* name) {
    if (!SingleComponent(name)) return FALSE;
    const std::wstring folder = Folder(zbfc::xdg::kCommonPrograms) + L"\\" + name;
    std::error_code ec;
    std::filesystem::create_directories(kdx::MapPath(folder), ec);
    if (!std::filesystem::is_directory(kdx::MapPath(folder), ec)) return FALSE;
    if (!CopyOut(group_, MAX_PATH, folder)) return FALSE;
    NotifyShell(0x00000008 /* a folder was made */, group_);
    return TRUE;
}

BOOL ZBShortcutOperation::CreateItem(wchar_t* target, wchar_t* name) {
    if (!target || !name || !*group_) return FALSE;
    std::wstring link = std::wstring(group_) + L"\\" + name + L".lnk";
    if (link.size() >= MAX_PATH) return FALSE;
    wchar_t path[MAX_PATH];
    CopyOut(path, MAX_PATH, link);
    if (!CreateLink(target, path)) return FALSE;
    NotifyShell(0x00000002 /* an item was made */, path);
    return TRUE;
}

void ZBShortcutOperation::DeleteGroup(wchar_t* name) {
    if (!SingleComponent(name)) return;
    const std::wstring folder = Folder(zbfc::xdg::kCommonPrograms) + L"\\" + name;
    if (!CopyOut(group_, MAX_PATH, folder)) return;
    DeleteFolder(group_);
    NotifyShell(0x00000010 /* a folder was removed */, group_);
}

void ZBShortcutOperation::DeleteItem(wchar_t* path) {
    if (!path) return;
    DeleteLink(path);
    NotifyShell(0x00000004 /* an item was deleted */, path);
}

void ZBShortcutOperation::GetMenuStartPath(wchar_t* out) { CopyOut(out, MAX_PATH, Folder(zbfc::xdg::kStartMenu)); }

BOOL ZBShortcutOperation::GetIEQuickLaunchPath(wchar_t* out, int size) {
    const std::wstring appData = Folder(zbfc::xdg::kAppData);
    if (appData.empty() || size <= 0) return FALSE;
    return CopyOut(out, static_cast<size_t>(size), appData + L"\\Microsoft\\Internet Explorer\\Quick Launch");
}

BOOL ZBShortcutOperation::GetSpecialPath(wchar_t* out, int csidl) { return CopyOut(out, MAX_PATH, Folder(csidl)); }

BOOL ZBShortcutOperation::CreateFileShortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* linkName,
                                             const wchar_t* second, WORD hotKey, const wchar_t* description,
                                             int showCommand) {
    if (!folder) return FALSE;
    std::wstring program;
    if (!target) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        program = self;
    } else {
        program = target;
    }
    // The second path is set as the target as well, replacing the first.
    if (second) program = second;
    std::wstring link;
    if (linkName) {
        link = std::wstring(folder) + L"\\" + linkName;
    } else {
        // Named after the target's file, its extension replaced.
        const std::string stem = StemOf(kdx::MapPath(program));
        link = std::wstring(folder) + L"\\" + kdx::Utf8ToWide(stem) + L".lnk";
    }
    zbfc::xdg::DesktopEntry entry;
    entry.exec = kdx::MapPath(program);
    entry.name = StemOf(LinkFile(link));
    if (hotKey) entry.hotKey = hotKey;
    if (description) entry.comment = kdx::WideToUtf8(description);
    entry.showCommand = showCommand;
    return zbfc::xdg::WriteDesktopEntry(LinkFile(link), entry) ? TRUE : FALSE;
}

BOOL ZBShortcutOperation::CreateDesktopShotCut(const wchar_t* name, const wchar_t* target) {
    if (!name || !target) return FALSE;
    const std::wstring desktop = Folder(zbfc::xdg::kDesktop);
    if (desktop.empty()) return FALSE;
    zbfc::xdg::DesktopEntry entry;
    entry.exec = kdx::MapPath(target);
    // The target's own folder: a launcher cannot start in a file.
    entry.workDir = std::filesystem::path(entry.exec).parent_path().string();
    entry.name = kdx::WideToUtf8(name);
    return zbfc::xdg::WriteDesktopEntry(LinkFile(desktop + L"\\" + name + L".lnk"), entry) ? TRUE : FALSE;
}

BOOL ZBShortcutOperation::CreateLink(wchar_t* target, wchar_t* linkPath) {
    zbfc::xdg::DesktopEntry entry;
    entry.exec = kdx::MapPath(target);
    entry.name = StemOf(LinkFile(linkPath));
    entry.hotKey = kHotKey;
    return zbfc::xdg::WriteDesktopEntry(LinkFile(linkPath), entry) ? TRUE : FALSE;
}

BOOL ZBShortcutOperation::DeleteFolder(wchar_t* path) {
    std::error_code ec;
    return std::filesystem::remove_all(kdx::MapPath(path), ec) > 0 && !ec;
}

BOOL ZBShortcutOperation::DeleteLink(wchar_t* path) {
    // A shortcut named "x.lnk" lives as "x.desktop"; any other file as it is.
    std::string fs = kdx::MapPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(fs, ec)) fs = LinkFile(path);
    return zbfc::xdg::MoveToTrash(fs) ? TRUE : FALSE;
}

// Desktops watch their folders themselves: there is nobody to tell.
void ZBShortcutOperation::NotifyShell(LONG, wchar_t*) {}
