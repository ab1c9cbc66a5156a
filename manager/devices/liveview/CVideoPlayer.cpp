#include "manager/devices/liveview/CVideoPlayer.h"

#include "common/CLanguage.h"
#include "manager/devices/liveview/LiveLayout.h"
#include "manager/shell/FrameMessages.h"

BOOL CVideoPlayer::CreatePlayer(CWnd* pane, UINT id) {
    const wchar_t* cls = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr);
    if (!CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pane, id)) return FALSE;
    picture_.m_player = this;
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

// ---- picture --------------------------------------------------------------------------------

void CVideoStatic::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CIDevice* d = m_player ? m_player->m_device : nullptr;
    if (!d || !d->RefreshWindow()) dc.FillSolidRect(&client, RGB(255, 255, 255));
    if (!d) return;
    uint32_t textId = 0;
    switch (d->GetClientState(d->GetCurrentStream())) {
    case 2: textId = 258; break;  // connecting
    case 4: textId = 264; break;  // wrong user or password
    case 3:
    case 5: textId = 259; break;  // reconnecting
    default: break;
    }
    if (!textId) return;
    dc.SetBkMode(TRANSPARENT);
    const std::wstring& text = CLanguage::instance()->TranslateString(textId);
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CVideoStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pane = m_player ? m_player->GetParent() : nullptr;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    CIDevice* d = m_player ? m_player->m_device : nullptr;
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_RBUTTONDOWN:
        if (pane) pane->SendMessage(WM_PLAYER_RCLICK, reinterpret_cast<WPARAM>(m_player), lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (pane) pane->PostMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(m_player), 0);
        return 0;
    case WM_LBUTTONDOWN:
        if (!m_drag) {
            m_startX = x;
            m_startY = y;
            m_drag = 1;
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_drag && d) d->SetLocalRect(m_startX, m_startY, x - m_startX, y - m_startY);
        return 0;
    case WM_LBUTTONUP:
        if (m_drag) {
            m_drag = 0;
            // Only a drag right and down of more than 20 pixels each way zooms.
            if (d && x - m_startX > 20 && y - m_startY > 20) {
                m_player->m_areaZoom = 1;
                d->ShowLocalRect(1);
            }
        }
        return 0;
    default: return CStatic::WindowProc(message, wParam, lParam);
    }
}
