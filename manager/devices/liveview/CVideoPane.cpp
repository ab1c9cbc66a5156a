/*
 * Runs a pane of live-view players: it lays them out, binds devices to them and carries out
 * commands that arrive as window messages from the players, their bars and the menus. Two sets of
 * state matter throughout: m_order maps grid positions to players, and each player's m_device says
 * what it shows. Starting a view goes through StartInto and stopping through StopLiveView, which
 * also ends sound and talk. Layout, zoom and stream choice are linked, because a change in the
 * number of windows can restart views on another stream. CVideoPaneList applies device operations
 * across several panes.
 */
#include "manager/devices/liveview/CVideoPane.h"

#include <ctime>
#include <mutex>

#include "common/CLanguage.h"
#include "log/LogQueue.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/liveview/DoorCommands.h"
#include "manager/devices/liveview/LiveMenuIds.h"
#include "manager/devices/liveview/RecordNames.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/chrome/MenuEx.h"
#include "platform/base/codepage.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"

namespace {

// Language texts: manual recording refused while the schedule records, and a failed snapshot.
constexpr uint32_t kTextAutoRecording = 226;
constexpr uint32_t kTextTalkRefused = 784, kTextNoMicrophone = 785, kTextTalkCut = 786;
constexpr uint32_t kTextSnapshotFailed = 332;
// The audio toggles a talk toggle posts (lParam): sound on with talk, off after it.
constexpr LPARAM kAudioWithTalk = 1, kAudioAfterTalk = 2;
constexpr uint32_t kTextSnapshotNoVideo = 762, kTextSnapshotFolder = 763;
// Paired by index with liveview::kWindowCounts: the menu builder and OnCommand both use position i
// in one table to find its partner in the other, so the two must keep the same order.
constexpr UINT kWindowCountCommands[] = {ID_LIVE_WINDOWS_1,  ID_LIVE_WINDOWS_4,  ID_LIVE_WINDOWS_6,  ID_LIVE_WINDOWS_8,
                                         ID_LIVE_WINDOWS_9,  ID_LIVE_WINDOWS_16, ID_LIVE_WINDOWS_20, ID_LIVE_WINDOWS_25,
                                         ID_LIVE_WINDOWS_36, ID_LIVE_WINDOWS_72};

// Converts the wide name for the narrow %s of WriteLog.
std::string Utf8Name(const CIDevice* device) { return kdx::WideToUtf8(device->GetName()); }

// Uses the reentrant localtime_r, which fills a local structure instead of a shared static one.
std::tm LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// The wait cursor while a long walk runs.
struct WaitCursor {
    // The earlier cursor is kept and put back by the destructor, so it returns on every way out of
    // the scope.
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ~WaitCursor() { ::SetCursor(old); }
};

// The model is the second byte of the device type: 0x0602 >> 8 is 6, and the mask drops any higher
// bits. The device must not be null.
int ModelOf(const CIDevice* device) { return static_cast<int>((device->GetType() >> 8) & 0xFF); }

template <typename T>
T* FromParam(WPARAM w) {
    return reinterpret_cast<T*>(w);
}

}  // namespace

// ---- pane list ------------------------------------------------------------------------------

CVideoPlayer* CVideoPaneList::FindPlayer(const CIDevice* device) const {
    // Players without a device also hold null, so a null argument is refused before the search.
    // The walk stops at nine entries even if count is larger.
    if (!device) return nullptr;
    for (int i = 0; i < count && i < 9; ++i)
        if (panes[i])
            if (CVideoPlayer* p = panes[i]->PlayerShowing(device)) return p;
    return nullptr;
}

// Brings the device to the wanted recording state. Once one pane has started or stopped it, later
// panes find the state reached and just refresh the bar of the player that shows it.
void CVideoPaneList::SetRecording(CIDevice* device, int on, int, int forceAuto) {
    if (!device) return;
    for (int i = 0; i < count && i < 9; ++i) {
        CVideoPane* pane = panes[i];
        if (!pane) continue;
        // Both sides are reduced to true or false, since the flags are integers and may hold other
        // non-zero values.
        if ((device->IsRecording() != 0) == (on != 0)) {
            if (CVideoPlayer* p = pane->PlayerShowing(device)) p->RefreshBar();
            continue;
        }
        if (on)
            pane->StartRecording(device, forceAuto || device->GetAlarmRecordFlag() ? 1 : 9);
        else
            pane->StopRecording(device);
    }
}

void CVideoPaneList::StopDevice(CIDevice* device) {
    if (!device) return;
    for (int i = 0; i < count && i < 9; ++i)
        if (panes[i]) panes[i]->StopLiveView(device, 1);
}

// Translates changed-field bits into the live work they call for. With transType 0, a changed host
// sets both redo flags; with transType 1 the same bit has no effect, since just the relay fields
// count there. A changed play stream mode on its own sets the view flag and leaves recording
// alone.
int LiveChangeOf(uint32_t d, uint32_t transType) {
    // A switch between direct and relayed transport concerns the connection in either mode, so it
    // is tested before the mode-specific bits.
    bool connection = (d & kDirtyTransType) != 0;
    if (!connection) {
        const uint32_t bits =
            transType == 0
                ? (kDirtyHost | kDirtyRtspPort | kDirtyUser | kDirtyPassword | kDirtyProtocol | kDirtyChannelNum)
                : (kDirtyTransSvrHost | kDirtyTransSvrPort | kDirtySpareWordA);
        connection = (d & bits) != 0;
    }
    int change = 0;
    if (d & kDirtyName) change |= kLiveNameChanged;
    if (connection || (d & kDirtyPlayStreamMode)) change |= kLiveRedoView;
    if (connection || (d & kDirtyRecStreamMode)) change |= kLiveRedoRecord;
    return change;
}

// Takes the folder from the first pane, whichever pane shows the device. Returns an empty string
// when there is no pane or no device.
std::wstring CVideoPaneList::MakeRecordFileName(const CIDevice* device, int reason) const {
    if (count < 1 || !panes[0] || !device) return {};
    liveview::RecordNameInput in{panes[0]->m_recordFolder, device->GetName(),       device->GetHost(),
                                 device->GetRtspPort(),    device->GetChannelNum(), reason};
    return liveview::MakeRecordPath(in, LocalNow());
}

// ---- pane -----------------------------------------------------------------------------------

std::wstring CVideoPane::ConfigPath() const {
    // A set m_configPath replaces the default config.ini in the writable Data folder. The layout
    // is read and saved through this same path.
    return m_configPath.empty() ? kdx::WritableFolderW(L"Data") + L"config.ini" : m_configPath;
}

