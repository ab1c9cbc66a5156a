// "tooltips_class32": a topmost popup that shows a tool's text after the
// mouse rests on the tool. The tool windows' mouse messages reach it relayed
// (TTM_RELAYEVENT) or, with TTF_SUBCLASS, by subclassing the tool window;
// tracking tips (TTF_TRACK) show where and while their owner says.
//
// Sections: state / tools / showing / painting / relayed mouse / subclassing
//           / window procedure
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"

namespace kdx::ui {
namespace {

// ---- state --------------------------------------------------------------------------------------
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeaveCheckMs = 100;
// Caps both stored text and text fetched from a tool's window, counted in wchar_t. Longer strings
// are cut, not refused.
constexpr size_t kMaxText = 4096;
// At this count TTM_ADDTOOLW returns FALSE, even when it would only replace a tool already in the
// list.
constexpr size_t kMaxTools = 4096;

// A tool is identified by the pair hwnd and id. Its text has one source at a time: the callback
// flag, a string resource, or text itself; SetText clears the other two whenever it sets one.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    // With TTF_IDISHWND this holds a window handle, and that whole window is the tool.
    UINT_PTR id = 0;
    // In client coordinates of hwnd; not looked at when TTF_IDISHWND is set.
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    UINT_PTR resourceId = 0;  // a string id of hinst
    std::wstring text;
    LPARAM lParam = 0;
};

// State of one tooltip window, made in WM_NCCREATE and freed in WM_NCDESTROY. current and
// trackTool are positions in tools, -1 for none, so whatever removes a tool has to adjust both.
struct Tip {
    HWND hwnd = nullptr;
    std::vector<Tool> tools;
    bool active = true;
    // Stays set after the tip times out or a click hides it, so further moves over the same tool
    // do not bring the tip back.
    int current = -1;  // tool under the mouse (relayed)
    bool shown = false;
    int trackTool = -1;  // the tracking tool shown
    POINT trackAt{};
    UINT initialMs = 0, autopopMs = 0, reshowMs = 0;  // 0: from the double-click time
    // Zero or less means one line of any length; a positive value wraps the text at that many
    // pixels.
    int maxWidth = -1;
    COLORREF back = CLR_DEFAULT, fore = CLR_DEFAULT;
    RECT margin{2, 2, 2, 2};
    HFONT font = nullptr;
    // The text Paint draws, resolved when the tip is shown. Painting never asks the tool's window
    // for it.
    std::wstring shownText;
};

Tip* Get(HWND h) { return ctl::StateOf<Tip>(h); }

// With a double-click time of 500 ms the three defaults are 500 ms before showing, 5000 ms on
// screen and 100 ms when moving from one shown tip to the next tool.
UINT InitialMs(const Tip& t) { return t.initialMs ? t.initialMs : GetDoubleClickTime(); }
UINT AutopopMs(const Tip& t) { return t.autopopMs ? t.autopopMs : GetDoubleClickTime() * 10; }
UINT ReshowMs(const Tip& t) { return t.reshowMs ? t.reshowMs : GetDoubleClickTime() / 5; }

// ---- tools -----------------------------------------------------------------------------------------
bool SizeOk(const TTTOOLINFOW* ti) { return ti && ti->cbSize >= TTTOOLINFOW_V1_SIZE && ti->cbSize <= 4096; }
// A structure that ends just before lpReserved still holds lParam; a shorter one does not, and
// touching lParam there would run past the caller's memory.
bool HasLParam(const TTTOOLINFOW* ti) { return ti->cbSize >= offsetof(TTTOOLINFOW, lpReserved); }

int FindTool(const Tip& t, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return static_cast<int>(i);
    return -1;
}
// Yields -1 for a null or wrongly sized structure, so a result of 0 or more also tells the message
// handlers that ti may be dereferenced.
int FindTool(const Tip& t, const TTTOOLINFOW* ti) { return SizeOk(ti) ? FindTool(t, ti->hwnd, ti->uId) : -1; }

// The order of the tests matters. The callback marker is no real address and must be caught before
// anything reads through it, and null would also pass IS_INTRESOURCE, as id 0. text must not point
// into tool.text, which is cleared first.
void SetText(Tool& tool, LPCWSTR text, HINSTANCE hinst) {
    tool.callback = text == LPSTR_TEXTCALLBACKW;
    tool.resourceId = 0;
    tool.text.clear();
    if (tool.callback || !text) return;
    if (IS_INTRESOURCE(text)) {
        tool.resourceId = reinterpret_cast<UINT_PTR>(text);
        tool.hinst = hinst;
        return;
    }
    const std::wstring s(text);
    tool.text = s.substr(0, kMaxText);
}

// Reads ti without checking it: the caller must have passed it through SizeOk, directly or by way
// of FindTool.
Tool ToolFrom(const TTTOOLINFOW& ti) {
    Tool tool;
    tool.flags = ti.uFlags;
    tool.hwnd = ti.hwnd;
    tool.id = ti.uId;
    tool.rect = ti.rect;
    tool.hinst = ti.hinst;
    SetText(tool, ti.lpszText, ti.hinst);
    if (HasLParam(&ti)) tool.lParam = ti.lParam;
    return tool;
}

void FillInfo(const Tool& tool, TTTOOLINFOW* ti) {
    ti->uFlags = tool.flags;
    ti->hwnd = tool.hwnd;
    ti->uId = tool.id;
    ti->rect = tool.rect;
    ti->hinst = tool.hinst;
    if (HasLParam(ti)) ti->lParam = tool.lParam;
    // lpszText is the caller's buffer (TTM_GETTOOLINFO fills it when given).
}

// The window a tool belongs to and the point, in that window's coordinates,
// that hits it.
bool Hits(const Tool& tool, HWND window, POINT client) {
    // Tracking tools never react to the mouse; only TTM_TRACKACTIVATE shows them.
    if (tool.flags & TTF_TRACK) return false;
    if (tool.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(tool.id) == window;
    // PtInRect leaves out the right and bottom edges: a rect of 0,0,10,10 is hit at x = 9 but not
    // at x = 10.
    return tool.hwnd == window && PtInRect(&tool.rect, client);
}

// The first match wins, so where rectangles overlap the tool added earlier gets the tip.
int ToolAt(const Tip& t, HWND window, POINT client) {
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (Hits(t.tools[i], window, client)) return static_cast<int>(i);
    return -1;
}

// The text to show: its own, a string resource, or asked of the tool's
// window (TTN_GETDISPINFOW); empty shows nothing.
std::wstring TextOf(Tip& t, int index) {
    if (index < 0 || index >= static_cast<int>(t.tools.size())) return {};
    // A copy, because the WM_NOTIFY below runs the owner's code, which may add or delete tools and
    // so move or free the vector's elements.
    Tool tool = t.tools[static_cast<size_t>(index)];
    if (tool.resourceId) {
        // If the string cannot be loaded, the zeroed buffer gives empty text and nothing is shown.
        wchar_t buf[1024] = {};
        LoadStringW(tool.hinst, static_cast<UINT>(tool.resourceId), buf, 1024);
        return buf;
    }
    if (!tool.callback) return tool.text;
    // Zeroed so that an owner that ignores the notification leaves both lpszText and szText empty,
    // which reads as no text.
    NMTTDISPINFOW di{};
    di.lParam = tool.lParam;
    di.uFlags = tool.flags;
    di.hdr.hwndFrom = t.hwnd;
    di.hdr.idFrom = tool.id;
    di.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&di));
    std::wstring text;
    // A pointer or resource id put in lpszText takes precedence; szText is used only when lpszText
    // is left null or set to the callback marker.
    if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW) {
        if (IS_INTRESOURCE(di.lpszText)) {
            wchar_t buf[1024] = {};
            LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(di.lpszText)), buf, 1024);
            text = buf;
        } else {
            text.assign(di.lpszText, wcsnlen(di.lpszText, kMaxText));
        }
    } else {
        // szText has room for 80 characters and may be full without a terminator, hence the
        // bounded length.
        text.assign(di.szText, wcsnlen(di.szText, 80));
    }
    if ((di.uFlags & TTF_DI_SETITEM) && IsWindow(t.hwnd) && Get(t.hwnd) == &t) {
        // Looked up again by hwnd and id, since the position may have changed while the owner
        // handled the notification.
        const int again = FindTool(t, tool.hwnd, tool.id);
        // Storing the answer also clears the callback flag, so the owner is not asked again for
        // this tool.
        if (again >= 0) SetText(t.tools[static_cast<size_t>(again)], text.c_str(), nullptr);
    }
    return text;
}

