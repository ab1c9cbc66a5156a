#pragma once
// The attendance pages of the built KDXManager driven through the client's
// test hook: the program started logged in against the fixture's KDXServer,
// an editor opened (a tool bar item or a row button) and its controls set,
// OK pressed, a refusal read from the message box over the editor, which
// stays open once the box is closed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "manager/shell/tests/manager_program.h"

namespace managertest {

// The program starts once per suite process and stays for the next test
// when a test passed and left no window open over the pages; a test that
// failed, or left a window the tear-down could not close, ends it, and the
// next test starts it anew. Each test shows its page first, which reloads
// the page from the server.
class PagesProgram : public ManagerProgram {
public:
    static void TearDownTestSuite() {
        EndClient();
        ManagerProgram::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        scratch_ = home_;
        if (client_ && kill(client_->pid, 0) == 0) {
            home_ = client_->home;
            commands_ = client_->commands;
            pid_ = client_->pid;
            SkipLogSoFar();
            return;
        }
        EndClient();
        WriteAutoLogin();
        BeforeStart();
        EnableCommands();
        pid_ = StartLoggedIn();
        std::erase(started_, pid_);
        client_ = std::make_unique<Client>(Client{home_, commands_, pid_});
    }
    void TearDown() override {
        if (client_ && !HasFailure() && PutBack()) {
            // The client, its hook and its folder stay for the next test.
            commands_ = -1;
            keepHome_ = true;
        } else if (client_) {
            EXPECT_TRUE(Stop(client_->pid)) << Log();
            // The test's tear-down closes the hook and keeps the folder of a failed test.
            client_.reset();
        }
        std::error_code ec;
        if (scratch_ != home_) fs::remove_all(scratch_, ec);
        ManagerProgram::TearDown();
    }
    // Closes what a test left open (dialogs and message boxes, by their
    // Cancel); false when something stays open. The account verbs see every
    // dialog but come with the account pages; the schedule verbs see the
    // editors and message boxes of these pages.
    bool PutBack() {
        const auto top = [&] {
            const std::string any = Command("acct-dialog", std::chrono::seconds(20));
            return any == "unknown command" ? Command("sched-dialog", std::chrono::seconds(20)) : any;
        };
        for (int round = 0; round < 5; ++round) {
            const std::string open = top();
            if (open == "none") return true;
            if (open.empty()) return false;
            const bool account = open.rfind("box: ", 0) == 0 || open.rfind("dialog: ", 0) == 0;
            const std::string pressed = Command(account ? "acct-press 2" : "sched-press 2", std::chrono::seconds(20));
            if (pressed != "pressed" && pressed != "posted") return false;
            servertest::WaitFor([&] { return top() != open; }, std::chrono::seconds(20));
        }
        return false;
    }
    // What a suite adds to the program folder before the program starts.
    virtual void BeforeStart() {}
    // Waits until the line answers what starts with `prefix`.
    std::string Until(const std::string& line, const std::string& prefix) {
        std::string answer;
        for (int i = 0; i < 100; ++i) {
            answer = Command(line, std::chrono::seconds(20));
            if (answer.rfind(prefix, 0) == 0) break;
            usleep(100 * 1000);
        }
        return answer;
    }
    // Opens an editor (a tool bar item or a row button) and waits for it.
    void Open(const std::string& line, int templateId) {
        ASSERT_EQ(Command(line), "posted");
        ASSERT_EQ(Until("sched-dialog", "dialog"), "dialog " + std::to_string(templateId));
    }
    void Set(int control, const std::string& value) {
        const std::string line = "sched-set " + std::to_string(control) + (value.empty() ? "" : " " + value);
        ASSERT_EQ(Command(line).substr(0, 3), "set") << control;
    }
    // A button (OK by default) pressed on a value the editor refuses: a
    // message box over the editor, which stays open once the box is closed.
    std::string Refused(int templateId, int button = 1) {
        EXPECT_EQ(Command("sched-press " + std::to_string(button)), "posted");
        const std::string message = Until("sched-dialog", "message");
        EXPECT_EQ(Command("sched-press 1"), "posted");
        EXPECT_EQ(Until("sched-dialog", "dialog"), "dialog " + std::to_string(templateId));
        return message;
    }
    void Closed() { EXPECT_EQ(Until("sched-dialog", "none"), "none"); }
    // The first candidate of the open editor's person picker chosen.
    void ChooseFirstPerson() {
        Set(1497, "0");
        ASSERT_EQ(Command("sched-press 1500"), "posted");
    }
    // "yyyy-mm-dd" of today, the fill-in date of a new record.
    static std::string TodayText() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        return text;
    }

    pid_t pid_ = -1;

private:
    struct Client {
        fs::path home;
        int commands = -1;
        pid_t pid = -1;
    };
    // Ends the suite's client in order and removes its folder.
    static void EndClient() {
        if (!client_) return;
        const bool inOrder = Stop(client_->pid);
        EXPECT_TRUE(inOrder) << "the client did not end in order; its folder is kept: " << client_->home;
        close(client_->commands);
        std::error_code ec;
        if (inOrder) fs::remove_all(client_->home, ec);
        client_.reset();
        unsetenv("KDX_MANAGER_TEST_COMMANDS");
    }
    inline static std::unique_ptr<Client> client_;
    fs::path scratch_;  // the folder this test's set-up made, unused while an earlier client is kept
};

}  // namespace managertest
