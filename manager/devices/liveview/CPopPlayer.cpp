/*
 * Runs a pop-up window that plays one device in its own session, apart from any session the device
 * object holds. StartPlay copies the start record out of the device map under its lock, then
 * starts a direct or relayed session on the video control. Closing hides the window and keeps it
 * for reuse by Choose, so the session is stopped on close, on destroy and before each new start.
 */
#include "manager/devices/liveview/CPopPlayer.h"

#include <mutex>

#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"

// Two passes are needed: a later window may already show the device, so all are checked before a
// hidden one is handed out. If every window is busy, the first is reused.
CPopPlayer* CPopPlayer::Choose(CPopPlayer* const* six, int count, uint32_t deviceId) {
    for (int i = 0; i < count; ++i)
        if (six[i] && six[i]->GetSafeHwnd() && six[i]->IsWindowVisible() && six[i]->m_deviceId == deviceId)
            return nullptr;
    for (int i = 0; i < count; ++i)
        if (six[i] && six[i]->GetSafeHwnd() && !six[i]->IsWindowVisible()) return six[i];
    return count > 0 ? six[0] : nullptr;
}

BOOL CPopPlayer::OnInitDialog() {
    CDialog::OnInitDialog();
    // SWP_NOMOVE ignores the zero position; centring follows because it depends on the final size.
    SetWindowPos(HWND_TOPMOST, 0, 0, 600, 400, SWP_NOMOVE);
    CenterWindow();
    return TRUE;
}

// Clearing the handle makes repeated calls harmless.
void CPopPlayer::StopSession() {
    if (m_session) NQNET_ClientStop(m_session);
    m_session = nullptr;
}

void CPopPlayer::StartPlay(uint32_t deviceId) {
    StopSession();
    ClientParam p{};
    uint32_t relayId = 0;
    bool relay = false;
    {
        // The lock covers the lookup and the copying of device data; the session starts after it
        // is released.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        auto it = TheDeviceMap().find(deviceId);
        if (it == TheDeviceMap().end() || !it->second) return;
        CIDevice* d = it->second;
        // Follows the stream a viewing device plays now, otherwise 1. A value outside 0 to 2, such
        // as -1, also becomes 1.
        int stream = d->IsViewing() ? d->GetCurrentStream() : 1;
        if (stream < 0 || stream > 2) stream = 1;
        // The device object is the one home of a session's start record
        // (address, model path, login, relay channel); an address that does
        // not fit makes it refuse, and nothing starts.
        if (!d->BuildStartParam(stream, false, &p, &relayId)) return;
        relay = d->GetTransType() != 0;
    }
    CWnd* video = GetDlgItem(kVideoId);
    p.view = 1;
    p.videoWindow = video ? video->GetSafeHwnd() : nullptr;
    p.notifyWindow = nullptr;
    p.userValue = 0;  // no state notification of this session reaches the client
    m_session = relay ? NQNET_ClientStart_Trans(&p, relayId, 1) : NQNET_ClientStart(&p);
    m_deviceId = deviceId;
}

// Hides the window instead of destroying it, which lets Choose offer it again. The callback runs
// last, when the session is already stopped.
void CPopPlayer::Close() {
    ShowWindow(SW_HIDE);
    m_deviceId = 0;
    StopSession();
    if (m_onClosed) m_onClosed();
}

LRESULT CPopPlayer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (CWnd* video = GetDlgItem(kVideoId)) video->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_CLOSE: Close(); return 0;
    case WM_DESTROY:
        // The parent gets WM_DESTROY before its children go, so the session ends while the video
        // control still exists.
        StopSession();
        m_deviceId = 0;
        break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
