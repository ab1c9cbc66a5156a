/*
 * Turns evaluated attendance into report rows of text cells and colours. BuildReportRows picks a
 * builder by report kind, and every row starts with the cells of CommonCells, so the kind's own
 * columns follow from cell 3 on. The detail and the per-day late table go through ForEachPerson,
 * which watches the stop flag and posts progress; the other kinds format a finished result of the
 * Compute functions. The engine is only read here, and nothing is kept from one call to the next.
 */
#include "manager/attendance/ReportRows.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "manager/attendance/ReportComputations.h"
#include "manager/attendance/ReportList.h"
#include "platform/base/codepage.h"

namespace {

// The buffer holds 256 wide characters with the terminator, so this suits short cells; names are
// joined with + instead.
std::wstring Printf(const wchar_t* format, ...) {
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 256, format, args);
    va_end(args);
    return text;
}

// Takes a time packed as decimal digits: 83005 gives 8, 30 and 5, so "08:30:05". Callers test for
// a value of zero or more first, because the mask would turn a negative "no punch" into a large
// positive number.
std::wstring Clock(int32_t hhmmss) {
    hhmmss &= 0xFFFFFF;  // a check-out after midnight keeps its flag bits out
    return Printf(L"%02d:%02d:%02d", hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100);
}

// A field filled to its last byte has no terminator, so the length is bounded by the field's size.
// Text longer than maxChars wide characters comes back empty, not shortened.
std::wstring Utf8Cut(const char* text, size_t size, size_t maxChars) {
    const std::wstring w = kdx::Utf8ToWide(std::string(text, strnlen(text, size)));
    return w.size() > maxChars ? std::wstring() : w;
}

// The first three cells of each row: the id padded to eight digits (42 gives "00000042"), the name
// and the group. DetailRows writes its own cells by index from 3, so a change in the number of
// cells here has to be carried over there. A person without a group, or with one that is not
// loaded, gets the noGroup text.
std::vector<std::wstring> CommonCells(const CPersonAttendance& e, const CPersonAttendanceInfo& p,
                                      const ReportRowTexts& texts) {
    std::vector<std::wstring> cells;
    cells.push_back(Printf(L"%08d", int(p.id)));
    cells.push_back(Utf8Cut(p.name, sizeof p.name, 64));
    std::wstring group = texts.noGroup;
    if (int32_t(p.groupId) > 0) {
        for (int i = 0; i < e.groupCount && i < kMaxAttendGroups; ++i) {
            const PERSON_GROUP_UNIT& g = e.groups[size_t(i)];
            if (g.id == int32_t(p.groupId)) {
                group = Utf8Cut(g.name, sizeof g.name, 63);
                break;
            }
        }
    }
    cells.push_back(group);
    return cells;
}

// Returns a pointer into the engine's own array, or null when no loaded category has the id.
const LEAVE_CATEGORY_UNIT* Category(const CPersonAttendance& e, int32_t id) {
    for (int i = 0; i < e.categoryCount && i < kMaxAttendCategories; ++i)
        if (e.categories[size_t(i)].id == id) return &e.categories[size_t(i)];
    return nullptr;
}

// Loaded categories in ascending id.
std::vector<const LEAVE_CATEGORY_UNIT*> SortedCategories(const CPersonAttendance& e) {
    // Only pointers are sorted, so the engine's array keeps its order.
    std::vector<const LEAVE_CATEGORY_UNIT*> out;
    for (int i = 0; i < e.categoryCount && i < kMaxAttendCategories; ++i) out.push_back(&e.categories[size_t(i)]);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
    return out;
}

// A missing punch's mark by its status (absent, supplemented), with the colour.
void MissingCell(uint8_t status, const ReportRowTexts& t, std::wstring* text, COLORREF* color) {
    // Any other status leaves the cell and its colour as the caller set them up.
    if (status == kAttendMissing) {
        *text = L"(" + t.absent + L")";
        *color = kAbsentColor;
    } else if (status == kAttendSupplemented) {
        *text = L"(" + t.supplemented + L")";
        *color = kSupplementColor;
    }
}

std::wstring Tenths(float v) { return Printf(L"%.1f", double(v)); }
// Zero and negative counts give an empty cell; columns that should show a 0 use std::to_wstring
// instead.
std::wstring Positive(int v) { return v > 0 ? std::to_wstring(v) : std::wstring(); }

// Calls f for each selected person until the engine's stop flag is set,
// posting progress (100 + percent) in steps of more than ten.
template <typename F>
void ForEachPerson(const CPersonAttendance& e, const std::function<void(int)>& progress, F f) {
    const size_t n = e.selectedPersons.size();
    int lastPosted = 0;
    for (size_t i = 0; i < n; ++i) {
        // Checked between persons only: one already begun is finished, and the rows made so far
        // stay in the result.
        if (e.Stopped()) return;
        f(*e.selectedPersons[i]);
        // i is the person just done, so the percentage stays below 100. With four persons it runs
        // 0, 25, 50, 75 and posts 125, 150 and 175. An empty selection never gets here, so n is
        // not zero.
        const int percent = int(i * 100 / n);
        if (percent - lastPosted > 10) {
            if (progress) progress(100 + percent);
            lastPosted = percent;
        }
    }
}

