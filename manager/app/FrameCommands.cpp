// The main frame's menu and tool bar commands (its test verbs are in
// FrameTestCommands.cpp).
#include <cstdlib>
#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/DeviceListRefresh.h"
#include "manager/deviceadmin/config/ConfigExportDlg.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ManagerResource.h"
#include "manager/app/MainFrame.h"
#include "manager/app/FrameCommandIds.h"
#include "manager/app/FrameText.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"

namespace {

struct LayoutCommand {
    UINT id;
    int windows;
};
constexpr LayoutCommand kLayouts[] = {{32828, 1},  {32829, 4},  {32832, 6},  {32833, 8},  {32834, 9},
                                      {32835, 16}, {32849, 20}, {32850, 25}, {32852, 36}, {33028, 72}};
// Pairs a menu command with the locale id that CLanguage loads and reports as current.
struct LanguageCommand {
    UINT id;
    uint32_t locale;
};
constexpr LanguageCommand kLanguages[] = {{32948, 1033}, {32949, 2052}, {33012, 1049},
                                          {33021, 1034}, {33022, 2070}, {33023, 1036}};

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Flips the state IsAutoStartEnabled reports by deleting or writing the program's value in the Run
// key. The key is under HKEY_LOCAL_MACHINE, so opening it for writing needs sufficient rights;
// when that fails, nothing changes and no message appears.
void ToggleAutoStart() {
    HKEY key = nullptr;
    if (IsAutoStartEnabled()) {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, L"KDXManager");
    } else {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        const std::wstring path = kdx::ProgramDirW() + L"KDXManager";
        // A path of 260 characters or more is not written. The size is in bytes with the
        // terminator: 30 characters make 62 bytes.
        if (path.size() < 260)
            RegSetValueExW(key, L"KDXManager", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

}  // namespace

// The live-view pane a layout or bar command works on: the active tab's when
// it is one, else the first (its tab activated).
CVideoPane* CMainFrame::CommandPane() {
    if (!m_pView) return nullptr;
    const int index = m_pView->Tabs().GetActiveIndex();
    // The active tab's index also indexes the pane list, so this relies on the live-view tabs
    // coming first, in list order. With 2 panes and tab 5 active, the code goes on to pane 0.
    if (index >= 0 && index < m_VideoPaneList.count && m_VideoPaneList.panes[index])
        return m_VideoPaneList.panes[index];
    CVideoPane* pane = m_VideoPaneList.count > 0 ? m_VideoPaneList.panes[0] : nullptr;
    // A pane without a tab is still returned, only not activated.
    if (pane && m_pView->Tabs().HasPane(pane->GetSafeHwnd())) m_pView->Tabs().ActivatePane(pane);
    return pane;
}

namespace {
// Only languages whose file is beside the program can be chosen.
bool LanguageInstalled(uint32_t locale) {
    std::wstring path;
    return CLanguage::MakeLanguageFilePath(locale, path) && PathFileExistsW(path.c_str());
}

}  // namespace

void CMainFrame::GetMessageString(UINT id, CString& message) const {
    // Only the idle text comes from the language texts here; other ids go to the base class.
    if (id == AFX_IDS_IDLEMESSAGE) {
        message = frame::Text(AFX_IDS_IDLEMESSAGE, L"Ready").c_str();
        return;
    }
    CAutoHideFrame::GetMessageString(id, message);
}

// Returns true for an id it knows even when nothing could be done, for instance without a
// live-view pane, and false only for an unknown id. An id added here must be added to
// IsFrameCommand too, or the menu update will not report it as handled.
bool CMainFrame::OnFrameCommand(UINT id) {
    for (const LayoutCommand& c : kLayouts) {
        if (c.id != id) continue;
        if (CVideoPane* pane = CommandPane()) pane->SetWindowCount(c.windows);
        return true;
    }
    if (id == kCmdPlayerBars) {
        if (CVideoPane* pane = CommandPane()) {
            // The flag belongs to the frame, not to the pane, and flips only when there is a pane
            // to apply it to.
            m_playerBarsShown = m_playerBarsShown ? 0 : 1;
            pane->ShowPlayerBars(m_playerBarsShown);
        }
        return true;
    }
    for (const LanguageCommand& c : kLanguages) {
        if (c.id != id) continue;
        CLanguage* language = CLanguage::instance();
        // The current language needs no restart, so the question is skipped.
        if (c.locale == language->CurrentLocaleId()) return true;
        if (::MessageBoxW(m_hWnd, frame::Text(548, L"切换语言需要重启才能生效，请确认").c_str(),
                          frame::AppTitle().c_str(), MB_OKCANCEL) == IDCANCEL)
            return true;
        language->LoadLanguage(0, c.locale);
        CString title;
        GetWindowText(title);
        // ShutDown comes only after a successful restart; if that fails, this instance keeps
        // running.
        if (!RestartApplicationOrTell(m_hWnd, title.GetString())) return true;
        ShutDown(FALSE);
        return true;
    }
    switch (id) {
    case kCmdAutoStart: ToggleAutoStart(); return true;
    case kCmdDeviceTree: ShowDockedPane(&m_dockBar, m_treeWnd, DeviceTreeShown() ? FALSE : TRUE); return true;
    case kCmdLocalPreview: ShowLocalPreview(); return true;
    // Posted, not sent, so the page is shown from the message loop after this command has
    // returned.
    case kCmdPreviewPage: PostMessage(WM_SHOW_PANE, kPageLocalPreview, 0); return true;
    case kCmdAlarmLinkage: PostMessage(WM_SHOW_PANE, kPageAlarmLinkage, 0); return true;
    case kCmdLockTime: LockTimeDialog(); return true;
    case kCmdConfigExport: RunConfigExportDialog(kCfgModeSystem, this); return true;
    // The modal device configuration dialog, through the wait thread, which
    // holds the device list refresh paused while it is open.
    case kCmdDeviceConfig:
        if (m_devCfgWaiter) m_devCfgWaiter->Request(1);
        return true;
    // Only an operator with the log right (or every right) gets the dialog.
    case kCmdLogManage:
        // Rights is a bit mask with 8 as the log right, and -1 has every bit set. Rights of 10 (8
        // + 2) pass, 7 (4 + 2 + 1) do not. A refused operator sees nothing, yet the command counts
        // as answered.
        if (g_pEntranceGuardServer &&
            (g_pEntranceGuardServer->Rights() == -1 || (g_pEntranceGuardServer->Rights() & 8)))
            LogManageDialog();
        return true;
    default: return false;
    }
}

// The commands OnFrameCommand answers: the menu's update keeps them enabled.
bool CMainFrame::IsFrameCommand(UINT id) {
    for (const LayoutCommand& c : kLayouts)
        if (c.id == id) return true;
    for (const LanguageCommand& c : kLanguages)
        if (c.id == id) return LanguageInstalled(c.locale);
    switch (id) {
    case kCmdPlayerBars:
    case kCmdAutoStart:
    case kCmdDeviceTree:
    case kCmdLocalPreview:
    case kCmdPreviewPage:
    case kCmdAlarmLinkage:
    case kCmdLockTime:
    case kCmdLogManage:
    case kCmdConfigExport:
    case kCmdDeviceConfig: return true;
    default: return false;
    }
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // MFC passes pHandlerInfo when it only asks whether a command has a handler, as the menu
    // update does before it enables or greys an item. Answering TRUE keeps the item enabled and
    // runs nothing. A real command arrives with a null pHandlerInfo and goes to the base class.
    if (nCode == CN_COMMAND && pHandlerInfo && IsFrameCommand(nID)) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    return CAutoHideFrame::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool CMainFrame::CreateMenuBar() {
    if (!m_menuBar.Create(this, 0, 0, 0, 0, 0, 0)) return false;
    m_menuBar.PostMessage(CMenuBar::SetMenuNullMessage(), reinterpret_cast<WPARAM>(m_hWnd));
    // Without the menu resource the bar stays empty, and this still counts as success.
    if (!m_mainMenu.LoadMenu(IDR_MAINFRAME)) return true;
    m_menuBar.m_hMenu = m_mainMenu;
    m_menuBar.InitItems();
    CLanguage::instance()->TranslateMenu(m_mainMenu, IDR_MAINFRAME);
    // Russian stays out of the language menu, and so does every language
    // without its file beside the program.
    ::RemoveMenu(m_mainMenu, 33012, MF_BYCOMMAND);
    // Removal by command id finds the item wherever it sits in the menu, so its position does not
    // matter.
    for (const LanguageCommand& c : kLanguages)
        if (!LanguageInstalled(c.locale)) ::RemoveMenu(m_mainMenu, c.id, MF_BYCOMMAND);
    // The items were first built before translation and removal, so they are built again from the
    // final menu.
    m_menuBar.InitItems();
    // The frame is set before the hook, so it is known when the first hooked message arrives.
    m_menuManager.m_pFrame = this;
    m_menuManager.HookWindow(m_hWnd);
    return true;
}

// Sets the ticks from the current state on each call. CheckMenuItem does nothing for an id the
// popup lacks, so the same calls serve any popup.
void CMainFrame::CheckMenuItems(HMENU popup) {
    if (!popup) return;
    const uint32_t locale = CLanguage::instance()->CurrentLocaleId();
    for (const LanguageCommand& c : kLanguages)
        ::CheckMenuItem(popup, c.id, MF_BYCOMMAND | (c.locale == locale ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(popup, kCmdAutoStart, MF_BYCOMMAND | (IsAutoStartEnabled() ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(popup, kCmdDeviceTree, MF_BYCOMMAND | (DeviceTreeShown() ? MF_CHECKED : MF_UNCHECKED));
}
