// The device log rows from a log query reply: the block walk and its bounds,
// the time-of-day window, the type folding and filter, the person match, the
// room filter, the cells (type texts, door suffixes, caller texts), and the
// CSV of the list.
#include <gtest/gtest.h>

// The records are written with designated initializers that name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstring>
#include <string>
#include <vector>

#include "manager/deviceadmin/config/DeviceLogRows.h"
#include "manager/shell/PersonQueries.h"

namespace {

// Dates and times are decimal digits, not counts: 20250102 is 2 January 2025 and 100000 is
// 10:00:00. The defaults give a record that passes the default filter, so a case names what it
// tests.
struct Rec {
    uint32_t date = 20250102, time = 100000, type = 1, door = 0, sub = 0, v1 = 0, v2 = 0;
    std::string text, card;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Lays out one device's part of a reply: the name with its length, two more words, then the size
// of the record data in bytes, not in records, and the records. Blocks can be joined end to end to
// form a longer reply.
std::vector<uint8_t> Block(const std::string& device, const std::vector<Rec>& recs) {
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(device.size()));
    out.insert(out.end(), device.begin(), device.end());
    PutU32(out, 20250102);
    PutU32(out, 1);
    PutU32(out, static_cast<uint32_t>(recs.size() * sizeof(DEVICE_LOG_UNIT)));
    for (const Rec& r : recs) {
        DEVICE_LOG_UNIT u{};
        u.date = r.date;
        u.time = r.time;
        u.type = r.type;
        u.door = r.door;
        u.sub1 = r.sub;
        u.sub2 = r.v1;
        u.sub3 = r.v2;
        // Copying one byte less than the field keeps the zero from the initialiser at its end, so
        // an overlong text is cut but stays terminated.
        std::strncpy(u.text, r.text.c_str(), sizeof u.text - 1);
        std::strncpy(u.cardNum, r.card.c_str(), sizeof u.cardNum - 1);
        const auto* p = reinterpret_cast<const uint8_t*>(&u);
        out.insert(out.end(), p, p + sizeof u);
    }
    return out;
}

// The first person can be found by card, SIP number or room 12. The second has virtual number 0,
// which counts as having no room, and can be found by card alone.
std::vector<CPersonBaseInfo> People() {
    std::vector<CPersonBaseInfo> people(2);
    people[0].virtualNum = 12;
    std::strcpy(people[0].cardNum, "1000");
    std::strcpy(people[0].sipNum, "sip-12");
    std::strcpy(people[0].name, "Ann Lee");
    people[1].virtualNum = 0;
    std::strcpy(people[1].cardNum, "2000");
    std::strcpy(people[1].name, "No Room");
    return people;
}

// Each of the two lookups returns the id it was asked for, prefixed with p or P, so an expected
// cell shows both which lookup was used and with which id. Id 695 is the door word and gets real
// text to keep the suffixes readable.
DeviceLogTexts Texts() {
    return {[](uint32_t id) { return id == 695 ? std::wstring(L"门") : L"p" + std::to_wstring(id); },
            [](uint32_t id) { return L"P" + std::to_wstring(id); }};
}

// Every device name gets the same type word. The default 0x203 suits most cases; the call cases
// also pass 0x103, which changes the texts chosen.
std::vector<DeviceLogRow> Rows(const std::vector<uint8_t>& reply, const DeviceLogFilter& filter = {},
                               uint32_t typeWord = 0x203) {
    const auto people = People();
    return BuildDeviceLogRows(
        reply.data(), reply.size(), people.data(), people.size(), filter,
        [typeWord](const std::wstring&) { return typeWord; }, Texts());
}

}  // namespace

