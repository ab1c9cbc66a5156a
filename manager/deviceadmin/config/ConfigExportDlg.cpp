/*
 * Lets the operator tick sections and pick a file, then hands both to CConfigExport. The two
 * button handlers only store path_ and start a timer; WindowProc stops that timer and calls
 * RunExport or RunImport, which read the ticks at that moment. A run blocks the dialog's thread
 * until the transfer ends, while a progress callback moves the bar. An import that succeeds also
 * closes the dialog and asks for a client restart.
 */
#include "manager/deviceadmin/config/ConfigExportDlg.h"

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/deviceadmin/config/ConfigExport.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/ui/commctrl.h"

namespace {

// The ids must differ, because WM_TIMER's wParam is all that tells an export tick from an import
// tick.
constexpr UINT_PTR kExportTimer = 1, kImportTimer = 2;
constexpr wchar_t kFilter[] = L"(*.cfg)|*.cfg|All Files (*.*)|*.*||";
CConfigExportDlg* g_current = nullptr;

}  // namespace

// Attendance mode ignores the rights. Otherwise only a rights word of -1, with every bit set, adds
// the first three items, while the last one is offered to everybody, so the list is never empty.
// With all four ticked, Selection gives 1 | 2 | 0x300 | 4 = 0x307.
std::vector<CfgTreeItem> ConfigExportItems(uint32_t mode, int32_t rights) {
    if (mode == kCfgModeAttendance) return {{props::ClientText(445, L"考勤管理"), 0x108}};
    std::vector<CfgTreeItem> items;
    if (rights == -1) {
        items.push_back({props::ClientText(436, L"管理员"), 1});
        items.push_back({props::ClientText(175, L"设备"), 2});
        items.push_back({props::ClientText(435, L"日志报表"), 0x300});
    }
    items.push_back({props::ClientText(431, L"人员") + L"," + props::ClientText(445, L"考勤管理"), 4});
    return items;
}

// The search covers the whole path and is case-sensitive: "backup" becomes "backup.cfg", and
// "backup.cfg" stays as it is.
std::wstring CfgExportPath(const std::wstring& chosen) {
    return chosen.find(L".cfg") == std::wstring::npos ? chosen + L".cfg" : chosen;
}

bool CfgFileNameTooLong(const std::wstring& fileName) { return fileName.size() >= 65; }

CConfigExportDlg::CConfigExportDlg(uint32_t mode, CWnd* parent) : CDialog(IDD_CONFIG_EXPORT, parent), mode_(mode) {}

CConfigExportDlg* CConfigExportDlg::Current() { return g_current; }

BOOL CConfigExportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    g_current = this;
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_CONFIG_EXPORT);
    ::SendDlgItemMessageW(m_hWnd, IDC_CFG_PROGRESS, PBM_SETRANGE32, 0, 100);
    tree_.SubclassDlgItem(IDC_CFG_TREE, this);
    // The check boxes are set up again so that the state images exist before
    // the first item.
    tree_.ModifyStyle(TVS_CHECKBOXES, 0);
    tree_.ModifyStyle(0, TVS_CHECKBOXES);
    // Without a server object the rights count as 0, which leaves just the item that needs no
    // rights.
    const int32_t rights = g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : 0;
    for (const CfgTreeItem& item : ConfigExportItems(mode_, rights)) {
        HTREEITEM at = tree_.InsertItem(item.text.c_str());
        // The section bits travel as item data, so Selection can add them up without knowing the
        // item texts.
        tree_.SetItemData(at, item.bits);
        tree_.SetCheck(at, TRUE);
    }
    if (mode_ == kCfgModeAttendance) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CFG_IMPORT), SW_HIDE);
    return TRUE;
}

// Walking the root's siblings is enough because OnInitDialog inserts the items without a parent.
// With nothing ticked the result is 0, and a run still passes that on.
uint32_t CConfigExportDlg::Selection() const {
    uint32_t bits = 0;
    for (HTREEITEM item = tree_.GetRootItem(); item; item = tree_.GetNextSiblingItem(item))
        if (tree_.GetCheck(item)) bits |= static_cast<uint32_t>(tree_.GetItemData(item));
    return bits;
}

void CConfigExportDlg::SetProgress(int pos, int end) {
    // The product is formed in 64 bits: 30,000,000 of 60,000,000 needs 3,000,000,000, too much for
    // an int, and gives 50. A range end of 0 or less shows 0 instead of dividing by it.
    const int percent = end > 0 ? static_cast<int>(static_cast<long long>(pos) * 100 / end) : 0;
    ::SendDlgItemMessageW(m_hWnd, IDC_CFG_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void CConfigExportDlg::OnExportButton() {
    CFileDialog dialog(FALSE, nullptr, L"KDXManager Config.cfg", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kFilter, this);
    if (dialog.DoModal() != IDOK) return;
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CFG_PROGRESS), SW_SHOW);
    SetProgress(0, 100);
    if (CfgFileNameTooLong(static_cast<const wchar_t*>(dialog.GetFileName()))) {
        props::Tell(m_hWnd, props::ClientText(134, L"文件名过长"));
        return;
    }
    // The path is kept in a member because the run starts from the timer, after this handler and
    // its file dialog are gone.
    path_ = kdx::MapPath(CfgExportPath(static_cast<const wchar_t*>(dialog.GetPathName())));
    // Setting a timer that is already pending replaces it, so a second choice within the 500 ms
    // restarts the wait and the newer path_ is used.
    SetTimer(kExportTimer, 500, nullptr);
}

