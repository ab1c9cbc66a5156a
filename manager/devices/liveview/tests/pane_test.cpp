// The live-view pane on the null display with scripted devices: stored
// layout, grid cells and background, the stream chosen by the grid limit and
// zoom, moving a device between players and panes, swap by drag, audio with
// talk, recording and snapshot names.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/CVideoPaneContainer.h"
#include "manager/devices/liveview/CWndLayoutCtrl.h"
#include "manager/devices/liveview/DoorCommands.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "platform/mfc/afxole.h"
#include "manager/shell/FrameMessages.h"
#include "manager/controls/tests/controls_test_support.h"
#include "platform/base/profile.h"
#include "platform/base/tests/test_util.h"

namespace {

CWinApp theApp(L"LiveViewTest");

// What the pane's first menu selection showed, read by a call hook while
// the menu is open; the hook then closes the menu.
struct SeenMenu {
    HWND pane = nullptr;
    bool ownerDrawn = false;
    COLORREF selectedFill = 0;
};
SeenMenu& MenuLook() {
    static SeenMenu seen;
    return seen;
}
LRESULT CALLBACK WatchMenuSelect(int code, WPARAM w, LPARAM l) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(l);
    SeenMenu& seen = MenuLook();
    if (code == HC_ACTION && cwp->hwnd == seen.pane && cwp->message == WM_MENUSELECT && cwp->lParam) {
        HMENU menu = reinterpret_cast<HMENU>(cwp->lParam);
        // A pop-up item names its position, another item its command.
        UINT pos = LOWORD(cwp->wParam);
        if (!(HIWORD(cwp->wParam) & MF_POPUP))
            for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
                if (::GetMenuItemID(menu, i) == LOWORD(cwp->wParam)) pos = static_cast<UINT>(i);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoW(menu, pos, TRUE, &info);
        seen.ownerDrawn = info.fType & MFT_OWNERDRAW;
        RECT item{}, popup{};
        HWND window = ::FindWindowW(L"#32768", nullptr);
        ::GetMenuItemRect(nullptr, menu, pos, &item);
        ::GetWindowRect(window, &popup);
        seen.selectedFill =
            uitest::ColorOf(uitest::PixelAt(window, item.right - 4 - popup.left, item.bottom - 4 - popup.top));
        uitest::Type(VK_ESCAPE);
    }
    return ::CallNextHookEx(nullptr, code, w, l);
}

// A device whose media calls are recorded instead of reaching a library.
class ScriptedDevice : public CEGDevice {
public:
    explicit ScriptedDevice(const wchar_t* name) {
        SetName(name);
        SetHost(L"192.0.2.10");
        SetRtspPort(554);
    }
    struct Start {
        HWND window;
        int main;  // -1 when a stream was asked for
        int stream;
    };
    std::vector<Start> starts;
    int stops = 0;
    int stream = -1;
    int audio = 0, talk = 0, recording = 0;
    std::wstring recordPath, snapshotPath;

    NQNET_HANDLE StartView(HWND w, int main) override {
        starts.push_back({w, main, -1});
        stream = main ? 0 : 1;
        return reinterpret_cast<NQNET_HANDLE>(1);
    }
    NQNET_HANDLE StartViewOnStream(HWND w, int s) override {
        starts.push_back({w, -1, s});
        stream = s;
        return reinterpret_cast<NQNET_HANDLE>(1);
    }
    int StopView() override {
        ++stops;
        stream = -1;
        return 1;
    }
    int GetPlayStreamMode() const override { return stream; }
    int GetCurrentStream() const override { return stream; }
    int IsViewing() const override { return stream >= 0; }
    int SetAudio(int on) override { return audio = on, 1; }
    int SetTalk(int on) override { return talk = on, 1; }
    int IsAudioOn() const override { return audio; }
    int IsTalkOn() const override { return talk; }
    int IsRecording() const override { return recording; }
    int StartRecord(const wchar_t* path, int) override {
        recordPath = path;
        return recording = 1;
    }
    int StopRecord() override { return recording = 0, 1; }
    int localRect[4] = {};
    int localShown = 0;
    int SetLocalRect(int l, int t, int w, int h) override {
        localRect[0] = l, localRect[1] = t, localRect[2] = w, localRect[3] = h;
        return 1;
    }
    int ShowLocalRect(int on) override { return localShown = on, 1; }
    int snapshotResult = 1;
    int Snapshot(const wchar_t* path, int) override {
        snapshotPath = path;
        return snapshotResult;
    }
    int clientState = 1;
    int GetClientState(int) override { return clientState; }
    int disconnects = 0;
    int Disconnect(int) override { return ++disconnects, 1; }
    // A type the record setter refuses (a channel of kind 2).
    uint32_t forcedType = 0;
    uint32_t GetType() const override { return forcedType ? forcedType : CEGDevice::GetType(); }
};

struct PaneFixture : ::testing::Test {
    TempDir dir;
    ctltest::Parent parent;
    std::unique_ptr<CVideoPane> pane;
    std::wstring config;

