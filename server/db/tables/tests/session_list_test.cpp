// The session list (cookies, renames and event clients) and the login's
// one-time challenges.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/kernel.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/SessionList.h"

TEST(OperatorSessions, ChallengeLifeCookiesAndClients) {
    CSessionList s;
    std::vector<uintptr_t> stopped;
    s.SetStopClient([&](uintptr_t c) { stopped.push_back(c); });
    s.AddUser("op");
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
    EXPECT_EQ(s.StartSession("op", 1), "");
    EXPECT_EQ(s.StartSession("op2", 1).size(), 20u);
    EXPECT_TRUE(s.RemoveUser("op2"));
    EXPECT_FALSE(s.RemoveUser("op2"));
    EXPECT_EQ(s.Size(), 0u);
}

// Challenges are kept per source address and name: a fresh one on every
// step 1, known name or not; only the one a proof met is used up; another
// address's flood, of one name or of many, takes nothing from an operator's;
// one address's flood pushes out only its own, and only up to its bounds.
TEST(LoginChallenges, NobodyElsesStepOneTakesAChallengeAway) {
    LoginChallenges c;
    constexpr uint32_t kMine = 0x0A000001, kOther = 0x0A000002;
    const std::string c1 = c.Issue("op", kMine), c1b = c.Issue("op", kMine);
    EXPECT_EQ(c1.size(), LoginChallenges::kLength);
    EXPECT_NE(c1b, c1) << "every step 1 gets a fresh challenge";
    EXPECT_EQ(c.Live("op", kMine), (std::vector<std::string>{c1b, c1})) << "both stay live";
    EXPECT_EQ(c.Live("nobody", kMine).size(), 0u);
    EXPECT_EQ(c.Issue("nobody", kMine).size(), LoginChallenges::kLength) << "an unknown name gets one alike";
    EXPECT_TRUE(c.Live("op", kOther).empty()) << "another address proves over its own only";
    c.Consume("op", kMine, "not the challenge");
    c.Consume("op", kOther, c1);
    EXPECT_EQ(c.Live("op", kMine).size(), 2u) << "only the challenge a proof met is used up, by its address";
    c.Consume("op", kMine, c1);
    EXPECT_EQ(c.Live("op", kMine), std::vector<std::string>{c1b}) << "a challenge serves one successful login";

    for (int i = 0; i < 1000; ++i) c.Issue("op", kOther);
    for (int i = 0; i < 1000; ++i) c.Issue("name" + std::to_string(i), kOther);
    EXPECT_EQ(c.Live("op", kMine), std::vector<std::string>{c1b}) << "untouched by another address";
    EXPECT_LE(c.Live("op", kOther).size(), LoginChallenges::kPerName);
    const std::string last = c.Issue("op", kMine);
    for (int i = 0; i < int(LoginChallenges::kPerName) - 1; ++i) c.Issue("op", kMine);
    EXPECT_EQ(c.Live("op", kMine).size(), LoginChallenges::kPerName);
    EXPECT_EQ(c.Live("op", kMine).back(), last) << "the address's own oldest gave way";
    EXPECT_EQ(c.Count(), LoginChallenges::kPerAddress + LoginChallenges::kPerName + 1)
        << "one address holds at most its bound over all names";

    c.Expire(GetTickCount() + LoginChallenges::kLifeMs + 1000);
    EXPECT_EQ(c.Count(), 0u);
    // A challenge issued after the expiry's tick was read stays.
    const uint32_t before = GetTickCount() - 1;
    const std::string fresh = c.Issue("op", kMine);
    c.Expire(before);
    EXPECT_EQ(c.Live("op", kMine), std::vector<std::string>{fresh});
}

TEST(OperatorSessions, IdleSessionsExpireUnlessSubscribed) {
    CSessionList s;
    s.SetSessionIdleLimit(10000);
    s.AddUser("idle");
    s.AddUser("listener");
    const std::string idle = s.StartSession("idle", 1), listener = s.StartSession("listener", 1);
    s.BindEventClient(listener, 21);
    const uint32_t start = GetTickCount();
    s.ExpireIdleSessions(start + 5000);
    EXPECT_TRUE(s.FindCookie(idle)) << "within the limit";  // a request: the idle time starts again
    s.ExpireIdleSessions(GetTickCount() + 10500);
    EXPECT_FALSE(s.FindCookie(idle)) << "no request and no subscription for longer than the limit";
    EXPECT_TRUE(s.FindCookie(listener)) << "a live subscription keeps its session";
    s.BindEventClient(listener, 0);
    s.ExpireIdleSessions(GetTickCount() + 5000);
    EXPECT_TRUE(s.FindCookie(listener)) << "the idle time counts from the end of the subscription";
    s.ExpireIdleSessions(GetTickCount() + 10500);
    EXPECT_FALSE(s.FindCookie(listener));
}

// The periodic expiry reads the tick before it takes the list's lock: a
// session used while it waited is not expired.
TEST(OperatorSessions, StampsNewerThanTheExpiryTickStay) {
    CSessionList s;
    s.SetSessionIdleLimit(10000);
    s.AddUser("op");
    const uint32_t before = GetTickCount() - 1;
    const std::string cookie = s.StartSession("op", 1);
    s.ExpireIdleSessions(before);
    EXPECT_TRUE(s.FindCookie(cookie));
}
