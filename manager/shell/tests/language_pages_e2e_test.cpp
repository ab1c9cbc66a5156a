// Every page and the dialogs of the built KDXManager in each language, on
// Xvfb screens of 1920 x 1080 and 1366 x 768: the texts shown must come whole
// from the selected language (no empty caption, drop-list item, button or
// tree item, no place-holder of dots, no raw key, no Chinese with English
// selected). Pictures of every page and dialog go to
// <build>/language-shots/<language>-<width>x<height>/ for a person to look at.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "manager/shell/tests/manager_program.h"
#include "platform/ui/tests/xvfb_server.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace managertest;

struct Language {
    int id;
    const char* name;
};
struct Screen {
    int width, height;
};
struct Opener {
    const char* name;
    std::vector<std::string> commands;
    int layers = 1;  // dialogs open over one another, closed one by one
};

// The panes WM_SHOW_PANE knows (the attendance pane's sub-pages are 21 to 30).
const int kPages[] = {1,  3,  4,  5,  6,  7,  10, 11, 12, 13, 15, 17, 18, 19,
                      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Dialogs and questions a person opens from the menus and panes.
std::vector<Opener> Dialogs(int language) {
    const std::string other = language == 1033 ? "32949" : "32948";
    return {
        {"about", {"frame-cmd 32951"}},
        {"lock-time", {"frame-cmd 33091"}},
        {"add-device", {"page 4", "dev-add-open"}},
        {"person-editor", {"page 1", "person-tool 1"}},
        {"synchronise", {"page 1", "person-tool 4"}},
        {"delete-device-cards", {"page 5", "person-cards-delete-dialog"}},
        {"batch-cards", {"page 1", "acct-batch-cards"}},
        {"batch-door", {"page 1", "acct-door"}},
        {"time-frame", {"page 21", "sched-tool 21 1"}},
        {"shift", {"page 22", "sched-tool 22 1"}},
        {"import-export", {"frame-cmd 33089"}},
        // The file chooser is the window layer's own: its texts must follow the language too.
        {"save-as", {"frame-cmd 33089", "prop-cfg-export"}, 2},
        {"language-question", {"frame-cmd " + other}},
        {"exit-question", {"frame-close"}},
    };
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): they
// only read its data; the language is the client's, each with a client of its own.
class LanguagePages : public ManagerProgram, public ::testing::WithParamInterface<std::tuple<Language, Screen>> {
protected:
    void TearDown() override {
        // Every client that started in the test's folder ends with the test,
        // also one the restart helper started when the test stopped before
        // it took that client's pid.
        for (pid_t pid : LoggedStarts())
            if (std::find(started_.begin(), started_.end(), pid) == started_.end()) started_.push_back(pid);
        ManagerProgram::TearDown();
        xvfb_.reset();
    }

    // The pids of the clients' first log lines ("KDXManager starting in ... (pid N)").
    std::vector<pid_t> LoggedStarts() const {
        std::vector<pid_t> pids;
        const std::string log = Log();
        for (size_t at = log.find("KDXManager starting in"); at != std::string::npos;
             at = log.find("KDXManager starting in", at + 1)) {
            const size_t pid = log.find("(pid ", at);
            const size_t end = log.find('\n', at);
            if (pid != std::string::npos && pid < end) pids.push_back(std::atoi(log.c_str() + pid + 5));
        }
        return pids;
    }

    // An X server of the wanted size for the client, on a display number it picks itself.
    bool StartXvfb(const Screen& screen) {
        if (!uitest::XvfbDisplay::Available()) return false;
        xvfb_ = std::make_unique<uitest::XvfbDisplay>();
        if (!xvfb_->Start(home_ / "fb", screen.width, screen.height)) return false;
        display_ = xvfb_->Name();
        unsetenv("DISPLAY");  // for the client only (below)
        return true;
    }

    std::string Until(const std::string& line, const std::string& prefix, std::chrono::seconds limit = 30s) {
        std::string answer;
        servertest::WaitFor([&] { return (answer = Command(line)).rfind(prefix, 0) == 0; }, limit);
        return answer;
    }

    void ChooseLanguage(int id) {
        // 0: nobody chose one yet, as at a first start.
        if (id != 0)
            std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
                << "[Selected Language]\r\nLanguage ID=" << id << "\r\n";
    }

    // The password change as a login with the client's factory password opens
    // it (that password is oper1's here): the password typed into the login
    // and Enter; the change and then the login cancelled, and the client ends.
    void PasswordChange(int language, const fs::path& shot) {
        WriteConfig(0, 1, "");
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
            << "[KDXManager]\r\nfactory password=" << kPassword << "\r\n";
        ChooseLanguage(language);
        setenv("DISPLAY", display_.c_str(), 1);
        const pid_t client = Start();
        ASSERT_TRUE(WaitLog("Login test commands on")) << Log();
        int l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return std::sscanf(Command("control-rect 1007").c_str(), "%d %d %d %d", &l, &t, &r, &b) == 4; }, 30s))
            << "the login's password field";
        const int x = (l + r) / 2, y = (t + b) / 2;
        uitest::XvfbDisplay::Xdo("mousemove " + std::to_string(x + 7) + " " + std::to_string(y + 5));
        uitest::XvfbDisplay::Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
        uitest::XvfbDisplay::Xdo("click 1");
        uitest::XvfbDisplay::Xdo(std::string("type --delay 60 '") + kPassword + "'");
        uitest::XvfbDisplay::Xdo("key Return");
        ASSERT_TRUE(WaitLog("The factory password was entered")) << Log();
        const std::string change = Until("lang-dialog", "dialog");
        ASSERT_EQ(change.rfind("dialog", 0), 0u) << "change-password: did not open";
        Audit("change-password", shot);
        // Cancelled, the login shows again; cancelled too, the client ends.
        EXPECT_EQ(Command("lang-close"), "closing");
        std::string login;
        EXPECT_TRUE(servertest::WaitFor(
            [&] { return (login = Command("lang-dialog")).rfind("dialog", 0) == 0 && login != change; }, 60s))
            << login;
        EXPECT_EQ(Command("lang-close"), "closing");
        EXPECT_TRUE(WaitLog("Login cancelled")) << Log();
        EXPECT_GE(servertest::WaitStatus(client, 120s), 0);
        unsetenv("DISPLAY");
    }

    // The texts shown now and their picture; a fault line for each fault.
    void Audit(const std::string& what, const fs::path& shot) {
        // Panes fill from the server after they show: the audit waits until two
        // readings agree.
        std::string before, now = Command("lang-audit");
        for (int i = 0; i < 10 && now != before; ++i) {
            std::this_thread::sleep_for(300ms);
            before = now;
            now = Command("lang-audit");
        }
        EXPECT_EQ(Command("lang-dump " + shot.string()), "written") << what;
        if (now != "ok") faults_.push_back(what + ": " + now);
    }

    std::unique_ptr<uitest::XvfbDisplay> xvfb_;
    std::string display_;
    std::vector<std::string> faults_;
};

