/*
 * Decides whether the schedule editors' input may be saved, and converts between that input and
 * the texts and records that hold it. Each check returns the first failure it meets, so the order
 * of its tests fixes which message the user sees; an empty EditorCheck means success. The
 * functions work on their arguments and keep no state, so callers pass in the lists to compare
 * with and store the results themselves.
 */
#include "manager/schedules/DefinitionRules.h"

#include <algorithm>
#include <cstring>

#include "manager/shell/ClientHelpers.h"

namespace attendance {

// ---- work shifts ------------------------------------------------------------------------------

EditorCheck CheckWorkShift(const std::string& name, bool isNew, const WORK_SHIFT_UNIT* list, int count, int pairCount) {
    if (name.empty()) return FailedCheck(145, kWsName);
    if (name.size() >= 64) return TooLongCheck(490, 63, kWsName);
    // A shift that is not new skips the name comparison, and list entries with id 0 are ignored.
    if (isNew)
        for (int i = 0; i < count; ++i)
            if (list[i].id != 0 && SameRecordName(list[i].name, name)) return FailedCheck(513, kWsName);
    if (pairCount <= 0) return FailedCheck(541);
    return {};
}

// Joins the masks of the other frames and keeps the ticked days among them. With another frame at
// 3 (days 1 and 2) and ticks 6 (days 2 and 3) the result is 2: day 2 is taken.
uint32_t DaysHeldByOthers(const std::map<uint32_t, uint32_t>& masks, uint32_t current, uint32_t tickedDays) {
    uint32_t held = 0;
    for (const auto& [frame, mask] : masks)
        if (frame != current) held |= mask;
    return held & tickedDays;
}

DayChange ApplyDayChecks(const std::map<uint32_t, uint32_t>& masks, uint32_t current, uint32_t tickedDays) {
    const auto it = masks.find(current);
    const uint32_t old = it == masks.end() ? 0 : it->second;
    // One taken day rejects the whole change, including the ticks that were free. A frame not yet
    // in the map has the old mask 0.
    if (DaysHeldByOthers(masks, current, tickedDays) != 0) return {old, true};
    return {tickedDays, false};
}

// ---- names of the fixed schedules -------------------------------------------------------------

EditorCheck CheckFixedScheduleName(const std::string& name, const std::vector<std::pair<int32_t, std::string>>& others,
                                   int32_t editedId) {
    constexpr int kNameBox = 1078, kNameLabel = 1329;
    if (name.empty()) return FailedCheck(145, kNameBox);
    // The limit counts UTF-8 bytes: 21 Chinese characters of three bytes each make 63 and pass, 22
    // make 66 and fail.
    if (name.size() >= 64) return TooLongLabelledBy(kNameLabel, 63, kNameBox);
    if (name.find('@') != std::string::npos) {
        EditorCheck c = FailedCheck(665, kNameBox);
        c.arg1 = L"@";
        return c;
    }
    // others may contain the edited schedule itself, so its id is skipped; otherwise OK without a
    // rename would fail with 513.
    for (const auto& [id, other] : others)
        if (id != editedId && other == name) return FailedCheck(513, kNameBox);
    return {};
}

// ---- holiday schedules ------------------------------------------------------------------------

std::vector<DateRange> ParseHolidayRanges(const char* text) {
    uint32_t pairs[32][2];
    const int n = ParseIdPairList(text, pairs);
    std::vector<DateRange> out;
    for (int i = 0; i < n && i < kMaxHolidayRanges; ++i)
        out.push_back({static_cast<int32_t>(pairs[i][0]), static_cast<int32_t>(pairs[i][1])});
    return out;
}

std::string HolidayRangesText(const std::vector<DateRange>& ranges) {
    std::string text;
    for (const DateRange& r : ranges) {
        if (!text.empty()) text += ',';
        text += std::to_string(r.start) + "@" + std::to_string(r.end);
    }
    return text;
}

EditorCheck CheckAddHolidayRange(int32_t start, int32_t end, const std::vector<DateRange>& rows) {
    if (start > end) return FailedCheck(180);
    // Both end days count: 20250101 to 20260101 is 366 days and passes, one day more gives 547.
    if (DayNumber(end) - DayNumber(start) + 1 > 366) return FailedCheck(547);
    if (rows.size() >= kMaxHolidayRanges) return FailedCheck(538);
    // Ranges include both ends, so a row ending 20250105 collides with a new range starting that
    // day, but not with one starting 20250106.
    for (const DateRange& r : rows)
        if (r.end >= start && r.start <= end) return FailedCheck(666);
    return {};
}

// ---- card validity schedules ------------------------------------------------------------------

std::string CardValidityText(const WeekSpans& week) {
    // The door schedule text is this text behind its "door_sch," prefix.
    return DoorScheduleText(week).substr(std::strlen("door_sch,"));
}

// ---- report schedules -------------------------------------------------------------------------

EditorCheck CheckReportSchedule(const ReportScheduleInput& in, int groupCount, const REPORT_SCHEDULE_UNIT* list,
                                int count, int32_t editedId) {
    constexpr int kNameBox = 1316, kReceivers = 1548, kSubject = 1555, kBody = 1557;
    if (groupCount <= 0) return FailedCheck(703);
    if (in.receivers.empty()) return FailedCheck(660, kReceivers);
    if (in.name.empty()) return FailedCheck(145, kNameBox);
    if (in.name.size() >= 64) return TooLongCheck(652, 63, kNameBox);
    for (int i = 0; i < count; ++i)
        if (list[i].id != editedId && SameRecordName(list[i].name, in.name)) return FailedCheck(513, kNameBox);
    if (in.reportBits == 0) return FailedCheck(661);
    size_t receiverBytes = 0;
    // Counts the "\r\n" that ToReportSchedule puts between addresses: two of 10 bytes make 22. The
    // two places must change together.
    for (const std::string& r : in.receivers) receiverBytes += r.size() + (receiverBytes ? 2 : 0);
    if (receiverBytes > 1279) return TooLongCheck(384, 1279, kReceivers);
    if (in.subject.size() > 255) return TooLongCheck(641, 255, kSubject);
    if (in.body.size() > 1023) return TooLongCheck(642, 1023, kBody);
    return {};
}

REPORT_SCHEDULE_UNIT ToReportSchedule(const ReportScheduleInput& in, int32_t id) {
    REPORT_SCHEDULE_UNIT r{};
    r.id = id;
    CopyRecordText(r.name, in.name);
    // The kind goes into the low 16 bits and the value above them: monthly on day 15 is 15 * 65536
    // + 1 = 983041.
    r.sendtime = PackSendTime(in.kind, in.value);
    r.timeframetype = static_cast<uint8_t>(in.kind);
    std::string mail;
    for (const std::string& a : in.receivers) mail += (mail.empty() ? "" : "\r\n") + a;
    CopyRecordText(r.mail, mail);
    r.reporttype = in.reportBits;
    r.staffgroup = in.group;
    CopyRecordText(r.mailsub, in.subject);
    CopyRecordText(r.mailtext, in.body);
    return r;
}

bool AddReceiver(std::vector<std::string>& receivers, const std::string& address) {
    if (std::find(receivers.begin(), receivers.end(), address) != receivers.end()) return false;
    receivers.push_back(address);
    return true;
}

// A kind other than weekly and daily gets the monthly text, here and in the period below.
int RepeatModeTextId(int kind) { return kind == kWeekly ? 656 : kind == kDaily ? 701 : 657; }
int ReportPeriodTextId(int kind) { return kind == kWeekly ? 658 : kind == kDaily ? 702 : 659; }

}  // namespace attendance
