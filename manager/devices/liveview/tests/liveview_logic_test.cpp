// The live view's rules without windows: the grid cells of every window
// count, the record and snapshot names (one safe component per outside name),
// and the door requests' texts and reply messages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "manager/devices/liveview/DoorCommands.h"
#include "manager/devices/liveview/LiveLayout.h"
#include "manager/devices/liveview/RecordNames.h"

namespace {

using liveview::Cell;

// ---- grid -------------------------------------------------------------------------------

TEST(LiveLayout, SixAndEightPutOneBigCellTopLeft) {
    // 700 x 500: cells 233 x 166, remainders 1 and 2, so the grid starts at (0, 1).
    const auto six = liveview::LayoutCells(6, 700, 500);
    // Each size check is an ASSERT because the lines after it index into the vector, and a short
    // result would be read past its end.
    ASSERT_EQ(six.size(), 6u);
    // The big cell spans two of the three columns and rows: 2 x 233 = 466 wide and 2 x 166 = 332
    // high.
    EXPECT_EQ(six[0], (Cell{0, 1, 466, 332}));
    EXPECT_EQ(six[1], (Cell{466, 1, 233, 166}));
    EXPECT_EQ(six[2], (Cell{466, 167, 233, 166}));
    // Numbering runs down the right column first, then along the bottom row, which starts at 1 +
    // 332 = 333.
    EXPECT_EQ(six[3], (Cell{0, 333, 233, 166}));
    EXPECT_EQ(six[5], (Cell{466, 333, 233, 166}));

    const auto eight = liveview::LayoutCells(8, 400, 400);
    ASSERT_EQ(eight.size(), 8u);
    // Eight windows use a 4 x 4 grid of 100-pixel cells, with the big cell covering 3 x 3. Cells 1
    // to 3 go down the right side and 4 to 7 along the bottom.
    EXPECT_EQ(eight[0], (Cell{0, 0, 300, 300}));
    EXPECT_EQ(eight[3], (Cell{300, 200, 100, 100}));
    EXPECT_EQ(eight[4], (Cell{0, 300, 100, 100}));
    EXPECT_EQ(eight[7], (Cell{300, 300, 100, 100}));
}

TEST(LiveLayout, OrdinaryGridsFillRowByRowAndStayInside) {
    struct Case {
        int count, columns, rows;
    };
    const Case cases[] = {{1, 1, 1}, {4, 2, 2}, {9, 3, 3}, {16, 4, 4}, {20, 5, 4}, {25, 5, 5}, {36, 6, 6}, {72, 9, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto g = liveview::GridFor(c.count);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        // 1001 leaves a remainder for every column count here above one, so rounding is exercised:
        // nine columns give 111 pixels each with 2 left over.
        const auto cells = liveview::LayoutCells(c.count, 1001, 777);
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.count));
        // Filling row by row puts the last cell furthest right and down, so its edges bound the
        // whole grid.
        const Cell last = cells.back();
        EXPECT_LE(last.x + last.width, 1001);
        EXPECT_LE(last.y + last.height, 777);
        EXPECT_EQ(cells[c.columns - 1].y, cells[0].y);  // first row stays one row
    }
}

TEST(LiveLayout, CountsOutsideTheMenus) {
    // 12 uses 3 x 3 cells: positions 9 .. 11 fall into a fourth row below the area.
    const auto twelve = liveview::LayoutCells(12, 300, 300);
    ASSERT_EQ(twelve.size(), 12u);
    // Position 9 is row 3, so y = 3 x 100 = 300, exactly the area's height: the cell exists but
    // lies wholly below it.
    EXPECT_EQ(twelve[9], (Cell{0, 300, 100, 100}));
    EXPECT_TRUE(liveview::LayoutCells(0, 300, 300).empty());
    // The layout caps a count that is too large at 72, while ClampWindowCount replaces one outside
    // its range with 4.
    EXPECT_EQ(liveview::LayoutCells(500, 900, 800).size(), 72u);
    EXPECT_EQ(liveview::ClampWindowCount(9), 9);
    EXPECT_EQ(liveview::ClampWindowCount(0), 4);
    EXPECT_EQ(liveview::ClampWindowCount(73), 4);
    EXPECT_EQ(liveview::ClampWindowCount(-5), 4);
}

