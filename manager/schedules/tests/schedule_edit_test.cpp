// The door schedule editor headless, without a server: the spans each day
// page loads from a record's text, what OK writes back (copies to ticked
// days, 64 triples always), its refusals with the editor left open and the
// record untouched, the tab strip and copy boxes, a failed holiday read,
// and the editor as drawn (reference picture).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "common/CLanguage.h"
#include "manager/schedules/CheckMessage.h"
#include "manager/schedules/ScheduleEditDlg.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/tests/headless.h"

namespace {

// Runs the door schedule editor against a record owned by the test. Open passes the record's
// address and replaces the holiday read, and creating the window then loads the record's text into
// one page for each day. The tests change spans, copy boxes and tabs, call OnOK and parse the text
// written back into the same record, or find it untouched after a refusal. Message boxes end in a
// sink that collects their texts, so nothing waits for a user.
CWinApp theApp(L"ScheduleEditTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;

// One list for the whole program, so SetUp has to clear it before each test.
std::vector<std::wstring>& Messages() {
    static std::vector<std::wstring> messages;
    return messages;
}
// Answers at once as if OK had been pressed.
int Sink(const std::wstring& text, UINT) {
    Messages().push_back(text);
    return IDOK;
}

VALID_CARD_SCHEDULE_UNIT Record(const char* text) {
    VALID_CARD_SCHEDULE_UNIT r{};
    CopyRecordText(r.datetime, text);
    return r;
}

// Fills the slots from the front and leaves the others empty. An empty span in the list keeps its
// slot, which lets a test place gaps between spans.
DaySpans Spans(std::initializer_list<DaySpan> list) {
    DaySpans s{};
    size_t i = 0;
    for (const DaySpan& span : list) s[i++] = span;
    return s;
}

struct Editor : ::testing::Test {
    // The expected texts come from Lang, so the language is loaded before the first test.
    static void SetUpTestSuite() { CLanguage::instance()->InitLanguage(1, nullptr); }
    void SetUp() override {
        SetMessageSink(&Sink);
        Messages().clear();
    }
    void TearDown() override {
        if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
        dlg.reset();
        // Removed last, so a message raised while the window closes still goes to the sink.
        SetMessageSink(nullptr);
    }
    void Open(VALID_CARD_SCHEDULE_UNIT* record, int holidayResult = 0) {
        dlg = std::make_unique<CScheduleEditDlg>(record, nullptr);
        // Set before Create, which already makes this call. The result is captured by value
        // because the lambda outlives Open.
        dlg->readHolidays = [holidayResult] { return holidayResult; };
        ASSERT_TRUE(dlg->Create(CScheduleEditDlg::IDD, nullptr));
    }
    // A tab chosen as a click would: the strip moves, then tells the dialog.
    void ChooseTab(int day) {
        ::SendDlgItemMessageW(dlg->m_hWnd, CScheduleEditDlg::kTabs, TCM_SETCURSEL, static_cast<WPARAM>(day), 0);
        // The strip does not report a selection made by TCM_SETCURSEL, so the dialog is sent the
        // notification that a click would cause.
        NMHDR hdr{::GetDlgItem(dlg->m_hWnd, CScheduleEditDlg::kTabs), CScheduleEditDlg::kTabs, TCN_SELCHANGE};
        dlg->SendMessage(WM_NOTIFY, CScheduleEditDlg::kTabs, reinterpret_cast<LPARAM>(&hdr));
    }
    // Looks at the page's own style bit. IsWindowVisible would also ask for a visible parent, and
    // most tests leave the dialog hidden.
    static bool Shown(CWnd& w) { return (w.GetStyle() & WS_VISIBLE) != 0; }
    bool Ticked(int day) { return dlg->IsDlgButtonChecked(CScheduleEditDlg::kFirstCopyBox + day) == BST_CHECKED; }
    bool Enabled(int day) { return dlg->GetDlgItem(CScheduleEditDlg::kFirstCopyBox + day)->IsWindowEnabled(); }
    // Sets the box without a BN_CLICKED, so the dialog only sees the mark when it reads the box.
    void Tick(int day) { dlg->CheckDlgButton(CScheduleEditDlg::kFirstCopyBox + day, BST_CHECKED); }
    std::unique_ptr<CScheduleEditDlg> dlg;
};

TEST_F(Editor, EachDayLoadsItsSpansFromTheText) {
    VALID_CARD_SCHEDULE_UNIT record =
        Record("door_sch,1@0800@1200,1@1300@1730,7@0900@1700,junk,3@2400@0100,0@0000@0000");
    Open(&record);
    EXPECT_EQ(::SendDlgItemMessageW(dlg->m_hWnd, CScheduleEditDlg::kTabs, TCM_GETITEMCOUNT, 0, 0), 8);
    const DaySpans monday = dlg->Page(1).GetSpans();
    EXPECT_EQ(monday[0].start, 800);
    EXPECT_EQ(monday[0].end, 1200);
    EXPECT_EQ(monday[1].start, 1300);
    EXPECT_EQ(monday[1].end, 1730);
    // Monday has two items in the text; the slots behind them stay empty.
    EXPECT_TRUE(monday[2].empty());
    // The holiday triple opens first on the holiday tab.
    EXPECT_EQ(dlg->Page(7).GetSpans()[0].start, 900);
    EXPECT_EQ(dlg->Page(7).GetSpans()[0].end, 1700);
    for (int d : {0, 2, 4, 5, 6})
        for (const DaySpan& s : dlg->Page(d).GetSpans()) EXPECT_TRUE(s.empty()) << d;
    // The pickers show hours and minutes on the fixed day.
    SYSTEMTIME st{};
    ::SendMessageW(dlg->Page(1).GetDlgItem(CTimeFramesPane::kEndIds[1])->m_hWnd, DTM_GETSYSTEMTIME, 0,
                   reinterpret_cast<LPARAM>(&st));
    // 1899-12-30 is day zero of OLE dates, the date part of a value that is only a time.
    EXPECT_EQ(st.wYear, 1899);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 30);
    // The second Monday span is 1@1300@1730, so its end picker shows 17:30.
    EXPECT_EQ(st.wHour, 17);
    EXPECT_EQ(st.wMinute, 30);
}

TEST_F(Editor, APrefixOnlyTextOpensEmptyAndOkWritesSixtyFourTriples) {
    VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,");
    std::memset(record.datetime + 10, 'x', 900);  // the field is cleared before writing
    // The prefix is nine characters long, so the text still ends before the filler.
    record.datetime[9] = '\0';
    Open(&record);
    for (int d = 0; d < kScheduleDays; ++d)
        for (const DaySpan& s : dlg->Page(d).GetSpans()) EXPECT_TRUE(s.empty());
    dlg->OnOK();
    EXPECT_TRUE(Messages().empty());
    const std::string text(record.datetime);
    // The nine characters of the prefix and 767 for the items: 64 * 11 and 63 commas.
    EXPECT_EQ(text.size(), 776u);
    EXPECT_EQ(text.rfind("door_sch,0@0000@0000,0@0000@0000,", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 11), "7@0000@0000");
    // The filler reached index 909, well behind the new end at 776, so bytes left over would be
    // found here.
    for (size_t i = text.size(); i < sizeof record.datetime; ++i) ASSERT_EQ(record.datetime[i], '\0') << i;
}

TEST_F(Editor, OkRefusesTheFirstFailingDayAndLeavesTheRecord) {
    struct Case {
        int day;
        DaySpans spans;
        UINT text;  // 0: accepted
        const char* written;
    };
    // Spans of a day may not share even their end minute: 1200 and 1200 clash, 1200 and 1201 do
    // not. The order of the slots does not matter, as 0800 to 1330 clashes with the earlier slot
    // from 1300. Empty slots are passed over in the comparison but keep their place in the text. A
    // span that ends before it starts gets its own message, 142.
    const Case cases[] = {
        {0, Spans({{800, 1200}, {1200, 1800}}), 651, nullptr},
        {0, Spans({{800, 1200}, {1201, 1800}}), 0, "door_sch,0@0800@1200,0@1201@1800,0@0000@0000,"},
        {3, Spans({{1300, 1400}, {800, 1330}}), 651, nullptr},
        {5, Spans({{2200, 0}}), 142, nullptr},
        {7, Spans({{0, 2359}}), 0, "7@0000@2359,7@0000@0000"},
        {2, Spans({{0, 0}, {900, 1000}, {0, 0}, {1000, 1100}}), 651, nullptr},
        {2, Spans({{0, 0}, {900, 1000}, {0, 0}, {1001, 1100}}), 0, "2@0000@0000,2@0900@1000,2@0000@0000,2@1001@1100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        Messages().clear();
        VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,");
        Open(&record);
        dlg->Page(c.day).SetSpans(c.spans);
        dlg->OnOK();
        if (c.text == 0) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_NE(std::string(record.datetime).find(c.written), std::string::npos) << record.datetime;
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            const std::wstring expected =
                c.text == 651 ? FormatLanguageText(Lang(651), {CScheduleEditDlg::DayTitle(c.day)}) : Lang(c.text);
            EXPECT_EQ(Messages()[0], expected);
            if (c.text == 651) {
                // If text 651 had no place for the day, the comparison above would still hold, so
                // the day's name is looked for in the expected text itself.
                EXPECT_NE(expected.find(CScheduleEditDlg::DayTitle(c.day)), std::wstring::npos);
            }
            EXPECT_STREQ(record.datetime, "door_sch,");
            EXPECT_NE(dlg->GetSafeHwnd(), nullptr);  // still open
        }
        // Closes this editor before its record goes out of scope and the next case opens another.
        dlg->DestroyWindow();
    }
}

TEST_F(Editor, TickedDaysGetTheShownDaysSpans) {
    VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,6@0700@0800,7@0900@1700");
    Open(&record);
    // Day 0 is shown first. Its own box is ticked and locked, as it is the source of the copy.
    EXPECT_TRUE(Ticked(0));
    EXPECT_FALSE(Enabled(0));
    dlg->Page(0).SetSpans(Spans({{800, 1200}, {1400, 1800}}));
    dlg->Page(3).SetSpans(Spans({{100, 200}}));  // Wednesday's own spans give way to the copy
    for (int d = 1; d <= 5; ++d) Tick(d);
    dlg->OnOK();
    ASSERT_TRUE(Messages().empty());
    const WeekSpans written = ParseDoorSchedule(record.datetime);
    for (int d = 0; d <= 5; ++d) {
        EXPECT_EQ(written[size_t(d)][0].start, 800) << d;
        EXPECT_EQ(written[size_t(d)][1].end, 1800) << d;
        EXPECT_TRUE(written[size_t(d)][2].empty()) << d;
    }
    // Days 6 and 7 were not ticked and keep what they loaded from the text.
    EXPECT_EQ(written[6][0].start, 700);
    EXPECT_EQ(written[7][0].end, 1700);
}

TEST_F(Editor, ChangingTheTabMovesTheLockedBoxAndClearsTheOthers) {
    VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,");
    Open(&record);
    dlg->CheckDlgButton(CScheduleEditDlg::kSelectAll, BST_CHECKED);
    // CheckDlgButton changes the box without telling the dialog, so the click that ticks the day
    // boxes is sent separately.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CScheduleEditDlg::kSelectAll, BN_CLICKED), 0);
    for (int d = 0; d < kScheduleDays; ++d) EXPECT_TRUE(Ticked(d)) << d;

    ChooseTab(2);
    EXPECT_EQ(dlg->ShownDay(), 2);
    EXPECT_TRUE(Shown(dlg->Page(2)));
    EXPECT_FALSE(Shown(dlg->Page(0)));
    for (int d = 0; d < kScheduleDays; ++d) {
        // Only the newly shown day is ticked and locked; day 0 is free again and the marks from
        // select-all are gone.
        EXPECT_EQ(Ticked(d), d == 2) << d;
        EXPECT_EQ(Enabled(d), d != 2) << d;
    }
    EXPECT_EQ(dlg->IsDlgButtonChecked(CScheduleEditDlg::kSelectAll), static_cast<UINT>(BST_UNCHECKED));
    // Clearing select-all leaves the shown day's own box ticked.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CScheduleEditDlg::kSelectAll, BN_CLICKED), 0);
    EXPECT_TRUE(Ticked(2));
    EXPECT_FALSE(Ticked(6));

    // A copy mark made before a tab change is gone at OK.
    dlg->Page(2).SetSpans(Spans({{600, 700}}));
    Tick(4);
    ChooseTab(3);
    dlg->OnOK();
    const WeekSpans written = ParseDoorSchedule(record.datetime);
    // The spans entered on day 2 survive the change of tab; only the copy marks are dropped.
    EXPECT_EQ(written[2][0].start, 600);
    // Had the mark on day 4 lasted, it would not show here, as the day shown at OK is the empty
    // day 3; the cleared box itself is checked further up.
    EXPECT_TRUE(written[4][0].empty());
    EXPECT_TRUE(written[3][0].empty());
}

TEST_F(Editor, AFailedHolidayReadOpensWithoutTabsAndEmptyPages) {
    VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,1@0800@1200");
    Open(&record, -100);
    EXPECT_EQ(::SendDlgItemMessageW(dlg->m_hWnd, CScheduleEditDlg::kTabs, TCM_GETITEMCOUNT, 0, 0), 0);
    // The record has a Monday span, but the failed read ends loading before the pages are filled.
    EXPECT_TRUE(dlg->Page(1).GetSpans()[0].empty());
    EXPECT_TRUE(Shown(dlg->Page(0)));
    dlg->Page(0).SetSpans(Spans({{900, 1000}}));
    dlg->OnOK();
    const WeekSpans written = ParseDoorSchedule(record.datetime);
    EXPECT_EQ(written[0][0].start, 900);
    // OK writes what the pages hold and not the earlier text, so Monday's 0800 to 1200 is no
    // longer in the record.
    EXPECT_TRUE(written[1][0].empty());
}

TEST_F(Editor, AsDrawn) {
    VALID_CARD_SCHEDULE_UNIT record = Record("door_sch,1@0800@1200,1@1300@1730");
    Open(&record);
    ChooseTab(1);
    dlg->ShowWindow(SW_SHOW);
    uitest::Pump();
    // The shown page sits below the tab strip, as wide as the tab control.
    CRect tabs, page;
    dlg->GetDlgItem(CScheduleEditDlg::kTabs)->GetWindowRect(&tabs);
    dlg->Page(1).GetWindowRect(&page);
    // Window rectangles are in screen coordinates, so page and tab control can be compared
    // although their parents differ or not.
    EXPECT_EQ(page.left, tabs.left);
    EXPECT_EQ(page.Width(), tabs.Width());
    EXPECT_EQ(page.Height(), 300);
    EXPECT_GT(page.top, tabs.top + 2);
    EXPECT_TRUE(uitest::MatchesReference(dlg->m_hWnd, "door_schedule_editor"));
}

}  // namespace
