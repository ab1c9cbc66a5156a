/*
 * Creates and deletes shortcuts and program groups through the Windows shell. The creating methods
 * fill a LinkFields and pass it to SaveLink, which does the COM work, while the deleting ones end
 * in ShellDelete. The group methods share group_, the folder CreateItem writes into, so
 * GetDeskTopGroup or CreateGroup has to set it first. The group and item methods also tell the
 * shell what changed through NotifyShell.
 */
#include "ZBFC/ZBShortcutOperation.h"

#include <cwchar>
#include <filesystem>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/shell/objbase.h"
#include "platform/shell/shellapi.h"
#include "platform/shell/shlobj.h"

namespace {
// The low byte is the virtual key, 0x52 for R; the high byte holds the modifier flags, shift (1)
// plus control (2).
constexpr WORD kHotKey = 0x0352;  // Ctrl+Shift+R

// Copies a Windows-form path into a MAX_PATH buffer; false when it does not fit.
bool CopyOut(wchar_t* out, size_t room, const std::wstring& path) {
    // One place is kept for the terminator: with room 260 a path of 259 characters fits and one of
    // 260 is refused. On refusal the buffer keeps its old content.
    if (!out || path.empty() || path.size() >= room) return false;
    wcsncpy(out, path.c_str(), room);
    return true;
}

// A special folder in the Windows form; empty when this system has none.
// The folders this class writes into are made when missing, as they always
// exist on the original.
std::wstring Folder(int csidl, bool create) {
    wchar_t path[MAX_PATH] = {};
    return SHGetSpecialFolderPathW(nullptr, path, csidl, create ? TRUE : FALSE) ? std::wstring(path) : std::wstring();
}

// Only the last extension goes: "tool.1.exe" gives "tool.1".
std::string StemOf(const std::string& fsPath) { return std::filesystem::path(fsPath).stem().string(); }

// A group is one folder below the programs folder: a name that would reach
// elsewhere ("..", separators) names nothing.
bool SingleComponent(const wchar_t* name) {
    if (!name || !*name || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) return false;
    return !wcspbrk(name, L"\\/");
}

// COM for the length of one call: balanced whatever the thread had before.
class ComScope {
public:
    // CoInitialize also succeeds, with S_FALSE, when the thread is already initialized, and that
    // success needs its own CoUninitialize. A failure, such as a different threading model, must
    // not be balanced.
    ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

// A shortcut's fields; empty ones are left unset.
struct LinkFields {
    std::wstring target, workDir, description;
    WORD hotKey = 0;
    // Zero could not mean "unset" here, because it is SW_HIDE.
    int showCommand = -1;  // -1: the object's default
};

bool SaveLink(const LinkFields& f, const std::wstring& linkPath) {
    // Declared first so that it is destroyed last: both interface pointers are released before COM
    // is closed.
    ComScope com;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(f.target.c_str());
    if (!f.workDir.empty()) link->SetWorkingDirectory(f.workDir.c_str());
    if (f.hotKey) link->SetHotkey(f.hotKey);
    if (!f.description.empty()) link->SetDescription(f.description.c_str());
    if (f.showCommand >= 0) link->SetShowCmd(f.showCommand);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

// The shell's delete of one path (the list ends with two NULs).
bool ShellDelete(const wchar_t* path, FILEOP_FLAGS flags) {
    if (!path || !*path) return false;
    std::wstring list(path, wcsnlen(path, MAX_PATH));
    // This is the first NUL; the string's own terminator is the second. Without the pair the shell
    // would read on past the path for more names.
    list.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = flags;
    return SHFileOperationW(&op) == 0;
}
}  // namespace

ZBShortcutOperation::ZBShortcutOperation() : group_{} {}

// Makes the common desktop the folder CreateItem writes into. The answer is 1 even if the folder
// cannot be had, and group_ then keeps its former value.
int ZBShortcutOperation::GetDeskTopGroup() {
    CopyOut(group_, MAX_PATH, Folder(CSIDL_COMMON_DESKTOPDIRECTORY, true));
    return 1;
}

BOOL ZBShortcutOperation::CreateGroup(const wchar_t* name) {
    if (!SingleComponent(name)) return FALSE;
    const std::wstring programs = Folder(CSIDL_COMMON_PROGRAMS, true);
    if (programs.empty()) return FALSE;
    const std::wstring folder = programs + L"\\" + name;
    std::error_code ec;
    std::filesystem::create_directories(kdx::MapPath(folder), ec);
    // The folder's presence decides, not the result of creating it, so a group that already exists
    // counts as success.
    if (!std::filesystem::is_directory(kdx::MapPath(folder), ec)) return FALSE;
    if (!CopyOut(group_, MAX_PATH, folder)) return FALSE;
    NotifyShell(SHCNE_MKDIR, group_);
    return TRUE;
}

BOOL ZBShortcutOperation::CreateItem(wchar_t* target, wchar_t* name) {
    if (!target || !name || !*group_) return FALSE;
    std::wstring link = std::wstring(group_) + L"\\" + name + L".lnk";
    // Checked ahead of CopyOut, whose result is not tested below: from here on the copy must fit,
    // or path would stay uninitialized.
    if (link.size() >= MAX_PATH) return FALSE;
    wchar_t path[MAX_PATH];
    CopyOut(path, MAX_PATH, link);
    if (!CreateLink(target, path)) return FALSE;
    NotifyShell(SHCNE_CREATE, path);
    return TRUE;
}

// Points group_ at the folder being deleted and leaves it there, so a later CreateItem needs
// CreateGroup or GetDeskTopGroup first.
void ZBShortcutOperation::DeleteGroup(wchar_t* name) {
    if (!SingleComponent(name)) return;
    const std::wstring programs = Folder(CSIDL_COMMON_PROGRAMS, true);
    if (programs.empty() || !CopyOut(group_, MAX_PATH, programs + L"\\" + name)) return;
    DeleteFolder(group_);
    NotifyShell(SHCNE_RMDIR, group_);
}

void ZBShortcutOperation::DeleteItem(wchar_t* path) {
    if (!path) return;
    DeleteLink(path);
    NotifyShell(SHCNE_DELETE, path);
}

void ZBShortcutOperation::GetMenuStartPath(wchar_t* out) { CopyOut(out, MAX_PATH, Folder(CSIDL_STARTMENU, true)); }

BOOL ZBShortcutOperation::GetIEQuickLaunchPath(wchar_t* out, int size) {
    const std::wstring appData = Folder(CSIDL_APPDATA, true);
    // A negative size has to stop here, as the cast to size_t below would turn it into a huge one.
    if (appData.empty() || size <= 0) return FALSE;
    return CopyOut(out, static_cast<size_t>(size), appData + L"\\Microsoft\\Internet Explorer\\Quick Launch");
}

// Unlike the other lookups this one does not create a missing folder; it returns FALSE and leaves
// out alone.
BOOL ZBShortcutOperation::GetSpecialPath(wchar_t* out, int csidl) {
    return CopyOut(out, MAX_PATH, Folder(csidl, false));
}

// Writes a shortcut into any folder, creating the folder if needed. A null target stands for the
// running program's own file, and a null description or negative showCommand leaves that field
// unset.
BOOL ZBShortcutOperation::CreateFileShortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* linkName,
                                             const wchar_t* second, WORD hotKey, const wchar_t* description,
                                             int showCommand) {
    if (!folder) return FALSE;
    LinkFields fields;
    if (!target) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        fields.target = self;
    } else {
        fields.target = target;
    }
    // The second path is set as the target as well, replacing the first.
    if (second) fields.target = second;
    std::wstring link;
    if (linkName) {
        // A given name is used as it is, so it must bring its own ".lnk".
        link = std::wstring(folder) + L"\\" + linkName;
    } else {
        // Named after the target's file, its extension replaced.
        const std::string stem = StemOf(kdx::MapPath(fields.target));
        link = std::wstring(folder) + L"\\" + kdx::Utf8ToWide(stem) + L".lnk";
    }
    std::error_code ec;
    // The error is not examined: if the folder could not be made, saving the link into it fails
    // and gives FALSE.
    std::filesystem::create_directories(kdx::MapPath(folder), ec);
    fields.hotKey = hotKey;
    if (description) fields.description = description;
    fields.showCommand = showCommand;
    return SaveLink(fields, link) ? TRUE : FALSE;
}