    void SetUp() override {
        config = (dir.path / "config.ini").wstring();
        ASSERT_TRUE(parent.Make(700, 500));
    }
    CVideoPane& Make(int storedLayout, CVideoPaneList* list = nullptr, int index = 0) {
        if (storedLayout)
            WritePrivateProfileStringW(L"DISPLAY", (L"Layout" + std::to_wstring(index)).c_str(),
                                       std::to_wstring(storedLayout).c_str(), config.c_str());
        pane = std::make_unique<CVideoPane>();
        pane->m_configPath = config;
        pane->m_paneList = list;
        pane->m_paneIndex = index;
        pane->m_recordFolder = (dir.path / "rec").wstring() + L"/";
        pane->m_snapshotFolder = (dir.path / "snap").wstring();
        EXPECT_TRUE(pane->Create(CVideoPane::kTemplateId, &parent));
        pane->MoveWindow(0, 0, 700, 500);
        pane->ShowWindow(SW_SHOW);
        ctltest::Pump();
        return *pane;
    }
    static CRect Place(CVideoPane& p, int position) {
        CRect r;
        p.PlayerAt(position)->GetWindowRect(&r);
        p.ScreenToClient(&r);
        return r;
    }
    void Drop(CVideoPane& p, CIDevice* d, int position) {
        p.SendMessage(WM_PANE_DROP_DEVICE, reinterpret_cast<WPARAM>(d), reinterpret_cast<LPARAM>(p.PlayerAt(position)));
    }
};

TEST_F(PaneFixture, StoredLayoutGridAndBackground) {
    CVideoPane& p = Make(9);
    EXPECT_EQ(p.WindowCount(), 9);
    EXPECT_TRUE(p.PlayerAt(8)->IsWindowVisible());
    EXPECT_FALSE(p.PlayerAt(9)->IsWindowVisible());
    EXPECT_EQ(p.ActivePlayer(), p.PlayerAt(0));

    p.SendMessage(WM_COMMAND, 32923);  // six windows
    EXPECT_EQ(p.WindowCount(), 6);
    EXPECT_EQ(Place(p, 0), CRect(0, 1, 466, 333));
    EXPECT_EQ(Place(p, 2), CRect(466, 167, 699, 333));
    EXPECT_FALSE(p.PlayerAt(6)->IsWindowVisible());
    p.Invalidate();
    ctltest::Pump();
    // The one-pixel gap above the grid is the pane's own colour.
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, 300, 0), CVideoPane::kBackground);
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, 0, 10), CVideoPlayer::kSelectedFrame);
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "liveview_six"));

    p.DestroyWindow();
    EXPECT_EQ(GetPrivateProfileIntW(L"DISPLAY", L"Layout0", 0, config.c_str()), 6u);

    // An unusable stored count falls back to four windows.
    EXPECT_EQ(Make(500).WindowCount(), 4);
}

TEST_F(PaneFixture, StreamFollowsGridLimitAndZoom) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"A"), b(L"B");
    Drop(p, &a, 0);
    Drop(p, &b, 1);
    ASSERT_EQ(a.starts.size(), 1u);
    EXPECT_EQ(a.starts[0].main, 1);  // 4 windows <= limit 4
    EXPECT_EQ(a.starts[0].window, p.PlayerAt(0)->PictureWindow());
    EXPECT_EQ(p.PlayerAt(0)->m_device, &a);

    p.SendMessage(WM_COMMAND, 32927);  // nine windows: both restart on the sub stream
    EXPECT_EQ(a.stream, 1);
    EXPECT_EQ(b.stream, 1);
    const size_t bStarts = b.starts.size();

    p.SendMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(p.PlayerAt(0)));
    EXPECT_TRUE(p.IsZoomed());
    EXPECT_EQ(a.stream, 0);  // only the zoomed device goes to the main stream
    EXPECT_EQ(b.starts.size(), bStarts);
    EXPECT_FALSE(p.PlayerAt(1)->IsWindowVisible());
    EXPECT_EQ(Place(p, 0), CRect(0, 0, 700, 500));

    p.SendMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(p.PlayerAt(0)));
    EXPECT_FALSE(p.IsZoomed());
    EXPECT_EQ(a.stream, 1);
    EXPECT_TRUE(p.PlayerAt(1)->IsWindowVisible());

    // Asking for a stream from the menu.
    p.SetActivePlayer(p.PlayerAt(0));
    p.SendMessage(WM_COMMAND, 33069);
    EXPECT_EQ(a.stream, 2);
    EXPECT_EQ(a.starts.back().stream, 2);
}

