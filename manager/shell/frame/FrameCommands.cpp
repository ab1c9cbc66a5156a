// The main frame's menu and tool bar commands, and the test verbs that drive
// the frame's own windows through the messages a click would send.
#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/config/ConfigExportDlg.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/frame/MainFrame.h"
#include "manager/shell/frame/AlarmChain.h"
#include "manager/shell/frame/FrameCommandIds.h"
#include "manager/shell/frame/FrameText.h"
#include "manager/shell/frame/LanguageAudit.h"
#include "manager/shell/frame/LocalCfgPane.h"
#include "manager/shell/frame/LogManage.h"
#include "manager/shell/TestCommands.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/ui/window_surface.h"

namespace {

struct LayoutCommand {
    UINT id;
    int windows;
};
constexpr LayoutCommand kLayouts[] = {{32828, 1},  {32829, 4},  {32832, 6},  {32833, 8},  {32834, 9},
                                      {32835, 16}, {32849, 20}, {32850, 25}, {32852, 36}, {33028, 72}};
struct LanguageCommand {
    UINT id;
    uint32_t locale;
};
constexpr LanguageCommand kLanguages[] = {{32948, 1033}, {32949, 2052}, {33012, 1049},
                                          {33021, 1034}, {33022, 2070}, {33023, 1036}};

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void ToggleAutoStart() {
    HKEY key = nullptr;
    if (IsAutoStartEnabled()) {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, L"KDXManager");
    } else {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        const std::wstring path = kdx::ProgramDirW() + L"KDXManager";
        if (path.size() < 260)
            RegSetValueExW(key, L"KDXManager", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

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

// The live-view pane a layout or bar command works on: the active tab's when
// it is one, else the first (its tab activated).
CVideoPane* CMainFrame::CommandPane() {
    if (!m_pView) return nullptr;
    const int index = m_pView->Tabs().GetActiveIndex();
    if (index >= 0 && index < m_VideoPaneList.count && m_VideoPaneList.panes[index])
        return m_VideoPaneList.panes[index];
    CVideoPane* pane = m_VideoPaneList.count > 0 ? m_VideoPaneList.panes[0] : nullptr;
    if (pane && m_pView->Tabs().HasPane(pane->GetSafeHwnd())) m_pView->Tabs().ActivatePane(pane);
    return pane;
}

namespace {
// Only languages whose file is beside the program can be chosen.
bool LanguageInstalled(uint32_t locale) {
    std::wstring path;
    return CLanguage::MakeLanguageFilePath(locale, path) && PathFileExistsW(path.c_str());
}

}  // namespace

void CMainFrame::GetMessageString(UINT id, CString& message) const {
    if (id == AFX_IDS_IDLEMESSAGE) {
        message = frame::Text(AFX_IDS_IDLEMESSAGE, L"Ready").c_str();
        return;
    }
    CAutoHideFrame::GetMessageString(id, message);
}

bool CMainFrame::OnFrameCommand(UINT id) {
    for (const LayoutCommand& c : kLayouts) {
        if (c.id != id) continue;
        if (CVideoPane* pane = CommandPane()) pane->SetWindowCount(c.windows);
        return true;
    }
    if (id == kCmdPlayerBars) {
        if (CVideoPane* pane = CommandPane()) {
            m_playerBarsShown = m_playerBarsShown ? 0 : 1;
            pane->ShowPlayerBars(m_playerBarsShown);
        }
        return true;
    }
    for (const LanguageCommand& c : kLanguages) {
        if (c.id != id) continue;
        CLanguage* language = CLanguage::instance();
        if (c.locale == language->CurrentLocaleId()) return true;
        if (::MessageBoxW(m_hWnd, frame::Text(548, L"切换语言需要重启才能生效，请确认").c_str(),
                          frame::AppTitle().c_str(), MB_OKCANCEL) == IDCANCEL)
            return true;
        language->LoadLanguage(0, c.locale);
        CString title;
        GetWindowText(title);
        if (!RestartApplicationOrTell(m_hWnd, title.GetString())) return true;
        ShutDown(FALSE);
        return true;
    }
    switch (id) {
    case kCmdAutoStart: ToggleAutoStart(); return true;
    case kCmdDeviceTree: ShowDockedPane(&m_dockBar, m_treeWnd, DeviceTreeShown() ? FALSE : TRUE); return true;
    case kCmdLocalPreview: ShowLocalPreview(); return true;
    case kCmdPreviewPage: PostMessage(WM_SHOW_PANE, kPageLocalPreview, 0); return true;
    case kCmdAlarmLinkage: PostMessage(WM_SHOW_PANE, kPageAlarmLinkage, 0); return true;
    case kCmdLockTime: LockTimeDialog(); return true;
    case kCmdConfigExport: RunConfigExportDialog(kCfgModeSystem, this); return true;
    // The device configuration page is the dialog (159) the command opens;
    // it is shown as the page, with the device map and no station chosen.
    case kCmdDeviceConfig: PostMessage(WM_SHOW_PANE, kPageDeviceConfig, 0); return true;
    case kCmdLogManage:
        if (g_pEntranceGuardServer &&
            (g_pEntranceGuardServer->Rights() == -1 || (g_pEntranceGuardServer->Rights() & 8)))
            PostMessage(WM_SHOW_PANE, kPageOperationLog, 0);
        return true;
    default: return false;
    }
}

// The commands OnFrameCommand answers: the menu's update keeps them enabled.
bool CMainFrame::IsFrameCommand(UINT id) {
    for (const LayoutCommand& c : kLayouts)
        if (c.id == id) return true;
    for (const LanguageCommand& c : kLanguages)
        if (c.id == id) return LanguageInstalled(c.locale);
    switch (id) {
    case kCmdPlayerBars:
    case kCmdAutoStart:
    case kCmdDeviceTree:
    case kCmdLocalPreview:
    case kCmdPreviewPage:
    case kCmdAlarmLinkage:
    case kCmdLockTime:
    case kCmdLogManage:
    case kCmdConfigExport:
    case kCmdDeviceConfig: return true;
    default: return false;
    }
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nCode == CN_COMMAND && pHandlerInfo && IsFrameCommand(nID)) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    return CAutoHideFrame::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool CMainFrame::CreateMenuBar() {
    if (!m_menuBar.Create(this, 0, 0, 0, 0, 0, 0)) return false;
    m_menuBar.PostMessage(CMenuBar::SetMenuNullMessage(), reinterpret_cast<WPARAM>(m_hWnd));
    if (!m_mainMenu.LoadMenu(IDR_MAINFRAME)) return true;
    m_menuBar.m_hMenu = m_mainMenu;
    m_menuBar.InitItems();
    CLanguage::instance()->TranslateMenu(m_mainMenu, IDR_MAINFRAME);
    // Russian stays out of the language menu, and so does every language
    // without its file beside the program.
    ::RemoveMenu(m_mainMenu, 33012, MF_BYCOMMAND);
    for (const LanguageCommand& c : kLanguages)
        if (!LanguageInstalled(c.locale)) ::RemoveMenu(m_mainMenu, c.id, MF_BYCOMMAND);
    m_menuBar.InitItems();
    m_menuManager.m_pFrame = this;
    m_menuManager.HookWindow(m_hWnd);
    return true;
}

void CMainFrame::CheckMenuItems(HMENU popup) {
    if (!popup) return;
    const uint32_t locale = CLanguage::instance()->CurrentLocaleId();
    for (const LanguageCommand& c : kLanguages)
        ::CheckMenuItem(popup, c.id, MF_BYCOMMAND | (c.locale == locale ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(popup, kCmdAutoStart, MF_BYCOMMAND | (IsAutoStartEnabled() ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(popup, kCmdDeviceTree, MF_BYCOMMAND | (DeviceTreeShown() ? MF_CHECKED : MF_UNCHECKED));
}

void CMainFrame::RegisterFrameVerbs() {
    const HWND self = m_hWnd;
    using Args = const std::vector<std::string>&;
    // The texts shown now, in every window and the main menu: "ok" or the faults.
    kdxtest::RegisterTestCommand("lang-audit", [this](Args) -> std::string {
        kdx::ui::PaintPending();
        const auto faults =
            frame::AuditShownTexts(m_mainMenu.m_hMenu, CLanguage::instance()->CurrentLocaleId() == 1033);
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
    kdxtest::RegisterTestCommand("lang-close", [](Args) -> std::string {
        HWND top = frame::TopDialog();
        if (!top) return "none";
        ::PostMessageW(top, WM_COMMAND, IDCANCEL, 0);
        return "closing";
    });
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
    kdxtest::RegisterTestCommand("control-rect", [](Args args) -> std::string {
        if (args.size() != 1) return "usage: control-rect <control id>";
        const HWND found = kdxtest::FindShownControl(std::atoi(args[0].c_str()));
        RECT r{};
        if (!found || !::GetWindowRect(found, &r)) return "no control";
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    });
    // Where the function tree's first item of this text (UTF-8) is on the screen.
    kdxtest::RegisterTestCommand("tree-item-rect", [this](Args args) -> std::string {
        if (args.empty()) return "usage: tree-item-rect <text>";
        if (!m_pDeviceTree || !m_pDeviceTree->GetSafeHwnd()) return "no tree";
        // The text may hold spaces ("Card validity schedule"): the words again.
        std::string text = args[0];
        for (size_t i = 1; i < args.size(); ++i) text += " " + args[i];
        const std::wstring want = kdx::Utf8ToWide(text);
        std::vector<HTREEITEM> pending{m_pDeviceTree->GetRootItem()};
        while (!pending.empty()) {
            HTREEITEM item = pending.back();
            pending.pop_back();
            for (; item; item = m_pDeviceTree->GetNextSiblingItem(item)) {
                if (HTREEITEM child = m_pDeviceTree->GetChildItem(item)) pending.push_back(child);
                if (std::wstring(m_pDeviceTree->GetItemText(item).GetString()) != want) continue;
                RECT r{};
                if (!m_pDeviceTree->GetItemRect(item, &r, TRUE)) return "not shown";
                POINT a{r.left, r.top}, b{r.right, r.bottom};
                ::ClientToScreen(m_pDeviceTree->GetSafeHwnd(), &a);
                ::ClientToScreen(m_pDeviceTree->GetSafeHwnd(), &b);
                // Then the top and bottom of the tree's client area: an item
                // outside them is scrolled out of sight.
                RECT client{};
                ::GetClientRect(m_pDeviceTree->GetSafeHwnd(), &client);
                POINT top{0, client.top}, bottom{0, client.bottom};
                ::ClientToScreen(m_pDeviceTree->GetSafeHwnd(), &top);
                ::ClientToScreen(m_pDeviceTree->GetSafeHwnd(), &bottom);
                return std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
                       std::to_string(b.y) + " " + std::to_string(top.y) + " " + std::to_string(bottom.y);
            }
        }
        return "no item";
    });
    // The texts of the function tree's leaves, depth first, joined by '|' (what a person reads down the tree).
    kdxtest::RegisterTestCommand("tree-items", [this](Args) -> std::string {
        if (!m_pDeviceTree || !m_pDeviceTree->GetSafeHwnd()) return "no tree";
        std::string out;
        std::vector<HTREEITEM> pending{m_pDeviceTree->GetRootItem()};
        while (!pending.empty()) {
            HTREEITEM item = pending.back();
            pending.pop_back();
            if (!item) continue;
            pending.push_back(m_pDeviceTree->GetNextSiblingItem(item));
            if (HTREEITEM child = m_pDeviceTree->GetChildItem(item))
                pending.push_back(child);
            else
                out += (out.empty() ? "" : "|") + kdx::WideToUtf8(m_pDeviceTree->GetItemText(item).GetString());
        }
        return out.empty() ? "no item" : out;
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
    kdxtest::RegisterTestCommand("frame-menu", [this](Args) -> std::string {
        static const char* const kStates[] = {"none", "selected", "open", "hot"};
        const int state = m_menuBar.GetTrackingState();
        return std::string(state >= 0 && state < 4 ? kStates[state] : "?") + " " +
               std::to_string(m_menuBar.GetCurrentIndex());
    });
    kdxtest::RegisterTestCommand("frame-state", [this](Args) -> std::string {
        return "idle " + std::to_string(m_idle.IdleMs()) + " lock " + std::to_string(m_lockMinutes) + " relogging " +
               std::to_string(m_relogging ? 1 : 0) + " visible " + std::to_string(IsWindowVisible() ? 1 : 0);
    });
    // Shortens the idle timer's period; every tick still counts 6 seconds of idle time.
    kdxtest::RegisterTestCommand("frame-idle-tick", [this](Args args) -> std::string {
        if (args.size() != 1) return "usage: frame-idle-tick <ms>";
        m_idleTickMs = static_cast<UINT>(std::max(10, std::atoi(args[0].c_str())));
        SetTimer(kTimerIdleLock, m_idleTickMs, nullptr);
        return "tick " + std::to_string(m_idleTickMs);
    });
    kdxtest::RegisterTestCommand("frame-alarm-pops", [this](Args) -> std::string {
        std::string out;
        for (const AlarmPopSlot& s : m_AlarmPops) {
            if (!out.empty()) out += ' ';
            const bool shown = s.player && s.player->GetSafeHwnd() && s.player->IsWindowVisible();
            out += std::to_string(s.deviceId) + ":" + (shown ? "shown" : "hidden") + ":" +
                   (s.player && s.player->Session() ? "playing" : "idle") + ":" +
                   (s.player ? WindowText(s.player->GetSafeHwnd()) : std::string());
        }
        return out;
    });
    kdxtest::RegisterTestCommand("frame-alarm-pop-dump", [this](Args args) -> std::string {
        if (args.size() != 2) return "usage: frame-alarm-pop-dump <index> <png>";
        const int i = std::atoi(args[0].c_str());
        if (i < 0 || i >= kAlarmPopCount || !m_AlarmPops[i].player) return "no pop-up";
        kdx::ui::PaintPending();
        return kdx::ui::WriteWindowPng(m_AlarmPops[i].player->GetSafeHwnd(), args[1]) ? "written" : "failed";
    });
    // The pop-up's close box.
    kdxtest::RegisterTestCommand("frame-alarm-pop-close", [this](Args args) -> std::string {
        const int i = args.size() == 1 ? std::atoi(args[0].c_str()) : -1;
        if (i < 0 || i >= kAlarmPopCount || !m_AlarmPops[i].player) return "no pop-up";
        m_AlarmPops[i].player->SendMessage(WM_CLOSE);
        return "closed";
    });
    kdxtest::RegisterTestCommand("frame-alarm-sound", [this](Args) -> std::string {
        return "playing " + kdx::WideToUtf8(m_alarmSound ? m_alarmSound->Current() : std::wstring());
    });
    // The operation log pane's query with dates (and times of day) as the pickers take them.
    kdxtest::RegisterTestCommand("frame-oplog-query", [this](Args args) -> std::string {
        if (!m_pLogManage || (args.size() != 2 && args.size() != 4))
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
            ::SendMessageW(::GetDlgItem(m_pLogManage->GetSafeHwnd(), id), DTM_SETSYSTEMTIME, GDT_VALID,
                           reinterpret_cast<LPARAM>(&t));
        };
        set(CLogManage::kStartDateId, std::strtoul(args[0].c_str(), nullptr, 10), true);
        set(CLogManage::kEndDateId, std::strtoul(args[1].c_str(), nullptr, 10), true);
        if (args.size() == 4) {
            set(CLogManage::kStartTimeId, std::strtoul(args[2].c_str(), nullptr, 10), false);
            set(CLogManage::kEndTimeId, std::strtoul(args[3].c_str(), nullptr, 10), false);
        }
        ::PostMessageW(::GetDlgItem(m_pLogManage->GetSafeHwnd(), CLogManage::kQueryId), BM_CLICK, 0, 0);
        return "posted";
    });
    // The rows the pane shows: "<count>", or one row's columns joined by " | ".
    kdxtest::RegisterTestCommand("frame-oplog-rows", [this](Args args) -> std::string {
        if (!m_pLogManage) return "no pane";
        CListCtrlEx& list = m_pLogManage->List();
        if (args.empty()) return std::to_string(list.GetItemCount());
        const int row = std::atoi(args[0].c_str());
        if (row < 0 || row >= list.GetItemCount()) return "no row";
        std::string out;
        for (int c = 0; c < 5; ++c) out += (c ? " | " : "") + kdx::WideToUtf8(list.GetItemText(row, c).GetString());
        return out;
    });
    // The local preview pane's fields as the operator would set them, then its save button.
    kdxtest::RegisterTestCommand("frame-localcfg-save", [this](Args args) -> std::string {
        if (!m_pLocalCfg || args.empty()) return "usage: frame-localcfg-save <windows> [<folder>]";
        m_pLocalCfg->LayoutPicker().SetWindowCount(std::atoi(args[0].c_str()));
        std::string folder;
        for (size_t i = 1; i < args.size(); ++i) folder += (i > 1 ? " " : "") + args[i];
        ::SetDlgItemTextW(m_pLocalCfg->GetSafeHwnd(), CLocalCfg::kFolderId, kdx::Utf8ToWide(folder).c_str());
        ::PostMessageW(::GetDlgItem(m_pLocalCfg->GetSafeHwnd(), IDOK), BM_CLICK, 0, 0);
        return "posted";
    });
    // The tabs as drawn: "<active>|<title>@<x>,<y>,<w>,<h>;..." in screen
    // coordinates, a tab in the overflow list "@menu"; then "|button@..." when
    // the overflow button shows.
    kdxtest::RegisterTestCommand("frame-tabs", [this](Args) -> std::string {
        if (!m_pView) return "no view";
        CGuiTabWnd& tabs = m_pView->Tabs();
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
    kdxtest::RegisterTestCommand("frame-page-windows", [this](Args) -> std::string {
        if (!m_pView || m_pView->Tabs().GetActiveIndex() < 0) return "no page";
        CWnd* pane = m_pView->Tabs().GetTab(m_pView->Tabs().GetActiveIndex()).pane;
        if (!pane || !pane->GetSafeHwnd()) return "no page";
        std::string out = WindowText(pane->GetSafeHwnd());
        for (HWND c = ::GetWindow(pane->GetSafeHwnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            ::GetWindowRect(c, &r);
            ::ScreenToClient(pane->GetSafeHwnd(), reinterpret_cast<POINT*>(&r.left));
            ::ScreenToClient(pane->GetSafeHwnd(), reinterpret_cast<POINT*>(&r.right));
            out += " " + std::to_string(::GetDlgCtrlID(c)) + ":" + (::IsWindowVisible(c) ? "1" : "0") + ":" +
                   std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
                   std::to_string(r.bottom - r.top);
        }
        return out;
    });
    kdxtest::RegisterTestCommand("frame-localcfg", [this](Args) -> std::string {
        return "limit " + std::to_string(m_localCfg.priStreamGridLimit) + " folder " +
               kdx::WideToUtf8(m_localCfg.snapshotPath);
    });
}
