// Lists that follow what the person changed, on a desktop as a person meets
// them: the built KDXManager on an X server of its own (Xvfb), under a window
// manager (openbox, 1920x1080) and without one (1366x768), driven with
// xdotool's clicks and keys only; the test hook only reads (rows, tabs,
// where a control is). The personnel list after a person is added, renamed
// and deleted in the editor, showing the change while the question whether
// to synchronise is open; persons ticked and deleted with the tool bar's
// Delete, each answer to the question whether to back them up first (the
// list, the server's persons and the backup file after each); the function
// tree's selection following the tabs clicked; the tabs after another
// operator logs in with fewer rights, and after the first one is back.
// Screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "manager/shell/tests/manager_screen.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSearchType = 1385, kSearchText = 1387;  // the personnel page's search row
constexpr int kPersonName = 1342, kPersonRoom = 1361, kPersonCard = 1369, kPersonSave = 1056, kPersonDelete = 1058;
constexpr int kPersonList = 20008, kExportFile = 1025;
// An operator who may only watch video (the tree's video bit).
constexpr char kViewer[] = "viewer", kViewerPassword[] = "View3r-pass";

// The suites share one server (ManagerProgram::SetUpTestSuite); the tests of
// a desktop share its display and client: the openbox tests first, then
// those of the bare X server. Each test leaves oper1 logged in, nothing open
// over the frame, and the persons it added deleted.
class ListsPerson : public managertest::ManagerOnScreen {
protected:
    // The folder the personnel export proposes: the backups before a deletion go there.
    fs::path Backups() const { return home_ / "backups"; }
    // The client as installed: its language files beside it (no language
    // chosen: Chinese), and the folder of the last export kept.
    void BeforeKeptStart() override {
        fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        fs::create_directories(Backups());
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
            << "[Export]\r\nPath=" << Backups().string() << "\r\n";
    }
    // The personnel page from the function tree (its item "人员").
    void OpenPersonnel() { ASSERT_TRUE(OpenFromTree("人员", kSearchText)); }
    // The list's row showing this name (-1: none).
    int RowOf(const std::string& name) {
        const int rows = std::atoi(Command("person-rows").c_str() + 5);
        for (int i = 0; i < rows; ++i)
            if (Command("person-row " + std::to_string(i)).find(" | " + name + " | ") != std::string::npos) return i;
        return -1;
    }
    // The person editor opened by a double click on the row of this name.
    void OpenRow(const std::string& name) {
        RECT row{};
        int at = -1;
        ASSERT_TRUE(servertest::WaitFor([&] { return (at = RowOf(name)) >= 0; }, 30s)) << name << " is not listed";
        ASSERT_TRUE(HookRect(Command("person-row-rect " + std::to_string(at)), &row));
        Xdo("mousemove " + std::to_string(row.left + 9) + " " + std::to_string(row.top + 3));
        ASSERT_TRUE(ClickTaken((row.left + row.right) / 2, (row.top + row.bottom) / 2, 2)) << "the row of " << name;
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("person-dialog") == "editor"; }, 30s))
            << "no editor for " << name;
    }
    // Waits for a message box and answers it with a key; its text.
    std::string AnswerBox(const std::string& key) {
        std::string text;
        if (!servertest::WaitFor([&] { return (text = Command("box-text")) != "no box"; }, 30s)) return "no box";
        Key(key);
        servertest::WaitFor([&] { return Command("box-text") != text; }, 30s);
        return text;
    }
    // The open message box's window on the screen ("left top right bottom"
    // of the client's shown window titled as the program that is not the
    // main window); false when none shows.
    bool BoxWindow(RECT* box) {
        const unsigned long main = MainWindow();
        std::stringstream ids(Xdo("search --onlyvisible --name '^KDXManager$'"));
        for (std::string id; ids >> id;) {
            if (std::stoul(id) == main) continue;
            const std::string g = Xdo("getwindowgeometry " + id);
            int x = 0, y = 0, w = 0, h = 0;
            const size_t at = g.find("Position: "), size = g.find("Geometry: ");
            if (at == std::string::npos || size == std::string::npos ||
                std::sscanf(g.c_str() + at, "Position: %d,%d", &x, &y) != 2 ||
                std::sscanf(g.c_str() + size, "Geometry: %dx%d", &w, &h) != 2 || w >= width_)
                continue;
            *box = RECT{x, y, x + w, y + h};
            return true;
        }
        return false;
    }
    // Waits for a message box with Yes, No and Cancel and clicks its No, the
    // answer no key gives: the middle of three buttons 88 wide, 10 apart,
    // kept to the box's right 14 pixels inside its 3-pixel frame; its text.
    std::string AnswerBoxNo() {
        std::string text;
        RECT box{};
        if (!servertest::WaitFor([&] { return (text = Command("box-text")) != "no box" && BoxWindow(&box); }, 30s))
            return "no box";
        if (!ClickTaken(box.right - 3 - 14 - 88 - 10 - 44, box.bottom - 3 - 14 - 13)) return "the click was not taken";
        servertest::WaitFor([&] { return Command("box-text") != text; }, 30s);
        return text;
    }
    // A person stored through the server's person command, as another
    // operator's editor adds one.
    void AddPerson(int id, const std::string& name) {
        const std::string added =
            admin_->Command(36, R"({"oper":"add","id":)" + std::to_string(id) + R"(,"name":")" + name +
                                    R"(","userid":"d)" + std::to_string(id) + R"(","cardenable":1,"cardtype":0})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    }
    // How many of these names the server's person query finds (-1: no answer).
    int StoredOf(const std::vector<std::string>& names, const std::string& common) {
        const std::string& page = lastQuery_ = admin_->Command(
            38, R"({"type":1,"filter":")" + common + R"(","exact":0,"begin_index":0,"size_limit":100})");
        // A refusal names its reason in "res"; none matched: no "data".
        if (page.find("\"cmd\":38") == std::string::npos || !e2e::TestOperator::Member(page, "res").empty()) return -1;
        const std::string persons = e2e::TestOperator::Inner(page);
        int n = 0;
        for (const std::string& name : names) n += persons.find("\"" + name + "\"") != std::string::npos;
        return n;
    }
    // The backup files of the export folder.
    std::set<fs::path> BackupFiles() {
        std::set<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Backups(), ec)) files.insert(e.path());
        return files;
    }
    // Waits until the keys reach the dialog on top: the X focus is its
    // window (a window manager may move it there after the client showed it).
    bool KeysAtTopDialog() {
        return servertest::WaitFor(
            [&] {
                const std::string top = Command("top-dialog");
                return top.rfind("dialog ", 0) == 0 &&
                       Xdo("getwindowname " + std::to_string(XFocus())).rfind(top.substr(7), 0) == 0;
            },
            30s);
    }
    // A row ticked or unticked as a person does it: a click on it, then Space.
    void Tick(const std::string& name) {
        RECT row{};
        int at = -1;
        ASSERT_TRUE(servertest::WaitFor([&] { return (at = RowOf(name)) >= 0; }, 30s)) << name << " is not listed";
        ASSERT_TRUE(HookRect(Command("person-row-rect " + std::to_string(at)), &row));
        ASSERT_TRUE(Taken([&] { ClickAgain((row.left + row.right) / 2, (row.top + row.bottom) / 2); }));
        ASSERT_TRUE(KeyboardAt(kPersonList)) << Command("frame-focus");
        Key("space");
    }
    // The editor closed by Escape after a save: while its offer to
    // synchronise is open, the list behind it already shows the change (read
    // once: the list is made before the question is put); then declined.
    void CloseEditorAsked(const std::function<bool()>& listed, const std::string& change) {
        Key("Escape");
        std::string text;
        ASSERT_TRUE(servertest::WaitFor([&] { return (text = Command("box-text")) != "no box"; }, 30s))
            << "no offer to synchronise";
        // Its words: the language file's, or the built-in English without one.
        EXPECT_TRUE(text.find("同步") != std::string::npos || text.find("ynchronise") != std::string::npos) << text;
        EXPECT_TRUE(listed()) << "the list does not show the " << change << " while the question is open";
        std::string shot = change + "-asked";
        std::replace(shot.begin(), shot.end(), ' ', '-');
        Shot(shot);
        EXPECT_EQ(AnswerBox("Escape"), text);
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("person-dialog") == "none"; }, 30s))
            << Command("person-dialog");
    }
    // The tabs' titles in their order.
    std::vector<std::string> Tabs() {
        const std::string tabs = Command("frame-tabs");
        std::vector<std::string> out;
        std::stringstream list(tabs.substr(tabs.find('|') + 1));
        for (std::string t; std::getline(list, t, ';');) out.push_back(t.substr(0, t.find('@')));
        return out;
    }
    void PersonListFollowsTheEditor(const std::string& name, const std::string& card);
    void ToolBarDeleteAnswers(int firstId, const std::string& desk);

    std::string lastQuery_;  // StoredOf's reply
    void TreeFollowsTheTabs();
    void AnotherOperatorsTabs();
};

