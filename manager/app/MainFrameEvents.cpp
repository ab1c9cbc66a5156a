// The main frame's device and alarm events, its timers and idle lock, the
// re-login, the shut-down, its own panes and its menu commands.
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/CVideoPlayer.h"
#include "manager/devices/liveview/RecordNames.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/app/MainFrame.h"
#include "manager/personnel/accounts/LockTimeDlg.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "manager/app/ServerLoginDlg.h"
#include "manager/controls/AlarmSoundClip.h"
#include "manager/controls/AlignCenterContainer.h"
#include "manager/app/AlarmChain.h"
#include "manager/devices/DeviceListRefresh.h"
#include "manager/app/FrameText.h"
#include "manager/app/LocalCfgPane.h"
#include "manager/app/LogManage.h"
#include "manager/app/LogManageDlg.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {

// The frame whose idle clock the mouse hook resets (the UI thread's one frame).
CMainFrame* g_idleFrame = nullptr;

// The hook has no argument for its owner, so it finds the frame through g_idleFrame. A negative
// code must go straight on to the next hook. Moves and left clicks in client areas count as
// activity; keys, the wheel and the right button do not reset the clock.
LRESULT CALLBACK IdleMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && (wParam == WM_MOUSEMOVE || wParam == WM_LBUTTONDOWN) && g_idleFrame) g_idleFrame->m_idle.Reset();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// How long the sound loops after the latest pop-up alarm.
constexpr uint32_t kAlarmSoundMs = 3600000;
constexpr wchar_t kAlarmSoundFile[] = L"Bell.wav";

// Null when the id is not in the map. The lock covers the lookup, not the use of the device
// afterwards, so the pointer is for the handler at hand and must not be kept across a clearing of
// the map.
CIDevice* FindDevice(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
    auto it = TheDeviceMap().find(id);
    return it == TheDeviceMap().end() ? nullptr : it->second;
}

}  // namespace

// ---- workers ----------------------------------------------------------------------------------

void CMainFrame::StartFrameWorkers() {
    g_idleFrame = this;
    // Hooked for this thread alone: the mouse over other programs does not hold off the idle lock.
    m_mouseHook = SetWindowsHookExW(WH_MOUSE, IdleMouseHook, nullptr, GetCurrentThreadId());
    m_lockMinutes = frame::ReadLockMinutes(ClientConfigPath());
    SetTimer(kTimerStateSave, frame::kStateSaveMs, nullptr);
    SetTimer(kTimerIdleLock, m_idleTickMs, nullptr);

    // Built from the end of the chain backwards: the clip before the sound worker that plays it,
    // the sound worker before the alarm queue that arms it. The queue starts last, so its first
    // alarm finds everything in place.
    m_soundClip = std::make_unique<AlarmSoundClip>();
    m_soundClip->m_waveDeviceCount = 1;
    m_alarmSound = std::make_unique<frame::AlarmSound>([this](const std::wstring& name) {
        // The clip is the sound worker's alone.
        if (name.empty())
            m_soundClip->Release();
        else
            PlayAlarmSound(name, TRUE);
    });
    m_alarmSound->Start();
    // The handle is copied here so that the queue's handler posts to it without reading the window
    // object from another thread.
    const HWND self = m_hWnd;
    m_alarmQueue = std::make_unique<frame::AlarmQueue>([this, self](const frame::AlarmItem& item) {
        std::lock_guard<std::mutex> hold(m_postLock);
        // Duration and kind share lParam, 16 bits each: 30 seconds and kind 2 give 0x001E0002,
        // which OnAlarmRecord takes apart with HIWORD and LOWORD. The recording and the pop-up are
        // separate settings, so one alarm can cause both, one or neither.
        if (m_localCfg.alarmRecord)
            ::PostMessageW(self, WM_ALARM_RECORD, item.deviceId,
                           static_cast<LPARAM>(((m_localCfg.alarmDuration & 0xFFFFu) << 16) | (item.kind & 0xFFFF)));
        if (m_localCfg.alarmPopWindow) {
            ::PostMessageW(self, WM_ALARM_POPUP, item.deviceId, 0);
            // The sound belongs to the pop-up setting: an alarm that is merely recorded stays
            // silent.
            m_alarmSound->Arm(kAlarmSoundFile, kAlarmSoundMs);
        }
    });
    m_alarmQueue->Start();
}