// The players must exist before SetWindowCount, which moves and shows them through m_order. At the
// start, position i holds player i.
BOOL CVideoPane::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < liveview::kPlayerCount; ++i) {
        m_order[i] = &m_players[i];
        if (!m_players[i].CreatePlayer(this, kFirstPlayerId + i)) return FALSE;
    }
    const std::wstring key = L"Layout" + std::to_wstring(m_paneIndex);
    const std::wstring file = ConfigPath();
    // Each pane has its own key, such as Layout0 for index 0. A missing entry gives 4, and the
    // stored number is clamped before use.
    const int stored = static_cast<int>(GetPrivateProfileIntW(L"DISPLAY", key.c_str(), 4, file.c_str()));
    SetWindowCount(liveview::ClampWindowCount(stored));
    m_active = m_order[0];
    m_active->SetSelected(1);
    return TRUE;
}

// Returns the grid position, or -1 for a player that is not in this pane. StartInto uses the -1 to
// recognise another pane's player.
int CVideoPane::PositionOf(const CVideoPlayer* player) const {
    for (int i = 0; i < liveview::kPlayerCount; ++i)
        if (m_order[i] == player) return i;
    return -1;
}

// A device is shown by at most one player found here: StartLiveView swaps positions instead of
// binding it a second time.
CVideoPlayer* CVideoPane::PlayerShowing(const CIDevice* device) const {
    if (!device) return nullptr;
    for (CVideoPlayer* p : m_order)
        if (p && p->m_device == device) return p;
    return nullptr;
}

// Cell i goes to the player at position i in m_order, so swapped players keep their places when
// the pane is resized.
void CVideoPane::LayoutPlayers(int count) {
    CRect client;
    GetClientRect(&client);
    const auto cells = liveview::LayoutCells(count, client.Width(), client.Height());
    for (size_t i = 0; i < cells.size(); ++i)
        m_order[i]->SetWindowPos(HWND_TOP, cells[i].x, cells[i].y, cells[i].width, cells[i].height, 0);
}

// Undoes the zoom's side effects on the active player: the notify style, the area zoom and the
// device's local rectangle. It does not restore the grid; SetWindowCount does that right after
// calling it. The zoomed player is the active one because ToggleZoom activates it first.
void CVideoPane::LeaveZoom() {
    if (!m_zoomed) return;
    if (m_active) {
        ::SetWindowLongW(m_active->PictureWindow(), GWL_STYLE,
                         ::GetWindowLongW(m_active->PictureWindow(), GWL_STYLE) & ~SS_NOTIFY);
        if (m_active->m_device) {
            m_active->m_areaZoom = 0;
            m_active->m_device->SetLocalRect(0, 0, 0, 0);
            m_active->m_device->ShowLocalRect(0);
        }
    }
    m_zoomed = 0;
}

// Applies a window count clamped to 1 up to kPlayerCount. Players beyond the count are hidden but
// keep their devices, and they reappear when the count grows.
void CVideoPane::SetWindowCount(int count) {
    count = std::min(std::max(count, 1), liveview::kPlayerCount);
    LeaveZoom();
    LayoutPlayers(count);
    for (int i = 0; i < liveview::kPlayerCount; ++i) m_order[i]->ShowWindow(i < count ? SW_SHOW : SW_HIDE);
    // Stored before SwitchStreams, because the restarts there reach StartInto, which reads
    // m_windowCount to choose the stream.
    m_windowCount = count;
    // Small grids use the main stream. With a limit of 4, a count of 4 asks for stream 0 and a
    // count of 9 for stream 1.
    SwitchStreams(count <= m_gridLimit, count);
    Invalidate(TRUE);
}

void CVideoPane::SwitchStreams(int main, int count) {
    for (int i = 0; i < count && i < liveview::kPlayerCount; ++i) {
        CVideoPlayer* p = m_order[i];
        CIDevice* d = p->m_device;
        if (!d) continue;
        const int cur = d->GetCurrentStream();
        // A view already on the wanted stream is left running, so a layout change restarts just
        // the others. A view on stream 2 counts as wrong in both cases.
        if (main ? cur != 0 : cur != 1) {
            // The stop has to come first. While the player still shows the device, StartLiveView
            // would take the swap path and leave the stream as it was.
            StopLiveView(d, 0);
            StartLiveView(d, p, -1);
        }
    }
}

void CVideoPane::EmptyPlayer(CVideoPlayer* player, int clearLast) {
    // Read before ClearDevice and written back after it, so the remembered device survives
    // whatever ClearDevice resets. With clearLast set it is forgotten.
    CIDevice* last = player->m_lastDevice;
    player->m_device = nullptr;
    player->ClearDevice();
    player->m_lastDevice = clearLast ? nullptr : last;
}

// Binds the device to the player and starts its view. A negative stream lets the pane choose from
// zoom and grid size; any other value is passed on as the stream number.
void CVideoPane::StartInto(CIDevice* device, CVideoPlayer* player, int stream) {
    // Another pane's player showing the device gives it up.
    if (m_paneList)
        if (CVideoPlayer* other = m_paneList->FindPlayer(device); other && PositionOf(other) < 0) EmptyPlayer(other, 0);
    // The player's former device loses sound, talk and view before the new one takes over the
    // picture window.
    if (CIDevice* old = player->m_device; old && old != device) {
        StopAudio(old);
        StopTalk(old);
        StopLiveView(old, 0);
    }
    NQNET_HANDLE h;
    if (stream < 0)
        h = device->StartView(player->PictureWindow(), m_zoomed ? 1 : (m_windowCount <= m_gridLimit));
    else
        h = device->StartViewOnStream(player->PictureWindow(), stream);
    // A failed start is logged and the binding still happens, so the player shows which device it
    // belongs to.
    if (!h) WriteLog("StartLiveView failed! device:%s", Utf8Name(device).c_str());
    device->SetUserValue(m_paneIndex);
    player->SetDevice(device);
}

// Returns 0 just for a missing device or player; a view that fails to start is logged in StartInto
// and still returns 1.
int CVideoPane::StartLiveView(CIDevice* device, CVideoPlayer* player, int stream) {
    if (!device || !player) return 0;
    if (CVideoPlayer* here = PlayerShowing(device)) {
        // If the device is already shown in this pane, its player moves to the target's place and
        // the running session goes on. The stream argument has no effect in that case.
        SwapPlayers(here, player);
        if (m_active != player) SetActivePlayer(player);
        return 1;
    }
    StartInto(device, player, stream);
    return 1;
}

