// TrackPopupMenu(Ex): a modal loop on the calling thread over its own
// message queue. The first popup holds the capture, so every mouse message
// comes here; keys come from the queue whatever window they name. Each
// message of the loop is first shown to WH_MSGFILTER hooks as MSGF_MENU.
//
// The owner hears, unless TPM_NONOTIFY: WM_ENTERMENULOOP, WM_INITMENU,
// WM_INITMENUPOPUP (each popup as it opens), WM_MENUSELECT as the highlight
// moves, WM_MENUCHAR for a key no item claims, and on closing WM_MENUSELECT
// (0xFFFF, null), WM_UNINITMENUPOPUP (innermost first), WM_EXITMENULOOP;
// then the chosen command as a posted WM_COMMAND unless TPM_RETURNCMD.
//
// Sections: open popups / the tracker / levels / choosing / mouse / keys /
//           the loop / entry points
#include <algorithm>
#include <cwctype>
#include <mutex>
#include <unordered_map>

#include "platform/ui/src/menus/popup_internal.h"

namespace kdx::ui::menus {
namespace {

// ---- open popups ----------------------------------------------------------------------------------------
// Screen rectangles of the rows of every open popup, for GetMenuItemRect
// (which any thread may ask).
std::mutex openMu;
std::unordered_map<HMENU, std::vector<RECT>>& OpenRows() {
    static auto* m = new std::unordered_map<HMENU, std::vector<RECT>>;
    return *m;
}

void Publish(const Level& level) {
    RECT wr;
    GetWindowRect(level.wnd, &wr);
    std::vector<RECT> rows = level.rows;
    for (RECT& r : rows) OffsetRect(&r, wr.left, wr.top);
    std::lock_guard lk(openMu);
    OpenRows()[level.menu] = std::move(rows);
}

void Withdraw(HMENU menu) {
    std::lock_guard lk(openMu);
    OpenRows().erase(menu);
}

// ---- the tracker ----------------------------------------------------------------------------------------------
struct Tracker {
    HWND owner = nullptr;
    UINT flags = 0;
    std::vector<Level> levels;
    bool done = false;
    UINT command = 0;
    HHOOK cancelHook = nullptr;

    bool Notify() const { return !(flags & TPM_NONOTIFY); }
    LRESULT Tell(UINT msg, WPARAM w, LPARAM l) const {
        return Notify() && IsWindow(owner) ? SendMessageW(owner, msg, w, l) : 0;
    }
    bool Ours(HWND h) const {
        return std::any_of(levels.begin(), levels.end(), [h](const Level& l) { return l.wnd == h; });
    }
};

thread_local Tracker* t_tracker = nullptr;

LRESULT CALLBACK PopupProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Tracker* t = t_tracker;
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (t)
            for (const Level& level : t->levels)
                if (level.wnd == h) PaintLevel(level, t->owner, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CAPTURECHANGED:
        // Someone else took the mouse: the menu gives up, as on the original.
        if (t && !t->done && !t->Ours(reinterpret_cast<HWND>(l))) t->done = true;
        return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

void Cancel(Tracker& t) {
    if (t.done) return;
    t.done = true;
    // A sent message is handled inside the loop's wait, which must look again.
    if (!t.levels.empty()) PostMessageW(t.levels.front().wnd, WM_NULL, 0, 0);
}

// WM_CANCELMODE to the owner (sent or posted) ends the menu.
LRESULT CALLBACK CancelHook(int code, WPARAM w, LPARAM l) {
    Tracker* t = t_tracker;
    if (code == HC_ACTION && t && l) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(l);
        if (cwp->message == WM_CANCELMODE && (cwp->hwnd == t->owner || t->Ours(cwp->hwnd))) Cancel(*t);
    }
    return CallNextHookEx(t ? t->cancelHook : nullptr, code, w, l);
}

// ---- levels ---------------------------------------------------------------------------------------------------
bool Selectable(const Item& item) { return !item.Separator(); }

UINT SelectFlags(const Item& item, bool mouse) {
    UINT f = (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MFS_DEFAULT)) | MF_HILITE |
             (item.type & (MFT_OWNERDRAW | MFT_BITMAP));
    if (item.sub) f |= MF_POPUP;
    if (mouse) f |= MF_MOUSESELECT;
    return f;
}

void Repaint(const Level& level) {
    InvalidateRect(level.wnd, nullptr, FALSE);
    UpdateWindow(level.wnd);
}

void SetHot(Tracker& t, size_t depth, int hot, bool mouse) {
    Level& level = t.levels[depth];
    if (level.hot == hot) return;
    level.hot = hot;
    if (hot >= 0) level.items[hot].state |= MFS_HILITE;
    for (size_t i = 0; i < level.items.size(); ++i)
        if (static_cast<int>(i) != hot) level.items[i].state &= ~MFS_HILITE;
    SetHilite(level.menu, hot);
    Repaint(level);
    if (hot >= 0) {
        const Item& item = level.items[hot];
        const WORD which = item.sub ? static_cast<WORD>(hot) : static_cast<WORD>(item.id);
        t.Tell(WM_MENUSELECT, MAKEWPARAM(which, static_cast<WORD>(SelectFlags(item, mouse))),
               reinterpret_cast<LPARAM>(level.menu));
    }
}

void CloseLevel(Tracker& t) {
    Level level = std::move(t.levels.back());
    t.levels.pop_back();
    Withdraw(level.menu);
    SetHilite(level.menu, -1);
    if (IsWindow(level.wnd)) DestroyWindow(level.wnd);
    t.Tell(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), 0);
}

