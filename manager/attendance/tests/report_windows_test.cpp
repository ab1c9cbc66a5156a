// The attendance windows headless, in-process: the mail dialog's receivers
// (one row per address, checked rows deleted), the mail server settings
// pane's checks in order with the offending edit named and the save button
// enabled only by an edit, the report page's period rule and person choice,
// and the pictures of the pages.
#include <algorithm>
#include <filesystem>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/AttendanceDetail.h"
#include "manager/attendance/ReportRows.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/attendance/SmtpServerConfigPane.h"
#include "manager/attendance/WorkReportPane.h"
#include "ZBFC/ZBMessages.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"ReportWindowsTest");
// Registered during static initialisation, so the environment's set-up runs before the first test.
// GoogleTest takes ownership of the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// Stands in for the interactive part of the dialog: each question is recorded in asked instead of
// opening a box that would block a headless run, and the answer is Cancel, so a question cannot
// lead on to sending.
class TestMailDlg : public CPreSendEMailDlg {
public:
    using CPreSendEMailDlg::CPreSendEMailDlg;
    std::vector<std::wstring> asked;

protected:
    int Ask(const std::wstring& text, UINT) override {
        asked.push_back(text);
        return IDCANCEL;
    }
};

TEST(ReportMailDialog, ReceiversAreAddedOncePerAddressAndCheckedOnesDeleted) {
    TestMailDlg dlg(nullptr, 0);
    ASSERT_TRUE(dlg.Create(CPreSendEMailDlg::IDD, nullptr));
    // Types into the dialog's own controls and then calls OnAdd directly, so the handler reads its
    // values from the windows just as it would after a user's input.
    auto add = [&](const wchar_t* address, const wchar_t* subject) {
        dlg.m_combo.SetWindowText(address);
        dlg.SetDlgItemText(CPreSendEMailDlg::kSubject, subject);
        dlg.SetDlgItemText(CPreSendEMailDlg::kBody, L"Attached.");
        dlg.OnAdd();
    };
    add(L"a@example.org", L"Week");
    add(L"b@example.org", L"Week");
    add(L"a@example.org", L"Again");  // the same address: no second row
    add(L"A@example.org", L"Case");   // compared case-sensitively
    // Four adds give three rows: a, b and A.
    ASSERT_EQ(dlg.ReceiverCount(), 3);
    // The refused second add leaves the first row as it was: its subject is still "Week", not
    // "Again".
    EXPECT_EQ(std::wstring(dlg.m_receivers.GetItemText(0, 1)), L"Week");
    // Rows 0 and 2 are checked, not two neighbours. Once row 0 is gone, the old row 2 sits at
    // index 1, so a deletion that walks upwards without allowing for the shift would miss it.
    dlg.m_receivers.SetCheck(0, TRUE);
    dlg.m_receivers.SetCheck(2, TRUE);
    dlg.OnDelete();
    ASSERT_EQ(dlg.ReceiverCount(), 1);
    EXPECT_EQ(std::wstring(dlg.m_receivers.GetItemText(0, 0)), L"b@example.org");
    dlg.DestroyWindow();
}

TEST(ReportMailDialog, NoReceiverOrAnEmptySubjectStopsBeforeSending) {
    TestMailDlg dlg(nullptr, 0);
    ASSERT_TRUE(dlg.Create(CPreSendEMailDlg::IDD, nullptr));
    // The receiver list is still empty here, so this attempt must end in exactly one question.
    dlg.OnOK();
    ASSERT_EQ(dlg.asked.size(), 1u);  // text 660: select a receiver
    dlg.m_combo.SetWindowText(L"a@example.org");
    dlg.OnAdd();
    ASSERT_EQ(dlg.ReceiverCount(), 1);
    dlg.OnOK();  // no subject or body: asked, and Cancel stops
    // The count goes from 1 to 2: the second attempt also asks once and then ends, because Ask
    // answered Cancel.
    EXPECT_EQ(dlg.asked.size(), 2u);
    EXPECT_EQ(dlg.LastResult(), 1) << "nothing was sent";
    dlg.DestroyWindow();
}