// Null checks and the cleared hook handle let this run after ShutDown, which has already removed
// the hook, and after a start that never happened.
void CMainFrame::StopFrameWorkers() {
    if (m_mouseHook) UnhookWindowsHookEx(m_mouseHook);
    m_mouseHook = nullptr;
    if (g_idleFrame == this) g_idleFrame = nullptr;
    // The queue stops first because its handler arms the sound, then the sound worker because its
    // callback uses the clip. Only then may this thread release the clip.
    if (m_alarmQueue) m_alarmQueue->Stop();
    if (m_alarmSound) m_alarmSound->Stop();
    if (m_soundClip) m_soundClip->Release();
}

// ---- device and alarm events ------------------------------------------------------------------

void CMainFrame::PushAlarm(int kind, int value, CIDevice* device) {
    if (!device || !m_alarmQueue) return;
    // The id travels instead of the pointer: the device may be deleted while the alarm waits, and
    // the handlers look it up again.
    m_alarmQueue->Push(kind, value, device->GetID(), GetTickCount());
}

// With play TRUE this runs on the sound worker, from the callback set in StartFrameWorkers. With
// FALSE the name is ignored.
void CMainFrame::PlayAlarmSound(const std::wstring& name, BOOL play) {
    if (!m_soundClip) return;
    if (!play) {
        m_soundClip->Release();
        return;
    }
    const std::wstring path = kdx::ProgramDirW() + L"Sound\\" + name;
    if (m_soundClip->Load(path.c_str())) m_soundClip->PlayLooping();
    WriteLog("Alarm sound %s: %s", kdx::WideToUtf8(name).c_str(), m_soundClip->m_loaded ? "playing" : "not loaded");
}

void CMainFrame::StopAlarmSound() {
    // A request to the worker rather than a release here, since the clip must not be touched from
    // this thread while the worker runs.
    if (m_alarmSound) m_alarmSound->RequestStop();
}

// Sorts one device event by the class in the high word of wParam, with the detail in the low word:
// 0x01010004 is class 0x101, detail 4. Link, recording and talk events are dealt with here; what
// is left goes to the alarm queue if its class maps to an alarm kind. Events of a device no longer
// in the map are dropped.
void CMainFrame::OnDeviceEvent(uint32_t id, WPARAM wParam, LPARAM lParam) {
    CIDevice* device = FindDevice(id);
    if (!device) return;
    const uint32_t cls = HIWORD(wParam), detail = LOWORD(wParam);
    if (cls == kDeviceEventLink) {
        // For link events lParam names the stream concerned. The live view and the recording may
        // use different streams, so each is compared separately, and one event can end both.
        const bool viewed = lParam == device->GetPlayStreamMode();
        if (detail == 5) {
            if (viewed)
                for (int i = 0; i < m_VideoPaneList.count; ++i)
                    if (m_VideoPaneList.panes[i]) m_VideoPaneList.panes[i]->StopLiveView(device, FALSE);
            if (static_cast<uint32_t>(lParam) == device->GetRecStreamMode())
                m_VideoPaneList.SetRecording(device, 0, 0, 0);
        } else if (detail >= 10 && detail <= 12) {
            // Details 10 to 12 are the states that are stored in the device and shown by its tree
            // icon; they return before the repaint of the player below.
            device->SetLinkStatus(detail);
            if (m_pDeviceTree) m_pDeviceTree->UpdateDeviceIcon(device, detail);
            return;
        }
        if (viewed)
            if (CVideoPlayer* player = m_VideoPaneList.FindPlayer(device)) player->Invalidate();
        return;
    }
    if (cls == 0x101) {
        // Detail 4 rolls a running recording over: it is stopped and started again at once. The
        // keep-connection mark is up just for the stop and must be down again before the restart.
        // A device that is not recording is left alone.
        if (detail == 4 && device->IsRecording()) {
            device->SetKeepConnection(1);
            m_VideoPaneList.SetRecording(device, 0, 0, 0);
            device->SetKeepConnection(0);
            WriteLog("Record packet finish. device:%s", kdx::WideToUtf8(device->GetName()).c_str());
            m_VideoPaneList.SetRecording(device, 1, 0, 0);
        } else if (detail == 3) {
            device->StopAlarmRecord();
        }
        return;
    }
    if (cls == NQNET_NOTIFY_TALK) {
        for (int i = 0; i < m_VideoPaneList.count; ++i)
            if (m_VideoPaneList.panes[i]) m_VideoPaneList.panes[i]->OnTalkOutcome(device, detail);
        return;
    }
    // A negative kind means the class is no alarm, and the event ends here.
    const int kind = frame::AlarmKindOf(cls);
    if (kind >= 0) PushAlarm(kind, static_cast<int>(lParam), device);
}