void DetailRows(const CPersonAttendance& e, const ReportRunOptions& o, const ReportRowTexts& t,
                const std::function<void(int)>& progress, std::vector<ReportRow>& rows) {
    // Date and time become one number that sorts by time: 20240131 and 235959 give 20240131235959.
    // That needs 64 bits, hence the cast before the multiplication. Both ends belong to the
    // window.
    const uint64_t from = uint64_t(e.periodStart) * 1000000 + uint32_t(o.startTime);
    const uint64_t to = uint64_t(e.periodEnd) * 1000000 + uint32_t(o.endTime);
    auto outside = [&](uint32_t date, int32_t time) {
        const uint64_t at = uint64_t(date) * 1000000 + uint32_t(time & 0xFFFFFF);
        return at < from || at > to;
    };
    ForEachPerson(e, progress, [&](const CPersonAttendanceInfo& p) {
        // Made once per person and copied into each of the day rows.
        const std::vector<std::wstring> common = CommonCells(e, p, t);
        ForPeriodDays(e, p, [&](const CDateAttendanceInfo& day) {
            // One punch outside the window drops the whole day. A missing punch is negative and is
            // not tested, so a day without punches keeps its row. The return leaves only this
            // day's call; the next day goes on.
            if ((day.checkOut >= 0 && outside(day.date, day.checkOut)) ||
                (day.checkIn >= 0 && outside(day.date, day.checkIn)))
                return;
            ReportRow row;
            row.cells = common;
            // Nine cells from the start, so that the columns can be filled by index and those
            // without a value stay empty: 3 date, 4 check-in, 5 check-out, 6 late minutes, 7
            // delayed minutes, 8 leave.
            row.cells.resize(9);
            row.colors.assign(9, kNoCellColor);
            row.cells[3] = ReportDateText(day.date, t);
            if (day.checkIn >= 0) {
                row.cells[4] = Clock(day.checkIn);
                if (day.checkInStatus == kAttendLate) {
                    row.cells[4] += L"(" + t.late + L")";
                    row.colors[4] = kLateColor;
                    row.cells[6] = std::to_wstring(day.lateMinutes);
                }
            } else if (day.timeFrame != nullptr) {
                // A missing punch is marked only on a day that has a time frame; without one the
                // cell stays empty.
                MissingCell(day.checkInStatus, t, &row.cells[4], &row.colors[4]);
            }
            if (day.checkOut >= 0) {
                row.cells[5] = Clock(day.checkOut);
                if (day.nextDay) row.cells[5] += L"(" + t.nextDay + L")";
                if (day.checkOutStatus == kAttendEarly) {
                    row.cells[5] += L"(" + t.early + L")";
                    row.colors[5] = kLateColor;
                } else {
                    // Written for each check-out that is not early, a zero included; an early one
                    // leaves the cell empty.
                    row.cells[7] = std::to_wstring(day.delayedMinutes);
                }
            } else if (day.timeFrame != nullptr) {
                MissingCell(day.checkOutStatus, t, &row.cells[5], &row.colors[5]);
            }
            LeaveSpan span;
            if (DayLeaveSpan(e, day, &span)) {
                const LEAVE_CATEGORY_UNIT* c = Category(e, day.leave->leavecategroyid);
                // Category names are converted from the ANSI code page, unlike the person and
                // group names, which are UTF-8.
                std::wstring name = kdx::ToWide(std::string(c->name, strnlen(c->name, sizeof c->name)), CP_ACP);
                // An overlong name is dropped whole, and the cell then shows the span alone.
                if (name.size() > 63) name.clear();
                // The span is hhmmss and its seconds are not shown: 90000 to 123000 gives
                // "(09:00-12:30)".
                row.cells[8] = name + Printf(L"(%02d:%02d-%02d:%02d)", span.start / 10000, span.start / 100 % 100,
                                             span.end / 10000, span.end / 100 % 100);
            }
            rows.push_back(std::move(row));
        });
    });
}

void LateRows(const CPersonAttendance& e, const ReportRunOptions& o, const ReportRowTexts& t,
              const std::function<void(int)>& progress, std::vector<ReportRow>& rows) {
    // Shared by both paths below, so that the per-day table and the totals get the same column
    // layout.
    auto rowsOf = [&](const std::vector<LateEntry>& entries) {
        for (const LateEntry& l : entries) {
            ReportRow row;
            row.cells = CommonCells(e, *l.person, t);
            // The fourth column depends on the mode: the date of the one late day in mode 0,
            // otherwise how many times the person was late.
            if (o.lateMode == 0)
                row.cells.push_back(ReportDateText(l.date, t));
            else
                row.cells.push_back(Positive(l.times));
            row.cells.push_back(std::to_wstring(l.minutes));
            rows.push_back(std::move(row));
        }
    };
    // The other modes arrive as one result for all persons, so no progress is posted from here for
    // them.
    if (o.lateMode != 0) return rowsOf(ComputeLate(e, o.lateMode, o.lateDayLimit, o.lateCumulativeLimit));
    // Per day, as long as the detail: person by person, stoppable, with progress.
    ForEachPerson(e, progress, [&](const CPersonAttendanceInfo& p) {
        std::vector<LateEntry> entries;
        AppendLate(e, p, o.lateMode, o.lateDayLimit, o.lateCumulativeLimit, &entries);
        rowsOf(entries);
    });
}

}  // namespace

