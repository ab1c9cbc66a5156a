// The personnel windows on the headless display, in-process and without a
// server: the page's tool bar, the person editor's form, the
// synchronisation dialog, the station choice and the device card page, with
// reference pictures in ref/.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "common/strings/ProgramStrings.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/personnel/CardImport.h"
#include "manager/personnel/DeviceCard.h"
#include "manager/personnel/EGManagePane.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/personnel/UserInfoPane.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

std::wstring Text(HWND dialog, int id) {
    // Zeroed, so a read that writes nothing gives an empty string; text past 255 characters is
    // cut.
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, id, text, 256);
    return text;
}
bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
// IsWindowVisible also looks at the ancestors, so a true answer needs the dialog itself to have
// been shown first.
bool Shown(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

// Door stations (and a group) in the client's device map for one test.
struct Stations {
    Stations() {
        CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
        // Id, type, name and link status. Type 0x009 is the group, the other two are door
        // stations. Link status 0 is online and 10 is offline, so Door A starts online and Gate
        // offline.
        for (auto [id, type, name, link] :
             {std::tuple{10u, 0x003u, L"Door A", 0u}, std::tuple{20u, 0x603u, L"Gate", 10u},
              std::tuple{30u, 0x009u, L"Block 1", 0u}}) {
            auto* d = new CEGDevice();
            d->SetID(id);
            d->SetType(type);
            d->SetName(name);
            d->SetLinkStatus(link);
            // The device is filled in before the lock is taken, so whoever reads the map under
            // this lock never meets a half-made entry.
            std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
            TheDeviceMap()[id] = d;
        }
    }
    // The map outlives a test, so it is emptied here. Tests declare Stations first: locals die in
    // reverse order, so the dialogs go before the devices they point to, even when an ASSERT
    // returns early.
    ~Stations() { ClearDeviceMap(); }
};

PERSONEL_INFO Person(uint32_t id, const wchar_t* name) {
    PERSONEL_INFO p;
    p.id = id;
    p.name = name;
    p.user_id = L"u" + std::to_wstring(id);
    p.card_num = L"00ABCDEF";
    p.card_enable = 1;
    p.virtual_num = 12;
    p.sip_num = L"C0A8010A:13C4";
    p.card_passwd = L"4321";
    p.right_of_door = 1;
    p.gender = 1;
    // Dates are decimal year, month, day and times are hour, minute, second: the card runs from
    // 2024-01-01 to 2024-12-31 23:59:59.
    p.card_start_valid_date = 20240101;
    p.card_end_valid_date = 20241231;
    p.card_end_valid_time = 235959;
    return p;
}

// The batch module's side: what the page's commands asked of it.
struct RecordedBatchDialogs final : PersonnelBatchDialogs {
    bool DeletePersons(std::vector<PERSONEL_INFO*>&) override { return false; }
    void BatchCards() override { calls.push_back(L"cards"); }
    int BatchEdit(const std::vector<PERSONEL_INFO*>&) override { return 0; }
    // Notes one entry per person, so a test sees exactly which rows the page handed over and in
    // what order.
    bool ExportPersons(const std::vector<PERSONEL_INFO*>& persons) override {
        for (const PERSONEL_INFO* p : persons) calls.push_back(L"export " + p->name);
        return true;
    }
    void ImportFile(const std::wstring&) override {}
    std::vector<std::wstring> calls;
};

// The personnel page shown in a 1000 x 300 parent; both go with the object.
struct ShownPage {
    ctltest::Parent parent;
    RecordedBatchDialogs dialogs;
    // Takes a reference to the member above, so dialogs must stay declared before pane: it is then
    // built earlier and destroyed later.
    CEGManagePane pane{dialogs};
    bool Make() {
        CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
        // A parent that fails stops here, before the pane is tried. Callers assert on the result,
        // because the pane has no window after a false.
        if (!parent.Make(1000, 300) || !pane.Create(IDD_PERSONNEL_PANE, &parent)) return false;
        pane.MoveWindow(0, 0, 1000, 300);
        pane.ShowWindow(SW_SHOW);
        return true;
    }
    ~ShownPage() {
        // The pane goes first, since destroying the parent would take its child windows along. The
        // handle checks cover a Make that stopped halfway.
        if (pane.m_hWnd) pane.DestroyWindow();
        if (parent.m_hWnd) parent.DestroyWindow();
    }
};

TEST(PersonnelPage, ToolBarItemsInOrderOverHiddenButtons) {
    ShownPage page;
    ASSERT_TRUE(page.Make());
    CEGManagePane& pane = page.pane;
    ctltest::Parent& parent = page.parent;
    ASSERT_EQ(pane.ToolBar().GetItemCount(), 7);
    // The item data is the position plus one, so index 0 carries 1 and index 6 carries 7.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(pane.ToolBar().GetItemData(i), static_cast<unsigned long>(i + 1));
    // The first item's text has to match the caption of the hidden Add button, which ties the tool
    // bar to the controls beneath it.
    EXPECT_EQ(std::wstring(pane.ToolBar().GetItem(0)->text.Tchar()), Text(pane.m_hWnd, IDC_PERSONNEL_ADD));
    for (int id : {IDC_PERSONNEL_ADD, IDC_PERSONNEL_DELETE, IDC_PERSONNEL_SYNC, IDC_PERSONNEL_NOTHING})
        EXPECT_FALSE(Shown(pane.m_hWnd, id)) << id;
    EXPECT_TRUE(Shown(pane.m_hWnd, IDC_PERSONNEL_SEARCH));
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "personnel_page_toolbar"));
}

