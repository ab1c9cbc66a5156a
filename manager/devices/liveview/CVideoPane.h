#pragma once
// The live-view pane (dialog 160): 72 players, the first 1 .. 72 of them
// shown in a grid; devices dropped onto players, selection, swapping by drag,
// zoom of one player, main or sub stream by the grid size, audio and talk of
// one device each, manual recordings and snapshots. Everything runs on the
// user-interface thread.
#include <array>
#include <functional>
#include <string>

#include "manager/devices/CIDevice.h"
#include "manager/devices/liveview/CVideoPlayer.h"
#include "manager/devices/liveview/LiveLayout.h"
#include "platform/mfc/afxwin.h"

class CVideoPane;

// The frame's panes (at most 9; the client makes one).
struct CVideoPaneList {
    int count = 0;
    CVideoPane* panes[9] = {};

    // The first player, in pane and then position order, showing the device.
    CVideoPlayer* FindPlayer(const CIDevice* device) const;
    // The frame's record schedule and continued recordings.
    void SetRecording(CIDevice* device, int on, int ignored, int forceAuto);
    // The record file path; empty without a first pane or a device.
    std::wstring MakeRecordFileName(const CIDevice* device, int reason) const;
    // A device leaving the client: every pane stops it and forgets it.
    void StopDevice(CIDevice* device);
};

// What a device list refresh changed for the live view (WM_LIVE_DEVICE_CHANGED).
enum LiveDeviceChange : int { kLiveNameChanged = 1, kLiveRedoView = 2, kLiveRedoRecord = 4 };
// The change bits of a device's dirty mask (its trans type tells which
// connection fields count).
int LiveChangeOf(uint32_t dirtyMask, uint32_t transType);
// What a failed snapshot tells the operator: no live video, a folder that
// cannot be written (named), or the plain failure.
std::wstring SnapshotFailureText(bool viewing, bool folderWritable, const std::wstring& folder);

class CVideoPane : public CDialog {
public:
    static constexpr UINT kTemplateId = 160;
    static constexpr UINT kFirstPlayerId = 30000;
    static constexpr COLORREF kBackground = RGB(64, 64, 96);

    CVideoPane() : CDialog(kTemplateId) {}

    // Where the pane finds its neighbours and settings; the frame sets them.
    CVideoPaneList* m_paneList = nullptr;
    int m_paneIndex = 0;
    // Overrides of the frame's settings (tests and the frame's own values).
    int m_gridLimit = 4;
    std::wstring m_snapshotFolder;
    // The snapshot folder of the settings as they stand; m_snapshotFolder without it.
    std::function<std::wstring()> m_snapshotFolderNow;
    std::wstring m_recordFolder;
    int m_recordSeconds = 0;
    std::wstring m_configPath;  // the [DISPLAY] file; empty: Data/config.ini beside the program

    void SetWindowCount(int count);
    void LayoutPlayers(int count);
    int StartLiveView(CIDevice* device, CVideoPlayer* player, int stream);
    void StopLiveView(CIDevice* device, int clearLast);
    void SetActivePlayer(CVideoPlayer* player);
    void SwapPlayers(CVideoPlayer* a, CVideoPlayer* b);
    void SwitchStreams(int main, int count);
    void ShowPlayerBars(int show);
    // The device tree's double click: the device goes into the first shown
    // player without one, else the selected player; nothing when it is
    // viewing already.
    void ShowDeviceLive(CIDevice* device);
    void SetFullScreen(int on);
    int IsFullScreen() const { return m_fullScreen; }
    // Esc in a player: leaves full screen, or a zoomed player's area zoom.
    void OnEscape(CVideoPlayer* player);
    // The video window menu (pop-up 7 of menu 178) for a player and the
    // stream menu (pop-up 10); the caller destroys the menu.
    HMENU BuildContextMenu(CVideoPlayer* player);
    HMENU BuildStreamMenu(CVideoPlayer* player);
    void RestoreAllVideos();
    int StartAudio(CIDevice* device);
    int StopAudio(CIDevice* device);
    int StartTalk(CIDevice* device);
    int StopTalk(CIDevice* device);
    // What became of the talk the media library was asked for (its talk
    // outcome; the start returns before the device answers): a talk that did
    // not start, or that the device stopped taking, is taken back with the
    // sound it brought along, and the operator told why. Nothing for a
    // device this pane does not talk to.
    void OnTalkOutcome(CIDevice* device, uint32_t outcome);
    void ToggleZoom(CVideoPlayer* player);
    void ReconnectDevice(CIDevice* device, int wasViewing, int wasRecording);
    void ToggleRecord(int action, CIDevice* device);
    int TakeSnapshot(CIDevice* device);
    int StartRecording(CIDevice* device, int reason);
    void StopRecording(CIDevice* device);