ReportRowTexts ReportRowTexts::Load() {
    ReportRowTexts t;
    static const wchar_t* const kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    // The index has to agree with the weekday ReportDateText works out, Sunday being 0; the text
    // ids run on from 269 to 275 for Saturday.
    for (int d = 0; d < 7; ++d) t.weekdays[d] = AttendanceText(269 + unsigned(d), kDays[d]);
    t.absent = AttendanceText(500, L"absent");
    t.late = AttendanceText(501, L"late");
    t.early = AttendanceText(502, L"left early");
    t.supplemented = AttendanceText(549, L"supplemented");
    t.nextDay = AttendanceText(707, L"next day");
    t.noGroup = AttendanceText(662, L"None");
    return t;
}

// Takes the date as decimal yyyymmdd. For 20240315 the sum is 2024 + 506 - 20 + 5 + 2 + 15 = 2532,
// and 2532 % 7 is 5, so the text is "2024-03-15(" followed by weekdays[5] and ")".
std::wstring ReportDateText(uint32_t d, const ReportRowTexts& t) {
    int y = int(d / 10000), m = int(d / 100 % 100);
    const int day = int(d % 100);
    // Day of the week (Sakamoto), Sunday 0.
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // A month out of range would read outside kOffsets, so such a date is written without its
    // weekday; 0 gives "0000-00-00".
    if (m < 1 || m > 12) return Printf(L"%04d-%02d-%02d", y, m, day);
    const int month = m;
    // January and February count to the year before, which puts the leap day at the end of the
    // counted year. The text below therefore takes the year from d again.
    if (m < 3) y -= 1;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7;
    return Printf(L"%04d-%02d-%02d(%ls)", int(d / 10000), month, day, t.weekdays[weekday].c_str());
}

// Only the detail fills the colours; the rows of the other kinds leave them empty. An unknown kind
// gives no rows.
std::vector<ReportRow> BuildReportRows(const CPersonAttendance& e, const ReportRunOptions& o, const ReportRowTexts& t,
                                       const std::function<void(int)>& progress) {
    std::vector<ReportRow> rows;
    switch (o.kind) {
    case 0: DetailRows(e, o, t, progress, rows); break;
    case 1: {
        // Sorted once before the loop, so that the leave columns stand in the same order in every
        // row.
        const auto categories = SortedCategories(e);
        for (const AttendanceSummary& s : ComputeSummary(e)) {
            ReportRow row;
            row.cells = CommonCells(e, *s.person, t);
            // The fraction is cut off: 21.5 planned shows as "21.5" in its own column and as "21"
            // in the two whole-number ones.
            const int due = int(s.planned);
            // The order in the braces is the column order, cells 3 to 13; the leave columns follow
            // from 14. Each cell is taken as a copy because the elements of an initializer list
            // are const and could not be moved from.
            for (std::wstring cell :
                 {Tenths(s.planned), Tenths(s.actual), s.absent > 0 ? Tenths(s.absent) : std::wstring(),
                  Positive(s.timesLate), std::to_wstring(s.lateMinutes > 0 ? s.lateMinutes : 0), Positive(s.timesEarly),
                  std::to_wstring(due), std::to_wstring(due), Positive(s.missedCheckIns), Positive(s.missedCheckOuts),
                  std::to_wstring(s.delayedMinutes > 0 ? s.delayedMinutes : 0)})
                row.cells.push_back(std::move(cell));
            for (const LEAVE_CATEGORY_UNIT* c : categories) {
                const auto it = s.leave.find(c->id);
                // A category the person took no leave of shows "0.0", which keeps the later
                // columns in place.
                row.cells.push_back(Tenths(it != s.leave.end() ? it->second : 0.0f));
            }
            rows.push_back(std::move(row));
        }
        break;
    }
    case 2: LateRows(e, o, t, progress, rows); break;
    case 3:
        for (const CPersonAttendanceInfo* p : ComputeFullAttendance(e)) rows.push_back({CommonCells(e, *p, t), {}});
        break;
    case 4:
        for (const OvertimeEntry& v : ComputeOvertime(e)) {
            ReportRow row;
            row.cells = CommonCells(e, *v.person, t);
            // Weekday overtime has minutes but no count, and a negative sum shows as 0.
            for (int value : {v.weekendCount, v.weekendMinutes, v.holidayCount, v.holidayMinutes,
                              v.weekdayMinutes > 0 ? v.weekdayMinutes : 0})
                row.cells.push_back(std::to_wstring(value));
            rows.push_back(std::move(row));
        }
        break;
    default: break;
    }
    return rows;
}