TEST(PersonnelPage, BatchCommandsOpenTheDialogsThePageWasMadeWith) {
    ShownPage page;
    ASSERT_TRUE(page.Make());
    CPersonnalListView* list = page.pane.List();
    list->AddPersonRow(0, new PERSONEL_INFO(Person(1, L"Ann")), nullptr, 0, nullptr, 0);
    list->AddPersonRow(1, new PERSONEL_INFO(Person(2, L"Bob")), nullptr, 0, nullptr, 0);
    // Only Bob's row is ticked, so the export must leave Ann out.
    list->GetListCtrl().SetCheck(1, TRUE);
    // The tool bar's batch cards and export items (kToolItems' order).
    page.pane.SendMessage(ZBM_TOOLBARCLICK, 2, 0);
    // The parameter is the zero-based position, so 5 is the sixth item. SendMessage returns after
    // the handler has run, so the calls can be compared straight away.
    page.pane.SendMessage(ZBM_TOOLBARCLICK, 5, 0);
    EXPECT_EQ(page.dialogs.calls, (std::vector<std::wstring>{L"cards", L"export Bob"}));
}

// What runs inside the list's menu loop (a thread timer's callback).
std::function<void()> g_inMenu;

// Tracking a popup menu runs its own message loop, so the click does not return while the menu is
// open. The menu is therefore inspected and closed from a timer callback that fires inside that
// loop, and the test checks the notes afterwards.
TEST(PersonnelPage, RightClickOnARowTracksTheContextMenu) {
    ShownPage page;
    ASSERT_TRUE(page.Make());
    CEGManagePane& pane = page.pane;
    CPersonnalListView* list = pane.List();
    for (int i = 0; i < 3; ++i)
        list->AddPersonRow(i, new PERSONEL_INFO(Person(static_cast<uint32_t>(i + 1), L"Ann")), nullptr, 0, nullptr, 0);
    ctltest::Pump();
    // Takes list coordinates and injects screen ones. Messages are handled after the press and
    // again after the release, so a menu opened by the click has been closed by the time this
    // returns.
    auto rightClick = [&](int x, int y) {
        const POINT p = ctltest::ScreenPoint(list->m_hWnd, x, y);
        kdx::ui::InjectMouseMove(p);
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Right, true, p);
        ctltest::Pump();
        kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Right, false, p);
        ctltest::Pump();
    };
    std::vector<std::string> menus;
    ::testing::AssertionResult looks = ::testing::AssertionFailure() << "never shown";
    g_inMenu = [&] {
        CMenuEx* menu = list->OpenMenu();
        HWND popup = ::FindWindowW(L"#32768", nullptr);
        // The timer also fires while no menu is up; such ticks leave no note.
        if (!menu || !popup || !::IsWindowVisible(popup)) return;
        std::string items;
        // Writes each item as id:greyed, so 33056:1 is a greyed item and 33056:0 an available one.
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
            items += (i ? "," : "") + std::to_string(menu->GetMenuItemID(static_cast<int>(i))) + ":" +
                     ((::GetMenuState(menu->m_hMenu, i, MF_BYPOSITION) & MF_GRAYED) ? "1" : "0");
        menus.push_back(items);
        if (menus.size() == 1) looks = uitest::MatchesReference(popup, "person_list_menu");
        // Escape ends the menu's loop; without it the injected click would never return.
        uitest::Type(VK_ESCAPE);
    };
    // The callback is a plain function pointer and cannot capture, hence the global it calls
    // through. With no window the system picks the timer's id, which KillTimer needs later.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (g_inMenu) g_inMenu();
    });
    CRect row;
    list->GetListCtrl().GetItemRect(1, &row, LVIR_BOUNDS);

    // Two rows selected: modify is greyed; the clicked row is remembered.
    list->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list->GetListCtrl().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    rightClick(row.left + 40, row.CenterPoint().y);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], "33056:1,33061:0,33057:0,33059:0");
    EXPECT_TRUE(looks);
    EXPECT_EQ(list->m_rememberedRow, 1);
    // Once the menu has closed, the list no longer reports one as open.
    EXPECT_EQ(list->OpenMenu(), nullptr);
    // One row selected: every item available.
    // (Away from the first click, which would make it a double click.)
    list->GetListCtrl().SetItemState(0, 0, LVIS_SELECTED);
    // Reset so that the 1 expected at the end has to come from the second click and not from the
    // first.
    list->m_rememberedRow = -1;
    rightClick(row.left + 240, row.CenterPoint().y);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1], "33056:0,33061:0,33057:0,33059:0");
    // Below the rows: no menu, the remembered row stays.
    rightClick(row.left + 440, row.bottom + 5 * row.Height());
    EXPECT_EQ(menus.size(), 2u);
    EXPECT_EQ(list->m_rememberedRow, 1);

    ::KillTimer(nullptr, timer);
    // The function holds references to this test's locals, so it must not outlast them.
    g_inMenu = nullptr;
}

