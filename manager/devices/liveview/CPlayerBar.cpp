/*
 * Draws a row of image buttons with a caption and turns mouse input into messages for the owner
 * player's parent pane. WindowProc feeds the mouse handlers, which keep hover and press flags in
 * the shared button array, and Paint reads the same flags. A release ends in RunAction, which
 * sends the pane a message carrying the device or player. Those sends are synchronous, so the tip
 * text set afterwards reflects what the pane has already done. Pictures load on first draw, and a
 * plain glyph stands in where none loads.
 */
#include "manager/devices/liveview/CPlayerBar.h"

#include "common/CLanguage.h"
#include "manager/devices/liveview/CVideoPlayer.h"
#include "manager/devices/liveview/DoorCommands.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/Skin.h"

namespace {

// Position and size are in bar client pixels. An image id of 0 means that state has no picture,
// and tip is a language text id with fallback as its spare wording.
struct ButtonSpec {
    int x, y, size;
    int normal, disabled;
    UINT tip;
    const wchar_t* fallback;
};
// Stop/play, record (no area), snapshot, audio, talk, stream type, door.
constexpr ButtonSpec kSpecs[CPlayerBar::kButtonCount] = {
    {0, 2, 15, 47, 146, 205, L"停止"},      {0, 0, 0, 45, 0, 207, L"录像"},
    {20, 2, 15, 46, 148, 208, L"抓拍"},     {40, 3, 15, 44, 0, 209, L"打开声音"},
    {60, 2, 15, 48, 0, 240, L"打开对讲"},   {80, 2, 15, 102, 147, 414, L"码流类型"},
    {100, 2, 15, 132, 0, 631, L"远程开门"},
};
// The order the mouse looks at buttons: hover, then press and release.
constexpr int kHoverOrder[] = {0, 1, 2, 5, 6, 3, 4};
// The record button is left out of pressing and drawing because its rectangle is empty; its action
// runs through ClickRecordButton instead.
constexpr int kPressOrder[] = {0, 2, 5, 6, 3, 4};
constexpr int kDrawOrder[] = {0, 2, 3, 4, 5, 6};

// Copies the translation, or the built-in wording when the language has no text for the id, so a
// tip is not left blank.
std::wstring Text(UINT id, const wchar_t* fallback) {
    const std::wstring& t = CLanguage::instance()->TranslateString(id);
    return t.empty() ? std::wstring(fallback) : t;
}

// The slot is filled on the first call even if no path is found or the load fails, so the lookup
// is not repeated on every paint. A non-null result may therefore hold no image, which is why
// callers also test GetWidth() > 0.
ZBPicture* SkinPicture(std::unique_ptr<ZBPicture>& slot, int id) {
    if (!id) return nullptr;
    if (!slot) {
        slot = std::make_unique<ZBPicture>();
        const std::wstring path = GetSkinImagePath(id);
        if (!path.empty()) slot->Load(path.c_str());
    }
    return slot.get();
}

// Without a skin picture a button still shows what it does: a small glyph.
void DrawGlyph(CDC& dc, const CRect& r, int index, bool enabled) {
    // Grey ink marks a disabled button. For a 15 pixel button, deflating by 3 on each side leaves
    // a 9 by 9 area, and the shapes below are sized for that.
    const COLORREF ink = enabled ? RGB(53, 53, 101) : RGB(160, 160, 160);
    CRect in = r;
    in.DeflateRect(3, 3);
    switch (index) {
    case CPlayerBar::kStop: dc.FillSolidRect(&in, ink); break;
    case CPlayerBar::kSnapshot:
        // Filling a smaller block with the bar's background colour leaves a hollow frame.
        dc.FillSolidRect(in.left, in.top + 2, in.Width(), in.Height() - 2, ink);
        dc.FillSolidRect(in.left + 3, in.top + 4, in.Width() - 6, in.Height() - 6, RGB(233, 237, 242));
        break;
    case CPlayerBar::kAudio:
        dc.FillSolidRect(in.left, in.top + 3, 4, in.Height() - 6, ink);
        dc.FillSolidRect(in.left + 4, in.top, 3, in.Height(), ink);
        break;
    case CPlayerBar::kTalk:
        dc.FillSolidRect(in.left + 3, in.top, 4, in.Height() - 3, ink);
        dc.FillSolidRect(in.left + 1, in.bottom - 2, in.Width() - 2, 2, ink);
        break;
    case CPlayerBar::kStream:
        // Three bars, each 2 pixels high and 3 apart, cover rows 0-1, 3-4 and 6-7 of the 9
        // available.
        for (int i = 0; i < 3; ++i) dc.FillSolidRect(in.left, in.top + i * 3, in.Width(), 2, ink);
        break;
    case CPlayerBar::kDoor:
        dc.FillSolidRect(in.left + 1, in.top, in.Width() - 2, in.Height(), ink);
        dc.FillSolidRect(in.right - 4, in.top + in.Height() / 2, 2, 2, RGB(255, 255, 255));
        break;
    default: break;
    }
}

}  // namespace

