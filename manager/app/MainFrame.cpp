/*
 * Builds and runs the client's main window: menu bar, docked device tree, tabbed pages, status bar
 * and the background refresh of the device list. Pages come from a table; each row is made by
 * MakeRow, early or when first asked for, and shown through OnShowPane. The refresher's thread
 * fetches the list and posts it, and the frame's own thread applies it to the device map, then to
 * the tree and listeners. The live view can move between the tabs and the pop-up window. OnDestroy
 * stops the workers before the members go.
 */
#include "manager/app/MainFrame.h"

#include "manager/devices/liveview/CVideoPaneContainer.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"

#include <algorithm>
#include <cstdio>

#include "common/CLanguage.h"
#include "common/ExitSignals.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/RememberMe.h"
#include "manager/app/ServerLoginDlg.h"
#include "manager/shell/Skin.h"
#include "manager/app/SmallDialogs.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/shell/ServerErrors.h"
#include "manager/devices/DeviceListRefresh.h"
#include "manager/controls/AlarmSoundClip.h"
#include "manager/app/AlarmChain.h"
#include "manager/app/FrameCommandIds.h"
#include "manager/app/FrameTestCommands.h"
#include "manager/app/FrameText.h"
#include "manager/app/LocalCfgFile.h"
#include "manager/shell/TestCommands.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "manager/shell/panes/InsideDialog.h"
#include "manager/shell/panes/PopWndPane.h"
#include "manager/shell/panes/TreeContainer.h"
#include "ZBFC/ZBApp.h"
#include "netclient/NQNetClient.h"
#include "platform/base/profile.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/CView.h"
#include "platform/ui/window_surface.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/liveview/LiveTestCommands.h"
#include "manager/deviceadmin/config/SelectDoorDlg.h"
#include "manager/deviceadmin/panes/DevicePanesFrame.h"

IMPLEMENT_DYNCREATE(CMainFrame, CAutoHideFrame)

