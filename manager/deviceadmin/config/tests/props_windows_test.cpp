// The device property windows in-process on the null display: the device
// log page over a scripted fetch (rows, type columns, room edit, the checks
// before a query, export of an empty list), the alarm linkage page's save
// rules and file, and the configuration dialog's items by mode and rights;
// each window pictured against its reference.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/records/DeviceLogUnit.h"
#include "manager/deviceadmin/config/AlarmLinkageDlg.h"
#include "manager/deviceadmin/config/ConfigExportDlg.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/DeviceLogManagerDlg.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/deviceadmin/config/SelectDoorDlg.h"
#include "manager/shell/LocalCfg.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/controls/tests/controls_test_support.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/commctrl.h"

namespace {

// Constructed during static initialisation, so the application object is there before gtest runs
// the first test and creates a window.
CWinApp theApp(L"PropsWindowsTest");

// Appends v low byte first whatever the host's byte order: 20250302 is 0x0134FEBE and goes out as
// BE FE 34 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One record-file block of type-1 card records at 08:00, 08:01, ...
std::vector<uint8_t> CardBlock(const std::string& device, uint32_t date, const std::vector<const char*>& cards) {
    // The layout is name length, name without terminator, date, a fixed 1, byte length of the
    // records, then the records themselves. For "Gate A" that makes 4+6+4+4+4 = 22 bytes before
    // the first record. Blocks carry their own lengths, so several can be joined end to end in one
    // reply.
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(device.size()));
    out.insert(out.end(), device.begin(), device.end());
    PutU32(out, date);
    PutU32(out, 1);
    // A length in bytes, not a count of records.
    PutU32(out, static_cast<uint32_t>(cards.size() * sizeof(DEVICE_LOG_UNIT)));
    uint32_t minute = 0;
    for (const char* card : cards) {
        // Zeroed first, so the members not set below are 0 and the card number ends in a zero
        // byte.
        DEVICE_LOG_UNIT u{};
        u.date = date;
        // The time is a decimal HHMMSS, so one minute is a step of 100: the third card gets 80200.
        // This holds for up to 60 cards; a 61st would get 86000, which is no clock time.
        u.time = 80000 + 100 * minute++;
        u.type = 1;
        // Copies at most one byte less than the field holds; a longer card number is cut and still
        // terminated.
        std::strncpy(u.cardNum, card, sizeof u.cardNum - 1);
        const auto* p = reinterpret_cast<const uint8_t*>(&u);
        out.insert(out.end(), p, p + sizeof u);
    }
    return out;
}

// Every test here gets a fresh temporary folder, a parent window for the pages and dialogs, and
// the list of texts they told the user. Tests read told to see which check refused a step, and
// clear it where they count messages.
struct Windows : ::testing::Test {
    TempDir dir;
    ctltest::Parent parent;
    std::vector<std::wstring> told;

    void SetUp() override {
        ASSERT_TRUE(parent.Make(900, 420));
        // Stands in for the user: the text is kept and OK is answered at once, so a refusal does
        // not stop the test waiting for a click.
        props::SetTellHook([this](const std::wstring& text) {
            told.push_back(text);
            return IDOK;
        });
    }
    // The hook holds a pointer to this fixture, which gtest deletes after the test; left in place,
    // it would write into a dead object.
    void TearDown() override { props::SetTellHook(nullptr); }

