// The personnel list: the cells of a row, rows owning their persons, the
// ticked persons in order, Ctrl+A, and the picture of a filled list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CLanguage.h"
#include "common/strings/ProgramStrings.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/tests/no_batch_dialogs.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

// Fixed words in place of the language table, so the expected cells do not depend on a
// translation. The third gender and card type words serve values outside the known ones: gender 7
// shows "?" and card type 255 shows "other".
PersonCellWords Words() {
    PersonCellWords w;
    w.gender[0] = L"F";
    w.gender[1] = L"M";
    w.gender[2] = L"?";
    w.none = L"none";
    w.yes = L"yes";
    w.no = L"no";
    w.cardType[0] = L"ID";
    w.cardType[1] = L"IC";
    w.cardType[2] = L"other";
    return w;
}

// Two groups and five schedules to look names up in. The arrays start zeroed, and the 63-character
// name relies on that: memset writes no terminator, so the zero after it ends the text.
struct Records {
    PERSON_GROUP_UNIT groups[2]{};
    VALID_CARD_SCHEDULE_UNIT schedules[5]{};
    Records() {
        groups[0].id = 4;
        std::strcpy(groups[0].name, "Staff");
        groups[1].id = 5;
        std::memset(groups[1].name, 'g', 63);  // 63 characters still show
        for (int i = 0; i < 5; ++i) {
            schedules[i].id = i + 1;
            std::snprintf(schedules[i].name, sizeof schedules[i].name, "Sched%d", i + 1);
        }
    }
};

// Allocated with new because the row it is given to takes ownership; a caller that passes it to
// AddPersonRow must not delete it.
PERSONEL_INFO* Person(uint32_t id, const wchar_t* name) {
    auto* p = new PERSONEL_INFO;
    p->id = id;
    p->name = name;
    p->user_id = L"u" + std::to_wstring(id);
    p->card_num = L"00ABCDEF";
    p->card_enable = 1;
    p->card_start_valid_date = 20240101;
    p->card_end_valid_date = 20241231;
    p->card_end_valid_time = 235959;
    return p;
}

TEST(PersonList, CellTexts) {
    const Records r;
    PERSONEL_INFO p;
    p.id = 42;
    p.gender = 7;
    p.group_id = 4;
    p.virtual_num = 305;
    p.sip_num = L"C0A8010A:13C4";
    p.card_type = 255;
    p.card_start_valid_date = 20240101;
    p.card_end_valid_date = 20241231;
    p.card_end_valid_time = 235959;
    p.sch_id = 2;
    auto cells = PersonCellTexts(p, r.groups, 2, r.schedules, 5, Words());
    const std::vector<std::wstring> expected = {L"00000042",
                                                L"",
                                                L"",
                                                L"?",
                                                L"Staff",
                                                L"305",
                                                L"192.168.1.10:5060",
                                                L"other",
                                                L"",
                                                L"no",
                                                L"2024/01/01 00:00:00-2024/12/31 23:59:59",
                                                L"Sched2"};
    EXPECT_EQ(cells, expected);

    struct Case {
        const char* what;
        uint32_t group;
        uint8_t sch;
        std::wstring groupCell, schCell;
    };
    // A group that is not in the list reads like no group at all, but a schedule beyond the list
    // leaves its cell empty, unlike schedule 0, which shows "none".
    const Case cases[] = {
        {"deleted group, schedule beyond the list", 9, 7, L"none", L""},
        {"no group, no schedule", 0, 0, L"none", L"none"},
        {"long group name", 5, 5, std::wstring(63, L'g'), L"Sched5"},
    };
    for (const Case& c : cases) {
        p.group_id = c.group;
        p.sch_id = c.sch;
        cells = PersonCellTexts(p, r.groups, 2, r.schedules, 5, Words());
        EXPECT_EQ(cells[4], c.groupCell) << c.what;
        EXPECT_EQ(cells[11], c.schCell) << c.what;
    }
    p.sip_num = L"7001";
    // Room 0 means no room and shows an empty cell, not "0". A telephone that is not a stored
    // address is shown as it is.
    p.virtual_num = 0;
    cells = PersonCellTexts(p, r.groups, 2, r.schedules, 5, Words());
    EXPECT_EQ(cells[6], L"7001");
    EXPECT_EQ(cells[5], L"");

    // Unix times when both dates are large enough; local time.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ, so the local times below do not depend on the
    // machine's zone.
    tzset();
    // 1704067200 is the first second of 2024 in UTC and 1735689599 its last. The end shows
    // 23:59:59 although its time argument is 0, so the time of day comes from the Unix value.
    EXPECT_EQ(ValidityCellText(1704067200, 0, 1735689599, 0), L"2024/01/01 00:00:00-2024/12/31 23:59:59");
    // One small date is enough to have both read as year, month and day digits: 1735689599 splits
    // into 173568, 95 and 99, and the start's 80000 into 08:00:00.
    EXPECT_EQ(ValidityCellText(20240101, 80000, 1735689599, 0), L"2024/01/01 08:00:00-173568/95/99 00:00:00");
}

TEST(PersonList, RowsOwnTheirPersonsTicksAndCtrlA) {
    CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(900, 220));
    NoBatchDialogs dialogs;
    // Not deleted here: an MFC view deletes itself once its window is destroyed, which the
    // parent's end brings about.
    auto* view = new CPersonnalListView(dialogs);
    ASSERT_TRUE(
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 900, 220), &parent, 20008));
    const Records r;
    const wchar_t* names[] = {L"Ann", L"Bob", L"Cy"};
    for (int i = 0; i < 3; ++i) {
        PERSONEL_INFO* p = Person(static_cast<uint32_t>(i + 1), names[i]);
        // Only Bob is in group 4, so "Staff" is expected in row 1.
        p->group_id = i == 1 ? 4 : 0;
        p->sch_id = static_cast<uint8_t>(i);
        view->AddPersonRow(i, p, r.groups, 2, r.schedules, 5);
    }
    CListCtrl& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 4).str(), L"Staff");
    EXPECT_EQ(view->PersonAt(2)->name, L"Cy");
    // A row past the end gives null instead of a stale pointer.
    EXPECT_EQ(view->PersonAt(3), nullptr);

    // Ticked from the bottom up, yet the result must come in row order: persons 1 and 3.
    list.SetCheck(2, TRUE);
    list.SetCheck(0, TRUE);
    const auto ticked = view->TickedPersons();
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0]->id, 1u);
    EXPECT_EQ(ticked[1]->id, 3u);
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "person_list"));

    // Ctrl+A selects every row and ticks none more.
    view->SetFocus();
    uitest::Key(VK_CONTROL, true);
    uitest::Type('A');
    uitest::Key(VK_CONTROL, false);
    ctltest::Pump();
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    // Row 1 is the one left unticked above, so it would reveal a Ctrl+A that set ticks too.
    EXPECT_FALSE(list.GetCheck(1));

    view->ClearRows();  // the persons go with the rows (the sanitizer sees a leak otherwise)
    EXPECT_EQ(list.GetItemCount(), 0);
    // Null lists are accepted with a count of 0. This row is left in place on purpose, to cover
    // the second way a person is freed.
    view->AddPersonRow(0, Person(9, L"Dee"), nullptr, 0, nullptr, 0);
    parent.DestroyWindow();  // the window's end frees the last person
}

}  // namespace
