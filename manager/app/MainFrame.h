#pragma once
// CMainFrame: the operator client's one main window. It holds the device
// tree in a docking bar on the left, the view with the tab window whose pages
// are the client's panes, the live-view panes, the six alarm pop-ups and the
// status bar, and every page of the function tree, device event and timer of
// the client ends here.
//
// The pages are the page table's (manager/shell/panes/PageTable.h), which the
// program hands the frame before it is made (UsePageTable): OnCreate runs each
// row's factory for the pages of the first paint (the live view and the
// personnel page), AddPaneTabs puts every pane into the tab window in row
// order (an empty window holds the tab of a page not made yet), the rest are
// made by a message the frame posts itself (before any input or test
// command) or when first asked for, and WM_SHOW_PANE refreshes and activates
// the pane of a page. The
// panes see the frame as a FrameHost.
//
// Threads: everything here is touched on the user-interface thread only; the
// device map (manager/devices/DeviceMap.h) has its own lock and the local
// settings block (TheLocalCfg()) lives in manager/shell/LocalCfg.h.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "manager/devices/DeviceListRefresh.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/shell/LocalCfg.h"
#include "manager/shell/chrome/CoolMenuManager.h"
#include "manager/shell/chrome/MenuBar.h"
#include "manager/shell/panes/PageTable.h"
#include "platform/mfc/CMenu.h"
#include "manager/app/FrameState.h"
#include "manager/controls/ToolbarEx.h"
#include "platform/mfc/CReBar.h"
#include "platform/mfc/CStatusBar.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/docking/CAutoHideFrame.h"
#include "platform/mfc/docking/CSizingControlBar.h"

class CDragDeviceTreeCtrl;
class CEntranceGuardClientView;
class CVideoPane;
class CVideoPaneContainer;
class CPopPlayer;
class CPopWndPane;
class CTreeContainer;
class CTreeCtrl;
class InsideDialog;
class AlarmSoundClip;
class CAlignCenterContainer;
class CLocalCfg;
class CLogManage;
class CIDevice;
namespace frame {
class AlarmQueue;
class AlarmSound;
}  // namespace frame

// One alarm pop-up video window and the device it shows.
struct AlarmPopSlot {
    CPopPlayer* player = nullptr;
    uint32_t deviceId = 0;
    bool shown = false;
};
inline constexpr int kAlarmPopCount = 6;

class CMainFrame : public CAutoHideFrame, public FrameHost {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- panes ----
    // The table the frames made from now on use (the program's, or a test's).
    static void UsePageTable(const PageTable& table);
    const PageTable& Pages() const { return m_pages; }
    using PaneSlot = MadePane;
    // The slot of the row of that name (filled by its factory; tests fill it themselves).
    PaneSlot& Pane(std::string_view row);
    // Fills a row's slot; `tab` defaults to the pane itself.
    void SetPane(std::string_view row, InsideDialog* pane, CWnd* tab = nullptr);
    // The row that shows a page to the operator logged in (-1 for none).
    int RowOfPage(int page) const;
    // The window in the tab window of the pane that shows a page (null for
    // none); a page not made yet is made.
    CWnd* TabOfPage(int page);

    // ---- FrameHost ----
    CWnd& Window() override { return *this; }
    void KeepWindow(std::unique_ptr<CWnd> window) override { m_owned.push_back(std::move(window)); }
    InsideDialog* PaneOfPage(int page) override;
    std::span<const SubPageRow> SubPagesOf(int page) const override;
    CDragDeviceTreeCtrl* DeviceTree() override { return m_pDeviceTree; }
    void PageShown(CWnd* pane) override;
    LOCAL_CFG_UNIT& LocalSettings() override { return m_localCfg; }
    void RefreshDeviceList() override { UpdateDeviceList(FALSE); }
    uint32_t HighestDeviceIdTenth() const override { return m_highestDeviceIdTenth; }
    bool DeviceNameFree(const std::wstring& name) const override;
    void WhenDeviceListChanges(std::function<void()> listener) override {
        m_listListeners.push_back(std::move(listener));
    }

    // The frame's own pages' factories (live view, operation log, local preview).
    static MadePane MakeLiveViewPane(FrameHost& host);
    static MadePane MakeOperationLogPane(FrameHost& host);
    static MadePane MakeLocalPreviewPane(FrameHost& host);

