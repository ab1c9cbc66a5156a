/*
 * Calls the command callback in-process, without a listener or socket, and checks what it answers
 * and in which order it refuses. The fixture starts two sessions in the shared session list and
 * puts an echo handler behind one command, so a reply shows which operator the dispatcher
 * recorded. Requests go from envelope through call to OnCmdCallback; the rights cases ask the
 * command table directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/json/ZBJson.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"

namespace {
// The callback takes a writable buffer, hence the copy. The reply it allocates belongs to the
// caller and is released with free; a reply left null comes back as "".
std::string call(const std::string& request, int* result = nullptr) {
    char* reply = nullptr;
    std::string buf = request;
    int r = OnCmdCallback(buf.data(), &reply);
    if (result) *result = r;
    std::string out = reply ? reply : "";
    std::free(reply);
    return out;
}

std::string envelope(int cmd, const std::string& cookie, bool withData = true) {
    ZBJson e(true);
    e.addNumber("cmd", cmd);
    e.addString("cookie", cookie);
    if (withData) e.addString("data", "{}");
    return e.writeBuffer();
}

// Echoes the operator the dispatcher recorded for this request.
int echoUser(int cmd, const char*, char** reply) {
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("user", CurrentRequestUser());
    SetReply(reply, r.writeBuffer());
    return 0;
}

// The session list is a singleton that outlives a test, so it is cleared before the accounts are
// added again. Alice holds every right, bob just the video right.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        auto& list = CSessionList::Instance();
        list.Clear();
        list.AddUser("alice");
        list.AddUser("bob");
        alice_ = list.StartSession("alice", RIGHT_ALL);
        bob_ = list.StartSession("bob", RIGHT_VIDEO);
        RegisterCommandHandler(CMD_GET_DEVICES, echoUser);
        RegisterCommandHandler(CMD_ADD_DEVICES, echoUser);
    }
    std::string alice_, bob_;
};

TEST_F(Dispatch, EnvelopeAndCookieRules) {
    int r = 0;
    // outside the table: named as unknown; an envelope that cannot be read: a
    // bad request, answered in "res" like every refusal
    EXPECT_EQ(call(envelope(14, alice_), &r), R"({"cmd":14,"res":"unknown command"})");
    EXPECT_EQ(r, 0);
    // The empty cookie does not lead to -401 here: the table look-up comes before the session
    // check.
    EXPECT_EQ(call(envelope(42, ""), &r), R"({"cmd":42,"res":"unknown command"})");
    // The reply repeats "cmd" only when it is a whole number from 0 up: "5" as a string, 5.5 and
    // -3 all become -1. In the first row the missing "data" decides before the cookie is looked
    // at.
    const struct {
        const char* request;
        const char* reply;
    } bad[] = {
        {R"({"cmd":5,"cookie":"x"})", R"({"cmd":5,"res":"bad request"})"},  // no "data"
        {"not json", R"({"cmd":-1,"res":"bad request"})"},
        {"", R"({"cmd":-1,"res":"bad request"})"},
        {R"([5,"{}"])", R"({"cmd":-1,"res":"bad request"})"},
        {R"({"cmd":"5","data":"{}"})", R"({"cmd":-1,"res":"bad request"})"},
        {R"({"cmd":5.5,"data":"{}"})", R"({"cmd":-1,"res":"bad request"})"},
        {R"({"cmd":-3,"data":"{}"})", R"({"cmd":-1,"res":"bad request"})"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(call(c.request, &r), c.reply) << c.request;
        EXPECT_EQ(r, 0) << c.request;
    }
    // every command but the login needs a live cookie
    call(envelope(5, ""), &r);
    // A missing session is told by the returned number; the refusals above return 0 and give their
    // reason in "res".
    EXPECT_EQ(r, -401);
    call(R"({"cmd":5,"data":"{}"})", &r);
    EXPECT_EQ(r, -401);
    call(envelope(5, alice_ + "x"), &r);
    EXPECT_EQ(r, -401);
    EXPECT_NE(call(envelope(5, alice_), &r).find("\"user\":\"alice\""), std::string::npos);
    EXPECT_EQ(r, 0);
    // a right the account lacks is refused with a reason, the handler never runs
    std::string refused = call(envelope(0, bob_), &r);
    // The fixture registers no handler for command 0, yet the answer is not "not supported":
    // rights are checked first.
    EXPECT_EQ(refused, R"({"cmd":0,"res":"no right"})");
    // a command whose handler is not built in says so instead of pretending success
    EXPECT_EQ(call(envelope(CMD_SYNC_USERS, alice_)), R"({"cmd":26,"res":"not supported"})");
}

TEST_F(Dispatch, RightsTable) {
    struct Case {
        int rights, cmd;
        bool admitted;
    } cases[] = {
        {RIGHT_ALL, CMD_MANAGE_USERS, true},
        {RIGHT_VIDEO, CMD_MANAGE_USERS, false},
        {RIGHT_ADMIN, CMD_MANAGE_USERS, true},
        {RIGHT_VIDEO, CMD_GET_DEVICES, true},
        {RIGHT_VIDEO, CMD_OPEN_DOOR, true},
        {RIGHT_PERSONNEL, CMD_OPEN_DOOR, false},
        {RIGHT_PERSONNEL, CMD_SET_PERSON, true},
        {RIGHT_DEVICES, CMD_SET_PERSON, false},
        {RIGHT_ATTENDANCE, CMD_QUERY_PERSONS, true},
        {RIGHT_VIDEO, CMD_GET_SMTP_SERVER, false},
        {RIGHT_ATTENDANCE, CMD_SET_SMTP_SERVER, true},
        {0, CMD_GET_USERS, true},
    };
    for (const auto& c : cases) {
        const CommandEntry* e = FindCommand(c.cmd);
        // Fatal, because the next line dereferences the entry.
        ASSERT_NE(e, nullptr) << c.cmd;
        EXPECT_EQ(RightsAdmit(c.rights, *e), c.admitted) << "rights " << c.rights << " cmd " << c.cmd;
    }
}

TEST_F(Dispatch, EachRequestKeepsItsOwnOperator) {
    // Requests of two operators served at once each see their own operator.
    std::atomic<int> wrong{0};
    // With an operator shared between threads, one worker would at some point read the other's
    // name. Mismatches are counted in an atomic and judged only after both joins, which also keep
    // the captured counter alive while the workers use it.
    auto worker = [&](const std::string& cookie, const std::string& name) {
        for (int i = 0; i < 300; ++i)
            if (call(envelope(5, cookie)).find("\"user\":\"" + name + "\"") == std::string::npos) ++wrong;
    };
    std::thread a(worker, alice_, "alice"), b(worker, bob_, "bob");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
}  // namespace
