/*
 * Registers text verbs through which a test drives the live view and reads back what it shows. A
 * verb takes the first pane of the list, checks its argument, then sends a window message,
 * simulates a click or calls the pane directly. SendMessage returns only after the handler has
 * run, so the answer can be read from the pane, player or device straight afterwards. The stream,
 * button, record and menu verbs answer for the active player, which a test chooses beforehand with
 * live-select.
 */
#include "manager/devices/liveview/LiveTestCommands.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/LiveMenuIds.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"
#include "platform/ui/window_surface.h"

namespace liveview {

namespace {

using Args = std::vector<std::string>;

// The window-count menu's commands, by the counts of LiveLayout.
constexpr UINT kWindowCountCommands[] = {ID_LIVE_WINDOWS_1,  ID_LIVE_WINDOWS_4,  ID_LIVE_WINDOWS_6,  ID_LIVE_WINDOWS_8,
                                         ID_LIVE_WINDOWS_9,  ID_LIVE_WINDOWS_16, ID_LIVE_WINDOWS_20, ID_LIVE_WINDOWS_25,
                                         ID_LIVE_WINDOWS_36, ID_LIVE_WINDOWS_72};

// Text without leading digits parses as 0 and is looked up as id 0; an id that is not in the map
// gives null, which the verbs answer with "no device".
CIDevice* DeviceById(const std::string& text) {
    const uint32_t id = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
    auto it = TheDeviceMap().find(id);
    return it == TheDeviceMap().end() ? nullptr : it->second;
}

// Searches all kPlayerCount players rather than the visible window count, so a player outside the
// current grid still gets its index.
int PositionOf(CVideoPane* pane, const CVideoPlayer* player) {
    for (int i = 0; i < kPlayerCount; ++i)
        if (pane->PlayerAt(i) == player) return i;
    return -1;
}

// Stream and client state are asked for only while the device is viewing and read -1 otherwise. A
// device that no player shows gives "buttons 00".
std::string State(CVideoPane* pane, CIDevice* d) {
    char out[256];
    CVideoPlayer* p = pane->PlayerShowing(d);
    std::snprintf(out, sizeof out,
                  "viewing %d stream %d state %d audio %d talk %d recording %d position %d windows %d zoomed %d "
                  "buttons %d%d",
                  d->IsViewing(), d->IsViewing() ? d->GetCurrentStream() : -1,
                  d->IsViewing() ? d->GetClientState(d->GetCurrentStream()) : -1, d->IsAudioOn(), d->IsTalkOn(),
                  d->IsRecording(), PositionOf(pane, p), pane->WindowCount(), pane->IsZoomed(),
                  p ? p->m_audioChecked : 0, p ? p->m_talkChecked : 0);
    return out;
}

// Sends move, press and release in the order a mouse would produce them; each is handled before
// the next is sent, so the click's effect is in place on return.
void Click(HWND wnd, POINT pt) {
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::SendMessageW(wnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // A capture taken by the press gets the release.
    HWND up = ::GetCapture() ? ::GetCapture() : wnd;
    // Mouse messages carry coordinates relative to the receiving window, so a release that goes to
    // a capturing window is converted by way of screen coordinates.
    POINT upAt = pt;
    if (up != wnd) {
        ::ClientToScreen(wnd, &upAt);
        ::ScreenToClient(up, &upAt);
    }
    ::SendMessageW(up, WM_LBUTTONUP, 0, MAKELPARAM(upAt.x, upAt.y));
}

const std::map<std::string, int> kButtons = {
    {"stop", CPlayerBar::kStop}, {"snapshot", CPlayerBar::kSnapshot}, {"audio", CPlayerBar::kAudio},
    {"talk", CPlayerBar::kTalk}, {"stream", CPlayerBar::kStream},     {"door", CPlayerBar::kDoor},
};

// Lists command ids separated by spaces, with c for checked and g for greyed, and sub-menus in
// brackets by recursion. Item 32907 followed by a sub-menu of 32919 and a checked 32921 gives
// "32907 [32919 32921c]".
std::string MenuItems(HMENU menu) {
    std::string out;
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        // Sub-menus are handled before the state is read: a pop-up of 8 items has 8 in the high
        // byte, which is 0x800, the value of MF_SEPARATOR, and would be skipped as a separator.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            out += (out.empty() ? "[" : " [") + MenuItems(sub) + "]";
            continue;
        }
        // (a pop-up's state carries its item count in the high byte)
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(::GetMenuItemID(menu, i));
        if (state & MF_CHECKED) out += 'c';
        if (state & MF_GRAYED) out += 'g';
    }
    return out;
}

}  // namespace

