/*
 * Works out, for the selected persons and a period, which time frame applied on each day and how
 * the punches count against it. Evaluate takes all persons through one step at a time: day records
 * are made, approved supplements and leave are entered, time frames are chosen, and the access
 * records are then split into punches per person and judged. The steps share the day vector in
 * each person record and rely on its order, so they cannot be swapped freely. SetPeriod and then
 * FilterPeriodRecords must run before Evaluate, because the frame step reads the filtered
 * pointers. Those pointers, and the ones left in the day records, point into the engine's own
 * containers, which must not change while they are in use.
 */
#include "manager/attendance/PersonAttendance.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "ZBFC/ZBDateTime.h"
#include "common/attendance/PunchRules.h"
#include "manager/shell/FrameMessages.h"
#include "platform/ui/winuser.h"

namespace {

// Takes the number apart by its decimal places: 20240229 becomes 2024, 2 and 29.
ZBDateTime DateOf(uint32_t yyyymmdd) {
    return ZBDateTime(static_cast<unsigned short>(yyyymmdd / 10000), static_cast<unsigned short>(yyyymmdd / 100 % 100),
                      static_cast<unsigned short>(yyyymmdd % 100));
}

// The view points into the caller's buffer, which must outlive it. strnlen keeps the read inside a
// field that is full and has no terminator. "00120" gives "120", and a text of zeros gives an
// empty view.
std::string_view WithoutLeadingZeros(const char* text, size_t capacity) {
    std::string_view s(text, strnlen(text, capacity));
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return s;
}

// The decimal number at the start of a bounded text (sign and leading blanks
// as strtol takes them); 0 without digits.
long LeadingNumber(const char* text, size_t capacity) {
    std::string_view s(text, strnlen(text, capacity));
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // The index moves past the sign in the same expression that tests it, so "+" and "-" are both
    // skipped and only "-" negates.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // With a 64-bit long this keeps the multiplication from overflowing: the value can grow to
        // about 10^12 at most, and the remaining digits are dropped.
        if (value > 100000000000L) break;  // far beyond any room number
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

// Copied byte by byte because the fields follow a name of any length and may sit at an odd
// address. The bytes are taken in the machine's own order.
uint32_t ReadU32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Goes through the calendar because adding 1 to the number fails at the end of a month: 20240229
// gives 20240301, and 20231231 gives 20240101.
uint32_t NextAttendanceDate(uint32_t yyyymmdd) {
    ZBDateTime d = DateOf(yyyymmdd);
    d.OffDate(1);
    return d.GetInitegerDate();
}

// ---- day and person records --------------------------------------------------------------------

std::vector<CDateAttendanceInfo>& AttendanceDays(CPersonAttendanceInfo& p) {
    // The casts in both accessors are valid only while the slot holds exactly this vector type, so
    // nothing else may be stored in it.
    if (!p.days) p.days = std::make_shared<std::vector<CDateAttendanceInfo>>();
    return *static_cast<std::vector<CDateAttendanceInfo>*>(p.days.get());
}

const std::vector<CDateAttendanceInfo>& AttendanceDays(const CPersonAttendanceInfo& p) {
    // A record without days gets this one shared empty vector, so reading never allocates and the
    // returned reference stays valid.
    static const std::vector<CDateAttendanceInfo> kNone;
    return p.days ? *static_cast<const std::vector<CDateAttendanceInfo>*>(p.days.get()) : kNone;
}

// Builds one rule entry per day, lets the shared matcher hand out the punches, then writes the
// results back. days, rule and taken run in parallel: index k means the same day in all three.
void MatchDayPunches(CPersonAttendanceInfo& p, std::vector<int64_t> punches, uint32_t today) {
    namespace rules = kdx::attendance;
    std::vector<CDateAttendanceInfo>& days = AttendanceDays(p);
    std::vector<rules::PunchDay> rule(days.size());
    for (size_t k = 0; k < days.size(); ++k) {
        rule[k].evaluated = days[k].date <= today;
        // A day without a frame stays evaluated up to today, so the matcher can still give it
        // punches; only the normalising is skipped.
        if (!days[k].timeFrame || !rule[k].evaluated) continue;
        rule[k].frame = rules::NormaliseFrame(*days[k].timeFrame);
        rule[k].evaluated = rule[k].frame.valid;  // a frame that cannot be read takes no punch
    }
    const std::vector<rules::DayPunches> taken = rules::MatchPunches(rule, std::move(punches));
    for (size_t k = 0; k < days.size(); ++k) {
        CDateAttendanceInfo& day = days[k];
        const rules::DayPunches& t = taken[k];
        // Without duty nobody can be late or early, so both sides become normal once a check-in
        // was found. Without one the day keeps its earlier state.
        if (!day.timeFrame) {
            if (t.in < 0) continue;
            day.checkIn = int32_t(rules::HhmmssOf(t.in));
            day.checkOut = int32_t(rules::HhmmssOf(t.out));
            day.checkInStatus = day.checkOutStatus = kAttendNormal;
            continue;
        }
        if (!rule[k].evaluated) continue;
        // A negative time means no punch was assigned; the status then stays missing or
        // supplemented as the earlier steps left it. A punch that was found replaces a
        // supplemented status, while the supplement bits remain.
        if (t.in >= 0) {
            day.checkIn = int32_t(rules::HhmmssOf(t.in));
            const auto v = rules::JudgeCheckIn(rule[k].frame, day.timeFrame->delayallow, t.in);
            day.checkInStatus = v.late ? kAttendLate : kAttendNormal;
            day.lateMinutes = v.lateMinutes;
        }
        if (t.out >= 0) {
            day.checkOut = int32_t(rules::HhmmssOf(t.out));
            const auto v = rules::JudgeCheckOut(rule[k].frame, day.timeFrame->earlyallow, t.out);
            day.checkOutStatus = v.early ? kAttendEarly : kAttendNormal;
            day.delayedMinutes = v.overtimeMinutes;
            // Times count from this day's own midnight, so a check-out at 01:30 the next morning
            // is 86400 + 5400 = 91800 and sets the flag.
            day.nextDay = t.out >= rules::kDaySeconds ? 1 : 0;
        }
    }
}

CPersonAttendanceInfo* MatchAccessRecord(const DEVICE_LOG_UNIT& record,
                                         const std::vector<CPersonAttendanceInfo*>& persons) {
    if (record.type == 3) {
        const long number = LeadingNumber(record.text, sizeof record.text);
        // When two persons share a number, the first in the list gets the record.
        for (CPersonAttendanceInfo* p : persons)
            if (long(p->virtualNum) == number) return p;
        return nullptr;
    }
    if (record.type != 1) return nullptr;
    // Tested before the zeros are removed: an empty card would otherwise equal that of a person
    // who has no card number.
    if (strnlen(record.cardNum, sizeof record.cardNum) == 0) return nullptr;
    const std::string_view card = WithoutLeadingZeros(record.cardNum, sizeof record.cardNum);
    for (CPersonAttendanceInfo* p : persons)
        if (WithoutLeadingZeros(p->cardNum, sizeof p->cardNum) == card) return p;
    return nullptr;
}

// The answer is false only when beforeBlock stopped the walk; a reply that breaks off in the
// middle of a block still gives true. beforeBlock may be empty.
bool WalkAccessRecords(const char* data, size_t length, const std::function<bool()>& beforeBlock,
                       const std::function<void(const DEVICE_LOG_UNIT&)>& onRecord) {
    size_t pos = 0;
    // pos never passes length, so the unsigned difference cannot wrap.
    while (data != nullptr && length - pos >= 4) {
        if (beforeBlock && !beforeBlock()) return false;
        const size_t nameLength = ReadU32(data + pos);
        // The name length is checked first, so the second subtraction cannot wrap either. The 12
        // bytes are the file date, the file index and the byte count, 4 each.
        if (nameLength > length - pos - 4 || length - pos - 4 - nameLength < 12) break;
        // With a name of 5 bytes at pos 0 the count is at 0 + 4 + 5 + 8 = 17 and the content at
        // 21. A count of 1408 holds two records of 704 bytes, and the next block starts at 1429.
        const size_t countAt = pos + 4 + nameLength + 8;
        const size_t bytes = ReadU32(data + countAt);
        const size_t contentAt = countAt + 4;
        if (bytes > length - contentAt) break;
        // Leftover bytes shorter than a record are not given out, but pos still moves past them to
        // the next block.
        for (size_t r = 0; r + sizeof(DEVICE_LOG_UNIT) <= bytes; r += sizeof(DEVICE_LOG_UNIT)) {
            // A local copy, since the data may be unaligned; the callback must not keep a
            // reference to it.
            DEVICE_LOG_UNIT record;
            std::memcpy(&record, data + contentAt + r, sizeof record);
            onRecord(record);
        }
        pos = contentAt + bytes;
    }
    return true;
}

// ---- engine ------------------------------------------------------------------------------------------

const TIMEFRAME_UNIT* CPersonAttendance::FindTimeFrame(int32_t id) const {
    for (int i = 0; i < timeFrameCount && i < kMaxAttendTimeFrames; ++i)
        if (timeFrames[size_t(i)].id == id) return &timeFrames[size_t(i)];
    return nullptr;
}

const WORK_SHIFT_UNIT* CPersonAttendance::FindShift(uint32_t id) const {
    for (int i = 0; i < shiftCount && i < kMaxAttendShifts; ++i)
        if (shifts[size_t(i)].id == id) return &shifts[size_t(i)];
    return nullptr;
}

void CPersonAttendance::SetPeriod(uint32_t start, uint32_t end) {
    periodStart = start;
    periodEnd = end;
}

void CPersonAttendance::FilterPeriodRecords() {
    const uint32_t after = NextAttendanceDate(periodEnd);
    // The period vectors hold pointers into schedules, specials and overtimes. Adding to or
    // reassigning one of those afterwards leaves them dangling until this runs again.
    periodSchedules.clear();
    // Two ranges overlap when each starts no later than the other ends, and yyyymmdd numbers
    // compare like dates. For 20240301 to 20240331, after is 20240401: a schedule starting that
    // day is kept, one starting on 20240402 or ending on 20240229 is not.
    for (const PERSON_SCHEDULE_UNIT& s : schedules)
        if (s.EndDate >= periodStart && s.StartDate <= after) periodSchedules.push_back(&s);
    periodSpecials.clear();
    for (const SPECIAL_SCHEDULE_UNIT& s : specials)
        if (uint32_t(s.etime) >= periodStart && uint32_t(s.stime) <= after) periodSpecials.push_back(&s);
    periodOvertime.clear();
    for (const OVERTIME_RECORD_UNIT& o : overtimes)
        if (uint32_t(o.edate) >= periodStart && uint32_t(o.sdate) <= after) periodOvertime.push_back(&o);
}

// Posting keeps the worker from waiting for the user interface; without a window no progress is
// reported.
void CPersonAttendance::Post(UINT message, WPARAM value) const {
    if (notifyWindow != nullptr) PostMessageW(notifyWindow, message, value, 0);
}

// Makes one record per day of the period and one more for the day after it: March gives 32
// records, and word becomes 31, the index of the last.
void CPersonAttendance::MakeDays(CPersonAttendanceInfo& p) const {
    ZBDateTime from = DateOf(periodStart), to = DateOf(periodEnd);
    to.OffDate(1);
    std::vector<ZBDateTime> dates(kMaxAttendDays);
    const int count = ZBDateTime::GetDates(&from, &to, dates.data(), kMaxAttendDays);
    std::vector<CDateAttendanceInfo>& days = AttendanceDays(p);
    // Replaces all earlier records, so a repeated run starts again with both sides missing.
    days.assign(size_t(count), CDateAttendanceInfo{});
    for (int i = 0; i < count; ++i) days[size_t(i)].date = dates[size_t(i)].GetInitegerDate();
    p.word = static_cast<uint16_t>(count > 0 ? count - 1 : 0);
}

void CPersonAttendance::ApplySupplementsAndLeave(CPersonAttendanceInfo& p) const {
    std::vector<CDateAttendanceInfo>& days = AttendanceDays(p);
    // Fewer than two records means there is no period day; it also keeps size() - 1 from wrapping
    // on an empty vector.
    if (days.size() < 2) return;
    const size_t periodDays = days.size() - 1;  // the following day takes neither
    for (const SUPPLE_ATTEND_UNIT& s : supplements) {
        if (uint32_t(s.personid) != p.id || s.approvalstate != 1) continue;
        if (uint32_t(s.date) < periodStart || uint32_t(s.date) > periodEnd) continue;
        for (size_t k = 0; k < periodDays; ++k) {
            CDateAttendanceInfo& day = days[k];
            if (day.date != uint32_t(s.date)) continue;
            // State 1 supplements the check-in and state 2 the check-out. The bits add up, so a
            // day with both ends with supplement 3.
            if (s.supplestate == 1) {
                day.checkInStatus = kAttendSupplemented;
                day.supplement |= 1;
            } else if (s.supplestate == 2) {
                day.checkOutStatus = kAttendSupplemented;
                day.supplement |= 2;
            }
        }
    }
    for (const LEAVE_RECORD_UNIT& l : leaves) {
        if (uint32_t(l.personid) != p.id || l.approvalstate != 1) continue;
        for (size_t k = 0; k < periodDays; ++k) {
            CDateAttendanceInfo& day = days[k];
            // A later leave record covering the same day replaces an earlier one. The pointer
            // leads into leaves, so that vector must stay unchanged while the day records are
            // read.
            if (day.date >= uint32_t(l.sdate) && day.date <= uint32_t(l.edate)) day.leave = &l;
        }
    }
}

// Chooses in two stages: the person's schedule leads to a shift and its frame, then a special
// schedule may replace or remove that frame.
void CPersonAttendance::ApplyTimeFrames(CPersonAttendanceInfo& p) const {
    for (CDateAttendanceInfo& day : AttendanceDays(p)) {
        // The days are in ascending order, so the rest lie in the future too and stay without a
        // frame.
        if (day.date > today) break;
        const PERSON_SCHEDULE_UNIT* schedule = nullptr;
        for (const PERSON_SCHEDULE_UNIT* s : periodSchedules) {
            if (s->PersonID == p.id && s->StartDate <= day.date && day.date <= s->EndDate) {
                schedule = s;
                break;
            }
        }
        const WORK_SHIFT_UNIT* shift = schedule != nullptr ? FindShift(schedule->WorkShiftID) : nullptr;
        if (shift != nullptr && shift->perid_unit <= 1) {
            const int y = int(day.date / 10000), m = int(day.date / 100 % 100), d = int(day.date % 100);
            // Unit 0 uses the weekday as the bit number and unit 1 the day of the month less one,
            // so the 15th tests bit 14. Other units were left out above and give no frame.
            const int bit = shift->perid_unit == 0 ? ZBDateTime::GetDayOfWeekByDate(y, m, d) : d - 1;
            const uint32_t pairs = shift->pairCount < uint32_t(kWorkShiftPairs) ? shift->pairCount : kWorkShiftPairs;
            for (uint32_t i = 0; i < pairs; ++i) {
                if ((shift->pairs[i][1] >> bit & 1u) == 0) continue;
                // There is no break here: when several pairs include the day, the last one with a
                // known frame wins.
                if (const TIMEFRAME_UNIT* f = FindTimeFrame(int32_t(shift->pairs[i][0]))) day.timeFrame = f;
            }
        }
        // Only the dates are compared, so a special schedule applies to every selected person. The
        // first one covering the day decides: 0 takes the duty away, a known id replaces the
        // frame, and an unknown id keeps the shift's frame.
        for (const SPECIAL_SCHEDULE_UNIT* s : periodSpecials) {
            if (uint32_t(s->stime) <= day.date && day.date <= uint32_t(s->etime)) {
                if (s->timeframe == 0) {
                    day.timeFrame = nullptr;
                } else if (const TIMEFRAME_UNIT* f = FindTimeFrame(s->timeframe)) {
                    day.timeFrame = f;
                }
                break;
            }
        }
    }
}

bool CPersonAttendance::ApplyPunches(const std::vector<CPersonAttendanceInfo*>& selected) {
    // Fewer than 4 bytes cannot hold even the first length field, so there are no punches to match
    // and the step counts as done.
    if (access.size() < 4 || selected.empty()) return true;
    // Every selected person has the same days: a punch's day is its date's index.
    std::unordered_map<uint32_t, int64_t> dayOf;
    const std::vector<CDateAttendanceInfo>& days = AttendanceDays(*selected.front());
    for (size_t k = 0; k < days.size(); ++k) dayOf.emplace(days[k].date, int64_t(k));
    std::unordered_map<CPersonAttendanceInfo*, std::vector<int64_t>> punches;
    const bool whole = WalkAccessRecords(
        access.data(), access.size(), [this] { return !Stopped(); },
        [&](const DEVICE_LOG_UNIT& record) {
            // A punch becomes seconds from the first day's midnight: 08:30 on the day with index 2
            // is 2 * 86400 + 30600 = 203400. Records after today, outside the days or with a
            // negative time of day are dropped before the slower search for the person.
            const auto day = dayOf.find(record.date);
            const int at = kdx::attendance::SecondsOfDay(record.time);
            if (record.date > today || day == dayOf.end() || at < 0) return;
            if (CPersonAttendanceInfo* p = MatchAccessRecord(record, selected))
                punches[p].push_back(day->second * kdx::attendance::kDaySeconds + at);
        });
    // Punches are matched only after the whole reply was read, so a stopped run judges nobody on
    // part of the punches.
    if (!whole) return false;
    for (CPersonAttendanceInfo* p : selected) MatchDayPunches(*p, std::move(punches[p]), today);
    return true;
}

// The access reply is read once for all persons, so each of them must have days and frames before
// ApplyPunches starts. A stopped run returns 0 without posting position 100.
int CPersonAttendance::Evaluate(const std::vector<CPersonAttendanceInfo*>& selected) {
    Post(WM_REPORT_PROGRESS_RANGE, 200);
    Post(WM_REPORT_PROGRESS_POS, 5);
    for (CPersonAttendanceInfo* p : selected) MakeDays(*p);
    Post(WM_REPORT_PROGRESS_POS, 10);
    for (CPersonAttendanceInfo* p : selected) ApplySupplementsAndLeave(*p);
    Post(WM_REPORT_PROGRESS_POS, 40);
    for (CPersonAttendanceInfo* p : selected) {
        if (Stopped()) return 0;
        ApplyTimeFrames(*p);
    }
    Post(WM_REPORT_PROGRESS_POS, 70);
    if (!ApplyPunches(selected)) return 0;
    Post(WM_REPORT_PROGRESS_POS, 100);
    return 1;
}
