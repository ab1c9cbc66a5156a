// "ToolbarWindow32": a row of buttons with images from an image list (or
// bitmaps added with TB_ADDBITMAP) and texts, separators, check and group
// buttons; a click sends WM_COMMAND(idCommand) to the parent (or the
// TB_SETPARENT window). With TBSTYLE_TOOLTIPS each button has a tip, asked
// of the parent with TBN_GETINFOTIPW, then TTN_GETDISPINFOW.
//
// Sections: state / geometry / painting / buttons / tips / mouse /
//           messages / window procedure
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

// ---- state ---------------------------------------------------------------------------------------
constexpr int kMaxButtons = 1024;
// Width in pixels of a separator that does not give its own.
constexpr int kSeparator = 8;
constexpr int kTipRoom = 1024;

// One entry of the row, separators included. In a separator, image is not a picture index but the
// width in pixels, with 0 or less meaning kSeparator.
struct Button {
    int image = -1;
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = BTNS_BUTTON;
    DWORD_PTR data = 0;
    std::wstring text;
    int cx = 0;  // TB_SETBUTTONINFO's width; 0: the common size
};

// State behind a toolbar window. hot and pressed are indexes into buttons, -1 for none, so they
// must be reset when removal shifts the buttons. pressedIn has meaning only while pressed is set.
// ownImages is the one image list destroyed with the toolbar; the other three belong to the
// caller.
struct Toolbar {
    HWND hwnd = nullptr;
    HWND notify = nullptr;  // TB_SETPARENT
    std::vector<Button> buttons;
    std::vector<std::wstring> strings;
    HIMAGELIST images = nullptr, hotImages = nullptr, disabledImages = nullptr;
    HIMAGELIST ownImages = nullptr;  // made for TB_ADDBITMAP
    SIZE bitmap{16, 15};
    SIZE button{0, 0};  // TB_SETBUTTONSIZE; 0: from the bitmap and texts
    SIZE padding{7, 6};
    DWORD exStyle = 0;
    HWND tooltip = nullptr;
    HFONT font = nullptr;
    int hot = -1;
    int pressed = -1;
    bool pressedIn = false;
    bool tracking = false;
    bool placing = false;
    int maxTextRows = 1;
};

Toolbar* Get(HWND h) { return ctl::StateOf<Toolbar>(h); }
// Guards the code after a notification: the handler may have destroyed the toolbar. The pointer is
// compared, not dereferenced, so a dangling one can be passed.
bool Alive(HWND h, const Toolbar* t) { return IsWindow(h) && Get(h) == t; }
DWORD Style(const Toolbar& t) { return static_cast<DWORD>(GetWindowLongPtrW(t.hwnd, GWL_STYLE)); }
HWND NotifyTarget(const Toolbar& t) { return t.notify ? t.notify : GetParent(t.hwnd); }
// A list given by TB_SETIMAGELIST takes precedence over the one built from TB_ADDBITMAP, which is
// kept and comes back into use if the other is set to null.
HIMAGELIST Images(const Toolbar& t) { return t.images ? t.images : t.ownImages; }

// ---- geometry ---------------------------------------------------------------------------------------
bool AnyText(const Toolbar& t) {
    return std::any_of(t.buttons.begin(), t.buttons.end(), [](const Button& b) { return !b.text.empty(); });
}

SIZE ImageSize(const Toolbar& t) {
    int cx = t.bitmap.cx, cy = t.bitmap.cy;
    // Only the caller's list is asked for its icon size. The toolbar's own list was created with
    // the bitmap size, which is already in cx and cy.
    if (t.images) ImageList_GetIconSize(t.images, &cx, &cy);
    return SIZE{cx, cy};
}

// Common size for buttons without a width of their own, worked out anew on each call. The defaults
// give 16 + 7 = 23 by 15 + 6 + 1 = 22 without texts.
SIZE ButtonSize(const Toolbar& t) {
    const SIZE img = ImageSize(t);
    SIZE s{img.cx + t.padding.cx, img.cy + t.padding.cy + 1};
    if (AnyText(t) && t.maxTextRows > 0) {
        HDC dc = GetDC(t.hwnd);
        HGDIOBJ old = SelectObject(dc, cc::FontFor(t.font, GetParent(t.hwnd)));
        int w = 0;
        // The widest text sets the width for the whole row, so changing one label can move every
        // button after it.
        for (const auto& b : t.buttons) w = std::max(w, cc::TextWidth(dc, b.text));
        SelectObject(dc, old);
        ReleaseDC(t.hwnd, dc);
        const int th = lists::FontHeight(cc::FontFor(t.font, GetParent(t.hwnd)));
        // With TBSTYLE_LIST the text stands beside the image and adds to the width; otherwise it
        // stands below and adds to the height. From 23 by 22, a text 40 wide in a 13 pixel font
        // gives 67 by 22 in a list and 48 by 35 without.
        if (Style(t) & TBSTYLE_LIST) {
            s.cx += w + 4;
            s.cy = std::max<LONG>(s.cy, th + t.padding.cy);
        } else {
            s.cx = std::max<LONG>(s.cx, w + 8);
            s.cy += th;
        }
    }
    // Sizes from TB_SETBUTTONSIZE override the computed ones separately, so a zero in one
    // direction leaves just that one automatic.
    if (t.button.cx > 0) s.cx = t.button.cx;
    if (t.button.cy > 0) s.cy = t.button.cy;
    return s;
}