TEST_F(PaneFixture, DeviceMovesBetweenPlayersAndPanes) {
    CVideoPaneList list;
    CVideoPane& first = Make(4, &list, 0);
    std::unique_ptr<CVideoPane> keep = std::move(pane);
    CVideoPane& second = Make(4, &list, 1);
    list.count = 2;
    list.panes[0] = &first;
    list.panes[1] = &second;

    ScriptedDevice a(L"A"), b(L"B");
    Drop(first, &a, 2);
    // The same pane: dropping onto another player only swaps them.
    CVideoPlayer* shown = first.PlayerAt(2);
    CVideoPlayer* target = first.PlayerAt(0);
    Drop(first, &a, 0);
    EXPECT_EQ(a.starts.size(), 1u);
    EXPECT_EQ(first.PlayerAt(0), shown);
    EXPECT_EQ(first.PlayerAt(2), target);
    EXPECT_EQ(first.ActivePlayer(), target);
    EXPECT_EQ(list.FindPlayer(&a), shown);

    // Another pane: the first pane's player is emptied, keeping its last device.
    Drop(second, &a, 1);
    EXPECT_EQ(list.FindPlayer(&a), second.PlayerAt(1));
    EXPECT_EQ(shown->m_device, nullptr);
    EXPECT_EQ(shown->m_lastDevice, &a);

    // A player taking another device stops the old one's view, audio and talk.
    second.SendMessage(WM_PANE_TOGGLE_AUDIO, reinterpret_cast<WPARAM>(&a));
    EXPECT_EQ(second.AudioDevice(), &a);
    const int stops = a.stops;
    Drop(second, &b, 1);
    EXPECT_EQ(a.audio, 0);
    EXPECT_EQ(second.AudioDevice(), nullptr);
    EXPECT_EQ(a.stops, stops + 1);
    EXPECT_EQ(second.PlayerAt(1)->m_lastDevice, &b);

    // Stop from the bar keeps the last device; start video again restarts it.
    second.SendMessage(WM_PANE_STOP_DEVICE, reinterpret_cast<WPARAM>(&b));
    EXPECT_EQ(second.PlayerAt(1)->m_device, nullptr);
    second.SetActivePlayer(second.PlayerAt(1));
    second.SendMessage(WM_COMMAND, 33025);
    EXPECT_EQ(second.PlayerAt(1)->m_device, &b);
    keep->DestroyWindow();
}

TEST_F(PaneFixture, DragSwapsWithThePlayerUnderTheMouse) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"A");
    Drop(p, &a, 0);
    CVideoPlayer* moving = p.PlayerAt(0);
    CVideoPlayer* other = p.PlayerAt(3);
    // Press on player 0 (top left), release over player 3 (bottom right).
    ctltest::Press(moving->m_hWnd, 20, 20, true);
    EXPECT_EQ(p.ActivePlayer(), moving);
    ctltest::MoveTo(p.m_hWnd, 600, 400);
    ctltest::Press(p.m_hWnd, 600, 400, false);
    EXPECT_EQ(p.PlayerAt(3), moving);
    EXPECT_EQ(p.PlayerAt(0), other);
    EXPECT_EQ(Place(p, 3), CRect(350, 250, 700, 500));
    EXPECT_EQ(a.starts.size(), 1u);  // the video moved with its player
}

TEST_F(PaneFixture, AreaZoomOnlyOnAZoomedPlayer) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"A");
    Drop(p, &a, 0);
    CVideoPlayer* player = p.PlayerAt(0);
    p.SendMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(player));
    ASSERT_TRUE(p.IsZoomed());
    HWND pic = player->PictureWindow();
    // Up-right to down-left (negative width): marked but never zoomed.
    ctltest::Press(pic, 200, 50, true);
    ctltest::MoveTo(pic, 100, 150);
    ctltest::Press(pic, 100, 150, false);
    EXPECT_EQ(a.localRect[2], -100);
    EXPECT_EQ(a.localShown, 0);
    // Right and down by more than 20 pixels: zoomed; leaving zoom clears it.
    ctltest::Press(pic, 50, 50, true);
    ctltest::MoveTo(pic, 250, 200);
    ctltest::Press(pic, 250, 200, false);
    EXPECT_EQ(a.localRect[0], 50);
    EXPECT_EQ(a.localRect[3], 150);
    EXPECT_EQ(a.localShown, 1);
    EXPECT_EQ(player->m_areaZoom, 1);
    p.SendMessage(WM_PLAYER_DBLCLK, reinterpret_cast<WPARAM>(player));
    EXPECT_EQ(a.localShown, 0);
    EXPECT_EQ(player->m_areaZoom, 0);
    EXPECT_EQ(a.localRect[2], 0);
}

TEST_F(PaneFixture, TalkBringsAudioAlong) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"A");
    Drop(p, &a, 0);
    const WPARAM w = reinterpret_cast<WPARAM>(&a);
    p.SendMessage(WM_PANE_TOGGLE_TALK, w);
    ctltest::Pump();
    EXPECT_EQ(a.talk, 1);
    EXPECT_EQ(a.audio, 1);
    EXPECT_EQ(p.PlayerAt(0)->m_talkChecked, 1);
    p.SendMessage(WM_PANE_TOGGLE_TALK, w);
    ctltest::Pump();
    EXPECT_EQ(a.talk, 0);
    EXPECT_EQ(a.audio, 0);
    // Audio already on: talk leaves it on, and off again turns both off.
    p.SendMessage(WM_PANE_TOGGLE_AUDIO, w);
    p.SendMessage(WM_PANE_TOGGLE_TALK, w);
    ctltest::Pump();
    EXPECT_EQ(a.audio, 1);
    EXPECT_EQ(p.TalkDevice(), &a);
}

