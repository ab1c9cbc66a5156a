// Dialogs from templates: every standard child wrapped by class, registered
// wrappers, the colour answers, the own caption with its buttons, moving by
// the caption, sizing by the grip band with its limits, modal runs; and the
// window shadow (halo and drop shadow, presses passed to the owner).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBButton.h"
#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBDescribeTable.h"
#include "ZBFC/ZBDialog.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBListBox.h"
#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBStatic.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

constexpr UINT kWrapped = 200;
enum { kPush = 2001, kCheck, kRadio, kName, kLocked, kPick, kTyped, kLabel, kList, kBar, kView };

// The window layer may not offer the system list view yet: a plain class of
// that name stands in (the dialog only needs a window to wrap).
void EnsureListViewClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(nullptr, L"SysListView32", &wc)) return;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"SysListView32";
    RegisterClassExW(&wc);
}

class GateDialog : public ZBDialog {
public:
    ZBEdit name;  // registered: the dialog uses it instead of making one
    int closed = 0;
    bool sizable = true;
    bool closeAtStart = false;

    void DoDataExchange(ZBDataExchange* dx) override { Control(dx, kName, name); }
    int OnInitDialog() override {
        const int r = ZBDialog::OnInitDialog();
        if (sizable) ModifyStyle(0, WS_THICKFRAME);
        if (closeAtStart) PostMessageW(WM_CLOSE, 0, 0);
        return r;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
            closed = LOWORD(wParam);
            if (modal_) EndDialog(LOWORD(wParam));
            return 1;
        }
        return ZBDialog::WindowProc(message, wParam, lParam);
    }
    using ZBDialog::gripWidth_;
};

RECT WindowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

// A drag in client coordinates of the dialog (through the middle unless
// `direct`), all input queued before the pump.
void Drag(HWND dlg, POINT from, POINT to, bool direct = false) {
    const POINT a = zbtest::ScreenPoint(dlg, from.x, from.y), b = zbtest::ScreenPoint(dlg, to.x, to.y);
    kdx::ui::InjectMouseMove(a);
    uitest::Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, a);
    if (!direct) kdx::ui::InjectMouseMove(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
    kdx::ui::InjectMouseMove(b);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, b);
    uitest::Pump();
}
}  // namespace

