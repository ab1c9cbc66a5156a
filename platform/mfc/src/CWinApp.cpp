// Sections: the application object / documents / command line / settings /
//           global functions
#include "platform/mfc/CWinApp.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/MessageMap.h"
#include "platform/res/winres.h"

// Runs the program from start to end: AfxWinMain finds the application object that registered
// itself on construction, calls InitInstance and then the message loop. Commands and the command
// line lead to the document templates, which the application owns and asks in the order they were
// added. Settings take one of two stores, chosen on each call: the registry when a registry key is
// set, otherwise an .ini file. The global functions read the same application pointer, so they
// answer null or a fallback before the object exists and after it is destroyed.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
// Set by the CWinApp constructor and cleared by its destructor; the Afx functions below read it
// without a lock.
CWinApp* g_app = nullptr;
HINSTANCE g_resources = nullptr;
// Kept apart from the handle so that a null module set on purpose is told from no module set at
// all.
bool g_resourcesSet = false;

// The program's arguments after its name (bounded: the kernel limits them).
std::vector<std::wstring> ProgramArguments() {
    // The kernel separates the arguments with NUL bytes, so spaces and quotes inside one need no
    // unpicking.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> args;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        // "prog\0-p\0a b\0" gives "-p" and "a b": the first piece is the program's name and is
        // dropped. A last piece without its NUL runs to the end of the data.
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (!first) args.push_back(kdx::Utf8ToWide(all.substr(start, end - start)));
        first = false;
        start = end + 1;
    }
    return args;
}
}  // namespace

// ---- the application object ---------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName) {
    g_app = this;
    m_nThreadID = ::GetCurrentThreadId();
    // A CWinApp is the program's first thread: never deleted by the framework.
    m_bAutoDelete = FALSE;
    // Joined with single spaces and no quoting, so "a b" as one argument looks like two here.
    // ParseCommandLine therefore reads the separate arguments again instead of splitting this
    // string.
    for (const std::wstring& a : ProgramArguments()) {
        if (!m_lpCmdLine.IsEmpty()) m_lpCmdLine += L" ";
        m_lpCmdLine += a.c_str();
    }
}

CWinApp::~CWinApp() {
    // The templates go while g_app is still set, so code that runs in their destruction can still
    // reach the application through AfxGetApp.
    templates_.clear();
    if (g_app == this) g_app = nullptr;
}

// Without a main window nothing would post the quit message when it closes, so the loop is not
// entered and the exit code is returned at once.
int CWinApp::Run() {
    if (!m_pMainWnd || !m_pMainWnd->GetSafeHwnd()) return ExitInstance();
    return CWinThread::Run();
}

// Replaces the base version, which returns the wParam of the last message, with the application's
// own code.
int CWinApp::ExitInstance() { return exitCode_; }

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

void CWinApp::OnAppExit() {
    // Closing goes through WM_CLOSE, so the main window's handler decides. The default one
    // destroys the window, and its WM_NCDESTROY then ends the loop.
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// ---- documents ------------------------------------------------------------------------------------
void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
    // The list takes ownership and deletes the template with the application; the caller must not
    // delete it. Null is ignored.
    if (tmpl) templates_.emplace_back(tmpl);
}

// A position is the index plus one, which leaves null free to mean the end of the list.
POSITION CWinApp::GetFirstDocTemplatePosition() const {
    return templates_.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With two templates, position 1 returns index 0 and moves on to 2; position 2 returns index 1 and
// becomes null, which ends the caller's loop.
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    // A null position wraps to a huge index here; the test below catches it before the index is
    // used.
    const size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!pos || index >= templates_.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < templates_.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
    return templates_[index].get();
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR path) {
    if (templates_.empty()) return nullptr;
    // The first template opens the file whatever its name or extension; the others are not asked.
    return templates_.front()->OpenDocumentFile(path);
}