// The single source of the layout: painting, hit testing, tips and the height all use it, so they
// agree. It returns one rectangle for each button, in the same order, and callers index both lists
// alike.
std::vector<RECT> ButtonRects(const Toolbar& t) {
    std::vector<RECT> out;
    const SIZE size = ButtonSize(t);
    RECT c;
    GetClientRect(t.hwnd, &c);
    const bool wrap = (Style(t) & TBSTYLE_WRAPABLE) != 0;
    // Without CCS_NODIVIDER the buttons start 2 pixels down, leaving room for the line Paint draws
    // along the top.
    int x = 0, y = (Style(t) & CCS_NODIVIDER) ? 0 : 2;
    for (const auto& b : t.buttons) {
        if (b.state & TBSTATE_HIDDEN) {
            // A hidden button still gets an entry so that indexes match, but an empty one: it
            // takes no room, and PtInRect finds no point in it.
            out.push_back(RECT{x, y, x, y});
            continue;
        }
        const int w = (b.style & BTNS_SEP) ? (b.image > 0 ? b.image : kSeparator) : (b.cx > 0 ? b.cx : size.cx);
        // Starts a new row when the button would cross the right edge. With 23 pixel buttons in a
        // client 60 wide, the third would end at 69 and moves to x 0. The x > 0 test lets a button
        // wider than the client stay on its row.
        if (wrap && x > 0 && x + w > c.right) {
            x = 0;
            y += size.cy;
        }
        out.push_back(RECT{x, y, x + w, y + size.cy});
        x += w;
        // TBSTATE_WRAP breaks the row after this button, whatever the width and even without
        // TBSTYLE_WRAPABLE.
        if (b.state & TBSTATE_WRAP) {
            x = 0;
            y += size.cy;
        }
    }
    return out;
}

int Height(const Toolbar& t) {
    // Begins with one button's height, so an empty toolbar keeps a usable size. The default 22
    // pixel buttons with the divider give 24, and the bottom margin makes it 26.
    int bottom = ButtonSize(t).cy + ((Style(t) & CCS_NODIVIDER) ? 0 : 2);
    for (const RECT& r : ButtonRects(t)) bottom = std::max<int>(bottom, r.bottom);
    return bottom + 2;
}

int HitButton(const Toolbar& t, POINT pt) {
    const auto rects = ButtonRects(t);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) return static_cast<int>(i);
    return -1;
}

// Finds the first button with this command. Separators are passed over, because they often share
// an identifier such as 0 with a real button or each other.
int IndexOf(const Toolbar& t, int command) {
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (t.buttons[i].command == command && !(t.buttons[i].style & BTNS_SEP)) return static_cast<int>(i);
    return -1;
}

