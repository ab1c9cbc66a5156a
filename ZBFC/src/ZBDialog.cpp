/*
 * Dialogs built from resource templates, with a caption, buttons and border painted inside the
 * client area and the system frame cut away by a window region. DialogProc receives the messages
 * and offers each to WindowProc once the object is attached to its window. OnInitDialog sets the
 * frame sizes, lets DoDataExchange register wrappers, and then has Wrap attach a wrapper object to
 * each known kind of child control. The mouse handlers and the painting share the button
 * rectangles from InitSysBox together with hot_, pressed_ and zoomed_, so a resize must refresh
 * those rectangles.
 */
#include "ZBFC/ZBDialog.h"

#include <algorithm>
#include <cwctype>

#include "ZBFC/ZBApp.h"
#include "ZBFC/ZBButton.h"
#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBDescribeTable.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBListBox.h"
#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBStatic.h"
#include "ZBFC/src/caption_buttons.h"
#include "ZBFC/src/control_util.h"
#include "platform/ui/winuser_controls.h"

unsigned int ZBDialog::IDD = 0;

namespace {
constexpr COLORREF kBody = 0xF0F0F0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kDefaultCaption = 26;
constexpr int kButtonBand = 26;  // the caption strip the buttons and the mouse use
constexpr int kTextMax = 1024;
constexpr int kListHeader = 30;

// Compares without regard to case. The loop ends at the shorter name, and the last test is true
// only if both ended there, so a mere prefix does not match.
bool ClassIs(const wchar_t* name, const wchar_t* want) {
    for (; *name && *want; ++name, ++want)
        if (std::towlower(static_cast<wint_t>(*name)) != std::towlower(static_cast<wint_t>(*want))) return false;
    return *name == *want;
}

HFONT DefaultFont() {
    return ZBApp::m_pMsDefultFont ? static_cast<HFONT>(ZBApp::m_pMsDefultFont->GetHandle()) : nullptr;
}

// The font goes to both the wrapper and the control. Without a default font both keep what they
// have.
void UseDefaultFont(ZBWindow* wrapper, HWND hwnd) {
    if (HFONT font = DefaultFont()) {
        wrapper->SetFont(font);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void ChangeStyle(HWND hwnd, LONG remove, LONG add) {
    // Bits are removed before others are added, so a bit named in both ends up set.
    SetWindowLongW(hwnd, GWL_STYLE, (GetWindowLongW(hwnd, GWL_STYLE) & ~remove) | add);
}
}  // namespace

// ---- ZBDataExchange ---------------------------------------------------------------------------------
ZBDataExchange::~ZBDataExchange() {
    for (auto& [hwnd, wrapper] : made) delete wrapper;
    made.clear();
}

// ---- ZBDialog -------------------------------------------------------------------------------------------
ZBDialog::ZBDialog() {
    active_ = 0;
    redraw_ = 1;
    borderWidth_ = 0;
}

ZBDialog::~ZBDialog() {
    delete exchange_;  // and the wrappers the dialog made (their windows first)
    exchange_ = nullptr;
    if (shadowWindow_) {
        shadowWindow_->DestroyWindow();
        delete shadowWindow_;
        shadowWindow_ = nullptr;
    }
}

bool ZBDialog::Create(UINT templateId, ZBWindow* parent) {
    // Refuses while the earlier window still exists; a handle left from a destroyed window does
    // not block a new Create.
    if (window_ && IsWindow(window_)) return false;
    modal_ = 0;
    HWND hwnd = CreateDialogParamW(ZBApp::m_hInstance, MAKEINTRESOURCEW(templateId),
                                   parent ? parent->GetHwnd() : nullptr, &DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return false;
    window_ = hwnd;
    // A modeless dialog is attached only now, so its WindowProc sees none of the messages sent
    // during creation. WM_INITDIALOG still reaches OnInitDialog, through the pointer passed as the
    // creation parameter.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

// Does not return until the dialog is closed, and then gives the value passed to EndDialog. modal_
// must be set first, because WM_INITDIALOG reads it to decide when to attach the object.
int ZBDialog::DoModal(UINT templateId, ZBWindow* parent) {
    modal_ = 1;
    return static_cast<int>(DialogBoxParamW(ZBApp::m_hInstance, MAKEINTRESOURCEW(templateId),
                                            parent ? parent->GetHwnd() : nullptr, &DialogProc,
                                            reinterpret_cast<LPARAM>(this)));
}

int ZBDialog::EndDialog(UINT result) {
    // The shadow is a window of its own and would otherwise stay on screen after the dialog is
    // gone.
    if (shadowWindow_) shadowWindow_->Show(SW_HIDE);
    return ::EndDialog(window_, static_cast<INT_PTR>(result));
}

int ZBDialog::Show(int nCmdShow) {
    if (shadowWindow_) shadowWindow_->Show(nCmdShow);
    ShowWindow(window_, nCmdShow);
    UpdateWindow(window_);
    return 1;
}

void ZBDialog::DoDataExchange(ZBDataExchange*) {}

// Works on exchange_, not on its first argument. An id with no control is ignored. The address of
// the wrapper is kept, so the wrapper must live as long as the dialog uses it, and registering
// after OnInitDialog no longer attaches it.
void ZBDialog::Control(ZBDataExchange*, int id, ZBWindow& wrapper) {
    HWND child = ::GetDlgItem(window_, id);
    if (child && exchange_) exchange_->registered[child] = &wrapper;
}

// Returns null before OnInitDialog has run, and for a control that is neither registered nor
// wrapped by the dialog.
ZBWindow* ZBDialog::GetDlgItem(UINT id) {
    HWND child = ::GetDlgItem(window_, static_cast<int>(id));
    if (!child || !exchange_) return nullptr;
    if (auto it = exchange_->made.find(child); it != exchange_->made.end()) return it->second;
    if (auto it = exchange_->registered.find(child); it != exchange_->registered.end()) return it->second;
    return nullptr;
}

// ---- set-up -----------------------------------------------------------------------------------------
int ZBDialog::OnInitDialog() {
    // An object can be used for a second dialog after its first window is gone, so the old
    // wrappers are dropped here. The new exchange must be filled before the children are
    // enumerated, since Wrap looks there first.
    delete exchange_;
    exchange_ = new ZBDataExchange;
    DoDataExchange(exchange_);
    if (HFONT font = DefaultFont()) SetFont(font);
    const LONG style = GetWindowLongW(window_, GWL_STYLE);
    // A child dialog has no frame of its own. The zero caption height makes PaintDC and ButtonAt
    // skip the caption and stops Wrap from moving controls.
    if (style & WS_CHILD) {
        ChangeStyle(window_, 0, WS_CLIPCHILDREN);
        sysBorderWidth_ = sysBorderHeight_ = captionHeight_ = frameWidth_ = frameHeight_ = 0;
        closeButtonWidth_ = closeButtonHeight_ = maxButtonWidth_ = maxButtonHeight_ = 0;
        minButtonWidth_ = minButtonHeight_ = 0;
        noMaxBox_ = noMinBox_ = 1;
    } else {
        sysBorderHeight_ = GetSystemMetrics(SM_CYBORDER);
        sysBorderWidth_ = GetSystemMetrics(SM_CXBORDER);
        if (captionHeight_ <= 0) captionHeight_ = kDefaultCaption;
        closeButtonHeight_ = maxButtonHeight_ = minButtonHeight_ = captionHeight_;
        // Buttons are one and a half times as wide as they are high: 39 by 26 with the default
        // caption.
        closeButtonWidth_ = maxButtonWidth_ = minButtonWidth_ = captionHeight_ * 3 / 2;
        // The caption is drawn inside the client area.
        RECT wr{};
        ::GetWindowRect(window_, &wr);
        ::SetWindowPos(window_, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top + captionHeight_,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        zoomed_ = IsZoomed(window_);
        // The system's own buttons and sizing border go, while WS_MAXIMIZEBOX stays because Zoom
        // checks it. `style` still holds the bits read before this change.
        ChangeStyle(window_, WS_SYSMENU | WS_THICKFRAME, WS_CLIPCHILDREN);
        frameWidth_ = frameHeight_ = 6;
        gripWidth_ = 6;
        noMaxBox_ = (style & WS_MAXIMIZEBOX) ? 0 : 1;
        noMinBox_ = (style & WS_MINIMIZEBOX) ? 0 : 1;
        // Created before the OnSize and OnMove calls below, so that it is placed around the dialog
        // at once.
        if (shadow_ && !shadowWindow_) {
            shadowWindow_ = new ZBWindowShadow;
            shadowWindow_->Create(0, window_, 1, 0);
        }
        // Called directly because a modeless dialog is not attached yet and gets no WM_SIZE
        // through WindowProc. This sets the button rectangles and the region from the sizes just
        // chosen.
        OnSize(0, 0, 0);
        OnMove(0, 0);
    }
    // The enumeration also goes into the children of controls; WrapChild filters those out.
    EnumChildWindows(window_, &WrapChild, reinterpret_cast<LPARAM>(this));
    return 1;
}

BOOL CALLBACK ZBDialog::WrapChild(HWND child, LPARAM dialog) {
    auto* self = reinterpret_cast<ZBDialog*>(dialog);
    // Only the template's controls: a control's own children (the edit part
    // of a combo box) are the business of its wrapper.
    if (GetParent(child) == self->window_) self->Wrap(child);
    return TRUE;
}

void ZBDialog::Wrap(HWND child) {
    // The distance from the window's outer corner becomes the position in the client area. If the
    // client area starts 8 right of and 31 below that corner, a control at (10, 10) moves to (18,
    // 41), clear of the painted caption.
    if (captionHeight_ > 0) {
        RECT own{}, dlg{};
        ::GetWindowRect(child, &own);
        ::GetWindowRect(window_, &dlg);
        ::MoveWindow(child, own.left - dlg.left, own.top - dlg.top, own.right - own.left, own.bottom - own.top, FALSE);
    }
    // A control that already carries user data has been taken over by some object, so it is moved
    // but not wrapped again.
    if (GetWindowLongPtrW(child, GWLP_USERDATA)) return;
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    const LONG style = GetWindowLongW(child, GWL_STYLE);

    ZBWindow* wrapper = nullptr;
    // A registered wrapper must be of the class that fits the control. The casts below are
    // unchecked, so a ZBEdit registered for a combo box would be used as a ZBComboBox.
    if (auto it = exchange_->registered.find(child); it != exchange_->registered.end()) wrapper = it->second;
    const bool own = wrapper == nullptr;
    WNDPROC proc = &ZBWindow::WndProc;
    if (ClassIs(name, L"Button")) {
        if (!wrapper) {
            // The button kind is a number in the low four bits. Bit 0x2 is set in BS_CHECKBOX (2)
            // and BS_AUTOCHECKBOX (3) but clear in BS_AUTORADIOBUTTON (9), which the next test
            // compares as a whole number.
            if (style & 0x2)
                wrapper = new ZBCheckButton;
            else if ((style & 0xF) == BS_AUTORADIOBUTTON)
                wrapper = new ZBRadioButton;
            else
                wrapper = new ZBButton;
        }
        proc = &ZBButton::ButtonProc;
        Attach(wrapper, child, proc);
        UseDefaultFont(wrapper, child);
    } else if (ClassIs(name, L"Edit")) {
        if (!wrapper) wrapper = new ZBEdit;
        proc = &ZBEdit::EditProc;
        Attach(wrapper, child, proc);
        if (style & ES_READONLY) static_cast<ZBEdit*>(wrapper)->SetReadOnly(TRUE);
        UseDefaultFont(wrapper, child);
    } else if (ClassIs(name, L"ComboBox")) {
        if (!wrapper) wrapper = new ZBComboBox;
        auto* combo = static_cast<ZBComboBox*>(wrapper);
        // Read-only is the starting point; it is lifted below only when a separate edit window is
        // found inside the combo box.
        combo->SetReadOnly(TRUE);
        proc = &ZBComboBox::ComboBoxProc;
        COMBOBOXINFO info{};
        // GetComboBoxInfo fails unless the structure's size is filled in first.
        info.cbSize = sizeof info;
        const bool known = GetComboBoxInfo(child, &info) != FALSE;
        // Bit 0x2 is in CBS_DROPDOWN (2) and CBS_DROPDOWNLIST (3) but not in CBS_SIMPLE (1), which
        // has no drop button.
        if (known && (style & 0x2)) combo->SetButtonRect(info.rcButton);
        if (known && info.hwndItem && info.hwndItem != child && !GetWindowLongPtrW(info.hwndItem, GWLP_USERDATA)) {
            combo->SetReadOnly(FALSE);
            auto* edit = new ZBEdit;
            Attach(edit, info.hwndItem, &ZBEdit::EditProc);
            if (GetWindowLongW(info.hwndItem, GWL_STYLE) & ES_READONLY) edit->SetReadOnly(TRUE);
            edit->SetInComboBox(TRUE);
            // This edit wrapper is made here even when the combo box itself was registered by the
            // caller, so it is always recorded for deletion.
            exchange_->made[info.hwndItem] = edit;
        }
        Attach(wrapper, child, proc);
        UseDefaultFont(wrapper, child);
    } else if (ClassIs(name, L"Static")) {
        if (!wrapper) wrapper = new ZBStatic;
        proc = &ZBStatic::StaticProc;
        Attach(wrapper, child, proc);
        UseDefaultFont(wrapper, child);
    } else if (ClassIs(name, L"ListBox")) {
        if (!wrapper) wrapper = new ZBListBox;
        ChangeStyle(child, WS_BORDER | 0x2, WS_CLIPCHILDREN);
        Attach(wrapper, child, proc);
    } else if (ClassIs(name, L"SysListView32")) {
        // The header is created first, while a failure can still leave the list view untouched and
        // unwrapped. Its parent is the list view, not the dialog, so WrapChild passes over it.
        auto* header = new ZBHeaderCtrl;
        RECT rc{};
        ::GetClientRect(child, &rc);
        if (!header->Create(0, L"ZBHeaderCtrl", L"", WS_CHILD, ZBRect(1, 1, rc.right - 2, kListHeader), child)) {
            delete header;
            return;
        }
        if (!wrapper) wrapper = new ZBListCtrl;
        Attach(wrapper, child, proc);
        auto* list = static_cast<ZBListCtrl*>(wrapper);
        list->SetHeaderCtrl(header);
        // Created without WS_VISIBLE, the header appears only once the list has hold of it.
        ShowWindow(header->GetHwnd(), SW_SHOW);
    } else if (ClassIs(name, L"msctls_progress32")) {
        if (!wrapper) wrapper = new ZBProgressCtrl;
        static_cast<ZBProgressCtrl*>(wrapper)->SetBkColor(0xE0E0E0, 0xCC7A00);
        ChangeStyle(child, WS_BORDER, 0);
        Attach(wrapper, child, proc);
    } else {
        // Controls of other classes keep their system look and behaviour and are not recorded.
        return;
    }
    // Only wrappers created here go into `made`; adding a registered one would delete the caller's
    // object.
    if (own) exchange_->made[child] = wrapper;
}

// ---- the dialog procedure ---------------------------------------------------------------------------
INT_PTR CALLBACK ZBDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<ZBDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Only a return of exactly 1 ends the message here. Any other value goes on to the switch
    // below and, for messages not listed there, to the system's default dialog handling.
    if (object && object->WindowProc(message, wParam, lParam) == 1) return TRUE;
    switch (message) {
    case WM_ERASEBKGND:
    case WM_NCPAINT: return TRUE;
    case WM_INITDIALOG: {
        auto* created = reinterpret_cast<ZBDialog*>(lParam);
        if (!created) return FALSE;
        created->window_ = hwnd;
        // A modal dialog must be attached here, because DialogBoxParamW returns only after the
        // dialog has closed. A modeless one is attached by Create.
        if (created->modal_) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->OnInitDialog();
        // FALSE tells the system not to set the focus to the default control.
        return FALSE;
    }
    // The colour messages are an exception to the TRUE or FALSE rule: a dialog procedure returns
    // the background brush itself.
    case WM_CTLCOLOREDIT: {
        const bool readOnly = GetWindowLongW(reinterpret_cast<HWND>(lParam), GWL_STYLE) & ES_READONLY;
        return reinterpret_cast<INT_PTR>(readOnly ? ZBApp::m_dlg_edit_readonly_brush : ZBApp::m_dlg_edit_brush);
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), 0xE0E0E0);
        return reinterpret_cast<INT_PTR>(ZBApp::m_dlg_edit_brush);
    case WM_CTLCOLORSTATIC:
        // Lets the brush show behind the text instead of a block of the DC's background colour.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(ZBApp::m_dlg_static_brush);
    default: return FALSE;
    }
}

// ---- layout -----------------------------------------------------------------------------------------
void ZBDialog::InitSysBox(ZBRect& rect) {
    const int right = rect.Width() - sysBorderWidth_;
    const int top = sysBorderHeight_, bottom = sysBorderWidth_ + kButtonBand;
    closeRect_ = RECT{right - closeButtonWidth_, top, right, bottom};
    maxRect_ = RECT{closeRect_.left - maxButtonWidth_, top, closeRect_.left, bottom};
    minRect_ = RECT{maxRect_.left - minButtonWidth_, top, maxRect_.left, bottom};
}

// The arguments are ignored and the client area is read afresh, so callers may pass zeros.
LRESULT ZBDialog::OnSize(UINT, int, int) {
    RECT cr{};
    ::GetClientRect(window_, &cr);
    ZBRect client(cr);
    InitSysBox(client);
    OnMove(0, 0);
    // The window shows its client area only: every system-drawn part goes.
    RECT wr{};
    ::GetWindowRect(window_, &wr);
    POINT origin{0, 0};
    ::ClientToScreen(window_, &origin);
    const int dx = origin.x - wr.left, dy = origin.y - wr.top;
    // Regions are in window coordinates, hence the shift by the client area's offset. The system
    // owns the region after this call, so it must not be deleted here.
    SetWindowRgn(window_, CreateRectRgn(dx, dy, dx + cr.right, dy + cr.bottom), TRUE);
    Invalidate(FALSE);
    return 0;
}

// Passes the client area in screen coordinates to the shadow. It is also called after size
// changes, since the shadow follows both.
LRESULT ZBDialog::OnMove(int, int) {
    if (!shadowWindow_) return 0;
    RECT cr{};
    ::GetClientRect(window_, &cr);
    ZBRect screen(cr);
    ClientToScreen(&screen);
    shadowWindow_->OnMove(screen);
    return 0;
}

// ---- painting ---------------------------------------------------------------------------------------
void ZBDialog::DrawCloseRect(ZBDC* dc, ZBRect& rect, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Close, state, active_, zoomed_);
}

void ZBDialog::DrawMaxRect(ZBDC* dc, ZBRect& rect, int, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Maximize, state, active_, zoomed_);
}

void ZBDialog::DrawMinRect(ZBDC* dc, ZBRect& rect, Button_state state) {
    zbfc::DrawCaptionButton(dc->GetDC(), rect, zbfc::CaptionButton::Minimize, state, active_, zoomed_);
}

void ZBDialog::PaintDC(ZBDC* dc, int left, int top, int right, int bottom) {
    HDC hdc = dc->GetDC();
    const int bw = sysBorderWidth_, bh = sysBorderHeight_, ch = captionHeight_;
    HPEN pen = CreatePen(PS_SOLID, std::max(bw, 1), active_ ? zbfc::kFrameActive : zbfc::kFrameInactive);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    // Rectangle fills with the current brush; the null brush leaves just the outline.
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    if (bw > 0) Rectangle(hdc, left, top, right, bottom);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    if (ch > 0) {
        dc->FillSolidRect(ZBRect(bw, bh, right - bw, bw + ch), kWhite);
        ZBRect close(closeRect_), max(maxRect_), min(minRect_);
        DrawCloseRect(dc, close, zbfc::CaptionState(kClose, hot_, pressed_, true));
        // With either box present both buttons are drawn, and the flag tells CaptionState which
        // one is missing. With neither, only the close button appears.
        if (!noMaxBox_ || !noMinBox_) {
            DrawMaxRect(dc, max, 0, zbfc::CaptionState(kMaximize, hot_, pressed_, !noMaxBox_));
            DrawMinRect(dc, min, zbfc::CaptionState(kMinimize, hot_, pressed_, !noMinBox_));
        }
        int x = left;
        if (icon_) {
            const SIZE hot = zbfc::IconDrawSize(icon_);
            DrawIconEx(hdc, left + (ch - hot.cx) / 2, bh + (ch - hot.cy) / 2, icon_, hot.cx, hot.cy, 0, nullptr,
                       DI_NORMAL);
            // The title starts after the icon: with a caption of 26 and an icon 16 wide, x is left
            // + 5 + 16 + 2 = left + 23.
            x = left + (ch - hot.cx) / 2 + hot.cx + 2;
        }
        wchar_t text[kTextMax] = {};
        ::GetWindowTextW(window_, text, kTextMax);
        HGDIOBJ oldFont = SelectObject(hdc, font_->GetHandle());
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, active_ ? zbfc::kCaptionText : zbfc::kCaptionTextInactive);
        ZBRect title(x + frameWidth_, bh, minRect_.left, bw + ch);
        ::DrawTextW(hdc, text, -1, title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The old font goes back so that the DC does not keep hold of the dialog's font.
        SelectObject(hdc, oldFont);
    }
    dc->FillSolidRect(ZBRect(bw, bw + ch, right - bw, bottom - bw), kBody);
}

LRESULT ZBDialog::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    RECT cr{};
    ::GetClientRect(window_, &cr);
    {
        // The inner scope ends the memory DC before EndPaint gives back the DC it was made from.
        ZBMemDC mem(dc, ZBRect(cr));
        PaintDC(&mem, 0, 0, cr.right, cr.bottom);
        BitBlt(dc, 0, 0, cr.right, cr.bottom, mem.GetDC(), 0, 0, SRCCOPY);
    }
    EndPaint(window_, &ps);
    return 1;
}

