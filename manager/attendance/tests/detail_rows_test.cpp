// The attendance detail's rows from an access-record reply: one row per
// matched punch in the reply's order, the filter by person number or name
// fragment, card numbers with leading zeros, a person without a group,
// over-long names and filters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager/attendance/AttendanceDetailRows.h"
#include "manager/attendance/tests/access_reply.h"

namespace {

using attendtest::AppendBlock;
using attendtest::Card;

// The room number goes into virtualNum, which type 3 records are matched by. Card and name are cut
// to fit their arrays.
CPersonAttendanceInfo Person(int32_t id, int32_t room, int32_t group, const char* card, const char* name) {
    CPersonAttendanceInfo p;
    p.id = id;
    p.virtualNum = room;
    p.groupId = group;
    std::strncpy(p.cardNum, card, sizeof p.cardNum - 1);
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// Three persons cover the group cases: group 3 is in the list, 0 means none, and 9 is missing from
// the list. The reply is built once, and each call of Rows reads it again.
struct DetailSite {
    std::vector<CPersonAttendanceInfo> persons{Person(12, 101, 3, "12345", "Ana Lima"),
                                               Person(120, 102, 0, "777", "Bruno Lima"),
                                               Person(5, 103, 9, "555", "Carla Souza")};
    std::vector<PERSON_GROUP_UNIT> groups;
    std::vector<char> reply;
    DetailSite() {
        PERSON_GROUP_UNIT g{};
        g.id = 3;
        std::strcpy(g.name, "Front desk");
        groups.push_back(g);
        // This record has no card; its text 102 leads to Bruno's room.
        DEVICE_LOG_UNIT room = Card(20261208, 70000, "");
        room.type = 3;
        std::strcpy(room.text, "102");
        // The card is Ana's, so only the type keeps this record out.
        DEVICE_LOG_UNIT other = Card(20261208, 80000, "12345");
        other.type = 2;  // not a punch
        // Three of the six records become rows: the padded card 00012345, the room record and card
        // 555. The empty card and 999 belong to nobody.
        AppendBlock(reply, {Card(20261207, 90501, "00012345"), room, other, Card(20261207, 91000, ""),
                            Card(20261209, 180000, "555"), Card(20261209, 180100, "999")});
    }
    std::vector<AttendanceDetailRow> Rows(AttendanceDetailFilter filter) {
        return BuildAttendanceDetailRows(reply.data(), reply.size(), persons, groups, filter, "disabled");
    }
};

TEST(AttendanceDetailRows, OneRowPerMatchedPunchInReplyOrder) {
    DetailSite site;
    const auto rows = site.Rows({});
    ASSERT_EQ(rows.size(), 3u);
    // Numbers are person ids padded to eight digits, so id 12 becomes 00000012.
    EXPECT_EQ(rows[0].number, "00000012");
    EXPECT_EQ(rows[0].name, "Ana Lima");
    EXPECT_EQ(rows[0].group, "Front desk");
    EXPECT_EQ(rows[0].date, "2026-12-07");
    EXPECT_EQ(rows[0].time, "09:05:01");
    EXPECT_EQ(rows[1].number, "00000120");  // by room number
    EXPECT_EQ(rows[1].group, "disabled");   // group 0
    EXPECT_EQ(rows[1].time, "07:00:00");
    EXPECT_EQ(rows[2].group, "disabled");  // group 9 not fetched
}

TEST(AttendanceDetailRows, FilterByNumberOrNameFragment) {
    struct Case {
        AttendanceDetailFilter filter;
        std::vector<std::string> numbers;
    };
    // The full number 00000012 does not occur in 00000120, whereas a bare 12 would occur in both.
    // The text of 65 bytes is in no name, yet every row comes back: a filter that long is ignored.
    const Case cases[] = {
        {{AttendanceDetailFilter::kPersonNumber, "00000012"}, {"00000012"}},
        {{AttendanceDetailFilter::kPersonNumber, "120"}, {"00000120"}},
        {{AttendanceDetailFilter::kName, "Lima"}, {"00000012", "00000120"}},
        {{AttendanceDetailFilter::kName, "lima"}, {}},  // byte for byte
        {{AttendanceDetailFilter::kName, std::string(65, 'x')}, {"00000012", "00000120", "00000005"}},
    };
    DetailSite site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.text);
        std::vector<std::string> numbers;
        for (const AttendanceDetailRow& r : site.Rows(c.filter)) numbers.push_back(r.number);
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST(AttendanceDetailRows, NamesOfSixtyFourBytesShowEmpty) {
    DetailSite site;
    // The name is filled with 64 bytes and ended at index 64. Moving the end to index 63 leaves 63
    // bytes, the longest name shown whole. Row 0 stays Ana's because records match by card, not by
    // name.
    std::memset(site.persons[0].name, 'n', 64);
    site.persons[0].name[64] = 0;
    EXPECT_EQ(site.Rows({}).at(0).name, "");
    site.persons[0].name[63] = 0;
    EXPECT_EQ(site.Rows({}).at(0).name, std::string(63, 'n'));
}

}  // namespace
