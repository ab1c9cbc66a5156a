// The work shift and special schedule editors headless, without a server:
// the OK checks in order with the editor left open, the days of a shift
// kept to one time frame (a conflicting tick taken back by the timer), the
// masks read under the other period unit, the record OK hands back, and the
// shift editor as drawn (reference picture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "common/CLanguage.h"
#include "manager/schedules/SpecialSchedulePane.h"
#include "manager/schedules/WorkShiftPane.h"
#include "manager/schedules/tests/HeadlessPages.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"ShiftPagesTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;
using Dlg = CWorkShiftParamDlg;

using attendance_test::Messages;
using attendance_test::Text;
using ShiftEditors = attendance_test::HeadlessPages;

TIMEFRAME_UNIT Frame(int32_t id, const char* name, int32_t in = 90000, int32_t out = 180000) {
    TIMEFRAME_UNIT tf{};
    tf.id = id;
    CopyRecordText(tf.name, name);
    tf.checkin = in;
    tf.checkout = out;
    return tf;
}
WORK_SHIFT_UNIT Shift(uint32_t id, const char* name, uint32_t unit, std::vector<std::pair<uint32_t, uint32_t>> pairs) {
    WORK_SHIFT_UNIT ws{};
    ws.id = id;
    CopyRecordText(ws.name, name);
    ws.perid_unit = unit;
    for (const auto& [frame, mask] : pairs) {
        ws.pairs[ws.pairCount][0] = frame;
        ws.pairs[ws.pairCount][1] = mask;
        ++ws.pairCount;
    }
    return ws;
}

HWND Item(CWnd& dlg, int id) { return ::GetDlgItem(dlg.GetSafeHwnd(), id); }
std::vector<HTREEITEM> Items(HWND tree) {
    std::vector<HTREEITEM> out;
    for (auto i = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
         i = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
        out.push_back(i);
    return out;
}
// A tick set on the tree, as a click on the box sets it (the same change notice).
void Tick(HWND tree, HTREEITEM item, bool on) {
    TVITEMW tv{};
    tv.mask = TVIF_STATE | TVIF_HANDLE;
    tv.hItem = item;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    tv.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    ::SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}
bool Ticked(HWND tree, HTREEITEM item) {
    return (::SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK) >> 12) == 2;
}
// The ticked day items as a mask (bit d - 1 for item d).
uint32_t TickedDays(HWND tree) {
    uint32_t mask = 0;
    const std::vector<HTREEITEM> items = Items(tree);
    for (size_t d = 0; d < items.size(); ++d)
        if (Ticked(tree, items[d])) mask |= 1u << d;
    return mask;
}
// A click on a time frame's label, queued as the display delivers it.
void ClickFrame(CWnd& dlg, int index) {
    HWND tree = Item(dlg, Dlg::kFrameTree);
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = Items(tree)[size_t(index)];
    ASSERT_TRUE(::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    POINT at{rect.left + 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(tree, &at);
    uitest::Click(at);
    uitest::Pump();
}
void ChoosePeriod(CWnd& dlg, int index) {
    ::SendMessageW(Item(dlg, Dlg::kPeriod), CB_SETCURSEL, WPARAM(index), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kPeriod, CBN_SELCHANGE), LPARAM(Item(dlg, Dlg::kPeriod)));
}

const TIMEFRAME_UNIT kFrames[] = {Frame(1, "Day"), Frame(2, "Night", 220000, 60000)};

TEST_F(ShiftEditors, ShiftEditorRefusesInOrderAndKeepsTheEditorOpen) {
    const WORK_SHIFT_UNIT list[] = {Shift(5, "Office", 0, {{1, 62}})};
    const std::wstring tooLong = Lang(490) + L"\r\n" + Lang(416) + L"63";
    struct Case {
        bool isNew;
        std::wstring name;
        bool tickDay;
        std::wstring message;  // empty: accepted
    };
    const Case cases[] = {
        {true, L"  ", true, Lang(145)},
        {false, L"  ", true, Lang(145)},  // the box gets back the stored name
        {true, std::wstring(63, L'n'), true, L""},
        {true, std::wstring(64, L'n'), true, tooLong},
        {true, L" Office ", true, Lang(513)},
        {false, L"Office", true, L""},  // a modified shift keeps its name
        {true, L"Late", false, Lang(541)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kdx::WideToUtf8(c.name));
        Messages().clear();
        Dlg dlg(c.isNew, list, 1, kFrames, 2, nullptr);
        if (!c.isNew) dlg.record = list[0];
        ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
        HWND frames = Item(dlg, Dlg::kFrameTree);
        Tick(frames, Items(frames)[0], c.tickDay);
        dlg.SetDlgItemText(Dlg::kName, CString(c.name.c_str()));
        dlg.OnOK();
        if (c.message.empty()) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(kdx::ToWide(std::string(dlg.record.name)), c.name);
            ASSERT_EQ(dlg.record.pairCount, 1u);
            EXPECT_EQ(dlg.record.pairs[0][0], 1u);
            EXPECT_EQ(dlg.record.pairs[0][1], c.isNew ? 0u : 62u);
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], c.message);
            EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
            if (c.message == Lang(145)) {
                EXPECT_EQ(Text(dlg, Dlg::kName), c.isNew ? L"" : L"Office");
            }
        }
        dlg.DestroyWindow();
    }
}

