// The client as a person meets it: a fresh KDXServer on its embedded store
// with the factory password (no test opening of it), the built KDXManager on
// an X server of its own (Xvfb), driven only with synthesized keys and clicks
// (xdotool), once under a small window manager (openbox) and once without
// one. The test hook is used only to read (message box texts, where a control
// is, the frame's state), never to drive.
//
// Each step leaves a screenshot in <build>/person_e2e_shots/<run>/.
//
// Sections: fixture / the run
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "manager/shell/tests/manager_program.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/xvfb_server.h"
// Xlib last: its macros (None, Bool) must not meet the test framework's names.
#include "platform/ui/tests/x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kNewPassword[] = "Site-Pass1";
// Controls a person clicks (the personnel page's search type, the person
// editor's name, room, card number and save).
constexpr int kSearchType = 1385, kPersonName = 1342, kPersonRoom = 1361, kPersonCard = 1369, kPersonSave = 1056;

struct Run {
    int width, height;
    bool windowManager;
    const char* name;
};

// ---- fixture ----------------------------------------------------------------------------------

class PersonE2E : public managertest::ManagerProgram, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup.sh installs them)";
        if (GetParam().windowManager && !fs::exists("/usr/bin/openbox"))
            GTEST_SKIP() << "openbox is not installed (scripts/setup.sh installs it)";
        // A site as it is delivered: the factory password closed to all but its change.
        unsetenv("KDX_TEST_FACTORY_PASSWORD_OPEN");
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();

        char tmpl[] = "/tmp/kdx-person-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXManager", home_ / "KDXManager");
        // The restart helper a language switch starts.
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "Reboot", home_ / "Reboot");
        if (fs::exists(fs::path(kdx_test::BinDir()) / "language"))
            fs::create_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        shots_ = fs::path(kdx_test::BinDir()).parent_path() / "person_e2e_shots" / GetParam().name;
        fs::remove_all(shots_);
        fs::create_directories(shots_);

        StartX();
        EnableCommands();
    }

    void TearDown() override {
        if (display_ && HasFailure()) Shot("zz-failure");
        // The client restarts itself for a new language: every pid it logged
        // that still runs this folder's client is ended (the pid of one that
        // ended may be another program's by now).
        const std::string log = Log();
        const std::string self = (home_ / "KDXManager").string();
        for (size_t at = log.find("(pid "); at != std::string::npos; at = log.find("(pid ", at + 1)) {
            const pid_t pid = std::atoi(log.c_str() + at + 5);
            if (pid > 0 && std::find(started_.begin(), started_.end(), pid) == started_.end() &&
                readAll("/proc/" + std::to_string(pid) + "/cmdline").rfind(self, 0) == 0) {
                kill(pid, SIGKILL);
            }
        }
        ManagerProgram::TearDown();
        if (display_) XCloseDisplay(display_);
        x_.Stop();
    }

    // The X server (uitest::XvfbDisplay: a display number of its own, no
    // reset between clients) and, when asked, the window manager, waited for
    // until it manages the screen: a window mapped before that stays
    // unmanaged (no frame, no focus on click).
    void StartX() {
        ASSERT_TRUE(x_.Start(home_ / "fb", GetParam().width, GetParam().height));
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        if (GetParam().windowManager) {
            ASSERT_TRUE(x_.StartWindowManager());
        }
    }

    // ---- the person's hands and eyes ----

    std::string Xdo(const std::string& args, int seconds = 30) {
        return runCapture("timeout " + std::to_string(seconds) + " /usr/bin/xdotool " + args + " 2>/dev/null");
    }
    void Keys(const std::string& keys) { Xdo("key --delay 80 " + keys); }
    void Type(const std::string& text) { Xdo("type --delay 80 '" + text + "'"); }
    void Click(int x, int y) {
        EXPECT_TRUE(Taken([&] {
            Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
            Xdo("click 1");
        })) << "the client never took in the click at "
            << x << "," << y;
    }
    // The client's shown windows (X ids), newest last.
    std::vector<unsigned long> Windows() {
        std::vector<unsigned long> out;
        std::stringstream ss(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        unsigned long id;
        while (ss >> id) out.push_back(id);
        return out;
    }
    // Waits for a shown window of the client that is not in `before`.
    unsigned long WaitNewWindow(const std::vector<unsigned long>& before, std::chrono::seconds limit = 120s) {
        unsigned long found = 0;
        servertest::WaitFor(
            [&] {
                for (unsigned long w : Windows())
                    if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
                return found != 0;
            },
            limit);
        return found;
    }
    // Keys go to the window the person clicked into.
    void Focus(unsigned long window) {
        const std::string id = std::to_string(window);
        if (GetParam().windowManager) Xdo("windowactivate --sync " + id);
        Xdo("windowfocus --sync " + id);
        std::this_thread::sleep_for(300ms);
    }
    void Shot(const std::string& step) {
        std::this_thread::sleep_for(700ms);  // the last paint reaches the screen
        uitest::SaveScreen(display_, (shots_ / (step + ".png")).c_str());
    }
    // Reads the hook: the open message box's text ("" when none is open).
    std::string BoxText() {
        const std::string answer = Command("box-text");
        return answer.rfind("text ", 0) == 0 ? answer.substr(5) : std::string();
    }
    bool BoxOpen() { return Command("box-text") != "no box"; }
    // The hook's reading of every text shown now ("ok" or the faults: empty
    // captions, place-holders of dots, raw keys, Chinese in English); panes
    // fill from the server after they show, so two readings must agree.
    std::string TextFaults() {
        std::string before, now = Command("lang-audit");
        for (int i = 0; i < 10 && now != before; ++i) {
            std::this_thread::sleep_for(300ms);
            before = now;
            now = Command("lang-audit");
        }
        return now;
    }
    // Where a control of a shown window is on the screen, read through the hook.
    bool ControlRect(int id, RECT* r) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(Command("control-rect " + std::to_string(id)).c_str(), "%d %d %d %d", &l, &t, &rr, &b) != 4)
            return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    // Clicks into the middle of a control; false when it is not shown.
    bool ClickControl(int id) {
        RECT r{};
        if (!ControlRect(id, &r)) return false;
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    }
    // Every message box that opens within `wait` is read (its text must not
    // be empty), pictured and answered with `key`; the texts in order.
    std::vector<std::string> AnswerBoxes(const std::string& what, const std::string& key,
                                         std::chrono::seconds wait = 10s) {
        std::vector<std::string> texts;
        while (servertest::WaitFor([&] { return BoxOpen(); }, wait)) {
            const std::string text = BoxText();
            EXPECT_FALSE(text.empty()) << what << ": a message box without text";
            texts.push_back(text);
            Shot(NextStep(what + "-box"));
            Keys(key);
            servertest::WaitFor([&] { return !BoxOpen(); }, 20s);
            wait = 3s;
        }
        return texts;
    }

    // Every page of the function tree as a person opens it (a double click
    // on its item, the tree scrolled with the wheel to reach it): each page,
    // or the dialog it opens, is pictured and its texts read through the
    // hook; a dialog is closed with Escape. The faults of all pages.
    std::vector<std::string> WalkPages(const std::string& language) {
        std::vector<std::string> faults, items;
        std::stringstream list(Command("tree-items"));
        for (std::string item; std::getline(list, item, '|');) items.push_back(item);
        EXPECT_GT(items.size(), 10u) << "the function tree's items";
        for (size_t i = 0; i < items.size(); ++i) {
            RECT r{};
            int top = 0, bottom = 0;
            bool shown = false;
            for (int turn = 0; turn < 30 && ItemRect(items[i], &r, &top, &bottom); ++turn) {
                if ((shown = r.top >= top && r.bottom <= bottom)) break;
                // The wheel over the tree, towards the item.
                Xdo("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((top + bottom) / 2));
                Taken([&] { Xdo(std::string("click ") + (r.top < top ? "4" : "5")); });
            }
            if (!shown) {
                faults.push_back(items[i] + ": its tree item cannot be reached");
                continue;
            }
            Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            Xdo("click --repeat 2 --delay 120 1");
            const std::string audit = TextFaults();
            const bool dialog = Command("lang-dialog").rfind("dialog", 0) == 0;
            Shot(NextStep(language + "-page-" + std::to_string(i)));
            if (audit != "ok") faults.push_back(items[i] + ": " + audit);
            if (dialog) {
                Keys("Escape");
                if (!servertest::WaitFor([&] { return Command("lang-dialog") == "none"; }, 20s))
                    faults.push_back(items[i] + ": its dialog does not close with Escape");
            }
        }
        return faults;
    }
    // A menu of the bar opened by a click on its title, as a person opens it;
    // a click the frame missed (busy) is made again after Escape. The titles sit at the same places in both
    // languages and at both sizes.
    static constexpr int kSystemMenu = 0, kHelpMenu = 3;
    bool OpenMenu(int index) {
        static constexpr int kTitleX[] = {40, 98, 156, 212};
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (Command("frame-popup") == "open") return true;
            if (attempt > 0) Keys("Escape Escape");
            Click(kTitleX[index], 35);
            if (servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 10s)) return true;
        }
        return false;
    }
    // The dialogs of the menus, opened from the bar, their items chosen by keys (the letters are the
    // same in both languages), pictured, read and closed with Escape.
    std::vector<std::string> WalkDialogs(const std::string& language) {
        // Each with the hook's read-only look at whether it is open and its answer when not.
        const struct {
            int menu;
            const char *item, *name, *probe, *closed;
        } dialogs[] = {{kHelpMenu, "Down Return", "about", "lang-dialog", "none"},
                       {kSystemMenu, "t", "lock-time", "lang-dialog", "none"},
                       {kSystemMenu, "e", "import-export", "prop-cfg-items", "no dialog"}};
        std::vector<std::string> faults;
        for (const auto& d : dialogs) {
            if (!OpenMenu(d.menu)) {
                faults.push_back(std::string(d.name) + ": its menu did not open");
                continue;
            }
            Keys(d.item);
            if (!servertest::WaitFor([&] { return Command(d.probe) != d.closed; }, 30s)) {
                faults.push_back(std::string(d.name) + ": did not open");
                Keys("Escape Escape");
                continue;
            }
            const std::string audit = TextFaults();
            Shot(NextStep(language + "-" + d.name));
            if (audit != "ok") faults.push_back(std::string(d.name) + ": " + audit);
            Keys("Escape");
            if (!servertest::WaitFor([&] { return Command(d.probe) == d.closed; }, 20s))
                faults.push_back(std::string(d.name) + ": does not close with Escape");
        }
        return faults;
    }
    // A tree item's place on the screen, and the top and bottom of the tree's visible part.
    bool ItemRect(const std::string& text, RECT* r, int* top, int* bottom) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(Command("tree-item-rect " + text).c_str(), "%d %d %d %d %d %d", &l, &t, &rr, &b, top, bottom) !=
            6)
            return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    // ---- the login dialog, by keys: the login button has the focus; the
    // edits are before it in the tab order (port, server, password, user).
    void LogIn(unsigned long dialog, const std::string& password, bool typePort) {
        Focus(dialog);
        if (typePort) {
            Keys("shift+Tab End " + Repeat("BackSpace", 8));
            Type(std::to_string(server_.Port()));
            Keys("shift+Tab shift+Tab");
        } else {
            Keys("shift+Tab shift+Tab shift+Tab");
        }
        Keys("End " + Repeat("BackSpace", 16));
        Type(password);
        Shot(NextStep("login-typed"));
        Keys("Return");
    }
    static std::string Repeat(const std::string& key, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += key + " ";
        return out;
    }
    std::string NextStep(const std::string& what) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d-", ++step_);
        return n + what;
    }

    fs::path shots_;
    Display* display_ = nullptr;
    uitest::XvfbDisplay x_;
    pid_t client_ = -1;
    int step_ = 0;
};