void CloseBelow(Tracker& t, size_t depth) {
    while (t.levels.size() > depth + 1) CloseLevel(t);
}

// Opens `menu` as a new level; `parentPos` is its item's position in the
// level above (0 for the top). `at` and `exclude` place the top level.
bool OpenLevel(Tracker& t, HMENU menu, UINT parentPos, POINT at, const RECT* exclude) {
    t.Tell(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(parentPos), FALSE));
    Level level;
    level.menu = menu;
    if (!MeasureLevel(level, t.owner) || level.items.empty()) return false;
    POINT pos;
    if (t.levels.empty()) {
        pos = PlacePopup(at, level.size, t.flags, exclude);
    } else {
        const Level& parent = t.levels.back();
        RECT pw, row = parent.rows[parentPos];
        GetWindowRect(parent.wnd, &pw);
        OffsetRect(&row, pw.left, pw.top);
        pos = PlaceSubPopup(pw, row, level.size);
    }
    HWND top = GetAncestor(t.owner, GA_ROOT);
    level.wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"#32768", L"", WS_POPUP, pos.x,
                                pos.y, level.size.cx, level.size.cy, top, nullptr, nullptr, nullptr);
    if (!level.wnd) return false;
    SetHilite(menu, -1);
    t.levels.push_back(std::move(level));
    Level& added = t.levels.back();
    SetWindowPos(added.wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(added.wnd);
    Publish(added);
    return true;
}

// Opens the sub-menu of item `pos` of level `depth` unless it is open already.
void OpenSub(Tracker& t, size_t depth, int pos, bool selectFirst) {
    const Item& item = t.levels[depth].items[pos];
    if (!item.sub || item.Grayed()) return;
    if (t.levels.size() > depth + 1 && t.levels[depth + 1].menu == item.sub) return;
    CloseBelow(t, depth);
    if (!OpenLevel(t, item.sub, static_cast<UINT>(pos), POINT{}, nullptr)) return;
    if (selectFirst) {
        const Level& sub = t.levels.back();
        for (size_t i = 0; i < sub.items.size(); ++i)
            if (Selectable(sub.items[i])) {
                SetHot(t, t.levels.size() - 1, static_cast<int>(i), false);
                break;
            }
    }
}

// ---- choosing ------------------------------------------------------------------------------------------------------
// Enter, a mnemonic or a click on item `pos` of level `depth`.
void Execute(Tracker& t, size_t depth, int pos, bool mouse) {
    Level& level = t.levels[depth];
    if (pos < 0 || static_cast<size_t>(pos) >= level.items.size()) return;
    const Item& item = level.items[pos];
    if (!Selectable(item)) return;
    SetHot(t, depth, pos, mouse);
    if (item.sub) {
        OpenSub(t, depth, pos, !mouse);
        return;
    }
    if (item.Grayed()) return;
    t.command = item.id;
    t.done = true;
}

