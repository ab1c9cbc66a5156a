// The shell link object (CLSID_ShellLink): IShellLinkW's fields, saved and
// loaded through IPersistFile as a desktop entry.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/shell/shlobj.h"
#include "platform/shell/src/desktop_entry.h"
#include "platform/shell/src/shell_internal.h"

namespace kdx::shell {
namespace {

namespace fs = std::filesystem;

// The most characters taken from a string the caller passes in; longer ones are cut there.
constexpr size_t kMaxField = 32768;

std::wstring Bounded(LPCWSTR s) { return s ? std::wstring(s, wcsnlen(s, kMaxField)) : std::wstring(); }

HRESULT CopyOut(const std::wstring& v, LPWSTR out, int size) {
    if (!out || size <= 0) return E_INVALIDARG;
    // One place is kept for the NUL: size 4 turns "abcdef" into "abc". A cut copy still returns
    // S_OK, so the caller gets no sign of it.
    const size_t n = std::min(v.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(out, v.data(), n);
    out[n] = 0;
    return S_OK;
}

// Only s is lowered, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// The program to run for a target given the Windows way: "X.exe" is the
// program X beside it, as the process layer finds programs.
std::string ProgramPath(const std::wstring& target) {
    std::string p = kdx::MapPath(target);
    std::error_code ec;
    // A file really named X.exe comes first. The bare name is taken only if it exists; otherwise
    // the path stays unchanged, so a shortcut to a missing program can still be written.
    if (!fs::exists(p, ec) && EndsWithNoCase(p, ".exe")) {
        const std::string bare = p.substr(0, p.size() - 4);
        if (fs::exists(bare, ec)) return bare;
    }
    return p;
}

// Holds the shortcut's fields in memory. Setters change them and raise dirty_, Save writes them
// out and Load replaces them; both lower the flag on success. The object is counted by reference
// and deletes itself, so it must live on the heap.
class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // Both bases carry an IUnknown of their own. Asking for IUnknown must give the same
        // pointer through either, as COM compares objects by it, so the IShellLinkW side always
        // answers.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkW))
            *object = static_cast<IShellLinkW*>(this);
        else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist))
            *object = static_cast<IPersistFile*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone once the object is deleted.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ---- IShellLinkW ----
    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW*, DWORD) override { return CopyOut(target_, file, size); }
    // The list is a new one that the caller frees. An empty target gives null and S_FALSE, and so
    // does a list that could not be made.
    HRESULT GetIDList(PIDLIST_ABSOLUTE* list) override {
        if (!list) return E_POINTER;
        *list = target_.empty() ? nullptr : ILCreateFromPathW(target_.c_str());
        return *list ? S_OK : S_FALSE;
    }
    HRESULT SetIDList(PCIDLIST_ABSOLUTE list) override {
        wchar_t path[MAX_PATH] = {};
        // Accepts the lists that ILCreateFromPathW builds, with a path shorter than MAX_PATH; on
        // failure the old target stays.
        if (!SHGetPathFromIDListW(list, path)) return E_INVALIDARG;
        target_ = path;
        dirty_ = true;
        return S_OK;
    }
    HRESULT GetDescription(LPWSTR name, int size) override { return CopyOut(description_, name, size); }
    HRESULT SetDescription(LPCWSTR name) override { return Set(description_, name); }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return CopyOut(workDir_, dir, size); }
    HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(workDir_, dir); }
    HRESULT GetArguments(LPWSTR args, int size) override { return CopyOut(arguments_, args, size); }
    HRESULT SetArguments(LPCWSTR args) override { return Set(arguments_, args); }
    HRESULT GetHotkey(WORD* hotkey) override {
        if (!hotkey) return E_POINTER;
        *hotkey = hotkey_;
        return S_OK;
    }
    HRESULT SetHotkey(WORD hotkey) override {
        hotkey_ = hotkey;
        dirty_ = true;
        return S_OK;
    }
    HRESULT GetShowCmd(int* showCmd) override {
        if (!showCmd) return E_POINTER;
        *showCmd = showCmd_;
        return S_OK;
    }
    HRESULT SetShowCmd(int showCmd) override {
        showCmd_ = showCmd;
        dirty_ = true;
        return S_OK;
    }
    HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) override {
        // Written before the buffer is checked, so the index arrives even when the path copy
        // fails.
        if (icon) *icon = iconIndex_;
        return CopyOut(iconPath_, iconPath, size);
    }
    HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override {
        iconIndex_ = icon;
        // Set raises dirty_, which covers the index as well.
        return Set(iconPath_, iconPath);
    }
    HRESULT SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT Resolve(HWND, DWORD) override {
        // Only looks whether the mapped target exists; neither the fields nor dirty_ change.
        std::error_code ec;
        return !target_.empty() && fs::exists(kdx::MapPath(target_), ec) ? S_OK : S_FALSE;
    }
    HRESULT SetPath(LPCWSTR file) override { return Set(target_, file); }

    // ---- IPersistFile ----
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(LPCOLESTR fileName, DWORD) override;
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
    HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
    // A file name is known after a Load, or after a Save with remember set. Until then the result
    // is null with S_FALSE. The returned string is the caller's to free with CoTaskMemFree.
    HRESULT GetCurFile(LPOLESTR* fileName) override {
        if (!fileName) return E_POINTER;
        *fileName = nullptr;
        if (file_.empty()) return S_FALSE;
        auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((file_.size() + 1) * sizeof(OLECHAR)));
        if (!out) return E_OUTOFMEMORY;
        std::wmemcpy(out, file_.c_str(), file_.size() + 1);
        *fileName = out;
        return S_OK;
    }

