// The default frame: its layout, painting (border, caption, title and caption
// buttons), hit testing, and the move and size loop that a press on the
// caption or a sizing border starts.
//
// Sections: layout / painting / hit testing / caption buttons and the move
//           and size loop / default answers
#include <algorithm>

#include "platform/ui/src/input/input_state.h"
#include "platform/ui/src/menus/menu_internal.h"

namespace kdx::ui {

// The dark strips are filled last, so they own the two shared corners: the top-right and
// bottom-left pixels end up dark. Right and bottom are exclusive, so for a rectangle {0, 0, 10,
// 10} the bottom strip is row 9 and the right strip is column 9. The brushes are system brushes
// and must not be deleted.
void TwoColourEdge(HDC dc, const RECT& r, int light, int dark) {
    HBRUSH l = GetSysColorBrush(light), d = GetSysColorBrush(dark);
    RECT t{r.left, r.top, r.right, r.top + 1}, lft{r.left, r.top, r.left + 1, r.bottom};
    RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rt{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &t, l);
    FillRect(dc, &lft, l);
    FillRect(dc, &b, d);
    FillRect(dc, &rt, d);
}

namespace {

// ---- layout -------------------------------------------------------------------------------
// The frame's parts in window coordinates.
struct Frame {
    // One thickness serves all four sides; 0 means the window has no border of its own.
    int border = 0;
    bool caption = false;
    RECT captionRect{};
    RECT close{}, maximize{}, minimize{}, icon{};
    // A part's rectangle means something only when its flag is set; otherwise it stays empty.
    bool hasClose = false, hasMax = false, hasMin = false, hasIcon = false;
};

// Painting, hit testing and WidthForWholeTitle all take their rectangles from here, which is what
// keeps a button clickable exactly where it is drawn. The rectangle passed in must start at (0,
// 0), because its right side is used as the window's width.
Frame Layout(DWORD style, DWORD exStyle, const RECT& windowSize) {
    Frame f;
    // The widest frame wins: a window with both a sizing border and a dialog frame gets the sizing
    // border's thickness.
    if (style & WS_THICKFRAME)
        f.border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        f.border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        f.border = GetSystemMetrics(SM_CXBORDER);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits are compared. A plain bit
    // test would give a caption to a window that only has a border.
    f.caption = (style & WS_CAPTION) == WS_CAPTION;
    if (!f.caption) return f;
    const int h = GetSystemMetrics(SM_CYCAPTION);
    f.captionRect = RECT{f.border, f.border, windowSize.right - f.border, f.border + h};
    // With a 20 pixel caption, a border of 4 and a window 300 wide, the caption is {4, 4, 296,
    // 24}, size is 16 and right starts at 294. Close then gets x 276 to 292, maximise 258 to 274
    // and minimise 240 to 256, all with y 6 to 22.
    const int size = h - 4;
    int right = f.captionRect.right - 2;
    auto place = [&](RECT* r) {
        *r = RECT{right - size - 2, f.captionRect.top + 2, right - 2, f.captionRect.top + 2 + size};
        // The next button starts from this one's left side, so a button that is absent leaves no
        // gap.
        right = r->left;
    };
    // Everything else in the caption hangs on the system menu: without WS_SYSMENU there are no
    // buttons and no icon, whatever the other styles say.
    f.hasClose = (style & WS_SYSMENU) != 0;
    f.hasMax = f.hasClose && (style & WS_MAXIMIZEBOX) && !(exStyle & WS_EX_TOOLWINDOW);
    f.hasMin = f.hasClose && (style & WS_MINIMIZEBOX) && !(exStyle & WS_EX_TOOLWINDOW);
    // The calls must stay in this order, since each takes the rightmost free place. The title's
    // right limit relies on it too, by taking minimise, then maximise, then close as the leftmost
    // button.
    if (f.hasClose) place(&f.close);
    if (f.hasMax) place(&f.maximize);
    if (f.hasMin) place(&f.minimize);
    f.hasIcon = f.hasClose && !(exStyle & (WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME));
    if (f.hasIcon)
        f.icon = RECT{f.captionRect.left + 2, f.captionRect.top + 2, f.captionRect.left + 2 + size,
                      f.captionRect.top + 2 + size};
    return f;
}

// A copy of what the frame code needs from a window, so that drawing and hit testing can run
// without holding wm.mu.
struct FrameInfo {
    DWORD style = 0, exStyle = 0;
    RECT size{};    // window rectangle at (0, 0)
    RECT client{};  // client rectangle in window coordinates
    bool active = false;
    HICON icon = nullptr;
    // Stays false when the window was not found; the other fields are then only defaults and must
    // not be used.
    bool ok = false;
};

FrameInfo InfoOf(HWND hwnd) {
    FrameInfo fi;
    auto& wm = WindowManager::Get();
    // The lock ends with this function. Callers go on to GetWindowDC and similar calls, which take
    // wm.mu themselves.
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    if (!w) return fi;
    fi.style = w->style;
    fi.exStyle = w->exStyle;
    fi.size = WindowSize(*w);
    // Both rectangles share one coordinate space, so subtracting the window's origin leaves the
    // client area relative to the window's top-left corner, the same space Layout works in.
    fi.client = RECT{w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->rect.left,
                     w->client.bottom - w->rect.top};
    fi.active = w->ncActive;
    // The window's own small icon comes first, then the class's small icon, then the class's
    // normal one. The result may still be null.
    fi.icon = w->iconSmall ? w->iconSmall : w->cls->iconSmall ? w->cls->iconSmall : w->cls->icon;
    fi.ok = true;
    return fi;
}

// ---- painting --------------------------------------------------------------------------------
void Edge(HDC dc, const RECT& r, int light, int dark) { TwoColourEdge(dc, r, light, dark); }

// Draws centred on the button, reaching s, a quarter of its height, to each side: a 16 pixel
// button gives s = 4 and a mark about 9 pixels wide. The kind values are the ones DrawDefaultFrame
// passes: 0 close, 1 maximise, 2 minimise.
void Glyph(HDC dc, const RECT& r, int kind, bool zoomed) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    // Rectangle fills with the current brush, so the null brush is needed to leave the button face
    // showing inside the boxes.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = (r.bottom - r.top) / 4;
    switch (kind) {
    case 0:  // close
        // The second pass repeats both diagonals one pixel to the right, which makes the strokes
        // two pixels thick. LineTo leaves out its end point, hence the extra 1 on the end
        // coordinates.
        for (int d = 0; d < 2; ++d) {
            MoveToEx(dc, cx - s + d, cy - s, nullptr);
            LineTo(dc, cx + s + d + 1, cy + s + 1);
            MoveToEx(dc, cx + s + d, cy - s, nullptr);
            LineTo(dc, cx - s + d - 1, cy + s + 1);
        }
        break;
    case 1:  // maximise or restore
        if (zoomed) {
            // Restore is shown as two overlapping boxes, the back one shifted two pixels right and
            // up from the front one's place.
            Rectangle(dc, cx - s + 2, cy - s, cx + s + 2, cy + s - 2);
            Rectangle(dc, cx - s, cy - s + 2, cx + s, cy + s);
        } else {
            Rectangle(dc, cx - s, cy - s, cx + s + 1, cy + s + 1);
            // A second line under the top side gives the box a thicker title edge.
            MoveToEx(dc, cx - s, cy - s + 1, nullptr);
            LineTo(dc, cx + s, cy - s + 1);
        }
        break;
    default:  // minimise
        MoveToEx(dc, cx - s, cy + s - 1, nullptr);
        LineTo(dc, cx + s, cy + s - 1);
        MoveToEx(dc, cx - s, cy + s, nullptr);
        LineTo(dc, cx + s, cy + s);
        break;
    }
    // The old objects go back first because a pen that is still selected into a DC cannot be
    // properly deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Button(HDC dc, const RECT& r, int kind, bool zoomed) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    Edge(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    Glyph(dc, r, kind, zoomed);
}

// Created on first use and then shared by every caller, so it must be selected out again after use
// and never deleted. The negative height asks for 12 units of character height rather than cell
// height.
HFONT CaptionFont() {
    static HFONT font = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg 2");
    return font;
}

}  // namespace

