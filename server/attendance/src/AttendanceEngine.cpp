// The attendance engine: calendar, day records, punches and evaluation.
//
// Sections: calendar / records / persons and groups / access records /
//           time frames / building the days / punches / evaluation
#include "server/attendance/AttendanceEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/attendance/PunchRules.h"

namespace {

// Times within a frame are seconds from the day's midnight; a value of kDay or more lies on the
// following day.
constexpr int kDay = kdx::attendance::kDaySeconds;

// ---- calendar ----------------------------------------------------------------------------------
// Day numbers after H. Hinnant's civil-date algorithms: exact for every year,
// no loop over years or months.

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day is its last day and January and February
    // belong to the year before. For 2024-02-29 this gives y = 2023, doy = 337 + 28 = 365, doe =
    // 8765 and the day number 730485 + 8765 - 719468 = 19782.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01, which gets number 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil; the two must keep the same era length, offset and March start.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. For doe = 1460, the leap day
    // that ends the fourth year, 1460 - 1 = 1459 gives year 3; without them the division would
    // already give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the year back into a month from March: doy 31 gives (155 + 2) / 153 = 1,
    // April, and the next line gives day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool ValidDate(int year, int month, int day) {
    // The month is tested before the day count is asked for, because GetDaysByYearAndMonth answers
    // 30 for a month that doesn't exist.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= ZBDateTime::GetDaysByYearAndMonth(year, month);
}

bool DayNumberOfValue(const ZBDateTime& v, int64_t* n) {
    // On false *n is left as it was, so a caller must test the result or set a start value.
    if (!ValidDate(v.year, v.month, v.day)) return false;
    *n = DaysFromCivil(v.year, v.month, v.day);
    return true;
}

// Replaces the date only; hour, minute and second stay.
void SetFromDayNumber(ZBDateTime* v, int64_t n) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(n, &y, &m, &d);
    if (y < 1 || y > 9999) return;  // outside the calendar the value keeps its date
    v->year = uint16_t(y), v->month = uint16_t(m), v->day = uint16_t(d);
}

// hhmmss as seconds without a check (what the original duration arithmetic did).
int RawSeconds(uint32_t hhmmss) {
    // 90530 gives 32400 + 300 + 30 = 32730. Digits out of range are simply added up: 126100 counts
    // as 13:01, so callers that need a time within the day clamp the result.
    return int(hhmmss / 10000) * 3600 + int(hhmmss / 100 % 100) * 60 + int(hhmmss % 100);
}

using kdx::attendance::HhmmssOf;

// A span that is empty or runs backwards counts 0. EvaluateDayLeave relies on this when a leave
// misses one half of the work.
int Duration(int from, int to) { return to > from ? to - from : 0; }

}  // namespace

int ZBDateTime::GetDaysByYearAndMonth(int year, int month) {
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    // Century years are leap years only when 400 divides them: 1900 has 28 days, 2000 has 29.
    case 2: return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default: return 30;
    }
}