void CWinApp::OnFileNew() {
    if (templates_.empty()) return;
    // A null path asks the template for a new, empty document.
    templates_.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    // No file chooser here: the documents the program opens come by name.
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
    for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

// Stops at the first template that refuses; the ones before it have already dealt with their
// documents by then.
BOOL CWinApp::SaveAllModified() {
    for (auto& t : templates_)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}

// ---- command line ------------------------------------------------------------------------------------
void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL) {
    // The first plain argument becomes the file name and later ones are ignored. It turns the
    // default FileNew into FileOpen but leaves a command set by an earlier switch: "-p a.txt"
    // stays FilePrint with a.txt as its file.
    if (!flag) {
        if (m_strFileName.IsEmpty()) {
            m_strFileName = param;
            if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
        }
        return;
    }
    // Switches arrive without their dash or slash and match in any letter case. An unknown one
    // changes nothing, and of several that set the command the last wins.
    const CString p(param);
    if (p.CompareNoCase(L"nologo") == 0) {
        m_bShowSplash = FALSE;
    } else if (p.CompareNoCase(L"p") == 0) {
        m_nShellCommand = FilePrint;
    } else if (p.CompareNoCase(L"pt") == 0) {
        m_nShellCommand = FilePrintTo;
    } else if (p.CompareNoCase(L"dde") == 0) {
        m_nShellCommand = FileDDE;
    } else if (p.CompareNoCase(L"Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (p.CompareNoCase(L"Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    } else if (p.CompareNoCase(L"Register") == 0 || p.CompareNoCase(L"Regserver") == 0) {
        m_nShellCommand = AppRegister;
    } else if (p.CompareNoCase(L"Unregister") == 0 || p.CompareNoCase(L"Unregserver") == 0) {
        m_nShellCommand = AppUnregister;
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    const std::vector<std::wstring> args = ProgramArguments();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        // "-nologo" is passed on as "nologo" with the flag set. A lone "-" is too short to be a
        // switch and goes through as a plain argument.
        const bool flag = a.size() > 1 && (a[0] == L'-' || a[0] == L'/');
        info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // The command route comes first so that an ID_FILE_NEW handler in a message map replaces
        // the built-in one. Success is then judged by whether a main window exists, since the
        // route reports only that the command was handled.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing: return TRUE;
    default:
        // Printing, DDE and registration are no part of these programs.
        return FALSE;
    }
}

// ---- settings ------------------------------------------------------------------------------------------
void CWinApp::SetRegistryKey(LPCWSTR company) { m_pszRegistryKey = company; }
void CWinApp::SetRegistryKey(UINT stringId) { m_pszRegistryKey = AfxLoadString(stringId); }

namespace {
// HKEY_CURRENT_USER\Software\<company>\<application>\<section>, made when missing.
HKEY SectionKey(const CWinApp& app, LPCWSTR section, bool create) {
    // A section is one subkey, and its entries are the values in it. The caller closes the key
    // that is returned.
    const CString path = CString(L"Software\\") + app.m_pszRegistryKey + L"\\" + app.m_pszAppName + L"\\" + section;
    HKEY key = nullptr;
    // Readers open an existing key with read access, so asking for a setting leaves no empty keys
    // behind; writers create the path as needed.
    const LONG r = create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &key, nullptr)
                          : ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}

CString ProfileFile(const CWinApp& app) {
    if (!app.m_pszProfileName.IsEmpty()) return app.m_pszProfileName;
    // No separator is added between directory and name, so ProgramDirW has to end with one.
    return CString(kdx::ProgramDirW()) + app.m_pszAppName + L".ini";
}
}  // namespace

UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
    if (m_pszRegistryKey.IsEmpty()) return ::GetPrivateProfileIntW(section, entry, defaultValue, ProfileFile(*this));
    HKEY key = SectionKey(*this, section, false);
    // A section that was never written counts as a missing entry, not as an error.
    if (!key) return static_cast<UINT>(defaultValue);
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG r = ::RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    ::RegCloseKey(key);
    // A value of another type is not converted: the default is returned for it as for a missing
    // one. A negative default comes back as its unsigned bit pattern.
    return r == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
    if (m_pszRegistryKey.IsEmpty()) {
        // The buffer bounds the result: a longer .ini string is cut to 4095 characters and the
        // terminator.
        std::wstring buf(4096, L'\0');
        const DWORD n = ::GetPrivateProfileStringW(section, entry, defaultValue ? defaultValue : L"", buf.data(),
                                                   static_cast<DWORD>(buf.size()), ProfileFile(*this));
        buf.resize(n);
        return CString(std::move(buf));
    }
    HKEY key = SectionKey(*this, section, false);
    if (!key) return CString(defaultValue);
    DWORD type = 0, size = 0;
    // The first query fetches only type and size, so that the buffer can be made to fit before the
    // data is read.
    LONG r = ::RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
    CString value(defaultValue);
    // Bounded: a profile string is a setting, not a document.
    if (r == ERROR_SUCCESS && type == REG_SZ && size <= 65536) {
        // One character more than the stored bytes need, because registry data may lack its
        // terminator. Two stored characters give a zeroed buffer of three, so c_str() below ends
        // inside it.
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        r = ::RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
        // If the second read fails, for example because the value grew in between, the default
        // assigned above stands.
        if (r == ERROR_SUCCESS) value = CString(buf.c_str());
    }
    ::RegCloseKey(key);
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
    // The .ini store holds text only, so the number is written in decimal, negative sign included.
    if (m_pszRegistryKey.IsEmpty()) {
        CString text;
        text.Format(L"%d", value);
        return ::WritePrivateProfileStringW(section, entry, text, ProfileFile(*this));
    }
    HKEY key = SectionKey(*this, section, true);
    if (!key) return FALSE;
    const DWORD v = static_cast<DWORD>(value);
    const LONG r = ::RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// A null value deletes the entry in either store. In the registry, deleting an entry that is not
