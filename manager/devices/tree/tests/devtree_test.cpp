// The navigation tree and the device check tree on the null display: the
// sections each rights word gives and the page the frame is asked to open,
// device items with their icons, clicks, double clicks, sorting, the drag
// payload, and the check tree's "Select All" propagation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "manager/devices/CEGDevice.h"
#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/devices/tree/TreeImages.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/app/ClientPages.h"
#include "manager/shell/FrameMessages.h"
#include "manager/controls/tests/controls_test_support.h"
#include "platform/mfc/afxcmn.h"
#include "platform/ui/tests/headless.h"

namespace {

// The application object that AfxGetApp() finds; AppTitle() takes its text from this name.
CWinApp theApp(L"DeviceTreeTest");

using ctltest::Pump;

// Stands in for the main frame: records what the tree posts and sends to it.
class Frame : public CWnd {
public:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // In order of arrival. Building a tree can post a page request too, so tests pump and clear
    // this before the action they measure.
    std::vector<Note> notes;
    BOOL Make(int w, int h) {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), L"frame",
                        WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr);
    }
    // Returns copies, so a result stays usable after notes is cleared.
    std::vector<Note> Of(UINT msg) const {
        std::vector<Note> out;
        for (const auto& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }

protected:
    // The five messages of the tree are recorded and end here with 0; the rest get the normal
    // window handling. Posted ones arrive only once the queue is pumped.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOW_PANE || message == WM_SHOW_DEVICE_LIVE || message == WM_TREE_DEVICE_SELECTED ||
            message == WM_TREE_DEVICE_CONFIG || message == WM_TREE_REFRESH_CHANNELS) {
            notes.push_back({message, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The caller owns the device. The tree is handed the bare pointer, which tests later compare with
// the wParam of the messages.
std::unique_ptr<CEGDevice> MakeDevice(uint32_t id, uint32_t type, const wchar_t* name, const wchar_t* host = L"",
                                      uint32_t link = 10) {
    auto d = std::make_unique<CEGDevice>();
    d->SetID(id);
    d->SetType(type);
    d->SetName(name);
    d->SetHost(host);
    d->SetLinkStatus(link);
    return d;
}

// A null parent lists the top level. The order is the one the tree shows, so the same helper
// checks both insertion order and sorting.
std::vector<std::wstring> ChildTexts(const CTreeCtrl& t, HTREEITEM parent) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = parent ? t.GetChildItem(parent) : t.GetRootItem(); c; c = t.GetNextSiblingItem(c))
        out.push_back(t.GetItemText(c).GetString());
    return out;
}

// TRUE asks for the rectangle of the text alone, so the point hits the label and not the button or
// lines beside it. The item must be showing: one in a collapsed branch has no rectangle. The
// result is in screen coordinates, as the injected mouse needs.
POINT CenterOf(const CTreeCtrl& t, HTREEITEM item) {
    RECT r{};
    t.GetItemRect(item, &r, TRUE);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(t.m_hWnd, &p);
    return p;
}

// Each press and release is pumped through before the next. A double click is two full clicks at
// one point, so the tree sees an ordinary click first and tests of double clicks must expect its
// messages as well.
void ClickItem(const CTreeCtrl& t, HTREEITEM item, bool twice = false) {
    const POINT p = CenterOf(t, item);
    kdx::ui::InjectMouseMove(p);
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, p);
        Pump();
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, p);
        Pump();
    }
}

// The rows pin the order of the decision. An open view wins over the state (0x603 gives 4 instead
// of 20); a known state wins over the link (12 with link 10 gives 6); state 99 is unknown, so link
// 12 gives 6 and link 77 gives -1. Type 0x009 has no image even while viewing.
TEST(DeviceTreeImage, ByModelViewAndState) {
    struct Case {
        uint32_t type;
        bool viewing;
        uint32_t state, link;
        int image;
    } cases[] =
        {
            {0x603, false, 11, 12, 20}, {0x303, false, 11, 12, 25}, {0x603, true, 11, 12, 4},
            {0x303, true, 2, 10, 26},   {0x203, false, 0, 10, 6},   {0x803, false, 12, 10, 6},
            {0x103, false, 12, 10, 23}, {0x403, false, 10, 12, 7},  {0x303, false, 2, 12, 24},
            {0x703, false, 6, 12, 20},  {0x603, false, 99, 12, 6},  // unknown state: the link status decides
            {0x603, false, 99, 77, -1}, {0x009, false, 12, 12, -1}, {0x009, true, 12, 12, -1},
        };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTreeImage(c.type, c.viewing, c.state, c.link), c.image)
            << std::hex << c.type << " viewing " << c.viewing << " state " << std::dec << c.state;
}

