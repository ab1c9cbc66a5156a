// The punch cases of the shared rules: a day frame 09:00-18:00 with 5
// minutes' late and 10 minutes' early tolerance, and a night frame whose
// check-out lies on the next morning.
#include <gtest/gtest.h>

#include "common/attendance/PunchRules.h"

using namespace kdx::attendance;

namespace {
TIMEFRAME_UNIT Frame(int32_t startIn, int32_t in, int32_t endIn, uint16_t delay, int32_t startOut, int32_t out,
                     int32_t endOut, uint16_t early) {
    TIMEFRAME_UNIT f{};
    f.startcheckin = startIn, f.checkin = in, f.endcheckin = endIn, f.delayallow = delay;
    f.startcheckout = startOut, f.checkout = out, f.endcheckout = endOut, f.earlyallow = early;
    return f;
}
}  // namespace

TEST(PunchRules, CheckInsAgainstTheLateTolerance) {
    const FrameTimes day = NormaliseFrame(Frame(70000, 90000, 120000, 5, 130000, 180000, 235959, 10));
    ASSERT_TRUE(day.valid);
    struct Case {
        uint32_t at;
        bool late;
        int minutes;
    } cases[] = {
        {80000, false, 0},  // before the check-in time
        {90000, false, 0},  // on it
        {90500, false, 0},  // the last second of the tolerance
        {90501, true, 6},   // a started minute counts whole
        {90700, true, 7},   // seven minutes, not eight
        {90730, true, 8},  {115959, true, 180},
    };
    for (const Case& c : cases) {
        const CheckInVerdict v = JudgeCheckIn(day, 5, SecondsOfDay(c.at));
        EXPECT_EQ(v.late, c.late) << c.at;
        EXPECT_EQ(v.lateMinutes, c.minutes) << c.at;
    }
    // Without a tolerance the first second after the check-in time is late.
    EXPECT_EQ(JudgeCheckIn(day, 0, SecondsOfDay(90001)).lateMinutes, 1);
}

TEST(PunchRules, CheckOutsAgainstTheEarlyToleranceAndOvertime) {
    const FrameTimes day = NormaliseFrame(Frame(70000, 90000, 120000, 5, 130000, 180000, 235959, 10));
    struct Case {
        int at;  // seconds from the frame day's midnight
        bool early;
        int overtime;
    } cases[] = {
        {SecondsOfDay(173000), true, 0},                                     // before the tolerance
        {SecondsOfDay(174959), true, 0},                                     // one second before it
        {SecondsOfDay(175000), false, 0},                                    // its first second
        {SecondsOfDay(175500), false, 0},                                    // inside it: no overtime, not -5
        {SecondsOfDay(180000), false, 0}, {SecondsOfDay(180059), false, 0},  // whole minutes only
        {SecondsOfDay(180500), false, 5}, {SecondsOfDay(20000) + kDaySeconds, false, 480},  // the next morning
    };
    for (const Case& c : cases) {
        const CheckOutVerdict v = JudgeCheckOut(day, 10, c.at);
        EXPECT_EQ(v.early, c.early) << c.at;
        EXPECT_EQ(v.overtimeMinutes, c.overtime) << c.at;
    }
}

TEST(PunchRules, FramesThatWrapPastMidnight) {
    // 22:00 to 06:00: the check-out times lie on the next day.
    const FrameTimes night = NormaliseFrame(Frame(200000, 220000, 230000, 0, 40000, 60000, 100000, 0));
    ASSERT_TRUE(night.valid);
    EXPECT_EQ(night.in, 22 * 3600);
    EXPECT_EQ(night.out, kDaySeconds + 6 * 3600);
    EXPECT_EQ(night.endOut, kDaySeconds + 10 * 3600);
    EXPECT_EQ(JudgeCheckOut(night, 0, kDaySeconds + SecondsOfDay(61500)).overtimeMinutes, 15);
    EXPECT_TRUE(JudgeCheckOut(night, 0, kDaySeconds + SecondsOfDay(55959)).early);
    // The next-day flag puts the end of check-out on the next day.
    const FrameTimes flagged = NormaliseFrame(Frame(70000, 90000, 120000, 0, 130000, 180000, 30000 | kNextDayFlag, 0));
    ASSERT_TRUE(flagged.valid);
    EXPECT_EQ(flagged.endOut, kDaySeconds + 3 * 3600);
    // Times that do not exist, or that span more than two days, give no frame.
    EXPECT_FALSE(NormaliseFrame(Frame(70000, 90060, 120000, 0, 130000, 180000, 235959, 0)).valid);
    EXPECT_FALSE(NormaliseFrame(Frame(70000, 60000, 50000, 0, 40000, 30000, 20000, 0)).valid);
    EXPECT_EQ(HhmmssOf(kDaySeconds + 3661), 10101u);
    EXPECT_EQ(SecondsOfDay(240000), -1);
}
