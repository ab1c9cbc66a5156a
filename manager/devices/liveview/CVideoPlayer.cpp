/*
 * Runs one cell of the live view: a player window holding a picture child, a button bar and a drop
 * target, centred on the device in m_device. SetDevice and ClearDevice change that device, then
 * bring caption, layout and painting up to date; RecalcLayout takes the rectangles from
 * PlayerLayout and moves both children. The picture reads the same m_device through its back
 * pointer and paints state text or a placeholder. Clicks and drops go to the parent pane as
 * messages that carry the player pointer. CreatePlayer must succeed before there are windows to
 * lay out or paint.
 */
#include "manager/devices/liveview/CVideoPlayer.h"

#include <cstring>

#include "common/CLanguage.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/LiveLayout.h"
#include "manager/devices/DeviceMap.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/Skin.h"

namespace {

// The model sits in bits 8 to 15 of the type and the kind in the low byte: type 0x0503 is model 5
// of kind 3.
int ModelOf(const CIDevice* d) { return static_cast<int>((d->GetType() >> 8) & 0xFF); }
bool WithoutVideo(const CIDevice* d) { return ModelOf(d) == 1 || ModelOf(d) == 5; }

// An id without a translation comes back empty and takes the built-in text, so the picture does
// not show a blank state.
std::wstring Text(UINT id, const wchar_t* fallback) {
    const std::wstring& t = CLanguage::instance()->TranslateString(id);
    return t.empty() ? std::wstring(fallback) : t;
}

}  // namespace

// The player window comes first because it is the parent of the picture and the bar. It is created
// without WS_VISIBLE and with an empty rectangle, so the caller has to size and show it.
// CS_DBLCLKS is what makes Windows deliver WM_LBUTTONDBLCLK to this class.
BOOL CVideoPlayer::CreatePlayer(CWnd* pane, UINT id) {
    const wchar_t* cls = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr);
    if (!CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pane, id)) return FALSE;
    // Set before Create so that messages arriving during creation already find the player.
    picture_.m_player = this;
    if (!picture_.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kPictureId)) return FALSE;
    if (!bar_.CreateBar(this)) return FALSE;
    drop_.Register(this);  // without OLE on the thread the player still works, without drops
    return TRUE;
}

void CVideoPlayer::SetCaptionFrom(const CIDevice* device) {
    // The client's device objects have no parent: "%s %s" with an empty parent name.
    m_caption = device ? CString(L" ") + CString(device->GetName().c_str()) : CString(L"");
}

// Null overwrites m_lastDevice as well; use ClearDevice to empty the cell and still remember the
// last device.
void CVideoPlayer::SetDevice(CIDevice* device) {
    // Must be assigned before the call below, since UpdateDeviceTitle ignores a device that is not
    // the current one.
    m_device = device;
    m_lastDevice = device;
    if (device) {
        // State 1 with viewing on needs only a new layout; other combinations go through
        // UpdateDeviceTitle, which also looks after the buttons.
        if (device->GetClientState(device->GetCurrentStream()) == 1 && device->IsViewing())
            RecalcLayout();
        else
            UpdateDeviceTitle(device);
    }
    SetCaptionFrom(device);
    if (bar_.GetSafeHwnd()) bar_.Invalidate(FALSE);
    picture_.Invalidate();
    Invalidate();
}

void CVideoPlayer::UpdateDeviceTitle(CIDevice* device) {
    // A notice about a device that has since been replaced in this cell must not change the cell's
    // caption or buttons.
    if (!device || device != m_device) return;
    if (device->GetClientState(device->GetCurrentStream()) == 2) {
        // Models 1 and 5 have no picture to snapshot and no stream to choose; ClearDevice enables
        // both buttons again.
        if (WithoutVideo(device)) {
            bar_.Button(CPlayerBar::kSnapshot).enabled = 0;
            bar_.Button(CPlayerBar::kStream).enabled = 0;
        }
        SetCaptionFrom(device);
        if (bar_.GetSafeHwnd()) bar_.Invalidate(FALSE);
    }
    RecalcLayout();
    picture_.Invalidate();
}