    // Puts the filled slots into the view's tab window (once, after the view
    // exists), those of the logged-in operator's pages (RowAllowed).
    void AddPaneTabs();
    // After a login of another operator: the tabs of pages he may not use
    // leave the tab window (hidden), those he may use and had not come back
    // at their places.
    void TabsForRights();
    bool TabAllowed(size_t row) const;
    void EnterFullScreen(HWND pane);

    // ---- device list ----
    // Mirrors the server's device list into the device map (the
    // user-interface thread); with showErrors a failure is reported in
    // message boxes. A list the refresh worker fetched before is dropped.
    void UpdateDeviceList(BOOL showErrors, BOOL second = FALSE);
    // The server's device list into *items; false on a failure (reported
    // with showErrors). Any thread.
    bool FetchDeviceList(BOOL showErrors, std::vector<DEVICE_LIST_ITEM>* items);
    // Brings the device map in line with a fetched list (the user-interface thread).
    void ApplyFetchedList(const std::vector<DEVICE_LIST_ITEM>& items);
    // The refresh worker's turn: the list fetched and handed to the
    // user-interface thread (WM_FRAME_DEVICE_LIST_FETCHED).
    void RefreshInBackground();
    // The notice of devices whose login failed ("" when every device is
    // connected or not yet tried): name, text 710, one line each, then text 711.
    std::wstring LoginFailureText() const;
    // FALSE when a device that is not of type 2 has exactly this name.
    BOOL IsDeviceNameFree(const CString& name) const;
    // Stops and pauses the refresh worker (the re-login, the configuration dialog).
    void PauseDeviceRefresh();
    void ResumeDeviceRefresh();
    uint32_t m_highestDeviceIdTenth = 0;
    void ShowDockedPane(CSizingControlBar* bar, CWnd* pane, BOOL show);

    // The frame's own set-up after it is shown (the application's last
    // start-up step): the window is registered for the event thread and the
    // exit signals, and the event subscription is asked to run.
    void FinishSetUp();

    BOOL PreTranslateMessage(MSG* msg) override;
    // The menu bar's look at a key of the frame's own windows, before the
    // window that has the keyboard (a page that is a dialog keeps its keys):
    // Alt, F10 and Alt+letter reach the bar from any focus. TRUE: taken.
    BOOL OfferKeyToMenuBar(MSG* msg);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The status line's idle text ("Ready") in the selected language.
    void GetMessageString(UINT id, CString& message) const override;

    // ---- members other modules reach ----
    CEntranceGuardClientView* m_pView = nullptr;   // null until the view exists
    CDragDeviceTreeCtrl* m_pDeviceTree = nullptr;  // control id kDeviceTreeId
    CVideoPaneContainer* m_pVideoContainer = nullptr;
    CVideoPaneList m_VideoPaneList;
    std::array<AlarmPopSlot, kAlarmPopCount> m_AlarmPops;
    CPopWndPane* m_pPopWndPane = nullptr;
    CTreeContainer* m_pTreeContainer = nullptr;
    CWnd* m_treeWnd = nullptr;  // the docking bar's device page (the device tree's window)
    CSizingControlBar m_dockBar;
    // The rebar and the tool bar with its load meter are members whose windows
    // the frame never makes: no control sends the tool bar's commands (the
    // frame still answers them from the menu and the live view).
    CReBar m_wndReBar;
    CToolbarEx m_wndToolBar;
    CStatusBar m_statusBar;
    LOCAL_CFG_UNIT& m_localCfg;  // TheLocalCfg()

    static constexpr UINT kDeviceTreeId = 20002;
    static constexpr UINT kDockBarId = 50001;
    static constexpr UINT kStatusRoleId = 10001;
    static constexpr UINT kStatusLoginTimeId = 10003;

    // Device events received so far (read by tests through the log).
    int deviceEvents = 0;

