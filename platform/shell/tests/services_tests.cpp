// The shell's services in a private home: XDG folders, deletion to the
// trash (and for good), shortcuts as desktop entries checked by
// desktop-file-validate, COM's apartments, ShellExecuteW through a recording
// xdg-open, item lists and the folder chooser driven by keys.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/shell/shellapi.h"
#include "platform/shell/shlobj.h"
#include "platform/shell/src/desktop_entry.h"
#include "platform/ui/tests/headless.h"
#include "platform/ui/tests/xvfb_run.h"

namespace fs = std::filesystem;

namespace {

// One private home for the whole process, set before GLib reads it.
fs::path MakeHome() {
    // The process id keeps parallel runs apart, and the removal clears what an earlier process
    // with the same id may have left.
    const fs::path home = fs::temp_directory_path() / ("kdx-shell-home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    setenv("HOME", home.c_str(), 1);
    // Both XDG variables are set outright, since values inherited from the caller's environment
    // would lead outside the private home.
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    // One entry is usable and one climbs out with "..", for the folder test. The temporary stream
    // closes at the end of the statement, so the file is complete before anyone reads it.
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                                      "XDG_DOCUMENTS_DIR=\"/etc/../etc\"\n";
    return home;
}
// Initialised before main, so the environment is in place before the first test runs.
const fs::path kHome = MakeHome();

struct RemoveHome : ::testing::Environment {
    void TearDown() override { fs::remove_all(kHome); }
};
// The pointer exists only so that the registration runs during static initialisation. GoogleTest
// takes ownership of the object and calls its TearDown after the last test.
[[maybe_unused]] auto* const kRemoveHome = ::testing::AddGlobalTestEnvironment(new RemoveHome);

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison or search.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::wstring Win(const fs::path& p) { return kdx::UnmapPath(p.string()); }

// A double-NUL list of one path.
std::wstring List(const std::wstring& p) { return p + std::wstring(1, L'\0'); }

// The condition is tried before the clock is checked, so one that already holds returns at once.
// Otherwise it is tried again about every 50 ms until the limit has passed.
bool WaitFor(const std::function<bool()>& pred, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// ---- special folders ---------------------------------------------------------------------------
TEST(ShellFolders, XdgFoldersInTheWindowsForm) {
    wchar_t path[MAX_PATH] = {};
    // The desktop from user-dirs.dirs, made on request.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE));
    // The call above must fail because MakeHome names the desktop folder but does not create it.
    // The shortcut test creates the same folder, so this test relies on running before it.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, TRUE));
    EXPECT_EQ(std::wstring(path), Win(kHome / "桌面"));
    EXPECT_TRUE(fs::is_directory(kHome / "桌面"));
    // All-users programs: the user's applications folder.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, FALSE));
    // The create flag inside the folder id does the work of the last argument, which is FALSE
    // here.
    EXPECT_EQ(std::wstring(path), Win(kHome / ".local/share/applications"));
    // An entry climbing out with ".." is not taken: the default stands.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE));
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::wstring(path), Win(kHome));
    // The Windows and system folders have no counterpart here and are refused, the latter even
    // when creation is asked for.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, path), E_INVALIDARG);
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_SYSTEM, TRUE));
}

// ---- file operations ------------------------------------------------------------------------------------
class FileOperation : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder, work-1, work-2 and so on, so files left by one cannot
        // affect another.
        work_ = kHome / ("work-" + std::to_string(++counter_));
        fs::create_directories(work_);
    }
    // Runs one delete through SHFileOperationW and keeps its aborted flag for the test. The list
    // must end in two NULs: List adds the first and c_str() supplies the second.
    int Delete(const std::wstring& list, FILEOP_FLAGS flags, HWND owner = nullptr) {
        SHFILEOPSTRUCTW op{};
        op.hwnd = owner;
        op.wFunc = FO_DELETE;
        op.pFrom = list.c_str();
        op.fFlags = flags;
        const int r = SHFileOperationW(&op);
        aborted_ = op.fAnyOperationsAborted;
        return r;
    }
    fs::path work_;
    BOOL aborted_ = FALSE;
    // Static because GoogleTest builds a new fixture object for every test; an ordinary member
    // would start from 0 each time.
    static inline int counter_ = 0;
};