// Handles what the alarm queue posted: wParam is the device id, lParam the packed duration and
// kind. The device may have gone since the alarm, and models without video have nothing to record.
LRESULT CMainFrame::OnAlarmRecord(WPARAM wParam, LPARAM lParam) {
    CIDevice* device = FindDevice(static_cast<uint32_t>(wParam));
    if (!device || IsModelWithoutVideo(device->GetType())) return 0;
    const int kind = LOWORD(lParam);
    const int seconds = HIWORD(lParam);
    // The alarm record folder of the settings, else the live view's, else
    // "Record" beside the program (never the working folder of whoever
    // started the client).
    std::wstring folder = m_localCfg.alarmRecPath;
    if (folder.empty() && m_VideoPaneList.count > 0 && m_VideoPaneList.panes[0])
        folder = m_VideoPaneList.panes[0]->m_recordFolder;
    if (folder.empty()) folder = kdx::ProgramDirW() + L"Record\\";
    // The fallbacks above leave the folder non-empty, which back() requires.
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const liveview::RecordNameInput in{folder,
                                       device->GetName(),
                                       device->GetHost(),
                                       static_cast<unsigned>(device->GetRtspPort()),
                                       static_cast<unsigned>(device->GetChannelNum()),
                                       frame::RecordReasonOf(kind)};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::wstring path = liveview::MakeRecordPath(in, local);
    CreateDirectoryForPathW(path.c_str());
    const int started = device->StartAlarmRecord(path.c_str(), seconds);
    WriteLog("Alarm record of device %u (kind %d, %d s): %s %s", device->GetID(), kind, seconds,
             started ? "started" : "not started", kdx::WideToUtf8(path).c_str());
    return 0;
}

