// The self-drawn edit fields on the null display: their colours in each
// state (pixels and a picture), caret movement, selection, scrolling and
// the clipboard, the drop-down list and calendar of read-only fields, the
// month grid, and the standard edit that refuses edits when read-only.
#include "manager/controls/ControlMessages.h"
#include "manager/controls/EditWnd.h"
#include "manager/controls/RVEdit.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

CWinApp theApp(L"EditTest");
using ctltest::Pump;

void Key(UINT vk) {
    kdx::ui::InjectKey(vk, true);
    kdx::ui::InjectKey(vk, false);
    Pump();
}

void ShiftKey(UINT vk) {
    kdx::ui::InjectKey(VK_SHIFT, true);
    Key(vk);
    kdx::ui::InjectKey(VK_SHIFT, false);
    Pump();
}

void Type(const std::wstring& text) {
    kdx::ui::InjectText(text);
    Pump();
}

struct Fields : ::testing::Test {
    ctltest::Parent parent;
    void SetUp() override {
        ASSERT_TRUE(parent.Make(560, 160));
        parent.watched = {WM_EDITWND_CHANGED};
    }
    COLORREF At(CWnd& w, int x, int y) {
        POINT p{x, y};
        w.ClientToScreen(&p);
        parent.ScreenToClient(&p);
        return ctltest::ColorAt(parent.m_hWnd, p.x, p.y);
    }
};

TEST_F(Fields, ColoursOfEachState) {
    CEditWnd plain, hovered, focused, readOnly, dropDown;
    ASSERT_TRUE(plain.Create(CRect(10, 10, 110, 34), &parent, 1));
    ASSERT_TRUE(hovered.Create(CRect(120, 10, 220, 34), &parent, 2));
    ASSERT_TRUE(focused.Create(CRect(230, 10, 330, 34), &parent, 3));
    ASSERT_TRUE(readOnly.Create(CRect(340, 10, 440, 34), &parent, 4));
    ASSERT_TRUE(dropDown.Create(CRect(450, 10, 550, 34), &parent, 5));
    readOnly.m_readOnly = 1;
    dropDown.m_readOnly = 1;
    dropDown.SetDropList(new CEditDropList);
    ctltest::ClickAt(focused.m_hWnd, 50, 12);
    ctltest::MoveTo(hovered.m_hWnd, 90, 12);
    Pump();
    ASSERT_EQ(::GetFocus(), focused.m_hWnd);
    ASSERT_TRUE(hovered.m_hover);

    struct Expect {
        CEditWnd* field;
        COLORREF frame;
        COLORREF fill;
    };
    const Expect cases[] = {
        {&plain, CEditWnd::kFrame, RGB(255, 255, 255)},           {&hovered, CEditWnd::kFrameHover, RGB(255, 255, 255)},
        {&focused, CEditWnd::kFrameFocused, CEditWnd::kFillGrey}, {&readOnly, CEditWnd::kFrame, CEditWnd::kFillGrey},
        {&dropDown, CEditWnd::kFrame, RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(At(*c.field, 0, 12), c.frame) << c.field->GetDlgCtrlID();
        EXPECT_EQ(At(*c.field, 99, 12), c.field == &dropDown ? c.frame : c.frame) << c.field->GetDlgCtrlID();
        EXPECT_EQ(At(*c.field, 30, 3), c.fill) << c.field->GetDlgCtrlID();
    }
    EXPECT_EQ(At(dropDown, 88, 12), CEditWnd::kDropSquare);  // the drop-down square at the right end
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "edit_states"));
}

TEST_F(Fields, TypingScrollsEndAndHomeAndTheCaretFollowsUnits) {
    CEditWnd field;
    ASSERT_TRUE(field.Create(CRect(10, 10, 110, 34), &parent, 1));
    ctltest::ClickAt(field.m_hWnd, 50, 12);
    ASSERT_GT(field.m_capacity, 3);
    const std::wstring typed = L"0123456789abcdefghijklmnopqrstuvwxyz";
    Type(typed);
    EXPECT_EQ(field.GetText().str(), typed);
    EXPECT_EQ(field.m_caretIndex, static_cast<int>(typed.size()));
    EXPECT_GT(field.m_firstVisible, 0);  // scrolled so that the caret stays in view
    EXPECT_LE(static_cast<int>(typed.size()) - field.m_firstVisible, field.m_capacity);
    Key(VK_HOME);
    EXPECT_EQ(field.m_caretIndex, 0);
    EXPECT_EQ(field.m_firstVisible, 0);
    Key(VK_END);
    EXPECT_EQ(field.m_firstVisible, static_cast<int>(typed.size()) - field.m_capacity);  // the last capacity units

    // Every character is one unit: Chinese text and characters beyond the
    // basic plane step one at a time.
    field.SetText(CString(L"门禁\U0001F6AAx"));
    Key(VK_END);
    Key(VK_LEFT);
    EXPECT_EQ(field.m_caretIndex, 3);
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(field.m_caretIndex, 1);
    Key(VK_RIGHT);
    Key(VK_DELETE);
    EXPECT_EQ(field.GetText().str(), L"门禁x");
    Key(VK_BACK);
    EXPECT_EQ(field.GetText().str(), L"门x");
    Type(L"\U0001F6AA");
    EXPECT_EQ(field.GetText().str(), L"门\U0001F6AAx");
    EXPECT_EQ(field.m_caretIndex, 2);
}

