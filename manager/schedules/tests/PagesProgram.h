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
#include <string>

#include "manager/shell/tests/manager_program.h"

namespace managertest {

// The program is the suite's kept client (ManagerProgram::KeptClient): it
// starts with the first test and stays for the next while tests pass, what
// a test left open closed. Each test shows its page first, which reloads the
// page from the server.
class PagesProgram : public ManagerProgram {
protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        pid_ = KeptClient();
    }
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
};

}  // namespace managertest