// Draws the frames and the skin picture. Paint adds a glyph afterwards when no picture was usable,
// so this method has to run first to load the pictures.
void CPlayerButton::Draw(CDC& dc) {
    // A button without area, such as record, draws nothing.
    if (rect.Width() <= 0) return;
    CRect outer = rect, inner = rect;
    outer.InflateRect(2, 2);
    inner.InflateRect(1, 1);
    // A disabled button shows its picture alone, with no hover, press or check frame.
    if (!enabled) {
        if (ZBPicture* p = SkinPicture(disabled, disabledImage); p && p->GetWidth() > 0)
            p->Draw(dc.m_hDC, rect.left, rect.top, p->GetWidth(), p->GetHeight());
        return;
    }
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // Pressed wins over hover. Draw3dRect takes the top-left colour first, so shadow then light
    // looks sunken and light then shadow looks raised.
    if (pressed)
        dc.Draw3dRect(&outer, shadow, light);
    else if (hover)
        dc.Draw3dRect(&outer, light, shadow);
    if (checked) dc.Draw3dRect(&inner, RGB(0, 0, 0), RGB(0, 0, 0));
    if (ZBPicture* p = SkinPicture(normal, normalImage); p && p->GetWidth() > 0)
        p->Draw(dc.m_hDC, rect.left, rect.top, p->GetWidth(), p->GetHeight());
}

// Copies the specs by index, so the order of kSpecs must match the Button enum. Snapshot, for
// example, has x 20, y 2 and size 15, which gives the rectangle (20, 2)-(35, 17).
CPlayerBar::CPlayerBar(CVideoPlayer* owner) : owner_(owner) {
    for (int i = 0; i < kButtonCount; ++i) {
        CPlayerButton& b = buttons_[static_cast<size_t>(i)];
        const ButtonSpec& s = kSpecs[i];
        b.rect = CRect(s.x, s.y, s.x + s.size, s.y + s.size);
        b.normalImage = s.normal;
        b.disabledImage = s.disabled;
        b.tipId = s.tip;
        b.tipFallback = s.fallback;
    }
}

// Creates the bar with an empty rectangle, so the caller has to size it. A tip that cannot be
// created does not fail the bar; the other methods test the tip's handle before using it.
BOOL CPlayerBar::CreateBar(CWnd* player) {
    const wchar_t* cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    if (!CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), player, kId)) return FALSE;
    if (tip_.Create(this)) tip_.AddTool(this, TipText(kStop).c_str());  // topmost by itself
    return TRUE;
}

// Integer division rounds down: the snapshot rectangle (20, 2)-(35, 17) gives 20 + 15 / 2 = 27 and
// 2 + 15 / 2 = 9.
CPoint CPlayerBar::ButtonCentre(int index) const {
    const CRect& r = buttons_[static_cast<size_t>(index)].rect;
    return CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
}

std::wstring CPlayerBar::TipText(int index) const {
    const CPlayerButton& b = buttons_[static_cast<size_t>(index)];
    switch (index) {
    case kStop:
        // With no device but a remembered one, the first button would restart it, so its tip
        // offers play instead of stop.
        if (!owner_->m_device && owner_->m_lastDevice) return Text(32824, L"...........播放");
        break;
    case kAudio:
        // The checked flag picks the wording, so a button that is on describes turning it off.
        if (b.checked) return Text(210, L"停止声音");
        break;
    case kTalk:
        if (b.checked) return Text(241, L"关闭对讲");
        break;
    default: break;
    }
    return Text(b.tipId, b.tipFallback);
}