// ---- mail server settings pane ------------------------------------------------------------

class TestSmtpPane : public CSmtpServerConfigPane {
public:
    // The messages in the order they came, each with the control ID of the edit it frames, or 0
    // when it frames none.
    std::vector<std::pair<std::wstring, UINT>> shown;

protected:
    void ShowMessage(const std::wstring& text, UINT framed) override { shown.emplace_back(text, framed); }
};

// Gives every test a fresh pane inside a real host window, so that its messages, enabling and
// painting can be checked without a user. Pump runs after set-up and tear-down so that messages
// still queued are handled at that point and not in the middle of a test.
struct SmtpPane : ::testing::Test {
    HWND host = nullptr;
    TestSmtpPane pane;
    void SetUp() override {
        host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 460, 300);
        ASSERT_TRUE(pane.Create(CSmtpServerConfigPane::IDD, CWnd::FromHandle(host)));
        pane.MoveWindow(0, 0, 460, 300);
        pane.ShowWindow(SW_SHOW);
        uitest::Pump();
    }
    void TearDown() override {
        // Destroying the host also destroys its child windows, so the pane is taken down first,
        // through its own object.
        pane.DestroyWindow();
        DestroyWindow(host);
        uitest::Pump();
    }
    // Replaces all five edits at once, so nothing typed for an earlier case survives. The
    // arguments are UTF-8, which lets the tests state their lengths in bytes.
    void Fill(const std::string& server, const std::string& port, const std::string& sender, const std::string& user,
              const std::string& password) {
        pane.SetDlgItemText(CSmtpServerConfigPane::kServer, kdx::Utf8ToWide(server).c_str());
        pane.SetDlgItemText(CSmtpServerConfigPane::kPort, kdx::Utf8ToWide(port).c_str());
        pane.SetDlgItemText(CSmtpServerConfigPane::kSender, kdx::Utf8ToWide(sender).c_str());
        pane.SetDlgItemText(CSmtpServerConfigPane::kUser, kdx::Utf8ToWide(user).c_str());
        pane.SetDlgItemText(CSmtpServerConfigPane::kPassword, kdx::Utf8ToWide(password).c_str());
    }
    // Sends the command a click on the button would send, so the pane's message handling is tested
    // too. SendMessage returns only after the handler has run, so the caller can look at shown
    // straight away.
    void PressSave() {
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(CSmtpServerConfigPane::kSave, BN_CLICKED),
                         reinterpret_cast<LPARAM>(pane.GetDlgItem(CSmtpServerConfigPane::kSave)->GetSafeHwnd()));
    }
};

