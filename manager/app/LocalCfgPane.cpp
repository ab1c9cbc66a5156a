/*
 * Shows the snapshot folder and the live-view layout limit to the operator and saves them to the
 * shared settings block and the ini file. ShowSettings fills the controls, Browse changes just the
 * folder field, and OnOK hands both values to SaveLocalPreview, whose answer, 189 or 590, Tell
 * turns into a message. The block belongs to the caller, so it must outlive the pane.
 */
#include "manager/app/LocalCfgPane.h"

#include <cwchar>

#include "manager/shell/ClientHelpers.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/Skin.h"
#include "manager/app/FrameText.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/shell/objbase.h"
#include "platform/shell/shlobj.h"

namespace frame {

uint32_t SaveLocalPreview(LOCAL_CFG_UNIT& cfg, const std::wstring& folder, int gridLimit, const std::wstring& iniPath) {
    if (folder.empty() || folder.size() > kMaxSnapshotFolder) return 590;
    // A folder of 254 characters plus the 5 of \test makes 259, which with the terminator fills
    // 260. The folder is tried before the block or the file is touched, so a refusal leaves both
    // as they were.
    const std::wstring test = folder + L"\\test";
    if (!CreateDirectoryForPathW(test.c_str())) return 590;
    std::wcsncpy(cfg.snapshotPath, folder.c_str(), std::size(cfg.snapshotPath) - 1);
    cfg.snapshotPath[std::size(cfg.snapshotPath) - 1] = L'\0';
    cfg.priStreamGridLimit = gridLimit;
    WritePrivateProfileStringW(L"LocalCfg", L"SnapshotPath", folder.c_str(), iniPath.c_str());
    WritePrivateProfileStringW(L"LocalCfg", L"PriStreamGridLimit", std::to_wstring(gridLimit).c_str(), iniPath.c_str());
    return 189;
}

}  // namespace frame

BOOL CLocalCfg::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    SetWindowText(frame::Text(456, L"监控配置").c_str());
    m_layout.SubclassDlgItem(kLayoutId, this);
    m_layout.CalcItemRects();
    m_saveButton.SubclassDlgItem(IDOK, this);
    m_saveButton.m_backColor = RGB(255, 255, 255);
    m_saveButton.SetImage(GetSkinImagePath(153).c_str());
    if (m_cfg) ShowSettings(m_cfg);
    return TRUE;
}

void CLocalCfg::ShowSettings(LOCAL_CFG_UNIT* cfg) {
    m_cfg = cfg;
    // Before the window exists the pointer is just kept; OnInitDialog calls again and fills the
    // controls then.
    if (!m_hWnd || !cfg) return;
    m_layout.SetWindowCount(cfg->priStreamGridLimit);
    m_layout.Invalidate();
    SetDlgItemTextW(m_hWnd, kFolderId, kdx::ShownPath(cfg->snapshotPath).c_str());
}

void CLocalCfg::Tell(uint32_t id) {
    const std::wstring text = id == 189 ? frame::Text(id, L"修改配置成功") : frame::Text(id, L"无效的路径名");
    if (m_tell)
        m_tell(text);
    else
        ::MessageBoxW(m_hWnd, text.c_str(), frame::AppTitle().c_str(), MB_OK);
}

void CLocalCfg::OnOK() {
    if (!m_cfg) return;
    wchar_t folder[1024] = {};
    GetDlgItemTextW(m_hWnd, kFolderId, folder, static_cast<int>(std::size(folder)));
    const std::wstring ini = m_iniPath.empty() ? ClientConfigPath() : m_iniPath;
    // The folder as shown and not changed: the setting keeps the form it was stored in.
    const std::wstring stored = m_cfg->snapshotPath;
    // An untouched field equals the shown form of the stored path, so the stored form is saved
    // again; an edit, even of one character, saves the typed text.
    const std::wstring kept = folder == kdx::ShownPath(stored) ? stored : std::wstring(folder);
    Tell(frame::SaveLocalPreview(*m_cfg, kept, m_layout.GetWindowCount(), ini));
}

void CLocalCfg::Browse() {
    const std::wstring title = frame::Text(181, L"选择路径");
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (!list) return;
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(list, path)) {
        const std::wstring folder = kdx::ShownPath(path) + L"/Snapshot/";
        SetDlgItemTextW(m_hWnd, kFolderId, folder.c_str());
    }
    // The item list is the caller's to free, also when it has no file system path; a cancelled
    // dialog returned null above.
    CoTaskMemFree(list);
}

LRESULT CLocalCfg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kBrowseId && HIWORD(wParam) == BN_CLICKED) {
        Browse();
        return 0;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
