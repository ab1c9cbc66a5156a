// The tray icon on a real session bus (a private dbus-daemon) with a
// notification area written in Python: what a panel sees of the icon, what
// the window receives from clicks, and how the icon follows the panel.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/shell/tests/tray_test_support.h"

using namespace traytest;

namespace {

// These tests drive Shell_NotifyIconW from one side and read the result from the other. A
// TrayWindow owns the icon and logs its callback messages, while a Watcher process on the bus is
// asked over text lines what it sees. The suite shares one bus, and each test starts its own
// Watcher and window. Watcher replies are read with WaitFor, which drops lines that don't match
// into Seen(), so a test has to wait for lines in the order they come. Messages to the window
// reach its log only while the test pumps the queue.
constexpr UINT kCallback = WM_USER + 200;

class TrayTest : public ::testing::Test {
protected:
    // RuntimeDir() comes first, so that XDG_RUNTIME_DIR already points at the private folder
    // before the bus starts or a window is made. Without dbus-daemon bus_ stays null, and SetUp
    // skips each test before using it.
    static void SetUpTestSuite() {
        RuntimeDir();
        if (HaveDbusDaemon()) bus_ = new SessionBus;
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }
    // A skip or a failed ASSERT here keeps the test body from running, so the bodies can rely on a
    // bus address and a loaded icon. TearDown still runs in that case, which is why it checks
    // icon_ for null.
    void SetUp() override {
        if (!HaveDbusDaemon()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup.sh installs it)";
        ASSERT_FALSE(bus_->Address().empty()) << "dbus-daemon gave no address";
        icon_ = MakeTestIcon(dir_.path);
        ASSERT_NE(icon_, nullptr);
    }
    void TearDown() override {
        if (icon_) DestroyIcon(icon_);
    }

    // Adds an icon that the given watcher takes; answers its bus name.
    std::string AddIcon(Watcher& watcher, TrayWindow& w, UINT id, const wchar_t* tip) {
        // The result is empty both when the add is refused and when no "registered" line comes in
        // time. On a refused add the watcher's output is left unread.
        NOTIFYICONDATAW d = IconData(w.hwnd(), id, tip, icon_);
        if (!Shell_NotifyIconW(NIM_ADD, &d)) return {};
        return Registered(watcher);
    }
    // The bus name of the next item that registers with the watcher.
    static std::string Registered(Watcher& watcher) {
        std::string line = watcher.WaitFor("registered ");
        // "registered " has 11 characters, so the name starts at index 11 and ends before the next
        // space: "registered a.b /c" gives "a.b". With no further space, find returns npos and the
        // huge length makes substr run to the end of the line.
        return line.empty() ? "" : line.substr(11, line.find(' ', 11) - 11);
    }

    // The item's properties as the watcher read them (null on failure).
    std::unique_ptr<cJSON, void (*)(cJSON*)> Props(Watcher& watcher, const std::string& item) {
        watcher.Send("props " + item);
        std::string line = watcher.WaitFor("props ");
        // The JSON text starts after the 6 characters of "props ". The returned pointer owns the
        // whole tree, so items fetched from it are valid only until it is reset or assigned again.
        return {line.empty() ? nullptr : cJSON_Parse(line.c_str() + 6), cJSON_Delete};
    }
    static std::string Text(const cJSON* o, const char* key) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
        return cJSON_IsString(v) ? v->valuestring : "<none>";
    }

    // One bus for the whole suite: made in SetUpTestSuite and deleted in TearDownTestSuite, which
    // also stops the daemon.
    static inline SessionBus* bus_ = nullptr;
    TempDir dir_;
    HICON icon_ = nullptr;
};