// Without a skin every state still has a picture of its own: the station's
// online, refused, not-connected and live pictures (and the camera's) differ
// from each other and from the plain one, and none is empty.
TEST(DeviceTreeImage, StatesWithoutASkinHavePicturesOfTheirOwn) {
    // One list of ids per subject. Within a list the subject is drawn the same, so a difference
    // between two pictures can come only from the state mark.
    for (const std::vector<int>& skinIds : {std::vector<int>{59, 97, 98, 129, 77}, {141, 142, 143, 144, 145}}) {
        std::vector<std::vector<uint32_t>> pictures;
        for (int id : skinIds) {
            ASSERT_NE(TreePictureOfSkinImage(id).picture, TreePicture::None) << id;
            pictures.push_back(DrawTreePicture(TreePictureOfSkinImage(id)));
            // Counts fully opaque pixels, which leaves out the nearly invisible corner pixel. The
            // station's body alone has 231 and the camera's 176, so 100 is passed even by a plain
            // picture.
            EXPECT_GT(std::count_if(pictures.back().begin(), pictures.back().end(),
                                    [](uint32_t p) { return (p >> 24) == 0xFF; }),
                      100)
                << id;
        }
        // Starting b at a + 1 compares each pair once: ten pairs for five pictures.
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b)
                EXPECT_NE(pictures[a], pictures[b]) << skinIds[a] << " and " << skinIds[b];
    }
    // A picture that is no device's stays clear, so that the list keeps its indexes.
    const std::vector<uint32_t> blank = DrawTreePicture(TreePictureOfSkinImage(106));
    // Alpha 1 is allowed for the one corner pixel that keeps the list from taking the picture as
    // opaque.
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint32_t p) { return (p >> 24) <= 1; }));
}

TEST(DeviceTree, HostKeysOrderAddressesNumerically) {
    EXPECT_LT(HostSortKey(L"10.0.0.9"), HostSortKey(L"10.0.0.10"));
    EXPECT_LT(HostSortKey(L"10.0.0.1"), HostSortKey(L"192.168.1.1"));
    EXPECT_EQ(HostSortKey(L"192.168.1.1"), 0xC0A80101u);
    EXPECT_EQ(HostSortKey(L"door.local"), 0u);
}

TEST(DeviceTree, DragPayloadFindsOnlyDevicesOfTheMap) {
    auto owned = MakeDevice(7, 0x603, L"Gate");
    CEGDevice* device = owned.get();
    {
        // The map is shared, so it is changed under its lock; the block ends the lock before the
        // payload calls below.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        // Ownership passes to the map. From ClearDeviceMap on, `device` must not be followed.
        TheDeviceMap()[7] = owned.release();
    }
    const auto data = MakeDeviceDragData(device);
    // 248 and 0xF8 are the same value: the payload opens with that byte twice.
    EXPECT_EQ(data[0], 248);
    EXPECT_EQ(data[1], 0xF8);
    EXPECT_EQ(DeviceFromDragData(data.data(), data.size()), device);
    // A copy is spoiled, so the intact payload can be used again for the length check and for the
    // lookup after the map is emptied.
    auto bad = data;
    bad[0] = 0;
    EXPECT_EQ(DeviceFromDragData(bad.data(), bad.size()), nullptr);
    EXPECT_EQ(DeviceFromDragData(data.data(), 5), nullptr);
    // The same bytes that worked above must now give null, which shows that the receiver looks the
    // device up in the map and does not just take the pointer from the payload.
    ClearDeviceMap();
    // A payload of a device deleted since the drag started reaches nobody.
    EXPECT_EQ(DeviceFromDragData(data.data(), data.size()), nullptr);
}