// Stops sound and talk, then the view, then empties the player here. The device's view is stopped
// even when no player of this pane shows it. With clearLast 0, the player remembers the device for
// a later resume.
void CVideoPane::StopLiveView(CIDevice* device, int clearLast) {
    if (!device) return;
    StopAudio(device);
    StopTalk(device);
    // True when a running recording uses the same stream as the view. StopView is called in either
    // case; the test decides what is logged.
    if (static_cast<uint32_t>(device->GetPlayStreamMode()) == device->GetRecStreamMode() && device->IsRecording()) {
        if (!device->StopView()) WriteLog("StopLiveView failed! device:%s", Utf8Name(device).c_str());
    } else {
        device->StopView();
        WriteLog("断开实时预览连接\n");
    }
    if (CVideoPlayer* p = PlayerShowing(device)) {
        EmptyPlayer(p, clearLast);
        return;
    }
    if (clearLast)
        for (CVideoPlayer* p : m_order)
            if (p->m_lastDevice == device) {
                p->m_lastDevice = nullptr;
                break;
            }
}

// Keeps exactly one selected player: the old one is deselected before the new one is marked. A
// null or unchanged player does nothing.
void CVideoPane::SetActivePlayer(CVideoPlayer* player) {
    if (!player || player == m_active) return;
    if (m_active) m_active->SetSelected(0);
    m_active = player;
    m_active->SetSelected(1);
}

// Exchanges place, visibility and grid position of two players while their devices stay bound. In
// a grid of 4, swapping position 0 with hidden position 5 shows the second player in the first
// cell and hides the first.
void CVideoPane::SwapPlayers(CVideoPlayer* a, CVideoPlayer* b) {
    if (!a || !b || a == b) return;
    const int pa = PositionOf(a), pb = PositionOf(b);
    if (pa < 0 || pb < 0) return;
    const BOOL va = a->IsWindowVisible(), vb = b->IsWindowVisible();
    CRect ra, rb;
    // Both rectangles are read before either window moves; after the first move the old place
    // would be lost.
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    ScreenToClient(&ra);
    ScreenToClient(&rb);
    a->MoveWindow(&rb, TRUE);
    b->MoveWindow(&ra, TRUE);
    a->ShowWindow(vb ? SW_SHOW : SW_HIDE);
    b->ShowWindow(va ? SW_SHOW : SW_HIDE);
    // Must go with the moves, since the next layout places the windows by m_order and would
    // otherwise undo the swap.
    std::swap(m_order[pa], m_order[pb]);
    a->Invalidate();
    b->Invalidate();
}

void CVideoPane::ShowPlayerBars(int show) {
    // Covers hidden players too, so they have the right bars when a larger grid shows them.
    for (CVideoPlayer& p : m_players) {
        p.m_barShown = show;
        p.RecalcLayout();
    }
    m_barsShown = show;
}

void CVideoPane::RestoreAllVideos() {
    // Walks m_players rather than m_order, because the swaps below reorder m_order during the
    // loop.
    for (CVideoPlayer& p : m_players) {
        CIDevice* last = p.m_lastDevice;
        if (!last) continue;
        // A remembered device that already plays in this pane is moved to the player that
        // remembers it, without a restart.
        if (CVideoPlayer* q = PlayerShowing(last)) {
            SwapPlayers(q, &p);
            SetActivePlayer(&p);
            continue;
        }
        StartInto(last, &p, -1);
    }
}

// Lets one device of the pane play sound at a time. The former one is stopped first, and
// m_audioDevice changes after the new device has accepted.
int CVideoPane::StartAudio(CIDevice* device) {
    if (!device) return 0;
    if (device == m_audioDevice) return 1;
    if (m_audioDevice) StopAudio(m_audioDevice);
    if (!device->SetAudio(1)) return 0;
    if (CVideoPlayer* p = PlayerShowing(device)) p->SetButtonState(CPlayerBar::kAudio, 1);
    m_audioDevice = device;
    return 1;
}

int CVideoPane::StopAudio(CIDevice* device) {
    // Anything but the current audio device is ignored, so callers can use this before every stop
    // without checking. If the device refuses, the button and m_audioDevice stay as they are.
    if (!device || device != m_audioDevice) return 0;
    if (!device->SetAudio(0)) return 0;
    if (CVideoPlayer* p = PlayerShowing(device)) p->SetButtonState(CPlayerBar::kAudio, 0);
    m_audioDevice = nullptr;
    return 1;
}

// Works like StartAudio, with one talk partner per pane. Returns 1 without a restart when the
// device is already talking.
int CVideoPane::StartTalk(CIDevice* device) {
    if (!device) return 0;
    if (device == m_talkDevice) return 1;
    if (m_talkDevice) StopTalk(m_talkDevice);
    if (!device->SetTalk(1)) return 0;
    if (CVideoPlayer* p = PlayerShowing(device)) p->SetButtonState(CPlayerBar::kTalk, 1);
    m_talkDevice = device;
    // A new talk has not sent anything yet, so a refusal from here on is reported as a failed
    // start and not as a cut.
    m_talkSending = false;
    return 1;
}

int CVideoPane::StopTalk(CIDevice* device) {
    if (!device || device != m_talkDevice) return 0;
    if (!device->SetTalk(0)) return 0;
    if (CVideoPlayer* p = PlayerShowing(device)) p->SetButtonState(CPlayerBar::kTalk, 0);
    m_talkDevice = nullptr;
    m_audioCameWithTalk = m_talkSending = false;
    return 1;
}

// Handles reports about the current talk; those of another device are dropped. A refusal after
// NQNET_TALK_SENDING counts as cut off and gives text 786, a refusal before it gives 784, and any
// other outcome gives 785 for the microphone.
void CVideoPane::OnTalkOutcome(CIDevice* device, uint32_t outcome) {
    if (!device || device != m_talkDevice) return;
    if (outcome == NQNET_TALK_SENDING) {
        m_talkSending = true;
        return;
    }
    const bool refused = outcome == NQNET_TALK_REFUSED, cut = refused && m_talkSending;
    WriteLog("Talk with %s %s: %s (the media library's log says why)", Utf8Name(device).c_str(),
             cut ? "was cut off" : "did not start",
             refused ? "the device did not accept it" : "no microphone could be opened");
    // Saved first because StopTalk clears the flag. Sound that was on before the talk began stays
    // on.
    const bool audioOff = m_audioCameWithTalk;
    // Left on, the library would ask the device again every 10 s behind a button that says talk is on.
    if (StopTalk(device) && audioOff && device->IsAudioOn()) StopAudio(device);
    const uint32_t id = cut ? kTextTalkCut : refused ? kTextTalkRefused : kTextNoMicrophone;
    const std::wstring text = CLanguage::instance()->TranslateString(id);
    // An m_tell callback, when set, receives the text instead of a message box.
    m_tell ? m_tell(text) : (void)AfxMessageBox(text.c_str());
}