// What became of a talk: one that did not start, or that the device stopped
// taking, is taken back with the sound it brought and the operator told
// which; a word on a talk this pane does not hold changes nothing.
TEST_F(PaneFixture, TalkOutcomesTakeAFailedTalkBack) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"A"), b(L"B");
    Drop(p, &a, 0);
    Drop(p, &b, 1);
    std::vector<std::wstring> told;
    p.m_tell = [&](const std::wstring& text) { told.push_back(text); };
    auto text = [](uint32_t id) { return CLanguage::instance()->TranslateString(id); };
    const struct {
        const char* what;
        bool audioBefore;
        std::vector<uint32_t> outcomes;
        uint32_t told;  // 0: nothing
        int talk, audio;
    } kCases[] = {
        {"refused", false, {NQNET_TALK_REFUSED}, 784, 0, 0},
        {"refused, sound on before", true, {NQNET_TALK_REFUSED}, 784, 0, 1},
        {"no microphone", false, {NQNET_TALK_ENDED}, 785, 0, 0},
        {"cut off", false, {NQNET_TALK_SENDING, NQNET_TALK_REFUSED}, 786, 0, 0},
        {"sending", false, {NQNET_TALK_SENDING}, 0, 1, 1},
    };
    const WPARAM w = reinterpret_cast<WPARAM>(&a);
    for (const auto& c : kCases) {
        told.clear();
        if (a.talk) p.SendMessage(WM_PANE_TOGGLE_TALK, w);
        ctltest::Pump();
        if (a.audio != int(c.audioBefore)) p.SendMessage(WM_PANE_TOGGLE_AUDIO, w);
        p.SendMessage(WM_PANE_TOGGLE_TALK, w);
        ctltest::Pump();
        ASSERT_EQ(a.talk, 1) << c.what;
        p.OnTalkOutcome(&b, NQNET_TALK_REFUSED);  // not the device talked to
        for (uint32_t outcome : c.outcomes) p.OnTalkOutcome(&a, outcome);
        EXPECT_EQ(told, c.told ? std::vector<std::wstring>{text(c.told)} : std::vector<std::wstring>{}) << c.what;
        EXPECT_EQ(a.talk, c.talk) << c.what;
        EXPECT_EQ(a.audio, c.audio) << c.what;
        EXPECT_EQ(p.PlayerAt(0)->m_talkChecked, c.talk) << c.what;
        EXPECT_TRUE(a.IsViewing()) << c.what << ": the tile plays on";
    }
    // The sound talk brings is posted; the talk's end may be handled before
    // it comes: a refusal, a second click, and a refusal then a new talk.
    const struct {
        const char* what;
        bool secondTalk;  // the talk button clicked again before the sound came
        bool refused;
        int talk, audio;
    } kEarly[] = {
        {"refused before its sound", false, true, 0, 0},
        {"clicked off before its sound", true, false, 0, 0},
        {"refused, then talk again", true, true, 1, 1},
    };
    for (const auto& c : kEarly) {
        if (a.talk) p.SendMessage(WM_PANE_TOGGLE_TALK, w);
        ctltest::Pump();
        if (a.audio) p.SendMessage(WM_PANE_TOGGLE_AUDIO, w);
        p.SendMessage(WM_PANE_TOGGLE_TALK, w);
        if (c.refused) p.OnTalkOutcome(&a, NQNET_TALK_REFUSED);
        if (c.secondTalk) p.SendMessage(WM_PANE_TOGGLE_TALK, w);
        ctltest::Pump();
        EXPECT_EQ(a.talk, c.talk) << c.what;
        EXPECT_EQ(a.audio, c.audio) << c.what;
        EXPECT_EQ(p.PlayerAt(0)->m_talkChecked, c.talk) << c.what;
    }
}

TEST_F(PaneFixture, RecordingAndSnapshotNamesStayInTheirFolders) {
    CVideoPaneList list;
    CVideoPane& p = Make(4, &list, 0);
    list.count = 1;
    list.panes[0] = &p;
    ScriptedDevice a(L"../../Gate");
    Drop(p, &a, 0);
    p.SendMessage(WM_PANE_TOGGLE_RECORD, reinterpret_cast<WPARAM>(&a));
    ASSERT_EQ(a.recording, 1);
    const std::wstring rec = p.m_recordFolder;
    EXPECT_EQ(a.recordPath.rfind(rec, 0), 0u);
    EXPECT_EQ(a.recordPath.find(L"/../"), std::wstring::npos) << a.recordPath.size();
    EXPECT_NE(a.recordPath.find(L"/.._.._Gate(192.0.2.10_554)_0__"), std::wstring::npos);
    EXPECT_EQ(a.recordPath.substr(a.recordPath.size() - 4), L".avi");
    EXPECT_EQ(list.MakeRecordFileName(&a, 9).substr(0, a.recordPath.size() - 23),
              a.recordPath.substr(0, a.recordPath.size() - 23));

    // The frame's schedule: already recording only refreshes; off stops it.
    list.SetRecording(&a, 1, 0, 1);
    EXPECT_EQ(a.recording, 1);
    list.SetRecording(&a, 0, 0, 0);
    EXPECT_EQ(a.recording, 0);
    p.ToggleRecord(3, &a);  // an unknown action does nothing
    EXPECT_EQ(a.recording, 0);

    p.SendMessage(WM_PANE_SNAPSHOT, reinterpret_cast<WPARAM>(&a));
    EXPECT_EQ(a.snapshotPath.rfind(p.m_snapshotFolder + L"/", 0), 0u);
    EXPECT_EQ(a.snapshotPath.find(L"/../"), std::wstring::npos);
    EXPECT_EQ(p.LastSnapshotFolder().rfind(p.m_snapshotFolder + L"/", 0), 0u);

    // A folder saved in the settings counts from the next snapshot.
    std::wstring settings = p.m_snapshotFolder + L"-new";
    p.m_snapshotFolderNow = [&] { return settings; };
    p.SendMessage(WM_PANE_SNAPSHOT, reinterpret_cast<WPARAM>(&a));
    EXPECT_EQ(a.snapshotPath.rfind(settings + L"/", 0), 0u);
    // A failed one says why, once: here a folder that cannot be made.
    std::vector<std::wstring> told;
    p.m_tell = [&](const std::wstring& text) { told.push_back(text); };
    a.snapshotResult = 0;
    settings = L"/proc/kdx-no-such-folder";
    p.SendMessage(WM_PANE_SNAPSHOT, reinterpret_cast<WPARAM>(&a));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], SnapshotFailureText(a.IsViewing() != 0, false, settings));
}