void CPlayerBar::SetTip(int index) {
    if (tip_.GetSafeHwnd()) tip_.UpdateTipText(TipText(index).c_str(), this);
}

void CPlayerBar::RepaintButton(int index) {
    CRect r = buttons_[static_cast<size_t>(index)].rect;
    // Two pixels match the outer frame that Draw paints around the rectangle; a smaller area would
    // leave remains of the hover or press frame.
    r.InflateRect(2, 2);
    InvalidateRect(&r, FALSE);
}

void CPlayerBar::ClickRecordButton() {
    RepaintButton(kRecord);
    CIDevice* d = owner_->m_device;
    if (d && d->IsViewing())
        if (CWnd* pane = owner_->GetParent()) pane->SendMessage(WM_PANE_TOGGLE_RECORD, reinterpret_cast<WPARAM>(d), 0);
    // Hides the tip after the click. The next mouse move over a button activates it again in
    // OnMouseMove.
    if (tip_.GetSafeHwnd()) tip_.Activate(FALSE);
    SetTip(kRecord);
}

// Runs what a released button stands for. Stop needs just a device, while the other actions need
// one that is viewing and otherwise do nothing. Without a parent pane nothing happens.
void CPlayerBar::RunAction(int index) {
    CWnd* pane = owner_->GetParent();
    if (!pane) return;
    CIDevice* d = owner_->m_device;
    const bool viewing = d && d->IsViewing();
    // Gives the button's top-left corner in screen coordinates, packed as two 16-bit halves, for a
    // menu or dialog that opens at the button.
    auto screenCorner = [&] {
        CPoint pt(buttons_[static_cast<size_t>(index)].rect.TopLeft());
        ClientToScreen(&pt);
        return MAKELPARAM(pt.x, pt.y);
    };
    switch (index) {
    case kStop:
        // One button serves both directions: a present device is stopped, otherwise the remembered
        // one is restarted in this same player, which travels in lParam.
        if (d)
            pane->SendMessage(WM_PANE_STOP_DEVICE, reinterpret_cast<WPARAM>(d), 0);
        else if (owner_->m_lastDevice)
            pane->SendMessage(WM_PANE_RESTART_DEVICE, reinterpret_cast<WPARAM>(owner_->m_lastDevice),
                              reinterpret_cast<LPARAM>(owner_));
        // Set after the send, because the pane may have emptied or filled the player and the tip
        // text depends on that.
        SetTip(kStop);
        break;
    case kSnapshot:
        if (viewing) pane->SendMessage(WM_PANE_SNAPSHOT, reinterpret_cast<WPARAM>(d), 0);
        break;
    case kAudio:
    case kTalk:
        if (!viewing) break;
        pane->SendMessage(index == kAudio ? WM_PANE_TOGGLE_AUDIO : WM_PANE_TOGGLE_TALK, reinterpret_cast<WPARAM>(d), 0);
        if (tip_.GetSafeHwnd()) tip_.Activate(FALSE);
        SetTip(index);
        break;
    case kStream:
        if (viewing) pane->SendMessage(WM_PANE_STREAM_MENU, reinterpret_cast<WPARAM>(owner_), screenCorner());
        break;
    case kDoor:
        // The busy flag is raised before the message goes out, so a second click during the door
        // dialog or the wait for the link is ignored. CVideoPane::OpenDoorRemote lowers it again
        // when it finishes.
        if (viewing && !liveview::DoorBusy()) {
            liveview::DoorBusy() = 1;
            pane->SendMessage(WM_PANE_OPEN_DOOR, reinterpret_cast<WPARAM>(d), screenCorner());
        }
        break;
    default: break;
    }
}

