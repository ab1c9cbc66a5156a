#pragma once
// CWinApp: the program's one application object and its first thread.
// AfxWinMain runs it: InitInstance, then the message loop (Run) while a
// main window exists, then ExitInstance, whose result is the process's exit
// status. The loop hands each message to the PreTranslateMessage chain of
// its window (and then the main window's) first.
//
// Documents: AddDocTemplate registers a template; ProcessShellCommand of
// the parsed command line makes the first document with its frame and view
// (FileNew) or opens the file named on the command line (FileOpen). Only a
// single-document template makes frames here.
//
// Settings: SetRegistryKey("Company") keeps the profile under
// HKEY_CURRENT_USER\Software\Company\<application name>\<section> in the
// registry stand-in (platform/base/registry.h); without it the profile is
// the INI file m_pszProfileName (default "<application name>.ini" in the
// program's folder).
//
// Sections: CCommandLineInfo / CWinApp / global functions
#include <memory>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"

class CDocTemplate;
class CDocument;

// Standard command ids.
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_MRU_FILE1 = 0xE110, ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141,
               ID_VIEW_TOOLBAR = 0xE800, ID_VIEW_STATUS_BAR = 0xE801, ID_SEPARATOR = 0, ID_INDICATOR_CAPS = 0xE701,
               ID_INDICATOR_NUM = 0xE702, ID_INDICATOR_SCRL = 0xE703;
// Standard string ids (the program's string table may hold them).
constexpr UINT AFX_IDS_APP_TITLE = 0xE000, AFX_IDS_IDLEMESSAGE = 0xE001, AFX_IDS_UNTITLED = 0xE102;

// ---- CCommandLineInfo ---------------------------------------------------------------------------
class CCommandLineInfo : public CObject {
public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;

    // One argument: `flag` when it started with '-' or '/' (which is gone
    // from `param`). The first plain argument is the file to open; "nologo"
    // hides the splash; "p", "pt", "dde", "Embedding", "Automation",
    // "Register"/"Regserver", "Unregister"/"Unregserver" choose their command.
    virtual void ParseParam(const wchar_t* param, BOOL flag, BOOL last);
};

// ---- CWinApp -----------------------------------------------------------------------------------
class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;
    // The message loop; returns at once when there is no main window.
    int Run() override;

    CString m_pszAppName;
    // The module whose resources (templates, strings) the framework reads;
    // null is the program itself.
    HINSTANCE m_hInstance = nullptr;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    CString m_lpCmdLine;  // the arguments after the program's name, joined by blanks
    int m_nCmdShow = SW_SHOWNORMAL;
    int exitCode_ = 0;

    // ---- documents ----
    void AddDocTemplate(CDocTemplate* tmpl);  // owned from now on
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // The first template's document for `path` (made or reused); null on failure.
    virtual CDocument* OpenDocumentFile(LPCWSTR path);
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    // Every template's documents, closed (their frames destroyed).
    void CloseAllDocuments(BOOL endSession);
    // Asks each modified document whether to save it; FALSE when the user cancelled.
    virtual BOOL SaveAllModified();

    // ---- command line ----
    // Reads the program's arguments (after its name) into `info`.
    void ParseCommandLine(CCommandLineInfo& info);
    // Carries it out; FALSE when it failed (the program should end).
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // ---- settings ----
    void SetRegistryKey(LPCWSTR company);
    void SetRegistryKey(UINT stringId);
    // Reads the most-recently-used file list (up to `maxMru` names).
    void LoadStdProfileSettings(UINT maxMru = 4);
    const std::vector<CString>& RecentFiles() const { return recentFiles_; }
    void AddToRecentFileList(LPCWSTR path);
    UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue);
    CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);

    BOOL OnIdle(LONG count) override;

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
    std::vector<CString> recentFiles_;
    UINT maxMru_ = 0;
};

// ---- global functions ------------------------------------------------------------------------
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
// A message box over the active window of this thread (else the main
// window), captioned with the application's name; the answer (IDOK, ...).
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId` of the resource module.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
// Control containers: nothing to set up here.
void AfxEnableControlContainer();
// OLE on the calling thread (OleInitialize, for drag and drop): FALSE when it
// cannot be initialised there. Defined with the OLE classes (afxole.h).
BOOL AfxOleInit();
// The text of string `id` of the resource module (empty when it has none).
CString AfxLoadString(UINT id);

namespace kdx::mfc {
// The same over a given window (null: none).
int MessageBoxOver(HWND owner, LPCWSTR text, UINT type);
}  // namespace kdx::mfc
// What the program's main calls; the result is the exit status.
int AfxWinMain();