BOOL ZBShortcutOperation::CreateDesktopShotCut(const wchar_t* name, const wchar_t* target) {
    if (!name || !target) return FALSE;
    const std::wstring desktop = Folder(CSIDL_DESKTOPDIRECTORY, true);
    if (desktop.empty()) return FALSE;
    LinkFields fields;
    fields.target = target;
    // The target's own folder: a launcher cannot start in a file.
    const size_t cut = fields.target.find_last_of(L"\\/");
    // "C:\Apps\tool.exe" yields "C:\Apps". A target without a separator leaves the working
    // directory unset.
    if (cut != std::wstring::npos) fields.workDir = fields.target.substr(0, cut);
    return SaveLink(fields, desktop + L"\\" + name + L".lnk") ? TRUE : FALSE;
}

// Sets just the target and the fixed hot key, so every shortcut made by CreateItem carries the
// same key combination.
BOOL ZBShortcutOperation::CreateLink(wchar_t* target, wchar_t* linkPath) {
    if (!target || !linkPath) return FALSE;
    LinkFields fields;
    fields.target = target;
    fields.hotKey = kHotKey;
    return SaveLink(fields, linkPath) ? TRUE : FALSE;
}

// Without FOF_ALLOWUNDO the folder is not sent to the recycle bin, whereas DeleteLink requests
// that undo is kept.
BOOL ZBShortcutOperation::DeleteFolder(wchar_t* path) {
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION) ? TRUE : FALSE;
}

BOOL ZBShortcutOperation::DeleteLink(wchar_t* path) {
    // A shortcut named "x.lnk" lives as "x.desktop": the shell's delete finds it.
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO) ? TRUE : FALSE;
}

// Reports the change itself and then an update of the parent folder, so views showing that folder
// refresh too. SHCNF_FLUSH makes each call wait until the notice has been delivered.
void ZBShortcutOperation::NotifyShell(LONG event, wchar_t* path) {
    if (!path || !*path) return;
    SHChangeNotify(event, SHCNF_PATH | SHCNF_FLUSH, path, nullptr);
    std::wstring parent(path, wcsnlen(path, MAX_PATH));
    const size_t cut = parent.find_last_of(L'\\');
    if (cut == std::wstring::npos) return;
    // "C:\Menu\Group" becomes "C:\Menu"; a path without a backslash gets the first notice only.
    parent.resize(cut);
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH | SHCNF_FLUSH, parent.c_str(), nullptr);
}