// Fixture for the navigation tree: a live tree inside the recording frame. Tests call
// BuildFunctionTree first, then Add, because devices hang under the video node that the build
// creates.
struct TreeWindow : ::testing::Test {
    Frame frame;
    CDragDeviceTreeCtrl tree;
    DeviceMap map;  // the build only checks that there is one
    std::vector<std::unique_ptr<CEGDevice>> devices;
    void SetUp() override {
        ASSERT_TRUE(frame.Make(260, 520));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                CRect(0, 0, 260, 520), &frame, 100));
        // The tree posts to this global handle, so without it no note would reach the frame.
        // TearDown resets it so that a later test does not post to a window that is gone.
        g_hMainFrameWnd = frame.m_hWnd;
        // Must precede BuildFunctionTree, which takes its pages from this table.
        tree.SetPageTable(ClientPages());
    }
    void TearDown() override { g_hMainFrameWnd = nullptr; }
    // Does not touch `map`: the device goes straight into the tree. The returned pointer stays
    // valid as the vector grows, since the vector moves only the owning pointers.
    CEGDevice* Add(uint32_t id, uint32_t type, const wchar_t* name, const wchar_t* host = L"", uint32_t link = 10) {
        devices.push_back(MakeDevice(id, type, name, host, link));
        tree.InsertDevice(devices.back().get());
        return devices.back().get();
    }
    std::vector<LPARAM> Pages() {
        std::vector<LPARAM> out;
        for (const auto& n : frame.Of(WM_SHOW_PANE)) out.push_back(static_cast<LPARAM>(n.wParam));
        return out;
    }
};

// Each row gives a rights word, the top-level headings it must yield and the page asked for, with
// 0 meaning no request. Rights -1 and 0x2 both start with the same heading but ask for pages 12
// and 15, so the word decides on pages inside a section as well as on sections.
TEST_F(TreeWindow, RightsChooseSectionsAndTheFirstPage) {
    struct Case {
        int32_t rights;
        std::vector<std::wstring> roots;
        WPARAM firstPage;
    } cases[] = {
        {0x20, {L"视频监控"}, 7},
        {-1, {L"基本资料", L"设备", L"日志报表", L"视频监控", L"报告发送配置", L"考勤管理"}, 12},
        {0x10, {L"报告发送配置", L"考勤管理"}, 17},
        {0x2, {L"基本资料"}, 15},
        {0x0, {}, 0},
    };
    for (const Case& c : cases) {
        // One tree serves the rows in turn, so items and notes of the row before must go first.
        tree.DeleteAllItems();
        frame.notes.clear();
        tree.BuildFunctionTree(&map, c.rights);
        // The page request is posted, not sent; before pumping, the frame has recorded nothing.
        Pump();
        EXPECT_EQ(ChildTexts(tree, nullptr), c.roots) << c.rights;
        const auto pages = Pages();
        if (c.firstPage) {
            // ASSERT, because the next line reads pages[0]. Exactly one request is expected
            // however many pages were added.
            ASSERT_EQ(pages.size(), 1u) << c.rights;
            EXPECT_EQ(static_cast<WPARAM>(pages[0]), c.firstPage) << c.rights;
        } else {
            EXPECT_TRUE(pages.empty());
        }
    }
    // The video section: its page child, then the device node.
    tree.DeleteAllItems();
    tree.BuildFunctionTree(&map, 0x20);
    ASSERT_NE(tree.VideoNode(), nullptr);
    EXPECT_EQ(ChildTexts(tree, tree.SectionRoot(TreeSection::Video)),
              (std::vector<std::wstring>{L"监控配置", L"IP Camera"}));
    // The heading carries a page number of its own, 6, yet the page asked for with these rights is
    // 7, its child's.
    EXPECT_EQ(tree.GetItemData(tree.SectionRoot(TreeSection::Video)), 6u);
    // A null map builds nothing.
    tree.DeleteAllItems();
    tree.BuildFunctionTree(nullptr, -1);
    EXPECT_EQ(tree.GetCount(), 0u);
}