TEST_F(ShiftEditors, ADayBelongsToOneFrameAndTheMasksSurviveTheUnit) {
    // Day on Monday, Night on Saturday.
    Dlg dlg(false, nullptr, 0, kFrames, 2, nullptr);
    dlg.record = Shift(7, "Mixed", 0, {{1, 2}, {2, 64}});
    ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    uitest::Pump();
    HWND days = Item(dlg, Dlg::kDayTree);
    EXPECT_EQ(dlg.CurrentFrame(), 1u);  // the first frame of the shift
    EXPECT_EQ(TickedDays(days), 2u);
    ClickFrame(dlg, 1);
    EXPECT_EQ(dlg.CurrentFrame(), 2u);
    EXPECT_EQ(TickedDays(days), 64u);

    // Monday for Night: refused at once, the tick taken back by the timer.
    Tick(days, Items(days)[1], true);
    EXPECT_EQ(dlg.Masks().at(2), 64u);
    EXPECT_EQ(TickedDays(days), 66u);
    EXPECT_TRUE(uitest::PumpUntil([&] { return TickedDays(days) == 64u; }, 5000));
    Tick(days, Items(days)[0], true);
    EXPECT_EQ(dlg.Masks().at(2), 65u);
    EXPECT_EQ(dlg.Masks().at(1), 2u);

    // By month the same masks: Sunday and Saturday become days 1 and 7.
    ChoosePeriod(dlg, 1);
    ASSERT_EQ(Items(days).size(), 31u);
    EXPECT_EQ(TickedDays(days), 65u);
    // Every day for Night ends without Day's day 2.
    dlg.CheckDlgButton(Dlg::kSelectAll, BST_CHECKED);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kSelectAll, BN_CLICKED), LPARAM(Item(dlg, Dlg::kSelectAll)));
    EXPECT_TRUE(uitest::PumpUntil([&] { return TickedDays(days) == 0x7FFFFFFDu; }, 5000));
    EXPECT_EQ(dlg.Masks().at(2), 0x7FFFFFFDu);

    // A frame without ticked days may stay in the shift.
    dlg.OnOK();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(dlg.record.perid_unit, 1u);
    ASSERT_EQ(dlg.record.pairCount, 2u);
    EXPECT_EQ(dlg.record.pairs[0][1], 2u);
    EXPECT_EQ(dlg.record.pairs[1][1], 0x7FFFFFFDu);
    EXPECT_EQ(dlg.CurrentFrame(), 0u);
    dlg.DestroyWindow();
}