BEGIN_MESSAGE_MAP(CMainFrame, CAutoHideFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_GETMINMAXINFO()
ON_WM_TIMER()
ON_WM_QUERYOPEN()
ON_COMMAND(ID_RELOGIN, &CMainFrame::OnRelogin)
ON_COMMAND(ID_ABOUT_CMD, &CMainFrame::OnAbout)
ON_COMMAND(ID_APP_EXIT_KDX, &CMainFrame::OnExit)
ON_MESSAGE(WM_SHOW_PANE, &CMainFrame::OnShowPane)
ON_MESSAGE(WM_SHOW_DEVICE_LIVE, &CMainFrame::OnShowDeviceLive)
ON_MESSAGE(WM_POPWND_TAKE_PANE, &CMainFrame::OnTakePane)
ON_MESSAGE(WM_POPWND_RETURN_PANE, &CMainFrame::OnReturnPane)
ON_MESSAGE(WM_TREE_REFRESH_CHANNELS, &CMainFrame::OnRefreshChannels)
ON_MESSAGE(WM_DEVICE_LIST_UPDATED, &CMainFrame::OnDeviceListUpdated)
ON_MESSAGE(WM_FRAME_DEVICE_LIST_FETCHED, &CMainFrame::OnDeviceListFetched)
ON_MESSAGE(WM_FRAME_REMOVE_DEVICE, &CMainFrame::OnRemoveDevice)
ON_MESSAGE(WM_TREE_SERVER_CONFIG, &CMainFrame::OnServerConfig)
ON_MESSAGE(WM_TREE_NVR_CONFIG, &CMainFrame::OnNvrConfig)
ON_MESSAGE(WM_FRAME_DEVCFG_OPEN, &CMainFrame::OnDevCfgOpen)
ON_MESSAGE(WM_ALARM_RECORD, &CMainFrame::OnAlarmRecord)
ON_MESSAGE(WM_ALARM_POPUP, &CMainFrame::OnAlarmPopup)
ON_MESSAGE(WM_DEVICE_VIEW_STATE, &CMainFrame::OnDeviceViewState)
ON_MESSAGE(WM_TREE_DEVICE_SELECTED, &CMainFrame::OnTreeDeviceSelected)
END_MESSAGE_MAP()

namespace {

// The table the frames use (set by the program before the frame is made).
PageTable g_pageTable;

std::wstring LangText(uint32_t id, const wchar_t* fallback) { return frame::Text(id, fallback); }

}  // namespace

// The vectors run parallel to the page table: index i is the same row in each of them. They take
// their length from m_pages, which must therefore be declared ahead of them, and the table must be
// set with UsePageTable before the frame is constructed.
CMainFrame::CMainFrame()
    : m_localCfg(TheLocalCfg()),
      m_pages(g_pageTable),
      m_panes(m_pages.rows.size()),
      m_pending(m_pages.rows.size(), false),
      m_placeholders(m_pages.rows.size()),
      m_tabHidden(m_pages.rows.size(), false) {}

void CMainFrame::UsePageTable(const PageTable& table) { g_pageTable = table; }
// The frame owns the device objects: they go with it, after every window
// that showed them.
CMainFrame::~CMainFrame() { ClearDeviceMap(); }

// ---- device list ------------------------------------------------------------------------------

void CMainFrame::UpdateDeviceList(BOOL showErrors, BOOL) {
    std::vector<DEVICE_LIST_ITEM> items;
    if (!FetchDeviceList(showErrors, &items)) return;
    // This list is newer than a background fetch still on its way; superseding makes that one's
    // ticket out of date, so it cannot overwrite what is applied next.
    m_fetched.Supersede();
    ApplyFetchedList(items);
}

bool CMainFrame::FetchDeviceList(BOOL showErrors, std::vector<DEVICE_LIST_ITEM>* items) {
    if (!g_pEntranceGuardServer) return false;
    char* reply = nullptr;
    int replyLen = 0;
    const int result = g_pEntranceGuardServer->SendCommand(5, "", &reply, &replyLen);
    std::unique_ptr<char[]> owned(reply);
    // Negative results are failures, zero and above are not. A background refresh passes
    // showErrors as FALSE and fails silently, else a message would come up on each round; -1
    // chooses text 325, -2 text 364, another failure 324.
    if (result < 0) {
        if (showErrors) {
            ReportServerError(result);
            const uint32_t id = result == -1 ? 325 : result == -2 ? 364 : 324;
            const wchar_t* fallback = result == -1   ? L"invalid user/password!"
                                      : result == -2 ? L"..........用户已登录"
                                                     : L"Fail to connect the server!";
            ::MessageBoxW(m_hWnd, LangText(id, fallback).c_str(), L"", MB_OK);
        }
        return false;
    }
    *items = ParseDeviceList(reply, replyLen > 0 ? static_cast<size_t>(replyLen) : 0);
    return true;
}

void CMainFrame::RefreshInBackground() {
    // Runs on the refresher's thread. The ticket is drawn before the request, so a direct update
    // made while it runs counts as newer; the device map is left to the window's thread, which the
    // posted message wakes.
    const uint64_t ticket = m_fetched.Ticket();
    std::vector<DEVICE_LIST_ITEM> items;
    if (!FetchDeviceList(FALSE, &items)) return;
    m_fetched.Offer(ticket, std::move(items));
    ::PostMessageW(m_hWnd, WM_FRAME_DEVICE_LIST_FETCHED, 0, 0);
}

LRESULT CMainFrame::OnDeviceListFetched(WPARAM, LPARAM) {
    // Taken before the pause is checked, so a list that arrives during a pause is dropped, not
    // kept for later. Nothing is there when an earlier message took it or a direct update
    // superseded it.
    const auto items = m_fetched.Take();
    // A pause holds what was fetched before it too (the configuration dialog, the re-login).
    if (!items || (m_refresher && m_refresher->PauseRequested())) return 0;
    ApplyFetchedList(*items);
    return 0;
}

void CMainFrame::ApplyFetchedList(const std::vector<DEVICE_LIST_ITEM>& items) {
    const HWND self = m_hWnd;
    DeviceListHooks hooks;
    hooks.transServerPort = g_pEntranceGuardServer ? static_cast<uint32_t>(g_pEntranceGuardServer->Port()) : 0;
    // Posting puts the removal after the work on the map. These messages also enter the queue
    // ahead of WM_DEVICE_LIST_UPDATED below, so the tree drops the lost devices before it is
    // brought up to date.
    hooks.vanished = [self](uint32_t id) { ::PostMessageW(self, WM_FRAME_REMOVE_DEVICE, id, 0); };
    // ---- device tree: insert new devices (rights -1 or the video right 0x20) ----
    // ---- live view: apply a device's dirty bits to the tree, pop-ups and players ----
    if (CVideoPane* live = m_VideoPaneList.count > 0 ? m_VideoPaneList.panes[0] : nullptr) {
        // Read here, before the refresh clears the mask; the pane redoes the views on its own thread.
        const HWND liveWnd = live->m_hWnd;
        // A change of 0 concerns no view and posts nothing. The hook captures the window handle,
        // not the pane.
        hooks.updated = [liveWnd](CIDevice* device) {
            if (const int change = LiveChangeOf(device->DirtyMask(), device->GetTransType()))
                ::PostMessageW(liveWnd, WM_LIVE_DEVICE_CHANGED, device->GetID(), change);
        };
    }
    ApplyDeviceList(items, hooks, &m_highestDeviceIdTenth);
    ::PostMessageW(self, WM_DEVICE_LIST_UPDATED, 0, 0);
}

std::wstring CMainFrame::LoginFailureText() const {
    std::wstring text;
    {
        // The texts are gathered under the lock, and the caller shows them after it is released.
        // Link states 0 and 12 are passed over; each other device gives a line, and the closing
        // advice is added just when there is one.
        std::lock_guard lock(DeviceMapLock());
        for (const auto& [id, device] : TheDeviceMap()) {
            if (!device || device->GetLinkStatus() == 12 || device->GetLinkStatus() == 0) continue;
            text += device->GetName() + L" " + LangText(710, L"login failed") + L"\r\n";
        }
    }
    if (!text.empty())
        text += LangText(711, L"Please confirm if the web IP, web port, web access mode, and password are correct");
    return text;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == kTimerStateSave) {
        SaveViewState();
        return;
    }
    if (id == kTimerIdleLock) {
        OnIdleTick();
        return;
    }
    if (id == kTimerLoginFailure) {
        // A window timer repeats until killed; this one is meant to fire once.
        KillTimer(kTimerLoginFailure);
        const std::wstring text = LoginFailureText();
        if (text.empty()) return;
        CRect r;
        GetWindowRect(&r);
        // Puts the box 10 pixels inside the lower right corner: with a frame ending at 1280, 720
        // it starts at 770, 520 and, being 500 by 190, ends at 1270, 710.
        const POINT at{r.right - 510, r.bottom - 200};
        const SIZE size{500, 190};
        ShowErrorBox(text.c_str(), &at, &size);
        return;
    }
    CAutoHideFrame::OnTimer(id);
}

BOOL CMainFrame::IsDeviceNameFree(const CString& name) const {
    std::lock_guard lock(DeviceMapLock());
    for (const auto& [id, device] : TheDeviceMap())
        if (device && device->GetType() != 2 && CString(device->GetName().c_str()) == name) return FALSE;
    return TRUE;
}

void CMainFrame::PauseDeviceRefresh() {
    if (m_refresher) m_refresher->Pause();
}

void CMainFrame::ResumeDeviceRefresh() {
    if (m_refresher) m_refresher->Resume();
}