void ListsPerson::PersonListFollowsTheEditor(const std::string& name, const std::string& card) {
    OpenPersonnel();
    ASSERT_EQ(RowOf(name), -1);
    // Added from the tool bar's first item: the list has the person once the editor closed.
    RECT type{};
    ASSERT_TRUE(HookRect(Command("control-rect " + std::to_string(kSearchType)), &type));
    ClickAgain(type.left + 75, type.top - 21);
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("person-dialog") == "editor"; }, 30s));
    ASSERT_TRUE(TypeInto(kPersonName, name));
    ASSERT_TRUE(TypeInto(kPersonRoom, "2201"));
    ASSERT_TRUE(TypeInto(kPersonCard, card));
    ASSERT_TRUE(ClickControl(kPersonSave));
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("box-text") != "no box"; }, 30s));
    Shot("added-box");  // its title whole beside a one-word text
    EXPECT_NE(AnswerBox("Return"), "no box") << "no word that the person was added";
    CloseEditorAsked([&] { return RowOf(name) >= 0; }, "added person");
    if (HasFatalFailure()) return;
    EXPECT_GE(RowOf(name), 0) << "the added person is not listed";
    Shot("added");

    // Renamed in the editor a double click opens.
    OpenRow(name);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(TypeInto(kPersonName, name + " Ito"));
    ASSERT_TRUE(ClickControl(kPersonSave));
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            return server_.Sql("SystemData", "SELECT COUNT(*) FROM tbPersonel WHERE PersonName='" + name + " Ito'") ==
                   "1";
        },
        30s));
    CloseEditorAsked([&] { return RowOf(name + " Ito") >= 0 && RowOf(name) < 0; }, "new name");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(RowOf(name + " Ito") >= 0 && RowOf(name) < 0) << "the list shows the old name";
    Shot("renamed");

    // Deleted with the editor's Delete button: the list loses the person.
    OpenRow(name + " Ito");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ClickControl(kPersonDelete));
    EXPECT_NE(AnswerBox("Return"), "no box") << "no question before the deletion";
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("person-dialog") == "none"; }, 30s));
    EXPECT_TRUE(servertest::WaitFor([&] { return RowOf(name + " Ito") < 0; }, 30s))
        << "the deleted person is still listed";
    EXPECT_EQ(Command("box-text"), "no box") << "a box after the deletion in the editor";
    EXPECT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbPersonel WHERE PersonName LIKE '" + name + "%'"), "0");
    Shot("deleted");
}

