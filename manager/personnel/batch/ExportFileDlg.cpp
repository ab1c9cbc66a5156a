/*
 * Runs the steps the export dialogs share: it proposes a file path, remembers the folder, drives
 * the progress bar and reports the outcome. A derived dialog's Start handler calls BeginExport
 * first, writes its file while calling SetProgress, then ends with ExportFailed, which leaves the
 * dialog open, or FinishExport, which closes it with IDOK. The folder lasts between sessions in
 * the client's profile: OnInitDialog reads it and BeginExport writes it back.
 */
#include "manager/personnel/batch/ExportFileDlg.h"

#include <ctime>

#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/PersonExport.h"
#include "manager/shell/RememberMe.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/shell/shlobj.h"

using acctui::Lang;

CExportFileDlg::CExportFileDlg(UINT templateId, std::wstring prefix, CWnd* parent)
    : CDialog(templateId, parent), prefix_(std::move(prefix)) {}

// The time in the name is that of the proposal, not of Start; browsing for a folder again gives a
// fresh stamp.
void CExportFileDlg::ProposeName(const std::wstring& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetDlgItemTextW(m_hWnd, IDC_EXPORT_PATH, kdx::ShownPath(ExportFileName(folder, prefix_, local, L".csv")).c_str());
}

BOOL CExportFileDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_EXPORT_PERSONEL);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_EXPORT_PROGRESS), SW_HIDE);
    HWND type = ::GetDlgItem(m_hWnd, IDC_EXPORT_TYPE);
    ::SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L".csv"));
    ::SendMessageW(type, CB_SETCURSEL, 0, 0);
    wchar_t folder[1024] = {};
    ::GetPrivateProfileStringW(L"Export", L"Path", L"", folder, 1024, ClientConfigPath().c_str());
    // A folder of this machine: an absolute path ("D:\..." on the original, "/..." here).
    const std::wstring saved(folder);
    // A saved value without a colon or a leading slash is not proposed, and the file box is then
    // left as the template has it.
    if (!saved.empty() && (saved.find(L':') != std::wstring::npos || saved[0] == L'/')) ProposeName(saved);
    return TRUE;
}

// The folder is saved before the type is checked, so a Start that gives "" has still updated the
// setting. Callers must stop on "".
std::wstring CExportFileDlg::BeginExport(int range) {
    const std::wstring path = acctui::ItemText(m_hWnd, IDC_EXPORT_PATH);
    HWND bar = ::GetDlgItem(m_hWnd, IDC_EXPORT_PROGRESS);
    ::ShowWindow(bar, SW_SHOW);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, range);
    // The setting keeps its Windows form, whichever form the operator typed.
    const std::wstring folder = ExportFolderOf(path);
    const std::wstring stored = folder.empty() ? folder : kdx::UnmapPath(kdx::MapPath(folder));
    ::WritePrivateProfileStringW(L"Export", L"Path", stored.c_str(), ClientConfigPath().c_str());
    if (::SendDlgItemMessageW(m_hWnd, IDC_EXPORT_TYPE, CB_GETCURSEL, 0, 0) != 0) return {};
    if (path.empty()) ExportFailed();
    return path;
}

void CExportFileDlg::SetProgress(int position) {
    ::SendDlgItemMessageW(m_hWnd, IDC_EXPORT_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CExportFileDlg::ExportFailed() { acctui::Box(m_hWnd, Lang(399, L"Export failed.")); }

void CExportFileDlg::FinishExport(const std::wstring& path, int barEnd) {
    SetProgress(barEnd);
    // Set before the dialog closes, so the opener can read the file's path once the modal loop
    // returns.
    m_written = path;
    acctui::Box(m_hWnd, Lang(266, L"Export succeeded."));
    EndDialog(IDOK);
}

LRESULT CExportFileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_EXPORT_BROWSE) {
        const std::wstring title = Lang(181, L"Choose path");
        BROWSEINFOW info{};
        info.hwndOwner = m_hWnd;
        info.lpszTitle = title.c_str();
        // A cancelled browse gives null and leaves the proposed name alone; a chosen item list
        // belongs to this code and is freed after its path is read.
        if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
            wchar_t folder[1024] = {};
            if (SHGetPathFromIDListW(chosen, folder)) ProposeName(folder);
            CoTaskMemFree(chosen);
        }
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