    static void SetDate(HWND page, int id, WORD y, WORD m, WORD d) {
        SYSTEMTIME t{};
        t.wYear = y, t.wMonth = m, t.wDay = d;
        ::SendMessageW(::GetDlgItem(page, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    }
    // The control takes a whole SYSTEMTIME, and month 0 or day 0 is no valid date, so a fixed day
    // goes with the time.
    static void SetTime(HWND page, int id, WORD h, WORD m, WORD s) {
        SYSTEMTIME t{};
        t.wYear = 1899, t.wMonth = 12, t.wDay = 30, t.wHour = h, t.wMinute = m, t.wSecond = s;
        ::SendMessageW(::GetDlgItem(page, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    }
};

TEST_F(Windows, DeviceLogPageListsFiltersAndRefuses) {
    CDeviceLogManagerDlg page;
    int fetches = 0;
    // Replaces the server. The expected range is fixed, so a step that gets as far as fetching
    // must have the dates at 1 and 2 March.
    page.m_fetch = [&](uint32_t channel, uint32_t from, uint32_t to, CDeviceLogManagerDlg::Fetched* out) {
        ++fetches;
        // No step of this test picks a device, so the channel stays 0.
        EXPECT_EQ(channel, 0u);
        EXPECT_EQ(from, 20250301u);
        EXPECT_EQ(to, 20250302u);
        out->persons.resize(1);
        out->persons[0].virtualNum = 12;
        // Stored without leading zeros, while the records carry "0000000077" and "0077": both must
        // match this person, and "5" must match nobody.
        std::strcpy(out->persons[0].cardNum, "77");
        std::strcpy(out->persons[0].name, "Lee, Ann");
        // The later day is put first on purpose: the rows can only come out in time order if the
        // page sorts them.
        out->reply = CardBlock("Gate A", 20250302, {"0000000077", "5"});
        const auto first = CardBlock("Gate B", 20250301, {"0077"});
        out->reply.insert(out->reply.end(), first.begin(), first.end());
        return true;
    };
    ASSERT_TRUE(page.Create(IDD_DEVICE_LOG, &parent));
    page.MoveWindow(0, 0, 900, 420);
    page.ShowWindow(SW_SHOW);
    const HWND h = page.GetSafeHwnd();
    SetDate(h, IDC_DEVLOG_START_DATE, 2025, 3, 1);
    SetDate(h, IDC_DEVLOG_END_DATE, 2025, 3, 2);
    // SendMessage returns after the handler has run, so the rows can be checked straight away.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_QUERY, BN_CLICKED));
    ASSERT_EQ(page.RowCount(), 3);
    // Sorted by time: the first day's record (fetched last, so numbered 3) leads.
    EXPECT_EQ(page.CellText(0, 0), L"3");
    EXPECT_EQ(page.CellText(0, 1), L"Gate B");
    EXPECT_EQ(page.CellText(0, 4), L"Lee, Ann");
    EXPECT_EQ(page.CellText(1, 2), L"2025-03-02 08:00:00");
    // Card 5, at 08:01 on the second day, is last and has no person, so its name cell is empty.
    EXPECT_EQ(page.CellText(2, 4), L"");
    ctltest::Pump();
    // The first pump handles what is pending; the page is then redrawn whole and pumped again, so
    // the picture shows the finished list.
    page.Invalidate();
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "device_log_page"));

    // The room edit takes digits up to 1,000,000,000 only.
    ::SetDlgItemTextW(h, IDC_DEVLOG_ROOM, L"12");
    ::SetDlgItemTextW(h, IDC_DEVLOG_ROOM, L"12a");
    wchar_t room[32] = {};
    ::GetDlgItemTextW(h, IDC_DEVLOG_ROOM, room, 32);
    // The refused text is replaced by the last accepted one, not cleared.
    EXPECT_STREQ(room, L"12");
    ::SetDlgItemTextW(h, IDC_DEVLOG_ROOM, L"1000000001");
    ::GetDlgItemTextW(h, IDC_DEVLOG_ROOM, room, 32);
    // All digits and one above the limit, so this tests the range alone. The 12 left in the edit
    // also filters the queries below.
    EXPECT_STREQ(room, L"12");
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_QUERY, BN_CLICKED));
    // Room 12 is the person's virtualNum. Card 5 has no person and therefore no room, so it drops
    // out.
    EXPECT_EQ(page.RowCount(), 2) << "room 12 keeps the matched records";