void ListsPerson::ToolBarDeleteAnswers(int firstId, const std::string& desk) {
    // Each answer to the backup question, with what follows it. The export
    // dialog proposes its file in the backups folder; Return starts it,
    // Escape closes it unwritten.
    enum class Answer { kYes, kNo, kCancel };
    const struct {
        const char* name;
        Answer answer;
        const char* exportKey;  // nullptr: no export dialog comes
        bool deleted, backedUp;
        bool syncNow;  // OK to the question whether to synchronise the deletion
    } kCases[] = {
        {"cancel", Answer::kCancel, nullptr, false, false, false},
        {"no", Answer::kNo, nullptr, true, false, false},
        {"yes-unwritten", Answer::kYes, "Escape", false, false, false},
        {"yes", Answer::kYes, "Return", true, true, true},
    };
    std::vector<int> ids;
    // The persons the test added go with it, whatever it found.
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } removeAdded{[&] {
        std::string list;
        for (int n : ids) list += (list.empty() ? "" : ",") + std::to_string(n);
        if (!list.empty()) admin_->Command(31, R"({"uuid_list":")" + list + R"("})");
    }};
    int id = firstId;
    for (const auto& c : kCases)
        for (int n = 1; n <= 2; ++n) {
            ASSERT_NO_FATAL_FAILURE(AddPerson(id, desk + "-" + c.name + " " + std::to_string(n)));
            ids.push_back(id++);
        }
    OpenPersonnel();
    RECT type{};
    ASSERT_TRUE(HookRect(Command("control-rect " + std::to_string(kSearchType)), &type));
    // The list made again with the new persons: Return in the search box.
    ASSERT_TRUE(ClickControl(kSearchText));
    ASSERT_TRUE(KeyboardAt(kSearchText)) << Command("frame-focus");
    Key("Return");

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string common = desk + "-" + c.name;
        const std::vector<std::string> names = {common + " 1", common + " 2"};
        ASSERT_NO_FATAL_FAILURE(Tick(names[0]));
        ASSERT_NO_FATAL_FAILURE(Tick(names[1]));
        const std::set<fs::path> before = BackupFiles();
        // The tool bar's delete, its second item, above the search row.
        ASSERT_TRUE(Taken([&] { ClickAgain(type.left + 75 + 150, type.top - 21); }));
        std::string asked;
        ASSERT_TRUE(servertest::WaitFor([&] { return (asked = Command("box-text")) != "no box"; }, 30s));
        EXPECT_EQ(asked, "text 删除前是否备份人员信息？");
        Shot(std::string(c.name) + "-backup-asked");
        const std::string answered = c.answer == Answer::kNo    ? AnswerBoxNo()
                                     : c.answer == Answer::kYes ? AnswerBox("Return")
                                                                : AnswerBox("Escape");
        ASSERT_EQ(answered, asked);
        if (c.exportKey) {
            std::string file;
            ASSERT_TRUE(servertest::WaitFor(
                [&] {
                    return (file = Command("control-text " + std::to_string(kExportFile))).find("backups") !=
                           std::string::npos;
                },
                30s))
                << "no export dialog proposing a file in the backups folder: " << file;
            Shot(std::string(c.name) + "-export");
            Key(c.exportKey);
            if (c.backedUp) {
                ASSERT_EQ(AnswerBox("Return"), "text 导出成功") << Log();
            }
        }
        if (c.deleted) {
            EXPECT_EQ(AnswerBox("Return"), "text 确定删除吗？");
            EXPECT_EQ(AnswerBox("Return"), "text 删除完成");
            std::string offer;
            ASSERT_TRUE(servertest::WaitFor([&] { return (offer = Command("box-text")) != "no box"; }, 30s))
                << "no offer to synchronise the deletion";
            EXPECT_EQ(offer, "text 人员数据已改变，是否立即同步到门口机？");
            // While it is open, the list and the server no longer have them.
            EXPECT_TRUE(RowOf(names[0]) < 0 && RowOf(names[1]) < 0) << "the deleted persons are still listed";
            EXPECT_EQ(StoredOf(names, common), 0) << lastQuery_;
            Shot(std::string(c.name) + "-sync-asked");
            if (c.syncNow) {
                EXPECT_EQ(AnswerBox("Return"), offer);
                EXPECT_TRUE(servertest::WaitFor([&] { return Command("person-dialog") == "sync"; }, 30s))
                    << "no synchronisation of the deletion: " << Command("person-dialog");
                Shot(std::string(c.name) + "-sync");
                EXPECT_TRUE(KeysAtTopDialog()) << "the X focus: " << XFocus();
                Key("Escape");
            } else {
                EXPECT_EQ(AnswerBox("Escape"), offer);
            }
        }
        // Nothing else follows: the hook answers between messages, so a box
        // or dialog still to come would be open by now.
        EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
        if (!c.deleted) {
            EXPECT_TRUE(RowOf(names[0]) >= 0 && RowOf(names[1]) >= 0) << "a person left the list";
            EXPECT_EQ(StoredOf(names, common), 2) << lastQuery_;
            // Still ticked: unticked for the cases after this one.
            ASSERT_NO_FATAL_FAILURE(Tick(names[0]));
            ASSERT_NO_FATAL_FAILURE(Tick(names[1]));
        }
        std::set<fs::path> added;
        for (const fs::path& f : BackupFiles())
            if (!before.count(f)) added.insert(f);
        if (c.backedUp) {
            std::string all;
            for (const fs::path& f : BackupFiles()) all += " " + f.filename().string();
            ASSERT_EQ(added.size(), 1u) << Backups() << " holds" << all;
            std::ifstream in(*added.begin());
            const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(csv.find(names[0]) != std::string::npos && csv.find(names[1]) != std::string::npos) << csv;
        } else {
            EXPECT_TRUE(added.empty()) << added.begin()->string();
        }
        Shot(std::string(c.name) + "-after");
    }
}

