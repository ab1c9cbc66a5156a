// The card validity windows and the report schedule's detail view headless,
// without a server: the editor's name and holiday choice, what it stores
// (and that it stays open when a check or the store fails), the pane's
// holidays column, the detail view's rows, and the weekly view and editor
// as drawn (reference pictures).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/schedules/CheckMessage.h"
#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/ReportScheduleDetailDlg.h"
#include "manager/schedules/ValidCardDetailDlg.h"
#include "manager/schedules/ValidCardSchedulePane.h"
#include "manager/schedules/ValidCardScheduleEditDlg.h"
#include "manager/schedules/tests/HeadlessPages.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/tests/headless.h"

namespace {

// Drives the card validity editor, the weekly view and the report detail rows with no server
// behind them. The fixture's Open builds an editor, replaces its holiday read and its store with
// lambdas and only then creates the window, so a test decides what both calls answer and finds the
// records handed to the store in stores. The tests then work on the real controls, call OnOK and
// compare the controls, the stored records and the collected messages. Open overwrites the one
// dialog pointer, so a test that opens twice destroys the first window before.
CWinApp theApp(L"CardValidityPagesTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;

using attendance_test::Messages;

// Starts from a zeroed record, so the date text stays empty and only id and name can influence a
// test.
HOLIDAY_SCHEDULE_UNIT Holiday(int32_t id, const char* name) {
    HOLIDAY_SCHEDULE_UNIT h{};
    h.id = id;
    CopyRecordText(h.name, name);
    return h;
}

// holidayId 0 names no holiday schedule. The text is a comma separated list of day@start@end
// items, for example 1@0800@1200 for Monday from 08:00 to 12:00.
VALID_CARD_SCHEDULE_UNIT Record(int32_t id, const char* name, int32_t holidayId, const char* text) {
    VALID_CARD_SCHEDULE_UNIT r{};
    r.id = id;
    CopyRecordText(r.name, name);
    r.holidayid = holidayId;
    CopyRecordText(r.datetime, text);
    return r;
}

struct Validity : attendance_test::HeadlessPages {
    // The window goes first, then the dialog object, and the base class cleans up last, when the
    // fixture holds no dialog any more.
    void TearDown() override {
        if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
        dlg.reset();
        HeadlessPages::TearDown();
    }
    // The editor on a record, the server's holiday schedules and its answers.
    void Open(const VALID_CARD_SCHEDULE_UNIT& record, int holidayResult = 0, int storeResult = 0) {
        // The names list holds Night under id 2, so a record with id 2 meets its own name there,
        // while Office belongs to another schedule.
        dlg = std::make_unique<CValidCardScheduleEditDlg>(
            record, std::vector<std::pair<int32_t, std::string>>{{1, "Office"}, {2, "Night"}}, nullptr);
        // Set before Create, which already reads the holiday schedules to fill the combo box. Both
        // rows are written even when the result is a failure, so a test with -100 shows that the
        // result decides and not the buffer.
        dlg->readHolidaySchedules = [holidayResult](HOLIDAY_SCHEDULE_UNIT* room, int* bytes) {
            room[0] = Holiday(4, "Feiertage");
            room[1] = Holiday(9, "Ferien");
            *bytes = 2 * int(sizeof(HOLIDAY_SCHEDULE_UNIT));
            return holidayResult;
        };
        // Keeps the record before answering, so a store that fails is counted too.
        dlg->store = [this, storeResult](const VALID_CARD_SCHEDULE_UNIT& r) {
            stores.push_back(r);
            return storeResult;
        };
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(dlg->Create(CValidCardScheduleEditDlg::IDD, nullptr));
    }
    std::wstring Name() { return attendance_test::Text(*dlg, CValidCardScheduleEditDlg::kName); }
    void SetName(const wchar_t* name) { attendance_test::Put(*dlg, CValidCardScheduleEditDlg::kName, name); }
    HWND Combo() { return ::GetDlgItem(dlg->m_hWnd, CValidCardScheduleEditDlg::kHolidays); }
    std::wstring ComboText(int item) {
        wchar_t text[80] = {};
        ::SendMessageW(Combo(), CB_GETLBTEXT, WPARAM(item), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Gives -1 (CB_ERR) when nothing is selected.
    int Selected() { return int(::SendMessageW(Combo(), CB_GETCURSEL, 0, 0)); }

    std::unique_ptr<CValidCardScheduleEditDlg> dlg;
    std::vector<VALID_CARD_SCHEDULE_UNIT> stores;
};

TEST_F(Validity, EditorOffersDisabledAndTheHolidaySchedulesAndSelectsTheRecords) {
    Open(Record(2, "Night", 9, ""));
    ASSERT_EQ(::SendMessageW(Combo(), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ComboText(0), Lang(662));
    EXPECT_EQ(ComboText(1), L"Feiertage");
    EXPECT_EQ(ComboText(2), L"Ferien");
    // Item 0 is the disabled entry, so the schedules read start at item 1, and id 9, the second of
    // them, is item 2.
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(Name(), L"Night");
    dlg->DestroyWindow();

    // A holiday schedule that no longer exists: the first item.
    Open(Record(2, "Night", 77, ""));
    EXPECT_EQ(Selected(), 0);
}

TEST_F(Validity, EditorChecksTheNameAndStoresNothingUntilItPasses) {
    struct Case {
        const wchar_t* typed;
        UINT text;  // 0: stored
        const wchar_t* shownAfter;
    };
    // Has a variable of its own because the cases hold bare pointers into it. 64 characters are
    // one more than the 63 allowed.
    const std::wstring tooLong(64, L'n');
    const Case cases[] = {
        {L"   ", 145, L"Night"},  // the name it held before comes back
        {tooLong.c_str(), 416, tooLong.c_str()},
        {L"Night@2", 665, L"Night@2"},
        {L"Office", 513, L"Office"},
        {L"  Night  ", 0, L"Night"},  // its own name again
        {L"Nacht \u00fcber", 0, L"Nacht \u00fcber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
        Messages().clear();
        stores.clear();
        Open(Record(2, "Night", 0, ""));
        SetName(c.typed);
        dlg->OnOK();
        // The control is read after a successful OK as well, which shows that the trimmed name is
        // put back: the blanks around Night are gone from the control and from the record.
        EXPECT_EQ(Name(), c.shownAfter);
        if (c.text == 0) {
            EXPECT_TRUE(Messages().empty());
            ASSERT_EQ(stores.size(), 1u);
            // The record holds UTF-8, so it is widened before the comparison.
            EXPECT_EQ(kdx::Utf8ToWide(stores[0].name), c.shownAfter);
        } else {
            EXPECT_TRUE(stores.empty());
            ASSERT_EQ(Messages().size(), 1u);
            // The length message is searched for its text followed by the limit 63, not compared
            // as a whole.
            if (c.text == 416)
                EXPECT_NE(Messages()[0].find(Lang(416) + L"63"), std::wstring::npos) << Messages()[0];
            else
                EXPECT_EQ(Messages()[0], c.text == 665 ? FormatLanguageText(Lang(665), {L"@"}) : Lang(c.text));
        }
        dlg->DestroyWindow();
    }
}

TEST_F(Validity, EditorStoresTheWholeRecordAndAnEmptyWeekAsSixtyFourEmptyItems) {
    Open(Record(3, "Gate", 0, "1@0800@1200"));
    // Replaces the Monday span loaded from the record, so no page holds a span at OK.
    dlg->Page(1).SetSpans({});
    ::SendMessageW(Combo(), CB_SETCURSEL, 1, 0);
    // Selecting by message sends the dialog no CBN_SELCHANGE, so OK has to take the choice from
    // the combo box itself. Item 1 is the schedule with id 4.
    dlg->OnOK();
    ASSERT_EQ(stores.size(), 1u);
    const VALID_CARD_SCHEDULE_UNIT& r = stores[0];
    EXPECT_EQ(r.id, 3);
    EXPECT_STREQ(r.name, "Gate");
    EXPECT_EQ(r.holidayid, 4);
    const std::string text(r.datetime);
    // 64 items of 11 characters and 63 commas between them: 704 + 63 = 767.
    EXPECT_EQ(text.size(), 767u);
    EXPECT_EQ(text.rfind("0@0000@0000,0@0000@0000,", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 12), ",7@0000@0000");
    // Compares all bytes, what lies behind the end of each text included.
    EXPECT_EQ(std::memcmp(&dlg->Stored(), &r, sizeof r), 0);
}

TEST_F(Validity, EditorStaysOpenWhenTheStoreOrASpanCheckFails) {
    Open(Record(3, "Gate", 0, "1@0800@1200"), 0, -100);  // a failure without a message box
    dlg->OnOK();
    // The store was tried once, and its answer -100 kept the editor open with its entries.
    EXPECT_EQ(stores.size(), 1u);
    EXPECT_NE(dlg->GetSafeHwnd(), nullptr);
    EXPECT_EQ(Name(), L"Gate");
    dlg->DestroyWindow();

    Messages().clear();
    stores.clear();
    Open(Record(3, "Gate", 0, "5@0900@1000,5@1000@1100"));
    dlg->OnOK();
    // Both Friday spans contain 10:00. One shared minute already counts as an overlap, so OK stops
    // before the store.
    EXPECT_TRUE(stores.empty());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], FormatLanguageText(Lang(651), {Lang(274)}));
}

TEST_F(Validity, AFailedHolidayReadLeavesTheEditorWithoutNameSoNothingIsStored) {
    Open(Record(2, "Night", 4, "1@0800@1200"), -100);
    EXPECT_EQ(Name(), L"");
    EXPECT_EQ(::SendMessageW(Combo(), CB_GETCOUNT, 0, 0), 0);
    // Drops whatever opening reported, so the one message counted below comes from OK.
    Messages().clear();
    dlg->OnOK();
    EXPECT_TRUE(stores.empty());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], Lang(145));
}

TEST_F(Validity, HolidaysColumn) {
    const HOLIDAY_SCHEDULE_UNIT holidays[] = {Holiday(1, "Feiertage"), Holiday(2, "Ferien")};
    // Id 0 gets the same text as the editor's first item, while an id without a matching row
    // leaves the column empty.
    EXPECT_EQ(HolidayColumnText(0, holidays, 2), Lang(662));
    EXPECT_EQ(HolidayColumnText(2, holidays, 2), L"Ferien");
    EXPECT_EQ(HolidayColumnText(3, holidays, 2), L"");
    EXPECT_EQ(HolidayColumnText(2, holidays, 1), L"");  // only the holidays read count
}

TEST_F(Validity, ReportDetailRows) {
    REPORT_SCHEDULE_UNIT r{};
    CopyRecordText(r.name, "Monthly");
    r.sendtime = PackSendTime(kMonthly, 15);
    r.staffgroup = 7;
    CopyRecordText(r.mail, "a@x.org\r\nno address\r\nb@x.org");
    // Four bits give four texts in the reports row, joined with commas.
    r.reporttype = 2 | 1 | 256 | 64;
    CopyRecordText(r.mailsub, "Month");
    CopyRecordText(r.mailtext, "Body");
    PERSON_GROUP_UNIT office{};
    office.id = 7;
    CopyRecordText(office.name, "Office");
    const std::vector<PERSON_GROUP_UNIT> groups = {office};

    using Rows = std::vector<std::pair<std::wstring, std::wstring>>;
    const Rows full = ReportScheduleDetailRows(r, &groups);
    const Rows expected = {
        {Lang(652), L"Monthly"},
        {Lang(664), Lang(657)},
        {Lang(653), L"15 " + Lang(494)},
        {Lang(654), Lang(659)},
        {Lang(431), L"Office"},
        {Lang(384), L"a@x.org,b@x.org"},  // a line without "@" is no receiver
        {Lang(655), Lang(512) + L"," + Lang(514) + L"," + Lang(549) + L"," + Lang(446)},
        {Lang(641), L"Month"},
        {Lang(642), L"Body"},
    };
    EXPECT_EQ(full, expected);

    // A daily schedule shows its time and period like the list; a group
    // that is gone shows no name; without groups the view stops there.
    r.sendtime = PackSendTime(kDaily, 730);
    r.staffgroup = 8;
    const Rows daily = ReportScheduleDetailRows(r, &groups);
    EXPECT_EQ(daily[1].second, Lang(701));
    // 730 is hours and minutes written as one number: 7 * 100 + 30 reads 07:30.
    EXPECT_EQ(daily[2].second, L"07:30");
    EXPECT_EQ(daily[3].second, Lang(702));
    EXPECT_EQ(daily[4].second, L"");
    // Those four rows are name, repeat mode, send time and period; the group row is the first that
    // needs the list.
    EXPECT_EQ(ReportScheduleDetailRows(r, nullptr).size(), 4u);
    r.staffgroup = 0;
    // Group 0 is not in the list either, yet it shows a text of its own instead of an empty value.
    EXPECT_EQ(ReportScheduleDetailRows(r, &groups)[4].second, Lang(177));
}

TEST_F(Validity, WeeklyViewAsDrawn) {
    // The item 2@0000@0000 is an empty span and must not become a frame on Tuesday.
    const VALID_CARD_SCHEDULE_UNIT record =
        Record(1, "Office", 0, "1@0800@1200,1@1300@1730,5@0000@2359,7@0900@1700,2@0000@0000,junk");
    CValidCardDetailDlg view(record, nullptr);
    ASSERT_TRUE(view.Create(CValidCardDetailDlg::IDD, nullptr));
    ASSERT_EQ(view.Table().GetItemCount(), 8);
    EXPECT_EQ(std::wstring(view.Table().GetItem(7)->label), Lang(473));
    EXPECT_EQ(view.Table().GetItem(1)->frames.size(), 2u);
    EXPECT_TRUE(view.Table().GetItem(2)->frames.empty());
    // Resizing keeps the table over the whole dialog.
    ::SetWindowPos(view.m_hWnd, nullptr, 0, 0, 800, 360, SWP_NOZORDER | SWP_NOMOVE);
    CRect client, table;
    view.GetClientRect(&client);
    ::GetClientRect(view.Table().GetHwnd(), &table);
    EXPECT_EQ(table.Width(), client.Width());
    EXPECT_EQ(table.Height(), client.Height());
    view.ShowWindow(SW_SHOW);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(view.m_hWnd, "card_validity_week"));
    // The view is local to this test, so the fixture's TearDown does not reach it.
    view.DestroyWindow();
}

TEST_F(Validity, EditorAsDrawn) {
    Open(Record(1, "Office", 4, "1@0800@1200,1@1300@1730"));
    // TCM_SETCURSEL moves the strip without sending TCN_SELCHANGE, so the notification is built
    // and delivered by hand. Tab 1 is Monday, the day with spans in this record.
    NMHDR hdr{::GetDlgItem(dlg->m_hWnd, CScheduleEditDlg::kTabs), CScheduleEditDlg::kTabs, TCN_SELCHANGE};
    ::SendDlgItemMessageW(dlg->m_hWnd, CScheduleEditDlg::kTabs, TCM_SETCURSEL, 1, 0);
    dlg->SendMessage(WM_NOTIFY, CScheduleEditDlg::kTabs, reinterpret_cast<LPARAM>(&hdr));
    dlg->ShowWindow(SW_SHOW);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(dlg->m_hWnd, "card_validity_editor"));
}

}  // namespace