TEST_F(ShiftEditors, MoreTickedFramesThanTheRecordHoldsAreRefused) {
    std::vector<TIMEFRAME_UNIT> frames;
    for (int i = 1; i <= kMaxTimeFrames; ++i) frames.push_back(Frame(i, ("F" + std::to_string(i)).c_str()));
    for (int ticked : {kWorkShiftPairs, kWorkShiftPairs + 1}) {
        Messages().clear();
        Dlg dlg(true, nullptr, 0, frames.data(), int(frames.size()), nullptr);
        ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
        dlg.SetDlgItemText(Dlg::kName, CString(L"Rota"));
        HWND tree = Item(dlg, Dlg::kFrameTree);
        ASSERT_EQ(Items(tree).size(), size_t(kMaxTimeFrames));
        for (int i = 0; i < ticked; ++i) Tick(tree, Items(tree)[size_t(i)], true);
        dlg.OnOK();
        if (ticked == kWorkShiftPairs) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(dlg.record.pairCount, uint32_t(kWorkShiftPairs));
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], Lang(781) + L"\r\n" + Lang(416) + L"25");
        }
        dlg.DestroyWindow();
    }
}

TEST_F(ShiftEditors, ShiftFramesColumnAndSpecialTimeFrameTexts) {
    // Listed in the time frames' order; the comma follows every pair but the shift's last.
    EXPECT_EQ(ShiftFramesText(Shift(1, "A", 0, {{2, 1}, {1, 2}}), kFrames, 2), " Day Night,");
    EXPECT_EQ(ShiftFramesText(Shift(1, "A", 0, {{1, 1}, {2, 2}}), kFrames, 2), " Day, Night");
    EXPECT_EQ(ShiftFramesText(Shift(1, "A", 0, {{9, 1}}), kFrames, 2), "");
    EXPECT_EQ(SpecialTimeFrameText(0, kFrames, 2), Lang(594));
    EXPECT_EQ(SpecialTimeFrameText(2, kFrames, 2), L"Night(22:00:00-06:00:00)");
    EXPECT_EQ(SpecialTimeFrameText(9, kFrames, 2), L"");
}

TEST_F(ShiftEditors, SpecialScheduleEditorChecksAndItsOwnRow) {
    SPECIAL_SCHEDULE_UNIT stored{};
    stored.id = 3;
    stored.stime = 20241001;
    stored.etime = 20241007;
    const std::wstring tooLong = Lang(385) + L"\r\n" + Lang(416) + L"127";
    struct Case {
        int32_t editedId, start, end;
        size_t remark;
        std::wstring message;
    };
    const Case cases[] = {
        {0, 20241007, 20241008, 0, Lang(592)},                                   // meets on its last day
        {0, 20241008, 20241009, 0, L""},       {3, 20241001, 20241007, 0, L""},  // the edited one itself
        {0, 20241008, 20241009, 127, L""},     {0, 20241008, 20241009, 128, tooLong},
        {0, 20241008, 20251009, 0, Lang(547)},  // 367 days
        {0, 20241001, 20251002, 0, Lang(547)},  // before the overlap
        {0, 20241009, 20241008, 0, Lang(180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + " " + std::to_string(c.remark));
        Messages().clear();
        CSpecialScheduleParamDlg dlg(&stored, 1, c.editedId ? 0 : 1, nullptr);
        dlg.editedId = c.editedId;
        dlg.timeFrame = 5;
        dlg.start = c.start;
        dlg.end = c.end;
        dlg.remark = std::wstring(c.remark, L'r');
        ASSERT_TRUE(dlg.Create(CSpecialScheduleParamDlg::IDD, nullptr));
        EXPECT_EQ(PickerDate(&dlg, kSsStart), c.start);
        dlg.OnOK();
        if (c.message.empty()) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(dlg.end, c.end);
            // Without the server's time frames the box is empty: a day off is stored.
            EXPECT_EQ(dlg.timeFrame, 0u);
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], c.message);
            EXPECT_EQ(Text(dlg, kSsRemark), std::wstring(c.remark, L'r'));
        }
        dlg.DestroyWindow();
    }
}

TEST_F(ShiftEditors, ShiftEditorAsDrawn) {
    Dlg dlg(false, nullptr, 0, kFrames, 2, nullptr);
    dlg.record = Shift(7, "Office", 0, {{1, 62}, {2, 65}});
    ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
    CRect frame;
    dlg.GetWindowRect(&frame);
    dlg.MoveWindow(20, 20, frame.Width(), frame.Height());
    dlg.ShowWindow(SW_SHOW);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(dlg.GetSafeHwnd(), "work_shift_editor"));
    dlg.DestroyWindow();
    uitest::Pump();
}

}  // namespace