int WidthForWholeTitle(HWND hwnd) {
    const FrameInfo fi = InfoOf(hwnd);
    if (!fi.ok || (fi.style & WS_CAPTION) != WS_CAPTION) return 0;
    // The title's room grows one for one with the window: measure it at any
    // width and add what the title lacks.
    constexpr int kProbe = 1000;
    // Only the width matters to Layout; the 100 is a filler. With a border of 4, a 20 pixel
    // caption, an icon and three buttons, the title runs from 26 to 936, which is 910 pixels of
    // room. A title 150 pixels wide then needs 1000 - 910 + 150 + 1 = 241.
    const Frame f = Layout(fi.style, fi.exStyle, RECT{0, 0, kProbe, 100});
    int left = f.captionRect.left + 4;
    if (f.hasIcon) left = f.icon.right + 4;
    // These limits and gaps repeat the text rectangle in DrawDefaultFrame. Change both together,
    // or the width returned here no longer fits the title as it is drawn.
    const int right = (f.hasMin     ? f.minimize.left
                       : f.hasMax   ? f.maximize.left
                       : f.hasClose ? f.close.left
                                    : f.captionRect.right) -
                      4;
    const std::wstring title = StoredWindowText(hwnd);
    HDC dc = GetDC(nullptr);
    // The measurement holds only if this is the font the caption is painted with.
    HGDIOBJ old = SelectObject(dc, CaptionFont());
    SIZE extent{};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return kProbe - (right - left) + static_cast<int>(extent.cx) + 1;
}