TEST(SnapshotFailure, SaysWhy) {
    const std::wstring noVideo = SnapshotFailureText(false, true, L"/snap");
    EXPECT_EQ(SnapshotFailureText(false, false, L"/snap"), noVideo);
    const std::wstring folder = SnapshotFailureText(true, false, L"/srv/snap");
    EXPECT_NE(folder.find(L"/srv/snap"), std::wstring::npos);
    EXPECT_EQ(folder.find(L"%s"), std::wstring::npos);
    const std::wstring plain = SnapshotFailureText(true, true, L"/snap");
    for (const std::wstring& t : {noVideo, folder, plain}) EXPECT_FALSE(t.empty());
    EXPECT_NE(noVideo, plain);
    EXPECT_NE(folder, plain);
}

}  // namespace

namespace {

TEST(LayoutPicker, CellsClicksAndHighlight) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(260, 60));
    CWndLayoutCtrl picker;
    ASSERT_TRUE(picker.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 212, 40), &parent, 100));
    picker.CalcItemRects();
    EXPECT_EQ(picker.GetWindowCount(), 4);
    EXPECT_EQ(picker.ItemRect(0), CRect(1, 1, 20, 29));
    EXPECT_EQ(picker.ItemRect(9), CRect(181, 1, 200, 29));

    picker.SetWindowCount(12);  // not a menu count: unchanged
    EXPECT_EQ(picker.GetWindowCount(), 4);
    picker.SetWindowCount(9);
    EXPECT_EQ(picker.SelectedIndex(), 4);
    ctltest::Pump();
    picker.Invalidate();
    ctltest::Pump();
    // Cells up to "9" light blue, the rest button face.
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, 10 + 90, 10 + 5), CWndLayoutCtrl::kCellFill);
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, 10 + 110, 10 + 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "layout_picker"));

    ctltest::ClickAt(picker.m_hWnd, 201, 15);  // beyond the last cell
    EXPECT_EQ(picker.GetWindowCount(), 9);
    ctltest::ClickAt(picker.m_hWnd, 185, 15);
    EXPECT_EQ(picker.GetWindowCount(), 72);
}

}  // namespace

namespace {

TEST(PopPlayer, AlarmChoosesAWindow) {
    CPopPlayer six[3];
    CPopPlayer* slots[3] = {&six[0], &six[1], &six[2]};
    for (auto& p : six) ASSERT_TRUE(p.Create(CPopPlayer::kTemplateId, nullptr));
    EXPECT_EQ(CPopPlayer::Choose(slots, 3, 7), &six[0]);
    six[0].ShowWindow(SW_SHOW);
    EXPECT_EQ(CPopPlayer::Choose(slots, 3, 7), &six[1]);
    six[1].ShowWindow(SW_SHOW);
    six[2].ShowWindow(SW_SHOW);
    EXPECT_EQ(CPopPlayer::Choose(slots, 3, 7), &six[0]) << "all shown: the first is reused";
    // Escape leaves the window open; Enter closes it.
    six[2].SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(six[2].IsWindowVisible());
    six[2].SendMessage(WM_COMMAND, IDOK);
    EXPECT_FALSE(six[2].IsWindowVisible());
    for (auto& p : six) p.DestroyWindow();
}

}  // namespace

namespace {

TEST(PaneContainer, PaintsItsTextCentred) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(300, 120));
    CVideoPaneContainer box;
    ASSERT_TRUE(box.Create(CVideoPaneContainer::kTemplateId, &parent));
    box.MoveWindow(0, 0, 300, 120);
    box.ShowWindow(SW_SHOW);
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "pane_container"));
    box.DestroyWindow();
}

}  // namespace

// ---- the player bar, menus, drops and the frame's requests -------------------------------------

namespace {

// A click on a bar button: pressed inside, released at (upX, upY) of the bar.
void ClickBar(CVideoPlayer* player, int button, int upX = -1, int upY = -1) {
    CPlayerBar& bar = player->Bar();
    const CPoint at = bar.ButtonCentre(button);
    ctltest::MoveTo(bar.m_hWnd, at.x, at.y);
    ctltest::Press(bar.m_hWnd, at.x, at.y, true);
    ctltest::Press(bar.m_hWnd, upX < 0 ? at.x : upX, upY < 0 ? at.y : upY, false);
}

// The state of a command in a menu and its pop-ups: -1 when missing.
int MenuState(HMENU menu, UINT id) {
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (const int s = MenuState(sub, id); s >= 0) return s;
            continue;
        }
        if (::GetMenuItemID(menu, i) == id) return static_cast<int>(::GetMenuState(menu, i, MF_BYPOSITION));
    }
    return -1;
}

}  // namespace

