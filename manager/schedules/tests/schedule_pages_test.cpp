// The schedule pages' windows headless, without a server: the editors read
// from their controls and refusing on OK with one message and the editor
// left open (tables), what an accepted editor hands back, the holiday
// editor's ranges, the person picker's group walk, and the time frame page
// as drawn (reference picture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/schedules/HolidaySchedulePane.h"
#include "manager/schedules/PersonPicker.h"
#include "manager/schedules/ReportSchedulePane.h"
#include "manager/schedules/TimeFramePane.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "manager/schedules/tests/HeadlessPages.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"SchedulePagesTest");
// This runs during static initialisation, so the environment is registered before the tests start.
// gtest takes ownership of the object, which is why nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;

using namespace attendance_test;
using Pages = HeadlessPages;

// The record is value-initialised, so its times and allowances are zero. The id and name are
// enough for the editor's name clash check.
TIMEFRAME_UNIT Frame(int32_t id, const char* name) {
    TIMEFRAME_UNIT tf{};
    tf.id = id;
    CopyRecordText(tf.name, name);
    return tf;
}

// Each row opens a fresh editor, fills it and presses OK, then expects either no message and a
// finished record, or one message and the typed text still in place.
TEST_F(Pages, TimeFrameEditorRefusesInOrderAndKeepsItsValues) {
    const TIMEFRAME_UNIT list[] = {Frame(1, "Day"), Frame(2, "Late")};
    struct Case {
        std::wstring name;
        int32_t startIn, workStart, endIn, startOut, workEnd, endOut;
        bool nextDay;
        const wchar_t* late;
        std::wstring message;  // empty: accepted
    };
    // The length refusal is put together from the field's label, a line break, Lang(416) and the
    // limit. The row that expects it uses 64 characters, one over the limit.
    const std::wstring maxLength = std::wstring(L"Name\r\n") + Lang(416) + L"63";
    // Times are HHMMSS digits, so 90000 is 09:00:00. In the next-day rows check-out ends at 02:00
    // (20000), which passes when check-in starts at 06:00 (60000) and is refused with Lang(706)
    // when it starts at 01:00 (10000). The 1441 and -1 rows are refused although their message is
    // empty; the loop below works that out from the late minutes.
    const Case cases[] = {
        {L"   ", 0, 90000, 120000, 140000, 180000, 235900, false, L"0", Lang(145)},
        {std::wstring(64, L'n'), 0, 90000, 120000, 140000, 180000, 235900, false, L"0", maxLength},
        {L"Late", 0, 90000, 120000, 140000, 180000, 235900, false, L"0", Lang(513)},
        {L"Early", 90000, 90000, 120000, 140000, 180000, 235900, false, L"0", Lang(478)},
        {L"Early", 60000, 90000, 120000, 140000, 180000, 20000, true, L"0", L""},
        {L"Early", 10000, 90000, 120000, 140000, 180000, 20000, true, L"0", Lang(706)},
        {L"Early", 0, 90000, 120000, 140000, 180000, 235900, false, L"1441", L""},
        {L"Early", 0, 90000, 120000, 140000, 180000, 235900, false, L"1440", L""},
        {L"Early", 0, 90000, 120000, 140000, 180000, 235900, false, L"-1", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kdx::WideToUtf8(c.name) + " " + kdx::WideToUtf8(c.late));

        // Messages are collected across cases, so they are emptied here to let the size check
        // count this OK alone.
        Messages().clear();
        CTimeFrameParam dlg(1, list, 2, nullptr);
        ASSERT_TRUE(dlg.Create(CTimeFrameParam::IDD, nullptr));
        Put(dlg, kTfName, c.name.c_str());
        SetPickerTime(&dlg, kTfStartCheckIn, c.startIn);
        SetPickerTime(&dlg, kTfWorkStart, c.workStart);
        SetPickerTime(&dlg, kTfEndCheckIn, c.endIn);
        SetPickerTime(&dlg, kTfStartCheckOut, c.startOut);
        SetPickerTime(&dlg, kTfWorkEnd, c.workEnd);
        SetPickerTime(&dlg, kTfEndCheckOut, c.endOut);
        dlg.CheckDlgButton(kTfNextDay, c.nextDay ? BST_CHECKED : BST_UNCHECKED);
        Put(dlg, kTfLateMinutes, c.late);
        dlg.OnOK();
        // Of the late values in the table, 0 and 1440 are in range. For the others one message is
        // expected, but its wording is not compared.
        const bool outOfRange = std::wstring(c.late) != L"0" && std::wstring(c.late) != L"1440";
        if (c.message.empty() && !outOfRange) {
            EXPECT_TRUE(Messages().empty());
            const TIMEFRAME_UNIT tf = dlg.ToTimeFrame();
            // The next-day flag sits above the time digits as 0x1000000, so 02:00 on the next day
            // is stored as 16777216 + 20000 = 16797216.
            EXPECT_EQ(tf.endcheckout, c.nextDay ? 0x1000000 + c.endOut : c.endOut);
            EXPECT_EQ(tf.delayallow, std::wstring(c.late) == L"1440" ? 1440 : 0);
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            if (!c.message.empty()) {
                EXPECT_EQ(Messages()[0], c.message);
            }
            EXPECT_EQ(Text(dlg, kTfLateMinutes), c.late);
        }
        dlg.DestroyWindow();
    }
}