TEST(PersonEditor, AddModeProposesANumberAndTheCardBoxTakesHexOnly) {
    CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(200, 200));
    CUserInfoPane editor(CUserInfoPane::kAdd, nullptr, &parent);
    ASSERT_TRUE(editor.Create(IDD_USER_INFO, &parent));
    const HWND h = editor.m_hWnd;
    EXPECT_EQ(Text(h, IDC_UI_NUMBER), L"00000001");  // no server and nothing added in this run yet
    // A new person also gets a proposed user id of ten characters.
    EXPECT_EQ(Text(h, IDC_UI_USER_ID).size(), 10u);
    EXPECT_FALSE(Shown(h, IDC_UI_PREVIOUS));
    EXPECT_FALSE(Enabled(h, IDC_UI_DELETE));
    EXPECT_FALSE(Enabled(h, IDC_UI_NEW));
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_UI_DOOR1), BST_CHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_UI_DOOR2), BST_CHECKED);
    std::string name;
    EXPECT_EQ(personnel::TopDialog(&name), &editor);
    EXPECT_EQ(name, "editor");
    ::SetDlgItemTextW(h, IDC_UI_CARD_NUM, L"C0FFEE");
    ::SetDlgItemTextW(h, IDC_UI_CARD_NUM, L"C0FFEEG");
    // G is not a hexadecimal digit, so the change is undone and the last accepted text returns.
    EXPECT_EQ(Text(h, IDC_UI_CARD_NUM), L"C0FFEE");
    const PersonForm form = editor.ReadForm();
    EXPECT_EQ(form.gender, 2);
    EXPECT_EQ(form.cardType, 0);
    // A new card's end date defaults to 2099-12-31, in the same decimal form as the person's
    // dates.
    EXPECT_EQ(form.validTo, 20991231u);
    EXPECT_TRUE(form.door1 && form.door2);
    editor.DestroyWindow();
    // Destroying the editor must also take it off the record of open dialogs.
    EXPECT_EQ(personnel::TopDialog(), nullptr);
    parent.DestroyWindow();
}

