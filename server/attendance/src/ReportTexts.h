#pragma once
// Private: the texts of the report files and the conversions of record
// texts into the files' UTF-8.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/CLanguage.h"
#include "common/ResourceStrings.h"
#include "platform/base/codepage.h"

// Text id of the operator client's strings, as the server's language file
// carries them; without a language file, the client's own string.
inline std::wstring ClientText(uint32_t id) {
    const std::wstring& t = CLanguage::instance()->TranslateString2(id);
    if (!t.empty()) return t;
    const wchar_t* own = FindResourceString(ProgramStringTable(1), id);
    return own ? own : L"";
}

inline std::string ClientTextUtf8(uint32_t id) { return kdx::WideToUtf8(ClientText(id)); }

// A record text of the ANSI code page, up to its NUL or its field's end, as UTF-8.
template <size_t N>
std::string AnsiField(const char (&field)[N]) {
    return kdx::WideToUtf8(kdx::ToWide(std::string_view(field, strnlen(field, N)), CP_ACP));
}
// A record text stored as UTF-8, up to its NUL or its field's end.
template <size_t N>
std::string Utf8Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Client text ids of the reports.
enum ReportText : uint32_t {
    kTextDate = 170,
    kTextWeekdaySunday = 269,  // to 275 Saturday
    kTextPersonNumber = 376,
    kTextName = 377,
    kTextRemark = 385,
    kTextCreated = 389,
    kTextRawAccessTitle = 446,
    kTextCheckInTime = 447,
    kTextCheckOutTime = 448,
    kTextAttendanceTime = 486,
    kTextDay = 494,
    kTextStartDate = 497,
    kTextEndDate = 498,
    kTextAbsent = 500,
    kTextLate = 501,
    kTextEarly = 502,
    kTextDetailsTitle = 512,
    kTextSummaryTitle = 514,
    kTextPlanned = 515,
    kTextActual = 516,
    kTextLateCount = 517,
    kTextEarlyCount = 518,
    kTextOvertimeMinutes = 519,
    kTextCheckInsDue = 521,
    kTextCheckOutsDue = 522,
    kTextMissedCheckIns = 523,
    kTextMissedCheckOuts = 524,
    kTextAbsentDays = 525,
    kTextGroupName = 526,
    kTextSupplement = 549,  // also the supplements' title
    kTextPunchTime = 550,
    kTextAttendanceState = 551,
    kTextSupplementReason = 552,
    kTextApprovalState = 553,
    kTextApprovalReason = 554,
    kTextCheckIn = 555,
    kTextCheckOut = 556,
    kTextApproved = 557,
    kTextRejected = 558,
    kTextLeaveType = 559,
    kTextHour = 560,
    kTextLeaveTitle = 567,
    kTextLeaveReason = 573,
    kTextLateTime = 589,
    kTextLateTitle = 605,
    kTextFullAttendanceTitle = 606,
    kTextOvertimeRecordsTitle = 607,
    kTextOvertimeType = 608,
    kTextOvertimeReason = 609,
    kTextWeekendOvertime = 610,
    kTextHolidayOvertime = 611,
    kTextOvertimeStatisticsTitle = 614,
    kTextWeekendCount = 615,
    kTextWeekendDuration = 616,
    kTextHolidayCount = 617,
    kTextHolidayDuration = 618,
    kTextWeekdayDuration = 619,
    kTextNextDay = 707,
};