TEST_F(Pages, EditingANextDayFrameShowsTheBoxTickedAndTheTimeOfDay) {
    TIMEFRAME_UNIT stored = Frame(7, "Night");
    stored.startcheckin = 60000, stored.checkin = 90000, stored.endcheckin = 120000;
    stored.startcheckout = 140000, stored.checkout = 180000, stored.endcheckout = 0x1000000 + 20000;
    CTimeFrameParam dlg(0, &stored, 1, nullptr);
    // The values and the id go in before Create, as the controls are expected to show them right
    // after it. The edited record is itself in the list, so editedId is what keeps its own name
    // from clashing on OK.
    dlg.values = FromTimeFrame(stored);
    dlg.editedId = 7;
    ASSERT_TRUE(dlg.Create(CTimeFrameParam::IDD, nullptr));
    EXPECT_EQ(dlg.IsDlgButtonChecked(kTfNextDay), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(PickerTime(&dlg, kTfEndCheckOut), 20000);
    EXPECT_EQ(Text(dlg, kTfName), L"Night");
    dlg.OnOK();  // its own name is no clash
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(dlg.ToTimeFrame().endcheckout, 16797216);
    dlg.DestroyWindow();
}

TEST_F(Pages, HolidayEditorAddsRangesInListOrderAndRefusesTheRules) {
    CHolidayScheduleEditDlg dlg({{1, "Holiday 1"}, {2, "Holiday 2"}}, nullptr);
    dlg.id = 1;
    dlg.name = L"Holiday 1";
    // Ranges are written start@end in YYYYMMDD digits and separated by commas. This stored range
    // counts towards the limit reached below.
    dlg.dateList = "20250501@20250501";
    ASSERT_TRUE(dlg.Create(CHolidayScheduleEditDlg::IDD, nullptr));
    // Enters a range as a user would, through both pickers and the add button, and returns the
    // first message, or an empty text if the range was taken.
    auto add = [&](int32_t start, int32_t end) {
        Messages().clear();
        SetPickerDate(&dlg, 1563, start);
        SetPickerDate(&dlg, 1564, end);
        dlg.SendMessage(WM_COMMAND, 1057, 0);
        return Messages().empty() ? std::wstring() : Messages()[0];
    };
    EXPECT_EQ(add(20240101, 20241231), L"");        // 366 days, after the stored one
    EXPECT_EQ(add(20280101, 20290101), Lang(547));  // 367 days
    // 31 December 2024 is already the last day of the range added first, and sharing a single day
    // is enough for a refusal.
    EXPECT_EQ(add(20241231, 20250102), Lang(666));
    EXPECT_EQ(add(20250102, 20250101), Lang(180));
    EXPECT_EQ(add(20250102, 20250103), L"");
    // The stored range, the two added above and these 29 single days make 32, which fills the
    // list.
    for (int day = 1; day <= 29; ++day) EXPECT_EQ(add(20270100 + day, 20270100 + day), L"") << day;
    EXPECT_EQ(add(20270201, 20270201), Lang(538));  // the 33rd

    // The name is trimmed in the control even though the @ then gets it refused.
    Put(dlg, 1078, L" Feiertage@2024 ");
    Messages().clear();
    dlg.OnOK();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Text(dlg, 1078), L"Feiertage@2024");
    Put(dlg, 1078, L"Holiday 2");
    Messages().clear();
    dlg.OnOK();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], Lang(513));
    Put(dlg, 1078, L"Feiertage");
    Messages().clear();
    dlg.OnOK();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(dlg.name, L"Feiertage");
    // Ranges keep the order in which they were added, not date order, so the stored one of May
    // 2025 stays ahead of 2024. Searching backwards from position 0 compares just the start of the
    // text.
    EXPECT_EQ(dlg.dateList.rfind("20250501@20250501,20240101@20241231,20250102@20250103,20270101@20270101,", 0), 0u)
        << dlg.dateList;
    dlg.DestroyWindow();
}

