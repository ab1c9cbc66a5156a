#include "manager/devices/liveview/CVideoPlayer.h"

#include "manager/devices/liveview/LiveLayout.h"
#include "manager/shell/FrameMessages.h"

BOOL CVideoPlayer::CreatePlayer(CWnd* pane, UINT id) {
    const wchar_t* cls = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr);
    if (!CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pane, id)) return FALSE;
    if (!picture_.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kPictureId)) return FALSE;
    return TRUE;
}

void CVideoPlayer::SetDevice(CIDevice* device) {
    m_device = device;
    m_lastDevice = device;
    if (device) {
        // The client's device objects have no parent: "%s %s" with an empty parent name.
        m_caption = CString(L" ") + CString(device->GetName().c_str());
    } else {
        m_caption = L"";
    }
    RecalcLayout();
    Invalidate();
}

void CVideoPlayer::ClearDevice() {
    m_device = nullptr;
    m_audioChecked = m_talkChecked = 0;
    m_caption = L"";
    RecalcLayout();
    Invalidate();
}

void CVideoPlayer::SetSelected(int on) {
    if (m_selected == on) return;
    m_selected = on;
    Invalidate(FALSE);
}

void CVideoPlayer::RecalcLayout() {
    if (!GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    int sw = 0, sh = 0;
    if (m_keepAspect && m_device) {
        if (m_aspectOverride) {
            sw = static_cast<int>(m_aspectOverride >> 16);
            sh = static_cast<int>(m_aspectOverride & 0xFFFF);
        } else {
            ClientStreamInfo info{};
            if (m_device->GetClientParam(&info)) {
                sw = static_cast<int>(info.width);
                sh = static_cast<int>(info.height);
            }
        }
    }
    const auto cells =
        liveview::PlayerLayout(client.Width(), client.Height(), m_barShown != 0, m_keepAspect != 0, sw, sh);
    picture_.MoveWindow(cells.picture.x, cells.picture.y, cells.picture.width, cells.picture.height);
}

void CVideoPlayer::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const bool dark = m_device && !m_device->IsViewing();
    dc.FillSolidRect(&client, dark ? kFrame : RGB(255, 255, 255));
    const COLORREF frame = m_selected ? kSelectedFrame : kFrame;
    dc.FillSolidRect(0, 0, client.Width(), 1, frame);
    dc.FillSolidRect(0, client.Height() - 1, client.Width(), 1, frame);
    dc.FillSolidRect(0, 0, 1, client.Height(), frame);
    dc.FillSolidRect(client.Width() - 1, 0, 1, client.Height(), frame);
}

LRESULT CVideoPlayer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pane = GetParent();
    switch (message) {
    case WM_SIZE: {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return r;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_LBUTTONDOWN:
        SetSelected(1);
        if (pane) pane->SendMessage(WM_PLAYER_CLICKED, reinterpret_cast<WPARAM>(this), PointParam(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        SetSelected(1);
        if (pane) pane->SendMessage(WM_PLAYER_RCLICK, reinterpret_cast<WPARAM>(this), PointParam(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (pane) pane->SendMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(this), PointParam(lParam));
        return 0;
    case WM_MBUTTONDOWN: return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
