/*
 * Validates what the attendance and door schedule editors collect and converts it to and from
 * stored records and display texts. A dialog fills an input, runs the matching check and builds
 * the record only if the returned EditorCheck has not failed; the builders do not repeat the
 * checks. Each check stops at its first failure, so the order of its tests decides which message
 * the user sees. No state is kept between calls. Day counts go through DayNumber, because yyyymmdd
 * values can be compared but not subtracted.
 */
#include "manager/schedules/ScheduleRules.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "manager/shell/ClientHelpers.h"

namespace attendance {

namespace {

// Seconds of the day of an hhmmss value; the editors compare times as
// date-time values on one fixed day, so this order is theirs.
int Seconds(int32_t hhmmss) {
    // The mask drops the next-day flag and anything above it, leaving the plain hhmmss digits:
    // 83000 gives 8 * 3600 + 30 * 60 = 30600.
    const int32_t t = hhmmss & (kNextDayFlag - 1);
    return (t / 10000) * 3600 + (t / 100 % 100) * 60 + t % 100;
}
bool Earlier(int32_t a, int32_t b) { return Seconds(a) < Seconds(b); }

// Digits only, 0 to 1440; empty counts as 0.
bool MinutesValid(const std::string& text, uint16_t* value) {
    // Four characters cap v at 9999, so the sum cannot overflow; it also refuses "00005", although
    // its value is in range.
    if (text.size() > 4) return false;
    int v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v > 1440) return false;
    // Written only on success, so a caller's value survives a refused text.
    if (value) *value = static_cast<uint16_t>(v);
    return true;
}

EditorCheck Fail(int textId, int control) { return FailedCheck(textId, control); }

}  // namespace

EditorCheck FailedCheck(int textId, int control, bool publicText) {
    EditorCheck c;
    c.textId = textId;
    c.control = control;
    c.publicText = publicText;
    return c;
}

EditorCheck TooLongCheck(int labelTextId, int maxLength, int control) {
    EditorCheck c;
    c.labelTextId = labelTextId;
    c.maxLength = maxLength;
    c.control = control;
    return c;
}

bool SameRecordName(const char* field, size_t size, const std::string& name) {
    // strnlen stops at the field's end, so a name that fills the field without a closing zero is
    // still compared within bounds.
    const size_t n = strnlen(field, size);
    return n == name.size() && std::memcmp(field, name.data(), n) == 0;
}

EditorCheck TooLongLabelledBy(int labelControl, int maxLength, int control) {
    EditorCheck c;
    c.labelControl = labelControl;
    c.maxLength = maxLength;
    c.control = control;
    return c;
}