void CVideoPlayer::ClearDevice() {
    // Cleared before RecalcLayout, which then finds no stream size and lets the picture fill the
    // cell.
    m_device = nullptr;
    m_audioChecked = m_talkChecked = 0;
    bar_.Button(CPlayerBar::kSnapshot).enabled = 1;
    bar_.Button(CPlayerBar::kStream).enabled = 1;
    m_caption = L"";
    RecalcLayout();
    if (bar_.GetSafeHwnd()) bar_.Invalidate(FALSE);
    picture_.Invalidate();
    Invalidate();
}

// The device's own state replaces whatever SetButtonState stored earlier; without a device both
// flags drop to 0.
void CVideoPlayer::RefreshBar() {
    m_audioChecked = m_device ? m_device->IsAudioOn() : 0;
    m_talkChecked = m_device ? m_device->IsTalkOn() : 0;
    SetCaptionFrom(m_device);
    if (bar_.GetSafeHwnd()) bar_.Invalidate(FALSE);
}

void CVideoPlayer::SetButtonState(int index, int on) {
    if (index == CPlayerBar::kAudio)
        m_audioChecked = on;
    else if (index == CPlayerBar::kTalk)
        m_talkChecked = on;
    else
        return;
    // The flag is already stored at this point, so it is kept even when there is no bar window to
    // repaint.
    if (!bar_.GetSafeHwnd()) return;
    CRect r = bar_.Button(index).rect;
    // Only this button is repainted, with 2 pixels around it: a button spanning x 10 to 30
    // invalidates 8 to 32.
    r.InflateRect(2, 2);
    bar_.InvalidateRect(&r, FALSE);
}

void CVideoPlayer::SetSelected(int on) {
    // Repeated clicks on the selected player cause no repaint. Other players are not deselected
    // here; the pane learns of the click by message.
    if (m_selected == on) return;
    m_selected = on;
    Invalidate(FALSE);
}

// Leaves sw and sh at 0 when the aspect is free, no device is set or the stream parameters cannot
// be read; PlayerLayout then adds no margins.
void CVideoPlayer::RecalcLayout() {
    if (!GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    int sw = 0, sh = 0;
    if (m_keepAspect && m_device) {
        // The override packs width in the high 16 bits and height in the low 16: 0x00100009 gives
        // 16 by 9. It takes precedence over the stream's own size.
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
    if (bar_.GetSafeHwnd()) {
        bar_.ShowWindow(m_barShown ? SW_SHOW : SW_HIDE);
        // A hidden bar keeps its old position, because PlayerLayout returns an empty rectangle for
        // it.
        if (m_barShown) bar_.MoveWindow(cells.bar.x, cells.bar.y, cells.bar.width, cells.bar.height);
    }
}

// The background goes first, since it covers the whole client area and would wipe out the four
// one-pixel edges. It stays visible beside the picture when the aspect ratio leaves margins.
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
        // The base class handles the new size first; the children are then fitted to it.
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return r;
    }
    // Paint fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_LBUTTONDOWN:
        // SendMessage returns only after the pane has handled the click, so the player is marked
        // selected before the pane sees it.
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
    case WM_KEYDOWN:
        // The cast gives null when the parent is not a CVideoPane, and Escape then only gets the
        // default handling, which follows in either case.
        if (wParam == VK_ESCAPE)
            if (auto* p = dynamic_cast<CVideoPane*>(pane)) p->OnEscape(this);
        break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- drop target ----------------------------------------------------------------------------

namespace {

// The dragged device when the data carries the tree's tag; `ok` says whether
// the tag was there at all.
CIDevice* DraggedDevice(COleDataObject* data, bool* ok) {
    *ok = false;
    if (!data) return nullptr;
    // The returned block belongs to this function and is freed before it returns, so the device
    // has to be read out while the block is locked.
    HGLOBAL block = data->GetGlobalData(CF_TEXT);
    if (!block) return nullptr;
    CIDevice* device = nullptr;
    const size_t size = ::GlobalSize(block);
    if (const auto* bytes = static_cast<const uint8_t*>(::GlobalLock(block))) {
        *ok = size >= kDeviceDragDataSize && bytes[0] == 0xF8 && bytes[1] == 0xF8;
        if (*ok) device = DeviceFromDragData(bytes, size);
        ::GlobalUnlock(block);
    }
    ::GlobalFree(block);
    return device;
}

}  // namespace

DROPEFFECT CPlayerDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
    bool tagged = false;
    CIDevice* device = DraggedDevice(data, &tagged);
    // Only door stations (kind 3) are shown; the tree's null device is let through.
    answer_ = tagged && (!device || (device->GetType() & 0xFF) == 3) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    return answer_;
}