TEST_P(LanguagePages, EveryPageAndDialogShowsOnlyTheSelectedLanguage) {
    const auto [language, screen] = GetParam();
    // An X server for both sizes: the login is typed into as a person does.
    if (!StartXvfb(screen)) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const fs::path shots =
        fs::path(kdx_test::BinDir()).parent_path() / "language-shots" /
        (std::string(language.name) + "-" + std::to_string(screen.width) + "x" + std::to_string(screen.height));
    fs::remove_all(shots);
    fs::create_directories(shots);

    fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
    EnableCommands();
    PasswordChange(language.id, shots / "change-password.png");
    if (HasFatalFailure()) return;

    WriteAutoLogin();
    ChooseLanguage(language.id);
    setenv("DISPLAY", display_.c_str(), 1);
    StartLoggedIn();
    unsetenv("DISPLAY");

    Audit("main window", shots / "frame.png");
    for (int page : kPages) {
        ASSERT_EQ(Command("page " + std::to_string(page)).rfind("shown", 0), 0u) << page;
        Audit("page " + std::to_string(page), shots / ("page-" + std::to_string(page) + ".png"));
    }
    for (const Opener& dialog : Dialogs(language.id)) {
        for (const std::string& line : dialog.commands) Command(line);
        if (Until("lang-dialog", "dialog").rfind("dialog", 0) != 0) {
            faults_.push_back(std::string(dialog.name) + ": did not open");
            continue;
        }
        if (dialog.layers > 1 &&
            !servertest::WaitFor([&] { return Command("frame-dialogs") == std::to_string(dialog.layers); }, 30s))
            faults_.push_back(std::string(dialog.name) + ": did not open");
        Audit(dialog.name, shots / (std::string(dialog.name) + ".png"));
        for (int layer = 0; layer < dialog.layers; ++layer) {
            EXPECT_EQ(Command("lang-close"), "closing") << dialog.name;
            if (layer + 1 < dialog.layers)
                servertest::WaitFor(
                    [&] { return Command("frame-dialogs") == std::to_string(dialog.layers - layer - 1); }, 30s);
        }
        EXPECT_EQ(Until("lang-dialog", "none"), "none") << dialog.name;
    }
    // The login dialog, as a re-login shows it.
    Command("frame-cmd 32857");
    if (Until("lang-dialog", "dialog").rfind("dialog", 0) == 0)
        Audit("login dialog", shots / "login.png");
    else
        faults_.push_back("login dialog: did not open");

    std::string all;
    for (const std::string& f : faults_) all += f + "\n";
    EXPECT_TRUE(faults_.empty()) << all << "pictures in " << shots;
}