void CopyRecordText(char* field, size_t size, const std::string& text) {
    // size must be at least 1. Zeroing the whole field first supplies the closing zero and leaves
    // no old bytes behind a shorter text.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// ---- time frames ------------------------------------------------------------------------------

std::string TrimText(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    // The last search cannot fail here, since at least one character other than white space was
    // found.
    return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

EditorCheck CheckTimeFrame(const TimeFrameInput& in, const TIMEFRAME_UNIT* list, int count, int editedId) {
    if (in.name.empty()) return Fail(145, kTfName);
    if (in.name.size() > 63) return TooLongLabelledBy(kTfNameLabel, 63, kTfName);
    // The edited record is skipped so that it may keep its own name; when adding, editedId 0
    // matches no record with a non-zero id.
    for (int i = 0; i < count; ++i)
        if (list[i].id != editedId && SameRecordName(list[i].name, in.name)) return Fail(513, kTfName);
    // The five times must rise strictly, so two equal neighbours are refused as well.
    if (!Earlier(in.startcheckin, in.checkin)) return Fail(478, kTfStartCheckIn);
    if (!Earlier(in.checkin, in.endcheckin)) return Fail(479, kTfEndCheckIn);
    if (!Earlier(in.endcheckin, in.startcheckout)) return Fail(482, kTfEndCheckIn);
    if (!Earlier(in.startcheckout, in.checkout)) return Fail(480, kTfStartCheckOut);
    // With nextDay set, endcheckout lies on the following day and must come before startcheckin,
    // which keeps the whole frame under 24 hours. A start of 60000 with an end of 20000 passes; a
    // start of 0 leaves no valid end.
    if (in.nextDay) {
        if (!Earlier(in.endcheckout, in.startcheckin)) return Fail(706, kTfEndCheckOut);
    } else if (!Earlier(in.checkout, in.endcheckout)) {
        return Fail(481, kTfEndCheckOut);
    }
    // One prepared failure serves both minute fields; only the control and its label are switched
    // before the second test.
    EditorCheck minutes = FailedCheck(kRangeTextId, kTfEarlyMinutes, true);
    minutes.labelControl = kTfEarlyMinutesLabel;
    minutes.arg1 = L"0";
    minutes.arg2 = L"1440";
    if (!MinutesValid(in.earlyMinutes, nullptr)) return minutes;
    minutes.control = kTfLateMinutes;
    minutes.labelControl = kTfLateMinutesLabel;
    if (!MinutesValid(in.lateMinutes, nullptr)) return minutes;
    return {};
}

TIMEFRAME_UNIT ToTimeFrame(const TimeFrameInput& in) {
    TIMEFRAME_UNIT tf{};
    CopyRecordText(tf.name, sizeof tf.name, in.name);
    tf.startcheckin = in.startcheckin;
    tf.checkin = in.checkin;
    tf.endcheckin = in.endcheckin;
    tf.startcheckout = in.startcheckout;
    tf.checkout = in.checkout;
    // The flag shares the field with the time: 20000 on the next day is stored as 0x1000000 +
    // 20000 = 16797216.
    tf.endcheckout = (in.endcheckout & (kNextDayFlag - 1)) | (in.nextDay ? kNextDayFlag : 0);
    // The results are ignored: a refused text leaves the zero from the initialisation, so
    // CheckTimeFrame has to run first.
    MinutesValid(in.lateMinutes, &tf.delayallow);
    MinutesValid(in.earlyMinutes, &tf.earlyallow);
    return tf;
}

TimeFrameInput FromTimeFrame(const TIMEFRAME_UNIT& tf) {
    TimeFrameInput in;
    in.name.assign(tf.name, strnlen(tf.name, sizeof tf.name));
    in.startcheckin = tf.startcheckin;
    in.checkin = tf.checkin;
    in.endcheckin = tf.endcheckin;
    in.startcheckout = tf.startcheckout;
    in.checkout = tf.checkout;
    in.endcheckout = tf.endcheckout & (kNextDayFlag - 1);
    // Any bit in the top byte counts as next day, not just kNextDayFlag; ToTimeFrame writes back
    // that one flag alone. The unsigned cast keeps the shift from copying a sign bit.
    in.nextDay = (static_cast<uint32_t>(tf.endcheckout) >> 24) != 0;
    in.lateMinutes = std::to_string(tf.delayallow);
    in.earlyMinutes = std::to_string(tf.earlyallow);
    return in;
}

std::string TimeOfDayText(int32_t hhmmss) {
    const int32_t t = hhmmss & (kNextDayFlag - 1);
    char text[16];
    // Reducing the hours modulo 100 holds each part to two digits, so even a damaged value fits
    // the buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t / 10000 % 100, t / 100 % 100, t % 100);
    return text;
}

std::string TimeFrameChoiceText(const TIMEFRAME_UNIT& tf) {
    return std::string(tf.name, strnlen(tf.name, sizeof tf.name)) + "(" + TimeOfDayText(tf.checkin) + "-" +
           TimeOfDayText(tf.checkout) + ")";
}

int KeptRecords(int bytes, int recordSize, int limit) {
    if (bytes <= 0 || recordSize <= 0) return 0;
    // The division drops an incomplete record at the end: 250 bytes of 100-byte records count as
    // 2.
    const int n = bytes / recordSize;
    return n < limit ? n : limit;
}

// ---- special schedules ------------------------------------------------------------------------

EditorCheck CheckSpecialSchedule(int32_t start, int32_t end, const std::string& remark,
                                 const SPECIAL_SCHEDULE_UNIT* list, int count, int editedId) {
    if (start > end) return Fail(180, kSsStart);
    // Both end days count, so a single day is 1, and 20240101 to 20241231 is exactly 366 and
    // passes.
    if (DayNumber(end) - DayNumber(start) + 1 > 366) return Fail(547, kSsEnd);
    if (remark.size() > 127) return TooLongCheck(385, 127, kSsRemark);
    // Ranges that share just one day already overlap: an entry ending on 20240310 blocks a new one
    // starting that day.
    for (int i = 0; i < count; ++i)
        if (list[i].id != editedId && start <= list[i].etime && end >= list[i].stime) return Fail(592, kSsStart);
    return {};
}

std::string ShortDateText(int32_t d) {
    char text[24];
    // The parts are printed unpadded: 20240305 becomes "2024-3-5".
    std::snprintf(text, sizeof text, "%d-%d-%d", d / 10000, d / 100 % 100, d % 100);
    return text;
}

// ---- person schedules -------------------------------------------------------------------------

EditorCheck CheckAddShift(const std::vector<uint32_t>& chosenPersons, int32_t start, int32_t end, int shiftCount,
                          const std::vector<uint32_t>& ticked, const PERSON_SCHEDULE_UNIT* stored, int storedCount,
                          const std::vector<ChosenShift>& rows) {
    if (chosenPersons.empty()) return Fail(571, 0);
    if (start > end) return Fail(180, 0);
    if (DayNumber(end) - DayNumber(start) + 1 > 366) return Fail(547, 0);
    if (shiftCount == 0 || ticked.empty()) return Fail(546, 0);
    if (ticked.size() > 1) return Fail(544, 0);
    // One clash for one person refuses the whole addition, even if the other chosen persons are
    // free.
    for (uint32_t person : chosenPersons)
        for (int i = 0; i < storedCount; ++i)
            if (stored[i].PersonID == person && end >= static_cast<int32_t>(stored[i].StartDate) &&
                start <= static_cast<int32_t>(stored[i].EndDate))
                return Fail(579, 0);
    for (const ChosenShift& row : rows) {
        // ticked holds exactly one id by now. A shift already in the rows is refused even for
        // other dates, and this test comes before the date overlap.
        if (row.shiftId == ticked[0]) return Fail(545, 0);
        if (start <= row.end && end >= row.start) return Fail(579, 0);
    }
    return {};
}

EditorCheck CheckPersonSchedulesReady(const std::vector<uint32_t>& chosenPersons,
                                      const std::vector<ChosenShift>& rows) {
    if (chosenPersons.empty()) return Fail(571, 0);
    if (rows.empty()) return Fail(580, 0);
    return {};
}

std::vector<PERSON_SCHEDULE_UNIT> BuildPersonSchedules(const std::vector<uint32_t>& persons,
                                                       const std::vector<ChosenShift>& rows, int32_t today) {
    std::vector<PERSON_SCHEDULE_UNIT> out;
    out.reserve(persons.size() * rows.size());
    for (uint32_t person : persons)
        for (const ChosenShift& row : rows)
            out.push_back({0, person, row.shiftId, static_cast<uint32_t>(row.start), static_cast<uint32_t>(row.end),
                           static_cast<uint32_t>(today)});
    return out;
}

int64_t ShiftTimeFrameOfDay(const uint32_t (*pairs)[2], int pairCount, uint32_t periodUnit, int32_t yyyymmdd) {
    int bit;
    // Bit 0 stands for Sunday in a weekly shift and for the 1st in a monthly one, so 20240315
    // tests bit 14 there.
    if (periodUnit == 0)
        bit = WeekdayOf(yyyymmdd);
    else if (periodUnit == 1)
        bit = yyyymmdd % 100 - 1;
    else
        return -1;
    // Guards the shift below, which is undefined for a negative count or one above 31; a date with
    // day 0 would give -1.
    if (bit < 0 || bit > 31) return -1;
    // If several pairs cover the day, the first wins. The 64-bit result keeps -1 distinct from
    // every 32-bit id.
    for (int i = 0; i < pairCount; ++i)
        if (pairs[i][1] & (1u << bit)) return pairs[i][0];
    return -1;
}

// ---- door schedules ---------------------------------------------------------------------------

WeekSpans ParseDoorSchedule(const char* text) {
    WeekSpans week{};
    if (!text) return week;
    for (int d = 0; d < kScheduleDays; ++d) {
        COleDateTime ranges[kDaySpans][2];
        const int n = ParseTimeRanges(text, ranges, kDaySpans, d);
        // Hours and minutes are packed as hhmm, so 08:30 becomes 830 and seconds are dropped.
        // Spans beyond n stay 0 to 0, which counts as empty.
        for (int i = 0; i < n; ++i)
            week[d][i] = {ranges[i][0].GetHour() * 100 + ranges[i][0].GetMinute(),
                          ranges[i][1].GetHour() * 100 + ranges[i][1].GetMinute()};
    }
    return week;
}

std::string DoorScheduleText(const WeekSpans& week) {
    std::string text = "door_sch,";
    char triple[40];
    for (int d = 0; d < kScheduleDays; ++d)
        for (int i = 0; i < kDaySpans; ++i) {
            std::snprintf(triple, sizeof triple, "%d@%04d@%04d", d, week[d][i].start, week[d][i].end);
            // The prefix already ends in a comma, so the first triple gets none. Monday 08:30 to
            // 17:00 is written as "1@0830@1700".
            if (d != 0 || i != 0) text += ',';
            text += triple;
        }
    return text;
}

WeekSpans ChooseDoorSpans(const WeekSpans& pages, const std::array<bool, kScheduleDays>& copy, int shownDay) {
    WeekSpans chosen = pages;
    // Without a valid shown day there is nothing to copy from, so each day keeps its own spans.
    if (shownDay < 0 || shownDay >= kScheduleDays) return chosen;
    for (int d = 0; d < kScheduleDays; ++d)
        if (copy[d]) chosen[d] = pages[shownDay];
    return chosen;
}

EditorCheck CheckDoorSchedule(const WeekSpans& chosen, int* day) {
    for (int d = 0; d < kScheduleDays; ++d) {
        const DaySpans& s = chosen[d];
        for (int i = 0; i < kDaySpans; ++i)
            for (int j = i + 1; j < kDaySpans; ++j) {
                // Each span belongs to some pair, so testing order inside the pair loop covers all
                // eight. An earlier pair that meets is still reported before a later span in the
                // wrong order.
                const bool wrongOrder = s[i].start > s[i].end || s[j].start > s[j].end;
                // Touching ends count as meeting: 800 to 1200 and 1200 to 1400 fail with 651.
                // Empty spans are left out, or unused ones would clash with each other.
                const bool meet = !s[i].empty() && !s[j].empty() && s[i].start <= s[j].end && s[j].start <= s[i].end;
                if (wrongOrder || meet) {
                    if (day) *day = d;
                    return Fail(wrongOrder ? 142 : 651, 0);
                }
            }
    }
    return {};
}

// ---- dates ------------------------------------------------------------------------------------

int64_t DayNumber(int32_t d) {
    using namespace std::chrono;
    const year_month_day ymd{year{d / 10000}, month{static_cast<unsigned>(d / 100 % 100)},
                             day{static_cast<unsigned>(d % 100)}};
    // Going through real calendar days makes differences correct across months: 20240229 and
    // 20240301 are 1 apart here, but 72 as plain numbers.
    return sys_days{ymd}.time_since_epoch().count();
}

int32_t DateOfDayNumber(int64_t n) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{n}}};
    return static_cast<int32_t>(int{ymd.year()} * 10000 + static_cast<int>(unsigned{ymd.month()}) * 100 +
                                static_cast<int>(unsigned{ymd.day()}));
}

int WeekdayOf(int32_t d) {
    using namespace std::chrono;
    // c_encoding counts from Sunday as 0, which ShiftTimeFrameOfDay relies on for its mask bits;
    // 19700101, a Thursday, gives 4.
    return static_cast<int>(weekday{sys_days{days{DayNumber(d)}}}.c_encoding());
}

}  // namespace attendance