    // A type without persons drops the person columns and queries again.
    HWND types = ::GetDlgItem(h, IDC_DEVLOG_TYPE);
    EXPECT_EQ(::SendMessageW(types, CB_GETCOUNT, 0, 0), 28);
    ::SendMessageW(types, CB_SETCURSEL, 5, 0);  // code 4
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the test sends it, with the combo's
    // handle as in a real notification.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_EQ(page.List()->GetHeaderCtrl()->GetItemCount(), 4);
    // The scripted records are all of type 1, so code 4 leaves none.
    EXPECT_EQ(page.RowCount(), 0);
    ::SendMessageW(types, CB_SETCURSEL, 2, 0);  // code 1
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_EQ(page.List()->GetHeaderCtrl()->GetItemCount(), 7);
    // Two and not three, because room 12 is still set.
    EXPECT_EQ(page.RowCount(), 2);

    // Reversed ranges ask nothing.
    const int before = fetches;
    SetDate(h, IDC_DEVLOG_START_DATE, 2025, 3, 3);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_QUERY, BN_CLICKED));
    // Start and end are now the same day, so the date check passes and 09:00 to 08:00 is stopped
    // by the time check.
    SetDate(h, IDC_DEVLOG_START_DATE, 2025, 3, 2);
    SetTime(h, IDC_DEVLOG_START_TIME, 9, 0, 0);
    SetTime(h, IDC_DEVLOG_END_TIME, 8, 0, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_QUERY, BN_CLICKED));
    EXPECT_EQ(fetches, before);
    // Comparing the whole list also proves that no earlier step of the test told the user
    // anything.
    EXPECT_EQ(told, (std::vector<std::wstring>{L"日期设置有错", L"时间设置有误"}));

    // The CSV of the list, and the refusal of an empty one.
    const std::wstring csv = kdx::UnmapPath((dir.path / "log.csv").string());
    // Called directly with a path, so no file dialog is involved; the button's own path is tried
    // below with the list emptied.
    ASSERT_TRUE(page.ExportCsv(csv));
    page.List()->DeleteAllItemsEx();
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_EXPORT, BN_CLICKED));
    EXPECT_EQ(told.back(), L"没能选中数据！");
    page.DestroyWindow();
}

// The frame destroys the page with its rows still listed: their data goes
// with the page's window (the leak checker of the sanitizer build tells).
TEST_F(Windows, DeviceLogPageFreesItsRowsWithItsWindow) {
    CDeviceLogManagerDlg page;
    // Ignores the range, because this test leaves the page's dates as they were on opening.
    page.m_fetch = [](uint32_t, uint32_t, uint32_t, CDeviceLogManagerDlg::Fetched* out) {
        out->reply = CardBlock("Gate A", 20250302, {"5", "6"});
        return true;
    };
    ASSERT_TRUE(page.Create(IDD_DEVICE_LOG, &parent));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVLOG_QUERY, BN_CLICKED));
    ASSERT_EQ(page.RowCount(), 2);
    // The rows must still be listed here: emptying the list first would defeat the test. Without a
    // leak checker only the row count above is verified.
    page.DestroyWindow();
}