void CVideoPane::ToggleZoom(CVideoPlayer* player) {
    if (!player) return;
    SetActivePlayer(player);
    if (m_zoomed) {
        // Setting the same count again leaves the zoom, lays out the grid and lets SwitchStreams
        // return the player to the grid's stream.
        SetWindowCount(m_windowCount);
        return;
    }
    // SS_NOTIFY makes the static picture control report mouse clicks to its parent; LeaveZoom
    // removes it again.
    HWND pic = player->PictureWindow();
    ::SetWindowLongW(pic, GWL_STYLE, ::GetWindowLongW(pic, GWL_STYLE) | SS_NOTIFY);
    for (int i = 0; i < m_windowCount; ++i)
        if (m_order[i] != player) m_order[i]->ShowWindow(SW_HIDE);
    CRect client;
    GetClientRect(&client);
    player->MoveWindow(&client, TRUE);
    // Set before the restart below, since StartInto asks for the main stream when it sees this
    // flag.
    m_zoomed = 1;
    // A single window, or a view already on stream 0, needs no restart.
    if (m_windowCount != 1 && player->m_device && player->m_device->GetCurrentStream() != 0) {
        CIDevice* d = player->m_device;
        StopLiveView(d, 0);
        StartLiveView(d, player, -1);
    }
}

// Rebuilds the device's connections after a settings change. Each flag counts just if that
// activity is still running, so something stopped meanwhile does not come back.
void CVideoPane::ReconnectDevice(CIDevice* device, int wasViewing, int wasRecording) {
    if (!device) return;
    const bool view = wasViewing && device->IsViewing();
    const bool record = wasRecording && device->IsRecording();
    if (!view && !record) return;
    // Sound and talk are stopped before the disconnect and are not started again afterwards.
    StopAudio(device);
    StopTalk(device);
    device->Disconnect(0);
    device->Disconnect(1);
    if (view)
        if (CVideoPlayer* p = PlayerShowing(device)) {
            if (!device->StartView(p->PictureWindow(), m_windowCount <= m_gridLimit))
                WriteLog("StartLiveView failed! device:%s", Utf8Name(device).c_str());
            p->RefreshBar();
            p->UpdateDeviceTitle(device);
        }
    // Recording resumes under reason 9 with a path made from the device's present name and
    // address.
    if (record) StartRecording(device, 9);
}

// Builds a path from the folder, device data, reason and local time, then records in lengths of
// m_recordSeconds. The device must not be null. The background flag is set after the start has
// succeeded.
int CVideoPane::StartRecording(CIDevice* device, int reason) {
    liveview::RecordNameInput in{m_recordFolder,        device->GetName(),       device->GetHost(),
                                 device->GetRtspPort(), device->GetChannelNum(), reason};
    const std::wstring path = liveview::MakeRecordPath(in, LocalNow());
    if (!device->StartRecord(path.c_str(), m_recordSeconds)) {
        WriteLog("StartRecord failed! ,device:%s,error : %d", Utf8Name(device).c_str(), errno);
        return 0;
    }
    device->SetBackgroundRecord(1);
    if (CVideoPlayer* p = PlayerShowing(device)) p->RefreshBar();
    WriteLog("StartRecord device:%s", Utf8Name(device).c_str());
    return 1;
}

// The background flag is cleared and the bar refreshed whether or not StopRecord succeeds; the log
// tells the two apart.
void CVideoPane::StopRecording(CIDevice* device) {
    if (!device->StopRecord())
        WriteLog("StopRecord failed! device:%s,error : %d", Utf8Name(device).c_str(), errno);
    else
        WriteLog("StopRecord device:%s", Utf8Name(device).c_str());
    device->SetBackgroundRecord(0);
    if (CVideoPlayer* p = PlayerShowing(device)) p->RefreshBar();
}

void CVideoPane::ToggleRecord(int action, CIDevice* device) {
    if (!device) return;
    // Manual control is refused when the device has a recording schedule and its alarm record flag
    // is set.
    if (device->GetRecScheduleID() && device->GetAlarmRecordFlag()) {
        AfxMessageBox(CLanguage::instance()->TranslateString(kTextAutoRecording).c_str());
        return;
    }
    // Action 0 starts and 1 or 2 stops, each just when the state would change, so a repeated
    // command has no effect.
    if (action == 0 && !device->IsRecording())
        StartRecording(device, 9);
    else if ((action == 1 || action == 2) && device->IsRecording())
        StopRecording(device);
}

// Picks the most specific reason: no running video first, then a folder that cannot be written,
// then the general text.
std::wstring SnapshotFailureText(bool viewing, bool folderWritable, const std::wstring& folder) {
    auto text = [](uint32_t id, const wchar_t* fallback) {
        const std::wstring& t = CLanguage::instance()->TranslateString(id);
        return t.empty() ? std::wstring(fallback) : t;
    };
    if (!viewing) return text(kTextSnapshotNoVideo, L"抓拍失败：没有正在播放的视频");
    if (!folderWritable) {
        std::wstring t = text(kTextSnapshotFolder, L"抓拍失败：无法写入文件夹 %s");
        // The folder is inserted by plain replacement, so percent signs in its name stay as they
        // are. A translation without %s is shown unchanged.
        const size_t at = t.find(L"%s");
        if (at != std::wstring::npos) t.replace(at, 2, folder);
        return t;
    }
    return text(kTextSnapshotFailed, L"抓拍失败");
}

