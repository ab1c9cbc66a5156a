// The session list: one-time challenges, cookies, renames and event clients.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/kernel.h"
#include "server/db/tables/SessionList.h"

TEST(OperatorSessions, ChallengeLifeCookiesAndClients) {
    CSessionList s;
    std::vector<uintptr_t> stopped;
    s.SetStopClient([&](uintptr_t c) { stopped.push_back(c); });
    s.AddUser("op");
    EXPECT_EQ(s.GetChallengeCode("nobody", true), "");
    std::string c1 = s.GetChallengeCode("op", true);
    EXPECT_EQ(c1.size(), 24u);
    EXPECT_EQ(s.GetChallengeCode("op", true), c1) << "a live challenge is handed out again";
    EXPECT_EQ(s.TakeChallengeCode("op"), c1);
    EXPECT_EQ(s.TakeChallengeCode("op"), "") << "a challenge serves one attempt";
    std::string c2 = s.GetChallengeCode("op", true);
    EXPECT_NE(c2, c1);
    s.ExpireChallenges(GetTickCount() + CSessionList::kChallengeLifeMs + 1000);
    EXPECT_EQ(s.GetChallengeCode("op", false), "");

    std::string cookie = s.StartSession("op", 0x3);
    EXPECT_EQ(cookie.size(), 20u);
    std::string user;
    int rights = 0;
    ASSERT_TRUE(s.FindCookie(cookie, &user, &rights));
    EXPECT_EQ(user, "op");
    EXPECT_EQ(rights, 3);
    EXPECT_EQ(s.CurrentUser(), "op");
    EXPECT_FALSE(s.FindCookie(""));

    s.BindEventClient(cookie, 11);
    s.BindEventClient(cookie, 12);  // a new subscription replaces and stops the old one
    EXPECT_EQ(stopped, (std::vector<uintptr_t>{11}));
    std::string cookie2 = s.StartSession("op", 0x3);  // a second login stops the client
    EXPECT_EQ(stopped, (std::vector<uintptr_t>{11, 12}));
    EXPECT_FALSE(s.FindCookie(cookie)) << "the first cookie is gone";

    s.BindEventClient(cookie2, 13);
    ASSERT_TRUE(s.RenameUser("op", "op2"));
    EXPECT_EQ(stopped.back(), 13u);
    EXPECT_FALSE(s.FindCookie(cookie2)) << "a rename ends the session";
    EXPECT_EQ(s.GetChallengeCode("op", true), "");
    EXPECT_EQ(s.GetChallengeCode("op2", true).size(), 24u);
    EXPECT_TRUE(s.RemoveUser("op2"));
    EXPECT_FALSE(s.RemoveUser("op2"));
    EXPECT_EQ(s.Size(), 0u);
}