TEST_F(Windows, AlarmLinkageSaveRules) {
    const std::wstring ini = (dir.path / "config.ini").wstring();
    // Declared before the page because Load is given its address and a later save writes into it.
    LOCAL_CFG_UNIT cfg;
    cfg.alarmDuration = 45;  // none of the items
    cfg.alarmSound = 1;      // the hidden box keeps it
    CAlarmLinkageDlg page;
    // Points the save at the temporary file, which is read back below.
    page.m_configPath = ini;
    ASSERT_TRUE(page.Create(IDD_ALARM_LINKAGE, &parent));
    page.ShowWindow(SW_SHOW);
    page.Load(&cfg);
    const HWND h = page.GetSafeHwnd();
    // A duration that is not among the items falls back to the first one, which is 10; the save
    // below therefore turns 45 into 10.
    EXPECT_EQ(::SendDlgItemMessageW(h, IDC_ALARM_DURATION, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(::IsDlgButtonChecked(h, IDC_ALARM_SOUND), BST_CHECKED);
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "alarm_linkage"));

    // Nothing recorded and no folder: stored as one backslash.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(std::wstring(cfg.alarmRecPath), L"\\");
    EXPECT_EQ(cfg.alarmDuration, 10u);
    EXPECT_EQ(cfg.alarmSound, 1);
    wchar_t value[300] = {};
    ::GetPrivateProfileStringW(L"LocalCfg", L"AlarmSound", L"", value, 300, ini.c_str());
    EXPECT_STREQ(value, L"1");
    EXPECT_EQ(told.back(), L"修改配置成功");

    // Recording needs a folder; trailing backslashes become one.
    ::CheckDlgButton(h, IDC_ALARM_RECORD, BST_CHECKED);
    ::SetDlgItemTextW(h, IDC_ALARM_FOLDER, L"");
    // OnSave is called directly here for its result: false when a check refuses, with the reason
    // in told.
    EXPECT_FALSE(page.OnSave());
    EXPECT_EQ(told.back(), L"路径不能为空");
    const std::wstring folder = kdx::UnmapPath((dir.path / "rec").string());
    ::SetDlgItemTextW(h, IDC_ALARM_FOLDER, (folder + L"\\\\\\").c_str());
    ::SendDlgItemMessageW(h, IDC_ALARM_DURATION, CB_SETCURSEL, 2, 0);
    EXPECT_TRUE(page.OnSave());
    EXPECT_EQ(std::wstring(cfg.alarmRecPath), folder + L"\\");
    // The folder did not exist before; saving creates it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "rec"));
    ::GetPrivateProfileStringW(L"LocalCfg", L"AlarmRecPath", L"", value, 300, ini.c_str());
    EXPECT_EQ(std::wstring(value), folder + L"\\");
    // The default of 0 differs from the expected 60, so a key missing from the file fails the
    // check.
    EXPECT_EQ(GetPrivateProfileIntW(L"LocalCfg", L"AlarmDuration", 0, ini.c_str()), 60u);
    EXPECT_EQ(GetPrivateProfileIntW(L"LocalCfg", L"AlarmRecord", 0, ini.c_str()), 1u);

    // A folder the block cannot hold whole is refused, the settings kept.
    ::SetDlgItemTextW(h, IDC_ALARM_FOLDER, std::wstring(300, L'a').c_str());
    EXPECT_FALSE(page.OnSave());
    EXPECT_EQ(told.back(), L"无效的路径名");
    // The refusal comes before the settings are touched, so the folder of the last good save
    // stays.
    EXPECT_EQ(std::wstring(cfg.alarmRecPath), folder + L"\\");
    EXPECT_EQ(AlarmFolderText(L"x\\\\"), L"x\\");
    page.DestroyWindow();
}