// Devices appear in the order of insertion, not by name or address. The group keeps its place
// among them but has image -1.
TEST_F(TreeWindow, DevicesHangUnderTheVideoNodeWithTheirIcons) {
    tree.BuildFunctionTree(&map, 0x20);
    CEGDevice* gate = Add(1, 0x603, L"Gate", L"10.0.0.9", 12);
    CEGDevice* group = Add(2, 0x009, L"Lobby");
    CEGDevice* cam = Add(3, 0x303, L"Cam", L"10.0.0.10", 11);
    EXPECT_EQ(ChildTexts(tree, tree.VideoNode()), (std::vector<std::wstring>{L"Gate", L"Lobby", L"Cam"}));
    int image = 0, selected = 0;
    tree.GetItemImage(tree.FindDeviceItem(gate), image, selected);
    EXPECT_EQ(image, 6);
    tree.GetItemImage(tree.FindDeviceItem(group), image, selected);
    EXPECT_EQ(image, -1);
    tree.GetItemImage(tree.FindDeviceItem(cam), image, selected);
    EXPECT_EQ(image, 25);
    // The device's own link status is still 12, which gave image 6; the state passed in decides,
    // so 11 turns it to 20. The selected image must change with it, or the icon would jump back
    // when the item is selected.
    tree.UpdateDeviceIcon(gate, 11);
    tree.GetItemImage(tree.FindDeviceItem(gate), image, selected);
    EXPECT_EQ(image, 20);
    EXPECT_EQ(selected, 20);
    EXPECT_EQ(tree.FindDeviceItem(nullptr), nullptr);
    // Lets outstanding painting finish before the window is compared with its reference picture.
    Pump();
    EXPECT_TRUE(uitest::MatchesReference(frame.m_hWnd, "device_tree_video"));
}

// Three clicks but two notes: the "IP Camera" node shows no page and posts nothing, a page item
// posts its page number, and a device item posts the device pointer.
TEST_F(TreeWindow, ClicksPostPagesAndDevices) {
    tree.BuildFunctionTree(&map, 0x20);
    CEGDevice* gate = Add(1, 0x603, L"Gate", L"10.0.0.9", 12);
    Pump();
    // Drops the page request that the build itself posted; it would otherwise count as a third
    // note.
    frame.notes.clear();
    HTREEITEM video = tree.SectionRoot(TreeSection::Video);
    ClickItem(tree, tree.GetChildItem(video));  // monitoring settings
    ClickItem(tree, tree.VideoNode());          // nothing
    ClickItem(tree, tree.FindDeviceItem(gate));
    ASSERT_EQ(frame.notes.size(), 2u);
    EXPECT_EQ(frame.notes[0].msg, WM_SHOW_PANE);
    EXPECT_EQ(frame.notes[0].wParam, 7u);
    EXPECT_EQ(frame.notes[1].msg, WM_TREE_DEVICE_SELECTED);
    EXPECT_EQ(frame.notes[1].wParam, reinterpret_cast<WPARAM>(gate));
    EXPECT_EQ(tree.LastClickedItem(), tree.FindDeviceItem(gate));
    EXPECT_EQ(tree.GetSelectedItem(), tree.FindDeviceItem(gate));
    Pump();
    EXPECT_TRUE(uitest::MatchesReference(frame.m_hWnd, "device_tree_selected"));
}

// The page shown, chosen any way, selects its item: an item already selected
// that shows one of the pane's pages stays; a device item never counts.
TEST_F(TreeWindow, SelectionFollowsThePageShown) {
    tree.BuildFunctionTree(&map, -1);
    CEGDevice* gate = Add(1, 0x603, L"Gate", L"10.0.0.9", 12);
    // Gives "none" when nothing is selected, so that this case can stand in the table as a text
    // like the others.
    auto selected = [&] {
        HTREEITEM item = tree.GetSelectedItem();
        return item ? std::wstring(tree.GetItemText(item).GetString()) : std::wstring(L"none");
    };
    const struct {
        std::vector<int> pages;
        const wchar_t* selected;
    } kCases[] = {
        {{kPagePersonnel, kPagePersonnelKeep}, L"人员"},
        {{kPageLiveView}, L"视频监控"},                     // the video section's heading
        {{kPageWorkShifts, kPageAttendance}, L"班次"},      // the sub-page the pane shows
        {{0, kPageAttendance}, L"考勤管理"},                // none shown: the pane's own item
        {{kPageTimeFrames, kPageAttendance}, L"考勤管理"},  // the selection stays on one of the pane's
        {{kPageDeviceConfig}, L"配置"},
        {{99}, L"none"},  // no item shows it
    };
    // The selection carries over from row to row, so the order of the rows matters: the row with
    // kPageTimeFrames first keeps the selection only because the row before it left the attendance
    // item selected. Moving it would change its result.
    for (const auto& c : kCases) {
        tree.SelectPageItem(c.pages);
        EXPECT_EQ(selected(), c.selected) << c.pages[0];
    }
    // A device lies under the video section but shows no page, so asking for the live view must
    // move the selection from it to the section's heading.
    tree.SelectItem(tree.FindDeviceItem(gate));
    const int live[] = {kPageLiveView};
    tree.SelectPageItem(live);
    EXPECT_EQ(selected(), L"视频监控");
}