TEST_F(Fields, ShiftExtendsFromTheFarEndOfAMouseSelectionAndCutCopyPaste) {
    CEditWnd field;
    ASSERT_TRUE(field.Create(CRect(10, 10, 300, 34), &parent, 1));
    field.SetText(CString(L"alpha beta gamma"));
    ctltest::ClickAt(field.m_hWnd, 5, 12);  // focus, caret at 0
    // Drag from the start of "beta" to the end of "gamma".
    const int from = field.PositionOf(6), to = field.PositionOf(16);
    ctltest::Press(field.m_hWnd, from, 12, true);
    ctltest::MoveTo(field.m_hWnd, to + 3, 12);
    ctltest::Press(field.m_hWnd, to + 3, 12, false);
    EXPECT_EQ(field.m_selStart, 6);
    EXPECT_EQ(field.m_selEnd, 16);
    EXPECT_EQ(field.m_selectedText.str(), L"beta gamma");
    ShiftKey(VK_LEFT);  // the press point stays the anchor
    EXPECT_EQ(field.m_selStart, 6);
    EXPECT_EQ(field.m_selEnd, 15);
    Key(VK_RIGHT);  // without Shift: no selection, no anchor
    EXPECT_EQ(field.m_selEnd, field.m_selStart);
    EXPECT_EQ(field.m_anchor, -1);

    // Without an anchor, Shift starts from the caret.
    ShiftKey(VK_LEFT);
    ShiftKey(VK_LEFT);
    EXPECT_EQ(field.m_selectedText.str(), L"ma");
    // Copy, then paste over a new selection.
    field.PostMessage(WM_CHAR, 3, 0);
    Pump();
    Key(VK_HOME);
    ShiftKey(VK_RIGHT);
    field.PostMessage(WM_CHAR, 22, 0);
    Pump();
    EXPECT_EQ(field.GetText().str(), L"malpha beta gamma");
    // Cut: the first visible character moves back by the cut length, not below 0.
    field.m_firstVisible = 2;
    Key(VK_HOME);
    field.m_firstVisible = 2;
    ShiftKey(VK_RIGHT);
    ShiftKey(VK_RIGHT);
    ShiftKey(VK_RIGHT);
    field.m_firstVisible = 2;
    field.PostMessage(WM_CHAR, 24, 0);
    Pump();
    EXPECT_EQ(field.GetText().str(), L"pha beta gamma");
    EXPECT_EQ(field.m_firstVisible, 0);
}

TEST(MonthGrid, SixWeeksFromSundayWithTheNeighbouringMonths) {
    EXPECT_EQ(DayOfWeek(1900, 1, 1), 1);
    EXPECT_EQ(DayOfWeek(2024, 9, 1), 0);
    EXPECT_EQ(DayOfWeek(2000, 2, 29), 2);
    // September 2024 starts on a Sunday: a whole week of August first.
    auto g = BuildMonthGrid(2024, 9);
    EXPECT_EQ(g[0], (CalendarDay{25, 8, 2024}));
    EXPECT_EQ(g[6], (CalendarDay{31, 8, 2024}));
    EXPECT_EQ(g[7], (CalendarDay{1, 9, 2024}));
    EXPECT_EQ(g[41], (CalendarDay{5, 10, 2024}));
    // January rolls back to December, December on to January.
    g = BuildMonthGrid(2025, 1);  // a Wednesday
    EXPECT_EQ(g[0], (CalendarDay{29, 12, 2024}));
    EXPECT_EQ(g[3], (CalendarDay{1, 1, 2025}));
    g = BuildMonthGrid(2024, 12);  // a Sunday
    EXPECT_EQ(g[0], (CalendarDay{24, 11, 2024}));
    EXPECT_EQ(g[41], (CalendarDay{4, 1, 2025}));
    g = BuildMonthGrid(2024, 2);  // leap year
    EXPECT_EQ(g[4 + 28], (CalendarDay{29, 2, 2024}));
    EXPECT_EQ(g[4 + 29], (CalendarDay{1, 3, 2024}));
}