// The verbs keep the list pointer and the frame handle, so the list must outlive them.
void RegisterLiveTestCommands(CVideoPaneList* list, HWND frame) {
    // Looked up on each call, so the list may still be empty at registration; verbs run before a
    // pane exists answer with their error text.
    auto pane = [list]() -> CVideoPane* { return list && list->count > 0 ? list->panes[0] : nullptr; };

    kdxtest::RegisterTestCommand("live-show", [pane, frame](const Args& a) -> std::string {
        CVideoPane* p = pane();
        CIDevice* d = a.size() == 1 ? DeviceById(a[0]) : nullptr;
        if (!p || !d) return "no device";
        ::SendMessageW(frame, WM_SHOW_DEVICE_LIVE, reinterpret_cast<WPARAM>(d), 0);
        // Asks the pane which player took the device, since the message itself does not report a
        // position.
        CVideoPlayer* player = p->PlayerShowing(d);
        return player ? "position " + std::to_string(PositionOf(p, player)) : "not shown";
    });
    kdxtest::RegisterTestCommand("live-state", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        CIDevice* d = a.size() == 1 ? DeviceById(a[0]) : nullptr;
        if (!p || !d) return "no device";
        return State(p, d);
    });
    kdxtest::RegisterTestCommand("live-select", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        const int pos = a.size() == 1 ? std::atoi(a[0].c_str()) : -1;
        // Only positions in the current grid are accepted: with 4 windows, 0 to 3. A missing
        // argument becomes -1 and fails here too.
        if (!p || pos < 0 || pos >= p->WindowCount()) return "no player";
        CVideoPlayer* player = p->PlayerAt(pos);
        CRect r;
        player->GetClientRect(&r);
        Click(player->m_hWnd, POINT{r.Width() / 2, 0});  // on the frame line, not the picture
        return p->ActivePlayer() == player ? "selected " + std::to_string(pos) : "not selected";
    });
    kdxtest::RegisterTestCommand("live-layout", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        const int count = a.size() == 1 ? std::atoi(a[0].c_str()) : 0;
        for (size_t i = 0; p && i < std::size(kWindowCounts); ++i)
            if (kWindowCounts[i] == count) {
                // The index found in kWindowCounts also picks the command, so both tables must
                // keep the same order and length: 9 is at index 4, as is ID_LIVE_WINDOWS_9. The
                // answer is the count the pane reports, not the one requested.
                p->SendMessage(WM_COMMAND, kWindowCountCommands[i], 0);
                return "windows " + std::to_string(p->WindowCount());
            }
        return "no such layout";
    });
    kdxtest::RegisterTestCommand("live-stream", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        const int s = a.size() == 1 ? std::atoi(a[0].c_str()) : -1;
        if (!p || s < 0 || s > 2) return "no such stream";
        // Relies on the three stream ids being consecutive: 33067 + 2 is 33069, the third stream.
        p->SendMessage(WM_COMMAND, static_cast<WPARAM>(ID_LIVE_STREAM_MAIN + s), 0);
        CIDevice* d = p->ActivePlayer() ? p->ActivePlayer()->m_device : nullptr;
        return d ? "stream " + std::to_string(d->GetCurrentStream()) : "no device";
    });
    kdxtest::RegisterTestCommand("live-button", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        auto it = a.size() == 1 ? kButtons.find(a[0]) : kButtons.end();
        if (!p || !p->ActivePlayer() || it == kButtons.end()) return "no such button";
        CPlayerBar& bar = p->ActivePlayer()->Bar();
        Click(bar.m_hWnd, bar.ButtonCentre(it->second));
        // Read after the click, so the answer reflects whatever device the click left in the
        // player.
        CIDevice* d = p->ActivePlayer()->m_device;
        // A snapshot is answered with its folder, as State has no field that would show it.
        if (it->second == CPlayerBar::kSnapshot) return "folder " + kdx::WideToUtf8(p->LastSnapshotFolder());
        return d ? State(p, d) : "empty";
    });
    // Read only: where a button of the active player's bar is on the screen
    // ("left top right bottom"), for a test that clicks it as a person would.
    kdxtest::RegisterTestCommand("live-button-rect", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        auto it = a.size() == 1 ? kButtons.find(a[0]) : kButtons.end();
        if (!p || !p->ActivePlayer() || it == kButtons.end()) return "no such button";
        CPlayerBar& bar = p->ActivePlayer()->Bar();
        if (!bar.GetSafeHwnd() || !bar.IsWindowVisible()) return "no bar";
        const CPoint centre = bar.ButtonCentre(it->second);
        POINT at{centre.x, centre.y};
        ::ClientToScreen(bar.m_hWnd, &at);
        // The answer is a 10-pixel square around the button's centre, not its real bounds: a
        // centre at 100, 50 gives "95 45 105 55".
        return std::to_string(at.x - 5) + " " + std::to_string(at.y - 5) + " " + std::to_string(at.x + 5) + " " +
               std::to_string(at.y + 5);
    });
    // Read only: the picture's rectangle on the screen.
    kdxtest::RegisterTestCommand("live-picture-rect", [pane](const Args&) -> std::string {
        CVideoPane* p = pane();
        if (!p || !p->ActivePlayer()) return "no player";
        RECT r{};
        ::GetWindowRect(p->ActivePlayer()->PictureWindow(), &r);
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    });
    kdxtest::RegisterTestCommand("live-record", [pane](const Args&) -> std::string {
        CVideoPane* p = pane();
        if (!p || !p->ActivePlayer()) return "no player";
        // Calls the button's action directly; kButtons has no record entry, so live-button cannot
        // reach it.
        p->ActivePlayer()->Bar().ClickRecordButton();
        CIDevice* d = p->ActivePlayer()->m_device;
        return d ? "recording " + std::to_string(d->IsRecording()) + " " + kdx::WideToUtf8(d->RecordPath()) : "empty";
    });
    kdxtest::RegisterTestCommand("live-menu", [pane](const Args&) -> std::string {
        CVideoPane* p = pane();
        if (!p || !p->ActivePlayer()) return "no player";
        HMENU menu = p->BuildContextMenu(p->ActivePlayer());
        if (!menu) return "no menu";
        // The menu is built without being shown. Its items must be read before DestroyMenu, which
        // frees the sub-menus as well.
        std::string items = MenuItems(menu);
        ::DestroyMenu(menu);
        return items;
    });
    kdxtest::RegisterTestCommand("live-fullscreen", [pane](const Args&) -> std::string {
        CVideoPane* p = pane();
        if (!p) return "no pane";
        p->SendMessage(WM_COMMAND, ID_LIVE_FULL_SCREEN, 0);
        return "full " + std::to_string(p->IsFullScreen());
    });
    kdxtest::RegisterTestCommand("live-dump", [pane](const Args& a) -> std::string {
        CVideoPane* p = pane();
        if (!p || a.size() != 1) return "usage: live-dump <png>";
        kdx::ui::PaintPending();
        // GA_ROOT finds the top-level window that holds the pane at that moment, whether the frame
        // or the full-screen window.
        return kdx::ui::WriteWindowPng(::GetAncestor(p->m_hWnd, GA_ROOT), a[0]) ? "written" : "failed";
    });
    kdxtest::RegisterTestCommand("live-where", [pane](const Args&) -> std::string {
        CVideoPane* p = pane();
        if (!p || !p->ActivePlayer()) return "no player";
        kdx::ui::PaintPending();
        // Answers left, top, width and height relative to the root window, unlike
        // live-picture-rect, which gives screen edges. A picture at 300 in a window at 100 gives
        // 200.
        RECT pic{}, top{};
        ::GetWindowRect(p->ActivePlayer()->PictureWindow(), &pic);
        ::GetWindowRect(::GetAncestor(p->m_hWnd, GA_ROOT), &top);
        char out[96];
        std::snprintf(out, sizeof out, "%ld %ld %ld %ld", static_cast<long>(pic.left - top.left),
                      static_cast<long>(pic.top - top.top), static_cast<long>(pic.right - pic.left),
                      static_cast<long>(pic.bottom - pic.top));
        return out;
    });
}

}  // namespace liveview
