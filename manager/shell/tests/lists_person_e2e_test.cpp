// Lists that follow what the person changed, on a desktop as a person meets
// them: the built KDXManager on an X server of its own (Xvfb), under a window
// manager (openbox, 1920x1080) and without one (1366x768), driven with
// xdotool's clicks and keys only; the test hook only reads (rows, tabs,
// where a control is). The personnel list after a person is added, renamed
// and deleted in the editor, showing the change while the question whether
// to synchronise is open; the function tree's selection following the tabs
// clicked; the tabs after another operator logs in with fewer rights, and
// after the first one is back. Screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "manager/shell/tests/manager_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSearchType = 1385, kSearchText = 1387;  // the personnel page's search row
constexpr int kPersonName = 1342, kPersonRoom = 1361, kPersonCard = 1369, kPersonSave = 1056, kPersonDelete = 1058;
// An operator who may only watch video (the tree's video bit).
constexpr char kViewer[] = "viewer", kViewerPassword[] = "View3r-pass";

// The suites share one server (ManagerProgram::SetUpTestSuite); the tests of
// a desktop share its display and client: the openbox tests first, then
// those of the bare X server. Each test leaves oper1 logged in, nothing open
// over the frame, and the persons it added deleted.
class ListsPerson : public managertest::ManagerOnScreen {
protected:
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