// Updates hover for each button and repaints just those that changed. It then adjusts mouse
// capture and the tip from the combined result.
void CPlayerBar::OnMouseMove(CPoint pt, const MSG& msg) {
    bool changed = false, entered = false, anyHover = false;
    for (int i : kHoverOrder) {
        CPlayerButton& b = buttons_[static_cast<size_t>(i)];
        const int hover = b.rect.PtInRect(pt) ? 1 : 0;
        if (hover) anyHover = true;
        if (hover == b.hover) continue;
        b.hover = hover;
        // A press survives leaving the button while the button is held:
        // its release acts wherever it happens.
        if (!hover && !(msg.wParam & MK_LBUTTON)) b.pressed = 0;
        changed = true;
        if (hover) entered = true;
        RepaintButton(i);
        SetTip(i);
    }
    if (changed) {
        // Capture taken on entering a button keeps mouse moves coming when the pointer leaves the
        // bar, so the hover frame can be removed. Moving straight from one button to another
        // counts as entering, and capture stays.
        if (entered)
            SetCapture();
        else if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    if (tip_.GetSafeHwnd()) {
        // The whole bar is one tool to the tip, which would otherwise keep the
        // first button's place and size for the next and never show again once
        // the pointer has been off the buttons: a change of button starts it
        // afresh, placed at the pointer and measured for its own words.
        if (changed) {
            // Works on a copy, because the original move message is still relayed below.
            MSG leave = msg;
            leave.message = WM_MOUSELEAVE;
            tip_.RelayEvent(&leave);
        }
        tip_.Activate(anyHover);
        if (anyHover) tip_.RelayEvent(const_cast<MSG*>(&msg));
    }
}

// Marks the first enabled button under the pointer as pressed and captures the mouse, so that the
// release reaches the bar. The action waits for OnButtonUp.
void CPlayerBar::OnButtonDown(CPoint pt) {
    for (int i : kPressOrder) {
        CPlayerButton& b = buttons_[static_cast<size_t>(i)];
        if (!b.enabled || !b.rect.PtInRect(pt)) continue;
        b.pressed = 1;
        RepaintButton(i);
        SetCapture();
        return;
    }
}

// Finds the button by its pressed flag, not by the pointer position. At most one button acts per
// release.
void CPlayerBar::OnButtonUp(CPoint pt) {
    for (int i : kPressOrder) {
        CPlayerButton& b = buttons_[static_cast<size_t>(i)];
        if (!b.pressed) continue;
        b.hover = b.rect.PtInRect(pt) ? 1 : 0;
        if (!b.hover && ::GetCapture() == m_hWnd) ::ReleaseCapture();
        // Cleared before RunAction, because the messages sent there can open a menu or message box
        // with its own message loop, and the bar may repaint during it.
        b.pressed = 0;
        RepaintButton(i);
        // A press released outside its button still acts.
        RunAction(i);
        return;
    }
}

// Draws into a memory bitmap and copies it in one step, which avoids flicker.
void CPlayerBar::Paint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // A bar of zero width or height still gets a bitmap of at least 1 by 1 pixel.
    bitmap.CreateCompatibleBitmap(&paint, std::max(1, client.Width()), std::max(1, client.Height()));
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&client, kBackground);
    // The player holds the audio and talk state; the buttons copy it on each paint so the check
    // frame follows it.
    buttons_[kAudio].checked = owner_->m_audioChecked;
    buttons_[kTalk].checked = owner_->m_talkChecked;
    for (int i : kDrawOrder) {
        CPlayerButton& b = buttons_[static_cast<size_t>(i)];
        b.Draw(mem);
        // Tested after Draw, which loads the picture for the current state. A button with no
        // disabled image, such as audio, gets the grey glyph while disabled.
        const bool skinned =
            b.enabled ? (b.normal && b.normal->GetWidth() > 0) : (b.disabled && b.disabled->GetWidth() > 0);
        if (!skinned) DrawGlyph(mem, b.rect, i, b.enabled != 0);
    }
    mem.SetBkMode(TRANSPARENT);
    CFont font;
    font.CreatePointFont(85, L"Tahoma");
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetTextColor(RGB(0, 0, 0));
    // The caption starts at x 120, just past the door button, whose right edge is 100 + 15 = 115.
    mem.TextOut(kCaptionX, 3, owner_->m_caption);
    mem.SelectObject(oldFont);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory context at the end of the method, so it must be
    // deselected first.
    mem.SelectObject(oldBitmap);
}

LRESULT CPlayerBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Worked out for every message but meaningful just for the mouse messages, whose lParam holds
    // signed client coordinates.
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    // Claims the background as erased, since Paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_MOUSEMOVE: {
        MSG msg{m_hWnd, message, wParam, lParam, 0, {pt.x, pt.y}};
        OnMouseMove(pt, msg);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnButtonDown(pt); return 0;
    case WM_LBUTTONUP: OnButtonUp(pt); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