int ZBDialog::OnNcActivate(BOOL active) {
    active_ = active ? 1 : 0;
    Invalidate(FALSE);
    return 1;
}

// ---- mouse ------------------------------------------------------------------------------------------
int ZBDialog::ButtonAt(const ZBPoint& p) const {
    if (captionHeight_ <= 0) return kNone;
    return zbfc::CaptionButtonAt(p, closeRect_, maxRect_, minRect_, !noMaxBox_, !noMinBox_);
}

void ZBDialog::InvalidateButtons() {
    for (const RECT& r : {closeRect_, maxRect_, minRect_}) ::InvalidateRect(window_, &r, FALSE);
}

LRESULT ZBDialog::OnMouseMove(UINT, ZBPoint point) {
    // A request for WM_MOUSELEAVE serves only once, so it is made on the first move and again
    // after OnMouseLeave clears tracking_.
    if (!tracking_) {
        TrackLeave(HOVER_DEFAULT);
        tracking_ = 1;
        InvalidateButtons();
    }
    const int hot = ButtonAt(point);
    // Repaints only when the pointer enters or leaves a button, not on each move.
    if (hot != hot_) {
        hot_ = hot;
        InvalidateButtons();
    }
    if (sizable_) Resize(this, point);
    return 1;
}

LRESULT ZBDialog::OnMouseLeave(UINT, LPARAM) {
    tracking_ = 0;
    hot_ = kNone;  // the pointer left: no button stays lit
    InvalidateButtons();
    return 1;
}