TEST_F(TrayTest, AddShowsTheTipAndTheIconsPixels) {
    Watcher watcher;
    ASSERT_TRUE(watcher.Ready());
    TrayWindow w;
    std::string item = AddIcon(watcher, w, 2000, L"KDXServer 门禁");
    // The name must begin with this process's id. Searching backwards from position 0 can match
    // only at the start, so this is a prefix test.
    ASSERT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << item;

    auto props = Props(watcher, item);
    ASSERT_TRUE(props);
    EXPECT_EQ(Text(props.get(), "Title"), "KDXServer 门禁");
    EXPECT_EQ(Text(props.get(), "Category"), "ApplicationStatus");
    EXPECT_EQ(Text(props.get(), "Status"), "Active");
    EXPECT_EQ(Text(props.get(), "Id"), program_invocation_short_name);
    EXPECT_EQ(Text(props.get(), "Menu"), "/NO_DBUSMENU");
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(props.get(), "ItemIsMenu")));
    EXPECT_EQ(cJSON_GetObjectItem(props.get(), "WindowId")->valueint, 0);
    const cJSON* tooltip = cJSON_GetObjectItem(props.get(), "ToolTip");
    // The StatusNotifierItem tooltip has four parts: icon name, pixmaps, title and text. Index 2
    // is the title, where the tip belongs.
    ASSERT_EQ(cJSON_GetArraySize(tooltip), 4);
    EXPECT_STREQ(cJSON_GetArrayItem(tooltip, 2)->valuestring, "KDXServer 门禁");

    // IconPixmap: the icon at its own size, then the panel-sized copy.
    const cJSON* pixmaps = cJSON_GetObjectItem(props.get(), "IconPixmap");
    ASSERT_EQ(cJSON_GetArraySize(pixmaps), 2);
    const cJSON* own = cJSON_GetArrayItem(pixmaps, 0);
    ASSERT_EQ(cJSON_GetArrayItem(own, 0)->valueint, 16);
    ASSERT_EQ(cJSON_GetArrayItem(own, 1)->valueint, 16);
    const std::string hex = cJSON_GetArrayItem(own, 2)->valuestring;
    // Each pixel has 4 bytes and each byte is two hex digits, so 16 x 16 pixels give 2048
    // characters.
    ASSERT_EQ(hex.size(), 16u * 16 * 4 * 2);
    // k picks the byte within a pixel: 0 alpha, 1 red, 2 green, 3 blue. For x 7, y 3, k 1 the byte
    // index is (3 * 16 + 7) * 4 + 1 = 221, so the digits start at 442.
    auto byteAt = [&](int x, int y, int k) {
        return std::stoi(hex.substr(((y * 16 + x) * 4 + k) * 2, 2), nullptr, 16);
    };
    struct Case {
        int x, y;
    };
    // The points cover each kind of alpha in the test icon. 0,15 lies in both the transparent
    // column and the half transparent row, and there the column wins; 8,15 is half transparent and
    // the others past column 0 are opaque.
    for (Case c : {Case{0, 0}, Case{0, 15}, Case{1, 1}, Case{7, 3}, Case{15, 14}, Case{8, 15}}) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
        const int a = TestAlpha(c.x, c.y);
        EXPECT_EQ(byteAt(c.x, c.y, 0), a);  // A first: network byte order
        if (a == 0) {
            // The bitmap file does hold colour in these pixels, blue 0x80 for one, but it must not
            // come through. None of the bytes can be negative, so a sum of 0 means that all three
            // are 0.
            EXPECT_EQ(byteAt(c.x, c.y, 1) + byteAt(c.x, c.y, 2) + byteAt(c.x, c.y, 3), 0);
            continue;
        }
        // At alpha 128 a green of 240 is stored as about 120 when premultiplied, and 120 * 255 /
        // 128 gives 239, so rounding can shift the value slightly. Opaque pixels must match
        // exactly.
        const int tolerance = a == 255 ? 0 : 2;  // straight colour back from premultiplied
        EXPECT_NEAR(byteAt(c.x, c.y, 1), 16 * c.x, tolerance);
        EXPECT_NEAR(byteAt(c.x, c.y, 2), 16 * c.y, tolerance);
        EXPECT_NEAR(byteAt(c.x, c.y, 3), 0x80, tolerance);
    }
    const cJSON* panel = cJSON_GetArrayItem(pixmaps, 1);
    EXPECT_EQ(cJSON_GetArrayItem(panel, 0)->valueint, 24);
    EXPECT_EQ(std::string(cJSON_GetArrayItem(panel, 2)->valuestring).size(), 24u * 24 * 4 * 2);

    // An icon is identified by its window and id, so the delete needs neither tip nor picture.
    NOTIFYICONDATAW d = IconData(w.hwnd(), 2000, nullptr, nullptr);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
}