LRESULT CMainFrame::OnRefreshChannels(WPARAM, LPARAM lParam) {
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    UpdateDeviceList(static_cast<BOOL>(lParam), FALSE);
    ::SetCursor(old);
    return 0;
}

LRESULT CMainFrame::OnDeviceListUpdated(WPARAM, LPARAM) {
    size_t count = 0;
    {
        std::lock_guard lock(DeviceMapLock());
        count = TheDeviceMap().size();
    }
    WriteLog("Device list: %zu devices", count);
    // Devices hang in the tree only for operators who may watch them; a known
    // one takes the link state the list brought.
    const int32_t rights = g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : 0;
    // Rights are a bit mask with -1 for all: 0x21 contains 0x20 and passes, 0x01 does not.
    if (m_pDeviceTree && (rights == -1 || (rights & 0x20))) {
        std::lock_guard lock(DeviceMapLock());
        for (const auto& [id, device] : TheDeviceMap()) {
            if (!device) continue;
            // The list arrives again and again, so a device already in the tree is updated in
            // place; inserting it again would double it.
            if (!m_pDeviceTree->FindDeviceItem(device)) {
                m_pDeviceTree->InsertDevice(device);
            } else {
                m_pDeviceTree->UpdateDeviceIcon(device, device->GetLinkStatus());
                m_pDeviceTree->UpdateDeviceName(device);
            }
        }
    }
    // The panes that follow the device map (the configuration pane's station list).
    for (const auto& listener : m_listListeners) listener();
    // The first list starts the check for failed logins ten seconds later, which gives the devices
    // time to connect; later lists do not start it again.
    if (m_firstList) {
        m_firstList = false;
        SetTimer(kTimerLoginFailure, 10000, nullptr);
    }
    return 0;
}

LRESULT CMainFrame::OnServerConfig(WPARAM, LPARAM) {
    // Opens nothing yet: the waiter pauses the refresh first and then posts WM_FRAME_DEVCFG_OPEN,
    // which leads to OnDevCfgOpen. The number, 2 here and 3 for OnNvrConfig, is the mode the
    // dialog receives.
    if (m_devCfgWaiter) m_devCfgWaiter->Request(2);
    return 0;
}

LRESULT CMainFrame::OnNvrConfig(WPARAM, LPARAM) {
    if (m_devCfgWaiter) m_devCfgWaiter->Request(3);
    return 0;
}

// The wait thread's request, with the refresh paused: the modal device
// configuration dialog; the refresh goes on once it is closed.
LRESULT CMainFrame::OnDevCfgOpen(WPARAM mode, LPARAM) {
    // The dialog belongs to the configuration page: an operator without the
    // page has none. Its factory, when it was put off, registers the
    // dialog's test verbs.
    if (RowOfPage(kPageDeviceConfig) >= 0) {
        PaneOfPage(kPageDeviceConfig);
        RunDeviceConfigDialog(*this, static_cast<int>(mode));
    } else
        WriteLog("No device configuration dialog (mode %d)", static_cast<int>(mode));
    // Told also when no dialog was opened; without it the refresh would stay paused.
    if (m_devCfgWaiter) m_devCfgWaiter->Closed();
    return 0;
}

LRESULT CMainFrame::OnRemoveDevice(WPARAM wParam, LPARAM) {
    const uint32_t id = static_cast<uint32_t>(wParam);
    // ---- live view: stop the device's views and close its alarm pop-ups ----
    {
        CIDevice* leaving = nullptr;
        {
            // The pointer is fetched under the lock and used after it, so stopping the views does
            // not hold up other threads. It stays usable because the device is removed at the end
            // of this handler, after the views and the tree item are dealt with.
            std::lock_guard lock(DeviceMapLock());
            auto it = TheDeviceMap().find(id);
            if (it != TheDeviceMap().end()) leaving = it->second;
        }
        if (leaving && leaving->GetType() != kDeviceTypeGroup) m_VideoPaneList.StopDevice(leaving);
        for (AlarmPopSlot& pop : m_AlarmPops)
            if (pop.player && pop.deviceId == id && pop.player->GetSafeHwnd()) pop.player->PostMessage(WM_CLOSE);
    }
    if (m_pDeviceTree) {
        std::lock_guard lock(DeviceMapLock());
        auto it = TheDeviceMap().find(id);
        if (it != TheDeviceMap().end() && it->second) {
            if (HTREEITEM item = m_pDeviceTree->FindDeviceItem(it->second)) m_pDeviceTree->DeleteItem(item);
        }
    }
    if (RemoveDevice(id)) WriteLog("Device %u left the list", id);
    return 0;
}

CMainFrame::PaneSlot& CMainFrame::Pane(std::string_view row) {
    for (size_t i = 0; i < m_pages.rows.size(); ++i)
        if (row == m_pages.rows[i].name) {
            // A row still waiting is made first, so the caller gets a filled slot; this can run a
            // whole page's creation.
            MakeRow(i);
            return m_panes[i];
        }
    // A name not in the table is a caller's mistake; its slot is never shown.
    static PaneSlot none;
    none = {};
    return none;
}

void CMainFrame::SetPane(std::string_view row, InsideDialog* pane, CWnd* tab) {
    PaneSlot& s = Pane(row);
    s.pane = pane;
    // The tab window may differ from the pane that is refreshed; without one of its own the pane
    // is the tab.
    s.tab = tab ? tab : static_cast<CWnd*>(pane);
}

int CMainFrame::RowOfPage(int page) const {
    // Full rights means -1 exactly and is passed on because a row may answer to a page for some
    // operators and not for others. The first matching row wins; -1 is the answer when no row
    // shows the page.
    const bool fullRights = g_pEntranceGuardServer && g_pEntranceGuardServer->Rights() == -1;
    for (size_t i = 0; i < m_pages.rows.size(); ++i)
        if (RowShows(m_pages.rows[i], page, fullRights)) return static_cast<int>(i);
    return -1;
}