// ---- showing -----------------------------------------------------------------------------------------
HFONT FontOf(const Tip& t) { return t.font ? t.font : ctl::DefaultGuiFont(); }

SIZE Measure(const Tip& t, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    // 100000 stands in for "no limit" when the text is to stay on one line.
    RECT r{0, 0, t.maxWidth > 0 ? t.maxWidth : 100000, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The extra 4 and 2 pixels are the insets Paint applies, 2 on each side and 1 at top and
    // bottom. Text of 100 x 13 with margins of 2 gives a window of 108 x 19, and Paint's rectangle
    // then runs from 4 to 104 and from 3 to 16, again 100 x 13. Change both places together.
    return SIZE{r.right + t.margin.left + t.margin.right + 4, r.bottom + t.margin.top + t.margin.bottom + 2};
}

// Mouse-driven tips show only while the owner's top-level window is active, unless TTS_ALWAYSTIP
// is set or there is no owner. Tracking tips do not pass through this test.
bool OwnerActive(const Tip& t) {
    if (GetWindowLongPtrW(t.hwnd, GWL_STYLE) & TTS_ALWAYSTIP) return true;
    HWND owner = GetWindow(t.hwnd, GW_OWNER);
    return !owner || GetAncestor(owner, GA_ROOT) == GetActiveWindow();
}

// Leaves current and trackTool as they are and uses them to pick the tool that gets TTN_POP. Relay
// and TTM_DELTOOLW therefore change them only after this call.
void Hide(Tip& t) {
    KillTimer(t.hwnd, kPopTimer);
    KillTimer(t.hwnd, kLeaveTimer);
    if (!t.shown) return;
    // Cleared before the calls below, which can run other window code: a nested Hide then returns
    // early and TTN_POP goes out once per showing.
    t.shown = false;
    const HWND hwnd = t.hwnd;
    ShowWindow(hwnd, SW_HIDE);
    const int index = t.trackTool >= 0 ? t.trackTool : t.current;
    if (index >= 0 && index < static_cast<int>(t.tools.size())) {
        const Tool& tool = t.tools[static_cast<size_t>(index)];
        NMHDR hdr{hwnd, tool.id, TTN_POP};
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
    }
}

// Shows tool `index`'s text at screen point `at` (kept on the screen).
void ShowAt(Tip& t, int index, POINT at) {
    const HWND hwnd = t.hwnd;
    std::wstring text = TextOf(t, index);
    // Fetching the text may have run the owner's code, which can destroy this window and its
    // state; t must not be touched in that case.
    if (!IsWindow(hwnd) || Get(hwnd) != &t) return;
    if (text.empty()) {
        Hide(t);
        return;
    }
    t.shownText = std::move(text);
    const SIZE size = Measure(t, t.shownText);
    // The primary screen's size is the fallback should the work area query fail.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The inner max keeps clamp's upper bound from falling below its lower one when the tip is
    // wider than the work area; such a tip starts at the left edge. With a work area of 0 to 1920
    // and a width of 200, x = 1800 becomes 1720.
    int x = std::clamp<int>(at.x, work.left, std::max<int>(work.left, work.right - size.cx));
    // A tip that would cross the bottom goes above the pointer. ShowCurrent passes the cursor's y
    // plus 20, so for a cursor at 1020, a height of 19 and a bottom of 1040, y is 1040 - 19 - 24 =
    // 997: the tip ends at 1016, 4 pixels above the cursor.
    int y = at.y + size.cy > work.bottom ? at.y - size.cy - 24 : at.y;
    y = std::max<int>(work.top, y);
    const Tool& tool = t.tools[static_cast<size_t>(index)];
    NMHDR hdr{hwnd, tool.id, TTN_SHOW};
    SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
    if (!IsWindow(hwnd)) return;
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // A tip already on screen at the same size would otherwise keep showing its old text.
    InvalidateRect(hwnd, nullptr, FALSE);
    t.shown = true;
    // A tracking tip gets neither timer, so it does not time out or close when the mouse is
    // elsewhere.
    if (t.trackTool < 0) {
        SetTimer(hwnd, kPopTimer, AutopopMs(t), nullptr);
        SetTimer(hwnd, kLeaveTimer, kLeaveCheckMs, nullptr);
    }
}

void ShowCurrent(Tip& t) {
    // Windows timers repeat; stopping this one here makes the show delay a single shot.
    KillTimer(t.hwnd, kShowTimer);
    if (!t.active || t.current < 0 || !OwnerActive(t)) return;
    POINT cursor;
    GetCursorPos(&cursor);
    ShowAt(t, t.current, POINT{cursor.x, cursor.y + 20});
}

// Still over the tool shown? (The tool's window may not relay a leave.)
void CheckLeave(Tip& t) {
    if (!t.shown || t.current < 0) return;
    const Tool& tool = t.tools[static_cast<size_t>(t.current)];
    const HWND window = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
    POINT p;
    GetCursorPos(&p);
    // Another window at the cursor, even a child of the tool's window, counts as having left. The
    // tip itself does not get in the way, as it answers WM_NCHITTEST with HTTRANSPARENT.
    if (WindowFromPoint(p) == window) {
        ScreenToClient(window, &p);
        if (Hits(tool, window, p)) return;
    }
    // Forgetting the tool lets a later move back onto it start the show delay afresh; Relay
    // ignores moves that leave current unchanged.
    t.current = -1;
    Hide(t);
}

// ---- painting ---------------------------------------------------------------------------------------------
void Paint(Tip& t) {
    ctl::BufferedPaint p(t.hwnd);
    HDC dc = p.dc();
    RECT r = p.client();
    // CLR_DEFAULT is resolved at each paint, so the tip follows changes to the system colours.
    ctl::FillColor(dc, r, t.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t.back);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, t.fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t.fore);
    RECT text{r.left + 2 + t.margin.left, r.top + 1 + t.margin.top, r.right - 2 - t.margin.right,
              r.bottom - 1 - t.margin.bottom};
    // Wrapping is chosen by the same maxWidth test as in Measure; if the two differed, the text
    // would not fit the window sized for it.
    DrawTextW(dc, t.shownText.c_str(), static_cast<int>(t.shownText.size()), &text,
              DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
    SelectObject(dc, old);
}

// ---- relayed mouse -----------------------------------------------------------------------------------------
void Relay(Tip& t, const MSG& m) {
    if (m.message == WM_MOUSEMOVE) {
        const POINT client{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        const int index = ToolAt(t, m.hwnd, client);
        // Moves within one tool do nothing, so the delay runs from entering the tool and is not
        // restarted by each move.
        if (index == t.current) return;
        // Read before Hide clears it: going straight from a visible tip to another tool uses the
        // short reshow delay instead of the initial one.
        const bool wasShown = t.shown;
        Hide(t);
        t.current = index;
        if (index >= 0 && t.active)
            SetTimer(t.hwnd, kShowTimer, wasShown ? ReshowMs(t) : InitialMs(t), nullptr);
        else
            KillTimer(t.hwnd, kShowTimer);
        return;
    }
    // The range covers presses, releases and double clicks of the left, right and middle buttons.
    if ((m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) || m.message == WM_MOUSEWHEEL ||
        m.message == WM_MOUSELEAVE) {
        // A press hides the tip until the mouse moves to another tool.
        KillTimer(t.hwnd, kShowTimer);
        Hide(t);
        // After a leave the tool is forgotten, so coming back to it shows the tip again; after a
        // press it is kept, so the tip stays away.
        if (m.message == WM_MOUSELEAVE) t.current = -1;
    }
}

// ---- subclassing ------------------------------------------------------------------------------------------
// TTF_SUBCLASS: the tip takes the tool window's mouse messages itself.
struct Subclass {
    // One entry serves every tip watching the window. previous is null only until the procedure
    // has been replaced.
    WNDPROC previous = nullptr;
    std::vector<HWND> tips;
};
std::mutex& SubMu() {
    static std::mutex m;
    return m;
}
std::map<HWND, Subclass>& Subclassed() {
    // Never deleted, so window procedures can still use it while static objects are being
    // destroyed at exit.
    static auto* m = new std::map<HWND, Subclass>;
    return *m;
}

LRESULT CALLBACK ToolWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    WNDPROC previous = nullptr;
    std::vector<HWND> tips;
    {
        // The lock covers only the lookup and the copies. Messages sent below can come back into
        // this procedure, and taking this mutex twice on one thread would deadlock.
        std::lock_guard lk(SubMu());
        auto it = Subclassed().find(h);
        if (it == Subclassed().end()) return DefWindowProcW(h, m, w, l);
        previous = it->second.previous;
        tips = it->second.tips;
        // Handles are reused, so an entry left behind could be taken for that of a later window.
        if (m == WM_NCDESTROY) Subclassed().erase(it);
    }
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE) {
        // Time and cursor position are left zero; Relay reads only the window, the message and
        // lParam.
        MSG msg{h, m, w, l, 0, {}};
        for (HWND tip : tips)
            if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    if (m == WM_NCDESTROY) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    // A window procedure obtained from SetWindowLongPtrW may be a special handle rather than a
    // plain address, so it has to be called through CallWindowProcW.
    return CallWindowProcW(previous, h, m, w, l);
}

void SubclassTool(HWND tip, HWND window) {
    if (!IsWindow(window)) return;
    std::lock_guard lk(SubMu());
    auto& entry = Subclassed()[window];
    // Replacing the procedure a second time would save ToolWindowProc as its own predecessor and
    // make it call itself without end.
    if (!entry.previous)
        entry.previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ToolWindowProc)));
    // Several tools of one tip can share a window; listing the tip once keeps each mouse message
    // from being relayed to it repeatedly.
    if (std::find(entry.tips.begin(), entry.tips.end(), tip) == entry.tips.end()) entry.tips.push_back(tip);
}