int ZBDateTime::GetDayOfWeekByDate(int year, int month, int day) {
    // 0 is also Sunday's number, so the result alone doesn't tell a bad date from a Sunday.
    if (!ValidDate(year, month, day)) return 0;
    const int64_t n = DaysFromCivil(year, unsigned(month), unsigned(day));
    // Sunday is 0. The added 7 keeps days before 1970 positive: n = -1 gives (-1 + 7 + 4) % 7 = 3,
    // Wednesday.
    return int(((n % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

int ZBDateTime::GetDates(const ZBDateTime* from, const ZBDateTime* to, ZBDateTime* out, int max) {
    int64_t a, b;
    // Both ends count, so the period must have at most max days: with max 3, the 1st to the 3rd
    // passes and the 1st to the 4th gives 0. Nothing is written then, not even a part.
    if (!from || !to || !DayNumberOfValue(*from, &a) || !DayNumberOfValue(*to, &b) || b < a || b - a >= max) return 0;
    for (int64_t n = a; n <= b; ++n) {
        ZBDateTime d;
        SetFromDayNumber(&d, n);
        out[n - a] = d;
    }
    return int(b - a + 1);
}

int ZBDateTime::GetDuration(uint32_t from, uint32_t to) { return Duration(RawSeconds(from), RawSeconds(to)); }

void ZBDateTime::OffDate(int days) {
    int64_t n;
    // A value that is no valid date stays unchanged; negative days move back.
    if (DayNumberOfValue(*this, &n)) SetFromDayNumber(this, n + days);
}

ZBDateTime ZBDateTime::FromNumbers(uint32_t date, uint32_t time) {
    ZBDateTime v;
    // Plain digit splitting, 20240315 to 2024, 3 and 15, without a check. An impossible date is
    // caught later by DayNumberOfValue.
    v.year = uint16_t(date / 10000), v.month = uint16_t(date / 100 % 100), v.day = uint16_t(date % 100);
    v.hour = uint16_t(time / 10000), v.minute = uint16_t(time / 100 % 100), v.second = uint16_t(time % 100);
    return v;
}

int CountDaysBetween(const ZBDateTime* start, const ZBDateTime* end) {
    int64_t a, b;
    if (!start || !end || !DayNumberOfValue(*start, &a) || !DayNumberOfValue(*end, &b) || b < a) return 0;
    // Both ends count: the same date twice gives 1.
    return int(std::min<int64_t>(b - a + 1, INT32_MAX));
}

bool DayNumberOf(uint32_t date, int64_t* dayNumber) {
    return DayNumberOfValue(ZBDateTime::FromNumbers(date), dayNumber);
}

// Unlike RawSeconds, this may answer a negative number for a time it doesn't accept; ResolveDays
// drops such punches.
int SecondsOfDay(uint32_t hhmmss) { return kdx::attendance::SecondsOfDay(hhmmss); }

// ---- records -------------------------------------------------------------------------------------

namespace {
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
    // The length is bounded by both arrays: the source need not end in a zero, and the target
    // keeps room for its own.
    const size_t n = strnlen(from, std::min(N - 1, M));
    std::memcpy(to, from, n);
    to[n] = '\0';
}
}  // namespace

// Fills the identity fields only; days stays empty until ResolveDays runs.
CPersonAttendanceInfo CPersonAttendanceInfo::FromPersonel(const PERSONEL_UNIT& p) {
    CPersonAttendanceInfo a;
    a.id = p.ID;
    a.virtualNumber = p.RoomNum;
    a.group = p.fdGroupID;
    CopyText(a.cardNumber, p.CardNum);
    CopyText(a.sipNumber, p.TelPhone);
    CopyText(a.name, p.PersonName);
    return a;
}

WORK_SHIFT_PATTERN MakeWorkShiftPattern(int32_t id, int32_t periodUnit, const std::string& name,
                                        const std::string& timeframeToDays) {
    WORK_SHIFT_PATTERN w;
    w.id = uint32_t(id);
    w.periodUnit = uint8_t(periodUnit);
    // A name that is too long is cut, and still ends in a zero.
    std::snprintf(w.name, sizeof w.name, "%s", name.c_str());
    size_t at = 0;
    // "1:62;2:64" gives the pairs {1, 62} and {2, 64}. The loop also visits an empty last part,
    // which is skipped like any other part that can't be read, and pairs beyond the array's size
    // are ignored.
    while (at <= timeframeToDays.size() && w.pairCount < std::size(w.pairs)) {
        size_t end = timeframeToDays.find(';', at);
        if (end == std::string::npos) end = timeframeToDays.size();
        const std::string part = timeframeToDays.substr(at, end - at);
        int frame = 0, mask = 0;
        if (std::sscanf(part.c_str(), "%d:%d", &frame, &mask) == 2)
            w.pairs[w.pairCount++] = {uint32_t(frame), uint32_t(mask)};
        at = end + 1;
    }
    return w;
}

// ---- persons and groups -------------------------------------------------------------------------

int IsSubGroupOf(uint32_t group, uint32_t ancestor, const PERSON_GROUP_UNIT* groups, int count) {
    // Each step moves to a parent; more steps than groups means a cycle.
    for (int steps = 0; steps <= count; ++steps) {
        // Walks up from group: with 3 under 2 and 2 under 1, asking for 3 and 1 finds parent 2,
        // then parent 1, and answers 1. A group is not taken as its own subgroup here, so
        // SelectPersons compares for equality first.
        const PERSON_GROUP_UNIT* g = nullptr;
        for (int i = 0; i < count && !g; ++i)
            if (uint32_t(groups[i].id) == group) g = &groups[i];
        // An unknown group and one at the top both end the walk. An ancestor of 0 therefore never
        // matches.
        if (!g || g->parentid == 0) return 0;
        if (uint32_t(g->parentid) == ancestor) return 1;
        group = uint32_t(g->parentid);
    }
    return 0;
}

void SelectPersons(AttendanceInputs& in, uint32_t staffGroup) {
    // selected holds pointers into in.persons, so that vector must not grow or be reordered
    // afterwards. Positions in selected are the person numbers used by the matcher and the
    // punches, so this has to run before both.
    in.selected.clear();
    for (CPersonAttendanceInfo& p : in.persons) {
        // Staff group 0 means every person who has a group; persons with group 0 are left out. Any
        // other value takes that group and all groups below it.
        const bool chosen = staffGroup == 0
                                ? p.group > 0
                                : p.group == staffGroup ||
                                      IsSubGroupOf(p.group, staffGroup, in.groups.data(), int(in.groups.size())) == 1;
        if (chosen) in.selected.push_back(&p);
    }
}

// ---- access records -----------------------------------------------------------------------------

namespace {
std::string CardKey(const char* card, size_t size) {
    // Leading zeros don't count, so a record's "0000100001" finds the person stored with "100001".
    // A card of zeros only gives an empty key.
    size_t n = strnlen(card, size), at = 0;
    while (at < n && card[at] == '0') ++at;
    return std::string(card + at, n - at);
}

// The decimal number at the start of a text (blanks before it allowed); false
// when there is none or it does not fit 32 bits.
bool LeadingNumber(const char* text, size_t size, uint32_t* value) {
    size_t n = strnlen(text, size), at = 0;
    while (at < n && (text[at] == ' ' || text[at] == '\t')) ++at;
    uint64_t v = 0;
    size_t digits = 0;
    for (; at < n && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        // The limit is tested after each digit, so the 64-bit value itself can't overflow:
        // 4294967295 passes and 4294967296 is refused. Text after the digits is ignored.
        v = v * 10 + uint64_t(text[at] - '0');
        if (v > UINT32_MAX) return false;
    }
    *value = uint32_t(v);
    return digits > 0;
}

template <typename Key>
void KeepFirstOfEach(std::vector<std::pair<Key, uint32_t>>& v) {
    // The sort must be stable: of persons 3 and 7 with the same key, 3 stays in front and is the
    // one std::unique keeps. Lookup needs the sorted order as well.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    v.erase(std::unique(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), v.end());
}

template <typename Key>
int Lookup(const std::vector<std::pair<Key, uint32_t>>& v, const Key& key) {
    // A binary search, valid only on a list that went through KeepFirstOfEach.
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const auto& e, const Key& k) { return e.first < k; });
    return it != v.end() && it->first == key ? int(it->second) : -1;
}
}  // namespace

AccessRecordMatcher::AccessRecordMatcher(const AttendanceInputs& in) {
    // The positions are those in in.selected at this moment. After another SelectPersons a new
    // matcher is needed, or records would go to the wrong persons.
    for (uint32_t i = 0; i < in.selected.size(); ++i) {
        const CPersonAttendanceInfo& p = *in.selected[i];
        std::string card = CardKey(p.cardNumber, sizeof p.cardNumber);
        // A person without a card (or with zeros only) is no card holder.
        if (!card.empty()) cards_.emplace_back(std::move(card), i);
        // 0 is no virtual number: persons never given one hold it.
        if (p.virtualNumber != 0) virtualNumbers_.emplace_back(p.virtualNumber, i);
    }
    KeepFirstOfEach(cards_);
    KeepFirstOfEach(virtualNumbers_);
}

int AccessRecordMatcher::Match(const DEVICE_LOG_UNIT& r) const {
    // Type 3 is matched by the number at the start of its text, type 1 by its card; records of
    // other types belong to nobody.
    if (r.type == 3) {
        uint32_t number = 0;
        return LeadingNumber(r.text, sizeof r.text, &number) && number != 0 ? Lookup(virtualNumbers_, number) : -1;
    }
    if (r.type == 1) {
        const std::string card = CardKey(r.cardNum, sizeof r.cardNum);
        return card.empty() ? -1 : Lookup(cards_, card);
    }
    return -1;
}

void AccessRecordMatcher::Add(AttendanceInputs& in, const DEVICE_LOG_UNIT& r) const {
    const int person = Match(r);
    // in must be the inputs the matcher was built from. Dates and times are not checked here;
    // ResolveDays drops what lies outside the period or can't be read.
    if (person >= 0) in.access.push_back({uint32_t(person), r.date, r.time});
}

// ---- time frames --------------------------------------------------------------------------------

namespace {

using kdx::attendance::FrameTimes;
FrameTimes Normalise(const TIMEFRAME_UNIT& f) { return kdx::attendance::NormaliseFrame(f); }

// Of several frames with the same id the first is taken; null when there is none.
const TIMEFRAME_UNIT* FindFrame(const AttendanceInputs& in, uint32_t id) {
    for (const TIMEFRAME_UNIT& f : in.timeFrames)
        if (uint32_t(f.id) == id) return &f;
    return nullptr;
}

const WORK_SHIFT_PATTERN* FindShift(const AttendanceInputs& in, uint32_t id) {
    for (const WORK_SHIFT_PATTERN& s : in.shifts)
        if (s.id == id) return &s;
    return nullptr;
}

// ---- building the days --------------------------------------------------------------------------

// Record indexes per person id.
template <typename Rec, typename Id>
std::unordered_map<uint32_t, std::vector<const Rec*>> ByPerson(const std::vector<Rec>& records, Id id) {
    std::unordered_map<uint32_t, std::vector<const Rec*>> m;
    // The map points into records, so that vector must not change while the map is in use. A
    // person's records keep their order, on which "the first schedule decides" rests.
    for (const Rec& r : records) m[uint32_t(id(r))].push_back(&r);
    return m;
}

template <typename Rec>
const std::vector<const Rec*>& Of(const std::unordered_map<uint32_t, std::vector<const Rec*>>& m, uint32_t id) {
    // A shared empty list, so that a person without records can be given a reference that stays
    // valid.
    static const std::vector<const Rec*> none;
    auto it = m.find(id);
    return it == m.end() ? none : it->second;
}

void FrameOfDay(const AttendanceInputs& in, const std::vector<const PERSON_SCHEDULE_UNIT*>& schedules,
                CDateAttendanceInfo& day) {
    const ZBDateTime d = ZBDateTime::FromNumbers(day.date);
    for (const PERSON_SCHEDULE_UNIT* s : schedules) {
        // Dates are compared as yyyymmdd numbers, whose order is the calendar's; the first and the
        // last day both count.
        if (s->StartDate > day.date || s->EndDate < day.date) continue;
        if (const WORK_SHIFT_PATTERN* shift = FindShift(in, s->WorkShiftID)) {
            uint32_t bit = 0;
            // Bit 0 is Sunday, so a mask of 62 (2 + 4 + 8 + 16 + 32) means Monday to Friday: on
            // Monday 2024-03-04 the bit is 2, which 62 contains.
            if (shift->periodUnit == 0) bit = 1u << ZBDateTime::GetDayOfWeekByDate(d.year, d.month, d.day);
            // Bit 0 is the 1st of the month and bit 30 the 31st. Any other period unit leaves bit
            // at 0 and the day without a frame.
            if (shift->periodUnit == 1) bit = 1u << (d.day - 1);
            // There is no break: when several pairs cover the day, the last one whose frame exists
            // wins.
            for (unsigned i = 0; i < shift->pairCount && bit; ++i)
                if (shift->pairs[i].dayMask & bit)
                    if (const TIMEFRAME_UNIT* f = FindFrame(in, shift->pairs[i].timeFrameId)) day.timeFrame = f;
        }
        break;  // the first schedule of the date decides
    }
    // Special schedules carry no person check, so they hold for everyone and come after the shift
    // to override it. Time frame 0 makes the day free; an unknown frame leaves the shift's choice
    // standing.
    for (const SPECIAL_SCHEDULE_UNIT& sp : in.special) {
        if (uint32_t(sp.stime) > day.date || uint32_t(sp.etime) < day.date) continue;
        if (sp.timeframe == 0)
            day.timeFrame = nullptr;
        else if (const TIMEFRAME_UNIT* f = FindFrame(in, uint32_t(sp.timeframe)))
            day.timeFrame = f;
        break;
    }
}

// ---- punches ------------------------------------------------------------------------------------

void SetCheckIn(CDateAttendanceInfo& day, const FrameTimes& ft, int at) {
    // Needs day.timeFrame. A real punch replaces the supplemented status that ResolveDays may have
    // set before.
    day.checkIn = int32_t(HhmmssOf(at));
    const auto v = kdx::attendance::JudgeCheckIn(ft, int(day.timeFrame->delayallow), at);
    day.checkInStatus = v.late ? kAttendLate : kAttendNormal;
    day.lateTime = v.lateMinutes;
}

void SetCheckOut(CDateAttendanceInfo& day, const FrameTimes& ft, int at) {
    day.checkOut = int32_t(HhmmssOf(at));
    // A night shift's check-out comes as 24 hours plus the time, so at reaches kDay and the day is
    // marked as ending on the next date.
    day.nextDay = at >= kDay ? 1 : 0;
    const auto v = kdx::attendance::JudgeCheckOut(ft, int(day.timeFrame->earlyallow), at);
    day.checkOutStatus = v.early ? kAttendEarly : kAttendNormal;
    day.overtimeMinutes = v.overtimeMinutes;
}

// The punches of one person (seconds from the first day's midnight) against
// the person's days, by the rule the client shares.
void MatchPunches(CPersonAttendanceInfo& p, std::vector<int64_t> t, uint32_t today) {
    // Runs parallel to p.days, index for index; both loops and the shared matching depend on it.
    std::vector<kdx::attendance::PunchDay> days(p.days.size());
    for (size_t k = 0; k < p.days.size(); ++k) {
        const CDateAttendanceInfo& day = p.days[k];
        days[k].evaluated = day.date <= today;
        // A day without a frame stays evaluated, so it can still take punches, which the second
        // loop stores.
        if (!day.timeFrame || !days[k].evaluated) continue;
        days[k].frame = Normalise(*day.timeFrame);
        days[k].evaluated = days[k].frame.valid;  // a frame that cannot be read takes no punch
    }
    const std::vector<kdx::attendance::DayPunches> taken = kdx::attendance::MatchPunches(days, std::move(t));
    for (size_t k = 0; k < p.days.size(); ++k) {
        CDateAttendanceInfo& day = p.days[k];
        if (day.timeFrame) {
            if (!days[k].evaluated) continue;
            if (taken[k].in >= 0) SetCheckIn(day, days[k].frame, taken[k].in);
            if (taken[k].out >= 0) SetCheckOut(day, days[k].frame, taken[k].out);
        } else if (taken[k].in >= 0) {
            // Work on a free day: the times are kept without judging lateness or overtime.
            // OvertimeStatistics reads them when an overtime record covers the day.
            day.checkIn = int32_t(HhmmssOf(taken[k].in));
            day.checkOut = int32_t(HhmmssOf(taken[k].out));
            day.checkInStatus = day.checkOutStatus = kAttendNormal;
        }
    }
}

}  // namespace

void ResolveDays(AttendanceInputs& in) {
    // One day beyond the period is resolved too, so that the matching of a night shift on the last
    // day also sees the day it runs into.
    ZBDateTime last = in.end;
    last.OffDate(1);
    // Room for 366 days and the extra one. A longer period makes GetDates answer 0, and every
    // person is left without days.
    std::vector<ZBDateTime> dates(367);
    const int n = ZBDateTime::GetDates(&in.start, &last, dates.data(), int(dates.size()));
    int64_t first = 0;
    DayNumberOfValue(in.start, &first);

    const auto supplements = ByPerson(in.supplements, [](const SUPPLE_ATTEND_UNIT& r) { return r.personid; });
    const auto leave = ByPerson(in.leave, [](const LEAVE_RECORD_UNIT& r) { return r.personid; });
    const auto schedules = ByPerson(in.schedules, [](const PERSON_SCHEDULE_UNIT& r) { return r.PersonID; });
    const uint32_t periodStart = in.start.Date(), periodEnd = in.end.Date();

    // Index of a date among the days; -1 outside them.
    auto indexOf = [&](uint32_t date) -> int64_t {
        int64_t dn;
        return DayNumberOf(date, &dn) && dn >= first && dn - first < n ? dn - first : -1;
    };

    for (CPersonAttendanceInfo* p : in.selected) {
        // Starts from blank days, so a second run carries nothing over. Supplements, leave and
        // frames must all be set before the punches, which are judged against them.
        p->days.assign(size_t(n), CDateAttendanceInfo{});
        for (int k = 0; k < n; ++k) p->days[size_t(k)].date = dates[size_t(k)].Date();
        // The extra day is not counted: 1 to 31 March resolves 32 days and has a dayCount of 31.
        p->dayCount = n > 0 ? n - 1 : 0;

        for (const SUPPLE_ATTEND_UNIT* s : Of(supplements, p->id)) {
            // Only approved supplements inside the period count.
            if (s->approvalstate != 1 || uint32_t(s->date) < periodStart || uint32_t(s->date) > periodEnd) continue;
            const int64_t k = indexOf(uint32_t(s->date));
            if (k < 0 || k >= p->dayCount) continue;
            CDateAttendanceInfo& day = p->days[size_t(k)];
            // In supplement, bit 1 stands for the check-in and bit 2 for the check-out, so a day
            // can have both.
            if (s->supplestate == 1) day.checkInStatus = kAttendSupplemented, day.supplement |= 1;
            if (s->supplestate == 2) day.checkOutStatus = kAttendSupplemented, day.supplement |= 2;
        }
        for (const LEAVE_RECORD_UNIT* l : Of(leave, p->id)) {
            if (l->approvalstate != 1) continue;
            for (int k = 0; k < p->dayCount; ++k) {
                CDateAttendanceInfo& day = p->days[size_t(k)];
                // Where approved leaves overlap, the last one in the list holds the day. The
                // pointer leads into in.leave, which has to outlive the days.
                if (uint32_t(l->sdate) <= day.date && day.date <= uint32_t(l->edate)) day.leave = l;
            }
        }
        const auto& own = Of(schedules, p->id);
        for (CDateAttendanceInfo& day : p->days) {
            // The days are in date order, so all that follow lie ahead as well. They keep no
            // frame.
            if (day.date > in.today) break;
            FrameOfDay(in, own, day);
        }
    }

    // Punches, person by person, as seconds from the first day's midnight;
    // none after today (a report made mid-week must not take the punches of
    // a clock that ran ahead).
    std::vector<std::vector<int64_t>> punches(in.selected.size());
    for (const AccessPunch& a : in.access) {
        if (a.date > in.today) continue;
        const int64_t k = indexOf(a.date);
        const int s = SecondsOfDay(a.time);
        // A punch at 08:50:00 on the third day becomes 2 * 86400 + 31800 = 204600. One time line
        // over all days lets a punch after midnight be matched to the shift of the day before.
        if (a.person < punches.size() && k >= 0 && s >= 0) punches[a.person].push_back(k * kDay + s);
    }
    for (size_t i = 0; i < in.selected.size(); ++i) MatchPunches(*in.selected[i], std::move(punches[i]), in.today);
}

// ---- evaluation ---------------------------------------------------------------------------------

const LEAVE_CATEGORY_UNIT* FindLeaveCategory(const AttendanceInputs& in, int32_t id) {
    for (const LEAVE_CATEGORY_UNIT& c : in.categories)
        if (c.id == id) return &c;
    return nullptr;
}

const PERSON_GROUP_UNIT* FindGroup(const AttendanceInputs& in, uint32_t id) {
    for (const PERSON_GROUP_UNIT& g : in.groups)
        if (uint32_t(g.id) == id) return &g;
    return nullptr;
}

DayLeave EvaluateDayLeave(const AttendanceInputs& in, const CDateAttendanceInfo& day) {
    DayLeave r;
    const LEAVE_RECORD_UNIT* l = day.leave;
    if (!l) return r;
    r.category = FindLeaveCategory(in, l->leavecategroyid);
    // A leave whose category is unknown counts as no leave; callers test category for this.
    if (!r.category) return r;

    // The leave's span on this day; one that goes on past midnight runs on
    // past the day's end, so that a shift into the night is covered as well.
    int64_t dayNumber = 0, lastDay = 0;
    DayNumberOf(day.date, &dayNumber);
    const bool endsLater = uint32_t(l->edate) > day.date;
    const bool endsTomorrow = endsLater && DayNumberOf(uint32_t(l->edate), &lastDay) && lastDay == dayNumber + 1;
    // Leave from the 5th at 14:00 to the 6th at 12:00 gives 50400 to 86400 + 43200 = 129600 on the
    // 5th, and 0 to 43200 on the 6th. Clamping keeps a time such as 240000 within its day.
    r.from = uint32_t(l->sdate) == day.date ? std::clamp(RawSeconds(uint32_t(l->stime)), 0, kDay - 1) : 0;
    r.to = !endsLater     ? std::clamp(RawSeconds(uint32_t(l->etime)), 0, kDay - 1)
           : endsTomorrow ? kDay + std::clamp(RawSeconds(uint32_t(l->etime)), 0, kDay - 1)
                          : 2 * kDay;
    // Shown without a frame: a day before the leave's last ends at 23:59:59.
    r.clampedFrom = r.from, r.clampedTo = std::min(r.to, kDay - 1);
    if (!day.timeFrame) return r;
    const FrameTimes ft = Normalise(*day.timeFrame);
    if (!ft.valid) return r;

    // The work is two halves, in to endIn and startOut to out; the break between them counts for
    // neither.
    const int a = ft.in, b = ft.endIn, c = ft.startOut, d = ft.out;
    r.clampedFrom = std::max(r.from, a);
    r.clampedTo = std::min(r.to, d);
    // With halves of 09:00 to 12:00 and 13:00 to 18:00, leave from 11:00 to 15:00 overlaps one
    // hour and two hours, 10800 seconds, and covers neither half.
    r.overlapSeconds =
        Duration(r.clampedFrom, std::min(b, r.clampedTo)) + Duration(std::max(c, r.clampedFrom), r.clampedTo);
    const int work = Duration(a, b) + Duration(c, d);
    // A half is covered by leave that reaches into the work from before its
    // start (or on past its end), not by leave that lies wholly outside it.
    r.checkInCovered = r.from <= a && r.to > a;
    r.checkOutCovered = r.to >= d && r.from < d;
    // The weights are each half's part of the work: three and five hours give 0.375 and 0.625,
    // which add up to one day.
    if (work > 0) {
        r.dayShare = r.overlapSeconds / work;
        r.checkInWeight = double(Duration(a, b)) / work;
        r.checkOutWeight = double(Duration(c, d)) / work;
    } else {
        // A frame without working time: the day counts whole or not at all.
        r.dayShare = r.checkInCovered && r.checkOutCovered ? 1.0 : 0.0;
    }
    return r;
}

namespace {
// The days of the period up to today.
template <typename Fn>
void ForPeriodDays(const AttendanceInputs& in, const CPersonAttendanceInfo& p, Fn fn) {
    // Stops at dayCount, so the extra day that ResolveDays adds never enters a total.
    for (int k = 0; k < p.dayCount && size_t(k) < p.days.size(); ++k) {
        const CDateAttendanceInfo& day = p.days[size_t(k)];
        // Days still to come must not count as planned or absent.
        if (day.date > in.today) break;
        fn(day);
    }
}
}  // namespace

SummaryTotals Summarise(const AttendanceInputs& in, const CPersonAttendanceInfo& p) {
    SummaryTotals s;
    s.leaveByCategory.assign(in.categories.size(), 0.0);
    ForPeriodDays(in, p, [&](const CDateAttendanceInfo& day) {
        if (!day.timeFrame) return;
        s.planned += 1;
        const DayLeave l = EvaluateDayLeave(in, day);
        if (l.category) {
            // leaveByCategory runs parallel to in.categories, and category points into that
            // vector, so the difference is its index.
            const size_t at = size_t(l.category - in.categories.data());
            // Categories of unit type 0 add up hours, the others days.
            s.leaveByCategory[at] += l.category->unittype == 0 ? l.overlapSeconds / 3600 : l.dayShare;
        }
        // A half covered by leave counts as neither present, absent nor missed. Otherwise a punch
        // comes first, then a supplement. Someone who checks in but not out on a day of three and
        // five hours gets 0.375 actual, 0.625 absent and one missed check-out.
        if (!l.checkInCovered) {
            if (day.checkIn >= 0) {
                s.actual += l.checkInWeight;
                if (day.checkInStatus == kAttendLate) ++s.lateCount, s.lateTime += day.lateTime;
            } else if (day.checkInStatus == kAttendSupplemented) {
                s.actual += l.checkInWeight;
            } else {
                ++s.missedCheckIns;
                s.absent += l.checkInWeight;
            }
        }
        if (!l.checkOutCovered) {
            if (day.checkOut >= 0) {
                s.actual += l.checkOutWeight;
                // Leaving early rules out overtime for that day.
                if (day.checkOutStatus == kAttendEarly)
                    ++s.earlyCount;
                else
                    s.overtime += day.overtimeMinutes;
            } else if (day.checkOutStatus == kAttendSupplemented) {
                s.actual += l.checkOutWeight;
            } else {
                ++s.missedCheckOuts;
                s.absent += l.checkOutWeight;
            }
        }
    });
    return s;
}

bool HasFullAttendance(const AttendanceInputs& in, const CPersonAttendanceInfo& p) {
    double planned = 0, present = 0, credit = 0;
    int late = 0, early = 0;
    ForPeriodDays(in, p, [&](const CDateAttendanceInfo& day) {
        if (!day.timeFrame) return;
        planned += 1;
        DayLeave l = EvaluateDayLeave(in, day);
        if (!l.category || l.category->rounding != 1) l = DayLeave{};  // other leave excuses nothing here
        // The leave's share stands in for the attendance it replaces; the covered half is not
        // added to present as well.
        credit += l.dayShare;
        if (!l.checkInCovered) {
            if (day.checkIn >= 0 || day.checkInStatus == kAttendSupplemented) present += l.checkInWeight;
            if (day.checkIn >= 0 && day.checkInStatus == kAttendLate) ++late;
        }
        if (!l.checkOutCovered) {
            if (day.checkOut >= 0 || day.checkOutStatus == kAttendSupplemented) present += l.checkOutWeight;
            if (day.checkOut >= 0 && day.checkOutStatus == kAttendEarly) ++early;
        }
    });
    // The 0.001 absorbs rounding in the summed weights. A person with no planned day doesn't have
    // full attendance.
    return planned > 0 && planned <= credit + 0.001 + present && late == 0 && early == 0;
}

OvertimeTotals OvertimeStatistics(const AttendanceInputs& in, const CPersonAttendanceInfo& p) {
    OvertimeTotals o;
    std::vector<const OVERTIME_RECORD_UNIT*> own;
    for (const OVERTIME_RECORD_UNIT* r : in.periodOvertime)
        if (uint32_t(r->personid) == p.id) {
            own.push_back(r);
            // The counts go by record, whether or not the person punched on those dates; the
            // minutes below need both punches.
            if (r->type == 0) ++o.weekendCount;
            if (r->type == 1) ++o.holidayCount;
        }
    ForPeriodDays(in, p, [&](const CDateAttendanceInfo& day) {
        if (!day.timeFrame) {
            for (const OVERTIME_RECORD_UNIT* r : own) {
                if (uint32_t(r->sdate) > day.date || uint32_t(r->edate) < day.date) continue;
                // Without both punches no record can give minutes for this day, so the search
                // ends.
                if (day.checkIn < 0 || day.checkOut < 0) break;
                // Works on the hhmmss digits and ignores seconds: 90500 to 121000 gives 3 * 60 - 5
                // + 10 = 185 minutes.
                const int minutes = (day.checkOut / 10000 - day.checkIn / 10000) * 60 - day.checkIn / 100 % 100 +
                                    day.checkOut / 100 % 100;
                if (r->type == 0) o.weekendMinutes += minutes;
                if (r->type == 1) o.holidayMinutes += minutes;
            }
            return;
        }
        const DayLeave l = EvaluateDayLeave(in, day);
        const FrameTimes ft = Normalise(*day.timeFrame);
        if (l.category && ft.valid && l.to >= ft.out) return;  // leave to the end of work: no overtime
        if (day.checkOut >= 0 && day.checkOutStatus != kAttendEarly) o.weekdayMinutes += day.overtimeMinutes;
    });
    // The floor applies to the period's sum, not to each day.
    o.weekdayMinutes = std::max(o.weekdayMinutes, 0);
    return o;
}

bool IsLateDay(const AttendanceInputs& in, const CDateAttendanceInfo& day, int threshold) {
    // The threshold is in minutes and inclusive: with 10, a day 10 minutes late is listed and one
    // of 9 is not.
    return day.date <= in.today && day.checkIn >= 0 && day.checkInStatus == kAttendLate && day.lateTime >= threshold;
}
