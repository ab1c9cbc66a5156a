#pragma once
// The client's attendance engine: for each selected person and each day of
// a report period (plus the day after it, which only catches check-outs
// after midnight), which time frame applied, which punch was the check-in
// and which the check-out, whether the person came late, left early,
// missed a punch or had it supplemented, and which approved leave covered
// the day. The report computations aggregate the day records it leaves.
//
// Dates are yyyymmdd, times hhmmss. Late minutes, the early tolerance and
// overtime follow the punch rules the server's report engine shares
// (common/attendance/PunchRules.h).
//
// Threading: the inputs are written on the user-interface thread before a
// run starts; Evaluate runs on the report worker and writes only the day
// records, the notify window and the stop flag. The stop flag is the one
// member both threads change during a run (atomic exchange both sides).
//
// Sections: day and person records / engine
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "platform/base/wintypes.h"

// ---- day and person records --------------------------------------------------------------------

// Statuses of a check-in or check-out.
enum AttendanceStatus : uint8_t {
    kAttendNormal = 0,
    kAttendMissing = 1,
    kAttendLate = 2,
    kAttendEarly = 3,
    kAttendSupplemented = 13,
};

// Bit 24 of a time frame's endcheckout: its check-out may come after midnight.
inline constexpr int32_t NEXT_DAY_FLAG = 1 << 24;

struct CDateAttendanceInfo {
    int32_t checkIn = -1;   // hhmmss; -1 none
    int32_t checkOut = -1;  // hhmmss; -1 none
    // Overtime: whole minutes from the time frame's checkout to the check-out
    // punch; 0 for a check-out before it.
    int32_t delayedMinutes = 0;
    int32_t lateMinutes = 0;  // valid with check-in status kAttendLate
    uint32_t date = 0;
    const TIMEFRAME_UNIT* timeFrame = nullptr;  // null: no duty
    const LEAVE_RECORD_UNIT* leave = nullptr;   // the approved leave covering the day
    uint8_t checkInStatus = kAttendMissing;
    uint8_t checkOutStatus = kAttendMissing;
    uint8_t nextDay = 0;     // the check-out came from the following morning
    uint8_t supplement = 0;  // bit 0 check-in, bit 1 check-out supplemented
};

// A person's day records, held in the person record's days slot (made empty
// on first use); the record's word is the last day index.
std::vector<CDateAttendanceInfo>& AttendanceDays(CPersonAttendanceInfo& p);
const std::vector<CDateAttendanceInfo>& AttendanceDays(const CPersonAttendanceInfo& p);
// Matches the person's punches (seconds from the first day's midnight, any
// order) to the day records by the rule the server shares
// (kdx::attendance::MatchPunches) and judges them against each day's frame;
// days after today take none.
void MatchDayPunches(CPersonAttendanceInfo& p, std::vector<int64_t> punches, uint32_t today);

// ---- engine ------------------------------------------------------------------------------------------

inline constexpr int kMaxAttendShifts = 32;
inline constexpr int kMaxAttendTimeFrames = 32;
inline constexpr int kMaxAttendGroups = 50;
inline constexpr int kMaxAttendCategories = 32;
inline constexpr int kMaxSupplements = 100000;
inline constexpr int kMaxLeaveRecords = 100000;
inline constexpr int kMaxOvertimeRecords = 100000;
inline constexpr int kMaxSpecialSchedules = 10000;
inline constexpr int kMaxAttendDays = 366;

class CPersonAttendance {
public:
    CPersonAttendance() = default;

    // Evaluates the selected persons; 1 when done, 0 when the stop flag ended
    // it early (the day records filled so far stay). Progress (range 200,
    // positions 5, 10, 40, 70, 100) is posted to the notify window when set.
    int Evaluate(const std::vector<CPersonAttendanceInfo*>& selected);

    // The stop flag: 1 idle or stop requested, 0 a run in progress.
    bool RequestStop() { return stop_.exchange(1) == 0; }
    void MarkRunning() { stop_.exchange(0); }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed) != 0; }

    // Sets both period forms from yyyymmdd dates.
    void SetPeriod(uint32_t start, uint32_t end);
    // Keeps the period vectors to the records overlapping start .. the day after end.
    void FilterPeriodRecords();

    // ---- inputs (written by the preparation) ----
    HWND notifyWindow = nullptr;
    std::array<WORK_SHIFT_UNIT, kMaxAttendShifts> shifts{};
    int shiftCount = 0;
    std::array<TIMEFRAME_UNIT, kMaxAttendTimeFrames> timeFrames{};
    int timeFrameCount = 0;
    std::vector<PERSON_SCHEDULE_UNIT> schedules;
    std::vector<CPersonAttendanceInfo> persons;
    std::array<PERSON_GROUP_UNIT, kMaxAttendGroups> groups{};
    int groupCount = 0;
    std::vector<LEAVE_RECORD_UNIT> leaves;
    std::vector<OVERTIME_RECORD_UNIT> overtimes;
    std::vector<SPECIAL_SCHEDULE_UNIT> specials;
    std::array<LEAVE_CATEGORY_UNIT, kMaxAttendCategories> categories{};
    int categoryCount = 0;
    uint32_t today = 0;
    std::vector<CPersonAttendanceInfo*> selectedPersons;
    std::vector<const PERSON_SCHEDULE_UNIT*> periodSchedules;
    std::vector<const SPECIAL_SCHEDULE_UNIT*> periodSpecials;
    std::vector<const OVERTIME_RECORD_UNIT*> periodOvertime;
    std::vector<SUPPLE_ATTEND_UNIT> supplements;
    std::vector<char> access;  // the access-record query's reply
    int lateDayLimit = 0, lateCumulativeLimit = 0, lateMode = 0;
    uint32_t periodStart = 0, periodEnd = 0;

    const TIMEFRAME_UNIT* FindTimeFrame(int32_t id) const;
    const WORK_SHIFT_UNIT* FindShift(uint32_t id) const;

private:
    void Post(UINT message, WPARAM value) const;
    void MakeDays(CPersonAttendanceInfo& p) const;
    void ApplySupplementsAndLeave(CPersonAttendanceInfo& p) const;
    void ApplyTimeFrames(CPersonAttendanceInfo& p) const;
    // Step 4: the access records to the selected persons; false when stopped.
    bool ApplyPunches(const std::vector<CPersonAttendanceInfo*>& selected);

    std::atomic<uint8_t> stop_{1};
};

// The day after a yyyymmdd date.
uint32_t NextAttendanceDate(uint32_t yyyymmdd);

// The person an access record names among `persons` (type 3 by the virtual
// number at the start of its text, type 1 by card number without leading
// zeros); null for other types, an empty card number or no match.
CPersonAttendanceInfo* MatchAccessRecord(const DEVICE_LOG_UNIT& record,
                                         const std::vector<CPersonAttendanceInfo*>& persons);

// Walks an access-record reply: blocks of {u32 name length, name, u32 file
// date, u32 file index, u32 byte count N, N bytes of 704-byte records}.
// Only whole records inside the buffer are given; a block whose lengths
// point past the end ends the walk. `beforeBlock` returning false stops it
// (the walk then answers false).
bool WalkAccessRecords(const char* data, size_t length, const std::function<bool()>& beforeBlock,
                       const std::function<void(const DEVICE_LOG_UNIT&)>& onRecord);