// The language menu switches: the question, the language written to
// config.ini, and the client started again in that language by the restart
// helper.
TEST_F(LanguagePages, TheLanguageMenuSwitchesAfterARestart) {
    fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "Reboot", home_ / "Reboot");
    WriteAutoLogin();
    std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[Selected Language]\r\nLanguage ID=2052\r\n";
    EnableCommands();
    const pid_t first = StartLoggedIn();
    ASSERT_EQ(Command("frame-cmd 32948"), "posted");
    ASSERT_EQ(Until("lang-dialog", "dialog"), "dialog KDXManager");
    EXPECT_EQ(Command("frame-box 1"), "切换语言需要重启才能生效，请确认");
    EXPECT_EQ(servertest::WaitStatus(first, 120s) >= 0, true);
    EXPECT_NE(ConfigText().find("Language ID=1033"), std::string::npos) << ConfigText();

    // The helper's client (its pid is in its first log line; the tear-down ends it).
    ASSERT_TRUE(servertest::WaitFor([&] { return LoggedStarts().size() >= 2; }, 120s)) << Log();
    ASSERT_TRUE(servertest::WaitFor([&] { return Count("Test commands on") >= 2; }, 120s)) << Log();
    const std::string audit = Command("lang-audit");
    EXPECT_EQ(audit, "ok");
    // The English menu: the language item that was Chinese reads English now.
    EXPECT_EQ(Command("frame-cmd 32948"), "posted");  // the current language: no question
    EXPECT_EQ(Command("lang-dialog"), "none");
}

// Without the restart helper the client does not close for good: it says
// so and stays; the new language is kept for its next start.
TEST_F(LanguagePages, WithoutTheRestartHelperTheClientStaysAndSaysWhy) {
    fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
    WriteAutoLogin();
    EnableCommands();
    StartLoggedIn();
    ASSERT_EQ(Command("frame-cmd 32948"), "posted");
    ASSERT_EQ(Until("lang-dialog", "dialog"), "dialog KDXManager");
    EXPECT_EQ(Command("frame-box 1"), "切换语言需要重启才能生效，请确认");
    // Said in the language just chosen.
    const std::string why = Until("box-text", "text ");
    EXPECT_EQ(why,
              "text The client could not restart itself: close it and start it again for the change to take effect.");
    EXPECT_EQ(Command("frame-box 1"), why.substr(5));
    EXPECT_NE(Command("frame-state").find("visible 1"), std::string::npos);
    EXPECT_EQ(Count("KDXManager stopped"), 0u) << Log();
    EXPECT_NE(ConfigText().find("Language ID=1033"), std::string::npos) << ConfigText();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Language, Screen>>& info) {
    const Language& language = std::get<0>(info.param);
    const Screen& screen = std::get<1>(info.param);
    return std::string(language.name) + "_" + std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguagePages,
                         ::testing::Combine(::testing::Values(Language{1033, "english"}, Language{2052, "chinese"},
                                                              Language{0, "unchosen"}),
                                            ::testing::Values(Screen{1920, 1080}, Screen{1366, 768})),
                         CaseName);

}  // namespace
