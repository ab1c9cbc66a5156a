// The record pages' records through the media library's typed calls, with
// the proxy's address, port and cookie, to a KDXServer started by the test:
// a leave category and leave records with the duplicate rule against what
// the server returns, approval and its revocation read back; supplements of
// both states on one date; overtime refused on a scheduled working day
// stored on the server unless a stored day off excuses it.
#include "manager/attendance/records/RecordRules.h"
#include "manager/schedules/tests/AttendanceServerSession.h"

namespace {

using namespace attendance_test;

// Reads one person's records of each kind back from the server, so that the tests compare what was
// stored rather than what was sent. The set calls used below take a last argument that tells the
// action: 0 adds, 1 changes the stored record, 2 deletes it.
class RecordsThroughServer : public AttendanceServerSession {
protected:
    // The address is kept in a member so that the returned pointer outlives this call; the next
    // call assigns the member again, so use the pointer at once.
    const char* Host() {
        host_ = proxy_->HostA();
        return host_.c_str();
    }
    // The library's getter is a template argument, so one body serves the three kinds of record;
    // it must accept the address, port, cookie, person, and places for the buffer and the count.
    template <typename Unit, auto Get>
    std::vector<Unit> Records(int personId) {
        return Block<Unit>(
            [&](char** b, int* n) { return Get(Host(), proxy_->Port(), proxy_->Cookie().c_str(), personId, b, n); });
    }
    std::vector<LEAVE_RECORD_UNIT> Leave(int person) {
        return Records<LEAVE_RECORD_UNIT, NQNET_EGServerGetLeaveRecord>(person);
    }
    std::vector<SUPPLE_ATTEND_UNIT> Supple(int person) {
        return Records<SUPPLE_ATTEND_UNIT, NQNET_EGServerGetSuppleAttend>(person);
    }
    std::vector<OVERTIME_RECORD_UNIT> Overtime(int person) {
        return Records<OVERTIME_RECORD_UNIT, NQNET_EGServerGetOvertimeRecord>(person);
    }
    std::string host_;
};

TEST_F(RecordsThroughServer, LeaveWithItsCategoryRepeatsApprovalAndRevoke) {
    LeaveCategoryInput category;
    category.name = "Annual";
    category.unitType = 1;
    // With no list there is nothing to repeat, so this checks the fields alone.
    ASSERT_FALSE(CheckLeaveCategory(category, nullptr, 0, 0).failed());
    const LEAVE_CATEGORY_UNIT newCategory = ToLeaveCategory(category);
    ASSERT_EQ(proxy_->SetLeaveCategory(&newCategory, 0), 0);
    std::vector<LEAVE_CATEGORY_UNIT> categories(kMaxLeaveCategories);
    int bytes = 0;
    ASSERT_EQ(proxy_->GetLeaveCategory(reinterpret_cast<char*>(categories.data()), &bytes), 0);
    // The call reports bytes, not records, so the buffer made for the maximum is cut down to the
    // number of records that arrived.
    categories.resize(static_cast<size_t>(KeptRecords(bytes, sizeof(LEAVE_CATEGORY_UNIT), kMaxLeaveCategories)));
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_STREQ(categories[0].name, "Annual");
    EXPECT_FLOAT_EQ(categories[0].minunit, 1.0f);
    // The very input accepted above is now refused, because the server's list holds its name and
    // id 0 excludes no entry.
    EXPECT_EQ(CheckLeaveCategory(category, categories.data(), 1, 0).textId, 513);

    // Two persons get the same leave; a second one sharing a day is refused.
    for (int person : {21, 22}) {
        // Looked up per person, so 22 passes although 21 already has leave on these dates.
        ASSERT_EQ(LeaveRepeats(Leave(person).data(), static_cast<int>(Leave(person).size()), 20240503, 20240505), 0);
        const LEAVE_RECORD_UNIT r =
            NewLeaveRecord(person, 20240503, 90000, 20240505, 120000, 20240401, 80000, categories[0].id, "trip");
        ASSERT_EQ(NQNET_EGServerSetLeaveRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &r, 0), 0);
    }
    // The changes below send this stored copy back, not the record as first built.
    std::vector<LEAVE_RECORD_UNIT> of21 = Leave(21);
    ASSERT_EQ(of21.size(), 1u);
    EXPECT_EQ(LeaveRepeats(of21.data(), 1, 20240505, 20240506), 568);
    // Person 0 returns everybody's records, here one each for 21 and 22.
    EXPECT_EQ(Leave(0).size(), 2u);
    EXPECT_EQ(of21[0].leavecategroyid, categories[0].id);
    EXPECT_TRUE(ShownInPeriod(of21[0].sdate, of21[0].edate, 20240505, 20241231));
    EXPECT_FALSE(ShownInPeriod(of21[0].sdate, of21[0].edate, 20240506, 20241231));