// Repeats the answer found on entry instead of decoding the drag data again for each mouse move.
DROPEFFECT CPlayerDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return answer_; }

// Reads the data afresh and checks only the tag, as the kind was tested on entry. A null device
// with a valid tag is still passed to the pane.
BOOL CPlayerDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
    bool tagged = false;
    CIDevice* device = DraggedDevice(data, &tagged);
    if (!tagged) return FALSE;
    if (CWnd* pane = player_->GetParent())
        pane->SendMessage(WM_PANE_DROP_DEVICE, reinterpret_cast<WPARAM>(device), reinterpret_cast<LPARAM>(player_));
    return TRUE;
}

// ---- picture --------------------------------------------------------------------------------

void CVideoStatic::Paint() {
    // Constructed ahead of the early returns because it validates the update region; otherwise
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CIDevice* d = m_player ? m_player->m_device : nullptr;
    // A nonzero result from RefreshWindow leaves the window's content alone; white is painted only
    // without a device or when that call returns 0.
    if (!d || !d->RefreshWindow()) dc.FillSolidRect(&client, RGB(255, 255, 255));
    if (!d) return;
    std::wstring text;
    switch (d->GetClientState(d->GetCurrentStream())) {
    case 1:
        if (WithoutVideo(d)) {
            if (!placeholderLoaded_) {
                // Set before the attempt, so a missing or unreadable image is not looked up again
                // on every paint.
                placeholderLoaded_ = true;
                const std::wstring path = GetSkinImagePath(149);
                if (!path.empty()) placeholder_.Load(path.c_str());
            }
            const int w = placeholder_.GetWidth(), h = placeholder_.GetHeight();
            // Centred at its own size: a 200-pixel image in a 320-pixel client starts at x 60.
            if (w > 0 && h > 0) placeholder_.Draw(dc.m_hDC, (client.Width() - w) / 2, (client.Height() - h) / 2, w, h);
        }
        return;
    case 2: text = Text(258, L"连接中..."); break;
    case 4: text = Text(264, L"用户名或密码错误"); break;
    case 3:
    case 5: text = Text(259, L"重连中..."); break;
    default: return;
    }
    dc.SetBkMode(TRANSPARENT);
    // A stock font is not owned by the program, so it is only deselected and not deleted.
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

// A static control without SS_NOTIFY lets mouse input through to its parent. CreatePlayer does not
// set that style, so the mouse cases below run only once it has been added.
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
        // Posted, unlike the right click, so this handler has returned before the pane reacts; no
        // position is passed.
        if (pane) pane->PostMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(m_player), 0);
        return 0;
    case WM_LBUTTONDOWN:
        // A second press without a release between keeps the first starting point.
        if (!m_drag) {
            m_startX = x;
            m_startY = y;
            m_drag = 1;
        }
        return 0;
    case WM_MOUSEMOVE:
        // Width and height are signed and turn negative when the mouse moves left of or above the
        // start.
        if (m_drag && d) d->SetLocalRect(m_startX, m_startY, x - m_startX, y - m_startY);
        return 0;
    case WM_LBUTTONUP:
        if (m_drag) {
            m_drag = 0;
            // Only a drag right and down of more than 20 pixels each way zooms.
            if (d && x - m_startX > 20 && y - m_startY > 20) {
                // m_player needs no test here, because d is non-null only when m_player is. A drag
                // from (100,100) to (121,121) gets this far, one to (120,180) does not.
                m_player->m_areaZoom = 1;
                d->ShowLocalRect(1);
            }
        }
        return 0;
    default: return CStatic::WindowProc(message, wParam, lParam);
    }
}