TEST(PersonEditor, EditModeLoadsThePersonAndSavesOnlyAfterAChange) {
    CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(200, 200));
    // The editor gets a pointer to this person, which therefore has to outlive it.
    PERSONEL_INFO p = Person(42, L"Ann");
    CUserInfoPane editor(CUserInfoPane::kEdit, &p, &parent);
    ASSERT_TRUE(editor.Create(IDD_USER_INFO, &parent));
    editor.ShowWindow(SW_SHOW);
    const HWND h = editor.m_hWnd;
    // The number is padded with zeros to eight digits: 42 becomes 00000042.
    EXPECT_EQ(Text(h, IDC_UI_NUMBER), L"00000042");
    EXPECT_EQ(Text(h, IDC_UI_TELEPHONE), L"192.168.1.10:5060");
    EXPECT_EQ(Text(h, IDC_UI_ROOM), L"12");
    EXPECT_EQ(Text(h, IDC_UI_PIN_AGAIN), L"4321");
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_UI_DOOR1), BST_UNCHECKED);  // right 1: door 2 only
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_UI_DOOR2), BST_CHECKED);
    EXPECT_FALSE(Shown(h, IDC_UI_NEW));
    EXPECT_TRUE(Shown(h, IDC_UI_NEXT));
    // Filling the boxes while loading must not count as a change.
    EXPECT_FALSE(Enabled(h, IDC_UI_SAVE));
    const PersonForm form = editor.ReadForm();
    EXPECT_EQ(form.validFrom, 20240101u);
    EXPECT_EQ(form.validTo, 20241231u);
    EXPECT_EQ(form.gender, 1);
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(h, "person_editor"));
    // Enter presses nothing and closes nothing.
    ::SetFocus(::GetDlgItem(h, IDC_UI_NAME));
    uitest::Type(VK_RETURN);
    ctltest::Pump();
    EXPECT_TRUE(editor.IsWindowVisible());
    ::SetDlgItemTextW(h, IDC_UI_NAME, L"Anne");
    // Setting the text notifies the dialog before the call returns, so the button can be read
    // without handling messages first.
    EXPECT_TRUE(Enabled(h, IDC_UI_SAVE));
    EXPECT_EQ(p.name, L"Ann");  // the editor never writes into the person
    editor.DestroyWindow();
    parent.DestroyWindow();
}