TEST(LiveLayout, PlayerPictureKeepsTheStreamsAspect) {
    // 322 x 262 with the bar: 320 x 240 inside; 1280 x 720 letterboxes to 320 x 180.
    auto cells = liveview::PlayerLayout(322, 262, true, true, 1280, 720);
    // The picture area is 322 - 2 wide and 262 - 2 - 20 high. A height of 180 leaves 60 of the 240
    // rows, so the picture starts at 1 + 30 = 31.
    EXPECT_EQ(cells.picture, (Cell{1, 31, 320, 180}));
    // The bar stays below the full 240-row area, at 1 + 240, and does not move up to the
    // letterboxed picture.
    EXPECT_EQ(cells.bar, (Cell{1, 241, 320, 20}));
    // A tall stream gets side margins; the bar follows the picture's width.
    cells = liveview::PlayerLayout(322, 262, true, true, 720, 1280);
    EXPECT_EQ(cells.picture.y, 1);
    EXPECT_EQ(cells.picture.height, 240);
    EXPECT_EQ(cells.bar.width, cells.picture.width);
    // Without aspect, without a known stream, or without the bar.
    EXPECT_EQ(liveview::PlayerLayout(322, 262, true, false, 1280, 720).picture, (Cell{1, 1, 320, 240}));
    // A stream size of 0 x 0 has no ratio to keep, so the picture fills the area.
    EXPECT_EQ(liveview::PlayerLayout(322, 262, true, true, 0, 0).picture, (Cell{1, 1, 320, 240}));
    const auto bare = liveview::PlayerLayout(322, 262, false, false, 0, 0);
    // Without the bar its 20 rows go to the picture: 240 + 20 = 260.
    EXPECT_EQ(bare.picture, (Cell{1, 1, 320, 260}));
    EXPECT_EQ(bare.bar, (Cell{0, 0, 0, 0}));
}

// ---- names ------------------------------------------------------------------------------