std::span<const SubPageRow> CMainFrame::SubPagesOf(int page) const {
    const int row = RowOfPage(page);
    return row < 0 ? std::span<const SubPageRow>() : m_pages.rows[static_cast<size_t>(row)].subPages;
}

CWnd* CMainFrame::TabOfPage(int page) {
    const int row = RowOfPage(page);
    if (row < 0) return nullptr;
    // Asking for a page makes it when it is still waiting, so this is no mere lookup, here or in
    // PaneOfPage; the result can be null when the factory failed.
    MakeRow(static_cast<size_t>(row));
    return m_panes[static_cast<size_t>(row)].tab;
}

InsideDialog* CMainFrame::PaneOfPage(int page) {
    const int row = RowOfPage(page);
    if (row < 0) return nullptr;
    MakeRow(static_cast<size_t>(row));
    return m_panes[static_cast<size_t>(row)].pane;
}

bool CMainFrame::DeviceNameFree(const std::wstring& name) const {
    return IsDeviceNameFree(CString(name.c_str())) != FALSE;
}

// ---- creation ---------------------------------------------------------------------------------

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CAutoHideFrame::OnCreate(cs) == -1) return -1;
    g_hMainFrameWnd = m_hWnd;
    ::GetLocalTime(&m_loginTime);
    ShareTextMetric();

    if (HICON icon = LoadSkinIcon(96)) {
        SendMessage(WM_SETICON, 0, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));
    }

    if (!CreateMenuBar()) {
        ::OutputDebugStringW(L"Failed to create menubar\n");
        return -1;
    }

    CreateAutoHideBars();
    EnableDocking(CBRS_ALIGN_ANY);

    // The positions matter: FillStatusBar writes the role to pane 1 and the login time to pane 2.
    static const UINT kIndicators[] = {ID_SEPARATOR, kStatusRoleId, kStatusLoginTimeId};
    if (m_statusBar.Create(this) && m_statusBar.SetIndicators(kIndicators, 3)) {
        m_statusBar.SetPaneInfo(0, 0, SBPS_NORMAL, 100);
        m_statusBar.SetPaneInfo(1, kStatusRoleId, SBPS_NORMAL, 200);
        m_statusBar.SetPaneInfo(2, kStatusLoginTimeId, SBPS_NORMAL, 250);
        FillStatusBar();
    }

    // The view that holds the tab window: the template's, or one of our own
    // when the frame is made without a template (the tests).
    m_pView = dynamic_cast<CEntranceGuardClientView*>(GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE));
    if (!m_pView) {
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CEntranceGuardClientView);
        m_pView = static_cast<CEntranceGuardClientView*>(CreateView(&context));
    }
    if (m_pView) SetActiveView(m_pView, FALSE);

    // ---- device tree: the tree module makes m_pDeviceTree here and sets m_treeWnd ----
    if (!m_treeWnd) {
        auto* tree = Own(new CDragDeviceTreeCtrl());
        const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                            TVS_SHOWSELALWAYS | TVS_FULLROWSELECT;
        if (tree->Create(style, CRect(0, 0, 0, 0), this, kDeviceTreeId)) {
            m_pDeviceTree = tree;
            m_treeWnd = tree;
            tree->SetPageTable(m_pages);
            // The sections the operator's rights allow; devices join as the list arrives.
            if (g_pEntranceGuardServer) tree->BuildFunctionTree(&TheDeviceMap());
        }
    }

    // The panes take their settings at creation.
    ReadLocalCfg(m_localCfg, ClientConfigPath());
    // The settings are read just above because MakeLiveViewPane copies the grid limit and the
    // folders out of m_localCfg.
    CreatePanes();
    CreateFramePanes();
    // Ahead of the device list's first notice, so the pages that follow the
    // list are made before it arrives.
    PostMessage(WM_FRAME_MAKE_PANES);

    if (m_dockBar.Create(L"", this, CSize(240, 100), TRUE, kDockBarId,
                         WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC)) {
        m_dockBar.EnableDocking(CBRS_ALIGN_ANY);
        CRect where(0, 200, 200, 300);
        DockControlBar(&m_dockBar, AFX_IDW_DOCKBAR_LEFT, &where);
        if (m_treeWnd) {
            m_dockBar.AddPage(m_treeWnd, LangText(129, L"设备浏览").c_str(), 60);
            ShowDockedPane(&m_dockBar, m_treeWnd, TRUE);
        }
    }

    RecalcLayout();
    StartFrameWorkers();

    // The device map mirrors the server's list only with a logged-in proxy.
    if (g_pEntranceGuardServer) {
        const UINT sleepMs = GetPrivateProfileIntW(L"UpdateChannel", L"SleepTime", 100, ClientConfigPath().c_str());
        // The refresher calls back into this object from its own thread, so OnDestroy has to stop
        // it before the frame goes. Its sleep time comes from the ini file, 100 milliseconds when
        // not set.
        m_refresher = std::make_unique<DeviceListRefresher>([this] { RefreshInBackground(); });
        m_refresher->Start(sleepMs);
        const HWND self = m_hWnd;
        // Made after the refresher, whose pointer it holds, and stopped before it in OnDestroy.
        m_devCfgWaiter = std::make_unique<DevCfgWaiter>(
            m_refresher.get(), [self](int mode) { ::PostMessageW(self, WM_FRAME_DEVCFG_OPEN, mode, 0); });
        m_devCfgWaiter->Start();
    }
    return 0;
}

