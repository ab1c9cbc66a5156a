// The time table (minute cells, frames from HHMM times, the layout of a
// week, the edit cell's click), the describe table and progress bar, and
// the month calendar, on the headless display against reference pictures.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZBFC/ZBDateTable.h"
#include "ZBFC/ZBDescribeTable.h"
#include "ZBFC/ZBTimeTable.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// Packs the end minute into the high 16 bits and the start into the low 16, the form in which a
// row's frames are compared. Frame(480, 720) is 720 * 65536 + 480 = 47186400. Minutes run to 1440,
// so both halves fit.
uint32_t Frame(int start, int end) { return (static_cast<uint32_t>(end) << 16) | static_cast<uint32_t>(start); }

// A day's frames as the client keeps them: "HHMM-HHMM" texts, comma separated.
void PutDay(ZBTimeTable& table, int row, const std::wstring& spans) {
    // An empty text yields no span, so the row is left as it was.
    std::wstringstream in(spans);
    std::wstring span;
    while (std::getline(in, span, L',')) {
        const auto dash = span.find(L'-');
        // stoul reads base 10, so the leading zero of "0830" is dropped and 830 is passed on as an
        // HHMM number, not as minutes. The row has to exist already, because PutDay inserts
        // nothing itself.
        table.PutInTimeframe(row, static_cast<unsigned>(std::stoul(span.substr(0, dash))),
                             static_cast<unsigned>(std::stoul(span.substr(dash + 1))));
    }
}
}  // namespace

// Works on the table's data alone: no window is created, so the frames must come out right without
// a layout or paint.
TEST(ZBTimeTable, FramesFromHhmmTimes) {
    ZBTimeTable table;
    // InsertItem returns the row count after the insertion, hence i + 1. The negative index below
    // adds nothing and returns the unchanged count, 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.InsertItem(i, L"day", 0), i + 1);
    EXPECT_EQ(table.InsertItem(-1, L"none", 0), 3);
    struct Case {
        int row;
        unsigned start, end;
        std::vector<uint32_t> frames;  // of that row afterwards
    };
    // The cases run in order on the same three rows and build on each other. Row 1 first holds 480
    // to 720; adding 1100-1400 (660 to 840) overlaps it and leaves the single frame 480 to 840.
    // Reordering the cases changes the expected lists.
    const Case cases[] = {
        {0, 0, 2400, {Frame(0, 1440)}},      // the whole day
        {1, 800, 1200, {Frame(480, 720)}},   // 08:00 to 12:00
        {1, 1100, 1400, {Frame(480, 840)}},  // overlapping frames merge
        {1, 1500, 1530, {Frame(480, 840), Frame(900, 930)}},
        {2, 1200, 800, {}},                                     // an end before the start marks nothing
        {2, 830, 831, {Frame(510, 511)}},                       // 0830 is minute 510
        {2, 2330, 2600, {Frame(510, 511), Frame(1410, 1440)}},  // past 24:00 counts as 24:00
    };
    for (const Case& c : cases) {
        table.PutInTimeframe(c.row, c.start, c.end);
        // The times are streamed into the message because all cases share this line; without them
        // a failure would not tell which case broke.
        EXPECT_EQ(table.GetItem(c.row)->frames, c.frames) << c.start << "-" << c.end;
    }
    // Rows 0 to 2 exist, so 3 is the first index past the end; the call must simply return.
    // ClearTime then empties the frames but keeps the rows, which GetItem still finds.
    table.PutInTimeframe(3, 0, 2400);  // no such row
    table.ClearTime();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(table.GetItem(i)->frames.empty());
    EXPECT_EQ(table.GetItemData(5), 0u);
    EXPECT_EQ(table.GetItem(-1), nullptr);
}