TEST(DeviceLogRows, OneRecordCellByCell) {
    const auto rows =
        Rows(Block("Gate A", {{.time = 80102, .type = 1, .door = 2, .text = "12", .card = "0000001000"}}));
    ASSERT_EQ(rows.size(), 1u);
    // The time 80102 needs its leading zero restored to read 08:01:02. Door field 2 means both
    // doors, not a third one, hence the two names in the suffix.
    const std::wstring expected[7] = {L"1",  L"Gate A", L"2025-01-02 08:01:02", L"P100025(门 1,门 2)", L"Ann Lee",
                                      L"12", L"12"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(rows[0].cells[c], expected[c]) << "column " << c;
}

TEST(DeviceLogRows, TypeTextsAndCallerCells) {
    // Each case gives one record and the two cells that depend on its kind: column 3, the type
    // text with its suffix, and column 6, the caller or free text.
    struct Case {
        const char* what;
        Rec rec;
        uint32_t typeWord;
        std::wstring type, col6;
    };
    // The door field 0 shows as door 1, 1 as door 2, 3 as the bare word Webrelay, and 4 as
    // nothing; calls and temperature records get no suffix even with door 0. The top four bits of
    // sub are a flag that changes the type, as in 0x10000000 on type 4. In "Bob|1f" the part after
    // the bar is hexadecimal, so it shows as 31. The temperature cases show 37 from v2 when there
    // is a card and 36 from v1 when there is none.
    const Case cases[] = {
        {"remote opening with text", {.type = 7, .text = "via app"}, 0x203, L"p635(门 1)", L"via app"},
        {"remote opening without text", {.type = 7}, 0x203, L"p530(门 1)", L""},
        {"temporary code", {.type = 3, .text = "TEMP_PIN_OPEN_DOOR"}, 0x203, L"p630(门 1)", L""},
        {"private code", {.type = 3, .door = 1, .text = "99"}, 0x203, L"p529(门 2)", L""},
        {"wiegand card", {.type = 1, .sub = 0x100}, 0x203, L"P100025(p676)(门 1)", L""},
        {"unauthorised attempt", {.type = 1, .door = 3, .sub = 3}, 0x203, L"p700Webrelay", L""},
        {"door field 4 has no suffix", {.type = 6, .door = 4}, 0x203, L"P100058", L""},
        {"6/2 is code 33", {.type = 6, .sub = 2}, 0x203, L"P100063(门 1)", L""},
        {"11/10 is code 43", {.type = 11, .sub = 10}, 0x203, L"P100074", L""},
        {"4 with nibble 1", {.type = 4, .sub = 0x10000000}, 0x203, L"P100060(门 1)", L""},
        {"10 with nibble 2 named as 16", {.type = 10, .sub = 0x20000000}, 0x203, L"P100061", L""},
        {"call from a model-1 station", {.type = 5, .sub = 4, .text = "Bob"}, 0x103, L"p575", L"(2)Bob"},
        {"call with a card number", {.type = 5, .sub = 1, .text = "x", .card = "77"}, 0x103, L"P100049", L"77x"},
        {"call with a hex extension", {.type = 5, .sub = 0, .text = "Bob|1f"}, 0x203, L"P100050", L"Bob:31"},
        {"temperature with a card",
         {.type = 14, .sub = 1, .v1 = 36, .v2 = 37, .card = "5"},
         0x203,
         L"P100090(37\u2103)-P100093",
         L""},
        {"temperature without card", {.type = 14, .sub = 2, .v1 = 36}, 0x203, L"P100091(36\u2103)-P100094", L""},
        {"code 42 shows its text", {.type = 11, .sub = 9, .text = "lift"}, 0x203, L"P100073(lift)", L""},
        {"type 0 has no text", {.type = 0}, 0x203, L"", L""},
    };
    for (const Case& c : cases) {
        const auto rows = Rows(Block("G", {c.rec}), {}, c.typeWord);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].cells[3], c.type) << c.what;
        EXPECT_EQ(rows[0].cells[6], c.col6) << c.what;
    }
}

TEST(DeviceLogRows, FiltersByTimeTypeAndRoom) {
    // Seven records over two days, set close to the window's edges. Just the second has a card, so
    // it is the one a room filter can find.
    const auto reply = Block("G", {
                                      {.date = 20250101, .time = 75959, .type = 1},
                                      {.date = 20250101, .time = 83000, .type = 1, .card = "1000"},
                                      {.date = 20250101, .time = 90001, .type = 1},
                                      {.date = 20250102, .time = 80000, .type = 4, .sub = 0x10000000},
                                      {.date = 20250102, .time = 85959, .type = 4},
                                      {.date = 20250102, .time = 86000, .type = 6, .sub = 2},
                                      {.date = 20250102, .time = 87000, .type = 44},
                                  });
    struct Case {
        DeviceLogFilter filter;
        size_t rows;
    };
    // The fields are type, room, start and end. Times are compared as plain numbers, so 86000 lies
    // inside 80000 to 90000 though no clock shows it. That window keeps 83000 of the first day and
    // 80000, 85959 and 86000 of the second, which makes 4; 87000 is inside too but has type 44.
    // The filter works on the folded type, so the record 6/2 answers to 33 and no longer to 6.
    const Case cases[] = {
        {{0, 0, 0, 235959}, 6},     // type 44 and above never show
        {{0, 0, 80000, 90000}, 4},  // the window applies to every day
        {{15, 0, 0, 235959}, 1},    // type 4 with the flag nibble
        {{4, 0, 0, 235959}, 1},     // without it
        {{33, 0, 0, 235959}, 1},    // 6/2 found as 33
        {{6, 0, 0, 235959}, 0},     // and not as 6
        {{0, 12, 0, 235959}, 1},    // the room hides unmatched records
        {{0, 13, 0, 235959}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rows(reply, c.filter).size(), c.rows)
            << "type " << c.filter.typeCode << " room " << c.filter.room << " from " << c.filter.startHms;
    }
}