TEST_F(TreeWindow, DoubleClickShowsLiveOnlyForDevicesWithVideo) {
    tree.BuildFunctionTree(&map, 0x20);
    CEGDevice* gate = Add(1, 0x603, L"Gate");
    CEGDevice* intercom = Add(2, 0x503, L"Intercom");
    Add(3, 0x009, L"Lobby");
    Pump();
    frame.notes.clear();
    ClickItem(tree, tree.FindDeviceItem(gate), true);
    // Filtered by message, because the first half of the double click also reports the device as
    // selected.
    auto live = frame.Of(WM_SHOW_DEVICE_LIVE);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].wParam, reinterpret_cast<WPARAM>(gate));
    EXPECT_TRUE(frame.Of(WM_SHOW_PANE).empty());

    // A model without video: the message box (closed here by a timer) and no live view.
    frame.notes.clear();
    bool boxSeen = false;
    // The timer callback must convert to a plain function pointer and so cannot capture; it
    // reaches the local flag through this static, which is set again on each run.
    static bool* seen = nullptr;
    seen = &boxSeen;
    // Started before the double click, because the message box keeps ClickItem from returning
    // until it is closed. A timer without a window is served by the box's own message loop, so the
    // callback runs while the box is open.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        // #32770 is the window class of dialogs, message boxes included.
        HWND box = uitest::FindShown([](HWND w) {
            wchar_t cls[32] = {};
            GetClassNameW(w, cls, 32);
            return std::wstring(cls) == L"#32770";
        });
        if (box) {
            *seen = true;
            // Presses OK by message, which ends the box and lets the double click below return.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    ClickItem(tree, tree.FindDeviceItem(intercom), true);
    // Stops the callback before the flag it writes to goes out of scope.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(frame.Of(WM_SHOW_DEVICE_LIVE).empty());
}

TEST_F(TreeWindow, SortsByAddressAndByFirstCharacter) {
    tree.BuildFunctionTree(&map, 0x20);
    Add(1, 0x603, L"Bravo", L"192.168.1.1");
    CEGDevice* first = Add(2, 0x603, L"Alpha", L"10.0.0.10");
    Add(3, 0x603, L"Charlie", L"10.0.0.9");
    Add(4, 0x603, L"Delta", L"10.0.0.1");
    Pump();
    // The commands work on the last clicked item, so a device must be clicked before one is sent;
    // its siblings are what gets sorted.
    ClickItem(tree, tree.FindDeviceItem(first));
    tree.SendMessage(WM_COMMAND, CDragDeviceTreeCtrl::kCmdSortByAddress, 0);
    EXPECT_EQ(ChildTexts(tree, tree.VideoNode()),
              (std::vector<std::wstring>{L"Delta", L"Charlie", L"Alpha", L"Bravo"}));
    tree.SendMessage(WM_COMMAND, CDragDeviceTreeCtrl::kCmdSortByName, 0);
    EXPECT_EQ(ChildTexts(tree, tree.VideoNode()),
              (std::vector<std::wstring>{L"Alpha", L"Bravo", L"Charlie", L"Delta"}));

    frame.notes.clear();
    // No onDeviceConfig receiver is set here, so the command takes its other path and posts to the
    // frame.
    tree.SendMessage(WM_COMMAND, CDragDeviceTreeCtrl::kCmdDeviceConfig, 0);
    tree.SendMessage(WM_COMMAND, CDragDeviceTreeCtrl::kCmdRefreshChannels, 0);
    Pump();
    ASSERT_EQ(frame.notes.size(), 2u);
    EXPECT_EQ(frame.notes[0].msg, WM_TREE_DEVICE_CONFIG);
    // Still the device clicked at the start: two sorts have moved its item without changing what
    // the commands act on.
    EXPECT_EQ(frame.notes[0].wParam, reinterpret_cast<WPARAM>(first));
    EXPECT_EQ(frame.notes[1].msg, WM_TREE_REFRESH_CHANNELS);
    EXPECT_EQ(frame.notes[1].lParam, 1);
}