TEST_F(PaneFixture, BarButtonsSendTheirRequests) {
    CVideoPane& p = Make(4);
    ScriptedDevice a(L"Gate");
    a.SetType(0x703);
    Drop(p, &a, 0);
    CVideoPlayer* player = p.PlayerAt(0);
    ASSERT_TRUE(player->Bar().IsWindowVisible());
    EXPECT_EQ(player->m_caption, CString(L" Gate"));

    // Resting on a button opens the tip that names it.
    {
        CPlayerBar& bar = player->Bar();
        const CPoint at = bar.ButtonCentre(CPlayerBar::kSnapshot);
        ctltest::MoveTo(bar.m_hWnd, at.x, at.y);
        ctltest::MoveTo(bar.m_hWnd, at.x + 1, at.y);
        HWND tip = nullptr;
        for (int i = 0; i < 30 && !tip; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ctltest::Pump();
            tip = uitest::FindShown([](HWND w) {
                wchar_t cls[64] = {};
                ::GetClassNameW(w, cls, 64);
                return std::wstring(cls) == TOOLTIPS_CLASSW;
            });
        }
        ASSERT_NE(tip, nullptr);
        wchar_t text[64] = {};
        ::GetWindowTextW(tip, text, 64);
        EXPECT_EQ(std::wstring(text), L"抓拍");
    }

    // Sound on: the button checked and its tip says it turns it off.
    ClickBar(player, CPlayerBar::kAudio);
    EXPECT_EQ(a.audio, 1);
    EXPECT_EQ(player->m_audioChecked, 1);
    EXPECT_EQ(player->Bar().TipText(CPlayerBar::kAudio), L"停止声音");
    ClickBar(player, CPlayerBar::kTalk);
    EXPECT_EQ(a.talk, 1);
    EXPECT_EQ(player->Bar().TipText(CPlayerBar::kTalk), L"关闭对讲");
    ClickBar(player, CPlayerBar::kSnapshot);
    EXPECT_FALSE(a.snapshotPath.empty());
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "liveview_bar"));

    // The stream button opens the stream menu above the button; a model-7
    // station has no third stream.
    HMENU seen = nullptr;
    UINT seenFlags = 0;
    p.m_trackMenu = [&](HMENU menu, UINT flags, POINT) {
        seen = ::CreatePopupMenu();
        for (UINT id : {33067u, 33068u, 33069u})
            if (const int s = MenuState(menu, id); s >= 0) ::AppendMenuW(seen, MF_STRING | (s & MF_CHECKED), id, L"");
        seenFlags = flags;
    };
    ClickBar(player, CPlayerBar::kStream);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(MenuState(seen, 33067) & MF_CHECKED, static_cast<int>(MF_CHECKED));
    EXPECT_EQ(MenuState(seen, 33068), 0);
    EXPECT_EQ(MenuState(seen, 33069), -1);
    EXPECT_TRUE(seenFlags & TPM_BOTTOMALIGN);
    ::DestroyMenu(seen);

    // The door button: one request at a time.
    int asked = 0;
    p.m_chooseDoor = [&](int mode, int doors, int*, int*) {
        ++asked;
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(doors, 2);
        return false;  // cancelled
    };
    liveview::DoorBusy() = 1;
    ClickBar(player, CPlayerBar::kDoor);
    EXPECT_EQ(asked, 0);
    liveview::DoorBusy() = 0;
    ClickBar(player, CPlayerBar::kDoor);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(liveview::DoorBusy(), 0);

    // Stop pressed and released outside its button still stops; the button
    // then plays the last device again.
    ClickBar(player, CPlayerBar::kStop, 300, 10);
    EXPECT_EQ(player->m_device, nullptr);
    EXPECT_EQ(player->m_lastDevice, &a);
    EXPECT_EQ(a.audio, 0);
    EXPECT_EQ(player->Bar().TipText(CPlayerBar::kStop), L"...........播放");
    ClickBar(player, CPlayerBar::kStop);
    EXPECT_EQ(player->m_device, &a);

    // Hidden bars give the picture the whole player.
    p.SendMessage(WM_COMMAND, 32934);
    EXPECT_FALSE(player->Bar().IsWindowVisible());
    CRect pic;
    ::GetClientRect(player->PictureWindow(), &pic);
    CRect whole;
    player->GetClientRect(&whole);
    EXPECT_EQ(pic.Height(), whole.Height() - 2);
}

