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
    const std::string c1b = s.GetChallengeCode("op", true);
    EXPECT_NE(c1b, c1) << "every step 1 gets a fresh challenge, as an unknown name does";
    EXPECT_EQ(s.LiveChallenges("op"), (std::vector<std::string>{c1b, c1})) << "both stay live";
    s.ConsumeChallengeCode("op", "not the challenge");
    EXPECT_EQ(s.LiveChallenges("op").size(), 2u) << "only the challenge a proof met is used up";
    s.ConsumeChallengeCode("op", c1);
    s.ConsumeChallengeCode("op", c1b);
    EXPECT_EQ(s.PeekChallengeCode("op"), "") << "a challenge serves one successful login";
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

TEST(OperatorSessions, AFloodOfStepOneFromOneAddressPushesOutOnlyItsOwn) {
    CSessionList s;
    s.AddUser("op");
    const std::string mine = s.GetChallengeCode("op", true, 0x0A000001);
    for (int i = 0; i < 100; ++i) s.GetChallengeCode("op", true, 0x0A000002);
    const auto live = s.LiveChallenges("op");
    EXPECT_EQ(live.size(), 1u + CSessionList::kLiveChallengesPerPeer);
    EXPECT_EQ(live.back(), mine);
}

TEST(OperatorSessions, IdleSessionsExpireUnlessSubscribed) {
    CSessionList s;
    s.SetSessionIdleLimit(10000);
    s.AddUser("idle");
    s.AddUser("listener");
    const std::string idle = s.StartSession("idle", 1), listener = s.StartSession("listener", 1);
    s.BindEventClient(listener, 21);
    const uint32_t start = GetTickCount();
    s.ExpireChallenges(start + 5000);
    EXPECT_TRUE(s.FindCookie(idle)) << "within the limit";  // a request: the idle time starts again
    s.ExpireChallenges(GetTickCount() + 10500);
    EXPECT_FALSE(s.FindCookie(idle)) << "no request and no subscription for longer than the limit";
    EXPECT_TRUE(s.FindCookie(listener)) << "a live subscription keeps its session";
    s.BindEventClient(listener, 0);
    s.ExpireChallenges(GetTickCount() + 5000);
    EXPECT_TRUE(s.FindCookie(listener)) << "the idle time counts from the end of the subscription";
    s.ExpireChallenges(GetTickCount() + 10500);
    EXPECT_FALSE(s.FindCookie(listener));
}

// The periodic expiry reads the tick before it takes the list's lock: a
// challenge issued and a session used while it waited are not expired.
TEST(OperatorSessions, StampsNewerThanTheExpiryTickStay) {
    CSessionList s;
    s.SetSessionIdleLimit(10000);
    s.AddUser("op");
    const uint32_t before = GetTickCount() - 1;
    const std::string challenge = s.GetChallengeCode("op", true);
    const std::string cookie = s.StartSession("op", 1);
    s.ExpireChallenges(before);
    EXPECT_EQ(s.LiveChallenges("op"), std::vector<std::string>{challenge});
    EXPECT_TRUE(s.FindCookie(cookie));
}