void DrawDefaultFrame(HWND hwnd) {
    const FrameInfo fi = InfoOf(hwnd);
    // When the client area covers the whole window there is no frame to draw, and no DC is made.
    if (!fi.ok || EqualRect(&fi.size, &fi.client)) return;
    const Frame f = Layout(fi.style, fi.exStyle, fi.size);
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    // The border fill below covers the whole window rectangle. Cutting the client area out of the
    // clip first is what keeps it from wiping the window's contents.
    ExcludeClipRect(dc, fi.client.left, fi.client.top, fi.client.right, fi.client.bottom);
    RECT r = fi.size;
    // Thick borders are filled and then get two nested edges, the second one pixel further in. A
    // border of 1 is a single line, and a border of 0 draws nothing here.
    if (f.border > 1) {
        FillRect(dc, &r, GetSysColorBrush(fi.active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
        Edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        InflateRect(&r, -1, -1);
        Edge(dc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    } else if (f.border == 1) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (fi.exStyle & WS_EX_CLIENTEDGE) {
        RECT e = fi.client;
        // The sunken edge lies in the two pixels just outside the client area: the outer ring is
        // drawn first, then the rectangle shrinks by one for the inner ring.
        InflateRect(&e, 2, 2);
        Edge(dc, e, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        InflateRect(&e, -1, -1);
        Edge(dc, e, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (f.caption) {
        FillRect(dc, &f.captionRect, GetSysColorBrush(fi.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT text = f.captionRect;
        text.left += 4;
        if (f.hasIcon) {
            // Without an icon handle the space stays reserved, so the title starts at the same
            // place either way.
            if (fi.icon)
                DrawIconEx(dc, f.icon.left, f.icon.top, fi.icon, f.icon.right - f.icon.left, f.icon.bottom - f.icon.top,
                           0, nullptr, DI_NORMAL);
            text.left = f.icon.right + 4;
        }
        // The title ends 4 pixels before the leftmost button present, or before the caption's own
        // right side when there is none.
        text.right = (f.hasMin     ? f.minimize.left
                      : f.hasMax   ? f.maximize.left
                      : f.hasClose ? f.close.left
                                   : text.right) -
                     4;
        const std::wstring title = StoredWindowText(hwnd);
        HGDIOBJ oldFont = SelectObject(dc, CaptionFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(fi.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // DT_NOPREFIX shows an ampersand in the title as it is instead of underlining the next
        // letter, and a title that does not fit ends in an ellipsis.
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
        const bool zoomed = (fi.style & WS_MAXIMIZE) != 0;
        if (f.hasClose) Button(dc, f.close, 0, zoomed);
        if (f.hasMax) Button(dc, f.maximize, 1, zoomed);
        if (f.hasMin) Button(dc, f.minimize, 2, zoomed);
    }
    // This stands outside the caption branch because a window without a caption can have scroll
    // bars too. It must come before ReleaseDC, which ends the DC and reports the changed area to
    // the display.
    DrawScrollBars(hwnd, dc, fi.client);
    ReleaseDC(hwnd, dc);
}

// ---- hit testing -------------------------------------------------------------------------------
LRESULT DefaultHitTest(HWND hwnd, POINT screen) {
    RECT window;
    if (!GetWindowRect(hwnd, &window) || !PtInRect(&window, screen)) return HTNOWHERE;
    const FrameInfo fi = InfoOf(hwnd);
    if (!fi.ok) return HTNOWHERE;
    const POINT p{screen.x - window.left, screen.y - window.top};
    if (PtInRect(&fi.client, p)) return HTCLIENT;
    const Frame f = Layout(fi.style, fi.exStyle, fi.size);
    // A maximised or minimised window keeps its thick border, but the border does not offer
    // sizing.
    const bool sizable = (fi.style & WS_THICKFRAME) && !(fi.style & (WS_MAXIMIZE | WS_MINIMIZE));
    if (sizable) {
        // Corners reach along the edges as far as a caption is high.
        const int corner = GetSystemMetrics(SM_CYCAPTION);
        const bool left = p.x < f.border, right = p.x >= fi.size.right - f.border;
        const bool top = p.y < f.border, bottom = p.y >= fi.size.bottom - f.border;
        // With a 20 pixel caption and a border of 4, a point at (15, 2) is on the top border and
        // near the left side, so it counts as the top-left corner; (30, 2) is plain top.
        const bool nearLeft = p.x < corner, nearRight = p.x >= fi.size.right - corner;
        const bool nearTop = p.y < corner, nearBottom = p.y >= fi.size.bottom - corner;
        // Corners must be tested before sides, since every corner point also lies on a side.
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    if (f.caption && PtInRect(&f.captionRect, p)) {
        // The buttons and the icon lie inside the caption rectangle, so they have to be tested
        // before HTCAPTION is returned.
        if (f.hasClose && PtInRect(&f.close, p)) return HTCLOSE;
        if (f.hasMax && PtInRect(&f.maximize, p)) return HTMAXBUTTON;
        if (f.hasMin && PtInRect(&f.minimize, p)) return HTMINBUTTON;
        if (f.hasIcon && PtInRect(&f.icon, p)) return HTSYSMENU;
        return HTCAPTION;
    }
    if (const LRESULT bar = ScrollBarsHitTest(hwnd, p, fi.client); bar != HTNOWHERE) return bar;
    return HTBORDER;
}

// ---- caption buttons and the move and size loop --------------------------------------------
namespace {

bool LeftDown() { return (GetKeyState(VK_LBUTTON) & 0x8000) != 0; }

// Messages of a modal mouse loop: the hooks see each; mouse and key messages
// are the loop's, everything else is handled as usual. False when the loop
// must end (quit request, capture lost).
bool NextLoopMessage(HWND hwnd, int filterCode, MSG* m) {
    for (;;) {
        // GetMessageW has taken the quit request out of the queue. Posting it again lets the outer
        // message loop see it and end as well.
        if (!GetMessageW(m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m->wParam));
            return false;
        }
        // A message that a hook claims is dropped, and the loop waits for the next one.
        if (CallMsgFilterW(m, filterCode)) continue;
        // Callers must take the capture before the first call, or the loop ends at its first
        // unfiltered message.
        if (GetCapture() != hwnd) return false;
        const bool mouse = m->message >= WM_MOUSEFIRST && m->message <= WM_MOUSELAST;
        const bool key = m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST;
        if (mouse || key) return true;
        // Dispatching the rest keeps painting and timers running while the button is held.
        DispatchMessageW(m);
    }
}

// A press on a caption button acts if the button is released over it.
void TrackButton(HWND hwnd, LRESULT hit) {
    // If the button is already up, no release would arrive to end the loop.
    if (!LeftDown()) return;
    SetCapture(hwnd);
    MSG m;
    bool act = false;
    while (NextLoopMessage(hwnd, MSGF_MENU, &m)) {
        if (m.message == WM_LBUTTONUP) {
            // The release is tested afresh against the current layout, so sliding off the button
            // cancels and sliding back on before the release still counts.
            act = DefaultHitTest(hwnd, m.pt) == hit;
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) break;
    }
    // Another window may have taken the capture meanwhile; it must not lose it here.
    if (GetCapture() == hwnd) ReleaseCapture();
    if (!act) return;
    WPARAM cmd = SC_CLOSE;
    // The same button restores or maximises depending on the state at release. Close, the initial
    // value, stays for the remaining hit code.
    if (hit == HTMAXBUTTON) cmd = IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    if (hit == HTMINBUTTON) cmd = SC_MINIMIZE;
    // Sent as a message so that the window's own procedure can handle or refuse the command.
    SendMessageW(hwnd, WM_SYSCOMMAND, cmd, 0);
}

void MoveSizeLoop(HWND hwnd, WPARAM cmd) {
    // The low four bits carry a hit code or an edge and must be masked off. SC_MOVE | HTCAPTION is
    // 0xF012, which masks to 0xF010, SC_MOVE.
    const bool move = (cmd & 0xFFF0) == SC_MOVE;
    const WPARAM edge = cmd & 0x0F;  // WMSZ_ for sizing
    // Nothing starts without the left button held, for a move of a maximised window, or for sizing
    // without a valid edge from 1 to 8.
    if (!LeftDown() || (move && IsZoomed(hwnd)) || (!move && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT))) return;
    RECT start;
    GetWindowRect(hwnd, &start);
    // A hook that returns non-zero forbids the operation. This comes before the capture and
    // WM_ENTERSIZEMOVE, so there is nothing to undo.
    if (CallHooks(WH_CBT, HCBT_MOVESIZE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&start))) return;
    // Positions are given to SetWindowPos in the parent's client coordinates.
    POINT parentOrigin{0, 0};
    // GetParent also returns the owner of a popup, whose position is in screen coordinates. Only a
    // real child has its parent's client origin subtracted.
    if (HWND parent = GetParent(hwnd); parent && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD))
        ClientToScreen(parent, &parentOrigin);
    MINMAXINFO mmi{};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{100000, 100000};
    // The window may change the limits filled in above; they are asked for once and hold for the
    // whole drag.
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    POINT origin;
    GetCursorPos(&origin);
    // Each way out of the loop below reaches WM_EXITSIZEMOVE, so the two messages stay paired.
    // Keep it so when adding an exit.
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    auto apply = [&](const RECT& r) {
        // The rectangle is in screen coordinates until here. For a move the size is left out, so a
        // handler of WM_MOVING can change only the position.
        SetWindowPos(hwnd, nullptr, r.left - parentOrigin.x, r.top - parentOrigin.y, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
    };
    MSG m;
    bool cancel = false;
    while (NextLoopMessage(hwnd, move ? MSGF_MOVE : MSGF_SIZE, &m)) {
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
            cancel = true;
            break;
        }
        // Other keys and mouse messages are swallowed while the drag runs.
        if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
        const int dx = m.pt.x - origin.x, dy = m.pt.y - origin.y;
        // Each step starts again from the original rectangle and the total mouse distance. Adding
        // up small steps would lose the pointer once a limit had stopped the edge.
        RECT r = start;
        if (move) {
            OffsetRect(&r, dx, dy);
            // The handler may alter r, and the altered rectangle is what gets applied.
            SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
            const bool l = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
            const bool rt = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
            const bool t = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
            const bool b = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
            const LONG minW = mmi.ptMinTrackSize.x, minH = mmi.ptMinTrackSize.y;
            // The maximum is raised to at least the minimum because std::clamp needs its lower
            // bound not to exceed the upper one.
            const LONG maxW = std::max(minW, mmi.ptMaxTrackSize.x), maxH = std::max(minH, mmi.ptMaxTrackSize.y);
            // The opposite side stays fixed. For a window from x 100 to 400 with a minimum width
            // of 120, dragging the left side by 250 asks for 350, but it stops at 280.
            if (l) r.left = std::clamp<LONG>(start.left + dx, r.right - maxW, r.right - minW);
            if (rt) r.right = std::clamp<LONG>(start.right + dx, r.left + minW, r.left + maxW);
            if (t) r.top = std::clamp<LONG>(start.top + dy, r.bottom - maxH, r.bottom - minH);
            if (b) r.bottom = std::clamp<LONG>(start.bottom + dy, r.top + minH, r.top + maxH);
            // Sent after the limits were applied, so the handler has the last word on the
            // rectangle.
            SendMessageW(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
        }
        apply(r);
        // The release is checked after apply, so the position at which the button came up still
        // counts.
        if (m.message == WM_LBUTTONUP) break;
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    // Escape puts back the rectangle from before the drag, still ahead of WM_EXITSIZEMOVE.
    if (cancel) apply(start);
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

// ---- default answers -------------------------------------------------------------------------------
bool DefFrameMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (msg) {
    case WM_NCPAINT: DrawDefaultFrame(hwnd); return true;
    case WM_NCACTIVATE: {
        {
            // The inner block releases wm.mu before the redraw, since DrawDefaultFrame takes it
            // again to read the new ncActive.
            auto& wm = WindowManager::Get();
            std::lock_guard lk(wm.mu);
            if (auto w = wm.FindLocked(hwnd)) w->ncActive = wParam != 0;
        }
        if (IsWindowVisible(hwnd)) DrawDefaultFrame(hwnd);
        *result = TRUE;
        return true;
    }
    // The signed macros matter: screen coordinates are negative left of or above the primary
    // display.
    case WM_NCHITTEST: *result = DefaultHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return true;
    case WM_NCLBUTTONDOWN: {
        const auto hit = static_cast<LRESULT>(wParam);
        // The sizing hit codes and the WMSZ_ edges run in the same order, so a subtraction
        // converts them: HTRIGHT is 11 and HTLEFT 10, giving 11 - 10 + 1 = 2, WMSZ_RIGHT.
        if (hit == HTCAPTION)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), lParam);
        else if (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON)
            TrackButton(hwnd, hit);
        else if ((hit == HTVSCROLL || hit == HTHSCROLL) && HasScrollBars(hwnd))
            TrackScrollBar(hwnd, hit == HTVSCROLL ? SB_VERT : SB_HORZ,
                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        else if (hit == HTSYSMENU)
            menus::TrackSystemMenu(hwnd);
        return true;
    }
    case WM_NCLBUTTONDBLCLK:
        // The second press of a fast pair arrives as a double click. Treating it as a press keeps
        // quick clicks on a scroll bar from losing every other one.
        if ((wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) &&
            HasScrollBars(hwnd)) {
            TrackScrollBar(hwnd, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return true;
        }
        // A double click toggles between maximised and restored, but only for windows that have a
        // maximise box.
        if (wParam == static_cast<WPARAM>(HTCAPTION) && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
            SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return true;
    case WM_SYSCOMMAND:
        // Only moving and sizing are answered here; false leaves the other commands to the caller.
        if ((wParam & 0xFFF0) == SC_MOVE || (wParam & 0xFFF0) == SC_SIZE) {
            MoveSizeLoop(hwnd, wParam);
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace kdx::ui