LRESULT ZBDialog::OnLButtonDown(UINT, ZBPoint point) {
    if (sizable_) {
        dialogResizing_ = 1;
        StartResize(this, point);
    }
    RECT cr{};
    ::GetClientRect(window_, &cr);
    // In a sizable dialog the top gripWidth_ pixels are for resizing, so a press there does not
    // start a move.
    const int top = sizable_ ? gripWidth_ : 0;
    const bool inStrip = point.x >= cr.left && point.x <= cr.right && point.y >= top && point.y <= kButtonBand;
    if (ButtonAt(point) == kNone && inStrip && captionHeight_ > 0 && !zoomed_ && !resizing_) {
        POINT screen{point.x, point.y};
        ::ClientToScreen(window_, &screen);
        // Passing the press on as one on a system caption lets the system move the window. It is
        // posted so that this handler finishes first. The WORD casts keep the low 16 bits, which
        // preserves negative coordinates on a screen left of the main one.
        PostMessageW(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    }
    pressed_ = hot_;
    InvalidateButtons();
    return 1;
}

// Acts on the button under the pointer at release. Closing goes through WM_CLOSE, which WindowProc
// turns into the Cancel command.
LRESULT ZBDialog::OnLButtonUp(UINT, ZBPoint) {
    const int hot = hot_;
    if (hot == kMinimize) {
        if (shadowWindow_) shadowWindow_->Show(SW_HIDE);
        ::SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (hot == kClose) {
        if (shadowWindow_) shadowWindow_->Show(SW_HIDE);
        ::SendMessageW(window_, WM_CLOSE, 0, 0);
    } else if (hot == kMaximize) {
        Zoom();
    }
    // Ends only a resize that OnLButtonDown started.
    if (dialogResizing_) {
        dialogResizing_ = 0;
        EndResize();
    }
    pressed_ = kNone;
    // The close command may already have destroyed the window.
    if (IsWindow(window_)) InvalidateButtons();
    return 1;
}

LRESULT ZBDialog::OnLButtonDBclick(UINT, ZBPoint point) {
    if (ButtonAt(point) != kNone) return 1;
    if (point.y <= kButtonBand) Zoom();
    return 1;
}

// Switches between the work area and the saved rectangle by moving the window, not through the
// system's maximized state. From then on zoomed_, not IsZoomed, tells which state it is in. Does
// nothing without WS_MAXIMIZEBOX.
void ZBDialog::Zoom() {
    if (!(GetWindowLongW(window_, GWL_STYLE) & WS_MAXIMIZEBOX)) return;
    if (zoomed_) {
        if (shadowWindow_) shadowWindow_->Show(SW_SHOW);
        ::MoveWindow(window_, restoreRect_.left, restoreRect_.top, restoreRect_.right - restoreRect_.left,
                     restoreRect_.bottom - restoreRect_.top, TRUE);
        zoomed_ = 0;
        sizable_ = 1;
    } else {
        ::GetWindowRect(window_, &restoreRect_);
        if (shadowWindow_) shadowWindow_->Show(SW_HIDE);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int fw = frameWidth_, fh = frameHeight_, ch = captionHeight_, bw = sysBorderWidth_;
        ::MoveWindow(window_, work.left - fw, work.top - fh - ch, work.right - work.left + 2 * (fw + bw),
                     work.bottom - work.top + ch + 2 * (fw + bw), TRUE);
        zoomed_ = 1;
        // No edge resizing while maximized; restoring turns it on again.
        sizable_ = 0;
    }
    Invalidate(FALSE);
}

LRESULT ZBDialog::OnSetCursor(UINT, LPARAM) {
    // Without a cursor of its own the dialog returns 0, which leaves the choice to the default
    // handling.
    if (!cursor_) return 0;
    SetCursor(cursor_);
    return 1;
}

int ZBDialog::ProcNCCalcSize(UINT, WPARAM calcValidRects, LPARAM rects) {
    frameWidth_ = frameHeight_ = 1;
    RECT* proposed = nullptr;
    if (calcValidRects)
        proposed = &reinterpret_cast<NCCALCSIZE_PARAMS*>(rects)->rgrc[0];
    else
        proposed = reinterpret_cast<RECT*>(rects);
    if (proposed) {
        RECT r = *proposed;
        r.left += frameWidth_;
        r.right -= frameWidth_;
        r.top += 30;
        r.bottom -= frameHeight_;
        if (calcValidRects)
            reinterpret_cast<NCCALCSIZE_PARAMS*>(rects)->rgrc[2] = r;
        else
            *proposed = r;
    }
    return static_cast<int>(GetLastError());
}

// The results matter to DialogProc: 1 stops the message there, while 0 lets the default handling
// run as well.
LRESULT ZBDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: return OnPaint();
    // Returning 0 is needed here, as the default handling of this message is what sends WM_SIZE
    // and WM_MOVE.
    case WM_WINDOWPOSCHANGED: OnMove(0, 0); return 0;
    // Closing takes the same path as the Cancel button, so a dialog needs to handle only IDCANCEL.
    case WM_CLOSE: ::SendMessageW(window_, WM_COMMAND, IDCANCEL, 0); return 1;
    // Keeps the system from painting its own frame; PaintDC draws the visible one.
    case WM_NCPAINT: return 1;
    case WM_SHOWWINDOW:
        // The shadow must appear without taking the activation from the dialog.
        if (shadowWindow_) shadowWindow_->Show(wParam ? SW_SHOWNOACTIVATE : SW_HIDE);
        return 0;
    case WM_SETCURSOR: return OnSetCursor(0, lParam);
    case WM_GETMINMAXINFO:
        zbfc::CaptionWindowSizes(reinterpret_cast<MINMAXINFO*>(lParam), frameWidth_, frameHeight_);
        return 0;
    case WM_NCACTIVATE:
        active_ = wParam ? 1 : 0;
        Invalidate(FALSE);
        return 0;
    // Returning 1 keeps the system from also maximizing the window in its own way.
    case WM_NCLBUTTONDBLCLK: Zoom(); return 1;
    case WM_MOUSEMOVE: return OnMouseMove(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONDOWN: return OnLButtonDown(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONDBLCLK: return OnLButtonDBclick(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSELEAVE: return OnMouseLeave(0, lParam);
    default: return 0;
    }
}
