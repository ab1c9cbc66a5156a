#pragma once
// CFileDialog: the open and save file dialogs (GetOpenFileNameW /
// GetSaveFileNameW, platform/ui/commdlg.h) with MFC's filter strings
// ("Text (*.csv)|*.csv|All Files (*.*)|*.*||": '|' separates the pairs and
// ends the list) and the chosen path read back as CStrings.
#include <vector>

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commdlg.h"

class CFileDialog : public CDialog {
public:
    // openDialog TRUE: the open dialog, FALSE: save. defaultExt (no dot) is
    // added to a typed name without extension; fileName is proposed.
    explicit CFileDialog(BOOL openDialog, LPCWSTR defaultExt = nullptr, LPCWSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                         CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    // IDOK when a file was chosen, IDCANCEL otherwise (also on an error,
    // which CommDlgExtendedError then names).
    INT_PTR DoModal() override;

    // The chosen path, its name, the name without extension, the extension
    // (without the dot) and the folder.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileTitle() const;
    CString GetFileExt() const;
    CString GetFolderPath() const;

    // With OFN_ALLOWMULTISELECT: walks the chosen paths. GetStartPosition
    // answers null when none; GetNextPathName answers one and moves on.
    void* GetStartPosition() const;
    CString GetNextPathName(void*& position) const;

    // Filled by the constructor; the caller may change it before DoModal
    // (lpstrInitialDir, lpstrTitle, Flags, nFilterIndex).
    OPENFILENAMEW m_ofn{};

private:
    bool open_;
    std::vector<wchar_t> filter_;  // the filter with '|' turned into NULs
    std::vector<wchar_t> file_;    // lpstrFile's room
    std::vector<wchar_t> title_;   // lpstrFileTitle's room
    CString defaultExt_;
};