void CConfigExportDlg::OnImportButton() {
    // OFN_FILEMUSTEXIST makes the file dialog itself turn down names of missing files.
    // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST, kFilter, this);
    if (dialog.DoModal() != IDOK) return;
    if (CfgFileNameTooLong(static_cast<const wchar_t*>(dialog.GetFileName()))) {
        props::Tell(m_hWnd, props::ClientText(134, L"文件名过长"));
        return;
    }
    path_ = kdx::MapPath(std::wstring(static_cast<const wchar_t*>(dialog.GetPathName())));
    SetTimer(kImportTimer, 500, nullptr);
}

void CConfigExportDlg::RunExport() {
    uint32_t version = 0;
    ProgramVersionNumber(&version);
    // The exporter keeps a plain pointer to link, so link has to be declared first and outlive it.
    ProxyCfgLink link(g_pEntranceGuardServer);
    CConfigExport exporter(&link, version);
    exporter.progress = [this](int pos, int end) { SetProgress(pos, end); };
    const uint32_t selection = Selection();
    // The server pointer is tested before the call, so without a server nothing is attempted and
    // the run is reported as failed.
    const bool ok = g_pEntranceGuardServer && exporter.ExportConfig(path_, selection);
    WriteLog("Configuration export of sections 0x%X to %s: %s", selection, path_.c_str(), ok ? "written" : "failed");
    if (ok)
        props::Tell(m_hWnd, props::ClientText(266, L"导出成功"), 0x40);
    else
        props::Tell(m_hWnd, props::ClientText(399, L"导出失败"));
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CFG_PROGRESS), SW_HIDE);
}

void CConfigExportDlg::RunImport() {
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CFG_PROGRESS), SW_SHOW);
    uint32_t version = 0;
    ProgramVersionNumber(&version);
    ProxyCfgLink link(g_pEntranceGuardServer);
    CConfigExport importer(&link, version);
    importer.progress = [this](int pos, int end) { SetProgress(pos, end); };
    const uint32_t selection = Selection();
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const bool ok = g_pEntranceGuardServer && importer.ImportConfig(path_, selection);
    ::SetCursor(old);
    WriteLog("Configuration import of sections 0x%X from %s: %s", selection, path_.c_str(), ok ? "done" : "failed");
    // A failed import ends here: the dialog stays open and the client is not restarted.
    if (!ok) {
        props::Tell(m_hWnd, props::ClientText(326, L"导入失败"));
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CFG_PROGRESS), SW_HIDE);
        return;
    }
    props::Tell(m_hWnd, props::ClientText(267, L"导入成功,重启软件后生效"), 0x40);
    // Posted rather than sent, so this call does not itself end the dialog, whose window handle is
    // still used below.
    PostMessage(WM_CLOSE);
    // The imported settings take effect in a new client: the helper program
    // waits for this one to end and starts it again.
    wchar_t title[256] = {};
    if (g_hMainFrameWnd) ::GetWindowTextW(g_hMainFrameWnd, title, 256);
    const bool restarting = RestartApplicationOrTell(m_hWnd, title);
    WriteLog("Restart after the import: %s", restarting ? "started" : "the helper program did not start");
    // The client ends without the exit question: the helper waits for it.
    if (restarting && g_hMainFrameWnd) ::PostMessageW(g_hMainFrameWnd, WM_FRAME_SHUTDOWN, 0, 0);
}

LRESULT CConfigExportDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CFG_EXPORT) {
            OnExportButton();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CFG_IMPORT) {
            OnImportButton();
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == kExportTimer || wParam == kImportTimer) {
            // Windows timers repeat, and the message boxes of a run dispatch messages. The timer
            // is therefore stopped first, or the next tick could start the same run again inside
            // the current one.
            KillTimer(wParam);
            if (wParam == kExportTimer)
                RunExport();
            else
                RunImport();
            return 0;
        }
        break;
    case WM_CLOSE: EndDialog(IDCANCEL); return 0;
    case WM_DESTROY:
        // Only the dialog that is registered clears the pointer, so Current does not return a
        // destroyed dialog.
        if (g_current == this) g_current = nullptr;
        break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void RunConfigExportDialog(uint32_t mode, CWnd* parent) {
    CConfigExportDlg dialog(mode, parent);
    dialog.DoModal();
}
