// The shared name tables and the door-configuration key map at their edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Vocabulary.h"

TEST(Vocabulary, NameTablesByCode) {
    struct Case {
        const wchar_t* got;
        const wchar_t* want;
    } cases[] = {
        {AlarmTypeNames[14], L"INVALID_CARD"},
        {AlarmTypeNames[9], L""},
        {AlarmTypeNames[0], L""},
        {AlarmTypeNames[2], L"MD"},
        {AlarmTypeNames[20], L"MANAGER_TEST"},
        {RecordModeNames[0], L""},
        {RecordModeNames[15], L"AbnormalReboot"},
        {RecordModeNames[1], L"Auto"},
        {RecordModeNames[18], L""},
        {MonthNames[24], L"В январе"},
        {MonthNames[35], L"В декабре"},
        {MonthNames[0], L"一月"},
        {MonthNames[11], L"十二月"},
        {MonthNames[12], L"January"},
        {WeekdayNames[13], L"S"},
        {WeekdayNames[0], L"日"},
        {WeekdayNames[6], L"六"},
        {WeekdayNames[20], L"S"},
    };
    // The month and weekday tables hold one language after another: Russian January is 2 x 12 + 0
    // = 24, and the English Saturday is 1 x 7 + 6 = 13, with weeks starting on Sunday.
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
    // Codes index these tables directly, so a size fixes the highest valid code: 18 here.
    EXPECT_EQ(RecordModeNames.size(), 19u);
    EXPECT_EQ(AlarmTypeNames.size(), 21u);
    EXPECT_EQ(WeekdayNames.size(), 21u);
    EXPECT_EQ(MonthNames.size(), 36u);
}

TEST(Vocabulary, DoorConfigKeyMapWalksBothWays) {
    // Stops the test on a wrong size, because index 21 is read at the end.
    ASSERT_EQ(DoorConfigKeyMap.size(), 22u);
    // Writing: a request key produces every configuration name that maps to it, in order.
    auto namesFor = [](const std::string& key) {
        std::string out;
        for (const auto& pair : DoorConfigKeyMap)
            if (key == pair.jsonKey) out += std::string("&") + pair.configName + "=v";
        return out;
    };
    EXPECT_EQ(namesFor("forced_door_open_time_0"), "&forced_door_open_time=v&Pforced_door_open_time=v");
    EXPECT_EQ(namesFor("forced_door_open_time_1"), "&forced_door2_open_time=v&Pforced_door2_open_time=v");
    EXPECT_EQ(namesFor("type_0"), "&P15429=v");
    EXPECT_EQ(namesFor("unknown"), "");
    // The first eleven pairs are door 0's, the rest door 1's.
    for (size_t i = 0; i < DoorConfigKeyMap.size(); ++i) {
        std::string key = DoorConfigKeyMap[i].jsonKey;
        // The last character of a key is its door number.
        EXPECT_EQ(key.back(), i < 11 ? '0' : '1') << key;
    }
    EXPECT_STREQ(DoorConfigKeyMap[21].configName, "P15459");
}