private:
    // Common to the string setters: null clears the field, and dirty_ goes up even when the value
    // is the same as before.
    HRESULT Set(std::wstring& field, LPCWSTR v) {
        field = Bounded(v);
        dirty_ = true;
        return S_OK;
    }

    // Starts at one, the reference that NewShellLink hands to its caller.
    std::atomic<ULONG> refs_{1};
    std::wstring target_, arguments_, workDir_, description_, iconPath_, file_;
    WORD hotkey_ = 0;
    int showCmd_ = 1;  // SW_SHOWNORMAL
    int iconIndex_ = 0;
    bool dirty_ = false;
};

HRESULT ShellLink::Save(LPCOLESTR fileName, BOOL remember) {
    const std::wstring given = Bounded(fileName);
    if (given.empty()) return E_INVALIDARG;
    // Saving to X.lnk writes X.desktop, and that is also the name remembered below.
    const std::string path = DesktopEntryPath(kdx::MapPath(given));
    std::string name = fs::path(path).stem().string();
    // Exec gets the path that can be run here, while X-KDX-Target further down keeps the target as
    // it was set.
    std::string exec = QuoteArgument(ProgramPath(target_));
    // The arguments split as the program would see them (after a placeholder
    // for its own name), each quoted on its own.
    std::vector<std::wstring> args = kdx::SplitCommandLine(L"x " + arguments_);
    // Drops the placeholder; the check guards against erasing from an empty list.
    if (!args.empty()) args.erase(args.begin());
    // An argument holding a blank, such as b c, is added in quotes, so it stays one argument.
    for (const auto& a : args) exec += " " + QuoteArgument(kdx::WideToUtf8(a));
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Type", "Application"}, {"Version", "1.0"}, {"Name", name}, {"Exec", exec}, {"Terminal", "false"},
    };
    // Path and Icon hold mapped paths for the desktop to use; the directory as the caller gave it
    // goes into its own X-KDX key.
    if (!workDir_.empty()) keys.emplace_back("Path", kdx::MapPath(workDir_));
    if (!description_.empty()) keys.emplace_back("Comment", kdx::WideToUtf8(description_));
    if (!iconPath_.empty()) keys.emplace_back("Icon", kdx::MapPath(iconPath_));
    // What a desktop entry has no key for is kept for Load.
    keys.emplace_back("X-KDX-Target", kdx::WideToUtf8(target_));
    // Kept as one string, so Load gets back the caller's own spacing and quoting instead of
    // rebuilding it from Exec.
    keys.emplace_back("X-KDX-Arguments", kdx::WideToUtf8(arguments_));
    keys.emplace_back("X-KDX-WorkingDirectory", kdx::WideToUtf8(workDir_));
    keys.emplace_back("X-KDX-Hotkey", std::to_string(hotkey_));
    keys.emplace_back("X-KDX-ShowCmd", std::to_string(showCmd_));
    keys.emplace_back("X-KDX-IconIndex", std::to_string(iconIndex_));
    const std::string text = WriteEntry(keys);
    // Desktops start launchers that are executable.
    if (!kdx::WriteFileAtomic(path, text, 0755)) return STG_E_WRITEFAULT;
    // Reached only after the write succeeded: a failed Save leaves file_ and dirty_ as they were.
    if (remember) file_ = kdx::UnmapPath(path);
    dirty_ = false;
    return S_OK;
}