void Unsubclass(HWND tip, HWND window) {
    std::lock_guard lk(SubMu());
    auto it = Subclassed().find(window);
    if (it == Subclassed().end()) return;
    auto& tips = it->second.tips;
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    // The procedure stays in place (something may have subclassed on top);
    // with no tips left it only passes messages on.
}

HWND ToolWindow(const Tool& tool) { return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd; }

// ---- window procedure -----------------------------------------------------------------------------------
LRESULT ToolMessage(Tip& t, UINT m, WPARAM w, LPARAM l) {
    // Only a cast. For TTM_TRACKPOSITION l is a packed point and for TTM_HITTESTW another
    // structure, so those cases must not use ti.
    auto* ti = reinterpret_cast<TTTOOLINFOW*>(l);
    switch (m) {
    case TTM_ADDTOOLW: {
        if (!SizeOk(ti) || t.tools.size() >= kMaxTools) return FALSE;
        // Adding a hwnd and id pair that is already present overwrites that tool in place, which
        // keeps its position and the count.
        const int existing = FindTool(t, ti);
        Tool tool = ToolFrom(*ti);
        if (existing >= 0)
            t.tools[static_cast<size_t>(existing)] = tool;
        else
            t.tools.push_back(tool);
        if (tool.flags & TTF_SUBCLASS) SubclassTool(t.hwnd, ToolWindow(tool));
        return TRUE;
    }
    case TTM_DELTOOLW: {
        const int i = FindTool(t, ti);
        if (i < 0) return 0;
        // Hidden while the tool is still in the list, because Hide looks it up to send TTN_POP. A
        // show timer still pending finds current at -1 and shows nothing.
        if (i == t.current || i == t.trackTool) {
            Hide(t);
            t.current = t.trackTool = -1;
        }
        if (t.tools[static_cast<size_t>(i)].flags & TTF_SUBCLASS)
            Unsubclass(t.hwnd, ToolWindow(t.tools[static_cast<size_t>(i)]));
        t.tools.erase(t.tools.begin() + i);
        // Tools behind the erased one move down by one: deleting tool 2 while tool 5 is current
        // makes current 4.
        if (t.current > i) --t.current;
        if (t.trackTool > i) --t.trackTool;
        return 0;
    }
    case TTM_NEWTOOLRECTW: {
        const int i = FindTool(t, ti);
        if (i >= 0) t.tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
    }
    case TTM_GETTOOLINFOW: {
        const int i = FindTool(t, ti);
        if (i < 0) return FALSE;
        FillInfo(t.tools[static_cast<size_t>(i)], ti);
        // Here lpszText is a buffer to fill, so null, the callback marker and resource ids are
        // ruled out before anything is written through it.
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(ti->lpszText))
            cc::CopyText(t.tools[static_cast<size_t>(i)].text, ti->lpszText, 80);
        return TRUE;
    }
    case TTM_SETTOOLINFOW: {
        const int i = FindTool(t, ti);
        if (i >= 0) t.tools[static_cast<size_t>(i)] = ToolFrom(*ti);
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        const int i = FindTool(t, ti);
        if (i < 0) return 0;
        SetText(t.tools[static_cast<size_t>(i)], ti->lpszText, ti->hinst);
        if (t.shown && (i == t.current || i == t.trackTool)) {
            t.shownText = TextOf(t, i);
            if (t.shownText.empty())
                Hide(t);
            else
                InvalidateRect(t.hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case TTM_GETTEXTW: {
        const int i = FindTool(t, ti);
        if (i < 0 || !ti->lpszText) return 0;
        // wParam: the buffer's room (0: 80, as older callers assume).
        cc::CopyText(TextOf(t, i), ti->lpszText, w ? static_cast<int>(w) : 80);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(t.tools.size());
    case TTM_ENUMTOOLSW: {
        // w is the position in the list, which shifts when an earlier tool is deleted.
        if (!SizeOk(ti) || w >= t.tools.size()) return FALSE;
        FillInfo(t.tools[w], ti);
        return TRUE;
    }
    case TTM_GETCURRENTTOOLW: {
        const int i = t.trackTool >= 0 ? t.trackTool : t.current;
        if (!t.shown || i < 0) return FALSE;
        // With no usable structure the return value alone says whether a tip is showing.
        if (SizeOk(ti)) FillInfo(t.tools[static_cast<size_t>(i)], ti);
        return TRUE;
    }
    case TTM_HITTESTW: {
        auto* hit = reinterpret_cast<TTHITTESTINFOW*>(l);
        if (!hit) return FALSE;
        const int i = ToolAt(t, hit->hwnd, hit->pt);
        if (i < 0) return FALSE;
        // The caller has to set cbSize in the embedded ti to get the tool's details; otherwise it
        // only learns that there was a hit.
        if (SizeOk(&hit->ti)) FillInfo(t.tools[static_cast<size_t>(i)], &hit->ti);
        return TRUE;
    }
    case TTM_TRACKACTIVATE: {
        const int i = FindTool(t, ti);
        if (!w) {
            // An unknown tool or a null pointer also ends tracking; naming some other known tool
            // leaves the tip alone.
            if (i == t.trackTool || i < 0) {
                Hide(t);
                t.trackTool = -1;
            }
            return 0;
        }
        if (i < 0 || !(t.tools[static_cast<size_t>(i)].flags & TTF_TRACK)) return 0;
        // Set before ShowAt, which checks trackTool to decide whether to start the timers.
        t.trackTool = i;
        ShowAt(t, i, t.trackAt);
        return 0;
    }
    case TTM_TRACKPOSITION:
        // The macros keep the sign, so positions on a monitor left of or above the primary one
        // come out negative as they should.
        t.trackAt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (t.shown && t.trackTool >= 0) ShowAt(t, t.trackTool, t.trackAt);
        return 0;
    default: return 0;
    }
}

LRESULT CALLBACK TooltipProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        ctl::MakeState<Tip>(h)->hwnd = h;
        // Always topmost, never activated, as the original makes it.
        SetWindowLongPtrW(h, GWL_EXSTYLE,
                          GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
        return DefWindowProcW(h, m, w, l);
    }
    Tip* t = Get(h);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when there is no state
    // yet.
    if (!t) return DefWindowProcW(h, m, w, l);
    switch (m) {
    case WM_NCDESTROY:
        // Done before the state is freed, since the list of tools lives in it.
        for (const Tool& tool : t->tools)
            if (tool.flags & TTF_SUBCLASS) Unsubclass(h, ToolWindow(tool));
        ctl::FreeState<Tip>(h);
        return DefWindowProcW(h, m, w, l);
    // Paint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*t); return 0;
    // Only the handle is kept and nothing here deletes it: the font must outlive its use by the
    // tip.
    case WM_SETFONT: t->font = reinterpret_cast<HFONT>(w); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_TIMER:
        if (w == kShowTimer) ShowCurrent(*t);
        if (w == kPopTimer) Hide(*t);
        if (w == kLeaveTimer) CheckLeave(*t);
        return 0;
    case WM_GETTEXT: cc::CopyText(t->shownText, reinterpret_cast<LPWSTR>(l), static_cast<int>(w)); return 0;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(t->shownText.size());
    case TTM_ACTIVATE:
        t->active = w != 0;
        if (!t->active) {
            KillTimer(h, kShowTimer);
            Hide(*t);
        }
        return 0;
    case TTM_RELAYEVENT:
        if (const auto* msg = reinterpret_cast<const MSG*>(l)) Relay(*t, *msg);
        return 0;
    case TTM_SETDELAYTIME: {
        // The low word is taken as signed and negative values become 0, which selects the default:
        // 0xFFFF reads as -1 and restores the double-click based delay.
        const int ms = static_cast<short>(LOWORD(static_cast<DWORD>(l)));
        const UINT v = ms < 0 ? 0 : static_cast<UINT>(ms);
        if (w == TTDT_INITIAL) t->initialMs = v;
        if (w == TTDT_AUTOPOP) t->autopopMs = v;
        if (w == TTDT_RESHOW) t->reshowMs = v;
        if (w == TTDT_AUTOMATIC) {
            // Keeps the ratios of the defaults: 400 gives 400 ms to show, 4000 ms on screen and 80
            // ms to reshow.
            t->initialMs = v;
            t->autopopMs = v * 10;
            t->reshowMs = v / 5;
        }
        return 0;
    }
    case TTM_GETDELAYTIME: return w == TTDT_AUTOPOP ? AutopopMs(*t) : w == TTDT_RESHOW ? ReshowMs(*t) : InitialMs(*t);
    case TTM_SETMAXTIPWIDTH: {
        const int old = t->maxWidth;
        t->maxWidth = static_cast<int>(l);
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_SETTIPBKCOLOR: t->back = static_cast<COLORREF>(w); return 0;
    case TTM_SETTIPTEXTCOLOR: t->fore = static_cast<COLORREF>(w); return 0;
    case TTM_GETTIPBKCOLOR: return t->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t->back;
    case TTM_GETTIPTEXTCOLOR: return t->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t->fore;
    case TTM_SETMARGIN:
        if (l) t->margin = *reinterpret_cast<const RECT*>(l);
        return 0;
    case TTM_GETMARGIN:
        if (l) *reinterpret_cast<RECT*>(l) = t->margin;
        return 0;
    case TTM_POP:
        // Also cancels a tip that is still waiting to appear, which Hide alone would not do.
        KillTimer(h, kShowTimer);
        Hide(*t);
        return 0;
    // Skips the delay but not ShowCurrent's conditions: the tip must be active, the mouse on a
    // known tool and the owner active.
    case TTM_POPUP: ShowCurrent(*t); return 0;
    case TTM_UPDATE:
        if (t->shown) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case TTM_WINDOWFROMPOINT: {
        const auto* p = reinterpret_cast<const POINT*>(l);
        return p ? reinterpret_cast<LRESULT>(WindowFromPoint(*p)) : 0;
    }
    default:
        // The wide-character tool messages are numbered consecutively; the count and the two
        // tracking messages lie outside that range and are tested separately.
        if ((m >= TTM_ADDTOOLW && m <= TTM_GETCURRENTTOOLW) || m == TTM_GETTOOLCOUNT) return ToolMessage(*t, m, w, l);
        if (m == TTM_TRACKACTIVATE || m == TTM_TRACKPOSITION) return ToolMessage(*t, m, w, l);
        return DefWindowProcW(h, m, w, l);
    }
}

void RegisterTooltip() {
    // CS_SAVEBITS lets the system keep the pixels under the tip and put them back when it hides,
    // sparing the windows below a repaint.
    RegisterBuiltinWindowClass(TOOLTIPS_CLASSW, TooltipProc, CS_DBLCLKS | CS_SAVEBITS, ctl::kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Tooltip, TOOLTIPS_CLASSW, kdx::ui::RegisterTooltip);
