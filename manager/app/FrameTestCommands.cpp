// The main frame's verbs of the client's test hook (manager/shell/TestCommands.h),
// built into KDXManager with KDX_TEST_VERBS only: the program itself (page,
// dump, close), the language checks, the dialogs and message boxes over the
// frame, where things are on the screen, and the frame's own state, alarm
// pop-ups and pages. Each goes through the message a click or a key would
// send; the read-only ones serve the suites that click as a person.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/TestCommands.h"
#include "manager/app/AlarmChain.h"
#include "manager/app/FrameTestCommands.h"
#include "manager/app/LanguageAudit.h"
#include "manager/app/LocalCfgPane.h"
#include "manager/app/LogManage.h"
#include "manager/app/MainFrame.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl_listview.h"
#include "platform/ui/window_surface.h"

namespace {

using Args = const std::vector<std::string>&;

// The shown top-level window of the process that has a child with this id
// (a message box's text is 0xFFFF); the newest first.
HWND FindWindowWithChild(int childId) {
    struct Search {
        int id;
        HWND found;
    } search{childId, nullptr};
    EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (!IsWindowVisible(wnd) || !GetDlgItem(wnd, s->id)) return TRUE;
            s->found = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND wnd) {
    wchar_t text[1024] = {};
    if (wnd) GetWindowTextW(wnd, text, static_cast<int>(std::size(text)));
    return kdx::WideToUtf8(text);
}

}  // namespace