TEST(ZBTimeTable, AWeekOfFramesFillsTheWindow) {
    HWND host = zbtest::MakeHost(30, 30, 640, 340);
    ZBTimeTable table;
    // Seven rows in 7 x 40 + 30 + 2 pixels: rows 40 high under a header of 30.
    ASSERT_TRUE(table.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 620, 7 * 40 + 30 + 2), host));
    table.SetEditImage(132);
    const wchar_t* days[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"星期六"};
    const wchar_t* spans[] = {L"0000-2400",           L"0830-1200,1330-1800", L"0830-1200,1330-1800",
                              L"0830-1200,1330-1800", L"0830-1200,1330-1800", L"0830-1200,1300-1530",
                              L"2200-2400,0000-0600"};
    // The rows go in first, since PutDay addresses them by index.
    for (int d = 0; d < 7; ++d) table.InsertItem(d, days[d], static_cast<unsigned long>(d));
    for (int d = 0; d < 7; ++d) PutDay(table, d, spans[d]);
    uitest::Pump();
    EXPECT_EQ(table.GetItemHeight(), 40);
    EXPECT_EQ(table.GetHeaderHeight(), 30);
    // Saturday's evening span was put in before its morning one, yet the frames come back ordered
    // by start: 0 to 360, then 1320 to 1440. They do not touch, so they stay separate.
    EXPECT_EQ(table.GetItem(6)->frames, (std::vector<uint32_t>{Frame(0, 360), Frame(1320, 1440)}));
    EXPECT_TRUE(uitest::MatchesReference(host, "time_table_week"));
    // One pixel less: rows of 39 and a header of 36.
    table.MoveWindow(10, 10, 620, 7 * 40 + 30 + 1, TRUE);
    uitest::Pump();
    // The client height is now 311. Less 2 for the borders and 30 for the header, 279 / 7 gives
    // rows of 39 after rounding down. The header takes the remainder: 309 - 7 * 39 = 36.
    EXPECT_EQ(table.GetItemHeight(), 39);
    EXPECT_EQ(table.GetHeaderHeight(), 36);

    // A release after a press on the top-left cell (wherever it happens) tells
    // the parent; a press elsewhere does not.
    uitest::Painted::Reset();
    zbtest::Press(table.GetHwnd(), 10, 10, true);
    // The button comes up far outside the top-left cell, which shows that the place of the press
    // decides and not that of the release.
    zbtest::Press(table.GetHwnd(), 300, 200, false);
    auto clicks = zbtest::Sent(host, ZBM_TIMETABLECLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, reinterpret_cast<WPARAM>(table.GetHwnd()));
    zbtest::ClickAt(table.GetHwnd(), 300, 200);
    // The list still holds the one message from before, so a count of 1 means that the click at
    // (300, 200) added none.
    EXPECT_EQ(zbtest::Sent(host, ZBM_TIMETABLECLICK).size(), 1u);
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBDescribeTable, RowsWrapAndScrollWhenTaller) {
    HWND host = zbtest::MakeHost(30, 30, 340, 220);
    ZBDescribeTable table;
    ASSERT_TRUE(table.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 320, 200), host));
    EXPECT_EQ(table.InsertItem(-1, L"x", L"y", 0), 0);
    // Redrawing is off while rows go in, yet the label width is already up to date after each
    // insertion, as the checks before SetRedraw(TRUE) require.
    table.SetRedraw(FALSE);
    EXPECT_EQ(table.InsertItem(0, L"Name", L"Front door", 1), 1);
    // The label column is at least 30 pixels wide, however short the labels are.
    EXPECT_GE(table.GetLabelWidth(), 30);
    const int label = table.GetLabelWidth();
    // Index 5 lies past the end of a one-row table, so the row is appended and the count becomes
    // 2.
    EXPECT_EQ(table.InsertItem(5, L"IP", L"192.168.1.20", 2), 2);
    EXPECT_EQ(table.GetLabelWidth(), label);  // a shorter label leaves the column
    table.SetRedraw(TRUE);
    EXPECT_FALSE(table.IsScrolling());
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "describe_table_fits"));

    table.SetRedraw(FALSE);
    table.InsertItem(9, L"Remark",
                     L"Opens to the courtyard; the card reader on the left side is replaced every spring, the PIN "
                     L"pad on the right was added later.",
                     3);
    for (int i = 0; i < 6; ++i) table.InsertItem(99, (L"Line " + std::to_wstring(i)).c_str(), L"value", 0);
    table.SetRedraw(TRUE);
    // Checked before messages are pumped: the decision to scroll must be made by the time
    // SetRedraw(TRUE) returns, not at the next paint.
    EXPECT_TRUE(table.IsScrolling());
    ASSERT_NE(table.GetScrollCtrl(), nullptr);
    EXPECT_TRUE(table.GetScrollCtrl()->IsWindowVisible());
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "describe_table_scrolling"));
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBProgressCtrl, BarFollowsThePosition) {
    HWND host = zbtest::MakeHost(30, 30, 240, 40);
    ZBProgressCtrl bar;
    ASSERT_TRUE(bar.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(20, 10, 200, 16), host));
    bar.SetRange(0);
    // With a range of 0 the filled share has no value, so the position must not be divided by it.
    // The pixel tested below, near the left end, keeps the background colour.
    bar.SetPos(5);  // no range: no bar, no failure
    uitest::Pump();
    EXPECT_EQ(zbtest::ColorAt(host, 20 + 2, 18), 0xE0E0E0u);
    bar.SetRange(100);
    bar.SetPos(25);
    EXPECT_EQ(bar.GetPos(), 25);
    EXPECT_EQ(bar.GetRange(), 100);
    uitest::Pump();
    // 25 of 100 on a bar 200 pixels wide fills 50 pixels, columns 0 to 49. Column 49 has the bar's
    // colour and column 50 the background, which pins the edge to the pixel.
    EXPECT_EQ(zbtest::ColorAt(host, 20 + 49, 18), 0xCC7A00u);  // 50 px of bar
    EXPECT_EQ(zbtest::ColorAt(host, 20 + 50, 18), 0xE0E0E0u);
    bar.SetPos(400);  // past the range: the bar stops at the end
    uitest::Pump();
    // Column 199 is the last one of the bar, so a position of 400 in a range of 100 fills the full
    // width.
    EXPECT_EQ(zbtest::ColorAt(host, 20 + 199, 18), 0xCC7A00u);
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBDateTable, MonthGridArrowsAndDayClicks) {
    HWND host = zbtest::MakeHost(30, 30, 740, 420);
    ZBDateTable table;
    ASSERT_TRUE(table.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 720, 400), host));
    // Six weeks of seven days, the size of the whole grid. GetAllDateItems fills only as many
    // entries as the month has days and returns that number.
    ZBDateTableSubItem* cells[42] = {};
    EXPECT_EQ(table.GetAllDateItems(cells), 0);  // empty until SetDate
    EXPECT_EQ(table.GetAllDateItems(nullptr), 0);
    uitest::Painted::Reset();
    table.SetDate(2025, 2, 1);
    auto months = zbtest::Sent(host, ZBM_MONTHCHANGE);
    ASSERT_EQ(months.size(), 1u);
    // The month is sent as YYYYMMDD with a day of 00: February 2025 gives 20250200.
    EXPECT_EQ(months[0].lParam, 2025 * 10000 + 2 * 100);
    // February 2025 begins on a Saturday and ends in row 4.
    EXPECT_EQ(table.GetCell(0, 5)->date, 0);
    EXPECT_EQ(table.GetCell(0, 6)->date, 20250201);
    EXPECT_EQ(table.GetCell(4, 5)->date, 20250228);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(table.GetCell(5, c)->date, 0);
    EXPECT_EQ(table.GetAllDateItems(cells), 28);
    // The array holds the dated cells without the blank ones before the 1st, so day n is at index
    // n - 1.
    EXPECT_EQ(cells[13]->date, 20250214);
    EXPECT_EQ(table.SetDateData(2025, 2, 14, 7), 1);
    // The array points at the table's own cells, so data set by date shows up here without
    // fetching them again.
    EXPECT_EQ(cells[13]->data, 7u);
    EXPECT_EQ(cells[12]->data, 0u);
    table.SetTiltle(L"值班表 Duty roster");
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "date_table_february"));

    // A click on the 14th (row 2, Friday) is reported with its cell.
    uitest::Painted::Reset();
    // The 1st stands alone in column 6 of row 0, so the 2nd opens row 1, the 9th opens row 2 and
    // the 14th falls in column 5.
    const ZBDateTableSubItem* fourteenth = table.GetCell(2, 5);
    ZBRect next = table.GetPartRect(ZBDateTable::kNext);
    // The header is a window of its own, so its screen rectangle is converted to the table's
    // coordinates. A RECT is laid out as two POINTs, which is why each corner can be converted in
    // place.
    const RECT header = [&] {
        RECT r{};
        GetWindowRect(table.GetHeaderCtrl()->GetHwnd(), &r);
        ScreenToClient(table.GetHwnd(), reinterpret_cast<POINT*>(&r.left));
        ScreenToClient(table.GetHwnd(), reinterpret_cast<POINT*>(&r.right));
        return r;
    }();
    // What remains of the 400 pixels after 2 for the borders, 40 above the header and the header
    // itself is shared by six rows.
    const int rowHeight = (400 - 2 - 40 - (header.bottom - header.top)) / 6;
    zbtest::ClickAt(table.GetHwnd(), (fourteenth->left + fourteenth->right) / 2, header.bottom + 2 * rowHeight + 10);
    auto clicks = zbtest::Sent(host, ZBM_DATECLICK);
    ASSERT_EQ(clicks.size(), 1u);
    // The message carries the address of the table's cell itself, so the handler can read its date
    // and data directly.
    EXPECT_EQ(clicks[0].lParam, reinterpret_cast<LPARAM>(fourteenth));
    EXPECT_EQ(clicks[0].wParam, reinterpret_cast<WPARAM>(table.GetHwnd()));

    // December 2025 and the next arrow: January 2026.
    table.SetTiltle(L"");
    table.SetDate(2025, 12, 10);
    // SetDate itself sends a month change, so the record is cleared after it; otherwise the
    // arrow's single message could not be told apart.
    uitest::Painted::Reset();
    zbtest::ClickAt(table.GetHwnd(), (next.left + next.right) / 2, (next.top + next.bottom) / 2);
    EXPECT_EQ(table.GetYear(), 2026);
    EXPECT_EQ(table.GetMonth(), 1);
    months = zbtest::Sent(host, ZBM_MONTHCHANGE);
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0].lParam, 2026 * 10000 + 1 * 100);
    const ZBRect previous = table.GetPartRect(ZBDateTable::kPrevious);
    zbtest::ClickAt(table.GetHwnd(), previous.left + 20, previous.top + 20);
    // Five pixels lower than the first click, since two quick presses on one spot can arrive as a
    // double click. Two steps back from January 2026 end at November 2025.
    zbtest::ClickAt(table.GetHwnd(), previous.left + 20, previous.top + 25);
    EXPECT_EQ(table.GetYear(), 2025);
    EXPECT_EQ(table.GetMonth(), 11);

    // The title opens the year picker; a year chosen rebuilds the grid.
    const ZBRect title = table.GetPartRect(ZBDateTable::kTitle);
    zbtest::ClickAt(table.GetHwnd(), (title.left + title.right) / 2, (title.top + title.bottom) / 2);
    ZBDropList* picker = table.GetYearPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->IsWindowVisible());
    EXPECT_EQ(picker->GetItemCount(), 20);
    // The list starts ten years before the year shown, 2025, and its 20 rows run to 2034.
    EXPECT_STREQ(picker->GetCuselString(0), L"2015");
    // One pixel of border, twelve rows of 20 and half a row: the click lands in row 12, which is
    // 2015 + 12 = 2027. The month stays at November.
    zbtest::ClickAt(picker->GetHwnd(), 20, 1 + 12 * 20 + 10);
    EXPECT_FALSE(picker->IsWindowVisible());
    EXPECT_EQ(table.GetYear(), 2027);
    EXPECT_EQ(table.GetMonth(), 11);
    DestroyWindow(host);
    uitest::Pump();
}