TEST_F(FileOperation, AllowUndoMovesToTheXdgTrash) {
    // The space and the Chinese characters check that the name survives both in the files folder
    // and in the name of the info file.
    const fs::path file = work_ / "门禁 报表.csv";
    std::ofstream(file) << "rows";
    ASSERT_EQ(Delete(List(Win(file)), FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(file));
    const fs::path trash = kHome / ".local/share/Trash";
    EXPECT_EQ(Read(trash / "files" / "门禁 报表.csv"), "rows");
    const std::string info = Read(trash / "info" / "门禁 报表.csv.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    // Only the presence of the keys is checked, since the date differs from run to run.
    EXPECT_NE(info.find("Path="), std::string::npos);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
}

TEST_F(FileOperation, DeleteForGoodFoldersLinksAndRefusals) {
    // A folder goes with everything in it; a link inside is removed, its target kept.
    const fs::path outside = kHome / "keep.txt";
    // The link's target lies outside the folder being deleted, so following the link instead of
    // removing it would show as a lost file.
    std::ofstream(outside) << "keep";
    fs::create_directories(work_ / "group" / "sub");
    std::ofstream(work_ / "group" / "sub" / "a.lnk") << "x";
    fs::create_symlink(outside, work_ / "group" / "link");
    EXPECT_EQ(Delete(List(Win(work_ / "group")), FOF_SILENT | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(work_ / "group"));
    EXPECT_EQ(Read(outside), "keep");
    // A shortcut saved as .desktop is found by its .lnk name.
    std::ofstream(work_ / "Gate.desktop") << "[Desktop Entry]\n";
    EXPECT_EQ(Delete(List(Win(work_ / "Gate.lnk")), FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(work_ / "Gate.desktop"));
    // Refused: a missing path, a drive's root, operations other than delete.
    EXPECT_EQ(Delete(List(Win(work_ / "missing.txt")), FOF_NOCONFIRMATION), DE_INVALIDFILES);
    // A drive's root must be refused even though confirmation is switched off.
    EXPECT_EQ(Delete(List(L"C:\\"), FOF_NOCONFIRMATION), DE_ACCESSDENIEDSRC);
    EXPECT_TRUE(fs::exists("/"));
    SHFILEOPSTRUCTW copy{};
    copy.wFunc = FO_COPY;
    // A named string is needed because the record holds only a pointer; a temporary would be gone
    // before the call.
    const std::wstring from = List(Win(outside));
    copy.pFrom = from.c_str();
    EXPECT_EQ(SHFileOperationW(&copy), 120);
}

// The delete call blocks while its box is open, so a second thread has to press the keys. It
// handles exactly two boxes, matching the two Delete calls that ask.
TEST_F(FileOperation, AskedFirstWithoutNoConfirmation) {
    const fs::path file = work_ / "note.txt";
    std::ofstream(file) << "x";
    // The box is answered No, then Yes, by keys.
    std::thread driver([] {
        for (const bool yes : {false, true}) {
            HWND box = nullptr;
            // The condition also stores the window it finds in box. Waiting until it is visible
            // avoids typing before the box is shown.
            WaitFor([&] { return (box = FindWindowW(L"#32770", L"Confirm Delete")) && IsWindowVisible(box); });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Enter alone takes the default button, Yes. For No, the right arrow first moves to
            // the other button.
            if (!yes) uitest::Type(VK_RIGHT);
            uitest::Type(VK_RETURN);
            // The box must be gone before the next round, or the search by title would find the
            // same one again.
            WaitFor([&] { return !IsWindow(box); });
        }
    });
    // After No the call returns a nonzero code, reports the abort and leaves the file in place.
    EXPECT_EQ(Delete(List(Win(file)), FOF_ALLOWUNDO), 1223);
    EXPECT_TRUE(aborted_);
    EXPECT_TRUE(fs::exists(file));
    // Without the undo flag the question still comes, and the driver's second round answers it
    // with Yes.
    EXPECT_EQ(Delete(List(Win(file)), 0), 0);
    EXPECT_FALSE(fs::exists(file));
    // Destroying a thread that was not joined ends the program. The checks above are EXPECT rather
    // than ASSERT, so this line is always reached.
    driver.join();
}

// ---- COM and shortcuts ------------------------------------------------------------------------------------------
TEST(ShellLink, SavedAsAValidDesktopEntryAndLoadedBack) {
    IShellLinkW* link = nullptr;
    // Creating an object before COM is initialised on the thread must fail.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is still a success that counts, so it needs its own CoUninitialize. The refused
    // change of mode after it does not.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    IUnknown* other = nullptr;
    // An interface id is passed where a class id belongs, so no registered class can match.
    EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&other)),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    // The program "KDXManager.exe" is the file KDXManager beside it.
    const fs::path prog = kHome / "opt kdx";
    fs::create_directories(prog);
    // The program is never started; it only has to exist under the name without .exe and be
    // executable.
    std::ofstream(prog / "KDXManager") << "#!/bin/sh\n";
    fs::permissions(prog / "KDXManager", fs::perms::owner_all);
    link->SetPath(Win(prog / "KDXManager.exe").c_str());
    // The argument text covers a quoted part with a space and a percent sign, which has a special
    // meaning in an Exec line and must come back as plain text.
    link->SetArguments(L"-Soft \"two words\" 100%");
    link->SetWorkingDirectory(Win(prog).c_str());
    link->SetDescription(L"门禁管理 $HOME `x`");
    link->SetHotkey(0x0352);
    link->SetShowCmd(SW_SHOWNORMAL);
    IPersistFile* file = nullptr;
    // This is a second interface of the same link, with a reference of its own, so what was set
    // through link is what Save writes.
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    wchar_t desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE));
    const std::wstring lnk = std::wstring(desktop) + L"\\门禁.lnk";
    ASSERT_EQ(file->Save(lnk.c_str(), TRUE), S_OK);
    // Saving under a .lnk name produces a .desktop file instead, and no .lnk file may appear
    // beside it.
    const fs::path entry = kHome / "桌面" / "门禁.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(kHome / "桌面" / "门禁.lnk"));
    EXPECT_TRUE((fs::status(entry).permissions() & fs::perms::owner_exec) != fs::perms::none);
    // The Exec line reads back as the program and its arguments.
    const auto keys = kdx::shell::ParseEntry(Read(entry));
    ASSERT_TRUE(keys.count("Exec"));
    // The .exe ending is dropped to match the real file, the quoted words form one argument, and
    // the percent sign is single again.
    EXPECT_EQ(kdx::shell::SplitExec(keys.at("Exec")),
              (std::vector<std::string>{(prog / "KDXManager").string(), "-Soft", "two words", "100%"}));
    // The name comes from the file name given to Save, not from the description.
    EXPECT_EQ(keys.at("Name"), "门禁");
    EXPECT_EQ(keys.at("Path"), prog.string());
    // The validator is optional; on a machine without it this part is skipped.
    if (uitest::OnPath("desktop-file-validate")) {
        const std::string cmd = "desktop-file-validate '" + entry.string() + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        // pclose gives the exit status of the command. A failed popen counts as -1, so it fails
        // the check instead of passing unnoticed.
        const int status = p ? pclose(p) : -1;
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }
    // Another link loads it by its .lnk name: every field comes back.
    IPersistFile* again = nullptr;
    // This object is new and shares nothing with link, so every value read below must come from
    // the file.
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                               reinterpret_cast<void**>(&again)),
              S_OK);
    ASSERT_EQ(again->Load(lnk.c_str(), STGM_READ), S_OK);
    IShellLinkW* loaded = nullptr;
    ASSERT_EQ(again->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&loaded)), S_OK);
    wchar_t text[MAX_PATH] = {};
    loaded->GetPath(text, MAX_PATH, nullptr, 0);
    // The ending .exe is back, although the Exec line holds the name without it.
    EXPECT_EQ(std::wstring(text), Win(prog / "KDXManager.exe"));
    loaded->GetArguments(text, MAX_PATH);
    EXPECT_STREQ(text, L"-Soft \"two words\" 100%");
    loaded->GetDescription(text, MAX_PATH);
    EXPECT_STREQ(text, L"门禁管理 $HOME `x`");
    WORD hotkey = 0;
    loaded->GetHotkey(&hotkey);
    EXPECT_EQ(hotkey, 0x0352);
    // The size counts the terminating NUL, so room for 4 leaves 3 characters of the path.
    loaded->GetWorkingDirectory(text, 4);  // cut to the room given
    EXPECT_EQ(std::wstring(text), Win(prog).substr(0, 3));
    // Each of the four pointers came with its own reference, two from creation and two from
    // QueryInterface, and all are released before COM is shut down.
    for (IUnknown* u : {static_cast<IUnknown*>(loaded), static_cast<IUnknown*>(again), static_cast<IUnknown*>(file),
                        static_cast<IUnknown*>(link)})
        u->Release();
    // A file that is no desktop entry is refused.
    std::ofstream(kHome / "plain.desktop") << "[Other]\nType=Link\n";
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                               reinterpret_cast<void**>(&again)),
              S_OK);
    // The file exists but lacks the desktop entry group, which gives a read fault. The missing
    // file below gives a different code.
    EXPECT_EQ(again->Load(Win(kHome / "plain.desktop").c_str(), 0), STG_E_READFAULT);
    EXPECT_EQ(again->Load(Win(kHome / "none.lnk").c_str(), 0), STG_E_FILENOTFOUND);
    again->Release();
    // Two calls balance the S_OK and the S_FALSE from the start of the test.
    CoUninitialize();
    CoUninitialize();
    // The function returns nothing, so this only shows that the call comes back.
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATH | SHCNF_FLUSH, lnk.c_str(), nullptr);
}