// there returns FALSE.
BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
    if (m_pszRegistryKey.IsEmpty()) return ::WritePrivateProfileStringW(section, entry, value, ProfileFile(*this));
    HKEY key = SectionKey(*this, section, true);
    if (!key) return FALSE;
    LONG r;
    if (value) {
        // The size counts bytes and includes the terminator: "ab" is stored as three characters.
        const DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t));
        r = ::RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    } else {
        r = ::RegDeleteValueW(key, entry);
    }
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// Must run before AddToRecentFileList has any effect, because it sets the limit, which doubles as
// the on switch. Empty slots are skipped, so the list in memory has no gaps.
void CWinApp::LoadStdProfileSettings(UINT maxMru) {
    maxMru_ = maxMru;
    recentFiles_.clear();
    for (UINT i = 1; i <= maxMru; ++i) {
        CString entry;
        entry.Format(L"File%u", i);
        CString name = GetProfileString(L"Recent File List", entry);
        if (!name.IsEmpty()) recentFiles_.push_back(name);
    }
}

void CWinApp::AddToRecentFileList(LPCWSTR path) {
    if (maxMru_ == 0 || !path || !*path) return;
    // Any earlier entry for the path goes first, compared without letter case, so a file opened
    // again moves to the front instead of appearing twice.
    std::erase_if(recentFiles_, [&](const CString& f) { return f.CompareNoCase(path) == 0; });
    recentFiles_.insert(recentFiles_.begin(), CString(path));
    if (recentFiles_.size() > maxMru_) recentFiles_.resize(maxMru_);
    // Every slot is rewritten because an insert shifts them all. With a limit of 4 and two files,
    // File1 and File2 are written and File3 and File4 deleted through the null value.
    for (UINT i = 0; i < maxMru_; ++i) {
        CString entry;
        entry.Format(L"File%u", i + 1);
        WriteProfileString(L"Recent File List", entry, i < recentFiles_.size() ? recentFiles_[i].GetString() : nullptr);
    }
}

// ---- global functions ------------------------------------------------------------------------------------------
CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() {
    CWinThread* thread = AfxGetThread();
    // A thread the framework does not know falls back to the application's main window.
    return thread ? thread->GetMainWnd() : (g_app ? g_app->m_pMainWnd : nullptr);
}
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
// Resources come from the program itself until AfxSetResourceHandle names another module.
HINSTANCE AfxGetResourceHandle() { return g_resourcesSet ? g_resources : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE module) {
    g_resources = module;
    g_resourcesSet = true;
}

void AfxEnableControlContainer() {}

CString AfxLoadString(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

int kdx::mfc::MessageBoxOver(HWND owner, LPCWSTR text, UINT type) {
    // Without an application name the caption is null, which leaves the title to MessageBoxW.
    const wchar_t* caption = g_app && !g_app->m_pszAppName.IsEmpty() ? g_app->m_pszAppName.GetString() : nullptr;
    return ::MessageBoxW(owner, text, caption, type);
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    // The box is owned by the calling thread's active window; failing that by the main window, but
    // only if visible, so that no box hangs on a hidden owner.
    HWND owner = ::GetActiveWindow();
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->GetSafeHwnd() && ::IsWindowVisible(main->m_hWnd)) owner = main->m_hWnd;
    }
    return kdx::mfc::MessageBoxOver(owner, text, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    return AfxMessageBox(AfxLoadString(promptId), type, helpId);
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    // A FALSE from InitInstance skips the loop but still goes through ExitInstance, so clean-up
    // there runs on both ways out.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