TEST(SyncDialog, PersonsListedStationsAndGroupsInTheTree) {
    Stations stations;
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(200, 200));
    PERSONEL_INFO a = Person(1, L"Ann"), b = Person(2, L"Bob");
    // The null entry is skipped and leaves no gap: two rows, with Bob in row 1.
    CSyncDataDlg dialog({&a, nullptr, &b}, false, &parent);
    // Set before Create, so the box comes up ticked when the dialog loads its controls.
    dialog.m_groups = TRUE;
    ASSERT_TRUE(dialog.Create(IDD_SYNC_DATA, &parent));
    dialog.MoveWindow(0, 0, 900, 620);
    dialog.ShowWindow(SW_SHOW);
    const HWND h = dialog.m_hWnd;
    CListCtrl* persons = static_cast<CListCtrl*>(dialog.GetDlgItem(IDC_SYNC_PERSONS));
    ASSERT_NE(persons, nullptr);
    EXPECT_EQ(persons->GetItemCount(), 2);
    EXPECT_EQ(persons->GetItemText(1, 1).str(), L"Bob");
    EXPECT_EQ(persons->GetItemText(0, 5).str(), L"192.168.1.10:5060");
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_SYNC_GROUPS), BST_CHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_SYNC_SELECT_ALL), BST_CHECKED);
    // No run is in progress, so there is nothing to stop.
    EXPECT_FALSE(Enabled(h, IDC_SYNC_STOP));
    EXPECT_FALSE(Enabled(h, IDC_SYNC_SEC_CHOOSE));
    // "Select All", the group, the two stations.
    int items = 0;
    // This walk skips children of collapsed items, so a count of four also shows that the tree
    // came up expanded.
    for (HTREEITEM i = dialog.Tree().GetFirstVisibleItem(); i; i = dialog.Tree().GetNextVisibleItem(i)) ++items;
    EXPECT_EQ(items, 4);
    ::CheckDlgButton(h, IDC_SYNC_SELECT_ALL, BST_UNCHECKED);
    // CheckDlgButton changes the box without a click notification, so the command is sent by hand,
    // after the box has its new state.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SYNC_SELECT_ALL, BN_CLICKED));
    EXPECT_TRUE(dialog.Tree().CheckedDevices().empty());
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(h, "sync_dialog"));
    dialog.DestroyWindow();
    parent.DestroyWindow();
}

TEST(StationChoice, SelectAllTicksThenUnticksEverything) {
    Stations stations;
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(200, 200));
    std::deque<CIDevice*> queue;
    CPreSyncDataDlg dialog(&queue, &parent);
    ASSERT_TRUE(dialog.Create(IDD_PRE_SYNC_DATA, &parent));
    dialog.OnSelectAll();
    EXPECT_EQ(dialog.Tree().CheckedDevices().size(), 2u);  // door stations only
    // The same call toggles: the first ticks both stations, this one clears them, and the third
    // ticks them again so that OK has something to queue.
    dialog.OnSelectAll();
    EXPECT_TRUE(dialog.Tree().CheckedDevices().empty());
    dialog.OnSelectAll();
    dialog.OnOK();
    // OK puts the ticked devices into the caller's queue, Door A first. They are the map's own
    // objects, valid only while Stations lives.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0]->GetID(), 10u);
    dialog.DestroyWindow();
    parent.DestroyWindow();
}

TEST(DeviceCardPage, StationsOfTheMapInTheTreeAndAnOfflineStationShowsNoCards) {
    Stations stations;
    {
        // Only the offline station: nothing is loaded.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        // The first 10 is the device id, the second the offline link status. Gate already has it,
        // so no station is online now. The lock ends with this block, before the page is made.
        TheDeviceMap()[10]->SetLinkStatus(10);
    }
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(900, 300));
    CDeviceCard page;
    ASSERT_TRUE(page.Create(IDD_DEVICE_CARD, &parent));
    page.MoveWindow(0, 0, 900, 300);
    page.ShowWindow(SW_SHOW);
    page.Refresh();
    int items = 0;
    // Counts top-level items only: the two door stations, without the group.
    for (HTREEITEM i = page.Tree().GetRootItem(); i; i = page.Tree().GetNextSiblingItem(i)) ++items;
    EXPECT_EQ(items, 2);
    EXPECT_EQ(page.ShownItem(), nullptr);
    EXPECT_EQ(page.List().GetItemCount(), 0);
    // Shows that no card page was even asked for, which an empty list alone would not prove.
    EXPECT_EQ(page.m_pagesRequested, 0);
    EXPECT_TRUE(Shown(page.m_hWnd, IDC_DEVCARD_IMPORT));  // every right without a proxy
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "device_card_page"));
    page.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