TEST_F(SmtpPane, StartsOnTlsPort465WithNothingToSaveAndAnEditEnablesSave) {
    EXPECT_EQ(pane.Form().port, "465");
    EXPECT_TRUE(pane.Form().ssl);
    EXPECT_FALSE(pane.SaveEnabled());
    EXPECT_TRUE(uitest::MatchesReference(host, "smtp_pane"));
    // Setting the text from code counts as an edit here: no key is pressed, yet the save button
    // must become enabled.
    pane.SetDlgItemText(CSmtpServerConfigPane::kUser, L"reports");
    EXPECT_TRUE(pane.SaveEnabled());
    // Enter and Escape leave the pane as it is.
    MSG enter{pane.GetDlgItem(CSmtpServerConfigPane::kUser)->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // A true result means the key has been dealt with and is not dispatched further, so Enter
    // cannot reach a default button. The empty list of messages then shows that no save was tried.
    EXPECT_TRUE(pane.PreTranslateMessage(&enter));
    EXPECT_TRUE(pane.shown.empty());
}

TEST_F(SmtpPane, TheFirstBrokenRuleIsShownWithItsEditFramed) {
    // The two lengths on either side of the server limit: 255 bytes pass in the last case, 256 are
    // refused in the second.
    const std::string s255(255, 's'), s256(256, 's');
    struct Case {
        const char* what;
        std::string server, port, sender, user, password;
        UINT framed;  // 0: the message frames nothing; kNone: no message
    };
    // Needs a value of its own, because 0 already stands for a message that frames no edit.
    constexpr UINT kNone = 0xFFFF;
    using P = CSmtpServerConfigPane;
    // Each refused case breaks one rule and keeps the other fields acceptable, so the framed edit
    // tells which check fired. The last case sits just below the limits, with 255, 31 and 63 bytes
    // against the refused 256, 32 and 64. The refused sender is 124 letters plus the four of
    // "@b.o", which makes 128.
    const Case cases[] = {
        {"blank server", "  ", "25", "a@b.org", "", "", 0},
        {"server of 256 bytes", s256, "25", "a@b.org", "", "", P::kServer},
        {"blank sender", "mail", "25", " ", "", "", 0},
        {"sender of 128 bytes", "mail", "25", std::string(124, 'a') + "@b.o", "", "", P::kSender},
        {"letter in the port", "mail", "2a", "a@b.org", "", "", P::kPort},
        {"port 70000", "mail", "70000", "a@b.org", "", "", P::kPort},
        {"user of 32 bytes", "mail", "25", "a@b.org", std::string(32, 'u'), "", P::kUser},
        {"password of 64 bytes", "mail", "25", "a@b.org", "", std::string(64, 'p'), P::kPassword},
        {"sender starting with @", "mail", "25", "@b.org", "", "", P::kSender},
        {"sender with two @", "mail", "25", "a@b@c.org", "", "", P::kSender},
        {"sender ending with .", "mail", "", "a@borg.", "", "", P::kSender},
        {"sender with 17 dots", "mail", "", "a@" + std::string("b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.org"), "", "",
         P::kSender},
        {"good, empty port", s255, "", "a@b.org", std::string(31, 'u'), std::string(63, 'p'), kNone},
    };
    // All cases share one pane, so the list of messages is cleared and every edit rewritten before
    // each save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane.shown.clear();
        Fill(c.server, c.port, c.sender, c.user, c.password);
        PressSave();
        if (c.framed == kNone) {
            // Without a server nothing is stored, and nothing is shown.
            EXPECT_TRUE(pane.shown.empty());
            continue;
        }
        // Exactly one message: the checks stop at the first broken rule and do not report the
        // rest.
        ASSERT_EQ(pane.shown.size(), 1u);
        EXPECT_EQ(pane.shown[0].second, c.framed);
        EXPECT_TRUE(pane.SaveEnabled()) << "a refused save keeps the button";
    }
}

// ---- report page rules --------------------------------------------------------------------

