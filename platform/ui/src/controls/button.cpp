// "Button": push and default push buttons, check boxes (two and three
// states, manual and automatic), radio buttons with their group, group boxes
// and owner-drawn buttons, in the classic look.
//
// Sections: state / drawing / clicks / procedure / class
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/dialogs/dialog_internal.h"

namespace kdx::ui {
namespace {

using namespace ctl;

// ---- state --------------------------------------------------------------------------------
struct ButtonState {
    // Holds 0 (unchecked), 1 (checked) or 2 (indeterminate); Click counts through these values and
    // BM_GETSTATE puts them in its low bits.
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed
    bool tracking = false;  // the mouse went down on us and we hold the capture
    // Set while a space press that began on this button is held, so that a key release alone never
    // clicks.
    bool spaceDown = false;
    bool focused = false;
    HFONT font = nullptr;
    // Only the handle is kept. BM_SETIMAGE returns the previous one to the sender and deletes
    // nothing.
    HANDLE image = nullptr;
    WPARAM imageType = IMAGE_BITMAP;
};

// The types are numbers, not flags, so compare them with ==. BS_AUTORADIOBUTTON is 9, for example,
// which contains the bit of BS_DEFPUSHBUTTON, 1.
DWORD TypeOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// ---- drawing ------------------------------------------------------------------------------
UINT TextFormat(DWORD style, UINT defaultAlign) {
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text goes without it.
    UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so this mask reads both bits. With neither set
    // the caller's default applies: centred on push buttons, left on check boxes and radio
    // buttons.
    switch (style & BS_CENTER) {
    case BS_LEFT: f |= DT_LEFT; break;
    case BS_RIGHT: f |= DT_RIGHT; break;
    case BS_CENTER: f |= DT_CENTER; break;
    default: f |= defaultAlign;
    }
    return f;
}

void DrawPush(HWND h, HDC dc, const RECT& client, const ButtonState& s, DWORD style) {
    const bool enabled = IsWindowEnabled(h);
    const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // The brush returned here is dropped: the face is always filled with COLOR_BTNFACE.
    ControlBrush(h, dc, WM_CTLCOLORBTN, nullptr);
    RECT r = client;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (isDefault) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        // The default frame takes the outermost pixel on each side, so the bevel moves in by one.
        InflateRect(&r, -1, -1);
    }
    if (s.pushed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        Edge(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
        RECT in = r;
        InflateRect(&in, -1, -1);
        Edge(dc, in, COLOR_3DLIGHT, COLOR_BTNSHADOW);
    }
    RECT text = client;
    InflateRect(&text, -4, -3);
    // Shifting the label or picture by a pixel makes it sink with the button.
    if (s.pushed) OffsetRect(&text, 1, 1);
    // The style only allows a picture; imageType, as given to BM_SETIMAGE, decides how it is
    // drawn. Until an image is set the button shows its text.
    if ((style & (BS_BITMAP | BS_ICON)) && s.image) {
        DrawPictureCentred(dc, text, s.image, s.imageType == IMAGE_ICON);  // BS_BITMAP / BS_ICON
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(dc, FontOr(s.font));
        const std::wstring label = TextOf(h);
        DrawLabel(dc, label.c_str(), text, TextFormat(style, DT_CENTER), enabled);
        SelectObject(dc, old);
    }
    if (s.focused) {
        RECT f = client;
        InflateRect(&f, -4, -4);
        DrawFocusRectangle(dc, f);
    }
}

void DrawBox(HDC dc, const RECT& box, const ButtonState& s, bool radio, bool enabled) {
    // A held button greys its box in the same way as a disabled one, which gives feedback before
    // the check changes on release.
    const bool grey = s.pushed || !enabled;
    if (radio) {
        HBRUSH fill = GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        // The pen has to be deselected before it can be deleted. The brushes come from
        // GetSysColorBrush and must not be deleted.
        SelectObject(dc, op);
        DeleteObject(pen);
        if (s.check == BST_CHECKED) {
            HBRUSH dot = GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            SelectObject(dc, dot);
            HGDIOBJ np = SelectObject(dc, GetStockObject(NULL_PEN));
            // For a box from 0 to 13 the dot's rectangle runs from 4 to 10 both ways. The null pen
            // keeps it without an outline.
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
            SelectObject(dc, np);
        }
        // The old brush goes back only now, because both the fill and the dot were selected in its
        // place.
        SelectObject(dc, ob);
        return;
    }
    DrawCheckBox(dc, box, static_cast<int>(s.check), grey, enabled);
}

void DrawCheckOrRadio(HWND h, HDC dc, const RECT& client, const ButtonState& s, DWORD style) {
    const bool enabled = IsWindowEnabled(h);
    bool transparent = false;
    HBRUSH bg = ControlBrush(h, dc, WM_CTLCOLORSTATIC, &transparent);
    // When ControlBrush reports a transparent background, what is already there stays visible.
    if (!transparent) FillRect(dc, &client, bg);
    constexpr int kBox = 13;
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    const int top = (client.bottom - kBox) / 2;
    // In a client area 100 wide and 20 high, top is (20 - 13) / 2 = 3, so the box covers y 3 to
    // 16. It covers x 0 to 13, or 87 to 100 with BS_LEFTTEXT.
    RECT box{leftText ? client.right - kBox : 0, top, leftText ? client.right : kBox, top + kBox};
    DrawBox(dc, box, s, IsRadio(style & BS_TYPEMASK), enabled);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    const std::wstring label = TextOf(h);
    RECT text = client;
    if (leftText)
        text.right = box.left - 4;
    else
        text.left = box.right + 4;
    const UINT format = TextFormat(style, DT_LEFT);
    DrawLabel(dc, label.c_str(), text, format, enabled);
    if (s.focused && !label.empty()) {
        RECT used = text;
        // The alignment flags come off so that the measured rectangle starts at the text's own
        // left edge; only its width and height are used.
        DrawTextW(dc, label.c_str(), -1, &used, (format & ~(DT_VCENTER | DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
        const int w = used.right - used.left, hgt = used.bottom - used.top;
        // The frame is one pixel larger than the text on each side. A text 16 high in a client
        // area 20 high gets a frame from y 1 to 19.
        RECT f{text.left - 1, (client.bottom - hgt) / 2 - 1, text.left + w + 1, (client.bottom + hgt) / 2 + 1};
        // Right-aligned text starts after the unused width. With text from 17 to 100 and a label
        // 40 wide, the frame moves by 43, to x 59 to 101.
        if (format & DT_RIGHT) OffsetRect(&f, text.right - text.left - w, 0);
        DrawFocusRectangle(dc, f);
    }
    SelectObject(dc, old);
}

void DrawGroupBox(HWND h, HDC dc, const RECT& client, const ButtonState& s) {
    bool transparent = false;
    HBRUSH bg = ControlBrush(h, dc, WM_CTLCOLORSTATIC, &transparent);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT frame = client;
    // Starting half a text line down lets the top edge run through the middle of the caption.
    frame.top += tm.tmHeight / 2;
    RECT outer{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
    FrameRect(dc, &outer, GetSysColorBrush(COLOR_BTNSHADOW));
    // A light frame one pixel right of and below the dark one makes the line look engraved.
    RECT inner{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
    Edge(dc, inner, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT);
    RECT line{outer.left + 1, outer.top + 1, outer.right, outer.top + 2};
    (void)line;
    const std::wstring label = TextOf(h);
    if (!label.empty()) {
        RECT text{8, 0, client.right - 8, tm.tmHeight};
        DrawTextW(dc, label.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
        // The background is cleared two pixels beyond the caption on either side, which leaves a
        // gap in the frame. The rectangle then shrinks back for the text itself.
        InflateRect(&text, 2, 0);
        if (!transparent) FillRect(dc, &text, bg);
        InflateRect(&text, -2, 0);
        DrawLabel(dc, label.c_str(), text, DT_SINGLELINE | DT_LEFT, IsWindowEnabled(h));
    }
    SelectObject(dc, old);
}

void DrawOwner(HWND h, HDC dc, const RECT& client, const ButtonState& s) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    // Paint redraws the whole button each time, so the parent is never asked for a focus-only or
    // selection-only update.
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(h) ? 0 : ODS_DISABLED) | (s.check == BST_CHECKED ? ODS_CHECKED : 0);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = client;
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    // The parent draws into this DC before SendMessageW returns, with the button's font already
    // selected. The DC must not be kept after that.
    SendMessageW(GetParent(h), WM_DRAWITEM, static_cast<WPARAM>(di.CtlID), reinterpret_cast<LPARAM>(&di));
    SelectObject(dc, old);
}

void Paint(HWND h, ButtonState& s) {
    BufferedPaint p(h);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    // Types not named here, BS_PUSHBOX among them, are drawn as push buttons.
    if (type == BS_OWNERDRAW)
        DrawOwner(h, p.dc(), p.client(), s);
    else if (type == BS_GROUPBOX)
        DrawGroupBox(h, p.dc(), p.client(), s);
    else if (IsCheck(type) || IsRadio(type))
        DrawCheckOrRadio(h, p.dc(), p.client(), s, style);
    else
        DrawPush(h, p.dc(), p.client(), s, style);
}

// ---- clicks -------------------------------------------------------------------------------
void SetCheck(HWND h, ButtonState& s, WPARAM check) {
    // Both BM_SETCHECK and Click come through here, so the value is forced into range in one
    // place. Push buttons, group boxes and owner-drawn buttons ignore it.
    const DWORD type = TypeOf(h);
    if (!IsCheck(type) && !IsRadio(type)) return;
    // A two-state button can't show the third state: 2 becomes checked here, and for every type
    // values above 2 do so on the next line.
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
    if (check > BST_INDETERMINATE) check = BST_CHECKED;
    if (IsRadio(type)) {
        // The checked radio button is the one Tab lands on in its group.
        const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
        const LONG_PTR want =
            check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        // Writing the style sends style-change messages, so it is skipped when nothing changes.
        if (want != style) SetWindowLongPtrW(h, GWL_STYLE, want);
    }
    if (s.check != check) {
        s.check = check;
        InvalidateRect(h, nullptr, FALSE);
    }
}

// Manual types only notify and leave the check to the parent; automatic types change it first, so
// a BN_CLICKED handler reads the new state.
void Click(HWND h, ButtonState& s) {
    switch (TypeOf(h)) {
    case BS_AUTOCHECKBOX: SetCheck(h, s, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Goes round 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: SetCheck(h, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON: {
        SetCheck(h, s, BST_CHECKED);
        HWND parent = GetParent(h);
        // The group walk wraps round, so it ends on coming back to this button, or at null.
        for (HWND o = GetNextDlgGroupItem(parent, h, FALSE); o && o != h; o = GetNextDlgGroupItem(parent, o, FALSE))
            if (SendMessageW(o, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
        break;
    }
    default: break;
    }
    // This comes last because the handler may destroy the button. Neither this function nor its
    // callers touch the state afterwards.
    Notify(h, BN_CLICKED);
}

void SetPushed(HWND h, ButtonState& s, bool pushed) {
    if (s.pushed == pushed) return;
    s.pushed = pushed;
    InvalidateRect(h, nullptr, FALSE);
}

bool Inside(HWND h, LPARAM l) {
    RECT r;
    GetClientRect(h, &r);
    // While the mouse is captured, points left of or above the button are negative, so the
    // coordinates must be read as signed. PtInRect counts the right and bottom edges as outside.
    const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    return PtInRect(&r, p);
}

// ---- procedure ------------------------------------------------------------------------------
LRESULT DialogCode(HWND h) {
    // The dialog manager uses these codes to move the default button and to find radio buttons;
    // Click relies on DLGC_RADIOBUTTON too. A group box answers as static, since it takes no
    // input.
    const DWORD type = TypeOf(h);
    switch (type) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    default: return DLGC_BUTTON;
    }
}

// The state lives from WM_NCCREATE to WM_NCDESTROY. Messages outside that span find none and go to
// DefWindowProcW, so the cases below can use s without a null test.
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        MakeState<ButtonState>(h);
        // A group box lets the controls inside it show and take the mouse.
        if ((reinterpret_cast<const CREATESTRUCTW*>(l)->style & BS_TYPEMASK) == BS_GROUPBOX)
            SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        return DefWindowProcW(h, m, w, l);
    }
    auto* s = StateOf<ButtonState>(h);
    if (!s) return DefWindowProcW(h, m, w, l);
    const DWORD type = TypeOf(h);
    // Runs before the switch, so a message that CommonMessage handles never reaches the cases
    // below.
    if (LRESULT r = 0; CommonMessage(h, m, w, l, &s->font, &r)) return r;
    switch (m) {
    case WM_NCDESTROY: FreeState<ButtonState>(h); return DefWindowProcW(h, m, w, l);
    case WM_GETDLGCODE: return DialogCode(h);
    case WM_NCHITTEST:
        // Passes the mouse on to the windows beneath, such as the controls the box surrounds.
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(h, *s); return 0;
    // The drawing code asks IsWindowEnabled each time, so a repaint is all that is needed.
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(h, nullptr, FALSE);
        // In a dialog the default frame follows the focus, however it came.
        dlg::UpdateDefaultButton(GetParent(h), h);
        // Focus changes are reported only with BS_NOTIFY, while BN_CLICKED is sent without it.
        if (GetWindowLongPtrW(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->spaceDown = false;
        if (s->tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case then
            // has nothing left to do. Losing the focus cancels a press without a click.
            s->tracking = false;
            ReleaseCapture();
        }
        SetPushed(h, *s, false);
        InvalidateRect(h, nullptr, FALSE);
        // For WM_KILLFOCUS, w is the window that gets the focus, possibly null.
        dlg::UpdateDefaultButton(GetParent(h), reinterpret_cast<HWND>(w));
        if (GetWindowLongPtrW(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) return 0;
        // These buttons report the double click and start no new press, so the release that
        // follows does nothing. The others fall through, and the second press of a fast pair
        // counts as an ordinary one.
        if (IsRadio(type) || type == BS_OWNERDRAW || (GetWindowLongPtrW(h, GWL_STYLE) & BS_NOTIFY)) {
            Notify(h, BN_DBLCLK);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) return 0;
        if (GetFocus() != h) {
            SetFocus(h);
            // SetFocus runs the parent's handlers before it returns, so the state is looked up
            // again before s is used.
            if (StateOf<ButtonState>(h) != s) return 0;  // BN_SETFOCUS's handler destroyed us
        }
        SetCapture(h);
        s->tracking = true;
        SetPushed(h, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off the button lifts it and dragging back presses it again, so a release
        // outside makes no click.
        if (s->tracking) SetPushed(h, *s, Inside(h, l));
        return 0;
    case WM_LBUTTONUP:
        if (!s->tracking) return 0;
        // The order matters: ReleaseCapture sends WM_CAPTURECHANGED at once, and with tracking
        // still set that case would clear pushed and the click would be lost.
        s->tracking = false;
        ReleaseCapture();
        if (s->pushed) {
            SetPushed(h, *s, false);
            Click(h, *s);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press ends without a click.
        if (s->tracking && reinterpret_cast<HWND>(l) != h) {
            s->tracking = false;
            SetPushed(h, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 is set when the key was already down, so automatic repeats don't start a new
        // press.
        if (w == VK_SPACE && type != BS_GROUPBOX && !(l & (1 << 30))) {
            s->spaceDown = true;
            SetPushed(h, *s, true);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    case WM_KEYUP:
        if (w == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            SetPushed(h, *s, false);
            Click(h, *s);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    case WM_CHAR:
        // The space bar is dealt with by WM_KEYDOWN and WM_KEYUP, so its character goes no
        // further.
        if (w == L' ') return 0;
        return DefWindowProcW(h, m, w, l);
    case BM_GETCHECK: return static_cast<LRESULT>(s->check);
    case BM_SETCHECK: SetCheck(h, *s, w); return 0;
    case BM_GETSTATE:
        // The check uses the low two bits, BST_PUSHED is 4 and BST_FOCUS 8: a checked button with
        // the focus gives 1 + 8 = 9.
        return static_cast<LRESULT>(s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0));
    case BM_SETSTATE: SetPushed(h, *s, w != 0); return 0;
    case BM_SETSTYLE: {
        const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
        // A bare type (the dialog manager moving the default) keeps the other button flags.
        const LONG_PTR keep = (w & ~static_cast<WPARAM>(BS_TYPEMASK) & 0xFFFF) ? ~static_cast<LONG_PTR>(0xFFFF)
                                                                               : ~static_cast<LONG_PTR>(BS_TYPEMASK);
        // The window styles in the upper 16 bits survive either way. A w of 0x0001 replaces only
        // the type, while 0x2001 (BS_MULTILINE with type 1) replaces all the lower 16 bits.
        const LONG_PTR want = (style & keep) | static_cast<LONG_PTR>(w & 0xFFFF);
        if (want != style) SetWindowLongPtrW(h, GWL_STYLE, want);
        if (l) InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case BM_CLICK:
        // Clicks directly, without taking the focus or the capture or showing a press.
        if (IsWindowEnabled(h) && type != BS_GROUPBOX) Click(h, *s);
        return 0;
    case BM_GETIMAGE: return w == s->imageType ? reinterpret_cast<LRESULT>(s->image) : 0;
    case BM_SETIMAGE: {
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(l);
        s->imageType = w;
        InvalidateRect(h, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- class -----------------------------------------------------------------------------------
void RegisterButton() {
    // Without CS_DBLCLKS the system would send no WM_LBUTTONDBLCLK.
    RegisterBuiltinWindowClass(WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_PARENTDC, kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Button, WC_BUTTONW, kdx::ui::RegisterButton);