std::tm At(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

TEST(RecordNames, ManualScheduleAndAlarmRecordings) {
    // The last three values are port, channel and reason. A reason with no word leaves its place
    // empty, which gives the double underscore before the time.
    liveview::RecordNameInput in{L"/rec/", L"Gate", L"192.0.2.10", 554, 0, 9};
    const std::tm t = At(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(liveview::MakeRecordPath(in, t), L"/rec/2024-03-05/Gate(192.0.2.10_554)_0__2024_03_05_14_07_09.avi");
    in.reason = 1;  // schedule: also an empty word
    EXPECT_EQ(liveview::MakeRecordPath(in, t), L"/rec/2024-03-05/Gate(192.0.2.10_554)_0__2024_03_05_14_07_09.avi");
    in.reason = 4;
    in.channel = 2;
    EXPECT_EQ(liveview::MakeRecordPath(in, t),
              L"/rec/2024-03-05/Gate(192.0.2.10_554)_2_TAMPER_2024_03_05_14_07_09.avi");
    in.reason = 99;  // outside the table: no word rather than a read past it
    EXPECT_EQ(liveview::MakeRecordPath(in, t), L"/rec/2024-03-05/Gate(192.0.2.10_554)_2__2024_03_05_14_07_09.avi");
    // The snapshot folder comes without a closing slash, unlike the record folder, and the number
    // at the end keeps its sign.
    EXPECT_EQ(liveview::MakeSnapshotPath(L"/snap", L"Gate", t, -12),
              L"/snap/2024-03-05/Gate_2024_03_05_14_07_09_-12.jpg");
}

TEST(RecordNames, OutsideNamesBecomeOneComponent) {
    // Separators, control characters and wildcards are replaced one for one. Dots matter only when
    // they are the whole name, so ".." becomes "_" while "../../etc/passwd" keeps its dots.
    const std::map<std::wstring, std::wstring> cases = {
        {L"../../etc/passwd", L".._.._etc_passwd"},
        {L"..", L"_"},
        {L".", L"_"},
        {L"", L"_"},
        {L"C:\\door\\a", L"C__door_a"},
        {L"a\tb\nc", L"a_b_c"},
        {L"x*?\"<>|y", L"x______y"},
        {L"Tür Nord", L"Tür Nord"},
        {std::wstring(200, L'a'), std::wstring(kMaxPathComponent, L'a')},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(SafePathComponent(in), want);

    const std::tm t = At(2024, 1, 2, 3, 4, 5);
    const std::wstring snap = liveview::MakeSnapshotPath(L"/snap", L"../x", t, 1);
    EXPECT_EQ(snap, L"/snap/2024-01-02/.._x_2024_01_02_03_04_05_1.jpg");
    // The host is cleaned as well as the name; otherwise its slashes would add path steps.
    liveview::RecordNameInput in{L"/rec/", L"/abs", L"h/../..", 1, 0, 9};
    EXPECT_EQ(liveview::MakeRecordPath(in, t).find(L"/.."), std::wstring::npos);
}

// ---- door requests ----------------------------------------------------------------------

liveview::DoorTexts FakeTexts() {
    // The prefixes P and U show in the expected text which of the two lookups supplied it.
    return {[](uint32_t id) { return L"P" + std::to_wstring(id); },
            [](uint32_t id) {
                // These two texts carry a "%d", so the cases can see the lock duration being
                // filled in.
                if (id == 100122 || id == 100125) return std::wstring(L"lock %d s");
                return L"U" + std::to_wstring(id);
            }};
}

TEST(DoorCommands, ReplyMessages) {
    struct Case {
        const char* reply;
        int model;
        const wchar_t* want;
    };
    // The same reply can read differently by model: -14 with duration 9 gives the bare text for
    // model 3 and adds "(lock 9 s)" for model 7. With no duration, -11 shows 5. Unknown results
    // and unreadable replies share P637.
    const Case cases[] = {
        {R"({"cmd":16,"open_door_res":0})", 3, L"P638"},
        {R"({"cmd":16,"open_door_res":-16,"lock_duration":8})", 3, L"lock 8 s"},
        {R"({"cmd":16,"open_door_res":-18})", 7, L"U100123"},
        {R"({"cmd":16,"open_door_res":-14,"lock_duration":9})", 3, L"U100121"},
        {R"({"cmd":16,"open_door_res":-14,"lock_duration":9})", 7, L"U100121(lock 9 s)"},
        {R"({"cmd":16,"open_door_res":-11})", 6, L"U100080(lock 5 s)"},
        {R"({"cmd":16,"open_door_res":-19,"lock_duration":2})", 8, L"U100124(lock 2 s)"},
        {R"({"cmd":16,"open_door_res":-99})", 3, L"P637"},
        {R"({"cmd":16})", 3, L"P637"},  // no result field
        {"not json", 3, L"P637"},
        {"", 3, L"P637"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto reply = liveview::ReadOpenDoorReply(c.reply, std::strlen(c.reply));
        EXPECT_EQ(liveview::OpenDoorMessage(reply, c.model, FakeTexts()), c.want);
    }
    // One byte over the limit gives the result -1.
    const std::string big(liveview::kMaxReply + 1, ' ');
    EXPECT_EQ(liveview::ReadOpenDoorReply(big.data(), big.size()).result, -1);
    // A language text is never a format: only the first "%d" is filled.
    EXPECT_EQ(liveview::FillNumber(L"%s %d %d %n", 3), L"%s 3 %d %n");
}

TEST(DoorCommands, RequestAndForcedOpeningTexts) {
    // The whole text is compared, so field order and spacing count too.
    EXPECT_EQ(liveview::OpenDoorRequest(42, 1), R"({"id":42,"door_index":1})");

    const std::tm t = At(2024, 3, 5, 14, 7, 9);
    // Door indexes start at 0, so index 1 must write the second door's fields, whose end time has
    // the suffix 2.
    const std::string door2 = liveview::ForcedOpeningXml(1, 30, t);
    EXPECT_NE(door2.find("<Module_Forced_Opening>"), std::string::npos) << door2;
    for (const char* part : {"<P15455>1</P15455>", "<Open_Door_End_Time2>2024-03-05 14:07:09</Open_Door_End_Time2>",
                             "<P15456>30</P15456>"})
        EXPECT_NE(door2.find(part), std::string::npos) << part << " in " << door2;
    // The order of the elements is checked as well: P15455, then the end time, then P15456.
    EXPECT_LT(door2.find("P15455"), door2.find("Open_Door_End_Time2"));
    EXPECT_LT(door2.find("Open_Door_End_Time2"), door2.find("P15456"));
    EXPECT_EQ(door2.find("P15429"), std::string::npos);

    const std::string door1 = liveview::ForcedOpeningXml(0, 60, t);
    EXPECT_NE(door1.find("<P15430>60</P15430>"), std::string::npos) << door1;
    // The closing bracket matters: without it the search would also match Open_Door_End_Time2.
    EXPECT_NE(door1.find("<Open_Door_End_Time>"), std::string::npos);

    const std::string end = liveview::EndForcedOpeningXml(1);
    EXPECT_NE(end.find("<P15455>0</P15455>"), std::string::npos) << end;
    // Here the bracket is left out on purpose, so neither door's end time may appear.
    EXPECT_EQ(end.find("Open_Door_End_Time"), std::string::npos);
}

TEST(DoorCommands, HoldTimeField) {
    // Both ends of the range, 5 and 480, are accepted.
    const std::map<std::wstring, int> good = {{L"5", 5}, {L"60", 60}, {L"480", 480}};
    for (const auto& [text, want] : good) {
        int v = 0;
        EXPECT_TRUE(liveview::ValidHoldTime(text, &v)) << text.size();
        EXPECT_EQ(v, want);
    }
    // 4 and 481 lie just outside the range. "6 0" and "6.5" must fail as a whole, though a parser
    // that stopped at the first odd character would read 6.
    for (const wchar_t* bad : {L"", L"4", L"481", L"1000", L"-5", L"6 0", L"6.5", L"abc"})
        EXPECT_FALSE(liveview::ValidHoldTime(bad, nullptr));
}

}  // namespace