TEST(ReportPage, PeriodLimitsByKind) {
    // The expected refusal is the number of the message text, with 0 for a period that is
    // accepted.
    struct Case {
        int kind;
        uint32_t start, end;
        unsigned refusal;
    };
    // Both ends of a limit are tried: from 1 January, kind 0 accepts 1 April and refuses 2 April,
    // and kind 1 accepts 30 December and refuses the 31st. An end before the start gives 180. The
    // last case has dates whose plain numbers differ by 8870 although they are one day apart, so a
    // limit worked out by subtracting the numbers would fail here.
    const Case cases[] = {
        {0, 20240101, 20240331, 0},   {0, 20240101, 20240401, 0},   {0, 20240101, 20240402, 574},
        {2, 20240101, 20240402, 574}, {1, 20240101, 20241231, 547}, {1, 20240101, 20241230, 0},
        {3, 20230101, 20231231, 0},   {4, 20240301, 20240229, 180}, {1, 20241231, 20250101, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckReportPeriod(c.kind, c.start, c.end), c.refusal) << c.kind << " " << c.start << "-" << c.end;
}

TEST(ReportPage, PersonsChosenByNumberNameAndGroupTree) {
    CPersonAttendance e;
    auto person = [&](uint32_t id, const char* name, uint32_t group) {
        CPersonAttendanceInfo p;
        p.id = id;
        p.groupId = group;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        e.persons.push_back(p);
    };
    // Group 0 means no group, which is why this person is missing from every group result below.
    person(12, "Li Na", 0);
    person(13, "Wang Li", 5);
    person(14, "Chen", 6);
    person(15, "Zhao", 7);
    // 5 is the parent of 6; 7 and 8 are each other's parent (a loop).
    e.groups[0] = {5, 0, 0, "Office"};
    e.groups[1] = {6, 5, 0, "Desk"};
    e.groups[2] = {7, 8, 0, "A"};
    e.groups[3] = {8, 7, 0, "B"};
    e.groupCount = 4;
    // Reduces the chosen persons to their numbers, so a comparison covers who was chosen, in which
    // order, and that nobody appears twice.
    auto ids = [&](int kind, const wchar_t* text, int32_t group) {
        std::vector<uint32_t> out;
        for (const CPersonAttendanceInfo* p : SelectReportPersons(e, kind, text, group)) out.push_back(p->id);
        return out;
    };
    using V = std::vector<uint32_t>;
    // A part that is not a number and an empty part are skipped without spoiling the rest of the
    // list.
    EXPECT_EQ(ids(0, L"12;abc;;13;", 0), (V{12, 13}));
    // Empty text is no restriction, so everybody is chosen.
    EXPECT_EQ(ids(0, L"", 0), (V{12, 13, 14, 15}));
    // A name matches anywhere within it: "Li" finds both "Li Na" and "Wang Li".
    EXPECT_EQ(ids(1, L"Li", 0), (V{12, 13}));
    EXPECT_EQ(ids(1, L"Li;Chen", 0), (V{12, 13, 14}));
    EXPECT_EQ(ids(2, L"", 0), (V{13, 14, 15})) << "the first entry: everybody in a group";
    // Person 13 is in group 5 itself, and person 14 is in 6, whose parent is 5. Person 15 climbs
    // from 7 to 8 and back to 7 without meeting 5.
    EXPECT_EQ(ids(2, L"", 5), (V{13, 14})) << "a parent group takes its sub-groups";
    // No group has the number 9, so the climb for person 15 finds no match to stop at. It must be
    // bounded, or the loop of 7 and 8 would hang the page.
    EXPECT_EQ(ids(2, L"", 9), (V{})) << "a loop of parents ends";
}

TEST(ReportPage, FilterTextIsTrimmedAndBoundedToWholeParts) {
    // The limit is 4096 characters. After 4090 letters and a separator only five characters are
    // left, which would cut "Chen, Bo" to "Chen,", so that whole part is dropped. Separators are
    // trimmed at the ends only; an empty part in the middle stays.
    const std::wstring a4090(4090, L'a'), a4096(4096, L'a'), a5000(5000, L'a');
    const struct {
        std::wstring raw, read;
    } cases[] = {
        {L";;12;abc;;13;", L"12;abc;;13"},
        {L";;;", L""},
        {L"Li", L"Li"},
        {a4090 + L";Chen, Bo;", a4090},  // "Chen," would choose more than Chen, Bo
        {a4096 + L";Chen", a4096},       // the limit falls on a separator
        {a5000, a4096},                  // one part: kept to the limit
    };
    // A failure prints the length of the raw text, because the text itself can run to thousands of
    // characters.
    for (const auto& c : cases) EXPECT_EQ(BoundedFilterText(c.raw), c.read) << c.raw.size();
}

TEST(ReportPage, PickedPersonsBecomeAFilterThatChoosesThemAgain) {
    CPersonAttendance e;
    for (auto [id, name] : {std::pair{12u, "Li Na"}, {13u, "Wang Li"}, {140u, "Chen, Bo"}}) {
        CPersonAttendanceInfo p;
        p.id = id;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        e.persons.push_back(p);
    }
    // Persons 12 and 140 are picked and 13 is left out. "Wang Li" shares "Li" with a picked name,
    // so the round trip also shows that the full name is what gets matched.
    std::vector<CPersonBaseInfo> picked(2);
    picked[0].id = 12, std::snprintf(picked[0].name, sizeof picked[0].name, "Li Na");
    picked[1].id = 140, std::snprintf(picked[1].name, sizeof picked[1].name, "Chen, Bo");
    const struct {
        int kind;
        const wchar_t* text;
    } cases[] = {{0, L"12;140;"}, {1, L"Li Na;Chen, Bo;"}, {2, L"Li Na;Chen, Bo;"}};
    for (const auto& c : cases) {
        // The text ends in a separator, which BoundedFilterText removes before the selection. The
        // comma in "Chen, Bo" must stay inside its part, as only semicolons divide parts.
        const std::wstring text = PickedPersonsFilterText(c.kind, picked);
        EXPECT_EQ(text, c.text) << c.kind;
        if (c.kind == 2) continue;  // the group kind chooses by the group choice, not the text
        std::vector<uint32_t> ids;
        for (const CPersonAttendanceInfo* p : SelectReportPersons(e, c.kind, BoundedFilterText(text), 0))
            ids.push_back(p->id);
        EXPECT_EQ(ids, (std::vector<uint32_t>{12, 140})) << c.kind;
    }
    // Picking nobody gives empty text, which the number kind reads as no restriction and not as an
    // empty choice.
    EXPECT_EQ(PickedPersonsFilterText(0, {}), L"");
}

TEST(ReportPage, DetailRowsCarryTheMarksAndColoursOfEachDay) {
    CPersonAttendance e;
    CPersonAttendanceInfo p;
    p.id = 7;
    std::snprintf(p.name, sizeof p.name, "Ana");
    e.persons.push_back(p);
    // Points into the persons vector, so every person has to be added before this line; a later
    // push_back could move the elements and leave the pointer dangling.
    e.selectedPersons = {&e.persons[0]};
    e.SetPeriod(20241202, 20241204);
    e.today = 20241231;
    TIMEFRAME_UNIT frame{};
    // Times are numbers of the form HHMMSS: 90000 is 09:00:00 and 180000 is 18:00:00.
    frame.checkin = 90000, frame.endcheckin = 120000, frame.startcheckout = 130000, frame.checkout = 180000;
    auto& days = AttendanceDays(e.persons[0]);
    // Three days of the period and one more after it. The days keep a pointer to the local frame,
    // which must therefore outlive every BuildReportRows call below.
    days.resize(4);
    for (size_t i = 0; i < 4; ++i) days[i].date = 20241202 + uint32_t(i), days[i].timeFrame = &frame;
    // 09:15 against a check-in time of 09:00 is 15 minutes late. The minutes and the status are
    // set by hand, since the rows only present what the days already hold.
    days[0].checkIn = 91500, days[0].checkInStatus = kAttendLate, days[0].lateMinutes = 15;
    // A check-out at 02:00 on the following day still belongs to this day's row, and nextDay adds
    // the mark to its cell.
    days[0].checkOut = 20000, days[0].nextDay = 1, days[0].checkOutStatus = kAttendNormal, days[0].delayedMinutes = 5;
    // No times are set for this day, so its cells hold only the bracketed marks.
    days[1].checkInStatus = kAttendMissing, days[1].checkOutStatus = kAttendSupplemented;
    days[2].checkIn = 85000, days[2].checkInStatus = kAttendNormal;
    days[2].checkOut = 170000, days[2].checkOutStatus = kAttendEarly;
    ReportRowTexts t;
    for (auto& d : t.weekdays) d = L"d";
    t.absent = L"absent", t.late = L"late", t.early = L"early", t.supplemented = L"supp", t.nextDay = L"next";
    t.noGroup = L"none";
    ReportRunOptions o;
    o.kind = 0;
    e.MarkRunning();  // as the worker runs it; a stop ends the rows
    const auto rows = BuildReportRows(e, o, t, nullptr);
    ASSERT_EQ(rows.size(), 3u) << "the day after the period only catches check-outs";
    // The number is padded to eight digits, and a person without a group gets the noGroup text.
    // Colours use the same index as cells, so colors[4] belongs to the check-in in cells[4].
    EXPECT_EQ(rows[0].cells, (std::vector<std::wstring>{L"00000007", L"Ana", L"none", L"2024-12-02(d)",
                                                        L"09:15:00(late)", L"02:00:00(next)", L"15", L"5", L""}));
    EXPECT_EQ(rows[0].colors[4], kLateColor);
    EXPECT_EQ(rows[1].cells[4], L"(absent)");
    EXPECT_EQ(rows[1].colors[4], kAbsentColor);
    EXPECT_EQ(rows[1].cells[5], L"(supp)");
    EXPECT_EQ(rows[1].colors[5], kSupplementColor);
    EXPECT_EQ(rows[2].cells[5], L"17:00:00(early)");
    EXPECT_EQ(rows[2].colors[5], kLateColor);
    EXPECT_EQ(rows[2].cells[7], L"") << "no delayed minutes on an early day";

    // A window from 09:20 on the first day leaves that day out (its check-in came at 09:15).
    o.startTime = 92000;
    // The third day's check-in at 08:50 is also earlier than 09:20, yet its row stays: the start
    // time narrows the first day only.
    EXPECT_EQ(BuildReportRows(e, o, t, nullptr).size(), 2u);
    // A stopped run gives no rows at all, not the part built so far.
    e.RequestStop();
    EXPECT_TRUE(BuildReportRows(e, o, t, nullptr).empty());
}

TEST(ReportPage, PerDayLateRowsStopWithTheEngineAndPostProgress) {
    CPersonAttendance e;
    // The vector gets its full size before any address is taken, so the pointers collected in
    // selectedPersons stay valid.
    e.persons.resize(40);
    TIMEFRAME_UNIT frame{};
    frame.checkin = 90000, frame.endcheckin = 120000, frame.startcheckout = 130000, frame.checkout = 180000;
    for (size_t i = 0; i < e.persons.size(); ++i) {
        e.persons[i].id = uint32_t(i + 1);
        auto& days = AttendanceDays(e.persons[i]);
        days.resize(2);
        // The second day lies after the one-day period and has no time frame, so it must not add a
        // row.
        days[0].date = 20241202, days[1].date = 20241203, days[0].timeFrame = &frame;
        days[0].checkIn = 92000, days[0].checkInStatus = kAttendLate, days[0].lateMinutes = 20;
        e.selectedPersons.push_back(&e.persons[i]);
    }
    e.SetPeriod(20241202, 20241202);
    e.today = 20241231;
    ReportRowTexts t;
    ReportRunOptions o;
    // Mode 0 judges each day by itself: 20 late minutes against a limit of 10 gives one row for
    // each of the 40 persons.
    o.kind = 2, o.lateMode = 0, o.lateDayLimit = 10;
    std::vector<int> posted;
    e.MarkRunning();
    EXPECT_EQ(BuildReportRows(e, o, t, [&](int pos) { posted.push_back(pos); }).size(), 40u);
    ASSERT_FALSE(posted.empty());
    // Repeated positions are allowed, but the progress must not go backwards; the values lie above
    // 100 and go no further than 200.
    EXPECT_TRUE(std::is_sorted(posted.begin(), posted.end()));
    EXPECT_GT(posted.front(), 100);
    EXPECT_LE(posted.back(), 200);
    // A stop ends the rows; the cumulative mode is one sum and runs on.
    e.RequestStop();
    EXPECT_TRUE(BuildReportRows(e, o, t, nullptr).empty());
    o.lateMode = 1, o.lateCumulativeLimit = 10;
    // The engine is still stopped at this point. Each person's sum of 20 minutes passes the limit
    // of 10, so all 40 rows come back.
    EXPECT_EQ(BuildReportRows(e, o, t, nullptr).size(), 40u);
}

// ---- the detail page's picture ------------------------------------------------------------

TEST(DetailPage, ListsItsRowsUnderTheToolBar) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 760, 360);
    CAttendanceDetail page;
    ASSERT_TRUE(page.Create(CAttendanceDetail::IDD, CWnd::FromHandle(host)));
    page.MoveWindow(0, 0, 760, 360);
    page.ShowWindow(SW_SHOW);
    // Both dates are fixed, because the picture would otherwise change with the day of the run.
    SYSTEMTIME day{};
    day.wYear = 2026, day.wMonth = 12, day.wDay = 1;
    page.StartDate().SetTime(&day);
    page.EndDate().SetTime(&day);
    const wchar_t* rows[][5] = {{L"00000001", L"Ana Lima", L"Office", L"2026-12-01", L"08:00:00"},
                                {L"00000002", L"Bruno, B", L"Office", L"2026-12-01", L"08:00:01"}};
    for (const auto& r : rows) {
        page.List().InsertItem(r[0], -1, 0);
        for (int c = 1; c < 5; ++c) page.List().SetItem(c, r[c], 0);
    }
    // Lets the page finish its pending layout and painting before it is compared with the stored
    // picture.
    uitest::Pump();
    EXPECT_FALSE(page.GetDlgItem(CAttendanceDetail::kExport)->IsWindowVisible()) << "the tool bar stands for it";
    EXPECT_TRUE(uitest::MatchesReference(host, "attendance_detail"));
    page.DestroyWindow();
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ReportPage, FiveKindTabsOverTheFilterAndGroupChoiceForTheGroupKind) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 820, 360);
    CWorkReportPane page;
    ASSERT_TRUE(page.Create(CWorkReportPane::IDD, CWnd::FromHandle(host)));
    page.MoveWindow(0, 0, 820, 360);
    page.ShowWindow(SW_SHOW);
    SYSTEMTIME day{};
    day.wYear = 2026, day.wMonth = 12, day.wDay = 1;
    static_cast<CDateTimeCtrl*>(page.GetDlgItem(CWorkReportPane::kStartDate))->SetTime(&day);
    static_cast<CDateTimeCtrl*>(page.GetDlgItem(CWorkReportPane::kEndDate))->SetTime(&day);
    uitest::Pump();
    EXPECT_EQ(page.Tabs().GetItemCount(), CWorkReportPane::kKinds);
    EXPECT_EQ(page.List(1).GetColumnCount(), 14);
    EXPECT_EQ(page.List(2).GetColumnCount(), 5);
    EXPECT_EQ(page.List(4).GetColumnCount(), 8);
    EXPECT_EQ(page.FilterKind().GetCurSel(), 1) << "name first";
    // With the name kind selected at the start, the group choice must be hidden already, before
    // any selection message arrives.
    EXPECT_FALSE(::IsWindowVisible(page.GroupChoice().GetHwnd()));
    EXPECT_TRUE(uitest::MatchesReference(host, "work_report"));
    // The group kind: the group choice instead of the text and the person selection.
    page.FilterKind().SetCurSel(2);
    // The change takes two steps: the selection is set, then the page is told by a message whose
    // wParam repeats the index 2. The page swaps its controls while handling it, so the checks can
    // follow at once.
    page.SendMessage(ZBM_ITEMSELECT, 2, 0);
    EXPECT_TRUE(::IsWindowVisible(page.GroupChoice().GetHwnd()));
    EXPECT_FALSE(::IsWindowVisible(page.FilterText().GetHwnd()));
    EXPECT_FALSE(page.GetDlgItem(CWorkReportPane::kSelectPersons)->IsWindowVisible());
    page.DestroyWindow();
    DestroyWindow(host);
    uitest::Pump();
}

}  // namespace
