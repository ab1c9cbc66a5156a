// The ruler on the null display: labels of both styles, its pictures, and
// the position messages of a drag.
#include "manager/controls/ControlMessages.h"
#include "manager/controls/RuleCtrl.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

CWinApp theApp(L"RulerTest");
using ctltest::Pump;

// Label is asked for 0 to count - 1 and nothing is checked against the scale, so the caller passes
// the number of labels it expects.
std::vector<std::wstring> Labels(const CRuleCtrl& r, int count) {
    std::vector<std::wstring> out;
    for (int n = 0; n < count; ++n) out.push_back(r.Label(n).str());
    return out;
}

TEST(Ruler, LabelsOfBothStyles) {
    CRuleCtrl r;  // 0 to 10 with half steps: labels 0..5 under the even ticks
    EXPECT_EQ(Labels(r, 6), (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"4", L"5"}));
    // Style 1 doubles from label to label: label n is 2 to the power n - 4, so n = 0 gives 1/16, n
    // = 4 gives 1 and n = 8 gives 16.
    r.m_labelStyle = 1;
    r.m_maximum = 8;
    r.m_halfSteps = 0;
    EXPECT_EQ(Labels(r, 9),
              (std::vector<std::wstring>{L"1/16", L"1/8", L"1/4", L"1/2", L"1", L"2", L"4", L"8", L"16"}));
    r.m_labelStyle = 2;
    EXPECT_EQ(r.Label(3).str(), L"");
}

// The ruler is 316 wide (326 - 10), the width that the tests hand to TickX. It is declared after
// its parent, so it is destroyed first.
struct RulerWindow : ::testing::Test {
    ctltest::Parent parent;
    CRuleCtrl ruler;
    void SetUp() override {
        ASSERT_TRUE(parent.Make(340, 80));
        parent.watched = {WM_RULE_POS_CHANGED};
        ASSERT_TRUE(ruler.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 326, 70), &parent, 500));
    }
    // Tick positions in the order in which the parent received them.
    std::vector<WPARAM> Posted() {
        std::vector<WPARAM> out;
        for (const auto& n : parent.Of(WM_RULE_POS_CHANGED)) out.push_back(n.wParam);
        return out;
    }
};

TEST_F(RulerWindow, DefaultScaleAndSpeedScaleAsDrawn) {
    ruler.SetPos(4);
    Pump();
    // 316 wide: step (316 - 16) / 10 = 30, tick 0 at 8, tick 4 at 128.
    EXPECT_EQ(ruler.TickX(0, 316, 16), 8);
    // The box is 16 wide and centred on the tick: 128 - 8 = 120 to 128 + 8 = 136.
    EXPECT_EQ(ruler.m_pointerBox, CRect(120, 32, 136, 45));
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "ruler_default"));
    ruler.m_labelStyle = 1;
    ruler.m_maximum = 8;
    ruler.m_halfSteps = 0;
    ruler.SetPos(4);
    Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "ruler_speed"));
}

TEST_F(RulerWindow, DragPostsEachTickUnderTheMouseButTheCurrentOne) {
    ruler.SetPos(2);
    Pump();
    const int y = 30;
    ctltest::Press(ruler.m_hWnd, ruler.TickX(1, 316, 16), y, true);  // a press counts as a move
    // Tick 1 is at 38 and tick 3 at 98, so the moves go 42, 50 and so on to 98. They cross tick 2
    // at 68, the current position, and the last one lands exactly on tick 3.
    for (int x = ruler.TickX(1, 316, 16) + 4; x <= ruler.TickX(3, 316, 16); x += 8) ctltest::MoveTo(ruler.m_hWnd, x, y);
    ctltest::Press(ruler.m_hWnd, ruler.TickX(3, 316, 16), y, false);
    const auto posted = Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), 1u);
    EXPECT_EQ(posted.back(), 3u);
    for (WPARAM p : posted) EXPECT_NE(p, 2u) << "the current position is never posted";
    EXPECT_EQ(ruler.GetPos(), 2);  // the parent moves the pointer, not the ruler
    EXPECT_EQ(ruler.m_dragging, 0);

    // Moving without the button posts nothing.
    parent.notes.clear();
    ctltest::MoveTo(ruler.m_hWnd, ruler.TickX(5, 316, 16), y);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(RulerWindow, ScaleOfOneTickStillDraws) {
    // With a maximum of 0 there is no interval to divide the width by, so the single tick sits in
    // the middle: 316 / 2 = 158. It is also the current position, which is why the press posts
    // nothing.
    ruler.m_maximum = 0;
    ruler.SetPos(0);
    Pump();
    EXPECT_EQ(ruler.TickX(0, 316, 16), 158);
    ctltest::Press(ruler.m_hWnd, 158, 30, true);
    ctltest::Press(ruler.m_hWnd, 158, 30, false);
    EXPECT_TRUE(Posted().empty());
}

}  // namespace