// The groups of verbs, each a function of the frame's friend.
struct FrameTestVerbs {
    // page, dump, close, frame-close.
    static void Program(HWND self) {
        kdxtest::RegisterTestCommand("page", [self](Args args) -> std::string {
            if (args.size() != 1) return "usage: page <id>";
            const LRESULT r = ::SendMessageW(self, WM_SHOW_PANE, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
            return "shown " + std::to_string(r);
        });
        kdxtest::RegisterTestCommand("dump", [self](Args args) -> std::string {
            if (args.size() != 1) return "usage: dump <png>";
            kdx::ui::PaintPending();
            return kdx::ui::WriteWindowPng(self, args[0]) ? "written" : "failed";
        });
        // The program ends as on a signal: state saved, no question.
        kdxtest::RegisterTestCommand("close", [self](Args) -> std::string {
            ::PostMessageW(self, WM_FRAME_SHUTDOWN, 0, 0);
            return "closing";
        });
        // The close box: the exit question first.
        kdxtest::RegisterTestCommand("frame-close", [self](Args) -> std::string {
            ::PostMessageW(self, WM_CLOSE, 0, 0);
            return "closing";
        });
    }
    // lang-audit, lang-dialog, lang-dump, lang-close; *menu is the main menu (null before the frame).
    static void Languages(const HMENU* menu, HWND self) {
        // The texts shown now, in every window and the main menu: "ok" or the faults.
        kdxtest::RegisterTestCommand("lang-audit", [menu](Args) -> std::string {
            kdx::ui::PaintPending();
            const auto faults = frame::AuditShownTexts(*menu, CLanguage::instance()->CurrentLocaleId() == 1033);
            std::string out;
            for (const std::string& f : faults) out += (out.empty() ? "" : " | ") + f;
            return out.empty() ? "ok" : "faults: " + out;
        });
        // The open dialog's caption ("none" without one), its picture, and closing it.
        kdxtest::RegisterTestCommand("lang-dialog", [](Args) -> std::string {
            HWND top = frame::TopDialog();
            if (!top) return "none";
            wchar_t caption[256] = {};
            ::GetWindowTextW(top, caption, 256);
            return "dialog " + kdx::WideToUtf8(caption);
        });
        kdxtest::RegisterTestCommand("lang-dump", [self](Args args) -> std::string {
            if (args.size() != 1) return "usage: lang-dump <png>";
            kdx::ui::PaintPending();
            HWND top = frame::TopDialog();
            return kdx::ui::WriteWindowPng(top ? top : self, args[0]) ? "written" : "failed";
        });
        // How many dialogs are open, one over another.
        kdxtest::RegisterTestCommand("frame-dialogs", [](Args) -> std::string {
            int open = 0;
            ::EnumWindows(
                [](HWND window, LPARAM param) -> BOOL {
                    wchar_t name[16] = {};
                    ::GetClassNameW(window, name, 16);
                    if (::IsWindowVisible(window) && std::wcscmp(name, L"#32770") == 0)
                        ++*reinterpret_cast<int*>(param);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&open));
            return std::to_string(open);
        });
        kdxtest::RegisterTestCommand("lang-close", [](Args) -> std::string {
            HWND top = frame::TopDialog();
            if (!top) return "none";
            ::PostMessageW(top, WM_COMMAND, IDCANCEL, 0);
            return "closing";
        });
    }
    // The dialogs and message boxes over the frame, and its commands.
    static void Dialogs(HWND self) {
        kdxtest::RegisterTestCommand("frame-cmd", [self](Args args) -> std::string {
            if (args.size() != 1) return "usage: frame-cmd <id>";
            ::PostMessageW(self, WM_COMMAND, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
            return "posted";
        });
        // Answers the open message box: its text, after pressing the button (IDOK by default).
        kdxtest::RegisterTestCommand("frame-box", [](Args args) -> std::string {
            HWND box = FindWindowWithChild(0xFFFF);
            if (!box) return "no box";
            const std::string text = WindowText(::GetDlgItem(box, 0xFFFF));
            const int button = args.empty() ? IDOK : std::atoi(args[0].c_str());
            if (HWND b = ::GetDlgItem(box, button)) ::PostMessageW(b, BM_CLICK, 0, 0);
            return text;
        });
        // Read-only looks for suites that drive the program with real input: the
        // open message box's text (nothing pressed), and where a control of a
        // shown window is on the screen ("left top right bottom").
        kdxtest::RegisterTestCommand("box-text", [](Args) -> std::string {
            HWND box = FindWindowWithChild(0xFFFF);
            return box ? "text " + WindowText(::GetDlgItem(box, 0xFFFF)) : "no box";
        });
        // What a test left open over the frame, whichever page opened it: the
        // modal window on top ("box <text>", "dialog <caption>" or "none"), and
        // that window closed as Escape would (a box with no Cancel by its No, or
        // by its only button). A suite that keeps the client for its next test
        // closes what is left with them.
        kdxtest::RegisterTestCommand("top-dialog", [](Args) -> std::string {
            HWND top = kdxtest::TopModalDialog();
            if (!top) return "none";
            if (HWND text = ::GetDlgItem(top, 0xFFFF)) {
                std::string shown = WindowText(text);
                std::replace_if(
                    shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
                return "box " + shown;
            }
            return "dialog " + WindowText(top);
        });
        kdxtest::RegisterTestCommand("top-dialog-close", [](Args) -> std::string {
            HWND top = kdxtest::TopModalDialog();
            if (!top) return "none";
            if (::GetDlgItem(top, 0xFFFF)) {
                for (int id : {IDCANCEL, IDNO, IDOK})
                    if (HWND b = ::GetDlgItem(top, id)) {
                        ::PostMessageW(b, BM_CLICK, 0, 0);
                        return "closing";
                    }
            }
            ::PostMessageW(top, WM_COMMAND, IDCANCEL, 0);
            return "closing";
        });
        // Presses a button of the open dialog that has it (the login dialog's 1003, say).
        kdxtest::RegisterTestCommand("frame-click", [](Args args) -> std::string {
            if (args.size() != 1) return "usage: frame-click <control id>";
            const int id = std::atoi(args[0].c_str());
            HWND dialog = FindWindowWithChild(id);
            if (!dialog) return "no window";
            ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
            return "clicked";
        });
    }
    // control-rect: a shown control's screen rectangle, for a click where a person clicks;
    // control-text: what it shows (a report list: its headings, "|" between them).
    static void ControlRect() {
        kdxtest::RegisterTestCommand("control-text", [](Args args) -> std::string {
            if (args.size() != 1) return "usage: control-text <control id>";
            const HWND found = kdxtest::FindShownControl(std::atoi(args[0].c_str()));
            if (!found) return "no control";
            std::string out;
            wchar_t title[256];
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = title;
            column.cchTextMax = 256;
            for (int c = 0;; ++c) {
                title[0] = L'\0';
                if (!::SendMessageW(found, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column)))
                    break;
                out += (c ? "|" : "") + kdx::WideToUtf8(title);
            }
            return out.empty() ? "text " + WindowText(found) : "headings " + out;
        });
        kdxtest::RegisterTestCommand("control-rect", [](Args args) -> std::string {
            if (args.size() != 1) return "usage: control-rect <control id>";
            const HWND found = kdxtest::FindShownControl(std::atoi(args[0].c_str()));
            RECT r{};
            if (!found || !::GetWindowRect(found, &r)) return "no control";
            return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                   std::to_string(r.bottom);
        });
    }
    // Where controls are, who has the keyboard, which menu or tip shows.
    static void Controls(CMainFrame& f) {
        ControlRect();
        // Where a control of the open window that has it is on the screen
        // ("<x>,<y>,<w>,<h>"), for a click where a person would click.
        kdxtest::RegisterTestCommand("frame-control-rect", [](Args args) -> std::string {
            if (args.size() != 1) return "usage: frame-control-rect <control id>";
            // A shown control with the id anywhere in the newest shown window that has one.
            struct Search {
                int id;
                HWND found;
            } search{std::atoi(args[0].c_str()), nullptr};
            // The active window first: a dialog before the pages behind it.
            auto in = [](HWND top, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                if (!IsWindowVisible(top)) return TRUE;
                ::EnumChildWindows(
                    top,
                    [](HWND child, LPARAM p) -> BOOL {
                        auto* s = reinterpret_cast<Search*>(p);
                        if (::GetDlgCtrlID(child) != s->id || !::IsWindowVisible(child)) return TRUE;
                        s->found = child;
                        return FALSE;
                    },
                    param);
                return s->found ? FALSE : TRUE;
            };
            in(::GetForegroundWindow(), reinterpret_cast<LPARAM>(&search));
            if (!search.found) EnumWindows(in, reinterpret_cast<LPARAM>(&search));
            if (!search.found) return "no window";
            RECT r;
            ::GetWindowRect(search.found, &r);
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
                   std::to_string(r.bottom - r.top);
        });
        // Who has the keyboard: the focused window's id and text and its top-level window's title.
        kdxtest::RegisterTestCommand("frame-focus", [](Args) -> std::string {
            HWND focus = ::GetFocus();
            if (!focus) return "none";
            return std::to_string(::GetDlgCtrlID(focus)) + " \"" + WindowText(focus) + "\" in \"" +
                   WindowText(::GetAncestor(focus, GA_ROOT)) + "\"";
        });
        // Whether a popup menu is open (its window class is the system's menu class).
        kdxtest::RegisterTestCommand("frame-popup", [](Args) -> std::string {
            HWND popup = ::FindWindowW(L"#32768", nullptr);
            return popup && ::IsWindowVisible(popup) ? "open" : "none";
        });
        // The tool tip shown now (the common controls' or the skinned bars' own):
        // its text and screen rectangle, or "none".
        kdxtest::RegisterTestCommand("frame-tip", [](Args) -> std::string {
            HWND shown = nullptr;
            EnumWindows(
                [](HWND w, LPARAM param) -> BOOL {
                    wchar_t cls[64] = {};
                    ::GetClassNameW(w, cls, 64);
                    if (!::IsWindowVisible(w) ||
                        (std::wcscmp(cls, L"tooltips_class32") != 0 && std::wcscmp(cls, L"ZBToolTip") != 0))
                        return TRUE;
                    *reinterpret_cast<HWND*>(param) = w;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&shown));
            if (!shown) return "none";
            RECT r;
            ::GetWindowRect(shown, &r);
            return "\"" + WindowText(shown) + "\" " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                   std::to_string(r.right) + " " + std::to_string(r.bottom);
        });
        // The menu bar's state (none, selected, open, hot) and its current entry.
        kdxtest::RegisterTestCommand("frame-menu", [&f](Args) -> std::string {
            static const char* const kStates[] = {"none", "selected", "open", "hot"};
            const int state = f.m_menuBar.GetTrackingState();
            return std::string(state >= 0 && state < 4 ? kStates[state] : "?") + " " +
                   std::to_string(f.m_menuBar.GetCurrentIndex());
        });
    }
    // The function tree's items, the tabs and the active page's windows.
    static void TreeAndTabs(CMainFrame& f) {
        // Where the function tree's first item of this text (UTF-8) is on the screen.
        kdxtest::RegisterTestCommand("tree-item-rect", [&f](Args args) -> std::string {
            if (args.empty()) return "usage: tree-item-rect <text>";
            if (!f.m_pDeviceTree || !f.m_pDeviceTree->GetSafeHwnd()) return "no tree";
            // The text may hold spaces ("Card validity schedule"): the words again.
            std::string text = args[0];
            for (size_t i = 1; i < args.size(); ++i) text += " " + args[i];
            const std::wstring want = kdx::Utf8ToWide(text);
            std::vector<HTREEITEM> pending{f.m_pDeviceTree->GetRootItem()};
            while (!pending.empty()) {
                HTREEITEM item = pending.back();
                pending.pop_back();
                for (; item; item = f.m_pDeviceTree->GetNextSiblingItem(item)) {
                    if (HTREEITEM child = f.m_pDeviceTree->GetChildItem(item)) pending.push_back(child);
                    if (std::wstring(f.m_pDeviceTree->GetItemText(item).GetString()) != want) continue;
                    RECT r{};
                    if (!f.m_pDeviceTree->GetItemRect(item, &r, TRUE)) return "not shown";
                    POINT a{r.left, r.top}, b{r.right, r.bottom};
                    ::ClientToScreen(f.m_pDeviceTree->GetSafeHwnd(), &a);
                    ::ClientToScreen(f.m_pDeviceTree->GetSafeHwnd(), &b);
                    // Then the top and bottom of the tree's client area: an item
                    // outside them is scrolled out of sight.
                    RECT client{};
                    ::GetClientRect(f.m_pDeviceTree->GetSafeHwnd(), &client);
                    POINT top{0, client.top}, bottom{0, client.bottom};
                    ::ClientToScreen(f.m_pDeviceTree->GetSafeHwnd(), &top);
                    ::ClientToScreen(f.m_pDeviceTree->GetSafeHwnd(), &bottom);
                    return std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
                           std::to_string(b.y) + " " + std::to_string(top.y) + " " + std::to_string(bottom.y);
                }
            }
            return "no item";
        });
        // The texts of the function tree's leaves, depth first, joined by '|' (what a person reads down the tree).
        kdxtest::RegisterTestCommand("tree-items", [&f](Args) -> std::string {
            if (!f.m_pDeviceTree || !f.m_pDeviceTree->GetSafeHwnd()) return "no tree";
            std::string out;
            std::vector<HTREEITEM> pending{f.m_pDeviceTree->GetRootItem()};
            while (!pending.empty()) {
                HTREEITEM item = pending.back();
                pending.pop_back();
                if (!item) continue;
                pending.push_back(f.m_pDeviceTree->GetNextSiblingItem(item));
                if (HTREEITEM child = f.m_pDeviceTree->GetChildItem(item))
                    pending.push_back(child);
                else
                    out += (out.empty() ? "" : "|") + kdx::WideToUtf8(f.m_pDeviceTree->GetItemText(item).GetString());
            }
            return out.empty() ? "no item" : out;
        });
        // The text of the function tree's selected item ("none" without one).
        kdxtest::RegisterTestCommand("tree-selected", [&f](Args) -> std::string {
            if (!f.m_pDeviceTree || !f.m_pDeviceTree->GetSafeHwnd()) return "no tree";
            HTREEITEM item = f.m_pDeviceTree->GetSelectedItem();
            return item ? kdx::WideToUtf8(f.m_pDeviceTree->GetItemText(item).GetString()) : "none";
        });
        // The tabs as drawn: "<active>|<title>@<x>,<y>,<w>,<h>;..." in screen
        // coordinates, a tab in the overflow list "@menu"; then "|button@..." when
        // the overflow button shows.
        kdxtest::RegisterTestCommand("frame-tabs", [&f](Args) -> std::string {
            if (!f.m_pView) return "no view";
            CGuiTabWnd& tabs = f.m_pView->Tabs();
            std::string out = std::to_string(tabs.GetActiveIndex()) + "|";
            auto where = [](HWND wnd, CRect r) {
                ::ClientToScreen(wnd, reinterpret_cast<POINT*>(&r.left));
                ::ClientToScreen(wnd, reinterpret_cast<POINT*>(&r.right));
                return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width()) + "," +
                       std::to_string(r.Height());
            };
            for (int i = 0; i < tabs.GetCount(); ++i) {
                const CGuiTabWnd::TabItem& t = tabs.GetTab(i);
                out += (i ? ";" : "") + kdx::WideToUtf8(t.title.GetString()) + "@" +
                       (t.rect.IsRectEmpty() ? std::string("menu") : where(tabs.GetSafeHwnd(), t.rect));
            }
            if (HWND button = tabs.GetOverflowButton(); button && ::IsWindowVisible(button)) {
                CRect r;
                ::GetClientRect(button, &r);
                out += "|button@" + where(button, r);
            }
            return out;
        });
        // The active page's own windows: "<id>:<shown>:<x>,<y>,<w>,<h>" (page
        // coordinates) separated by blanks; a window hidden by an ancestor is
        // not shown.
        kdxtest::RegisterTestCommand("frame-page-windows", [&f](Args) -> std::string {
            if (!f.m_pView || f.m_pView->Tabs().GetActiveIndex() < 0) return "no page";
            CWnd* pane = f.m_pView->Tabs().GetTab(f.m_pView->Tabs().GetActiveIndex()).pane;
            if (!pane || !pane->GetSafeHwnd()) return "no page";
            std::string out = WindowText(pane->GetSafeHwnd());
            for (HWND c = ::GetWindow(pane->GetSafeHwnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                RECT r;
                ::GetWindowRect(c, &r);
                ::ScreenToClient(pane->GetSafeHwnd(), reinterpret_cast<POINT*>(&r.left));
                ::ScreenToClient(pane->GetSafeHwnd(), reinterpret_cast<POINT*>(&r.right));
                out += " " + std::to_string(::GetDlgCtrlID(c)) + ":" + (::IsWindowVisible(c) ? "1" : "0") + ":" +
                       std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) +
                       "," + std::to_string(r.bottom - r.top);
            }
            return out;
        });
    }
    // The frame's state, idle timer, alarm pop-ups and sound.
    static void State(CMainFrame& f) {
        // The mouse buttons released and wheel turns the client has taken in.
        // A test's click reaches a window manager before the client (it holds
        // the press until it has acted on it), so once the count has moved both
        // have had it, and what the click did can be looked at.
        static std::atomic<long> inputs{0};
        static HHOOK counter = ::SetWindowsHookExW(
            WH_MOUSE_LL,
            [](int code, WPARAM message, LPARAM data) -> LRESULT {
                if (code == HC_ACTION && (message == WM_LBUTTONUP || message == WM_RBUTTONUP ||
                                          message == WM_MBUTTONUP || message == WM_MOUSEWHEEL))
                    ++inputs;
                return ::CallNextHookEx(counter, code, message, data);
            },
            nullptr, 0);
        kdxtest::RegisterTestCommand(
            "input-count", [](Args) -> std::string { return counter ? std::to_string(inputs.load()) : "no hook"; });
        kdxtest::RegisterTestCommand("frame-state", [&f](Args) -> std::string {
            return "idle " + std::to_string(f.m_idle.IdleMs()) + " lock " + std::to_string(f.m_lockMinutes) +
                   " relogging " + std::to_string(f.m_relogging ? 1 : 0) + " visible " +
                   std::to_string(f.IsWindowVisible() ? 1 : 0);
        });
        // Shortens the idle timer's period; every tick still counts 6 seconds of idle time.
        kdxtest::RegisterTestCommand("frame-idle-tick", [&f](Args args) -> std::string {
            if (args.size() != 1) return "usage: frame-idle-tick <ms>";
            f.m_idleTickMs = static_cast<UINT>(std::max(10, std::atoi(args[0].c_str())));
            f.SetTimer(kTimerIdleLock, f.m_idleTickMs, nullptr);
            return "tick " + std::to_string(f.m_idleTickMs);
        });
        kdxtest::RegisterTestCommand("frame-alarm-pops", [&f](Args) -> std::string {
            std::string out;
            for (const AlarmPopSlot& s : f.m_AlarmPops) {
                if (!out.empty()) out += ' ';
                const bool shown = s.player && s.player->GetSafeHwnd() && s.player->IsWindowVisible();
                out += std::to_string(s.deviceId) + ":" + (shown ? "shown" : "hidden") + ":" +
                       (s.player && s.player->Session() ? "playing" : "idle") + ":" +
                       (s.player ? WindowText(s.player->GetSafeHwnd()) : std::string());
            }
            return out;
        });
        kdxtest::RegisterTestCommand("frame-alarm-pop-dump", [&f](Args args) -> std::string {
            if (args.size() != 2) return "usage: frame-alarm-pop-dump <index> <png>";
            const int i = std::atoi(args[0].c_str());
            if (i < 0 || i >= kAlarmPopCount || !f.m_AlarmPops[i].player) return "no pop-up";
            kdx::ui::PaintPending();
            return kdx::ui::WriteWindowPng(f.m_AlarmPops[i].player->GetSafeHwnd(), args[1]) ? "written" : "failed";
        });
        // The pop-up's close box.
        kdxtest::RegisterTestCommand("frame-alarm-pop-close", [&f](Args args) -> std::string {
            const int i = args.size() == 1 ? std::atoi(args[0].c_str()) : -1;
            if (i < 0 || i >= kAlarmPopCount || !f.m_AlarmPops[i].player) return "no pop-up";
            f.m_AlarmPops[i].player->SendMessage(WM_CLOSE);
            return "closed";
        });
        kdxtest::RegisterTestCommand("frame-alarm-sound", [&f](Args) -> std::string {
            return "playing " + kdx::WideToUtf8(f.m_alarmSound ? f.m_alarmSound->Current() : std::wstring());
        });
    }
    // The frame's own pages: the operation log and the local preview settings.
    static void Pages(CMainFrame& f) {
        // The operation log pane's query with dates (and times of day) as the pickers take them.
        kdxtest::RegisterTestCommand("frame-oplog-query", [&f](Args args) -> std::string {
            if (!f.m_pLogManage || (args.size() != 2 && args.size() != 4))
                return "usage: frame-oplog-query <yyyymmdd> <yyyymmdd> [<hhmmss> <hhmmss>]";
            auto set = [&](UINT id, uint32_t value, bool date) {
                SYSTEMTIME t{};
                if (date) {
                    t = {static_cast<WORD>(value / 10000),
                         static_cast<WORD>(value / 100 % 100),
                         0,
                         static_cast<WORD>(value % 100),
                         0,
                         0,
                         0,
                         0};
                } else {
                    t = {1899,
                         12,
                         6,
                         30,
                         static_cast<WORD>(value / 10000),
                         static_cast<WORD>(value / 100 % 100),
                         static_cast<WORD>(value % 100),
                         0};
                }
                ::SendMessageW(::GetDlgItem(f.m_pLogManage->GetSafeHwnd(), id), DTM_SETSYSTEMTIME, GDT_VALID,
                               reinterpret_cast<LPARAM>(&t));
            };
            set(CLogManage::kStartDateId, std::strtoul(args[0].c_str(), nullptr, 10), true);
            set(CLogManage::kEndDateId, std::strtoul(args[1].c_str(), nullptr, 10), true);
            if (args.size() == 4) {
                set(CLogManage::kStartTimeId, std::strtoul(args[2].c_str(), nullptr, 10), false);
                set(CLogManage::kEndTimeId, std::strtoul(args[3].c_str(), nullptr, 10), false);
            }
            ::PostMessageW(::GetDlgItem(f.m_pLogManage->GetSafeHwnd(), CLogManage::kQueryId), BM_CLICK, 0, 0);
            return "posted";
        });
        // The rows a log pane shows: "<count>", or one row's columns joined by " | ".
        auto rows = [](CLogManage* pane, const Args& args) -> std::string {
            CListCtrlEx& list = pane->List();
            if (args.empty()) return std::to_string(list.GetItemCount());
            const int row = std::atoi(args[0].c_str());
            if (row < 0 || row >= list.GetItemCount()) return "no row";
            std::string out;
            for (int c = 0; c < 5; ++c) out += (c ? " | " : "") + kdx::WideToUtf8(list.GetItemText(row, c).GetString());
            return out;
        };
        kdxtest::RegisterTestCommand("frame-oplog-rows", [&f, rows](Args args) -> std::string {
            return f.m_pLogManage ? rows(f.m_pLogManage, args) : "no pane";
        });
        // The same of the modal operation log dialog ("none" while it is not open).
        kdxtest::RegisterTestCommand("frame-oplog-dialog", [&f, rows](Args args) -> std::string {
            return f.m_pLogDialogPane ? rows(f.m_pLogDialogPane, args) : "none";
        });
        // The local preview pane's fields as the operator would set them, then its save button.
        kdxtest::RegisterTestCommand("frame-localcfg-save", [&f](Args args) -> std::string {
            if (!f.m_pLocalCfg || args.empty()) return "usage: frame-localcfg-save <windows> [<folder>]";
            f.m_pLocalCfg->LayoutPicker().SetWindowCount(std::atoi(args[0].c_str()));
            std::string folder;
            for (size_t i = 1; i < args.size(); ++i) folder += (i > 1 ? " " : "") + args[i];
            ::SetDlgItemTextW(f.m_pLocalCfg->GetSafeHwnd(), CLocalCfg::kFolderId, kdx::Utf8ToWide(folder).c_str());
            ::PostMessageW(::GetDlgItem(f.m_pLocalCfg->GetSafeHwnd(), IDOK), BM_CLICK, 0, 0);
            return "posted";
        });
        kdxtest::RegisterTestCommand("frame-localcfg", [&f](Args) -> std::string {
            return "limit " + std::to_string(f.m_localCfg.priStreamGridLimit) + " folder " +
                   kdx::WideToUtf8(f.m_localCfg.snapshotPath);
        });
    }
};

void RegisterFrameTestCommands(CMainFrame& frame) {
    FrameTestVerbs::Program(frame.m_hWnd);
    FrameTestVerbs::Languages(&frame.m_mainMenu.m_hMenu, frame.m_hWnd);
    FrameTestVerbs::Dialogs(frame.m_hWnd);
    FrameTestVerbs::Controls(frame);
    FrameTestVerbs::TreeAndTabs(frame);
    FrameTestVerbs::State(frame);
    FrameTestVerbs::Pages(frame);
}

namespace {
LRESULT CALLBACK LoginHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TEST_COMMAND) {
        kdxtest::RunPostedTestCommand(lParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

void StartLoginTestCommands() {
    if (!std::getenv("KDX_MANAGER_TEST_COMMANDS")) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoginHookProc;
    wc.lpszClassName = L"KdxTestLogin";
    ::RegisterClassW(&wc);
    // Hidden: it only runs the lines until the frame takes them over.
    HWND target = ::CreateWindowExW(0, L"KdxTestLogin", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!target) return;
    static const HMENU noMenu = nullptr;
    FrameTestVerbs::Languages(&noMenu, target);
    FrameTestVerbs::ControlRect();
    kdxtest::StartTestCommands(target, WM_TEST_COMMAND, "Login test commands on");
}