TEST_F(Windows, ConfigurationDialogItemsByModeAndRights) {
    struct Case {
        uint32_t mode;
        int32_t rights;
        std::vector<uint32_t> bits;
    };
    // The rights are a bit mask, so -1 grants everything. The order of the items is compared too,
    // not just which ones appear.
    const Case cases[] = {
        {kCfgModeSystem, -1, {1, 2, 0x300, 4}},
        {kCfgModeSystem, 0x2, {4}},
        {kCfgModeAttendance, -1, {0x108}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> bits;
        for (const CfgTreeItem& item : ConfigExportItems(c.mode, c.rights)) bits.push_back(item.bits);
        EXPECT_EQ(bits, c.bits) << c.mode << " " << c.rights;
    }
    // With no rights at all one item remains, so taking the first element is valid.
    EXPECT_EQ(ConfigExportItems(kCfgModeSystem, 0)[0].text, L"人员,考勤管理");
    EXPECT_EQ(CfgExportPath(L"C:\\a\\site"), L"C:\\a\\site.cfg");
    // The search covers the whole path: ".cfg" in the folder name is enough for nothing to be
    // appended.
    EXPECT_EQ(CfgExportPath(L"C:\\a.cfg.old\\site"), L"C:\\a.cfg.old\\site");
    // 64 characters is the longest accepted name.
    EXPECT_FALSE(CfgFileNameTooLong(std::wstring(64, L'n')));
    EXPECT_TRUE(CfgFileNameTooLong(std::wstring(65, L'n')));

    // The attendance backup: one checked item and no import button.
    CConfigExportDlg dialog(kCfgModeAttendance, &parent);
    ASSERT_TRUE(dialog.Create(IDD_CONFIG_EXPORT, &parent));
    dialog.ShowWindow(SW_SHOW);
    // The selection combines the bits of the checked items; the single item starts checked, and
    // unchecking it below gives 0.
    EXPECT_EQ(dialog.Selection(), 0x108u);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog.GetSafeHwnd(), IDC_CFG_IMPORT)));
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(dialog.GetSafeHwnd(), "config_export_attendance"));
    dialog.Tree().SetCheck(dialog.Tree().GetRootItem(), FALSE);
    EXPECT_EQ(dialog.Selection(), 0u);
    dialog.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Windows, DoorChoiceByPurpose) {
    struct Case {
        int purpose, doors;
        bool holdShown, doorTwoShown;
    };
    // Purpose 2 shows the hold time, and the second door even when the door count is 1; for the
    // other purposes tried, the second door follows the count.
    const Case cases[] = {{0, 1, false, false}, {0, 2, false, true}, {2, 1, true, true}, {3, 2, false, true}};
    for (const Case& c : cases) {
        CSelectDoorDlg dialog(c.purpose, c.doors, &parent);
        ASSERT_TRUE(dialog.Create(IDD_SELECT_DOOR, &parent));
        const HWND h = dialog.GetSafeHwnd();
        // Reads the control's own style bit, because IsWindowVisible also asks the parents and
        // these dialogs are never shown.
        const auto shown = [h](int id) { return (::GetWindowLongW(::GetDlgItem(h, id), GWL_STYLE) & WS_VISIBLE) != 0; };
        EXPECT_EQ(shown(IDC_DOOR_HOLD), c.holdShown) << c.purpose;
        EXPECT_EQ(shown(IDC_DOOR_TWO), c.doorTwoShown) << c.purpose;
        EXPECT_EQ(::IsDlgButtonChecked(h, IDC_DOOR_ONE), BST_CHECKED);
        dialog.DestroyWindow();
    }
    // The hold time: 5 to 480 seconds, digits only.
    CSelectDoorDlg dialog(2, 2, &parent);
    ASSERT_TRUE(dialog.Create(IDD_SELECT_DOOR, &parent));
    const HWND h = dialog.GetSafeHwnd();
    // One below the range, one above it, and a letter o in place of a zero.
    for (const wchar_t* bad : {L"4", L"481", L"6o"}) {
        ::SetDlgItemTextW(h, IDC_DOOR_HOLD, bad);
        // Cleared for each value, so the count below is of this attempt alone.
        told.clear();
        // The high word is 0, which is BN_CLICKED. A refused OK leaves the dialog usable, so the
        // same one takes the next value.
        dialog.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(told.size(), 1u) << kdx::WideToUtf8(bad);
    }
    ::SetDlgItemTextW(h, IDC_DOOR_HOLD, L"480");
    ::CheckRadioButton(h, IDC_DOOR_ONE, IDC_DOOR_TWO, IDC_DOOR_TWO);
    told.clear();
    dialog.SendMessage(WM_COMMAND, IDOK);
    EXPECT_TRUE(told.empty());
    // The door is counted from 0, so the second one is 1.
    EXPECT_EQ(dialog.m_door, 1);
    EXPECT_EQ(dialog.m_holdText, L"480");
    dialog.DestroyWindow();

    // The hold-open time alone: the caller's 5 shown, a typed integer taken
    // as it is (no range here).
    CHoldTimeDlg hold(&parent);
    ASSERT_TRUE(hold.Create(IDD_HOLD_TIME, &parent));
    // UpdateData(FALSE) copies the members into the controls; UpdateData(TRUE) below reads them
    // back and returns false if a value is not accepted.
    hold.UpdateData(FALSE);
    wchar_t text[16] = {};
    ::GetDlgItemTextW(hold.GetSafeHwnd(), IDC_HOLD_TIME, text, 16);
    EXPECT_STREQ(text, L"5");
    ::SetDlgItemTextW(hold.GetSafeHwnd(), IDC_HOLD_TIME, L"900");
    EXPECT_TRUE(hold.UpdateData(TRUE));
    EXPECT_EQ(hold.m_holdTime, 900);
    hold.DestroyWindow();
}

}  // namespace