int CVideoPane::TakeSnapshot(CIDevice* device) {
    if (!device) return 0;
    const std::tm now = LocalNow();
    // The folder as the settings hold it now (a new one counts from the next
    // snapshot), on this file system whichever form it is written in: the
    // media library writes the file where the path names it.
    const std::wstring folder =
        kdx::Utf8ToWide(kdx::MapPath(m_snapshotFolderNow ? m_snapshotFolderNow() : m_snapshotFolder));
    // The tick count is narrowed to a signed 32-bit number, so after 2147483647 ms of uptime the
    // value in the name continues from -2147483648.
    const std::wstring path = liveview::MakeSnapshotPath(folder, device->GetName(), now,
                                                         static_cast<long>(static_cast<int32_t>(GetTickCount())));
    if (!device->Snapshot(path.c_str(), 0)) {
        const std::wstring why =
            SnapshotFailureText(device->IsViewing() != 0, CreateDirectoryForPathW(path.c_str()), folder);
        WriteLog("Snapshot of %s failed: %s", kdx::WideToUtf8(device->GetName()).c_str(), kdx::WideToUtf8(why).c_str());
        m_tell ? m_tell(why) : (void)AfxMessageBox(why.c_str());
        return 0;
    }
    // The date folder is the one the picture went into, taken from the same time as its name; the
    // stored text is cut at 255 characters.
    m_lastSnapshotFolder = (folder + L"/" + liveview::DateFolder(now)).substr(0, 255);
    // The operator sees the new picture: its folder opened as the desktop opens folders.
    ::ShellExecuteW(nullptr, L"open", m_lastSnapshotFolder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 1;
}

// Asks which door to open, waits for the link, sends the request through the entrance guard server
// and reports the result. It runs on the calling thread, so the pane does not handle messages
// while it sleeps. The busy flag set by the player bar is cleared at each exit.
void CVideoPane::OpenDoorRemote(CIDevice* device) {
    auto tell = [this](const std::wstring& text) { m_tell ? m_tell(text) : (void)AfxMessageBox(text.c_str()); };
    int door = 0, hold = 60;
    const int doors = ModelOf(device ? device : nullptr) == 6 ? 1 : 2;
    if (!device || (m_chooseDoor && !m_chooseDoor(0, doors, &door, &hold))) {
        liveview::DoorBusy() = 0;
        return;
    }
    int link = -1;
    // Asks up to 100 times while the status is -1. With a poll interval of 50 ms that is a wait of
    // at most 5 seconds; a status still at -1 then gets the failure text.
    for (int i = 0; i < 100; ++i) {
        link = static_cast<int>(device->GetLinkStatus());
        if (link != -1) break;
        ::Sleep(static_cast<DWORD>(m_linkPollMs));
    }
    const liveview::DoorTexts texts = liveview::DoorTexts::FromLanguage();
    if (link == 0 || link == liveview::kLinkOnline) {
        // Stays at its default when there is no server or no usable answer, and OpenDoorMessage
        // turns that into the text shown.
        liveview::OpenDoorReply reply;
        if (g_pEntranceGuardServer) {
            const std::string data = liveview::OpenDoorRequest(device->GetID(), door);
            char* answer = nullptr;
            int length = 0;
            const int r = g_pEntranceGuardServer->SendCommand(liveview::kCmdOpenDoor, data.c_str(), &answer, &length);
            if (r >= 0 && answer && length > 0)
                reply = liveview::ReadOpenDoorReply(answer, static_cast<size_t>(length));
            // The answer buffer belongs to the caller. Deleting null is allowed, so the case
            // without an answer needs no test.
            delete[] answer;
        }
        tell(liveview::OpenDoorMessage(reply, ModelOf(device), texts));
    } else {
        tell(texts.publicText(link == liveview::kLinkRefused ? 100079 : 100078));
    }
    liveview::DoorBusy() = 0;
}

// Starts a held opening, or ends it when end is set. Unlike OpenDoorRemote it checks the link once
// and goes on just when it is online.
void CVideoPane::ForcedDoor(CIDevice* device, bool end) {
    if (!device) return;
    auto tell = [this](const std::wstring& text) { m_tell ? m_tell(text) : (void)AfxMessageBox(text.c_str()); };
    int door = 0, hold = 60;
    // The first argument tells the chooser which dialog is meant: 3 to end the opening, 2 to start
    // it. A cancelled choice leaves without a message.
    if (m_chooseDoor && !m_chooseDoor(end ? 3 : 2, 2, &door, &hold)) return;
    const liveview::DoorTexts texts = liveview::DoorTexts::FromLanguage();
    const int link = static_cast<int>(device->GetLinkStatus());
    if (link != liveview::kLinkOnline) {
        tell(texts.publicText(link == liveview::kLinkRefused ? 100079 : 100078));
        return;
    }
    std::string text = end ? liveview::EndForcedOpeningXml(door) : liveview::ForcedOpeningXml(door, hold, LocalNow());
    auto* station = dynamic_cast<CEGDevice*>(device);
    // Counts the terminating zero, so a text of 200 bytes is passed with size 201.
    const int size = static_cast<int>(text.size()) + 1;
    // A device of another class makes the cast null; that and an empty request count as failure
    // with -1.
    const int r = station && !text.empty() ? station->KeepDoorOpen(text.data(), size, size) : -1;
    if (end)
        tell(texts.program(r < 0 ? 680 : 682));
    else
        tell(texts.program(r < 0 ? 637 : 638));
}

// Does nothing without a drag, so it can be called freely. It gives back the mouse and the cursor
// saved when the hand was first shown.
void CVideoPane::EndDrag() {
    if (!m_drag) return;
    ::ReleaseCapture();
    if (m_savedCursor) {
        ::SetCursor(m_savedCursor);
        m_savedCursor = nullptr;
    }
    m_drag = 0;
}

// Uses the first empty visible player, or the active one when all are taken, whose device is then
// replaced. A device that is already viewing stays where it is.
void CVideoPane::ShowDeviceLive(CIDevice* device) {
    if (!device || device->IsViewing()) return;
    CVideoPlayer* target = nullptr;
    for (int i = 0; i < m_windowCount && !target; ++i)
        if (!m_order[i]->m_device) target = m_order[i];
    StartLiveView(device, target ? target : m_active, -1);
}

void CVideoPane::SetFullScreen(int on) {
    // Reduced to 0 or 1 so that the comparison with the current state holds for any non-zero
    // argument.
    on = on ? 1 : 0;
    if (on == m_fullScreen) return;
    if (on) {
        if (m_enterFullScreen) m_enterFullScreen(this);
    } else if (m_leaveFullScreen) {
        m_leaveFullScreen(this);
    }
    // Stored after the callback, which therefore still sees the former state in the pane.
    m_fullScreen = on;
}

// Without zoom, Escape leaves full screen. With zoom it resets just the enlarged picture area, and
// the player stays zoomed.
void CVideoPane::OnEscape(CVideoPlayer* player) {
    if (!m_zoomed) {
        SetFullScreen(0);
        return;
    }
    if (player && player->m_areaZoom) {
        player->m_areaZoom = 0;
        if (player->m_device) {
            player->m_device->SetLocalRect(0, 0, 0, 0);
            player->m_device->ShowLocalRect(0);
        }
    }
}

namespace {

constexpr int kVideoMenu = 7;
constexpr int kStreamMenu = 10;
constexpr UINT kStreamCommands[] = {ID_LIVE_STREAM_MAIN, ID_LIVE_STREAM_SUB, ID_LIVE_STREAM_THIRD};

// Pop-up `index` of menu 178, translated and taken out of its menu bar.
HMENU LoadPopup(int index) {
    HMENU top = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(178));
    if (!top) return nullptr;
    CLanguage::instance()->TranslateMenu(top, 178);
    HMENU popup = ::GetSubMenu(top, index);
    // Taking the pop-up out first keeps it alive, since destroying a menu also destroys its
    // submenus. The caller then owns the result.
    if (popup) ::RemoveMenu(top, static_cast<UINT>(index), MF_BYPOSITION);
    ::DestroyMenu(top);
    return popup;
}

// Any stream mode other than 0 and 1 is shown as the third stream.
UINT StreamCommand(const CIDevice* d) {
    const int s = d->GetPlayStreamMode();
    return s == 0 ? ID_LIVE_STREAM_MAIN : s == 1 ? ID_LIVE_STREAM_SUB : ID_LIVE_STREAM_THIRD;
}

}  // namespace