    // Rejected, then approved with an empty reason, then revoked.
    ApplyDecision(of21[0], 2, "no cover");
    ASSERT_EQ(NQNET_EGServerSetLeaveRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &of21[0], 1), 0);
    LEAVE_RECORD_UNIT back = Leave(21).at(0);
    EXPECT_EQ(back.approvalstate, 2);
    EXPECT_STREQ(back.approvalreason, "no cover");
    EXPECT_STREQ(back.askreason, "trip");
    // The empty reason must overwrite "no cover" on the server too, which the next read shows.
    ApplyDecision(back, 1, "");
    ASSERT_EQ(NQNET_EGServerSetLeaveRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &back, 1), 0);
    back = Leave(21).at(0);
    EXPECT_EQ(back.approvalstate, 1);
    EXPECT_STREQ(back.approvalreason, "");
    RevokeApproval(back);
    ASSERT_EQ(NQNET_EGServerSetLeaveRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &back, 1), 0);
    EXPECT_EQ(Leave(21).at(0).approvalstate, 0);
    // A rejected or approved record still counts as a repeat.
    EXPECT_EQ(LeaveRepeats(&back, 1, 20240501, 20240503), 568);

    ASSERT_EQ(NQNET_EGServerSetLeaveRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &back, 2), 0);
    EXPECT_TRUE(Leave(21).empty());
    EXPECT_EQ(Leave(22).size(), 1u);
}

TEST_F(RecordsThroughServer, SupplementsOfBothStatesOnOneDateAndNoThird) {
    for (int state : {1, 2}) {
        const std::vector<SUPPLE_ATTEND_UNIT> stored = Supple(31);
        // On the second pass state 1 is already stored for this date; state 2 still passes because
        // a repeat needs both to match.
        ASSERT_EQ(SuppleRepeats(stored.data(), static_cast<int>(stored.size()), 20240503, state), 0);
        const SUPPLE_ATTEND_UNIT r = NewSuppleRecord(31, 20240503, state, "badge");
        ASSERT_EQ(NQNET_EGServerSetSuppleAttend(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &r, 0), 0);
    }
    std::vector<SUPPLE_ATTEND_UNIT> stored = Supple(31);
    ASSERT_EQ(stored.size(), 2u);
    // Either state may come first, so nothing relies on which one is rejected: state 1 must still
    // repeat, and exactly one record must read back as rejected.
    ApplyDecision(stored[0], 2, "late entry");
    ASSERT_EQ(NQNET_EGServerSetSuppleAttend(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &stored[0], 1), 0);
    stored = Supple(31);
    EXPECT_EQ(SuppleRepeats(stored.data(), 2, 20240503, 1), 569);
    int rejected = 0;
    for (const SUPPLE_ATTEND_UNIT& s : stored) {
        EXPECT_STREQ(s.supplereason, "badge");
        if (s.approvalstate == 2) ++rejected;
    }
    EXPECT_EQ(rejected, 1);
}

TEST_F(RecordsThroughServer, OvertimeRefusedOnAStoredWorkingDayUnlessADayOffCoversIt) {
    WORK_SHIFT_UNIT shift{};
    std::snprintf(shift.name, sizeof shift.name, "Six days");
    shift.perid_unit = 0;
    shift.pairCount = 1;
    shift.pairs[0][0] = 1;
    shift.pairs[0][1] = 0x7E;  // Monday to Saturday
    ASSERT_EQ(proxy_->SetWorkShift(&shift, 0), 0);
    WORK_SHIFT_UNIT shifts[kMaxTimeFrames];
    int shiftCount = 0;
    ASSERT_EQ(proxy_->GetWorkShifts(shifts, kMaxTimeFrames, &shiftCount), 0);
    ASSERT_EQ(shiftCount, 1);
    // The schedule ended in 2023, yet the 2024 dates below are still blocked: an ended schedule
    // counts.
    const auto schedules = BuildPersonSchedules({41}, {{shifts[0].id, 20230101, 20231231}}, 20230101);
    ASSERT_EQ(proxy_->SetPersonSchedule(schedules.data(), 1, 0), 0);

    // Fetches schedules and special schedules anew on each call, so the same question can be asked
    // before and after the day off is stored.
    auto check = [&] {
        auto stored = Block<PERSON_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetPersonSchedule(b, n); });
        auto specials =
            Block<SPECIAL_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetSpecialSchedule(b, n); });
        // 2024-05-11 is a Saturday, 05-12 a Sunday.
        return FirstScheduledWorkingDay(41, 20240511, 20240512, stored.data(), static_cast<int>(stored.size()), shifts,
                                        shiftCount, specials.data(), static_cast<int>(specials.size()));
    };
    EXPECT_EQ(check(), 20240511);
    SPECIAL_SCHEDULE_UNIT dayOff{};
    // These fields take dates, not times of day. The rest stays zero, and such an entry excuses
    // Saturday; Sunday is not in the shift, so the answer turns to 0.
    dayOff.stime = dayOff.etime = 20240511;
    ASSERT_EQ(proxy_->SetSpecialSchedule(&dayOff, 0), 0);
    ASSERT_EQ(check(), 0);

    const OVERTIME_RECORD_UNIT r = NewOvertimeRecord(41, 20240511, 20240512, 20240501, 90000, 0, "stock take");
    ASSERT_EQ(OvertimeRepeats(Overtime(41).data(), static_cast<int>(Overtime(41).size()), 20240511, 20240512), 0);
    ASSERT_EQ(NQNET_EGServerSetOvertimeRecord(Host(), proxy_->Port(), proxy_->Cookie().c_str(), &r, 0), 0);
    const std::vector<OVERTIME_RECORD_UNIT> stored = Overtime(41);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].etime, 235959);
    EXPECT_EQ(stored[0].approvalstate, 0);
    // The stored overtime ends on 12 May, the day the new request starts; one shared day is a
    // repeat.
    EXPECT_EQ(OvertimeRepeats(stored.data(), 1, 20240512, 20240513), 613);
}

}  // namespace