TEST(ZBDialog, WrapsEveryStandardChild) {
    EnsureListViewClass();
    GateDialog dlg;
    dlg.sizable = false;
    ASSERT_TRUE(dlg.Create(kWrapped, nullptr));
    EXPECT_FALSE(dlg.Create(kWrapped, nullptr));  // one window per object
    dlg.Show(SW_SHOW);
    uitest::Pump();
    auto item = [&](int id) { return dlg.GetDlgItem(static_cast<UINT>(id)); };
    EXPECT_NE(dynamic_cast<ZBStatic*>(item(kLabel)), nullptr);
    EXPECT_EQ(item(kName), &dlg.name);
    auto* locked = dynamic_cast<ZBEdit*>(item(kLocked));
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->IsReadOnly());
    auto* pick = dynamic_cast<ZBComboBox*>(item(kPick));
    auto* typed = dynamic_cast<ZBComboBox*>(item(kTyped));
    ASSERT_TRUE(pick && typed);
    EXPECT_NE(dynamic_cast<ZBCheckButton*>(item(kCheck)), nullptr);
    EXPECT_NE(dynamic_cast<ZBRadioButton*>(item(kRadio)), nullptr);
    EXPECT_NE(dynamic_cast<ZBListBox*>(item(kList)), nullptr);
    EXPECT_NE(dynamic_cast<ZBListCtrl*>(item(kView)), nullptr);
    EXPECT_NE(dynamic_cast<ZBProgressCtrl*>(item(kBar)), nullptr);
    auto* ok = item(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(typeid(*ok), typeid(ZBButton));
    EXPECT_EQ(item(9999), nullptr);
    // The drop-down combo box's edit part has a frameless skin of its own.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(typed->GetHwnd(), &info));
    ASSERT_NE(info.hwndItem, typed->GetHwnd());
    auto* part = reinterpret_cast<ZBEdit*>(GetWindowLongPtrW(info.hwndItem, GWLP_USERDATA));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->SetInComboBox(TRUE), 1);
    // The colours asked of the dialog.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(
                  SendMessageW(dlg.GetHwnd(), WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(locked->GetHwnd()))),
              ZBApp::m_dlg_edit_readonly_brush);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(
                  SendMessageW(dlg.GetHwnd(), WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(dlg.name.GetHwnd()))),
              ZBApp::m_dlg_edit_brush);
    // The own caption: 26 high, buttons 39 x 26 at the top right.
    EXPECT_EQ(dlg.GetCaptionHeight(), 26);
    EXPECT_EQ(dlg.GetCloseRect().Width(), 39);
    EXPECT_EQ(dlg.GetMaxRect().right, dlg.GetCloseRect().left);
    EXPECT_EQ(dlg.GetMinRect().right, dlg.GetMaxRect().left);

    pick->AddString(L"Front", 1);
    pick->AddString(L"Back", 2);
    pick->SetCurSel(0);
    SetWindowTextW(locked->GetHwnd(), L"read only");
    SetWindowTextW(dlg.name.GetHwnd(), L"Gate 1");
    static_cast<ZBProgressCtrl*>(item(kBar))->SetRange(10);
    static_cast<ZBProgressCtrl*>(item(kBar))->SetPos(4);
    auto* list = static_cast<ZBListBox*>(item(kList));
    for (const wchar_t* t : {L"Card 0001", L"Card 0002"}) list->AddItem(t, 0);
    auto* view = static_cast<ZBListCtrl*>(item(kView));
    view->InsertColumn(L"No.", 50, 0, SORT_INTEGER, 0);
    view->InsertColumn(L"Door", 90, 0, SORT_TEXT, 0);
    view->InsertItem(L"1", 0, 0);
    view->SetItem(1, L"East", 0);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(dlg.GetHwnd(), "dialog_wrapped"));

    // The close button: WM_CLOSE becomes IDCANCEL.
    const ZBRect close = dlg.GetCloseRect();
    zbtest::MoveTo(dlg.GetHwnd(), close.left + 10, close.top + 10);
    EXPECT_EQ(dlg.GetHotButton(), ZBDialog::kClose);
    EXPECT_TRUE(uitest::MatchesReference(dlg.GetHwnd(), "dialog_close_hot"));
    zbtest::ClickAt(dlg.GetHwnd(), close.left + 10, close.top + 10);
    EXPECT_EQ(dlg.closed, IDCANCEL);
    dlg.DestroyWindow();
    uitest::Pump();
}