// Owner-drawn controls size their text from the frame's font metric, at
// least 17 pixels high and of normal weight.
void CMainFrame::ShareTextMetric() {
    TEXTMETRICW tm{};
    if (HDC dc = ::GetDC(m_hWnd)) {
        ::GetTextMetricsW(dc, &tm);
        ::ReleaseDC(m_hWnd, dc);
    }
    // A height of 16 becomes 17, 20 stays; when no device context was had, the zeroed metric also
    // ends at 17.
    if (tm.tmHeight / 17.0 < 1.0) tm.tmHeight = 17;
    tm.tmWeight = 400;
    ZBApp::SetGlobalTextMetric(&tm);
}

void CMainFrame::CreatePanes() {
    m_pTreeContainer = Own(new CTreeContainer(this));
    if (!m_pTreeContainer->Create(CTreeContainer::IDD, this)) WriteLog("The tree container was not made");
    m_pPopWndPane = Own(new CPopWndPane(this));
    if (!m_pPopWndPane->Create(CPopWndPane::IDD, this)) WriteLog("The pop-up pane window was not made");

    // The pages of the first paint, in the table's order: the live view
    // (the device list and the alarms feed its players) and the personnel
    // page, shown first. The others are made after the first paint: all of
    // them took most of the start (the attendance pages and their lists).
    for (size_t i = 0; i < m_pages.rows.size(); ++i) {
        const PageRow& row = m_pages.rows[i];
        if (!row.make) continue;
        const bool first = std::find(row.pages.begin(), row.pages.end(), int(kPagePersonnel)) != row.pages.end() ||
                           std::find(row.pages.begin(), row.pages.end(), int(kPageLiveView)) != row.pages.end();
        // Set before MakeRow is called, which ignores rows that are not waiting; the rows left set
        // are made after WM_FRAME_MAKE_PANES or when first asked for.
        m_pending[i] = true;
        if (first) MakeRow(i);
    }
    m_pVideoContainer = Own(new CVideoPaneContainer());
    if (!m_pVideoContainer->Create(CVideoPaneContainer::kTemplateId, this))
        WriteLog("The live-view container was not made");
}

MadePane CMainFrame::MakeLiveViewPane(FrameHost& host) {
    auto& frame = static_cast<CMainFrame&>(host);
    MadePane made;
    auto* live = frame.Own(new CVideoPane());
    live->m_paneList = &frame.m_VideoPaneList;
    live->m_paneIndex = 0;
    live->m_gridLimit = frame.m_localCfg.priStreamGridLimit;
    live->m_snapshotFolder = frame.m_localCfg.snapshotPath;
    // Reads the folder at the moment of use, so a change in the local settings takes effect
    // without making the pane again; the folder and limit copied above are those of creation time.
    live->m_snapshotFolderNow = [self = &frame] { return std::wstring(self->m_localCfg.snapshotPath); };
    live->m_recordFolder = frame.m_localCfg.alarmRecPath;
    live->m_chooseDoor = ChooseDoorByDialog;
    if (!live->Create(CVideoPane::kTemplateId, &frame)) {
        WriteLog("The live-view pane was not made");
        return made;
    }
    // The list is filled after the window exists; other code takes a count above 0 as leave to use
    // panes[0].
    frame.m_VideoPaneList.count = 1;
    frame.m_VideoPaneList.panes[0] = live;
    WritePrivateProfileStringW(L"MONITOR", L"ShowMonitors", std::to_wstring(frame.m_VideoPaneList.count).c_str(),
                               ClientConfigPath().c_str());
    made.tab = live;  // activated only: no pane to refresh
    CMainFrame* self = &frame;
    live->m_enterFullScreen = [self](CVideoPane* pane) { self->EnterFullScreen(pane->m_hWnd); };
    live->m_leaveFullScreen = [self](CVideoPane*) {
        CPopWndPane* pop = self->m_pPopWndPane;
        if (!pop || !pop->m_fullScreen) return;
        // Undoes EnterFullScreen: the frame styles return first, then the saved position. The pane
        // is sent back, not posted, so it is in the tabs again before the pop-up window is hidden;
        // otherwise it would vanish with its parent for a moment.
        pop->ModifyStyle(0, WS_CAPTION | WS_THICKFRAME);
        pop->SetWindowPlacement(&pop->m_savedPlacement);
        if (pop->m_pane) self->SendMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(pop->m_pane), 0);
        pop->m_fullScreen = 0;
        pop->ShowWindow(SW_HIDE);
        self->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    live->m_onRenamed = [self](CIDevice* device) {
        if (self->m_pDeviceTree)
            if (HTREEITEM item = self->m_pDeviceTree->FindDeviceItem(device))
                self->m_pDeviceTree->SetItemText(item, device->GetName().c_str());
        for (AlarmPopSlot& pop : self->m_AlarmPops)
            if (pop.player && pop.deviceId == device->GetID() && pop.player->GetSafeHwnd())
                pop.player->SetWindowText(device->GetName().c_str());
    };
    liveview::RegisterLiveTestCommands(&frame.m_VideoPaneList, frame.m_hWnd);
    return made;
}

void CMainFrame::FillStatusBar() {
    if (!m_statusBar.GetSafeHwnd()) return;
    const bool all = g_pEntranceGuardServer && g_pEntranceGuardServer->Rights() == -1;
    std::wstring role = all ? LangText(212, L"超级管理员") : LangText(213, L"普通用户");
    role += L": ";
    if (g_pEntranceGuardServer) role += g_pEntranceGuardServer->Server().User;
    m_statusBar.SetPaneText(1, role.c_str());
    wchar_t when[128];
    std::swprintf(when, std::size(when), L"%ls:%04d-%02d-%02d %02d:%02d:%02d", LangText(455, L"登录时间").c_str(),
                  m_loginTime.wYear, m_loginTime.wMonth, m_loginTime.wDay, m_loginTime.wHour, m_loginTime.wMinute,
                  m_loginTime.wSecond);
    m_statusBar.SetPaneText(2, when);
}