    // Door requests: the remote opening through the server (1111) and the
    // forced opening and its end straight to the station (1114, 1115).
    void OpenDoorRemote(CIDevice* device);
    void ForcedDoor(CIDevice* device, bool end);
    // The door choice (mode 0 remote, 2 forced, 3 end; doors 1 or 2): false
    // when cancelled. Until the door dialog is set here it takes door 1 and
    // 60 seconds.
    std::function<bool(int mode, int doors, int* door, int* holdSeconds)> m_chooseDoor;
    // Tracks a menu at a screen point (TrackPopupMenu unless set: tests).
    std::function<void(HMENU menu, UINT flags, POINT at)> m_trackMenu;
    // The frame's full screen: entering takes the pane out of the tab
    // window, leaving gives it back. Unset: the flag alone changes.
    std::function<void(CVideoPane*)> m_enterFullScreen;
    std::function<void(CVideoPane*)> m_leaveFullScreen;
    // A device's name changed (WM_LIVE_DEVICE_CHANGED): the frame renames
    // its tree item and alarm pop-ups; the players are renamed here.
    std::function<void(CIDevice*)> m_onRenamed;
    // What the operator is told (a message box unless set).
    std::function<void(const std::wstring&)> m_tell;
    // Milliseconds between reads of a link state still unknown.
    int m_linkPollMs = 100;

    int WindowCount() const { return m_windowCount; }
    int IsZoomed() const { return m_zoomed; }
    CVideoPlayer* ActivePlayer() const { return m_active; }
    CVideoPlayer* PlayerAt(int position) const { return m_order[position]; }
    CVideoPlayer* Player(int index) { return &m_players[index]; }
    CIDevice* AudioDevice() const { return m_audioDevice; }
    CIDevice* TalkDevice() const { return m_talkDevice; }
    // The first player in position order showing the device.
    CVideoPlayer* PlayerShowing(const CIDevice* device) const;
    // The last snapshot's folder (what the operator is shown).
    const std::wstring& LastSnapshotFolder() const { return m_lastSnapshotFolder; }
    std::wstring ConfigPath() const;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int PositionOf(const CVideoPlayer* player) const;
    void EmptyPlayer(CVideoPlayer* player, int clearLast);
    void StartInto(CIDevice* device, CVideoPlayer* player, int stream);
    void LeaveZoom();
    void PaintBackground(HDC dc);
    void OnCommand(UINT id);
    void EndDrag();

    std::array<CVideoPlayer, liveview::kPlayerCount> m_players;
    std::array<CVideoPlayer*, liveview::kPlayerCount> m_order{};
    CVideoPlayer* m_active = nullptr;
    int m_windowCount = 1;
    int m_drag = 0;
    int m_barsShown = 1;
    int m_zoomed = 0;
    CIDevice* m_audioDevice = nullptr;
    CIDevice* m_talkDevice = nullptr;
    bool m_audioCameWithTalk = false;  // the talk toggle turned the sound on
    bool m_talkSending = false;        // the library said the talk's microphone is sent
    std::wstring m_lastSnapshotFolder;
    int m_keepAspect = 0;
    int m_fullScreen = 0;
    HCURSOR m_savedCursor = nullptr;
    void TrackMenu(HMENU menu, UINT flags, POINT at);
    void OnDeviceChanged(uint32_t id, int change);
    int BarsShown() const { return m_barsShown; }
};