LRESULT CMainFrame::OnAlarmPopup(WPARAM wParam, LPARAM) {
    const uint32_t id = static_cast<uint32_t>(wParam);
    for (const AlarmPopSlot& slot : m_AlarmPops)
        if (slot.player && slot.deviceId == id) return 0;
    // Takes the first pop-up that is made but hidden. When all six are visible, the alarm of a
    // seventh device takes over the first one instead of being dropped.
    AlarmPopSlot* chosen = nullptr;
    for (AlarmPopSlot& slot : m_AlarmPops)
        if (slot.player && slot.player->GetSafeHwnd() && !slot.player->IsWindowVisible()) {
            chosen = &slot;
            break;
        }
    if (!chosen && m_AlarmPops[0].player) chosen = &m_AlarmPops[0];
    if (!chosen || !chosen->player->GetSafeHwnd()) return 0;
    // The title stays empty when the device has left the map.
    std::wstring title;
    if (CIDevice* device = FindDevice(id)) title = device->GetName();
    chosen->deviceId = id;
    chosen->shown = true;
    chosen->player->SetWindowText(title.c_str());
    ::SetWindowPos(chosen->player->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    chosen->player->ShowWindow(SW_SHOW);
    chosen->player->StartPlay(id);
    WriteLog("Alarm pop-up %d shows device %u", static_cast<int>(chosen - m_AlarmPops.data()), id);
    return 0;
}

// wParam is the device pointer itself, not an id as in the alarm messages, so the device must
// still exist when the message is handled.
LRESULT CMainFrame::OnDeviceViewState(WPARAM wParam, LPARAM lParam) {
    if (m_pDeviceTree && wParam)
        m_pDeviceTree->UpdateDeviceIcon(reinterpret_cast<CIDevice*>(wParam), static_cast<uint32_t>(lParam));
    return 0;
}

LRESULT CMainFrame::OnTreeDeviceSelected(WPARAM wParam, LPARAM) {
    if (!m_pView || !wParam) return 0;
    // The tab index is used as the index into the video pane list, so the video panes have to be
    // the first tabs, in list order. On a tab beyond them the range check ends the handler.
    const int index = m_pView->Tabs().GetActiveIndex();
    if (index < 0 || index >= m_VideoPaneList.count || !m_VideoPaneList.panes[index]) return 0;
    CVideoPane* pane = m_VideoPaneList.panes[index];
    if (CVideoPlayer* player = pane->PlayerShowing(reinterpret_cast<CIDevice*>(wParam))) pane->SetActivePlayer(player);
    return 0;
}

// ---- the frame's own panes --------------------------------------------------------------------

MadePane CMainFrame::MakeOperationLogPane(FrameHost& host) {
    // The page table calls this through FrameHost, but the host must be a CMainFrame. On failure
    // the returned slot stays empty and m_pLogManage is not set.
    auto& frame = static_cast<CMainFrame&>(host);
    MadePane made;
    auto* log = frame.Own(new CLogManage());
    if (log->Create(CLogManage::kTemplateId, &frame)) {
        frame.m_pLogManage = log;
        made.pane = log;
        made.tab = log;
    } else {
        WriteLog("The operation log pane was not made");
    }
    return made;
}

MadePane CMainFrame::MakeLocalPreviewPane(FrameHost& host) {
    auto& frame = static_cast<CMainFrame&>(host);
    MadePane made;
    auto* container = frame.Own(new CAlignCenterContainer(&frame));
    auto* local = frame.Own(new CLocalCfg());
    local->m_cfg = &frame.m_localCfg;
    // The container is the parent of the settings pane, so it has to be made first; if that fails
    // the pane is not tried.
    if (container->Create(CAlignCenterContainer::kTemplateId, &frame) &&
        local->Create(CLocalCfg::kTemplateId, container)) {
        container->m_pane = local;
        // The local variable frame does not hide the namespace here, because a name before :: is
        // looked up among namespaces and types only.
        container->m_text = frame::Text(456, L"监控配置").c_str();
        local->ShowWindow(SW_SHOW);
        frame.m_pLocalCfg = local;
        frame.m_pLocalCfgContainer = container;
        // Pane and tab differ on this page: the tab window holds the container, while the settings
        // dialog inside it is the pane the frame talks to.
        made.pane = local;
        made.tab = container;
        CMainFrame* self = &frame;
        made.beforeShow = [self](int) { self->ShowLocalPreview(); };
    } else {
        WriteLog("The local preview settings pane was not made");
    }
    return made;
}

void CMainFrame::CreateFramePanes() {
    // The six alarm pop-ups, unless the live view made them already.
    if (!m_AlarmPops[0].player) {
        // The first failure ends the loop and leaves the remaining players null, which is why
        // users of m_AlarmPops test the player first.
        for (AlarmPopSlot& slot : m_AlarmPops) {
            auto* pop = Own(new CPopPlayer());
            if (!pop->Create(CPopPlayer::kTemplateId, nullptr)) break;
            slot.player = pop;
        }
    }
    for (AlarmPopSlot& slot : m_AlarmPops) {
        if (!slot.player) continue;
        // The callback keeps a pointer to the slot; that holds because m_AlarmPops is a fixed
        // array inside the frame and its elements never move.
        AlarmPopSlot* s = &slot;
        slot.player->m_onClosed = [this, s] {
            s->shown = false;
            StopAlarmSound();
        };
    }
}

void CMainFrame::ShowLocalPreview() {
    if (!m_pView || !m_pLocalCfg) return;
    m_pLocalCfg->ShowSettings(&m_localCfg);
    // The tab may be missing, for instance when the operator's rights do not include the page, so
    // it is looked for before it is activated.
    if (m_pLocalCfgContainer && m_pView->Tabs().HasPane(m_pLocalCfgContainer->GetSafeHwnd()))
        m_pView->Tabs().ActivatePane(m_pLocalCfgContainer);
}

// ---- timers, idle lock, state -----------------------------------------------------------------

void CMainFrame::OnIdleTick() {
    if (!m_idle.Tick(m_lockMinutes)) return;
    // The timer has to stop before the message box: the box pumps messages, and further ticks
    // would otherwise reach this handler while it is open. OnRelogin sets the timer again after a
    // successful login.
    KillTimer(kTimerIdleLock);
    WriteLog("Idle lock after %u ms without the mouse", m_idle.IdleMs());
    ::MessageBoxW(m_hWnd, frame::Text(472, L"操作超时，需要重新登录").c_str(), frame::AppTitle().c_str(), MB_OK);
    // Posted, so the re-login starts after this timer handler has returned.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_RELOGIN);
}

void CMainFrame::SaveViewState() { frame::SaveViewState(m_VideoPaneList, ClientConfigPath()); }

bool CMainFrame::DeviceTreeShown() {
    if (!m_treeWnd || !m_treeWnd->GetSafeHwnd()) return false;
    if (m_treeWnd->IsWindowVisible()) return true;
    // The tree also counts as shown when it sits behind another page of a visible docking bar, but
    // not when it is auto-hidden.
    return !IsPaneAutoHidden(m_treeWnd) && m_dockBar.GetSafeHwnd() && m_dockBar.IsWindowVisible() &&
           m_dockBar.HasPage(m_treeWnd);
}

void CMainFrame::DisconnectAllDevices() {
    // Held for the whole walk so that the map cannot change under the iteration; being recursive,
    // it can be taken again on this thread by the calls made inside.
    std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
    for (const auto& [id, device] : TheDeviceMap()) {
        if (!device) continue;
        device->Disconnect(0);
        device->Disconnect(1);
    }
}

void CMainFrame::ShutDown(BOOL ask) {
    // Guards against a second run. A refused exit question returns before the mark is set, so the
    // operator can be asked again later.
    if (m_shutDown) return;
    if (ask && ::MessageBoxW(m_hWnd, frame::Text(236, L"确定退出系统吗").c_str(), frame::AppTitle().c_str(),
                             MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    m_shutDown = true;
    WriteLog("Main window closing");
    if (m_mouseHook) UnhookWindowsHookEx(m_mouseHook);
    m_mouseHook = nullptr;
    SaveViewState();
    // The sources of new work stop first: the alarm queue, the waiter and the list refresher.
    // Alarm recordings are ended next, while their devices are still connected, and the
    // connections go after them.
    if (m_alarmQueue) m_alarmQueue->Stop();
    if (m_devCfgWaiter) m_devCfgWaiter->Stop();
    if (m_refresher) m_refresher->Stop();
    WriteLog("UpdateChannelThread exit");
    {
        std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
        for (const auto& [id, device] : TheDeviceMap())
            if (device) device->StopAlarmRecord();
    }
    DisconnectAllDevices();
    WriteLog("DevCfgWaitThread exit");
    // Has to come before the window closes, because the answer depends on what is visible.
    frame::SaveTreeShown(DeviceTreeShown(), ClientConfigPath());
    WriteLog("System Exit");
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StopEventSubscription();
    NQNET_EGServerSetEventNotifyCallback(nullptr);
    // The base class closes the window as the last step; the frame's own OnClose is not called
    // from here.
    CAutoHideFrame::OnClose();
}

// ---- re-login ---------------------------------------------------------------------------------

void CMainFrame::OnRelogin() {
    // The message boxes and the login dialog pump messages, so a second request could arrive while
    // the first is still running; m_relogging turns it away.
    if (m_relogging || m_shutDown) return;
    m_relogging = true;
    WriteLog("Re-login requested");
    KillTimer(kTimerIdleLock);
    // The subscription ended by itself: the operator is told why before the login.
    if (const std::wstring why = SessionEndText(g_pEntranceGuardServer ? g_pEntranceGuardServer->TakeSessionEnd() : 0);
        !why.empty()) {
        WriteLog("Session ended: %s", kdx::WideToUtf8(why).c_str());
        ::MessageBoxW(m_hWnd, why.c_str(), frame::AppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
    }
    ShowWindow(SW_HIDE);
    // Ended before the login dialog so that the old session's subscription does not run on behind
    // it.
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StopEventSubscription();
    if (RunLoginDialog(this, 2) != IDOK) {
        WriteLog("Re-login cancelled");
        m_relogging = false;
        // A cancelled login ends the client without the exit question. The window is hidden by
        // then, and the idle timer is not set again.
        ShutDown(FALSE);
        return;
    }
    ShowWindow(SW_SHOW);
    {
        std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
        for (const auto& [id, device] : TheDeviceMap()) {
            if (!device || !device->IsViewing()) continue;
            for (int i = 0; i < m_VideoPaneList.count; ++i)
                if (m_VideoPaneList.panes[i]) m_VideoPaneList.panes[i]->StopLiveView(device, TRUE);
        }
    }
    DisconnectAllDevices();
    // The refresh worker pauses before the fetched list is dropped, and resumes after the map and
    // the tree have been rebuilt.
    PauseDeviceRefresh();
    // A list fetched for the last session must not fill the new one's map.
    m_fetched.Supersede();
    for (AlarmPopSlot& slot : m_AlarmPops) {
        // A pop-up must not keep a device that is about to be deleted.
        if (slot.player && slot.player->GetSafeHwnd() && slot.deviceId) slot.player->SendMessage(WM_CLOSE);
        // WM_CLOSE was sent, not posted, so it has been handled before the map is cleared. An id
        // left here would make OnAlarmPopup treat that device as already shown in the new session.
        slot.deviceId = 0;
    }
    TabsForRights();
    // Emptied before the devices are deleted and rebuilt afterwards, so that no tree item stands
    // for a device that is gone.
    if (m_pDeviceTree) m_pDeviceTree->DeleteAllItems();
    ClearDeviceMap();
    if (m_pDeviceTree) m_pDeviceTree->BuildFunctionTree(&TheDeviceMap());
    // The slot's pane is null while the page has not been made; there is nothing to clear then.
    if (InsideDialog* own = Pane("own-account").pane) own->SendMessage(WM_OWN_ACCOUNT_CLEAR);
    ResumeDeviceRefresh();
    // Without the reset, the idle time gathered before the login would count against the new
    // session.
    m_idle.Reset();
    SetTimer(kTimerIdleLock, m_idleTickMs, nullptr);
    ::GetLocalTime(&m_loginTime);
    FillStatusBar();
    if (CWnd* personnel = TabOfPage(kPagePersonnel)) personnel->PostMessage(WM_SIZE, 0, 0);
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StartEventSubscription();
    WriteLog("Re-login done");
    m_relogging = false;
}

// ---- commands ---------------------------------------------------------------------------------

void CMainFrame::LockTimeDialog() {
    // The accounts module's dialog asks the server first and keeps the value in config.ini.
    const int minutes = RunLockTimeCommand(this, ClientConfigPath());
    // A result of zero or less leaves the current limit as it was.
    if (minutes > 0) m_lockMinutes = minutes;
}

// A fresh operation log over the frame, apart from the frame's own page.
void CMainFrame::LogManageDialog() {
    CLogManageDlg dialog(this);
    // The pane lives inside the dialog on this stack frame, so the pointer is valid for the modal
    // run alone and is cleared right after it.
    m_pLogDialogPane = dialog.Pane();
    WriteLog("Operation log dialog opened");
    const INT_PTR result = dialog.DoModal();
    m_pLogDialogPane = nullptr;
    WriteLog("Operation log dialog closed (%d)", static_cast<int>(result));
}