TEST_F(Fields, ReadOnlyFieldsOpenTheirListAndCalendar) {
    CEditWnd pick, date;
    ASSERT_TRUE(pick.Create(CRect(10, 10, 160, 34), &parent, 1));
    ASSERT_TRUE(date.Create(CRect(200, 10, 350, 34), &parent, 2));
    pick.m_readOnly = 1;
    date.m_readOnly = 1;
    auto* list = new CEditDropList;
    list->m_rows = {L"Main door", L"Side door", L"Garage"};
    pick.SetDropList(list);
    date.SetCalendar(new CEditCalendar);
    date.m_date = SYSTEMTIME{2024, 9, 0, 10, 0, 0, 0, 0};

    ctltest::ClickAt(pick.m_hWnd, 20, 12);
    ASSERT_TRUE(list->IsWindowVisible());
    CRect fieldRect, listRect;
    pick.GetWindowRect(&fieldRect);
    list->GetWindowRect(&listRect);
    EXPECT_EQ(listRect.top, fieldRect.bottom);
    EXPECT_EQ(listRect.left, fieldRect.left);
    EXPECT_EQ(listRect.Width(), fieldRect.Width());
    EXPECT_EQ(list->m_scrollWidth, 0);
    ctltest::ClickAt(list->m_hWnd, 20, list->m_margin + list->m_rowHeight + 5);  // "Side door"
    EXPECT_FALSE(list->IsWindowVisible());
    EXPECT_EQ(pick.GetText().str(), L"Side door");
    ASSERT_EQ(parent.Of(WM_EDITWND_CHANGED).size(), 1u);
    EXPECT_EQ(parent.Of(WM_EDITWND_CHANGED)[0].wParam, 0u);
    // Rows beyond the maximum height get a scroll column.
    for (int i = 0; i < 20; ++i) list->m_rows.push_back(L"more");
    EXPECT_EQ(list->Layout(150), list->m_maxHeight);
    EXPECT_EQ(list->m_scrollWidth, CEditDropList::kScrollColumn);

    ctltest::ClickAt(date.m_hWnd, 20, 12);
    CEditCalendar& cal = *date.m_calendar;
    ASSERT_TRUE(cal.IsWindowVisible());
    EXPECT_EQ(cal.m_grid[0], (CalendarDay{25, 8, 2024}));
    EXPECT_TRUE(uitest::MatchesReference(cal.m_hWnd, "edit_calendar"));
    // The cell of 2024-09-18: row 3, column 3.
    ctltest::ClickAt(cal.m_hWnd, CEditCalendar::kMargin + 3 * CEditCalendar::kCellWidth + 5,
                     CEditCalendar::kMargin + CEditCalendar::kTitleHeight + 3 * CEditCalendar::kCellHeight + 5);
    EXPECT_FALSE(cal.IsWindowVisible());
    EXPECT_EQ(date.GetText().str(), L"2024/09/18");
}

TEST_F(Fields, StandardEditPaintsTheFrameAndRefusesEditsWhenReadOnly) {
    RVEdit edit;
    HWND h = ::CreateWindowExW(0, L"Edit", L"locked", WS_CHILD | WS_VISIBLE, 10, 50, 150, 24, parent.m_hWnd,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(edit.SubclassWindow(h));
    EXPECT_TRUE(edit.GetStyle() & ES_AUTOHSCROLL);
    EXPECT_TRUE(edit.GetStyle() & WS_TABSTOP);
    edit.SetReadOnlyMode(TRUE);
    edit.Invalidate();
    Pump();
    EXPECT_EQ(At(edit, 0, 12), CEditWnd::kFrame);
    EXPECT_EQ(At(edit, 140, 3), CEditWnd::kFillGrey);
    edit.SetWindowText(L"changed");  // EN_CHANGE: the stored text comes back
    Pump();
    EXPECT_EQ(edit.GetWindowText().str(), L"locked");
    edit.SetReadOnlyMode(FALSE);
    edit.SetWindowText(L"changed");
    Pump();
    EXPECT_EQ(edit.GetWindowText().str(), L"changed");
    edit.UnsubclassWindow();
    ::DestroyWindow(h);
}

}  // namespace
