// The schedule texts the server hands back (door and card validity spans,
// holiday date lists) and the language formats the check messages fill.
#include <cstddef>
#include <cstdint>
#include <string>

#include "manager/schedules/CheckMessage.h"
#include "manager/schedules/DefinitionRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const attendance::WeekSpans week = attendance::ParseDoorSchedule(text.c_str());
    int day = -1;
    attendance::CheckDoorSchedule(week, &day);
    if (attendance::DoorScheduleText(week).size() > 1024) __builtin_trap();
    const auto ranges = attendance::ParseHolidayRanges(text.c_str());
    if (ranges.size() > static_cast<size_t>(attendance::kMaxHolidayRanges)) __builtin_trap();
    const std::wstring format(text.begin(), text.end());
    attendance::FormatLanguageText(format, {L"a", L"b"});
    return 0;
}