// The right-click menu is the client's owner-drawn one and its commands
// still reach the tree: the keys are typed once the menu is open.
struct MenuWatch {
    // The tree's window. Messages to other windows of the thread are ignored by the hook.
    HWND owner = nullptr;
    bool typed = false, ownerDrawn = false;
    COLORREF selectedFill = 0;
};
// A hook procedure gets no pointer from its installer, so the test and the hook share this one
// static object. It outlives a test and has to be reset before use.
MenuWatch& Watch() {
    static MenuWatch w;
    return w;
}
// Runs for messages sent to windows of this thread, just before the window gets them. The menu has
// its own loop that holds up the test, so the hook is where keys are typed and the open menu is
// inspected.
LRESULT CALLBACK WatchTreeMenu(int code, WPARAM w, LPARAM l) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(l);
    MenuWatch& watch = Watch();
    if (code == HC_ACTION && cwp->hwnd == watch.owner) {
        if (cwp->message == WM_INITMENUPOPUP && !watch.typed) {
            // Set before typing, so that a submenu opening later does not type the keys a second
            // time.
            watch.typed = true;
            for (UINT vk : {VK_DOWN, VK_DOWN, VK_RETURN}) uitest::Type(vk);  // sort devices, device settings
        }
        // Closing a menu also sends WM_MENUSELECT, with a null menu handle; that and submenu
        // entries are skipped because there is no command item to measure.
        if (cwp->message == WM_MENUSELECT && cwp->lParam && !(HIWORD(cwp->wParam) & MF_POPUP)) {
            HMENU menu = reinterpret_cast<HMENU>(cwp->lParam);
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE;
            ::GetMenuItemInfoW(menu, 1, TRUE, &info);
            watch.ownerDrawn = info.fType & MFT_OWNERDRAW;
            RECT item{}, popup{};
            // #32768 is the system's window class for popup menus.
            HWND window = ::FindWindowW(L"#32768", nullptr);
            ::GetMenuItemRect(nullptr, menu, 1, &item);
            ::GetWindowRect(window, &popup);
            // Samples 4 pixels in from the lower right corner of the item at index 1, clear of its
            // text, after turning screen into window coordinates. Each selection overwrites the
            // value, so the one left at the end is from the last item selected, when index 1 is
            // highlighted.
            watch.selectedFill =
                uitest::ColorOf(uitest::PixelAt(window, item.right - 4 - popup.left, item.bottom - 4 - popup.top));
        }
    }
    // Passes the call on so that other hooks still see the message.
    return ::CallNextHookEx(nullptr, code, w, l);
}

TEST_F(TreeWindow, RightClickMenuIsOwnerDrawnAndItsCommandsWork) {
    tree.BuildFunctionTree(&map, -1);
    CEGDevice* gate = Add(1, 0x603, L"Gate", L"10.0.0.9");
    Pump();
    frame.notes.clear();
    // Clears what an earlier run left; with `typed` still true no key would be sent and the menu
    // would stay open.
    Watch() = {};
    Watch().owner = tree.m_hWnd;
    // Limited to the current thread, and installed before the right click since the keys are typed
    // as the menu opens.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &WatchTreeMenu, nullptr, ::GetCurrentThreadId());
    const POINT p = CenterOf(tree, tree.FindDeviceItem(gate));
    kdx::ui::InjectMouseMove(p);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Right, true, p);
    Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Right, false, p);
    Pump();
    ::UnhookWindowsHookEx(hook);
    EXPECT_TRUE(Watch().typed);
    EXPECT_TRUE(Watch().ownerDrawn);
    // A COLORREF holds blue in the high byte: 0xFDDCC8 is red C8, green DC, blue FD, a light blue.
    EXPECT_EQ(Watch().selectedFill, 0xFDDCC8u);
    ASSERT_EQ(frame.Of(WM_TREE_DEVICE_CONFIG).size(), 1u);
    // No left click came before, so the right click alone has made this device the target of the
    // command.
    EXPECT_EQ(frame.Of(WM_TREE_DEVICE_CONFIG)[0].wParam, reinterpret_cast<WPARAM>(gate));
}

// Fixture for the check tree. Unlike the navigation tree's fixture it fills the map, because
// LoadDevices reads the devices from there; `owned` keeps them alive while map and tree hold bare
// pointers.
struct CheckTreeWindow : ::testing::Test {
    Frame frame;
    DeviceTreeCtrl tree;
    DeviceMap map;
    std::vector<std::unique_ptr<CEGDevice>> owned;
    void SetUp() override {
        ASSERT_TRUE(frame.Make(240, 240));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                CRect(0, 0, 240, 240), &frame, 101));
        // Ids are added as 4, 2, 3, 1 on purpose, so that a tree in order of insertion would
        // differ from one in map order.
        for (auto [id, type, name] : {std::tuple{4u, 0x603u, L"Gate"}, std::tuple{2u, 0x009u, L"Lobby"},
                                      std::tuple{3u, 0x303u, L"Cam"}, std::tuple{1u, 0x203u, L"Door"}}) {
            owned.push_back(MakeDevice(id, type, name));
            map[id] = owned.back().get();
        }
    }
};