// Builds the right-click menu to match the player's state and makes that player active, because
// OnCommand acts on the active one. The caller owns the menu and has to destroy it, which
// TrackMenu does. Returns null without a player or menu resource.
HMENU CVideoPane::BuildContextMenu(CVideoPlayer* player) {
    if (!player) return nullptr;
    SetActivePlayer(player);
    HMENU menu = LoadPopup(kVideoMenu);
    if (!menu) return nullptr;
    ::RemoveMenu(menu, 11, MF_BYPOSITION);
    ::RemoveMenu(menu, 4, MF_BYPOSITION);
    for (UINT id : {ID_LIVE_ALARM_OUT_ON, ID_LIVE_RECORD, ID_LIVE_ALARM_OUT_OFF, ID_LIVE_TALK})
        ::RemoveMenu(menu, id, MF_BYCOMMAND);
    if (CIDevice* d = player->m_device) {
        ::RemoveMenu(menu, ID_LIVE_RESUME, MF_BYCOMMAND);
        if (d->IsAudioOn()) ::CheckMenuItem(menu, ID_LIVE_AUDIO, MF_BYCOMMAND | MF_CHECKED);
        ::CheckMenuItem(menu, StreamCommand(d), MF_BYCOMMAND | MF_CHECKED);
        const int model = ModelOf(d);
        // These models get a menu without stop, snapshot and zoom cancelling.
        if (model == 1 || model == 5) {
            for (UINT id : {ID_LIVE_STOP, ID_LIVE_SNAPSHOT, ID_LIVE_CANCEL_ZOOM}) ::RemoveMenu(menu, id, MF_BYCOMMAND);
            // The stream pop-up and the separators around it go.
            for (int n = 0; n < 4 && ::GetMenuItemCount(menu) > 0; ++n) {
                const bool popup = ::GetSubMenu(menu, 0) != nullptr;
                if (!popup && !(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_SEPARATOR)) break;
                // RemoveMenu detaches a submenu without freeing it, so it is destroyed explicitly.
                if (popup) ::DestroyMenu(::GetSubMenu(menu, 0));
                ::RemoveMenu(menu, 0, MF_BYPOSITION);
            }
        }
    } else {
        ::EnableMenuItem(menu, ID_LIVE_SNAPSHOT, MF_BYCOMMAND | MF_GRAYED);
        ::EnableMenuItem(menu, ID_LIVE_AUDIO, MF_BYCOMMAND | MF_GRAYED);
        // An empty player offers either stop or resume: without a remembered device stop stays but
        // is greyed, with one just resume is left.
        if (!player->m_lastDevice) {
            ::EnableMenuItem(menu, ID_LIVE_STOP, MF_BYCOMMAND | MF_GRAYED);
            ::RemoveMenu(menu, ID_LIVE_RESUME, MF_BYCOMMAND);
        } else {
            ::RemoveMenu(menu, ID_LIVE_STOP, MF_BYCOMMAND);
        }
    }
    for (size_t i = 0; i < std::size(kWindowCountCommands); ++i)
        if (liveview::kWindowCounts[i] == m_windowCount)
            ::CheckMenuItem(menu, kWindowCountCommands[i], MF_BYCOMMAND | MF_CHECKED);
    // Full screen can be chosen from the first pane alone.
    if (m_paneIndex != 0) ::EnableMenuItem(menu, ID_LIVE_FULL_SCREEN, MF_BYCOMMAND | MF_GRAYED);
    if (m_fullScreen) ::CheckMenuItem(menu, ID_LIVE_FULL_SCREEN, MF_BYCOMMAND | MF_CHECKED);
    if (m_barsShown) ::CheckMenuItem(menu, ID_LIVE_PLAYER_BARS, MF_BYCOMMAND | MF_CHECKED);
    if (m_keepAspect) ::CheckMenuItem(menu, ID_LIVE_KEEP_ASPECT, MF_BYCOMMAND | MF_CHECKED);
    return menu;
}

HMENU CVideoPane::BuildStreamMenu(CVideoPlayer* player) {
    if (!player || !player->m_device) return nullptr;
    SetActivePlayer(player);
    HMENU menu = LoadPopup(kStreamMenu);
    if (!menu) return nullptr;
    CIDevice* d = player->m_device;
    // Clears all stream marks first so that one check remains, the one for the play stream mode.
    for (UINT id : kStreamCommands) ::CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
    ::CheckMenuItem(menu, StreamCommand(d), MF_BYCOMMAND | MF_CHECKED);
    const int model = ModelOf(d);
    // The third stream is offered for models 2 and 4; for the rest the item is removed.
    if (model != 2 && model != 4) ::RemoveMenu(menu, ID_LIVE_STREAM_THIRD, MF_BYCOMMAND);
    return menu;
}