void CMainFrame::MakeRow(size_t i) {
    if (i >= m_pending.size() || !m_pending[i]) return;
    // Cleared before the factory runs: a factory that leads back to this row would otherwise start
    // it a second time. A failed factory is therefore not tried again.
    m_pending[i] = false;
    // A pane's dialog takes the keyboard when it is made; the person's
    // focus stays where it was (the pane is made hidden, after the frame
    // was shown).
    const HWND focus = ::GetFocus();
    // A factory may ask for another row's pane (made then in its turn).
    MadePane made = m_pages.rows[i].make(*this);
    // An empty answer leaves the slot as it is, since a factory may have filled it through
    // SetPane.
    if (made.tab) m_panes[i] = std::move(made);
    if (::GetFocus() != focus) ::SetFocus(focus && ::IsWindow(focus) ? focus : nullptr);
    // No placeholder means there is no tab to exchange; before AddPaneTabs that is the normal
    // case, and the pane is added there. With one, the pane takes over its tab, or the tab is
    // removed when no window was made.
    std::unique_ptr<CWnd> holder = std::move(m_placeholders[i]);
    if (!holder || !m_pView) return;
    if (m_panes[i].tab && m_panes[i].tab->GetSafeHwnd())
        m_pView->ReplacePane(holder.get(), m_panes[i].tab);
    else
        m_pView->Tabs().RemovePane(holder.get());
    holder->DestroyWindow();
}

void CMainFrame::MakeRemainingPanes() {
    for (size_t i = 0; i < m_pending.size(); ++i) MakeRow(i);
}

void CMainFrame::AddPaneTabs() {
    if (!m_pView || m_tabsAdded) return;
    m_tabsAdded = true;
    int position = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        CWnd* tab = m_panes[i].tab;
        if (m_pending[i]) {
            // An empty window holds the tab until the page is made.
            auto holder = std::make_unique<CWnd>();
            if (!holder->Create(nullptr, L"", WS_CHILD, CRect(0, 0, 0, 0), &m_pView->Tabs(), 0)) continue;
            tab = holder.get();
            m_placeholders[i] = std::move(holder);
        }
        if (!tab || !tab->GetSafeHwnd()) continue;
        const PageRow& row = m_pages.rows[i];
        if (!TabAllowed(i)) {
            // A page without permission keeps its window as a hidden child of the tabs, and the
            // flag lets TabsForRights add it once the rights allow.
            m_tabHidden[i] = true;
            tab->SetParent(&m_pView->Tabs());
            tab->ShowWindow(SW_HIDE);
            continue;
        }
        // The position counts the tabs added, not the rows, so a skipped row leaves no gap.
        m_pView->AddPane(tab, LangText(row.title.id, row.title.fallback).c_str(), -1, position++);
    }
    // A tab chosen before its page is made makes it.
    m_pView->Tabs().m_beforeShow = [this](CWnd* pane) {
        for (size_t i = 0; i < m_placeholders.size(); ++i)
            if (m_placeholders[i] && m_placeholders[i].get() == pane) MakeRow(i);
    };
    // Whichever way a page is chosen (the tree, its tab, a menu, a message), the tree follows.
    m_pView->Tabs().m_afterShow = [this](CWnd* pane) { PageShown(pane); };
    // Comes after both callbacks are set, so that the first page shown already marks its item in
    // the tree.
    if (CWnd* personnel = TabOfPage(kPagePersonnel)) m_pView->Tabs().ActivatePane(personnel);
    RecalcLayout();
}

void CMainFrame::PageShown(CWnd* pane) {
    if (!m_pDeviceTree || !m_pDeviceTree->GetSafeHwnd() || !pane) return;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].tab != pane) continue;
        std::vector<int> pages;
        // The page open inside the pane goes first, ahead of the pages the row stands for in
        // general, so the more exact item comes before the others.
        if (m_panes[i].shownPage) pages.push_back(m_panes[i].shownPage());
        pages.insert(pages.end(), m_pages.rows[i].pages.begin(), m_pages.rows[i].pages.end());
        m_pDeviceTree->SelectPageItem(pages);
        return;
    }
}

bool CMainFrame::TabAllowed(size_t row) const {
    // Without a logged-in proxy (the frame on its own) every page keeps its tab.
    return !g_pEntranceGuardServer || RowAllowed(m_pages.rows[row], g_pEntranceGuardServer->Rights());
}

void CMainFrame::TabsForRights() {
    if (!m_pView || !m_tabsAdded) return;
    CGuiTabWnd& tabs = m_pView->Tabs();
    int position = 0;  // the tab window's place of the next row that keeps or gets its tab
    for (size_t i = 0; i < m_panes.size(); ++i) {
        CWnd* tab = m_placeholders[i] ? m_placeholders[i].get() : m_panes[i].tab;
        if (!tab || !tab->GetSafeHwnd()) continue;
        const bool allowed = TabAllowed(i);
        // With rows A shown, B hidden and C shown, B becoming allowed is added at place 1, and C
        // then counts as place 2. Rows still hidden or held outside the tabs do not move the
        // counter.
        if (m_tabHidden[i]) {
            if (!allowed) continue;
            m_tabHidden[i] = false;
            const PageRow& row = m_pages.rows[i];
            m_pView->AddPane(tab, LangText(row.title.id, row.title.fallback).c_str(), -1, position++);
            continue;
        }
        // A pane held elsewhere (the live view in full screen) keeps its way back.
        if (!tabs.HasPane(tab->GetSafeHwnd())) continue;
        if (allowed) {
            ++position;
            continue;
        }
        // The pane is taken out but not destroyed, so its contents are there if the right returns.
        tabs.RemovePane(tab);
        tab->ShowWindow(SW_HIDE);
        m_tabHidden[i] = true;
    }
    tabs.Invalidate();
}