// ---- mouse
// ----------------------------------------------------------------------------------------------------------- The
// deepest level under a screen point and its row there (-1: none).
bool HitTest(const Tracker& t, POINT pt, size_t* depth, int* row) {
    for (size_t d = t.levels.size(); d-- > 0;) {
        RECT wr;
        GetWindowRect(t.levels[d].wnd, &wr);
        if (!PtInRect(&wr, pt)) continue;
        *depth = d;
        *row = -1;
        POINT local{pt.x - wr.left, pt.y - wr.top};
        for (size_t i = 0; i < t.levels[d].rows.size(); ++i)
            if (PtInRect(&t.levels[d].rows[i], local)) *row = static_cast<int>(i);
        return true;
    }
    return false;
}

bool ChoosesWith(const Tracker& t, UINT msg) {
    if (msg == WM_LBUTTONUP) return true;
    return msg == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON);
}

// `m` carries its point in screen coordinates (see Run).
void Mouse(Tracker& t, const MSG& m) {
    const POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    const bool client = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST;
    if (m.message == WM_MOUSEWHEEL) return;
    const UINT msg = client ? m.message : m.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    size_t depth = 0;
    int row = -1;
    const bool inside = HitTest(t, pt, &depth, &row);
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                       msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
    if (!inside) {
        if (press)
            t.done = true;  // a click elsewhere closes the menu and goes no further
        else if (msg == WM_MOUSEMOVE && !t.levels.empty())
            SetHot(t, t.levels.size() - 1, -1, true);
        return;
    }
    if (row < 0 || !Selectable(t.levels[depth].items[row])) return;
    const Item item = t.levels[depth].items[row];
    if (msg == WM_MOUSEMOVE || press) {
        if (!(t.levels.size() > depth + 1 && t.levels[depth + 1].menu == item.sub && item.sub)) CloseBelow(t, depth);
        SetHot(t, depth, row, true);
        if (item.sub) OpenSub(t, depth, row, false);
        return;
    }
    if (ChoosesWith(t, msg) && !item.sub) Execute(t, depth, row, true);
}

// ---- keys
// -------------------------------------------------------------------------------------------------------------
void Move(Tracker& t, int step) {
    const size_t depth = t.levels.size() - 1;
    const Level& level = t.levels[depth];
    const int n = static_cast<int>(level.items.size());
    int i = level.hot;
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(level.items[i])) {
            SetHot(t, depth, i, false);
            return;
        }
    }
}

void Jump(Tracker& t, bool toEnd) {
    const size_t depth = t.levels.size() - 1;
    const Level& level = t.levels[depth];
    const int n = static_cast<int>(level.items.size());
    for (int k = 0; k < n; ++k) {
        const int i = toEnd ? n - 1 - k : k;
        if (Selectable(level.items[i])) {
            SetHot(t, depth, i, false);
            return;
        }
    }
}

void Mnemonic(Tracker& t, wchar_t ch) {
    const size_t depth = t.levels.size() - 1;
    const Level& level = t.levels[depth];
    const wchar_t key = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
    std::vector<int> matches;
    for (size_t i = 0; i < level.items.size(); ++i)
        // Owner-drawn items show no text of ours: their owner answers WM_MENUCHAR.
        if (Selectable(level.items[i]) && !(level.items[i].type & MFT_OWNERDRAW) &&
            menus::Mnemonic(level.items[i].text) == key)
            matches.push_back(static_cast<int>(i));
    if (matches.size() == 1) {
        Execute(t, depth, matches[0], false);
        return;
    }
    if (!matches.empty()) {  // several: step through them
        auto next = std::find_if(matches.begin(), matches.end(), [&](int i) { return i > level.hot; });
        SetHot(t, depth, next == matches.end() ? matches.front() : *next, false);
        return;
    }
    const LRESULT r =
        t.Tell(WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch), MF_POPUP), reinterpret_cast<LPARAM>(level.menu));
    const int pos = LOWORD(static_cast<DWORD>(r));
    switch (HIWORD(static_cast<DWORD>(r))) {
    case MNC_EXECUTE: Execute(t, depth, pos, false); break;
    case MNC_SELECT:
        if (pos < static_cast<int>(level.items.size()) && Selectable(level.items[pos])) SetHot(t, depth, pos, false);
        break;
    case MNC_CLOSE: t.done = true; break;
    default: break;
    }
}

