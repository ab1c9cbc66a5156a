// A report run's inputs from the built KDXServer: time frames, work shifts,
// person schedules, a special day off, supplementary attendance and leave
// written through the client's own calls, the access records in the
// server's record files of a device, all read back by the preparation and
// evaluated: late, early, missed, supplemented, leave, the day off and a
// night shift's check-out after midnight.
#include <cstring>
#include <string>

#include "egserver/device/RecordFile.h"
#include "manager/attendance/AttendancePreparation.h"
#include "manager/attendance/tests/access_reply.h"
#include "manager/attendance/tests/server_session.h"
#include "platform/base/tests/test_util.h"

namespace {

using attendtest::Card;
using attendtest::Frame;

// Monday 2026-12-07 to Tuesday 2026-12-08.
constexpr uint32_t kMon = 20261207, kTue = 20261208, kWed = 20261209;

// Adds device registration to the server session. The tests write through proxy_ and let
// PrepareAttendance read the same server back, so a value lost on either way shows up in the
// evaluated days.
class AttendanceThroughServer : public attendance_test::AttendanceServerSession {
protected:
    // The device's id as the server's device list gives it.
    uint32_t AddDevice() {
        DEVICE_UNIT dev;
        dev.Type = 3;
        dev.Name = L"Front door";
        dev.Host = L"127.0.0.1";
        dev.User = L"admin";
        dev.Password = L"pass";
        dev.RtspPort = static_cast<uint32_t>(FreePort());
        dev.HttpPort = dev.RtspPort;
        EXPECT_EQ(proxy_->AddDevices(&dev), 0);
        // The reply buffer is owned here: it is copied by its length, with a null reply read as
        // empty text, and then freed with delete[].
        char* reply = nullptr;
        int length = 0;
        EXPECT_EQ(proxy_->SendCommand(5, "", &reply, &length), 0);
        const std::string devices(reply != nullptr ? reply : "", static_cast<size_t>(length));
        delete[] reply;
        // The key may come in either case, and with escaped quotes when the list is itself a
        // string inside JSON. The first id found is taken, which is enough with one device added.
        // stoul stops at the first non-digit, so "id":7, gives 7.
        for (const char* key : {"\\\"id\\\":", "\"id\":", "\\\"ID\\\":", "\"ID\":"}) {
            const size_t at = devices.find(key);
            if (at != std::string::npos)
                return static_cast<uint32_t>(std::stoul(devices.substr(at + std::strlen(key))));
        }
        // ADD_FAILURE does not end the test, so 0 goes back to the caller, which asserts an id
        // above 0 before building a folder from it.
        ADD_FAILURE() << "no device id in " << devices;
        return 0;
    }
};

TEST_F(AttendanceThroughServer, ServerRecordsAndPunchesBecomeTheDays) {
    CEntranceGuardServer& s = *proxy_;
    // Times are HHMMSS numbers: check-in is due at 09:00 with 5 minutes allowed, check-out at
    // 18:00 with 10. The night frame's check-out is due at 23:30, and NEXT_DAY_FLAG puts the end
    // of its window at 02:00 on the following day.
    const TIMEFRAME_UNIT day = Frame(1, "Day", 70000, 90000, 120000, 5, 130000, 180000, 235959, 10);
    const TIMEFRAME_UNIT night = Frame(2, "Night", 180000, 190000, 200000, 0, 220000, 233000, NEXT_DAY_FLAG | 20000, 0);
    ASSERT_EQ(s.SetTimeFrame(&day, 0), 0);
    ASSERT_EQ(s.SetTimeFrame(&night, 0), 0);
    WORK_SHIFT_UNIT office{}, nights{};
    std::snprintf(office.name, sizeof office.name, "Office");
    // A pair is a time frame's id and a weekday mask with Sunday as bit 0, so 0x3E sets bits 1 to
    // 5.
    office.pairCount = 1, office.pairs[0][0] = 1, office.pairs[0][1] = 0x3E;  // Monday .. Friday
    std::snprintf(nights.name, sizeof nights.name, "Nights");
    nights.pairCount = 1, nights.pairs[0][0] = 2, nights.pairs[0][1] = 0x7F;  // every day
    ASSERT_EQ(s.SetWorkShift(&office, 0), 0);
    ASSERT_EQ(s.SetWorkShift(&nights, 0), 0);
    WORK_SHIFT_UNIT shifts[4];
    int shiftCount = 0;
    ASSERT_EQ(s.GetWorkShifts(shifts, 4, &shiftCount), 0);
    ASSERT_EQ(shiftCount, 2);
    // The shifts were written without ids, so the ids are found by name, whatever order the server
    // lists them in. With exactly two shifts asserted, the one that is not Office is Nights.
    const uint32_t officeId = std::strcmp(shifts[0].name, "Office") == 0 ? shifts[0].id : shifts[1].id;
    const uint32_t nightsId = officeId == shifts[0].id ? shifts[1].id : shifts[0].id;
    // Persons 1 and 2 work the office shift and person 3 the nights. These ids must agree with
    // those the persons callback hands out below.
    const PERSON_SCHEDULE_UNIT schedules[] = {{0, 1, officeId, 20260101, 20261231, 20260101},
                                              {0, 2, officeId, 20260101, 20261231, 20260101},
                                              {0, 3, nightsId, 20260101, 20261231, 20260101}};
    ASSERT_EQ(s.SetPersonSchedule(schedules, 3, 0), 0);
    // Wednesday lies one day after the evaluated period; it is there to reach the following day
    // that the engine adds.
    SPECIAL_SCHEDULE_UNIT off{0, int32_t(kWed), int32_t(kWed), 0, "Day off"};
    ASSERT_EQ(s.SetSpecialSchedule(&off, 0), 0);
    const std::string host = s.HostA();
    SUPPLE_ATTEND_UNIT supplement{};
    // State 1 supplements the check-in only, and approval state 1 makes it count. Person 2's
    // check-out therefore stays missing.
    supplement.personid = 2, supplement.date = int32_t(kMon), supplement.supplestate = 1, supplement.approvalstate = 1;
    ASSERT_EQ(NQNET_EGServerSetSuppleAttend(host.c_str(), s.Port(), s.Cookie().c_str(), &supplement, 0), 0);
    LEAVE_RECORD_UNIT leave{};
    leave.personid = 2, leave.sdate = int32_t(kMon), leave.stime = 130000, leave.edate = int32_t(kMon);
    leave.etime = 180000, leave.approvalstate = 1, leave.cdate = int32_t(kMon);
    ASSERT_EQ(NQNET_EGServerSetLeaveRecord(host.c_str(), s.Port(), s.Cookie().c_str(), &leave, 0), 0);

    // The access records as the server's log pull keeps them.
    const uint32_t device = AddDevice();
    ASSERT_GT(device, 0u);
    const std::string folder = (server_.Home() / "KDXLog" / std::to_string(device)).string();
    ASSERT_TRUE(kdx::records::EnsureFolder(folder));
    // Each record goes to the file of its own date through a new writer. Three of the six fall on
    // Monday, so opening that file again must keep what it already holds.
    for (const DEVICE_LOG_UNIT& p :
         {Card(kMon, 91000, "0000012345"), Card(kMon, 174000, "0000012345"), Card(kMon, 185000, "0000000077"),
          Card(kTue, 13000, "0000000077"), Card(kTue, 100000, "0000012345"), Card(kWed, 80000, "0000012345")}) {
        kdx::records::RecordFileWriter w;
        ASSERT_TRUE(w.Open(kdx::records::JoinPath(folder, kdx::records::RecordFileName(p.date, 0))));
        ASSERT_TRUE(w.Append(p));
    }

    CPersonAttendance engine;
    // The cards carry no leading zeros while the records are padded to ten digits, so 12345 has to
    // match 0000012345. Card 555 has no record at all.
    auto persons = [](std::vector<CPersonAttendanceInfo>& out) {
        out.resize(3);
        const char* cards[] = {"12345", "555", "77"};
        for (int i = 0; i < 3; ++i) {
            out[size_t(i)].id = i + 1;
            std::snprintf(out[size_t(i)].cardNum, sizeof out[size_t(i)].cardNum, "%s", cards[i]);
        }
        return 0;
    };
    int reported = 0;
    // With today given as the end of December, none of the evaluated days counts as lying in the
    // future, which would take away its duty.
    ASSERT_TRUE(PrepareAttendance(engine, s, persons, 20261231, kMon, kTue, [&](int) { ++reported; }));
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(engine.timeFrameCount, 2);
    EXPECT_EQ(engine.shiftCount, 2);
    EXPECT_EQ(engine.periodSchedules.size(), 3u);
    EXPECT_EQ(engine.periodSpecials.size(), 1u);
    std::vector<CPersonAttendanceInfo*> selected;
    // These point into engine.persons, which must not grow or shrink until the results are read.
    for (CPersonAttendanceInfo& p : engine.persons) selected.push_back(&p);
    // A new engine counts as stopped, and Evaluate would return 0 without this call.
    engine.MarkRunning();
    ASSERT_EQ(engine.Evaluate(selected), 1);

    const auto& ann = AttendanceDays(engine.persons[0]);
    ASSERT_EQ(ann.size(), 3u);  // Monday, Tuesday and Wednesday's morning
    EXPECT_EQ(ann[0].checkInStatus, kAttendLate);
    // 09:10 is past the 09:05 limit, but the minutes count from 09:00. The check-out at 17:40 is
    // before 17:50, hence early.
    EXPECT_EQ(ann[0].lateMinutes, 10);
    EXPECT_EQ(ann[0].checkOutStatus, kAttendEarly);
    EXPECT_EQ(ann[1].checkIn, 100000);
    EXPECT_EQ(ann[1].lateMinutes, 60);
    EXPECT_EQ(ann[2].timeFrame, nullptr);  // the day off, the following day
    // Without duty a single punch serves as both check-in and check-out.
    EXPECT_EQ(ann[2].checkIn, 80000);
    EXPECT_EQ(ann[2].checkOut, 80000);

    const auto& bo = AttendanceDays(engine.persons[1]);
    EXPECT_EQ(bo[0].checkInStatus, kAttendSupplemented);
    // The afternoon leave is attached to the day but does not change the status of the check-out.
    EXPECT_EQ(bo[0].checkOutStatus, kAttendMissing);
    ASSERT_NE(bo[0].leave, nullptr);
    EXPECT_EQ(bo[0].leave->stime, 130000);

    const auto& cho = AttendanceDays(engine.persons[2]);
    EXPECT_EQ(cho[0].checkIn, 185000);
    EXPECT_EQ(cho[0].checkInStatus, kAttendNormal);
    // Tuesday's 01:30 is inside Monday's window, which ends at 02:00, and is 120 minutes past
    // 23:30.
    EXPECT_EQ(cho[0].checkOut, 13000);  // after midnight, Tuesday being a night too
    EXPECT_EQ(cho[0].nextDay, 1);
    EXPECT_EQ(cho[0].delayedMinutes, 120);
}

// The person callback succeeds with an empty list and no schedule is written here. The preparation
// must return false without calling the report callback.
TEST_F(AttendanceThroughServer, NoScheduleEndsThePreparationQuietly) {
    CPersonAttendance engine;
    int reported = 0;
    EXPECT_FALSE(PrepareAttendance(
        engine, *proxy_, [](std::vector<CPersonAttendanceInfo>&) { return 0; }, 20261231, kMon, kTue,
        [&](int) { ++reported; }));
    EXPECT_EQ(reported, 0);
}

}  // namespace