TEST(DeviceLogRows, PersonMatchByKind) {
    struct Case {
        const char* what;
        Rec rec;
        std::wstring name;
    };
    // Which field identifies the person depends on the record type: the card for 1, the SIP number
    // for 2, the room for 6. Type 3 tries the card first, so card 2000 wins over text 12, which
    // would have found Ann Lee. Type 9 finds nobody even with a known card.
    const Case cases[] = {
        {"card ignoring leading zeros", {.type = 1, .card = "0000001000"}, L"Ann Lee"},
        {"code 43 by card", {.type = 11, .sub = 10, .card = "2000"}, L"No Room"},
        {"sip number", {.type = 2, .text = "sip-12"}, L"Ann Lee"},
        {"code by room text", {.type = 3, .text = "12"}, L"Ann Lee"},
        {"code by card before text", {.type = 3, .text = "12", .card = "2000"}, L"No Room"},
        {"room record", {.type = 6, .text = "12"}, L"Ann Lee"},
        {"empty card matches nobody", {.type = 1}, L""},
        {"other kinds match nobody", {.type = 9, .card = "1000"}, L""},
    };
    for (const Case& c : cases) {
        const auto rows = Rows(Block("G", {c.rec}));
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].cells[4], c.name) << c.what;
    }
    // A person without a room number shows the name only.
    const auto rows = Rows(Block("G", {{.type = 1, .text = "t", .card = "2000"}}));
    EXPECT_EQ(rows[0].cells[5], L"");
    // The record's own text "t" does not appear here either; for a card record this column is not
    // filled from the text.
    EXPECT_EQ(rows[0].cells[6], L"");
}

TEST(DeviceLogRows, MalformedRepliesStayInsideTheirBytes) {
    // Three bytes cannot hold even the length of the device name.
    EXPECT_TRUE(Rows({1, 0, 0}).empty());
    // A block whose data holds less than one record.
    auto partial = Block("G", {{.type = 1}});
    // The block still announces one full record, so the walk has to compare the announced size
    // with the bytes left.
    partial.resize(partial.size() - 1);
    EXPECT_TRUE(Rows(partial).empty());
    // A name longer than the reply.
    std::vector<uint8_t> longName;
    PutU32(longName, 1000);
    // The length says 1000, but 36 bytes follow it.
    longName.resize(40, 'x');
    EXPECT_TRUE(Rows(longName).empty());
    // Two blocks back to back, numbered in fetch order.
    auto two = Block("A", {{.type = 1}, {.type = 1}});
    const auto second = Block("B", {{.type = 1}});
    two.insert(two.end(), second.begin(), second.end());
    const auto rows = Rows(two);
    ASSERT_EQ(rows.size(), 3u);
    // Numbering runs on across blocks and does not start again for the second device.
    EXPECT_EQ(rows[2].cells[0], L"3");
    EXPECT_EQ(rows[2].cells[1], L"B");
}

TEST(DeviceLogRows, CsvQuotesWhatNeedsIt) {
    const std::string csv = DeviceLogCsv({L"No", L"Name"}, {{L"1", L"Lee, Ann"}, {L"2", L"say \"hi\""}});
    // A comma or a quote puts the cell in quotes, and quotes inside are doubled; other cells stay
    // bare. Each row, the last included, ends with CR LF.
    EXPECT_EQ(csv, "No,Name\r\n1,\"Lee, Ann\"\r\n2,\"say \"\"hi\"\"\"\r\n");
}