// The fields are touched only after the file was opened and its Type accepted, so an earlier
// failure leaves the object as it was.
HRESULT ShellLink::Load(LPCOLESTR fileName, DWORD) {
    const std::wstring given = Bounded(fileName);
    if (given.empty()) return E_INVALIDARG;
    std::string path = kdx::MapPath(given);
    std::error_code ec;
    // The name as given comes first; only when nothing is there does X.lnk turn into X.desktop.
    if (!fs::exists(path, ec)) path = DesktopEntryPath(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return STG_E_FILENOTFOUND;
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail bit, which is expected; gcount tells
    // how much was read.
    text.resize(static_cast<size_t>(in.gcount()));
    const auto keys = ParseEntry(text);
    // A missing key reads as an empty string, just like a key without a value.
    auto get = [&](const char* k) {
        auto it = keys.find(k);
        return it == keys.end() ? std::string() : it->second;
    };
    if (get("Type") != "Application") return STG_E_READFAULT;
    target_ = kdx::Utf8ToWide(get("X-KDX-Target"));
    // An entry without our own key names its program only in Exec. From "/opt/my app" %f, quotes
    // included, the first argument is /opt/my app, which is mapped back to the caller's form of
    // path.
    if (target_.empty()) {
        const auto args = SplitExec(get("Exec"));
        if (!args.empty()) target_ = kdx::UnmapPath(args[0]);
    }
    arguments_ = kdx::Utf8ToWide(get("X-KDX-Arguments"));
    workDir_ = kdx::Utf8ToWide(get("X-KDX-WorkingDirectory"));
    // The same fallback for the directory: our own key first, then the standard Path.
    if (workDir_.empty() && !get("Path").empty()) workDir_ = kdx::UnmapPath(get("Path"));
    description_ = kdx::Utf8ToWide(get("Comment"));
    iconPath_ = get("Icon").empty() ? L"" : kdx::UnmapPath(get("Icon"));
    // A missing or unreadable number gives 0, and the cast keeps the low 16 bits.
    hotkey_ = static_cast<WORD>(std::strtoul(get("X-KDX-Hotkey").c_str(), nullptr, 10));
    const std::string show = get("X-KDX-ShowCmd");
    // A missing key must give 1, the default of a new link; atoi would turn the empty string into
    // 0, a different show command.
    showCmd_ = show.empty() ? 1 : std::atoi(show.c_str());
    iconIndex_ = std::atoi(get("X-KDX-IconIndex").c_str());
    // The path that was really opened, so after the fallback above it names the .desktop file.
    file_ = kdx::UnmapPath(path);
    dirty_ = false;
    return S_OK;
}

}  // namespace

// The cast picks one of the two IUnknown bases, without which the conversion would be ambiguous.
// It is the same one QueryInterface answers with.
IUnknown* NewShellLink() { return static_cast<IShellLinkW*>(new ShellLink); }

// The ending is matched in any case: /d/Notes.LNK gives /d/Notes.desktop. Other paths come back
// unchanged, so applying it twice does no harm.
std::string DesktopEntryPath(const std::string& path) {
    if (EndsWithNoCase(path, ".lnk")) return path.substr(0, path.size() - 4) + ".desktop";
    return path;
}

}  // namespace kdx::shell
