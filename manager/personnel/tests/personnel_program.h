#pragma once
// The personnel suites' fixture over the built KDXManager: persons made
// through the socket-layer operator as another operator's editor sends them,
// the store read with SQL, and waits for the client's answers.
#include <functional>
#include <sstream>
#include <string>

#include "manager/shell/tests/manager_program.h"

namespace managertest {

class PersonnelProgram : public ManagerProgram {
protected:
    // Each test leaves the server without persons or devices, as a suite
    // sharing it (ManagerProgram::SetUpTestSuite) expects to find it.
    void TearDown() override {
        ManagerProgram::TearDown();
        ASSERT_TRUE(AdminSession()) << server_.Log();
        EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(31, R"({"all":1})"), "res"), "ok");
        std::istringstream ids(Sql("SELECT ID FROM tbDevice"));
        for (std::string id; std::getline(ids, id);) {
            EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + id + "}"), "res"), "ok") << id;
        }
    }

    std::string Sql(const std::string& statement) { return server_.Sql("SystemData", statement); }

    // One person through command 36, as another operator's editor sends it;
    // an exchange lost on a loaded machine is tried again.
    void AddPerson(int id, const std::string& name, const std::string& card, int room) {
        const std::string data = R"({"oper":"add","id":)" + std::to_string(id) + R"(,"name":")" + name +
                                 R"(","cardNum":")" + card + R"(","userid":"u)" + std::to_string(id) +
                                 R"(","cardenable":1,"cardtype":0,"virtualnum":)" + std::to_string(room) + "}";
        std::string reply;
        for (int attempt = 0; attempt < 3 && reply.empty(); ++attempt) reply = admin_->Command(36, data);
        ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE ID=" + std::to_string(id)), "1") << reply;
    }

    // Waits until a command answers what `want` accepts; answers the last answer.
    std::string Until(const std::string& line, const std::function<bool(const std::string&)>& want,
                      std::chrono::seconds limit = 60s) {
        std::string answer;
        servertest::WaitFor(
            [&] {
                answer = Command(line);
                return want(answer);
            },
            limit);
        return answer;
    }
    std::string UntilBox() {
        return Until("person-box", [](const std::string& a) { return a.rfind("box ", 0) == 0; });
    }
    std::string UntilDialog(const std::string& name) {
        return Until("person-dialog", [&](const std::string& a) { return a == name; });
    }
    void StartClient() {
        WriteAutoLogin();
        EnableCommands();
        StartLoggedIn();
    }
};

}  // namespace managertest