TEST(PersonPicker, OffersTheChosenGroupAndTheGroupsBelowIt) {
    auto group = [](int32_t id, int32_t parent) {
        PERSON_GROUP_UNIT g{};
        g.id = id;
        g.parentid = parent;
        return g;
    };
    // 1 > 2 > 3, 1 > 4; 5 and 6 each other's parent.
    const std::vector<PERSON_GROUP_UNIT> groups = {group(1, 0), group(2, 1), group(3, 2),
                                                   group(4, 1), group(5, 6), group(6, 5)};
    struct Case {
        uint32_t personGroup, chosen;
        bool offered;
    };
    // Chosen group 0 offers persons of any group, even of the unlisted 99. Otherwise the person's
    // group must be the chosen one or lie below it: 3 is in 1 by way of 2, but 2 is not in 3. The
    // row 5 in 1 also needs the search to end although 5 and 6 point at each other.
    const Case cases[] = {{3, 0, true},  {0, 0, true},  {99, 0, true},  {3, 1, true},  {3, 2, true},
                          {4, 2, false}, {2, 3, false}, {99, 1, false}, {5, 1, false}, {0, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(OfferedForGroup(c.personGroup, c.chosen, groups), c.offered) << c.personGroup << " in " << c.chosen;
}

TEST_F(Pages, ReportSendTimeTexts) {
    // The kind decides how the number is read: a weekday for weekly, HHMM digits for daily (730 is
    // 07:30) and a day of the month for monthly.
    EXPECT_EQ(ReportSendText(PackSendTime(kWeekly, 5)), Lang(274));
    EXPECT_EQ(ReportSendText(PackSendTime(kDaily, 730)), L"07:30");
    EXPECT_EQ(ReportSendText(PackSendTime(kMonthly, 15)), L"15 " + Lang(494));
}

TEST_F(Pages, TimeFramePageAsDrawn) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 760, 300);
    CTimeFramePane page;
    ASSERT_TRUE(page.Create(CTimeFramePane::IDD, CWnd::FromHandle(host)));
    page.MoveWindow(0, 0, 760, 300);
    page.ShowWindow(SW_SHOW);
    EXPECT_FALSE(page.GetDlgItem(1017)->IsWindowVisible());
    // The rows go straight into the list control, so the picture needs no server and has fixed
    // contents.
    AddRow(page.List(), {L"1", L"Day", L"09:00:00", L"18:00:00"}, 0);
    AddRow(page.List(), {L"2", L"Night", L"22:00:00", L"06:00:00"}, 0);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "time_frame_page"));
    // Enter and Escape leave the embedded page open.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    page.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(page.IsWindowVisible());
    // The page is a child of the host window, so it is destroyed before the host.
    page.DestroyWindow();
    DestroyWindow(host);
    uitest::Pump();
}

}  // namespace
