// The login throttle's arithmetic on a clock of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "server/protocol/LoginThrottle.h"

namespace {
using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;
constexpr uint32_t kA = 0x7F000002, kB = 0x7F000003;

TEST(LoginThrottle, BackOffDoublesUpToItsCapAndEndsWithTheWait) {
    LoginThrottle t;
    Clock::time_point now{};
    // The attempt count is per address and account: five failures cost nothing and the sixth
    // brings the first wait of 1000 ms.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Failed(kA, "admin", now), 0ms) << "free failure " << i;
    EXPECT_FALSE(t.Refuses(kA, "admin", now));
    EXPECT_EQ(t.Failed(kA, "admin", now), 1000ms);
    EXPECT_TRUE(t.Refuses(kA, "admin", now + 999ms));
    EXPECT_FALSE(t.Refuses(kB, "admin", now)) << "another address";
    EXPECT_FALSE(t.Refuses(kA, "clerk", now)) << "another account at the address";
    std::chrono::milliseconds waits[8];
    for (auto& w : waits) {
        // The step of 61 s outlasts even the longest wait of 60 s, so each failure falls after the
        // previous wait has ended, yet the streak still counts.
        now += 61s;
        w = t.Failed(kA, "admin", now);
    }
    EXPECT_EQ(waits[0], 2000ms);
    EXPECT_EQ(waits[1], 4000ms);
    // The waits run 2000, 4000, 8000, 16000, 32000; the next doubling would give 64000 and is cut
    // to 60000.
    EXPECT_EQ(waits[5], 60000ms) << "capped";
    EXPECT_EQ(waits[7], 60000ms);

    t.Succeeded(kA, "admin");
    EXPECT_FALSE(t.Refuses(kA, "admin", now + 1ms)) << "a success clears the account's wait";
    EXPECT_EQ(t.Failed(kA, "admin", now + 2ms), 0ms);
    // a streak long past is forgotten
    for (int i = 0; i < 5; ++i) t.Failed(kB, "op", now);
    // Five failures stand against this account, so a sixth would cost 1000 ms; after 16 minutes it
    // counts as a first one again.
    EXPECT_EQ(t.Failed(kB, "op", now + 16min), 0ms);
}

TEST(LoginThrottle, ManyNamesFromOneAddressMeetTheAddressLimitAndStayBounded) {
    LoginThrottlePolicy policy;
    policy.capacity = 100;
    LoginThrottle t(policy);
    Clock::time_point now{};
    std::chrono::milliseconds last{};
    // No name repeats, so no account passes its own five free failures; the wait comes from the
    // address, which has twenty.
    for (int i = 0; i < 21; ++i) last = t.Failed(kA, "name" + std::to_string(i), now);
    EXPECT_EQ(last, 1000ms) << "the 21st failure of the address, each name once";
    EXPECT_TRUE(t.Refuses(kA, "never-tried", now));
    EXPECT_FALSE(t.Refuses(kB, "never-tried", now));
    // Success clears the account's streak but leaves that of the address, which goes on refusing.
    t.Succeeded(kA, "name3");
    EXPECT_TRUE(t.Refuses(kA, "name3", now)) << "an own account buys no fresh guesses";

    for (int i = 0; i < 5000; ++i) t.Failed(kA, "n" + std::to_string(i), now + 2s);
    EXPECT_LE(t.Size(), 100u);
    EXPECT_TRUE(t.Refuses(kA, "x", now + 2s + 500ms)) << "the address key is the newest and stays";

    t.SetEnabled(false);
    EXPECT_FALSE(t.Refuses(kA, "x", now + 2s + 500ms));
    EXPECT_EQ(t.Failed(kA, "x", now), 0ms);
}
}  // namespace