// Takes ownership of the menu on both paths, so callers must not use the handle afterwards. A null
// menu is accepted, which lets a builder's result be passed straight in.
void CVideoPane::TrackMenu(HMENU menu, UINT flags, POINT at) {
    if (!menu) return;
    if (m_trackMenu) {
        m_trackMenu(menu, flags, at);
        ::DestroyMenu(menu);
        return;
    }
    // Shown in the client's flat owner-drawn look; the copy takes the menu
    // over (checks and grey states included) and destroys it, and the pane's
    // default owner-draw handling finds the copy's items by their menu.
    CMenuEx drawn;
    drawn.m_popup = TRUE;
    drawn.CopyFrom(menu);
    if (drawn.GetRecordCount() > 0)
        ::TrackPopupMenu(drawn.m_hMenu, flags | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
}

// Applies the bits made by LiveChangeOf to the device with this id. An id no longer in the map is
// ignored, since the device may have been removed before the message arrived.
void CVideoPane::OnDeviceChanged(uint32_t id, int change) {
    CIDevice* device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        auto it = TheDeviceMap().find(id);
        if (it != TheDeviceMap().end()) device = it->second;
    }
    if (!device) return;
    if ((change & kLiveNameChanged) && m_onRenamed) m_onRenamed(device);
    // Without a pane list, a list of just this pane lets the same loop serve both cases.
    CVideoPane* only[1] = {this};
    CVideoPane** panes = m_paneList ? m_paneList->panes : only;
    const int count = m_paneList ? m_paneList->count : 1;
    for (int i = 0; i < count && i < 9; ++i) {
        CVideoPane* pane = panes[i];
        if (!pane) continue;
        // A new name needs the bar redrawn but no reconnect.
        if ((change & kLiveNameChanged) && device->IsViewing())
            if (CVideoPlayer* p = pane->PlayerShowing(device)) p->RefreshBar();
        if (change & (kLiveRedoView | kLiveRedoRecord))
            pane->ReconnectDevice(device, (change & kLiveRedoView) != 0, (change & kLiveRedoRecord) != 0);
    }
}

void CVideoPane::PaintBackground(HDC hdc) {
    // The zoomed player covers the whole client area, so no gaps are left to paint.
    if (m_zoomed) return;
    CRect client;
    GetClientRect(&client);
    CDC* dc = CDC::FromHandle(hdc);
    // Paint only the gaps between the visible players, never under them.
    const auto cells = liveview::LayoutCells(m_windowCount, client.Width(), client.Height());
    HRGN rgn = ::CreateRectRgn(0, 0, client.Width(), client.Height());
    for (const auto& c : cells) {
        // XOR with a cell inside the region takes that cell out. In a 100 by 100 area, a cell from
        // (0, 0) to (50, 50) leaves the other three quarters. This needs cells that do not
        // overlap, because a second XOR would add the shared part back.
        HRGN cell = ::CreateRectRgn(c.x, c.y, c.x + c.width, c.y + c.height);
        ::CombineRgn(rgn, rgn, cell, RGN_XOR);
        ::DeleteObject(cell);
    }
    HBRUSH brush = ::CreateSolidBrush(kBackground);
    ::FillRgn(dc->m_hDC, rgn, brush);
    ::DeleteObject(brush);
    ::DeleteObject(rgn);
}

// Handles menu commands for the pane. Window counts are matched first through the paired tables;
// the rest mostly act on the active player's device, and several do nothing without one.
void CVideoPane::OnCommand(UINT id) {
    for (size_t i = 0; i < std::size(kWindowCountCommands); ++i)
        if (kWindowCountCommands[i] == id) return SetWindowCount(liveview::kWindowCounts[i]);
    CIDevice* dev = m_active ? m_active->m_device : nullptr;
    switch (id) {
    case ID_LIVE_STOP:
        if (dev) {
            StopAudio(dev);
            StopTalk(dev);
            StopLiveView(dev, 0);
        }
        break;
    case ID_LIVE_STOP_ALL: {
        WaitCursor wait;
        // The map stays locked for the whole walk so that entries cannot change under the
        // iterator.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        for (auto& [deviceId, d] : TheDeviceMap())
            if (d && d->IsViewing()) {
                if (m_paneList) {
                    // Every pane is asked, because the one that shows the device has to empty its
                    // player. Passing 0 keeps the device remembered for resuming.
                    for (int i = 0; i < m_paneList->count; ++i)
                        if (m_paneList->panes[i]) m_paneList->panes[i]->StopLiveView(d, 0);
                } else {
                    StopLiveView(d, 0);
                }
            }
        break;
    }
    case ID_LIVE_AUDIO:
        // Goes through the same message as the bar's button, so both share one toggle.
        if (dev) SendMessage(WM_PANE_TOGGLE_AUDIO, reinterpret_cast<WPARAM>(dev), 0);
        break;
    case ID_LIVE_SNAPSHOT:
        if (dev) TakeSnapshot(dev);
        break;
    case ID_LIVE_PLAYER_BARS: ShowPlayerBars(!m_barsShown); break;
    case ID_LIVE_FULL_SCREEN: SetFullScreen(!m_fullScreen); break;
    case ID_LIVE_KEEP_ASPECT:
        m_keepAspect = !m_keepAspect;
        for (CVideoPlayer& p : m_players) {
            p.m_keepAspect = m_keepAspect;
            // Clears each player's own override so that the pane-wide setting applies to all of
            // them.
            p.m_aspectOverride = 0;
            p.RecalcLayout();
        }
        break;
    case ID_LIVE_RESUME:
        if (m_active && m_active->m_lastDevice) StartLiveView(m_active->m_lastDevice, m_active, -1);
        break;
    case ID_LIVE_RESUME_ALL: {
        WaitCursor wait;
        RestoreAllVideos();
        break;
    }
    case ID_LIVE_CANCEL_ZOOM:
        if (m_active) {
            m_active->m_areaZoom = 0;
            if (dev) {
                dev->SetLocalRect(0, 0, 0, 0);
                dev->ShowLocalRect(0);
            }
        }
        break;
    case ID_LIVE_STREAM_MAIN:
    case ID_LIVE_STREAM_SUB:
    case ID_LIVE_STREAM_THIRD:
        // The offset from the main id is the stream number, so the three ids must be consecutive:
        // main gives 0, sub 1 and third 2. A stream that is already playing is not restarted.
        if (dev && dev->GetCurrentStream() != static_cast<int>(id - ID_LIVE_STREAM_MAIN)) {
            StopLiveView(dev, 0);
            // An explicit stream number bypasses the choice by grid size. The next change of
            // window count may move the view back to the grid's stream.
            StartInto(dev, m_active, static_cast<int>(id - ID_LIVE_STREAM_MAIN));
        }
        break;
    default: break;
    }
}