// ---- the run ------------------------------------------------------------------------------------

TEST_P(PersonE2E, FirstLoginLanguageAndAPersonWithACard) {
    // A new site: the login dialog with its defaults; the person types the
    // port and the factory password.
    client_ = Start();
    const unsigned long login = WaitNewWindow({});
    ASSERT_NE(login, 0u) << Log();
    Shot(NextStep("login"));
    LogIn(login, "quorv", true);

    // The forced change, in the client's own dialog.
    ASSERT_TRUE(WaitLog("The factory password was entered")) << Log();
    const unsigned long change = WaitNewWindow({login});
    ASSERT_NE(change, 0u) << Log();
    Shot(NextStep("change-password"));
    Focus(change);
    Keys("Tab");
    Type(kNewPassword);
    Keys("Tab");
    Type(kNewPassword);
    Shot(NextStep("change-password-typed"));
    Keys("Return");
    ASSERT_TRUE(WaitLog("The password of \"admin\" was changed")) << Log();

    // In, with the events of the new session, and not thrown back.
    ASSERT_TRUE(WaitLog("System Login")) << Log();
    ASSERT_TRUE(WaitLog("Test commands on")) << Log();
    ASSERT_TRUE(WaitLog("Event subscription holds")) << Log();
    Shot(NextStep("frame"));
    std::this_thread::sleep_for(12s);  // longer than two retries of a dead subscription
    EXPECT_EQ(Count("Re-login requested"), 0u) << Log();
    EXPECT_EQ(Count("Event subscription refused"), 0u) << Log();
    EXPECT_NE(Command("frame-state").find("visible 1"), std::string::npos);
    EXPECT_EQ(server_.Log().find("Event subscription refused"), std::string::npos);
    Shot(NextStep("frame-still-in"));
    // No language was chosen: the client started in Chinese, from its file
    // (the built-in texts alone mix in English).
    EXPECT_EQ(TextFaults(), "ok");

    // A person with a card: the personnel page from the function tree (its
    // item "人员"); the page's tool bar's first item (add) is above the
    // search row.
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(Command("tree-item-rect 人员").c_str(), "%d %d %d %d", &l, &t, &r, &b), 4);
    Click((l + r) / 2, (t + b) / 2);
    Xdo("click --repeat 2 --delay 120 1");
    RECT search{};
    ASSERT_TRUE(servertest::WaitFor([&] { return ControlRect(kSearchType, &search); }, 30s))
        << "the personnel page's search row";
    Shot(NextStep("personnel-page"));
    const std::vector<unsigned long> frameOnly = Windows();
    Click(search.left + 75, search.top - 21);
    const unsigned long editor = WaitNewWindow(frameOnly, 30s);
    ASSERT_NE(editor, 0u) << "no person editor";
    Shot(NextStep("person-editor"));
    // Every box of the editor has its text (the sex and card-type lists too).
    EXPECT_EQ(TextFaults(), "ok") << "the person editor";
    ASSERT_TRUE(ClickControl(kPersonName));
    Type("Anna Li");
    ASSERT_TRUE(ClickControl(kPersonRoom));
    Type("101");
    ASSERT_TRUE(ClickControl(kPersonCard));
    Type("12345678");
    Shot(NextStep("person-typed"));
    ASSERT_TRUE(ClickControl(kPersonSave));
    AnswerBoxes("person-save", "Return");
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return server_.Sql("SystemData", "SELECT COUNT(*) FROM [tbPersonel] WHERE [CardNum] LIKE '%'") != "0"; },
        30s))
        << "the person reached the server";
    Shot(NextStep("person-saved"));
    // Closing the editor offers the synchronisation (no station yet: Cancel).
    Focus(editor);
    Keys("Escape");
    AnswerBoxes("person-sync-offer", "Escape");
    Shot(NextStep("personnel-list"));

    // The same account logs in from elsewhere: the client says why before
    // its login dialog, and the person logs in again.
    {
        const std::vector<unsigned long> before = Windows();
        e2e::TestOperator elsewhere(server_.Port(), server_.CaFile());
        ASSERT_FALSE(elsewhere.Login("admin", kNewPassword).empty());
        ASSERT_TRUE(WaitLog("Re-login requested")) << Log();
        const std::vector<std::string> why = AnswerBoxes("login-elsewhere", "Return", 60s);
        ASSERT_EQ(why.size(), 1u) << Log();
        EXPECT_NE(Log().find("Session ended: "), std::string::npos) << Log();
        const unsigned long dialog = WaitNewWindow(before);
        ASSERT_NE(dialog, 0u) << Log();
        Shot(NextStep("login-after-elsewhere"));
        LogIn(dialog, kNewPassword, false);
        ASSERT_TRUE(WaitLog("Re-login done")) << Log();
        Shot(NextStep("frame-after-elsewhere"));
    }

    // The Language menu: English, then back. The switch restarts the client,
    // which asks for the login again (the password is not remembered):
    // the helper program waits for the old process to end and starts it again.
    for (const auto& [letter, locale, name] :
         {std::tuple{"e", "1033", "english"}, std::tuple{"c", "2052", "chinese"}}) {
        const size_t logins = Count("System Login"), starts = Count("KDXManager starting in");
        // The Settings menu as a keyboard user opens it: Alt and its letter,
        // once the frame shows.
        ASSERT_TRUE(
            servertest::WaitFor([&] { return Command("frame-state").find("visible 1") != std::string::npos; }, 30s));
        Keys("alt+o");
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s))
            << "the Settings menu did not open by Alt+O";
        Shot(NextStep(std::string("settings-menu-") + name));
        Keys("l");
        Shot(NextStep(std::string("language-menu-") + name));
        Keys(letter);
        // The restart question; on OK the client ends (its hook with it) and
        // the helper starts it again.
        ASSERT_TRUE(servertest::WaitFor([&] { return BoxOpen(); }, 30s)) << "the restart question";
        EXPECT_FALSE(BoxText().empty()) << "the restart question without text";
        Shot(NextStep(std::string("language-") + name + "-box"));
        const size_t stopped = Count("KDXManager stopped"), hooks = Count("Test commands on");
        Keys("Return");
        ASSERT_TRUE(servertest::WaitFor([&] { return Count("KDXManager stopped") > stopped; }, 120s)) << Log();
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return ConfigText().find(std::string("Language ID=") + locale) != std::string::npos; }, 60s))
            << ConfigText();
        // The new process: its pid is in its first log line.
        ASSERT_TRUE(servertest::WaitFor([&] { return Count("KDXManager starting in") >= starts + 1; }, 120s)) << Log();
        const std::string log = Log();
        client_ = std::atoi(log.c_str() + log.find("(pid ", log.rfind("KDXManager starting in")) + 5);
        const unsigned long again = WaitNewWindow({});
        ASSERT_NE(again, 0u) << Log();
        Shot(NextStep(std::string("login-") + name));
        LogIn(again, kNewPassword, false);
        ASSERT_TRUE(servertest::WaitFor([&] { return Count("System Login") >= logins + 1; }, 120s)) << Log();
        ASSERT_TRUE(servertest::WaitFor([&] { return Count("Test commands on") > hooks; }, 120s)) << Log();
        Shot(NextStep(std::string("frame-") + name));
        EXPECT_EQ(TextFaults(), "ok") << name;
        std::vector<std::string> faults = WalkPages(name);
        for (const std::string& f : WalkDialogs(name)) faults.push_back(f);
        EXPECT_TRUE(faults.empty()) << name << ":\n" << Lines(faults);
    }
    EXPECT_EQ(Count("Re-login requested"), 1u) << "only the login elsewhere: " << Log();
}

INSTANTIATE_TEST_SUITE_P(Displays, PersonE2E,
                         ::testing::Values(Run{1920, 1080, true, "1920x1080-openbox"},
                                           Run{1366, 768, false, "1366x768-bare"}),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::string(info.param.windowManager ? "WindowManager" : "BareX") +
                                    std::to_string(info.param.width);
                         });

}  // namespace