CWnd* CMainFrame::DeviceTreeWindow() const { return m_treeWnd; }

// ---- pages ------------------------------------------------------------------------------------

LRESULT CMainFrame::OnShowDeviceLive(WPARAM wParam, LPARAM) {
    if (!m_pView || wParam == 0) return 0;
    // TabOfPage makes the page when needed and so fills m_VideoPaneList, which is read next; the
    // tab is activated first so that the player starts in the page in front.
    if (CWnd* live = TabOfPage(kPageLiveView)) m_pView->Tabs().ActivatePane(live);
    // ---- live view: start the device in the first free player ----
    if (m_VideoPaneList.count > 0 && m_VideoPaneList.panes[0])
        m_VideoPaneList.panes[0]->ShowDeviceLive(reinterpret_cast<CIDevice*>(wParam));
    return 0;
}

LRESULT CMainFrame::OnShowPane(WPARAM wParam, LPARAM) {
    if (!m_pView) return 0;
    const int page = static_cast<int>(wParam);
    const int row = RowOfPage(page);
    if (row < 0) return 0;
    MakeRow(static_cast<size_t>(row));
    PaneSlot& slot = m_panes[static_cast<size_t>(row)];
    if (!slot.tab) return 0;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The order counts: beforeShow gets the page number while the old page is in front, the pane
    // is refreshed unless the row is quiet for this page, then the tab comes forward and afterShow
    // runs. A live view held in the pop-up window has no tab here and is not activated.
    if (slot.beforeShow) slot.beforeShow(page);
    if (slot.pane && !RowIsQuiet(m_pages.rows[static_cast<size_t>(row)], page)) slot.pane->Refresh();
    if (m_pView->Tabs().HasPane(slot.tab->GetSafeHwnd())) m_pView->Tabs().ActivatePane(slot.tab);
    if (slot.afterShow) slot.afterShow(page);
    ::SetCursor(old);
    // 1 tells the sender that the number was a sub-page of the row, 0 that it was a plain page or
    // was not shown.
    return FindSubPage(m_pages.rows[static_cast<size_t>(row)], page) ? 1 : 0;
}

std::wstring CMainFrame::LiveViewTitle() const {
    std::wstring title = LangText(153, L"视频监控");
    if (m_VideoPaneList.count > 1) title += L"-1";
    return title;
}

LRESULT CMainFrame::OnTakePane(WPARAM wParam, LPARAM) {
    CWnd* pane = reinterpret_cast<CWnd*>(wParam);
    CWnd* live = TabOfPage(kPageLiveView);
    if (!pane || pane != live || !m_pPopWndPane || !m_pPopWndPane->GetSafeHwnd()) return 0;
    CRect client;
    m_pPopWndPane->GetClientRect(&client);
    // Another held pane goes back first; the same pane taken again stays
    // (a give-back of it would arrive after this take and undo it).
    if (m_pPopWndPane->m_pane && m_pPopWndPane->m_pane != pane)
        PostMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(m_pPopWndPane->m_pane), 0);
    m_pPopWndPane->m_pane = pane;
    // OnQueryOpen reads this to bring the pop-up window back together with the frame.
    m_pPopWndPane->m_inUse = 1;
    pane->SetParent(m_pPopWndPane);
    pane->MoveWindow(&client);
    pane->ShowWindow(SW_SHOW);
    m_pPopWndPane->SetWindowText(LangText(153, L"视频监控").c_str());
    m_pPopWndPane->ShowWindow(SW_SHOW);
    return 0;
}

LRESULT CMainFrame::OnReturnPane(WPARAM wParam, LPARAM) {
    CWnd* pane = reinterpret_cast<CWnd*>(wParam);
    if (!pane || pane != TabOfPage(kPageLiveView) || !m_pView) return 0;
    // Already among the tabs: a second return request changes nothing.
    if (m_pView->Tabs().HasPane(pane->GetSafeHwnd())) return 0;
    if (m_pPopWndPane && m_pPopWndPane->m_pane == pane) {
        m_pPopWndPane->m_pane = nullptr;
        m_pPopWndPane->m_inUse = 0;
    }
    m_pView->AddPane(pane, LiveViewTitle().c_str(), -1, 0);
    m_pView->Tabs().ActivatePane(pane);
    return 0;
}