// ---- painting ------------------------------------------------------------------------------------------
void PaintButton(const Toolbar& t, HDC dc, int i, const RECT& r) {
    const Button& b = t.buttons[static_cast<size_t>(i)];
    const bool flat = (Style(t) & TBSTYLE_FLAT) != 0;
    if (b.style & BTNS_SEP) {
        // A separator is drawn as an etched line in a flat toolbar; in a raised one it is just a
        // gap.
        if (flat) {
            const int x = (r.left + r.right) / 2 - 1;
            RECT line{x, r.top + 2, x + 2, r.bottom - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    const bool enabled = (b.state & TBSTATE_ENABLED) && IsWindowEnabled(t.hwnd);
    // A button looks down through its own state bits or while the mouse holds it and is over it.
    // Dragging off clears pressedIn, which raises it again without forgetting which button is
    // held.
    const bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (i == t.pressed && t.pressedIn);
    const bool hot = enabled && i == t.hot;
    RECT face = r;
    // The lighter face marks a checked button at rest; while it is held, the plain face shows.
    // Where the system's light colour equals the button face a fixed grey is used, as the check
    // would otherwise be hard to see.
    if (b.state & TBSTATE_CHECKED && !(i == t.pressed && t.pressedIn)) {
        ctl::FillColor(
            dc, face,
            GetSysColor(COLOR_3DLIGHT) == GetSysColor(COLOR_BTNFACE) ? RGB(236, 236, 236) : GetSysColor(COLOR_3DLIGHT));
    }
    // Flat buttons get thinner edges, and no edge at all unless they are down or hot.
    if (down)
        DrawEdge(dc, &face, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!flat)
        DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
    else if (hot)
        DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);
    const int shift = down ? 1 : 0;
    const SIZE img = ImageSize(t);
    const bool list = (Style(t) & TBSTYLE_LIST) != 0;
    int ix = list ? r.left + t.padding.cx / 2 : (r.left + r.right - img.cx) / 2;
    int iy = list ? (r.top + r.bottom - img.cy) / 2 : r.top + t.padding.cy / 2;
    // The first match wins: the disabled list for a disabled button, the hot list under the mouse,
    // else the normal one. A missing special list falls back to the normal images, and the blend
    // below dims a disabled button either way.
    HIMAGELIST il = !enabled && t.disabledImages ? t.disabledImages : hot && t.hotImages ? t.hotImages : Images(t);
    if (il && b.image >= 0)
        ImageList_Draw(il, b.image, dc, ix + shift, iy + shift, enabled ? ILD_TRANSPARENT : ILD_BLEND50);
    // A maximum of 0 text rows hides the labels; ButtonSize tests the same value, so no room is
    // left for them.
    if (!b.text.empty() && t.maxTextRows > 0) {
        RECT tr = list ? RECT{ix + img.cx + 4, r.top, r.right - 2, r.bottom}
                       : RECT{r.left + 2, iy + img.cy + 1, r.right - 2, r.bottom - 2};
        // Moves the label with the image when the button is down, which gives the impression of
        // depth.
        OffsetRect(&tr, shift, shift);
        const UINT f =
            DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (list ? DT_LEFT | DT_VCENTER : DT_CENTER | DT_TOP);
        ctl::DrawLabel(dc, b.text.c_str(), tr, f, enabled);
    }
}

void Paint(Toolbar& t) {
    ctl::BufferedPaint p(t.hwnd);
    HDC dc = p.dc();
    if (!(Style(t) & TBSTYLE_TRANSPARENT)) ctl::FillColor(dc, p.client(), GetSysColor(COLOR_BTNFACE));
    if (!(Style(t) & CCS_NODIVIDER)) {
        RECT top{0, 0, p.client().right, 2};
        DrawEdge(dc, &top, EDGE_ETCHED, BF_TOP);
    }
    HGDIOBJ old = SelectObject(dc, cc::FontFor(t.font, GetParent(t.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const auto rects = ButtonRects(t);
    for (size_t i = 0; i < rects.size(); ++i)
        if (!(t.buttons[i].state & TBSTATE_HIDDEN)) PaintButton(t, dc, static_cast<int>(i), rects[i]);
    SelectObject(dc, old);
}

// ---- tips --------------------------------------------------------------------------------------------------
void SyncTips(Toolbar& t) {
    // Rebuilds the tooltip's tools from the current layout. It has to run after whatever moves
    // buttons or changes their commands, as the tool rectangles and identifiers are copies.
    if (!t.tooltip) return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = t.hwnd;
    // Asks for tool 0 again and again: after a deletion the next one takes its place, and the loop
    // ends when none is left. A rising index would skip tools.
    while (SendMessageW(t.tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti))) {
        TTTOOLINFOW del{};
        del.cbSize = sizeof del;
        del.hwnd = ti.hwnd;
        del.uId = ti.uId;
        SendMessageW(t.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&del));
    }
    const auto rects = ButtonRects(t);
    for (size_t i = 0; i < t.buttons.size(); ++i) {
        if (t.buttons[i].style & BTNS_SEP) continue;
        TTTOOLINFOW add{};
        add.cbSize = sizeof add;
        add.hwnd = t.hwnd;
        // The command serves as the tool's identifier and comes back as idFrom, from which
        // AnswerTip finds the button. The button index would go stale when buttons are inserted.
        add.uId = static_cast<UINT_PTR>(t.buttons[i].command);
        add.rect = rects[i];
        // Makes the tooltip ask for the text when it needs it, so a label the parent computes is
        // current and no text is stored here.
        add.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(t.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&add));
    }
}

void MakeTips(Toolbar& t) {
    // Does nothing if a tip window is already known or the style does not ask for one.
    if (t.tooltip || !(Style(t) & TBSTYLE_TOOLTIPS)) return;
    t.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, t.hwnd,
                                nullptr, nullptr, nullptr);
    // Tells the notification target about the new window, so it can adjust the tip's settings.
    NMTOOLTIPSCREATED created{};
    created.hwndToolTips = t.tooltip;
    cc::Notify(t.hwnd, NM_TOOLTIPSCREATED, &created.hdr, NotifyTarget(t));
}

// The tooltip asks for a button's text: the parent answers TBN_GETINFOTIPW
// (its own text or a pointer to one), else the TTN_GETDISPINFOW itself.
void AnswerTip(Toolbar& t, NMTTDISPINFOW* di) {
    const HWND h = t.hwnd;
    const int index = IndexOf(t, static_cast<int>(di->hdr.idFrom));
    // The text must outlive this call, because the tooltip reads it through lpszText after the
    // answer returns. The buffer is shared by the toolbars of a thread and is overwritten by the
    // next request.
    static thread_local wchar_t tip[kTipRoom];
    tip[0] = 0;
    NMTBGETINFOTIPW info{};
    info.pszText = tip;
    info.cchTextMax = kTipRoom;
    info.iItem = static_cast<int>(di->hdr.idFrom);
    // Passes the button's own data, so the parent can find its object without a lookup; 0 stands
    // in when no button has the command.
    info.lParam = index >= 0 ? static_cast<LPARAM>(t.buttons[static_cast<size_t>(index)].data) : 0;
    cc::Notify(h, TBN_GETINFOTIPW, &info.hdr, NotifyTarget(t));
    if (!Alive(h, &t)) return;
    // The order of the tests matters: null, the callback marker and small resource numbers are
    // ruled out before the first character is read. An empty text counts as no answer.
    if (info.pszText && info.pszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(info.pszText) && info.pszText[0]) {
        if (info.pszText != tip)
            cc::CopyText(std::wstring(info.pszText, wcsnlen(info.pszText, kTipRoom)), tip, kTipRoom);
        // By now the text is in the toolbar's buffer, even if the parent pointed info at its own,
        // so the parent's storage need not last.
        di->lpszText = tip;
        return;
    }
    // The parent fills di itself here. The message goes out with the command as wParam, as if the
    // tip had sent it directly.
    if (HWND target = NotifyTarget(t)) SendMessageW(target, WM_NOTIFY, di->hdr.idFrom, reinterpret_cast<LPARAM>(di));
}

// ---- buttons ---------------------------------------------------------------------------------------------
Button FromTb(const Toolbar& t, const TBBUTTON& in) {
    Button b;
    b.image = in.iBitmap;
    b.command = in.idCommand;
    b.state = in.fsState;
    b.style = in.fsStyle;
    b.data = in.dwData;
    // iString is either an index or a pointer. With 5 strings added, 3 selects the fourth; 7 is
    // neither an index nor above 0xFFFF and gives no text. The text is copied into the button, so
    // strings added later do not change it.
    if (in.iString >= 0 && in.iString < static_cast<INT_PTR>(t.strings.size()))
        b.text = t.strings[static_cast<size_t>(in.iString)];
    else if (in.iString > 0xFFFF)
        b.text = cc::TextFrom(reinterpret_cast<LPCWSTR>(in.iString));
    return b;
}

// Called after a change that can affect geometry. Tips are synchronized after the bar is placed,
// because the width may decide where rows wrap.
void Relayout(Toolbar& t) {
    // Placing the bar changes its size, and the WM_SIZE that follows would call back here; placing
    // stops that loop. CCS_NORESIZE leaves the size to the program, yet tips and painting are
    // still refreshed.
    if (!t.placing && !(Style(t) & CCS_NORESIZE)) {
        t.placing = true;
        cc::PlaceBar(t.hwnd, Height(t));
        t.placing = false;
    }
    SyncTips(t);
    InvalidateRect(t.hwnd, nullptr, FALSE);
}

bool Insert(Toolbar& t, int at, const TBBUTTON* in, int count) {
    // The limit is tested for the whole batch before anything is inserted, so a refused call
    // leaves the row as it was.
    if (!in || count <= 0 || static_cast<int>(t.buttons.size()) + count > kMaxButtons) return false;
    at = std::clamp(at, 0, static_cast<int>(t.buttons.size()));
    // Adding i keeps the order of the array: two buttons inserted at 1 land at 1 and 2. The layout
    // is refreshed once afterwards, not for each button.
    for (int i = 0; i < count; ++i) t.buttons.insert(t.buttons.begin() + at + i, FromTb(t, in[i]));
    Relayout(t);
    return true;
}

void SetState(Toolbar& t, int index, BYTE state) {
    // The index must be valid; callers get it from ByCommand. A full relayout follows because the
    // hidden and wrap bits move other buttons.
    t.buttons[static_cast<size_t>(index)].state = state;
    Relayout(t);
}

// A click: check buttons toggle (one of a group stays checked), then the command goes out.
void Click(Toolbar& t, int index) {
    Button& b = t.buttons[static_cast<size_t>(index)];
    if (b.style & BTNS_CHECK) {
        if ((b.style & BTNS_GROUP) == BTNS_GROUP) {
            // The group is the run of check-group buttons around this one.
            int lo = index, hi = index;
            while (lo > 0 && (t.buttons[static_cast<size_t>(lo - 1)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) --lo;
            // Any button without the full check-group style ends the run, so a separator divides
            // two groups. With group buttons at 2 to 4, a click on 3 gives lo 2 and hi 4.
            while (hi + 1 < static_cast<int>(t.buttons.size()) &&
                   (t.buttons[static_cast<size_t>(hi + 1)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
                ++hi;
            // Clears the run first and then sets the clicked button, so clicking the one already
            // checked leaves it checked.
            for (int i = lo; i <= hi; ++i) t.buttons[static_cast<size_t>(i)].state &= ~TBSTATE_CHECKED;
            b.state |= TBSTATE_CHECKED;
        } else {
            b.state ^= TBSTATE_CHECKED;
        }
    }
    InvalidateRect(t.hwnd, nullptr, FALSE);
    // Sent after the check state changed, so the handler can read the new state with
    // TB_ISBUTTONCHECKED. It is the last step because the handler may delete buttons or the
    // toolbar, which would leave b and t dangling.
    if (HWND target = NotifyTarget(t))
        SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.command), BN_CLICKED),
                     reinterpret_cast<LPARAM>(t.hwnd));
}

// ---- mouse -----------------------------------------------------------------------------------------------
void Relay(Toolbar& t, UINT m, WPARAM w, LPARAM l) {
    // Hands the tip a copy of the mouse message, since the tooltip does not see the toolbar's
    // input by itself and needs it for its timing and position.
    if (!t.tooltip) return;
    MSG msg{t.hwnd, m, w, l, 0, {}};
    SendMessageW(t.tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void SetHot(Toolbar& t, int index) {
    if (index == t.hot) return;
    NMTBHOTITEM nm{};
    // Commands are reported, not indexes, with 0 for no button. The entering and leaving flags say
    // which side is missing: from -1 to 2 is entering, from 2 to -1 is leaving.
    nm.idOld = t.hot >= 0 ? t.buttons[static_cast<size_t>(t.hot)].command : 0;
    nm.idNew = index >= 0 ? t.buttons[static_cast<size_t>(index)].command : 0;
    nm.dwFlags = HICF_MOUSE | (t.hot < 0 ? HICF_ENTERING : 0) | (index < 0 ? HICF_LEAVING : 0);
    const HWND h = t.hwnd;
    // A nonzero answer refuses the change and the old button stays hot. The state is checked
    // before it is written, as the handler may have destroyed the toolbar.
    if (cc::Notify(h, TBN_HOTITEMCHANGE, &nm.hdr, NotifyTarget(t)) || !Alive(h, &t)) return;
    t.hot = index;
    InvalidateRect(h, nullptr, FALSE);
}

void OnMouseMove(Toolbar& t, POINT pt) {
    // TrackMouseEvent gives a single WM_MOUSELEAVE for each request. The flag avoids repeating the
    // request on each move, and the leave handler clears it so the next entry asks again.
    if (!t.tracking) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, t.hwnd, 0};
        TrackMouseEvent(&tme);
        t.tracking = true;
    }
    int index = HitButton(t, pt);
    // Separators and disabled buttons count as empty space, so they do not become hot.
    if (index >= 0 && ((t.buttons[static_cast<size_t>(index)].style & BTNS_SEP) ||
                       !(t.buttons[static_cast<size_t>(index)].state & TBSTATE_ENABLED)))
        index = -1;
    if (t.pressed >= 0) {
        const bool in = index == t.pressed;
        if (in != t.pressedIn) {
            t.pressedIn = in;
            InvalidateRect(t.hwnd, nullptr, FALSE);
        }
        // While a button is held, the moves only push it in or let it out. Other buttons do not
        // turn hot until it is released.
        return;
    }
    if (Style(t) & TBSTYLE_FLAT) SetHot(t, index);
}

void OnButtonDown(Toolbar& t, POINT pt) {
    const int index = HitButton(t, pt);
    if (index < 0) return;
    const Button& b = t.buttons[static_cast<size_t>(index)];
    if ((b.style & BTNS_SEP) || !(b.state & TBSTATE_ENABLED)) return;
    // A drop-down button reports on the press and is not marked as pressed, so the release that
    // follows finds nothing to do and no WM_COMMAND is sent.
    if (b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) {
        NMTOOLBARW nm{};
        nm.iItem = b.command;
        nm.rcButton = ButtonRects(t)[static_cast<size_t>(index)];
        cc::Notify(t.hwnd, TBN_DROPDOWN, &nm.hdr, NotifyTarget(t));
        return;
    }
    t.pressed = index;
    t.pressedIn = true;
    // Capture brings the release here even when the mouse has left the toolbar; without it the
    // button could stay held.
    SetCapture(t.hwnd);
    InvalidateRect(t.hwnd, nullptr, FALSE);
}

void OnButtonUp(Toolbar& t) {
    if (t.pressed < 0) return;
    // Both values are saved and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at
    // once; that handler then sees no held button and does nothing.
    const int index = t.pressed;
    const bool in = t.pressedIn;
    t.pressed = -1;
    t.pressedIn = false;
    if (GetCapture() == t.hwnd) ReleaseCapture();
    InvalidateRect(t.hwnd, nullptr, FALSE);
    // Releasing outside the button cancels the click. The index is tested again because the row
    // can have shrunk since the press.
    if (in && index < static_cast<int>(t.buttons.size())) Click(t, index);
}

// ---- messages ------------------------------------------------------------------------------------------------
bool ByCommand(Toolbar& t, WPARAM command, int* index) {
    *index = IndexOf(t, static_cast<int>(command));
    return *index >= 0;
}

LRESULT ChangeFlag(Toolbar& t, WPARAM command, BYTE flag, bool on) {
    int i = 0;
    // An unknown command changes nothing and gives FALSE. Going through SetState refreshes the
    // layout, which hiding a button needs.
    if (!ByCommand(t, command, &i)) return FALSE;
    BYTE s = t.buttons[static_cast<size_t>(i)].state;
    s = on ? static_cast<BYTE>(s | flag) : static_cast<BYTE>(s & ~flag);
    SetState(t, i, s);
    return TRUE;
}

LRESULT IsFlag(Toolbar& t, WPARAM command, BYTE flag) {
    int i = 0;
    // -1 keeps an unknown command apart from a flag that is merely off; a caller that tests for
    // nonzero would take it as set.
    if (!ByCommand(t, command, &i)) return -1;
    return (t.buttons[static_cast<size_t>(i)].state & flag) ? TRUE : FALSE;
}

int AddBitmap(Toolbar& t, int count, const TBADDBITMAP* add) {
    if (!add || count <= 0) return -1;
    HBITMAP bmp =
        add->hInst ? LoadBitmapW(add->hInst, MAKEINTRESOURCEW(add->nID)) : reinterpret_cast<HBITMAP>(add->nID);
    if (!bmp) return -1;
    // Created on first use with the bitmap size of that moment, so TB_SETBITMAPSIZE has to come
    // before the first TB_ADDBITMAP to affect it.
    if (!t.ownImages) t.ownImages = ImageList_Create(t.bitmap.cx, t.bitmap.cy, ILC_COLOR32 | ILC_MASK, count, 4);
    // The original's bitmaps use light grey (or magenta) for the background.
    const int first = ImageList_AddMasked(t.ownImages, bmp, RGB(192, 192, 192));
    // The image list keeps its own copy of the pixels. A bitmap loaded here is therefore deleted,
    // while one passed in by handle stays the caller's.
    if (add->hInst) DeleteObject(bmp);
    InvalidateRect(t.hwnd, nullptr, FALSE);
    return first;
}

LRESULT ToolbarMessage(Toolbar& t, UINT m, WPARAM w, LPARAM l) {
    const HWND h = t.hwnd;
    // wParam means different things by message: a position, a number of buttons for
    // TB_ADDBUTTONSW, or a command for TB_COMMANDTOINDEX. valid applies only where it is a
    // position.
    const int index = static_cast<int>(static_cast<INT_PTR>(w));
    const bool valid = index >= 0 && index < static_cast<int>(t.buttons.size());
    switch (m) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSW:
        return Insert(t, static_cast<int>(t.buttons.size()), reinterpret_cast<const TBBUTTON*>(l), index) ? TRUE
                                                                                                          : FALSE;
    case TB_INSERTBUTTONW: return Insert(t, index, reinterpret_cast<const TBBUTTON*>(l), 1) ? TRUE : FALSE;
    case TB_DELETEBUTTON:
        if (!valid) return FALSE;
        t.buttons.erase(t.buttons.begin() + index);
        // The later buttons have moved down by one, so the stored indexes could name the wrong
        // button or lie past the end.
        t.hot = t.pressed = -1;
        Relayout(t);
        return TRUE;
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(t.buttons.size());
    case TB_GETBUTTON: {
        auto* out = reinterpret_cast<TBBUTTON*>(l);
        if (!out || !valid) return FALSE;
        // The text is not handed back: iString is filled with -1. Callers get it through
        // TB_GETBUTTONTEXTW or TB_GETBUTTONINFOW.
        const Button& b = t.buttons[static_cast<size_t>(index)];
        *out = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, -1};
        return TRUE;
    }
    case TB_COMMANDTOINDEX: return IndexOf(t, index);
    case TB_ENABLEBUTTON: return ChangeFlag(t, w, TBSTATE_ENABLED, LOWORD(static_cast<DWORD>(l)) != 0);
    case TB_CHECKBUTTON: return ChangeFlag(t, w, TBSTATE_CHECKED, LOWORD(static_cast<DWORD>(l)) != 0);
    case TB_PRESSBUTTON: return ChangeFlag(t, w, TBSTATE_PRESSED, LOWORD(static_cast<DWORD>(l)) != 0);
    case TB_HIDEBUTTON: return ChangeFlag(t, w, TBSTATE_HIDDEN, LOWORD(static_cast<DWORD>(l)) != 0);
    case TB_INDETERMINATE: return ChangeFlag(t, w, TBSTATE_INDETERMINATE, LOWORD(static_cast<DWORD>(l)) != 0);
    case TB_ISBUTTONENABLED: return IsFlag(t, w, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return IsFlag(t, w, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return IsFlag(t, w, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return IsFlag(t, w, TBSTATE_HIDDEN);
    case TB_SETSTATE: {
        int i = 0;
        if (!ByCommand(t, w, &i)) return FALSE;
        SetState(t, i, static_cast<BYTE>(l));
        return TRUE;
    }
    case TB_GETSTATE: {
        int i = 0;
        return ByCommand(t, w, &i) ? t.buttons[static_cast<size_t>(i)].state : -1;
    }
    case TB_ADDBITMAP: return AddBitmap(t, index, reinterpret_cast<const TBADDBITMAP*>(l));
    case TB_ADDSTRINGW: {
        // The index of the first new string is the result, to be used as iString. With 2 strings
        // present, a list of two more returns 2 and fills 2 and 3.
        const int first = static_cast<int>(t.strings.size());
        if (w) {  // a string resource of that module
            wchar_t buf[1024] = {};
            if (!LoadStringW(reinterpret_cast<HINSTANCE>(w), static_cast<UINT>(l), buf, 1024)) return -1;
            t.strings.emplace_back(buf);
            return first;
        }
        // Texts one after another, each ended by a NUL, the list by a second.
        for (auto* s = reinterpret_cast<LPCWSTR>(l); s && *s && t.strings.size() < kMaxButtons; s += wcslen(s) + 1)
            t.strings.emplace_back(s);
        return first;
    }
    case TB_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || !valid) return FALSE;
        *r = ButtonRects(t)[static_cast<size_t>(index)];
        return TRUE;
    }
    case TB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        int i = 0;
        if (!r || !ByCommand(t, w, &i)) return FALSE;
        *r = ButtonRects(t)[static_cast<size_t>(i)];
        return TRUE;
    }
    case TB_SETBUTTONSIZE:
        t.button = SIZE{LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l))};
        Relayout(t);
        return TRUE;
    case TB_GETBUTTONSIZE: {
        const SIZE s = ButtonSize(t);
        return MAKELRESULT(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
    }
    case TB_SETBITMAPSIZE:
        t.bitmap = SIZE{LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l))};
        Relayout(t);
        return TRUE;
    case TB_SETBUTTONWIDTH: return TRUE;
    case TB_AUTOSIZE: Relayout(t); return 0;
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
        // The reference lets one body serve the three messages. The former list is returned and
        // not destroyed, since it belongs to the caller.
        HIMAGELIST& slot = m == TB_SETIMAGELIST ? t.images : m == TB_SETHOTIMAGELIST ? t.hotImages : t.disabledImages;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(l);
        Relayout(t);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(t.images);
    case TB_GETHOTIMAGELIST: return reinterpret_cast<LRESULT>(t.hotImages);
    case TB_GETDISABLEDIMAGELIST: return reinterpret_cast<LRESULT>(t.disabledImages);
    case TB_SETSTYLE:
        SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(l));
        Relayout(t);
        return 0;
    case TB_GETSTYLE: return Style(t) & 0xFFFF;
    case TB_SETEXTENDEDSTYLE: {
        const DWORD old = t.exStyle;
        // A nonzero wParam limits which bits change: from 5, mask 4 with value 0 gives 1. A zero
        // mask replaces the whole value.
        t.exStyle = w ? ((old & ~static_cast<DWORD>(w)) | (static_cast<DWORD>(l) & static_cast<DWORD>(w)))
                      : static_cast<DWORD>(l);
        return old;
    }
    case TB_GETEXTENDEDSTYLE: return t.exStyle;
    case TB_SETMAXTEXTROWS:
        t.maxTextRows = std::max(0, index);
        Relayout(t);
        return TRUE;
    case TB_GETTEXTROWS: return t.maxTextRows;
    case TB_SETPADDING: {
        const SIZE old = t.padding;
        t.padding = SIZE{LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l))};
        Relayout(t);
        return MAKELRESULT(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case TB_GETPADDING: return MAKELRESULT(static_cast<WORD>(t.padding.cx), static_cast<WORD>(t.padding.cy));
    case TB_SETTOOLTIPS:
        // The former tip window is not destroyed here, and the new one is filled from the current
        // buttons at once.
        t.tooltip = reinterpret_cast<HWND>(w);
        SyncTips(t);
        return 0;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tooltip);
    case TB_SETPARENT: {
        // Returns the window that received the notifications until now, which is the real parent
        // if none was set. Passing null goes back to that parent.
        HWND old = NotifyTarget(t);
        t.notify = reinterpret_cast<HWND>(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_HITTEST: {
        const auto* p = reinterpret_cast<const POINT*>(l);
        if (!p) return -1;
        const int i = HitButton(t, *p);
        // Misses are told apart by negative values. With 5 buttons, a point outside them gives -6
        // and a separator at 2 gives -3.
        if (i < 0) return -1 - static_cast<int>(t.buttons.size());
        return (t.buttons[static_cast<size_t>(i)].style & BTNS_SEP) ? -1 - i : i;
    }
    case TB_GETHOTITEM: return t.hot;
    case TB_SETHOTITEM: {
        const int old = t.hot;
        // Set directly, without the TBN_HOTITEMCHANGE that SetHot sends for the mouse; an invalid
        // index clears the hot button.
        t.hot = valid ? index : -1;
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case TB_GETMAXSIZE: {
        auto* s = reinterpret_cast<SIZE*>(l);
        if (!s) return FALSE;
        const auto rects = ButtonRects(t);
        *s = SIZE{0, 0};
        // Takes the furthest right and bottom edges, measured from the client origin, so the
        // divider's 2 pixels on top are included.
        for (const RECT& r : rects) {
            s->cx = std::max(s->cx, r.right);
            s->cy = std::max(s->cy, r.bottom);
        }
        return TRUE;
    }
    case TB_SETCMDID:
        if (!valid) return FALSE;
        t.buttons[static_cast<size_t>(index)].command = static_cast<int>(l);
        // Tools are identified by command, so the old identifier would no longer lead AnswerTip to
        // this button. Positions do not change and need no relayout.
        SyncTips(t);
        return TRUE;
    case TB_GETBUTTONTEXTW: {
        int i = 0;
        if (!ByCommand(t, w, &i)) return -1;
        const std::wstring& text = t.buttons[static_cast<size_t>(i)].text;
        // A null buffer asks just for the length, which leaves out the ending NUL. A caller that
        // passes a buffer must give room for one character more than that.
        if (auto* out = reinterpret_cast<LPWSTR>(l)) std::wmemcpy(out, text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW: {
        auto* info = reinterpret_cast<TBBUTTONINFOW*>(l);
        if (!info || info->cbSize < sizeof(TBBUTTONINFOW)) return -1;
        // wParam is a command unless TBIF_BYINDEX says it is a position. The range test after it
        // serves both, as IndexOf gives -1 for no match.
        int i = (info->dwMask & TBIF_BYINDEX) ? index : IndexOf(t, index);
        if (i < 0 || i >= static_cast<int>(t.buttons.size())) return -1;
        Button& b = t.buttons[static_cast<size_t>(i)];
        if (m == TB_GETBUTTONINFOW) {
            if (info->dwMask & TBIF_COMMAND) info->idCommand = b.command;
            if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
            if (info->dwMask & TBIF_STATE) info->fsState = b.state;
            if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
            if (info->dwMask & TBIF_LPARAM) info->lParam = b.data;
            if (info->dwMask & TBIF_SIZE) info->cx = static_cast<WORD>(b.cx);
            if (info->dwMask & TBIF_TEXT) cc::CopyText(b.text, info->pszText, info->cchText);
            return i;
        }
        // Only masked fields are written, so a caller can change the text without knowing the
        // rest. One relayout follows for the whole set, since text, width and state can each move
        // buttons.
        if (info->dwMask & TBIF_COMMAND) b.command = info->idCommand;
        if (info->dwMask & TBIF_IMAGE) b.image = info->iImage;
        if (info->dwMask & TBIF_STATE) b.state = info->fsState;
        if (info->dwMask & TBIF_STYLE) b.style = info->fsStyle;
        if (info->dwMask & TBIF_LPARAM) b.data = info->lParam;
        if (info->dwMask & TBIF_SIZE) b.cx = info->cx;
        if (info->dwMask & TBIF_TEXT) b.text = cc::TextFrom(info->pszText);
        Relayout(t);
        return TRUE;
    }
    case TB_SETROWS:
    case TB_GETROWS: return 1;
    default: return 0;
    }
}

// ---- window procedure ------------------------------------------------------------------------------------------
LRESULT CALLBACK ToolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        ctl::MakeState<Toolbar>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Toolbar* t = Get(h);
    if (!t) return DefWindowProcW(h, m, w, l);
    // The toolbar's own messages begin just above WM_USER and are taken out before lParam is read
    // as a mouse position.
    if (m > WM_USER && m < WM_USER + 0x100) return ToolbarMessage(*t, m, w, l);
    const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // The tip gets the message before the toolbar acts on it, because a click may run a handler
    // that destroys the toolbar.
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE) Relay(*t, m, w, l);
    switch (m) {
    case WM_CREATE:
        // The tip window must exist before Relayout, which fills it through SyncTips.
        MakeTips(*t);
        Relayout(*t);
        return 0;
    case WM_NCDESTROY:
        // Destroys a tip window only if it still exists and this toolbar owns it, so one shared
        // through TB_SETTOOLTIPS by another owner survives.
        if (t->tooltip && IsWindow(t->tooltip) && GetWindow(t->tooltip, GW_OWNER) == h) DestroyWindow(t->tooltip);
        if (t->ownImages) ImageList_Destroy(t->ownImages);
        ctl::FreeState<Toolbar>(h);
        return DefWindowProcW(h, m, w, l);
    case WM_SIZE:
        // Skipped during the toolbar's own placing, where the outer Relayout goes on to refresh
        // tips and painting itself.
        if (!t->placing) Relayout(*t);
        return 0;
    // Reports the background as handled, because Paint fills it in its buffer; erasing first would
    // make the toolbar flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*t); return 0;
    case WM_SETFONT:
        // Button and bar sizes come from the font when there are texts, so a new font needs a
        // relayout.
        t->font = reinterpret_cast<HFONT>(w);
        Relayout(*t);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_MOUSEMOVE: OnMouseMove(*t, pt); return 0;
    case WM_MOUSELEAVE:
        t->tracking = false;
        // A held button keeps the hot state as it is when the mouse leaves, matching OnMouseMove.
        if (t->pressed < 0) SetHot(*t, -1);
        return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click;
    // treating it as a press keeps fast clicking from losing commands.
    case WM_LBUTTONDBLCLK: OnButtonDown(*t, pt); return 0;
    case WM_LBUTTONUP: OnButtonUp(*t); return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the release may not arrive here. The press is
        // dropped without a click.
        if (t->pressed >= 0 && reinterpret_cast<HWND>(l) != h) {
            t->pressed = -1;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        // The sender is compared as well as the code, so a request from a different tooltip is
        // passed on.
        if (hdr && hdr->hwndFrom == t->tooltip && hdr->code == TTN_GETDISPINFOW) {
            AnswerTip(*t, reinterpret_cast<NMTTDISPINFOW*>(hdr));
            return 0;
        }
        // Other notes of the tip go to the parent, as the original passes them.
        HWND target = NotifyTarget(*t);
        return target ? SendMessageW(target, WM_NOTIFY, w, l) : 0;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterToolbar() {
    // The redraw styles are not needed here, since WM_SIZE leads to Relayout, which invalidates
    // the whole client area.
    RegisterBuiltinWindowClass(TOOLBARCLASSNAMEW, ToolbarProc, CS_DBLCLKS, ctl::kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Toolbar, TOOLBARCLASSNAMEW, kdx::ui::RegisterToolbar);