// Entry point for the pane's messages. Most cases leave the switch with break and then also reach
// CDialog::WindowProc; resizing and background erasing return on their own.
LRESULT CVideoPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Saves the window count under the same section and key that OnInitDialog reads.
    case WM_DESTROY: {
        const std::wstring key = L"Layout" + std::to_wstring(m_paneIndex);
        const std::wstring value = std::to_wstring(m_windowCount);
        const std::wstring file = ConfigPath();
        WritePrivateProfileStringW(L"DISPLAY", key.c_str(), value.c_str(), file.c_str());
        break;
    }
    case WM_SIZE: {
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        // A size message can arrive before OnInitDialog has created the players, when there is
        // nothing to lay out yet.
        if (!m_players[0].GetSafeHwnd()) return r;
        if (!m_zoomed) {
            LayoutPlayers(m_windowCount);
        } else if (m_active) {
            CRect client;
            GetClientRect(&client);
            m_active->MoveWindow(&client, TRUE);
        }
        return r;
    }
    case WM_ERASEBKGND: PaintBackground(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_PANE_DROP_DEVICE:
        StartLiveView(FromParam<CIDevice>(wParam), reinterpret_cast<CVideoPlayer*>(lParam), -1);
        break;
    // A click selects the player and may begin a drag that swaps two players. Capture keeps the
    // moves coming to the pane; a zoomed pane has no second place to drag to.
    case WM_PLAYER_CLICKED:
        SetActivePlayer(FromParam<CVideoPlayer>(wParam));
        if (!m_zoomed) {
            SetCapture();
            m_drag = 1;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_drag) {
            CRect client;
            GetClientRect(&client);
            const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // Leaving the pane cancels the drag, so a release outside swaps nothing.
            if (!client.PtInRect(pt)) {
                EndDrag();
                break;
            }
            CRect active;
            if (m_active) {
                m_active->GetWindowRect(&active);
                ScreenToClient(&active);
            }
            if (!active.PtInRect(pt)) {
                HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                // Saved just once per change to the hand, because later calls would return the
                // hand itself as the previous cursor.
                if (!m_savedCursor) m_savedCursor = previous;
            } else if (m_savedCursor) {
                ::SetCursor(m_savedCursor);
                m_savedCursor = nullptr;
            }
        }
        break;
    case WM_LBUTTONUP:
        if (m_drag) {
            const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // Looks for the visible player under the pointer. A plain click ends on the active
            // player itself and changes nothing.
            for (int i = 0; i < m_windowCount; ++i) {
                CRect r;
                m_order[i]->GetWindowRect(&r);
                ScreenToClient(&r);
                if (r.PtInRect(pt)) {
                    if (m_order[i] != m_active) SwapPlayers(m_active, m_order[i]);
                    break;
                }
            }
            EndDrag();
        }
        break;
    case WM_PLAYER_DBLCLK: ToggleZoom(FromParam<CVideoPlayer>(wParam)); break;
    case WM_PLAYER_RCLICK:
        if (auto* player = FromParam<CVideoPlayer>(wParam)) {
            HMENU menu = BuildContextMenu(player);
            // The point is in the sender's client coordinates: the player or its picture.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // (the picture sits one pixel into the player; the menu opens there all the same)
            ::ClientToScreen(player->m_hWnd, &at);
            TrackMenu(menu, 0, at);
        }
        break;
    case WM_PANE_STREAM_MENU:
        // The point is already in screen coordinates, unlike the right-click case. Bottom
        // alignment puts the menu above the bar's button.
        if (auto* player = FromParam<CVideoPlayer>(wParam))
            TrackMenu(BuildStreamMenu(player), TPM_BOTTOMALIGN, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_LIVE_DEVICE_CHANGED: OnDeviceChanged(static_cast<uint32_t>(wParam), static_cast<int>(lParam)); break;
    case WM_PANE_STOP_DEVICE: StopLiveView(FromParam<CIDevice>(wParam), 0); break;
    case WM_PANE_TOGGLE_RECORD:
        if (CIDevice* d = FromParam<CIDevice>(wParam)) {
            // Applies the same refusal as ToggleRecord, but the present state decides between
            // start and stop.
            if (d->GetRecScheduleID() && d->GetAlarmRecordFlag())
                AfxMessageBox(CLanguage::instance()->TranslateString(kTextAutoRecording).c_str());
            else if (!d->IsRecording())
                StartRecording(d, 9);
            else
                StopRecording(d);
        }
        break;
    case WM_PANE_SNAPSHOT: TakeSnapshot(FromParam<CIDevice>(wParam)); break;
    case WM_PANE_TOGGLE_AUDIO:
        if (CIDevice* d = FromParam<CIDevice>(wParam)) {
            // The sound a talk toggle asked for follows talk as it is now: a
            // refusal or a second click may have come first.
            if (lParam == kAudioWithTalk || lParam == kAudioAfterTalk) {
                const bool wanted = lParam == kAudioWithTalk;  // on with talk, off after it
                // If talk was switched on and refused before this message arrived, IsTalkOn is
                // false while wanted is true, and the message is dropped. It is also dropped when
                // the sound is already as wanted, since the toggle below would reverse it.
                if ((d->IsTalkOn() != 0) != wanted || (d->IsAudioOn() != 0) == wanted) break;
            }
            if (!d->IsAudioOn())
                StartAudio(d);
            else
                StopAudio(d);
        }
        break;
    case WM_PANE_TOGGLE_TALK:
        if (CIDevice* d = FromParam<CIDevice>(wParam)) {
            if (!d->IsTalkOn()) {
                if (StartTalk(d) && !d->IsAudioOn()) {
                    // Records that talk brought the sound along, so OnTalkOutcome can turn it off
                    // again if the talk fails.
                    m_audioCameWithTalk = true;
                    // Posted rather than sent, so it is handled after this message; the checks in
                    // the audio case allow for changes in between.
                    PostMessage(WM_PANE_TOGGLE_AUDIO, wParam, kAudioWithTalk);
                }
            } else if (StopTalk(d) && d->IsAudioOn()) {
                // Ending talk by hand also turns the sound off, even if it was on before the talk.
                PostMessage(WM_PANE_TOGGLE_AUDIO, wParam, kAudioAfterTalk);
            }
        }
        break;
    case WM_PANE_RESTART_DEVICE:
        // lParam names the player to use, so the device returns to the place where its button was
        // pressed.
        StartLiveView(FromParam<CIDevice>(wParam), reinterpret_cast<CVideoPlayer*>(lParam), -1);
        break;
    case WM_PANE_OPEN_DOOR: OpenDoorRemote(FromParam<CIDevice>(wParam)); break;
    case WM_PANE_OPEN_DOOR_NOW: ForcedDoor(FromParam<CIDevice>(wParam), false); break;
    case WM_PANE_CLOSE_DOOR_NOW: ForcedDoor(FromParam<CIDevice>(wParam), true); break;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