TEST_F(TrayTest, ClicksArriveAsTheCallbackMessage) {
    Watcher watcher;
    ASSERT_TRUE(watcher.Ready());
    TrayWindow w;
    std::string item = AddIcon(watcher, w, 2000, L"clicks");
    ASSERT_FALSE(item.empty());
    // mouse lists the lParam values the window should get, in order. In the classic callback form
    // wParam carries the icon's id and lParam the mouse message.
    struct Case {
        const char* call;
        std::vector<LPARAM> mouse;
    };
    const Case cases[] = {
        {"ContextMenu 12 34", {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {"Activate 12 34", {WM_LBUTTONDBLCLK}},
        {"SecondaryActivate 5 6", {WM_MBUTTONDOWN, WM_MBUTTONUP}},
        {"Scroll 120 vertical", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The log is emptied before each call, so that messages from the case before can't satisfy
        // this one.
        w.Log().clear();
        watcher.Send("call " + item + " " + c.call);
        ASSERT_EQ(watcher.WaitFor("called ").substr(0, 7), "called ") << "the item did not answer";
        // Scroll posts nothing: a later Activate shows that nothing came before it.
        if (c.mouse.empty()) {
            watcher.Send("call " + item + " Activate 0 0");
            ASSERT_FALSE(watcher.WaitFor("called ").empty());
            // If Scroll had posted a callback it would stand ahead of the one from Activate, so
            // looking at the first entry is enough.
            ASSERT_TRUE(w.PumpUntil([&] { return !w.Of(kCallback).empty(); }));
            EXPECT_EQ(w.Of(kCallback)[0].lParam, WM_LBUTTONDBLCLK);
            continue;
        }
        // The reply on the bus doesn't mean that the window has its messages yet; they arrive only
        // as the queue is pumped. The wait accepts more than expected, and the exact count is
        // checked after it.
        ASSERT_TRUE(w.PumpUntil([&] { return w.Of(kCallback).size() >= c.mouse.size(); }));
        auto got = w.Of(kCallback);
        ASSERT_EQ(got.size(), c.mouse.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].wParam, 2000u);
            EXPECT_EQ(got[i].lParam, c.mouse[i]);
        }
    }
    // Calls that do not match the item's four methods are refused before they reach it.
    w.Log().clear();
    // The three calls are words in place of numbers, one argument instead of two, and a method
    // name that the item doesn't have.
    for (const char* bad : {"Activate left top", "Activate 1", "Quit 1 2"}) {
        watcher.Send("call " + item + " " + bad);
        EXPECT_EQ(watcher.WaitFor("error ").rfind("error org.freedesktop.DBus.Error.", 0), 0u) << bad;
    }
    NOTIFYICONDATAW d = IconData(w.hwnd(), 2000, nullptr, nullptr);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    // The predicate never holds, so this pumps for the full 200 ms and gives a stray callback time
    // to show up before the log is checked.
    w.PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(w.Of(kCallback).empty());
}

TEST_F(TrayTest, ModifyChangesTheTipAndTellsThePanel) {
    Watcher watcher;
    ASSERT_TRUE(watcher.Ready());
    TrayWindow w;
    std::string item = AddIcon(watcher, w, 7, L"before");
    ASSERT_FALSE(item.empty());

    NOTIFYICONDATAW d = IconData(w.hwnd(), 7, L"after", nullptr);
    // Only the tip is flagged as valid, so the null hIcon in the record must not remove the
    // picture.
    d.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
    // The signal is awaited before the properties are requested. In the other order, the wait for
    // "props " could swallow the signal line.
    EXPECT_FALSE(watcher.WaitFor("signal NewToolTip").empty());
    auto props = Props(watcher, item);
    ASSERT_TRUE(props);
    EXPECT_EQ(Text(props.get(), "Title"), "after");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(props.get(), "IconPixmap")), 2) << "the icon stays";

    // A tip without terminator stops at the last place the caller's record holds.
    struct SizeCase {
        DWORD cbSize;
        size_t chars;
    };
    // szTip has room for 128 characters in the two newer layouts and 64 in the first, and one is
    // kept for the terminator: 127 and 63. The array is filled to its end each time, so only
    // cbSize tells where the tip must stop.
    for (SizeCase c : {SizeCase{sizeof(NOTIFYICONDATAW), 127}, SizeCase{NOTIFYICONDATAW_V3_SIZE, 127},
                       SizeCase{NOTIFYICONDATAW_V1_SIZE, 63}}) {
        SCOPED_TRACE(c.cbSize);
        std::fill(std::begin(d.szTip), std::end(d.szTip), L'x');
        d.cbSize = c.cbSize;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
        props = Props(watcher, item);
        ASSERT_TRUE(props);
        EXPECT_EQ(Text(props.get(), "Title"), std::string(c.chars, 'x'));
    }

    // A new icon: its pixels replace the old ones and the panel hears of it.
    NOTIFYICONDATAW stock = IconData(w.hwnd(), 7, nullptr, LoadIconW(nullptr, IDI_APPLICATION));
    stock.uFlags = NIF_ICON;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &stock));
    EXPECT_FALSE(watcher.WaitFor("signal NewIcon").empty());
    props = Props(watcher, item);
    ASSERT_TRUE(props);
    const cJSON* own = cJSON_GetArrayItem(cJSON_GetObjectItem(props.get(), "IconPixmap"), 0);
    // The test icon is 16 wide and the stock one 32, so the width alone shows that the picture was
    // replaced.
    EXPECT_EQ(cJSON_GetArrayItem(own, 0)->valueint, 32);

    // Adding twice fails as on Windows; modifying an icon that is not there fails.
    NOTIFYICONDATAW again = IconData(w.hwnd(), 7, L"again", icon_);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &again));
    NOTIFYICONDATAW other = IconData(w.hwnd(), 8, L"other", nullptr);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &other));
    // The loop above left the V1 size in d, and that layout ends before uVersion. The version
    // requests need the larger record.
    d.cbSize = NOTIFYICONDATAW_V3_SIZE;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &d));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_SETVERSION, &other));
    d.uVersion = NOTIFYICON_VERSION_4;  // not offered: the caller keeps the classic callback
    EXPECT_FALSE(Shell_NotifyIconW(NIM_SETVERSION, &d));

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
}