// True when the message was a key of the menu's.
bool Key(Tracker& t, MSG& m) {
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (m.wParam >= 0x20) Mnemonic(t, static_cast<wchar_t>(m.wParam));
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_DEADCHAR: return true;
    default: return false;
    }
    const size_t depth = t.levels.size() - 1;
    const int hot = t.levels[depth].hot;
    switch (static_cast<int>(m.wParam)) {
    case VK_UP: Move(t, -1); break;
    case VK_DOWN: Move(t, 1); break;
    case VK_HOME: Jump(t, false); break;
    case VK_END: Jump(t, true); break;
    case VK_RIGHT:
        if (hot >= 0 && t.levels[depth].items[hot].sub) OpenSub(t, depth, hot, true);
        break;
    case VK_LEFT:
        if (depth > 0) CloseLevel(t);
        break;
    case VK_ESCAPE:
        if (depth > 0)
            CloseLevel(t);
        else
            t.done = true;
        break;
    case VK_RETURN:
        if (hot >= 0) Execute(t, depth, hot, false);
        break;
    case VK_MENU:
    case VK_F10: t.done = true; break;
    default: TranslateMessage(&m); break;  // letters come back as WM_CHAR
    }
    return true;
}

// ---- the loop
// ------------------------------------------------------------------------------------------------------------
bool IsMouse(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONDBLCLK) ||
           (msg >= 0x00A7 && msg <= 0x00A9);
}

void Run(Tracker& t) {
    MSG m;
    while (!t.done) {
        if (!IsWindow(t.owner) || t.levels.empty()) break;
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));  // the caller's loop must see it too
            break;
        }
        // Mouse points are screen coordinates in the menu loop, for the
        // filters as for the menu (the capture makes them client ones).
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL && m.hwnd) {
            POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            ClientToScreen(m.hwnd, &pt);
            m.lParam = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
        }
        if (CallMsgFilterW(&m, MSGF_MENU)) continue;
        if (IsMouse(m.message)) {
            Mouse(t, m);
            continue;
        }
        if (Key(t, m)) continue;
        DispatchMessageW(&m);
    }
}

// False when the menu could not be tracked at all; *command is the choice (0: none).
bool Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, UINT* command) {
    *command = 0;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    if (t_tracker) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return false;
    }
    RegisterPopupClass(&PopupProc);
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    t_tracker = &t;
    t.Tell(WM_ENTERMENULOOP, TRUE, 0);
    t.Tell(WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    if (OpenLevel(t, menu, 0, POINT{x, y}, exclude)) {
        t.cancelHook = SetWindowsHookExW(WH_CALLWNDPROC, &CancelHook, nullptr, GetCurrentThreadId());
        SetCapture(t.levels.front().wnd);
        Run(t);
        t.done = true;  // closing takes the capture away; that is no news
        if (GetCapture() == t.levels.front().wnd) ReleaseCapture();
        if (t.cancelHook) UnhookWindowsHookEx(t.cancelHook);
        t.cancelHook = nullptr;
    }
    t.Tell(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    while (!t.levels.empty()) CloseLevel(t);
    t.Tell(WM_EXITMENULOOP, TRUE, 0);
    t_tracker = nullptr;
    if (t.command && t.Notify() && !(flags & TPM_RETURNCMD) && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, t.command, 0);
    *command = t.command;
    return true;
}

}  // namespace
}  // namespace kdx::ui::menus

using namespace kdx::ui::menus;

// ---- entry points
// ------------------------------------------------------------------------------------------------------
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
    const RECT* exclude = params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr;
    UINT command = 0;
    const bool ok = Track(menu, flags, x, y, owner, exclude, &command);
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    return ok ? TRUE : FALSE;
}

BOOL EndMenu() {
    if (!t_tracker) return FALSE;
    Cancel(*t_tracker);
    return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT pos, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard lk(openMu);
    auto it = OpenRows().find(menu);
    if (it == OpenRows().end() || pos >= it->second.size()) return FALSE;
    *rect = it->second[pos];
    return TRUE;
}
