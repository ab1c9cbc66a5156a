/*
 * Turns evaluated day records into the figures of four attendance reports. Each Compute function
 * walks the selected persons and visits their days through ForPeriodDays. The summary and full
 * attendance split a duty day into a check-in half and a check-out half, which Weigh sizes or
 * excuses from the day's leave. DayLeaveSpan decides whether leave counts, so it must return true
 * before RawSpan or the category is used.
 */
#include "manager/attendance/ReportComputations.h"

#include <algorithm>

namespace {

// Splits the packed digits: 83015 is 8 * 3600 + 30 * 60 + 15 = 30615 seconds.
int Seconds(int32_t hhmmss) { return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100; }
// From one hhmmss to another; 0 when the end is not after the start.
int Duration(int32_t from, int32_t to) { return to > from ? Seconds(to) - Seconds(from) : 0; }

const LEAVE_CATEGORY_UNIT* FindCategory(const CPersonAttendance& e, int32_t id) {
    // The second bound keeps the index below kMaxAttendCategories even if categoryCount is larger.
    for (int i = 0; i < e.categoryCount && i < kMaxAttendCategories; ++i)
        if (e.categories[size_t(i)].id == id) return &e.categories[size_t(i)];
    return nullptr;
}

// What each half of a duty day is worth and whether leave excuses it. Without leave the halves
// count 0.5 each, whatever their lengths.
struct Halves {
    float w1 = 0.5f, w2 = 0.5f;
    bool firstExcused = false, secondExcused = false;
};

// The weights of a duty day whose leave (span) excuses what it covers.
Halves Weigh(const TIMEFRAME_UNIT& f, const LeaveSpan* leave, int rawStart, int rawEnd) {
    // With leave, a half that is not excused weighs its share of the frame's time. For halves of
    // 90000 to 120000 and 130000 to 180000, d1 is 10800 and d2 is 18000. Leave from 130000 to the
    // end excuses the second half and leaves w1 = 10800 / 28800 = 0.375. An excused half keeps
    // 0.5, which callers skip.
    Halves h;
    if (leave == nullptr) return h;
    const int d1 = Duration(f.checkin, f.endcheckin), d2 = Duration(f.startcheckout, f.checkout);
    const float total = float(d1 + d2);
    // A frame whose halves both have no length weighs nothing rather than dividing by zero.
    const float w1 = total > 0 ? float(d1) / total : 0.0f, w2 = total > 0 ? float(d2) / total : 0.0f;
    if (rawStart <= f.checkin)
        h.firstExcused = true;
    else
        h.w1 = w1;
    if (rawEnd >= f.checkout)
        h.secondExcused = true;
    else
        h.w2 = w2;
    return h;
}

// The unclipped span of the day's leave.
void RawSpan(const CDateAttendanceInfo& day, int* s, int* e) {
    const LEAVE_RECORD_UNIT& l = *day.leave;
    *s = uint32_t(l.sdate) == day.date ? l.stime : 0;
    *e = uint32_t(l.edate) == day.date ? l.etime : 235959;
}

// Must stay the same sum that Weigh divides by, so that leave fractions and half weights add up to
// one day.
float Total(const TIMEFRAME_UNIT& f) {
    return float(Duration(f.checkin, f.endcheckin) + Duration(f.startcheckout, f.checkout));
}

}  // namespace

// When this returns false, out is left untouched, so callers read the span only after true.
bool DayLeaveSpan(const CPersonAttendance& e, const CDateAttendanceInfo& day, LeaveSpan* out) {
    if (day.leave == nullptr || FindCategory(e, day.leave->leavecategroyid) == nullptr) return false;
    int s, en;
    RawSpan(day, &s, &en);
    // A day without a time frame keeps the unclipped span and 0 seconds.
    out->start = s, out->end = en, out->seconds = 0;
    if (const TIMEFRAME_UNIT* f = day.timeFrame) {
        out->start = std::max(s, f->checkin);
        out->end = std::min(en, f->checkout);
        // Leave is measured in each half separately, so the break between them is not counted.
        // With halves 90000 to 120000 and 130000 to 180000, leave from 110000 to 150000 gives 3600
        // + 7200 = 10800 seconds. A half the leave misses gives 0, because Duration returns 0 for
        // a reversed pair.
        out->seconds = Duration(out->start, std::min(out->end, f->endcheckin)) +
                       Duration(std::max(f->startcheckout, out->start), out->end);
    }
    return true;
}