    // ---- frame: device and alarm events, timers, idle lock, shut-down, commands ----
    // Queues one alarm of the device (any thread).
    void PushAlarm(int kind, int value, CIDevice* device);
    // Loops "<program folder>Sound\<name>" from memory (play), or stops any sound.
    void PlayAlarmSound(const std::wstring& name, BOOL play);
    // The alarm pop-up's OK: the alarm sound stops now.
    void StopAlarmSound();
    // The live-view state into Data/config.ini (timer 5001 and the shut-down).
    void SaveViewState();
    // Ends the client (with ask, after the exit question); runs once.
    void ShutDown(BOOL ask);
    void DisconnectAllDevices();
    // Whether the device tree page is shown (the check mark of 32806, [LAYOUT]).
    bool DeviceTreeShown();
    // The idle lock's mouse time and setting.
    frame::IdleClock m_idle;
    int m_lockMinutes = frame::kDefaultLockMinutes;
    // The idle timer's period (the lock's ticks); tests may shorten it.
    UINT m_idleTickMs = frame::kIdleTickMs;
    int m_playerBarsShown = 1;  // the live-view pane's bars (command 32853)
    CMenuBar m_menuBar;
    CCoolMenuManager m_menuManager;
    CMenu m_mainMenu;
    CLogManage* m_pLogManage = nullptr;
    CLogManage* m_pLogDialogPane = nullptr;  // the modal operation log's pane while it is open
    CLocalCfg* m_pLocalCfg = nullptr;
    CAlignCenterContainer* m_pLocalCfgContainer = nullptr;
    std::wstring m_alarmSoundNow;  // what the sound worker plays ("" silent)

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnClose() override;
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnTimer(UINT_PTR id) override;
    BOOL OnQueryOpen();
    void OnRelogin();
    bool OnFrameCommand(UINT id);
    static bool IsFrameCommand(UINT id);
    // The frame's own commands (layouts, languages, panes) are run by
    // OnFrameCommand, not the message map; answering for them here keeps
    // their menu items enabled.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnAbout();
    void OnExit();
    LRESULT OnShowPane(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowDeviceLive(WPARAM wParam, LPARAM lParam);
    LRESULT OnTakePane(WPARAM wParam, LPARAM lParam);
    LRESULT OnReturnPane(WPARAM wParam, LPARAM lParam);
    LRESULT OnRefreshChannels(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceListUpdated(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceListFetched(WPARAM wParam, LPARAM lParam);
    LRESULT OnRemoveDevice(WPARAM wParam, LPARAM lParam);
    LRESULT OnServerConfig(WPARAM, LPARAM);
    LRESULT OnNvrConfig(WPARAM, LPARAM);
    LRESULT OnDevCfgOpen(WPARAM mode, LPARAM);
    DECLARE_MESSAGE_MAP()

    // The window the docking bar shows as its device page: the device tree
    // when its module made one, else a plain tree.
    CWnd* DeviceTreeWindow() const;
    void FillStatusBar();
    void ShareTextMetric();
    void CreatePanes();
    // Makes a row's pane if its making was put off, and puts it in its tab.
    void MakeRow(size_t row);
    void MakeRemainingPanes();
    std::wstring LiveViewTitle() const;

    PageTable m_pages;
    std::vector<PaneSlot> m_panes;  // one per row of m_pages
    // Per row: its pane is made later (after the first paint, or when it is
    // first asked for) and, once the tabs are added, the empty window that
    // holds its tab meanwhile.
    std::vector<bool> m_pending;
    std::vector<std::unique_ptr<CWnd>> m_placeholders;
    std::vector<bool> m_tabHidden;  // per row: its tab left for the operator's rights
    std::vector<std::function<void()>> m_listListeners;
    std::vector<std::unique_ptr<CWnd>> m_owned;
    bool m_tabsAdded = false;
    bool m_firstList = true;
    FetchedDeviceList m_fetched;
    std::unique_ptr<DeviceListRefresher> m_refresher;
    std::unique_ptr<DevCfgWaiter> m_devCfgWaiter;
    SYSTEMTIME m_loginTime{};

    // ---- frame: alarm chain, timers, commands ----
    void StartFrameWorkers();
    void StopFrameWorkers();
    void OnDeviceEvent(uint32_t id, WPARAM wParam, LPARAM lParam);
    LRESULT OnAlarmRecord(WPARAM wParam, LPARAM lParam);
    LRESULT OnAlarmPopup(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceViewState(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeDeviceSelected(WPARAM wParam, LPARAM lParam);
    void OnIdleTick();
    void LockTimeDialog();
    void LogManageDialog();
    void ShowLocalPreview();
    void CreateFramePanes();
    bool CreateMenuBar();
    CVideoPane* CommandPane();
    void CheckMenuItems(HMENU popup);
    // The frame's verbs of the test hook (FrameTestCommands.h) reach its members.
    friend struct FrameTestVerbs;
    std::unique_ptr<frame::AlarmQueue> m_alarmQueue;
    std::unique_ptr<frame::AlarmSound> m_alarmSound;
    std::unique_ptr<AlarmSoundClip> m_soundClip;
    std::mutex m_postLock;  // the alarm chain's post lock
    HHOOK m_mouseHook = nullptr;
    bool m_relogging = false;
    bool m_shutDown = false;
};