TEST(ShellLink, ValuesThatCouldBreakTheEntryStayValues) {
    // A newline cannot start a key of its own; quotes and $ stay in their argument.
    EXPECT_EQ(kdx::shell::EscapeValue("a\nExec=evil"), "a\\nExec=evil");
    // Two layers of escaping apply: quoting for the command line, then escaping for the entry's
    // value. Reading has to undo them in reverse, UnescapeValue before SplitExec.
    const std::string exec = kdx::shell::QuoteArgument("/opt/a \"b\"$c`d`\\e");
    EXPECT_EQ(kdx::shell::SplitExec(kdx::shell::UnescapeValue(kdx::shell::EscapeValue(exec))),
              (std::vector<std::string>{"/opt/a \"b\"$c`d`\\e"}));
    // The same check through a whole entry: the Name value imitates a new group and an Exec key,
    // yet the real Exec must be the one read back.
    const auto keys = kdx::shell::ParseEntry(
        kdx::shell::WriteEntry({{"Type", "Application"}, {"Name", "x\n[Other]\nExec=y"}, {"Exec", exec}}));
    EXPECT_EQ(keys.at("Name"), "x\n[Other]\nExec=y");
    EXPECT_EQ(keys.at("Exec"), exec);
}

// ---- execution --------------------------------------------------------------------------------------------------
TEST(ShellExecute, DocumentsFoldersAndUrlsGoToXdgOpen) {
    // A recording xdg-open first on PATH.
    const fs::path bin = kHome / "bin";
    fs::create_directories(bin);
    const fs::path record = kHome / "opened.txt";
    {
        // The inner block closes the stream, so the script is fully written before it is made
        // executable and run.
        std::ofstream s(bin / "xdg-open");
        // Each argument goes on its own line and the file is appended to, so both calls below
        // leave their trace.
        s << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The test's folder goes in front so that its script is found before any installed xdg-open.
    // The rest of PATH stays, with a fallback if it is unset.
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    fs::create_directories(kHome / "KDXRecord");
    // ShellExecuteW reports its result as a number disguised as a handle, and values above 32 mean
    // success.
    const auto folder = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", Win(kHome / "KDXRecord").c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(folder, 32);
    const auto url = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, nullptr, L"http://192.168.1.10:8080", nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(url, 32);
    // The script runs as a process of its own and may write after ShellExecuteW has returned, so
    // the test waits for two lines. The checks below do not depend on their order.
    ASSERT_TRUE(WaitFor([&] {
        const std::string r = Read(record);
        return std::count(r.begin(), r.end(), '\n') >= 2;
    }));
    const std::string r = Read(record);
    EXPECT_NE(r.find((kHome / "KDXRecord").string() + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("http://192.168.1.10:8080\n"), std::string::npos) << r;
}

// ---- item lists and the folder chooser --------------------------------------------------------------------------
TEST(ItemLists, PathsRoundTripAndForeignListsAreRefused) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(L"C:\\data\\报表");
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListW(item, path));
    EXPECT_STREQ(path, L"C:\\data\\报表");
    CoTaskMemFree(item);
    // Not ours: no mark.
    unsigned char foreign[32] = {20, 0, 'A', 'B', 'C', 'D'};
    // The block starts with a plausible size of 20 but lacks the mark that lists made here carry.
    EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
    // path still held the earlier result, so this shows that a refusal clears it.
    EXPECT_EQ(path[0], 0);
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
    // A path longer than MAX_PATH does not fit the caller's room.
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'a');
    // 3 + 300 = 303 characters exceed MAX_PATH, which is 260. The list itself can still be made;
    // only reading it into the fixed buffer fails.
    item = ILCreateFromPathW(longPath.c_str());
    EXPECT_FALSE(SHGetPathFromIDListW(item, path));
    ILFree(item);
    EXPECT_EQ(ILCreateFromPathW(L""), nullptr);
}