void ListsPerson::TreeFollowsTheTabs() {
    OpenPersonnel();
    EXPECT_EQ(Command("tree-selected"), "人员");
    // A tab's title, the function tree's item of its page (the attendance
    // pane shows its supplementary sign-in page first; the live view's item
    // is the video section's heading). Each tab clicked where the strip
    // draws it.
    const struct {
        const char* tab;
        const char* item;
    } kCases[] = {
        {"视频监控", "视频监控"}, {"配置", "配置"}, {"考勤管理", "补签"}, {"搜索", "搜索"}, {"门禁管理", "人员"}};
    int clicked = 0;
    for (const auto& c : kCases) {
        // "<active>|<title>@<x>,<y>,<w>,<h>;...": the title whole, after its separator.
        const std::string tabs = Command("frame-tabs"), title = std::string(c.tab) + "@";
        size_t at = tabs.find("|" + title);
        if (at == std::string::npos) at = tabs.find(";" + title);
        ASSERT_NE(at, std::string::npos) << tabs;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(tabs.c_str() + at + 1 + title.size(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
            continue;  // in the overflow menu on a narrow screen
        ASSERT_TRUE(ClickTaken(x + w / 2, y + h / 2)) << c.tab;
        std::string selected;
        EXPECT_TRUE(servertest::WaitFor([&] { return (selected = Command("tree-selected")) == c.item; }, 30s))
            << "after a click on the tab " << c.tab << " the tree shows " << selected << " selected";
        Shot(std::string("tab-") + c.item);
        ++clicked;
    }
    EXPECT_GE(clicked, 3) << Command("frame-tabs");
}

void ListsPerson::AnotherOperatorsTabs() {
    const std::string added = admin_->Command(35, std::string(R"({"oper":"add","user_name":")") + kViewer +
                                                      R"(","password":")" + kViewerPassword + R"(","right":32})");
    const std::string res = e2e::TestOperator::Member(added, "res");
    ASSERT_TRUE(res == "ok" || server_.Sql("SystemData", std::string("SELECT COUNT(*) FROM tbUser WHERE UserName='") +
                                                             kViewer + "'") == "1")
        << added;
    OpenPersonnel();
    const std::vector<std::string> all = Tabs();
    auto has = [](const std::vector<std::string>& tabs, const char* title) {
        return std::find(tabs.begin(), tabs.end(), title) != tabs.end();
    };
    ASSERT_TRUE(has(all, "门禁管理") && has(all, "管理员")) << Command("frame-tabs");

    // The video-only operator: the live view and his own pages, none of the
    // administrator's (the personnel page he had open, the accounts).
    LogInAgain(kViewer, kViewerPassword);
    if (HasFatalFailure()) return;
    const std::vector<std::string> his = Tabs();
    EXPECT_TRUE(has(his, "视频监控") && has(his, "监控配置")) << Command("frame-tabs");
    for (const char* theirs : {"门禁管理", "管理员", "分组", "考勤管理", "操作日志", "搜索", "配置"})
        EXPECT_FALSE(has(his, theirs)) << theirs << " stays: " << Command("frame-tabs");
    EXPECT_EQ(Command("control-rect " + std::to_string(kSearchText)), "no control") << "the personnel page still shows";
    Shot("limited-operator");

    // oper1 again: every tab back in its place.
    LogInAgain(managertest::kOperator, managertest::kPassword);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Tabs(), all) << Command("frame-tabs");
    Shot("operator-again");
}