TEST(ZBDialog, MovedByItsCaptionAndSizedByTheGripBand) {
    EnsureListViewClass();
    GateDialog dlg;
    ASSERT_TRUE(dlg.Create(kWrapped, nullptr));
    dlg.Show(SW_SHOW);
    SetWindowPos(dlg.GetHwnd(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    uitest::Pump();
    EXPECT_EQ(dlg.gripWidth_, 6);
    const RECT start = WindowRect(dlg.GetHwnd());
    RECT client{};
    GetClientRect(dlg.GetHwnd(), &client);

    // The caption strip (below the grip band) moves the window.
    Drag(dlg.GetHwnd(), POINT{100, 15}, POINT{160, 55});
    RECT moved = WindowRect(dlg.GetHwnd());
    EXPECT_EQ(moved.left - start.left, 60);
    EXPECT_EQ(moved.top - start.top, 40);
    EXPECT_EQ(moved.right - moved.left, start.right - start.left);

    // The bottom-right corner of the band sizes it.
    const POINT corner{client.right - 2, client.bottom - 2};
    Drag(dlg.GetHwnd(), corner, POINT{corner.x + 50, corner.y + 30});
    RECT sized = WindowRect(dlg.GetHwnd());
    EXPECT_EQ(sized.left, moved.left);
    EXPECT_EQ(sized.right - sized.left, moved.right - moved.left + 50);
    EXPECT_EQ(sized.bottom - sized.top, moved.bottom - moved.top + 30);
    EXPECT_FALSE(dlg.IsResizing());
    EXPECT_EQ(GetCapture(), nullptr);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(dlg.GetHwnd(), "dialog_sized"));

    // Below the minimum size nothing is applied.
    GetClientRect(dlg.GetHwnd(), &client);
    const int w = sized.right - sized.left;
    Drag(dlg.GetHwnd(), POINT{client.right - 2, client.bottom / 2},
         POINT{client.right - 2 - (w - 390), client.bottom / 2}, true);
    EXPECT_EQ(WindowRect(dlg.GetHwnd()).right - WindowRect(dlg.GetHwnd()).left, w);

    // The left edge does not follow the pointer past screen x 1024; the
    // bottom-left corner does.
    SetWindowPos(dlg.GetHwnd(), nullptr, 1000, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    uitest::Pump();
    const RECT before = WindowRect(dlg.GetHwnd());
    GetClientRect(dlg.GetHwnd(), &client);
    Drag(dlg.GetHwnd(), POINT{2, client.bottom / 2}, POINT{2 + 60, client.bottom / 2});
    EXPECT_EQ(WindowRect(dlg.GetHwnd()).left, before.left);
    Drag(dlg.GetHwnd(), POINT{2, client.bottom - 2}, POINT{2 + 60, client.bottom - 2});
    EXPECT_EQ(WindowRect(dlg.GetHwnd()).left, before.left + 60);
    dlg.DestroyWindow();
    uitest::Pump();
}

TEST(ZBDialog, ModalRunEndsWithTheCancelOfItsClose) {
    EnsureListViewClass();
    GateDialog dlg;
    dlg.closeAtStart = true;
    EXPECT_EQ(dlg.DoModal(kWrapped, nullptr), IDCANCEL);
    EXPECT_EQ(dlg.closed, IDCANCEL);
    EXPECT_FALSE(IsWindow(dlg.GetHwnd()));
}

TEST(ZBWindowShadow, HaloAroundItsOwnerAndPressesPassedOn) {
    HWND owner = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, RGB(255, 255, 255));
    uitest::Pump();
    ZBWindowShadow halo;
    ASSERT_EQ(halo.Create(0, owner, 1, 0), 1);
    EXPECT_FALSE(halo.IsWindowVisible());  // the owner shows it
    const RECT r = WindowRect(halo.GetHwnd());
    EXPECT_EQ(r.left, 90);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(r.right, 410);
    EXPECT_EQ(r.bottom, 310);
    EXPECT_TRUE(GetWindowLongW(halo.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
    halo.Show(SW_SHOWNOACTIVATE);
    uitest::Pump();
    // Only the 10-pixel ring is the window's: the middle is transparent.
    EXPECT_EQ(uitest::PixelAt(halo.GetHwnd(), 160, 110) >> 24, 0u);
    EXPECT_GT(uitest::PixelAt(halo.GetHwnd(), 160, 211) >> 24, 0u);
    EXPECT_TRUE(uitest::MatchesReference(halo.GetHwnd(), "window_shadow_halo"));
    // A press on the ring reaches the owner in the shadow's client coordinates.
    uitest::Painted::Reset();
    zbtest::ClickAt(halo.GetHwnd(), 150, 3);
    auto presses = uitest::Painted::EntriesOf(owner, WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(presses[0].lParam), 150);
    EXPECT_EQ(GET_Y_LPARAM(presses[0].lParam), 3);
    // Moving follows an owner rectangle.
    ZBRect moved(300, 200, 500, 400);
    halo.OnMove(moved);
    EXPECT_EQ(WindowRect(halo.GetHwnd()).left, 290);
    EXPECT_EQ(WindowRect(halo.GetHwnd()).bottom, 410);

    ZBWindowShadow drop;
    ASSERT_EQ(drop.Create(0, owner, 0, 1), 1);
    ZBRect at(100, 100, 400, 300);
    drop.OnMove(at);
    drop.Show(SW_SHOWNOACTIVATE);
    uitest::Pump();
    EXPECT_EQ(WindowRect(drop.GetHwnd()).left, 105);
    EXPECT_EQ(WindowRect(drop.GetHwnd()).right, 405);
    EXPECT_EQ(uitest::PixelAt(drop.GetHwnd(), 100, 100) >> 24, 0u);  // only the right and bottom strips
    EXPECT_TRUE(uitest::MatchesReference(drop.GetHwnd(), "window_shadow_drop"));
    halo.DestroyWindow();
    drop.DestroyWindow();
    DestroyWindow(owner);
    uitest::Pump();
}
