// The report inputs that come as text or records from outside: a work
// shift's "timeframe_to_days" pattern, a schedule's receiver lines, and an
// access record matched to the persons (card number and virtual number).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "server/attendance/AttendanceEngine.h"
#include "server/attendance/ReportJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const WORK_SHIFT_PATTERN shift = MakeWorkShiftPattern(1, 0, text, text);
    if (shift.pairCount > 32 || shift.name[sizeof shift.name - 1] != 0) __builtin_trap();

    CReportJob job(ReportEnvironment{});
    job.ParseReceivers(text.data(), text.size());
    for (const std::string& r : job.Receivers())
        if (r.empty() || r.size() > 127 || r.find('@') == std::string::npos) __builtin_trap();

    AttendanceInputs in;
    CPersonAttendanceInfo a, b;
    a.id = 1, a.group = 1, a.virtualNumber = 201;
    std::strcpy(a.cardNumber, "0012345");
    b.id = 2, b.group = 1;
    in.persons = {a, b};
    SelectPersons(in, 0);
    const AccessRecordMatcher matcher(in);
    DEVICE_LOG_UNIT u{};
    if (size) std::memcpy(&u, data, std::min(size, sizeof u));
    const int who = matcher.Match(u);
    if (who < -1 || who > 1) __builtin_trap();
    return 0;
}
