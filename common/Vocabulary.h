#pragma once
// Fixed name tables the programs share: record modes, alarm types, weekday and
// month names, and the map between the door station's configuration names and
// the keys of the door-configuration JSON commands. Read-only; an index outside
// a table is the caller's error (use .size()).
#include <array>

inline constexpr std::array<const wchar_t*, 19> RecordModeNames = {
    L"", L"Auto", L"Motion",         L"", L"", L"", L"", L"Io", L"", L"Manual", L"Normal", L"Alarm", L"",
    L"", L"",     L"AbnormalReboot", L"", L"", L"",
};

inline constexpr std::array<const wchar_t*, 21> AlarmTypeNames = {
    L"",
    L"",
    L"MD",
    L"KIDNAP",
    L"TAMPER",
    L"EPIN",
    L"DI",
    L"DO",
    L"NONSCH",
    L"",
    L"",
    L"",
    L"",
    L"TESTALARM",
    L"INVALID_CARD",
    L"ABNORMAL_REBOOT",
    L"INTRUSION",
    L"HIGH_TEMPER",
    L"ABNORMAL_SOUND",
    L"REMOTE_PIN_ALARM",
    L"MANAGER_TEST",
};

// Three blocks of seven (Chinese, English, third language), Sunday first:
// index = block * 7 + day.
inline constexpr std::array<const wchar_t*, 21> WeekdayNames = {
    L"日", L"一", L"二", L"三", L"四", L"五", L"六", L"S", L"M", L"T", L"W",
    L"T",  L"F",  L"S",  L"S",  L"M",  L"T",  L"W",  L"T", L"F", L"S",
};

// Three blocks of twelve (Chinese, English, Russian in the prepositional form),
// January first: index = block * 12 + month.
inline constexpr std::array<const wchar_t*, 36> MonthNames = {
    L"一月",       L"二月",      L"三月",     L"四月",      L"五月",      L"六月",     L"七月",     L"八月",
    L"九月",       L"十月",      L"十一月",   L"十二月",    L"January",   L"February", L"March",    L"April",
    L"May",        L"June",      L"July",     L"August",    L"September", L"October",  L"November", L"December",
    L"В январе",   L"В феврале", L"В марте",  L"В апреле",  L"В мае",     L"В июне",   L"В июле",   L"В августе",
    L"В сентябре", L"В октябре", L"В ноябре", L"В декабре",
};

struct DoorConfigKey {
    const char* configName;  // the door station's configuration parameter
    const char* jsonKey;     // the key of the door-configuration commands
};

// Walked in order both ways: a station reply's elements become JSON members, and
// each JSON key a request carries becomes "&<configName>=<value>" for every pair
// that names it (so a key with two names sends both). Pairs 1-11: door 0.
inline constexpr std::array<DoorConfigKey, 22> DoorConfigKeyMap = {{
    {"P15429", "type_0"},
    {"P15585", "enable_emergency_password_0"},
    {"P15435", "disable_emergency_password_0"},
    {"P15430", "duration_0"},
    {"forced_door_open_time", "forced_door_open_time_0"},
    {"Pforced_door_open_time", "forced_door_open_time_0"},
    {"P15211", "start_time_0"},
    {"P15212", "end_time_0"},
    {"P15571", "schedule_0"},
    {"P15506", "holiday_0"},
    {"P15213", "schedule_table_0"},
    {"P15455", "type_1"},
    {"P15586", "enable_emergency_password_1"},
    {"P15472", "disable_emergency_password_1"},
    {"P15456", "duration_1"},
    {"forced_door2_open_time", "forced_door_open_time_1"},
    {"Pforced_door2_open_time", "forced_door_open_time_1"},
    {"P15457", "start_time_1"},
    {"P15458", "end_time_1"},
    {"P15572", "schedule_1"},
    {"P15507", "holiday_1"},
    {"P15459", "schedule_table_1"},
}};