// Carries the start folder into the callback and the reported selections back out, through the
// lParam of the browse record.
struct BrowseSeen {
    std::wstring start;
    std::vector<std::wstring> selected;
};

// On initialisation it asks the dialog to select the start folder, which leads to selection
// messages of its own. Each selection that has a path is recorded in order.
int CALLBACK BrowseCallback(HWND dlg, UINT msg, LPARAM l, LPARAM data) {
    auto* seen = reinterpret_cast<BrowseSeen*>(data);
    if (msg == BFFM_INITIALIZED)
        SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(seen->start.c_str()));
    if (msg == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH] = {};
        // Here l is an item list that is only read, not freed. Entries without a file system path
        // are left out.
        if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(l), path)) seen->selected.push_back(path);
    }
    return 0;
}

TEST(FolderChooser, SelectedByItsCallbackAndTakenWithEnter) {
    const fs::path target = kHome / "抓拍" / "Snapshot";
    // The start folder gets one child, so the keys have a single place to go below it.
    fs::create_directories(target);
    BrowseSeen seen;
    seen.start = Win(kHome / "抓拍");
    wchar_t name[MAX_PATH] = {};
    BROWSEINFOW bi{};
    bi.lpszTitle = L"选择路径";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.pszDisplayName = name;
    bi.lpfn = BrowseCallback;
    // seen is a local variable, which works because SHBrowseForFolderW returns only once the
    // dialog has closed.
    bi.lParam = reinterpret_cast<LPARAM>(&seen);
    // The dialog blocks this thread, so the keys come from a second one that waits for the window
    // by its title.
    std::thread driver([] {
        HWND dlg = nullptr;
        WaitFor([&] { return (dlg = FindWindowW(L"#32770", L"Browse for Folder")) && IsWindowVisible(dlg); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Right opens the start folder, Down moves to its child Snapshot and Enter accepts it. The
        // pauses give the dialog time to handle each key.
        for (UINT vk : {VK_RIGHT, VK_DOWN, VK_RETURN}) {
            uitest::Type(vk);
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
    });
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    // Joined before the first ASSERT, because an early return with the thread unjoined would end
    // the program.
    driver.join();
    ASSERT_NE(chosen, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
    CoTaskMemFree(chosen);
    EXPECT_EQ(std::wstring(path), Win(target));
    // The display name is only the last part of the path.
    EXPECT_STREQ(name, L"Snapshot");
    ASSERT_FALSE(seen.selected.empty());
    EXPECT_EQ(seen.selected.back(), Win(target));
    // The start folder must have been reported too, which shows that the callback's own selection
    // took effect before the keys moved on.
    EXPECT_NE(std::find(seen.selected.begin(), seen.selected.end(), seen.start), seen.selected.end());
}

}  // namespace