TEST_F(TrayTest, DeleteTakesTheItemOffTheBus) {
    Watcher watcher;
    ASSERT_TRUE(watcher.Ready());
    TrayWindow w;
    std::string first = AddIcon(watcher, w, 1, L"one");
    std::string second = AddIcon(watcher, w, 2, L"two");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Two icons of the same window must have separate bus names, or deleting one would take the
    // other with it.
    EXPECT_NE(first, second);

    NOTIFYICONDATAW d = IconData(w.hwnd(), 1, nullptr, nullptr);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    // The question goes out after NIM_DELETE has returned, so the name has to be released by then.
    // The second name is checked too, to show that only the deleted icon left.
    watcher.Send("hasowner " + first);
    EXPECT_EQ(watcher.WaitFor("hasowner "), "hasowner " + first + " 0");
    watcher.Send("hasowner " + second);
    EXPECT_EQ(watcher.WaitFor("hasowner "), "hasowner " + second + " 1");
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d)) << "deleted once only";

    d.uID = 2;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    watcher.Send("hasowner " + second);
    EXPECT_EQ(watcher.WaitFor("hasowner "), "hasowner " + second + " 0");
}

TEST_F(TrayTest, WithoutAWatcherAddFailsAndALaterWatcherAsksForTheIconAgain) {
    // Registered message numbers start at 0xC000, above WM_USER, so the window's log picks this
    // one up.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    TrayWindow w;
    NOTIFYICONDATAW d = IconData(w.hwnd(), 2000, L"later", icon_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "bounded, not hanging";

    // A notification area appears: the window hears "TaskbarCreated" and adds.
    auto watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(watcher->Ready());
    ASSERT_TRUE(w.PumpUntil([&] { return !w.Of(taskbarCreated).empty(); }));
    // The same record that was refused is now accepted. The failed add must have left no entry
    // behind, since a second add of a known icon fails.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_FALSE(watcher->WaitFor("registered ").empty());

    // It restarts: the old icon is gone with it, and the window is asked again.
    watcher->Quit();
    // Without this, the message from the first watcher would satisfy the wait below at once.
    w.Log().clear();
    watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(watcher->Ready());
    ASSERT_TRUE(w.PumpUntil([&] { return !w.Of(taskbarCreated).empty(); }));
    d.uFlags = NIF_TIP;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d)) << "the icon went with the old notification area";
    // The modify above needed only the tip flag; the add needs the callback and picture again.
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_FALSE(watcher->WaitFor("registered ").empty());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
}

TEST_F(TrayTest, APanelThatNeverAnswersIsGivenUpAndLeavesNoName) {
    Watcher watcher({"--own", "--hang"});
    ASSERT_TRUE(watcher.Ready());
    TrayWindow w;
    NOTIFYICONDATAW d = IconData(w.hwnd(), 2000, L"hung", icon_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "bounded, not hanging";
    // The name is read even though the add failed, because the watcher reports the registration it
    // leaves unanswered. AddIcon can't be used here, as it returns early on a refused add.
    const std::string item = Registered(watcher);
    ASSERT_FALSE(item.empty());
    watcher.Send("hasowner " + item);
    EXPECT_EQ(watcher.WaitFor("hasowner "), "hasowner " + item + " 0");
    // Nothing may be kept for the abandoned icon, so there is nothing to delete.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
}

}  // namespace