// ---- under openbox on 1920x1080 ----
TEST_F(ListsPerson, PersonListFollowsTheEditorUnderAWindowManager) {
    OpenDesktop(true);
    if (HasFatalFailure() || IsSkipped()) return;
    PersonListFollowsTheEditor("Lena Park", "5A1001");
}
TEST_F(ListsPerson, ToolBarDeleteAnswersUnderAWindowManager) {
    OpenDesktop(true);
    if (HasFatalFailure() || IsSkipped()) return;
    ToolBarDeleteAnswers(7101, "ob");
}
TEST_F(ListsPerson, AnotherOperatorsTabsUnderAWindowManager) {
    OpenDesktop(true);
    if (HasFatalFailure() || IsSkipped()) return;
    AnotherOperatorsTabs();
}

TEST_F(ListsPerson, TreeFollowsTheTabsUnderAWindowManager) {
    OpenDesktop(true);
    if (HasFatalFailure() || IsSkipped()) return;
    TreeFollowsTheTabs();
}

// ---- on a bare X server of 1366x768 ----
TEST_F(ListsPerson, PersonListFollowsTheEditorOnABareXServer) {
    OpenDesktop(false);
    if (HasFatalFailure() || IsSkipped()) return;
    PersonListFollowsTheEditor("Omar Ruiz", "5A1002");
}
TEST_F(ListsPerson, ToolBarDeleteAnswersOnABareXServer) {
    OpenDesktop(false);
    if (HasFatalFailure() || IsSkipped()) return;
    ToolBarDeleteAnswers(7201, "bx");
}
TEST_F(ListsPerson, TreeFollowsTheTabsOnABareXServer) {
    OpenDesktop(false);
    if (HasFatalFailure() || IsSkipped()) return;
    TreeFollowsTheTabs();
}
TEST_F(ListsPerson, AnotherOperatorsTabsOnABareXServer) {
    OpenDesktop(false);
    if (HasFatalFailure() || IsSkipped()) return;
    AnotherOperatorsTabs();
}

}  // namespace