TEST_F(PaneFixture, ContextMenuFollowsThePlayer) {
    CVideoPane& p = Make(4);
    ScriptedDevice station(L"S"), noVideo(L"N");
    station.SetType(0x703);
    noVideo.SetType(0x103);
    Drop(p, &station, 1);
    Drop(p, &noVideo, 2);
    p.SendMessage(WM_PANE_TOGGLE_AUDIO, reinterpret_cast<WPARAM>(&station));
    Drop(p, &noVideo, 3);  // swaps: position 3 shows it, position 2 is empty with no history
    p.StopLiveView(&noVideo, 0);

    constexpr int kMissing = -1, kPlain = 0, kChecked = MF_CHECKED, kGrey = MF_GRAYED;
    struct Case {
        const char* what;
        int position;
        UINT id;
        int state;
    };
    const Case cases[] = {
        {"never used: stop grey", 0, 32907, kGrey},
        {"never used: no start", 0, 33025, kMissing},
        {"never used: snapshot grey", 0, 32916, kGrey},
        {"never used: sound grey", 0, 32910, kGrey},
        {"window count checked", 0, 32921, kChecked},
        {"bars checked", 0, 32934, kChecked},
        {"playing: no start", 1, 33025, kMissing},
        {"playing: sound checked", 1, 32910, kChecked},
        {"playing: main stream checked", 1, 33067, kChecked},
        {"playing: stop", 1, 32907, kPlain},
        {"talk never offered", 1, 32912, kMissing},
        {"record never offered", 1, 32914, kMissing},
        {"alarm output never offered", 1, 32997, kMissing},
        {"stopped: start again", 3, 33025, kPlain},
        {"stopped: no stop", 3, 32907, kMissing},
    };
    for (const Case& c : cases) {
        HMENU menu = p.BuildContextMenu(p.PlayerAt(c.position));
        ASSERT_NE(menu, nullptr);
        const int s = MenuState(menu, c.id);
        EXPECT_EQ(s < 0 ? -1 : s & (MF_CHECKED | MF_GRAYED), c.state) << c.what;
        ::DestroyMenu(menu);
    }

    // A station without video: no stop, snapshot, area zoom or stream pop-up.
    Drop(p, &noVideo, 3);
    HMENU menu = p.BuildContextMenu(p.PlayerAt(3));
    for (UINT id : {32907u, 32916u, 33040u, 33067u}) EXPECT_EQ(MenuState(menu, id), -1) << id;
    EXPECT_EQ(::GetSubMenu(menu, 0), nullptr);
    EXPECT_EQ(MenuState(menu, 32909), 0);
    ::DestroyMenu(menu);

    // The right click tracks it at the click's screen point; full screen is
    // the first pane's only.
    POINT at{};
    p.m_trackMenu = [&](HMENU, UINT, POINT where) { at = where; };
    p.SendMessage(WM_PLAYER_RCLICK, reinterpret_cast<WPARAM>(p.PlayerAt(1)), MAKELPARAM(10, 20));
    POINT expected{10, 20};
    ::ClientToScreen(p.PlayerAt(1)->m_hWnd, &expected);
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);

    // Tracked for real, the menu is the client's owner-drawn one: the
    // selected item gets the flat look's light blue box.
    p.m_trackMenu = nullptr;
    MenuLook() = {};
    MenuLook().pane = p.m_hWnd;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &WatchMenuSelect, nullptr, ::GetCurrentThreadId());
    uitest::Type(VK_DOWN);
    p.SendMessage(WM_PLAYER_RCLICK, reinterpret_cast<WPARAM>(p.PlayerAt(1)), MAKELPARAM(10, 20));
    ::UnhookWindowsHookEx(hook);
    EXPECT_TRUE(MenuLook().ownerDrawn);
    EXPECT_EQ(MenuLook().selectedFill, 0xFDDCC8u);

    CVideoPane& second = Make(4, nullptr, 1);
    menu = second.BuildContextMenu(second.PlayerAt(0));
    EXPECT_EQ(MenuState(menu, 32939) & MF_GRAYED, static_cast<int>(MF_GRAYED));
    ::DestroyMenu(menu);
}

TEST_F(PaneFixture, DropTargetTakesOnlyTaggedStations) {
    CVideoPane& p = Make(4);
    ScriptedDevice station(L"S"), channel(L"C");
    station.SetType(0x703);
    channel.forcedType = 0x702;
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        TheDeviceMap()[501] = &station;
        TheDeviceMap()[502] = &channel;
    }
    auto data = [](const std::array<uint8_t, kDeviceDragDataSize>& bytes) {
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
        ::GlobalUnlock(block);
        auto source = std::make_unique<COleDataSource>();
        source->CacheGlobalData(CF_TEXT, block);
        return source;
    };
    CPlayerDropTarget target(p.PlayerAt(2));
    struct Case {
        const char* what;
        std::array<uint8_t, kDeviceDragDataSize> bytes;
        DROPEFFECT enter;
    };
    std::array<uint8_t, kDeviceDragDataSize> untagged = MakeDeviceDragData(&station);
    untagged[0] = 'a';
    const Case cases[] = {
        {"a station", MakeDeviceDragData(&station), DROPEFFECT_MOVE},
        {"a channel", MakeDeviceDragData(&channel), DROPEFFECT_NONE},
        {"other text", untagged, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        auto source = data(c.bytes);
        COleDataObject object;
        object.Attach(source->GetDataObject(), FALSE);
        EXPECT_EQ(target.OnDragEnter(p.PlayerAt(2), &object, 0, CPoint()), c.enter) << c.what;
        EXPECT_EQ(target.OnDragOver(p.PlayerAt(2), &object, 0, CPoint()), c.enter) << c.what;
    }
    auto source = data(MakeDeviceDragData(&station));
    COleDataObject object;
    object.Attach(source->GetDataObject(), FALSE);
    EXPECT_TRUE(target.OnDrop(p.PlayerAt(2), &object, DROPEFFECT_MOVE, CPoint()));
    EXPECT_EQ(p.PlayerAt(2)->m_device, &station);
    std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
    TheDeviceMap().erase(501);
    TheDeviceMap().erase(502);
}