void CMainFrame::EnterFullScreen(HWND paneWnd) {
    if (!m_pView || !m_pPopWndPane) return;
    CWnd* pane = CWnd::FromHandle(paneWnd);
    if (m_pView->Tabs().HasPane(paneWnd)) {
        // Sent, not posted: the pane must have the pop-up window as parent before the tabs let go
        // of it.
        SendMessage(WM_POPWND_TAKE_PANE, reinterpret_cast<WPARAM>(TabOfPage(kPageLiveView)), 0);
        m_pView->Tabs().RemovePane(pane);
        m_pView->Tabs().RecalLayout();
    }
    m_pView->Tabs().Invalidate();
    // Already full screen: going on would save the full-screen placement over the one to return
    // to.
    if (m_pPopWndPane->m_fullScreen) return;
    CWnd& pop = *m_pPopWndPane;
    pop.ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
    // Saved before the window is changed in size, so leaving restores the former place, maximised
    // or not. A maximised window is then made normal, since it would otherwise keep the maximised
    // state while being moved.
    pop.GetWindowPlacement(&m_pPopWndPane->m_savedPlacement);
    m_pPopWndPane->m_fullScreen = 1;
    if (pop.IsZoomed()) pop.ShowWindow(SW_SHOWNORMAL);
    pop.MoveWindow(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
}

void CMainFrame::ShowDockedPane(CSizingControlBar* bar, CWnd* pane, BOOL show) {
    if (!bar || !pane) return;
    // A pane is in one of three states: a page of the bar, slid away in a strip at the frame's
    // edge, or in neither.
    const bool isPage = bar->HasPage(pane);
    CAutoHideBar* strip = FindAutoHideBar(pane);
    if (!show) {
        if (isPage) {
            pane->ShowWindow(SW_HIDE);
            bar->RemovePage(pane);
            bar->SetActivePage(-1);
            if (bar->IsFloating()) {
                bar->SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, 0, 0,
                                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                RecalcLayout();
            }
        }
        if (!bar->IsFloating()) ShowControlBar(bar, FALSE, FALSE);
        return;
    }
    if (strip) {
        strip->SlideOut(pane);
        return;
    }
    // The tree is the one pane whose title is known here, so it alone can be put back as a page;
    // another pane must be one already.
    if (!isPage && pane == m_treeWnd) bar->AddPage(pane, LangText(129, L"设备浏览").c_str(), 60);
    bar->SetActivePage(pane);
    if (!bar->IsWindowVisible()) ShowControlBar(bar, TRUE, FALSE);
}

// ---- window -----------------------------------------------------------------------------------

void CMainFrame::FinishSetUp() {
    g_hMainFrameWnd = m_hWnd;
    if (HMENU menu = ::GetMenu(m_hWnd)) CLanguage::instance()->TranslateMenu(menu, IDR_MAINFRAME);
    // Server events the media library receives take the same way as the subscription's.
    NQNET_EGServerSetEventNotifyCallback(
        [](const char* text, uintptr_t) { OnServerEvent(text, g_pEntranceGuardServer); });
    // Runs already after the login; a second request starts nothing.
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StartEventSubscription();
    const HWND self = m_hWnd;
    // A signal ends the client without the exit question.
    kdx::SetExitTarget([self] { PostMessageW(self, WM_FRAME_SHUTDOWN, 0, 0); });
    RegisterFrameTestCommands(*this);
    kdxtest::StartTestCommands(m_hWnd, WM_TEST_COMMAND);
}

namespace {
bool IsKeyOf(const MSG* msg, HWND frame) {
    // A message without a window, such as one posted to the thread, belongs to no frame; a
    // dialog's keys have the dialog as root and are not the frame's.
    return msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd &&
           ::GetAncestor(msg->hwnd, GA_ROOT) == frame;
}
}  // namespace

BOOL CMainFrame::OfferKeyToMenuBar(MSG* msg) {
    // Together with PreTranslateMessage this offers a key once: the frame's own keys here, those
    // of other windows there.
    return m_menuBar.GetSafeHwnd() && IsKeyOf(msg, m_hWnd) && m_menuBar.TranslateFrameMessage(msg);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // The keys of the frame's own windows were offered already (OfferKeyToMenuBar).
    if (m_menuBar.GetSafeHwnd() && !IsKeyOf(msg, m_hWnd) && m_menuBar.TranslateFrameMessage(msg)) return TRUE;
    return CAutoHideFrame::PreTranslateMessage(msg);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The device event range: WM_DEVICE_EVENT + any device id, below the
    // registered messages.
    if (message == WM_TEST_COMMAND) {
        kdxtest::RunPostedTestCommand(lParam);
        return 0;
    }
    // The device id is the distance from WM_DEVICE_EVENT: base plus 7 is device 7. The messages
    // tested further down must lie outside this range, or they would be taken for device events
    // and never reach their handlers.
    if (message >= WM_DEVICE_EVENT && message < 0xC000) {
        ++deviceEvents;
        WriteLog("Device event: device %u, wParam 0x%08lX, lParam %ld", message - WM_DEVICE_EVENT,
                 static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        OnDeviceEvent(message - WM_DEVICE_EVENT, wParam, lParam);
        return 0;
    }
    if (message == WM_FRAME_MAKE_PANES) {
        MakeRemainingPanes();
        return 0;
    }
    if (message == WM_FRAME_SHUTDOWN) {
        ShutDown(FALSE);
        return 0;
    }
    // A zero lParam marks a menu or accelerator command, not a control's notice. A command
    // OnFrameCommand does not take goes on to the message map, where re-login, about and exit are
    // handled.
    if (message == WM_COMMAND && lParam == 0 && OnFrameCommand(LOWORD(wParam))) return 0;
    if (message == WM_INITMENUPOPUP) CheckMenuItems(reinterpret_cast<HMENU>(wParam));
    return CAutoHideFrame::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 1280;
    info->ptMinTrackSize.y = 720;
}

BOOL CMainFrame::OnQueryOpen() {
    // Shows the held pane again as the frame is restored from its icon; TRUE lets the restore go
    // on.
    if (m_pPopWndPane && m_pPopWndPane->m_inUse && m_pPopWndPane->GetSafeHwnd()) m_pPopWndPane->ShowWindow(SW_SHOW);
    return TRUE;
}

// The close box and the exit command end here with the question asked; a signal reaches ShutDown
// with FALSE.
void CMainFrame::OnClose() { ShutDown(TRUE); }

void CMainFrame::OnDestroy() {
    kdxtest::StopTestCommands();
    KillTimer(kTimerStateSave);
    KillTimer(kTimerIdleLock);
    StopFrameWorkers();
    // The waiter goes first because it works with the refresher; both are stopped while the window
    // and the members they use still exist.
    if (m_devCfgWaiter) m_devCfgWaiter->Stop();
    if (m_refresher) m_refresher->Stop();
    g_hMainFrameWnd = nullptr;
    // From now on a signal ends whatever loop runs on this thread.
    const DWORD thread = GetCurrentThreadId();
    kdx::SetExitTarget([thread] { PostThreadMessageW(thread, WM_QUIT, 0, 0); });
    CAutoHideFrame::OnDestroy();
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

// Posted, so the menu command finishes first and the closing takes the same way as the close box.
void CMainFrame::OnExit() { PostMessage(WM_CLOSE); }