// By id the order is Door 1, Lobby 2, Cam 3, Gate 4. With 0 the group is left out; with 1 it comes
// ahead of the devices although its id is second. The second load replaces the first one's items
// instead of adding to them.
TEST_F(CheckTreeWindow, LoadsInMapOrderWithOrWithoutGroups) {
    tree.LoadDevices(&map, 0);
    EXPECT_EQ(ChildTexts(tree, nullptr), (std::vector<std::wstring>{L"Door", L"Cam", L"Gate"}));
    tree.LoadDevices(&map, 1);
    EXPECT_EQ(ChildTexts(tree, nullptr), (std::vector<std::wstring>{L"Lobby", L"Door", L"Cam", L"Gate"}));
    int image = 0, selected = 0;
    tree.GetItemImage(tree.GetRootItem(), image, selected);
    EXPECT_EQ(image, 1);  // the group
}

TEST_F(CheckTreeWindow, SelectAllChecksEverythingAndSurvivesAReload) {
    // Asked for before loading, so that the load puts its items under a "Select All" root.
    tree.EnableCheckRoot();
    tree.LoadDevices(&map, 1);
    ASSERT_NE(tree.RootItem(), nullptr);
    EXPECT_EQ(std::wstring(tree.GetItemText(tree.RootItem()).GetString()), L"Select All");
    Pump();
    // A click on the root's check box.
    RECT r{};
    tree.GetItemRect(tree.RootItem(), &r, TRUE);
    UINT flags = 0;
    int x = r.left - 1;
    // The check box has no rectangle to ask for, so the loop walks left from the text until the
    // hit test reports the state icon. Reaching 0 means there is none.
    for (; x > 0; --x) {
        tree.HitTest(CPoint(x, (r.top + r.bottom) / 2), &flags);
        if (flags & TVHT_ONITEMSTATEICON) break;
    }
    ASSERT_GT(x, 0) << "no check box left of the root's text";
    // Two pixels further left, so that the click lands inside the box and not on its right edge.
    POINT p{x - 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree.m_hWnd, &p);
    kdx::ui::InjectMouseMove(p);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, p);
    Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, p);
    Pump();
    EXPECT_TRUE(tree.GetCheck(tree.RootItem()));
    // The group counts as well: three devices and Lobby make four.
    EXPECT_EQ(tree.CheckedDevices().size(), 4u);
    EXPECT_TRUE(uitest::MatchesReference(frame.m_hWnd, "device_check_tree_all"));

    // Changes from code spread only from the item under the mouse: move it away.
    POINT away{200, 230};
    ClientToScreen(tree.m_hWnd, &away);
    kdx::ui::InjectMouseMove(away);
    Pump();
    // A group spreads to what is below it only: here nothing but itself.
    HTREEITEM group = tree.GetChildItem(tree.RootItem());
    // SetCheck changes this one item; PropagateCheck then spreads its state. The count drops from
    // 4 to 3, so neither the root nor the siblings followed.
    tree.SetCheck(group, FALSE);
    tree.PropagateCheck(group);
    EXPECT_EQ(tree.CheckedDevices().size(), 3u);
    // A device changes only itself.
    HTREEITEM door = tree.GetNextSiblingItem(group);
    tree.SetCheck(door, FALSE);
    tree.PropagateCheck(door);
    EXPECT_EQ(tree.CheckedDevices().size(), 2u);

    // Two items were cleared since the root was checked, yet the reload must bring the root back
    // checked: its mark is carried over and not worked out from the items below.
    tree.LoadDevices(&map, 0);
    EXPECT_EQ(ChildTexts(tree, nullptr), (std::vector<std::wstring>{L"Select All"}));
    EXPECT_EQ(ChildTexts(tree, tree.RootItem()), (std::vector<std::wstring>{L"Door", L"Cam", L"Gate"}));
    EXPECT_TRUE(tree.GetCheck(tree.RootItem()));
}

}  // namespace