std::vector<AttendanceSummary> ComputeSummary(const CPersonAttendance& e) {
    std::vector<AttendanceSummary> out;
    for (const CPersonAttendanceInfo* p : e.selectedPersons) {
        AttendanceSummary s;
        s.person = p;
        // Each loaded category gets an entry up front, so one without leave shows as 0 instead of
        // being absent from the map.
        for (int i = 0; i < e.categoryCount && i < kMaxAttendCategories; ++i) s.leave[e.categories[size_t(i)].id] = 0;
        ForPeriodDays(e, *p, [&](const CDateAttendanceInfo& day) {
            if (day.timeFrame == nullptr) return;
            const TIMEFRAME_UNIT& f = *day.timeFrame;
            s.planned += 1;
            LeaveSpan span;
            const bool onLeave = DayLeaveSpan(e, day, &span);
            int rawStart = 0, rawEnd = 0;
            if (onLeave) {
                RawSpan(day, &rawStart, &rawEnd);
                const LEAVE_CATEGORY_UNIT* c = FindCategory(e, day.leave->leavecategroyid);
                const float total = Total(f);
                // Leave of 10800 seconds in a frame of 28800 adds 3 hours for unit type 0 and
                // 0.375 day otherwise.
                s.leave[c->id] +=
                    c->unittype == 0 ? float(span.seconds) / 3600.0f : (total > 0 ? float(span.seconds) / total : 0.0f);
            }
            const Halves h = Weigh(f, onLeave ? &span : nullptr, rawStart, rawEnd);
            // An excused half adds to neither actual nor absent and cannot count as late or
            // missed; its time appears only under leave.
            if (!h.firstExcused) {
                if (day.checkIn != -1) {
                    s.actual += h.w1;
                    if (day.checkInStatus == kAttendLate) ++s.timesLate, s.lateMinutes += day.lateMinutes;
                } else if (day.checkInStatus == kAttendSupplemented) {
                    s.actual += h.w1;
                } else {
                    ++s.missedCheckIns, s.absent += h.w1;
                }
            }
            if (!h.secondExcused) {
                if (day.checkOut != -1) {
                    s.actual += h.w2;
                    if (day.checkOutStatus == kAttendEarly)
                        ++s.timesEarly;
                    else
                        s.delayedMinutes += day.delayedMinutes;
                } else if (day.checkOutStatus == kAttendSupplemented) {
                    s.actual += h.w2;
                } else {
                    ++s.missedCheckOuts, s.absent += h.w2;
                }
            }
        });
        out.push_back(std::move(s));
    }
    return out;
}

void AppendLate(const CPersonAttendance& e, const CPersonAttendanceInfo& p, int mode, int dayLimit, int cumulativeLimit,
                std::vector<LateEntry>* out) {
    // Collects the whole period for cumulative mode; its date stays 0 because it belongs to no
    // single day.
    LateEntry sum{&p, 0, 0, 0};
    ForPeriodDays(e, p, [&](const CDateAttendanceInfo& day) {
        if (day.checkIn == -1 || day.checkInStatus != kAttendLate) return;
        if (mode == 0) {
            if (day.lateMinutes >= dayLimit) out->push_back(LateEntry{&p, day.date, 0, day.lateMinutes});
        } else if (day.timeFrame != nullptr) {
            ++sum.times, sum.minutes += day.lateMinutes;
        }
    });
    // The comparison includes the limit itself. A limit of 0 would also list persons who were
    // never late, which ParseLimit's minimum of 1 rules out.
    if (mode != 0 && sum.minutes >= cumulativeLimit) out->push_back(sum);
}

std::vector<LateEntry> ComputeLate(const CPersonAttendance& e, int mode, int dayLimit, int cumulativeLimit) {
    std::vector<LateEntry> out;
    for (const CPersonAttendanceInfo* p : e.selectedPersons) AppendLate(e, *p, mode, dayLimit, cumulativeLimit, &out);
    return out;
}