TEST_F(PaneFixture, FrameRequestsShowRedoAndForgetDevices) {
    CVideoPaneList list;
    CVideoPane& p = Make(4, &list);
    list.count = 1;
    list.panes[0] = &p;
    ScriptedDevice a(L"A"), b(L"B"), c(L"C"), d(L"D"), e(L"E");
    // The tree's double click: the first free player, then the selected one.
    for (ScriptedDevice* x : {&a, &b, &c, &d}) p.ShowDeviceLive(x);
    EXPECT_EQ(p.PlayerAt(3)->m_device, &d);
    p.ShowDeviceLive(&a);  // viewing already: nothing
    EXPECT_EQ(a.starts.size(), 1u);
    p.SetActivePlayer(p.PlayerAt(2));
    p.ShowDeviceLive(&e);
    EXPECT_EQ(p.PlayerAt(2)->m_device, &e);
    EXPECT_EQ(p.PlayerAt(2)->m_lastDevice, &e);
    EXPECT_EQ(c.IsViewing(), 0);

    // A changed record restarts what runs.
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        TheDeviceMap()[601] = &a;
    }
    p.SendMessage(WM_LIVE_DEVICE_CHANGED, 601, kLiveRedoView);
    EXPECT_EQ(a.starts.size(), 2u);
    EXPECT_EQ(a.disconnects, 2);
    p.SendMessage(WM_LIVE_DEVICE_CHANGED, 602, kLiveRedoView);  // not in the map
    EXPECT_EQ(a.starts.size(), 2u);
    // A new name reaches the player's caption and the frame.
    CIDevice* renamed = nullptr;
    p.m_onRenamed = [&](CIDevice* device) { renamed = device; };
    a.SetName(L"A2");
    p.SendMessage(WM_LIVE_DEVICE_CHANGED, 601, kLiveNameChanged);
    EXPECT_EQ(renamed, &a);
    EXPECT_EQ(p.PlayerAt(0)->m_caption, CString(L" A2"));
    EXPECT_EQ(a.starts.size(), 2u);  // nothing restarted for a name
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        TheDeviceMap().erase(601);
    }

    // A device leaving the client is stopped and forgotten.
    list.StopDevice(&a);
    EXPECT_EQ(p.PlayerAt(0)->m_device, nullptr);
    EXPECT_EQ(p.PlayerAt(0)->m_lastDevice, nullptr);
    EXPECT_EQ(a.IsViewing(), 0);
}

TEST(LiveChange, DirtyBitsGiveTheWorkToRedo) {
    struct Case {
        uint32_t mask, trans;
        int change;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kDirtyName, 0, kLiveNameChanged},
        {kDirtyHost, 0, kLiveRedoView | kLiveRedoRecord},
        {kDirtyPassword, 0, kLiveRedoView | kLiveRedoRecord},
        {kDirtyHost, 1, 0},  // a relayed device does not use its own host
        {kDirtyTransSvrPort, 1, kLiveRedoView | kLiveRedoRecord},
        {kDirtyTransSvrPort, 0, 0},
        {kDirtyTransType, 0, kLiveRedoView | kLiveRedoRecord},
        {kDirtyPlayStreamMode, 0, kLiveRedoView},
        {kDirtyRecStreamMode, 0, kLiveRedoRecord},
        {kDirtyDescribe | kDirtyWebPassword, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveChangeOf(c.mask, c.trans), c.change) << std::hex << c.mask;
}

TEST_F(PaneFixture, StationWithoutVideoWhileConnecting) {
    CVideoPane& p = Make(4);
    ScriptedDevice door(L"Door");
    door.SetType(0x103);
    door.clientState = 2;
    Drop(p, &door, 0);
    CVideoPlayer* player = p.PlayerAt(0);
    EXPECT_EQ(player->Bar().Button(CPlayerBar::kSnapshot).enabled, 0);
    EXPECT_EQ(player->Bar().Button(CPlayerBar::kStream).enabled, 0);
    // Snapshot and stream buttons ignore the mouse while disabled.
    ClickBar(player, CPlayerBar::kSnapshot);
    EXPECT_TRUE(door.snapshotPath.empty());
    // Emptied, the player's buttons work again.
    p.StopLiveView(&door, 1);
    EXPECT_EQ(player->Bar().Button(CPlayerBar::kSnapshot).enabled, 1);
}

TEST_F(PaneFixture, FullScreenGoesThroughTheFrame) {
    CVideoPane& p = Make(4);
    std::vector<std::string> calls;
    p.m_enterFullScreen = [&](CVideoPane*) { calls.push_back("enter"); };
    p.m_leaveFullScreen = [&](CVideoPane*) { calls.push_back("leave"); };
    p.SendMessage(WM_COMMAND, 32939);
    EXPECT_EQ(p.IsFullScreen(), 1);
    // Esc in a player of an unzoomed pane leaves full screen.
    p.PlayerAt(0)->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(p.IsFullScreen(), 0);
    p.SetFullScreen(0);  // unchanged: the frame is not asked again
    EXPECT_EQ(calls, (std::vector<std::string>{"enter", "leave"}));
}