// Compares the duty days planned with the halves attended plus credit for leave. A missed half
// adds nothing, so the total falls short; a single late or early mark also disqualifies the
// person.
std::vector<const CPersonAttendanceInfo*> ComputeFullAttendance(const CPersonAttendance& e) {
    std::vector<const CPersonAttendanceInfo*> out;
    for (const CPersonAttendanceInfo* p : e.selectedPersons) {
        float planned = 0, attended = 0, credit = 0;
        int late = 0, early = 0;
        ForPeriodDays(e, *p, [&](const CDateAttendanceInfo& day) {
            if (day.timeFrame == nullptr) return;
            const TIMEFRAME_UNIT& f = *day.timeFrame;
            planned += 1;
            LeaveSpan span;
            bool excusing = DayLeaveSpan(e, day, &span);
            // Only categories whose rounding field is 1 excuse here. Under other leave the day is
            // weighed as if there were none, so both halves must be attended.
            if (excusing) excusing = FindCategory(e, day.leave->leavecategroyid)->rounding == 1;
            int rawStart = 0, rawEnd = 0;
            if (excusing) {
                RawSpan(day, &rawStart, &rawEnd);
                const float total = Total(f);
                credit += total > 0 ? float(span.seconds) / total : 0.0f;
            }
            const Halves h = Weigh(f, excusing ? &span : nullptr, rawStart, rawEnd);
            if (!h.firstExcused) {
                if (day.checkIn != -1) {
                    attended += h.w1;
                    if (day.checkInStatus == kAttendLate) ++late;
                } else if (day.checkInStatus == kAttendSupplemented) {
                    attended += h.w1;
                }
            }
            if (!h.secondExcused) {
                if (day.checkOut != -1) {
                    attended += h.w2;
                    if (day.checkOutStatus == kAttendEarly) ++early;
                } else if (day.checkOutStatus == kAttendSupplemented) {
                    attended += h.w2;
                }
            }
        });
        // The 0.001 absorbs rounding in the float sums, where fractions such as 0.375 + 0.625 must
        // reach a whole day. Requiring planned > 0 keeps out persons without a duty day.
        if (planned > 0 && attended + credit + 0.001f >= planned && late == 0 && early == 0) out.push_back(p);
    }
    return out;
}

// Days without a time frame earn weekend or holiday minutes, and only where an overtime record
// covers them. Duty days earn weekday minutes from the delay after check-out, with no record
// needed.
std::vector<OvertimeEntry> ComputeOvertime(const CPersonAttendance& e) {
    std::vector<OvertimeEntry> out;
    for (const CPersonAttendanceInfo* p : e.selectedPersons) {
        OvertimeEntry o;
        o.person = p;
        std::vector<const OVERTIME_RECORD_UNIT*> mine;
        for (const OVERTIME_RECORD_UNIT* r : e.periodOvertime) {
            if (uint32_t(r->personid) != p->id) continue;
            mine.push_back(r);
            // These count records, not days: a record spanning two days counts once, while its
            // minutes are added for each day worked.
            if (r->type == 0) ++o.weekendCount;
            if (r->type == 1) ++o.holidayCount;
        }
        int weekday = 0;
        ForPeriodDays(e, *p, [&](const CDateAttendanceInfo& day) {
            if (day.timeFrame == nullptr) {
                for (const OVERTIME_RECORD_UNIT* r : mine) {
                    if (uint32_t(r->sdate) > day.date || day.date > uint32_t(r->edate)) continue;
                    // Without both times no record can yield minutes for this day, so the search
                    // ends.
                    if (day.checkIn == -1 || day.checkOut == -1) break;
                    // Seconds are ignored: 85930 to 180010 gives (18 - 8) * 60 + (0 - 59) = 541
                    // minutes.
                    const int minutes = (day.checkOut / 10000 - day.checkIn / 10000) * 60 +
                                        (day.checkOut / 100 % 100 - day.checkIn / 100 % 100);
                    if (r->type == 0) o.weekendMinutes += minutes;
                    if (r->type == 1) o.holidayMinutes += minutes;
                }
                return;
            }
            LeaveSpan span;
            if (DayLeaveSpan(e, day, &span)) {
                int s, en;
                RawSpan(day, &s, &en);
                // Leave that reaches the end of the frame cancels the day's delay; leave that ends
                // earlier does not.
                if (en >= day.timeFrame->checkout) return;
            }
            if (day.checkOut != -1 && day.checkOutStatus != kAttendEarly) weekday += day.delayedMinutes;
        });
        // The clamp is applied to the period's sum, so a negative day first reduces the positive
        // ones.
        o.weekdayMinutes = weekday < 0 ? 0 : weekday;
        out.push_back(o);
    }
    return out;
}
