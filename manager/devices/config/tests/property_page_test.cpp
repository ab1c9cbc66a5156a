// The door-station property page in-process against a KDXServer and a kdx-doorsim station started by the
// test: a station's door settings loaded from the station through the
// server, edited, refused where a check fails, saved (the record to the
// server, the door settings to the station) and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ZBFC/ZBTimeTable.h"
#include "common/json/ZBJson.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/config/DeviceConfigResource.h"
#include "manager/devices/config/IPCamProperty.h"
#include "manager/devices/config/PropsText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/controls/tests/controls_test_support.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "manager/devices/config/tests/property_station.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

// At namespace scope, so the application object exists before the test creates its first window.
CWinApp theApp(L"PropertyPageTest");

// Gives a member of one listed device as text, whether the reply holds a string or a number: a
// link status of 0 comes back as "0". An unreadable reply or an unknown id gives "?", and a member
// that is absent gives "-1", so a comparison fails instead of crashing.
std::string DeviceField(const std::string& listReply, int id, const char* key) {
    ZBJson inner(false);
    if (!inner.parse(TestOperator::Inner(listReply).c_str())) return "?";
    auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
    // The list is tested in the loop condition, so a reply without one falls through to "?".
    for (int i = 0; list && i < list->getSize(); ++i) {
        ZBJson* item = list->getItem(unsigned(i));
        if (item->getNumber("id", -1) != id) continue;
        if (const char* s = item->getString(key, nullptr)) return s;
        return std::to_string(item->getNumber(key, -1));
    }
    return "?";
}

// One long scenario in which each stage builds on the last: the values left in the form by the
// refusals are those the first save sends, and the schedule stage starts from the station that
// save has configured.
TEST(PropertyPage, DoorSettingsRoundTripThroughTheServerToTheStation) {
    ::TempDir home;
    setenv("KDX_HOME", home.str().c_str(), 1);
    fs::create_directories(home.path / "Data");
    e2e::ServerProgram server;
    ASSERT_TRUE(server.Prepare({"VerifierIterations=4096"}));
    ASSERT_TRUE(server.Start()) << server.Log();
    TestOperator admin(server.Port(), server.CaFile());
    ASSERT_FALSE(admin.Login("admin", "quorv").empty());
    admin.Command(35, R"({"oper":"modify","id":1,"user_name":"admin","password":"Adm1n-pass","right":-1})");
    // Logs in again with the new password before the operator is added.
    ASSERT_FALSE(admin.Login("admin", "Adm1n-pass").empty());
    ASSERT_EQ(
        TestOperator::Member(
            admin.Command(35, R"({"oper":"add","user_name":"propoper","password":"Prop3rty","right":-1})"), "res"),
        "ok");

    e2e::DoorSim sim;
    const std::string addr = proptest::StartStation(sim);
    const auto ports = sim.StationPorts("A");
    ASSERT_GT(ports.mctp, 0);
    ASSERT_EQ(TestOperator::Member(
                  admin.Command(0, R"({"list":[)" +
                                       e2e::DeviceItem("Door A", addr.c_str(), ports.mctp, ports.http, "1234") + "]}"),
                  "res"),
              "ok");
    // The rest of the test relies on the station having id 10, in the client's object and in
    // command 17 alike. Waiting for link status 0 makes sure the server has reached the station
    // before the page asks for its door settings.
    ASSERT_TRUE(
        servertest::WaitFor([&] { return DeviceField(admin.Command(5, "{}"), 10, "link_status") == "0"; }, 60s));

    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    CEntranceGuardServer proxy;
    proxy.Server().Host = L"127.0.0.1";
    proxy.Server().TransSvrPort = static_cast<uint32_t>(server.Port());
    std::string res;
    ASSERT_EQ(proxy.Login("propoper", "Prop3rty", res), 1) << res;
    // The global points at a local object, so it is set back to null before the test ends.
    g_pEntranceGuardServer = &proxy;

    // The client's object of the station, and another device in the map.
    CEGDevice device;
    device.SetID(10);
    device.SetType(3);
    device.SetLinkStatus(0);
    device.SetName(L"Door A");
    device.SetHostType(1);
    device.SetHost(kdx::Utf8ToWide(addr).c_str());
    device.SetRtspPort(static_cast<uint32_t>(ports.mctp));
    device.SetHttpPort(static_cast<uint32_t>(ports.http));
    device.SetUser(L"admin");
    device.SetPassword(L"pass");
    device.SetWebUser(L"admin");
    device.SetWebPassword(L"webpass");
    device.SetDoorPinPassword(0, L"1234");
    // Allocated on the heap because the map owns its entries and ClearDeviceMap deletes this one
    // at the end; the station's own object is a local and stays out of the map. The name "Door B"
    // is what the second refusal tries to take.
    auto* other = new CEGDevice();
    other->SetID(20);
    other->SetName(L"Door B");
    other->SetHost(L"192.0.2.20");
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        TheDeviceMap().emplace(20, other);
    }

    // The pane, its scroll view and the page: Save is control 1 of the pane.
    ctltest::Parent pane;
    ASSERT_TRUE(pane.Make(900, 620));
    CButton save;
    ASSERT_TRUE(save.Create(L"Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(800, 580, 880, 610), &pane, 1));
    CWnd view;
    ASSERT_TRUE(view.Create(L"STATIC", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 570), &pane, 100));
    CIPCamProperty page;
    ASSERT_TRUE(page.Create(CIPCamProperty::kTemplateId, &view));
    page.ShowWindow(SW_SHOW);
    std::vector<std::wstring> told;
    // Collects the page's messages instead of showing them, so the test does not stop at a dialog
    // and can count and compare them. The hook refers to a local vector and is removed before that
    // goes away.
    props::SetTellHook([&](const std::wstring& t) {
        told.push_back(t);
        return IDOK;
    });
    const HWND h = page.GetSafeHwnd();
    const auto set = [&](int id, const wchar_t* text) { ::SetDlgItemTextW(h, id, text); };

    page.LoadDevice(&device);
    // Filling the controls from the device must not count as an edit.
    EXPECT_FALSE(save.IsWindowEnabled());
    EXPECT_EQ(page.DoorState(0).mode, 0);
    EXPECT_EQ(::SendDlgItemMessageW(h, IDC_PROP_DOOR_TABS, TCM_GETITEMCOUNT, 0, 0), 2);
    wchar_t text[64] = {};
    ::GetDlgItemTextW(h, IDC_PROP_PIN1, text, 64);
    EXPECT_STREQ(text, L"1234");
    EXPECT_NE(::GetWindowLongW(::GetDlgItem(h, IDC_PROP_PIN1), GWL_STYLE) & ES_PASSWORD, 0) << "PINs are masked";
    EXPECT_NE(::GetWindowLongW(::GetDlgItem(h, IDC_PROP_WEB_PASSWORD), GWL_STYLE) & ES_PASSWORD, 0);

    // Mode 1 on the first door shows its hold time.
    HWND modes = ::GetDlgItem(h, 1597);
    ::SendMessageW(modes, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification a user's choice would cause is
    // sent by hand, here and at the later selections.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1597, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(h, 1605)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, 1122))) << "no emergency rows in mode 1";
    EXPECT_TRUE(save.IsWindowEnabled());

    // Refusals: nothing reaches the server.
    struct Refused {
        int control;
        const wchar_t* value;
        // Put back after the refusal; null stands for the station's RTSP port, which is known only
        // at run time.
        const wchar_t* fixed;
        size_t messages;
    };
    // Each row breaks one control while the others hold acceptable values. The replacements are
    // also the input of the save that follows: the name keeps its outer blanks to show that they
    // are trimmed, and the hold time becomes 9. The last row's control is hidden in mode 1, yet
    // its text is still checked.
    const Refused refusals[] = {
        {IDC_PROP_NAME, L"   ", L"  Door A2  ", 1},
        {IDC_PROP_NAME, L"Door B", L"  Door A2  ", 1},
        {IDC_PROP_USER, L"gate/1", L"admin", 1},
        {IDC_PROP_RTSP_PORT, L"553", nullptr, 1},
        {IDC_PROP_PIN1, L"123456789", L"1234", 1},
        {1605, L"481", L"9", 1},
        {1122, L"12x", L"", 1},
    };
    const std::wstring rtsp = std::to_wstring(ports.mctp);
    for (const Refused& r : refusals) {
        const size_t before = told.size();
        set(r.control, r.value);
        page.OnSave();
        // Exactly one message for each row, so a refusal must stop at the first problem and not
        // report further ones.
        EXPECT_EQ(told.size(), before + r.messages) << r.control;
        set(r.control, r.fixed ? r.fixed : rtsp.c_str());
    }
    // Rows give one message each, so the index into the messages equals the row number.
    EXPECT_EQ(told[0], L"名称不能为空");
    EXPECT_EQ(told[1], L"此设备名称已存在");
    EXPECT_EQ(DeviceField(admin.Command(5, "{}"), 10, "name"), "Door A");

    // The save: the record to the server, the door to the station, read back.
    page.OnSave();
    // The count still equals the number of rows, which means the save itself reported nothing.
    EXPECT_EQ(told.size(), std::size(refusals)) << kdx::WideToUtf8(told.back());
    // The form held "  Door A2  ", and the blanks are gone in the client's object as well as on
    // the server.
    EXPECT_EQ(device.GetName(), L"Door A2");
    EXPECT_EQ(DeviceField(admin.Command(5, "{}"), 10, "name"), "Door A2");
    // The station may still be busy with the page's own read-back: asked again.
    std::string config;
    // The lambda stores each reply in config, so the hold time below is checked in the same reply
    // that showed the new mode.
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return TestOperator::Member(config = admin.Command(17, R"({"id":10})"), "type_0") == "1"; }, 30s))
        << config;
    EXPECT_EQ(TestOperator::Member(config, "duration_0"), "9") << config;
    EXPECT_FALSE(save.IsWindowEnabled());
    ::GetDlgItemTextW(h, 1605, text, 64);
    EXPECT_STREQ(text, L"9") << "shown again as the station holds it";

    // Schedule mode: the holiday row and the weekly time table under it; a
    // click on the table's edit cell runs the door schedule editor on the
    // door's record, and what it wrote is drawn and sent.
    ::SendMessageW(modes, CB_SETCURSEL, 2, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1597, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
    ZBTimeTable* table = page.TimeTable(0);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(h, 1631)));
    EXPECT_TRUE(::IsWindowVisible(table->GetHwnd()));
    EXPECT_FALSE(::IsWindowVisible(page.TimeTable(1)->GetHwnd()));
    VALID_CARD_SCHEDULE_UNIT* edited = nullptr;
    INT_PTR answer = IDCANCEL;
    // One hook plays both outcomes: it reads answer by reference, so it first cancels and later,
    // after the variable is changed, writes a schedule and confirms. It also records which record
    // it was handed.
    page.m_runScheduleEditor = [&](VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner) {
        EXPECT_EQ(owner, &page);
        edited = record;
        if (record && answer == IDOK)
            std::snprintf(record->datetime, sizeof record->datetime, "%s",
                          "door_sch,1@0800@1200,1@1300@1730,7@0000@0000");
        return answer;
    };
    // Half the label width and half the header height is the middle of the corner cell at the top
    // left.
    ctltest::ClickAt(table->GetHwnd(), table->GetLabelWidth() / 2, table->GetHeaderHeight() / 2);
    ctltest::Pump();
    EXPECT_EQ(edited, &page.DoorState(0).schedule) << "the first table edits the first door's record";
    EXPECT_EQ(page.DoorState(0).ScheduleText(), "door_sch,") << "cancelled";
    // Until this call edited still held the first door's record, so finding null shows that the
    // hook ran and was given no record. The && makes sure the click is handled before edited is
    // read.
    EXPECT_TRUE(page.OnTimeTableClick(nullptr) == false && edited == nullptr) << "another window: no record";
    answer = IDOK;
    EXPECT_TRUE(page.OnTimeTableClick(table->GetHwnd()));
    ASSERT_NE(table->GetItem(1), nullptr);
    EXPECT_EQ(table->GetItem(1)->frames.size(), 2u) << "two spans on the Monday row";
    // The index is the minute of the day: 8 * 60 = 480 opens the span 0800 to 1200, while 12 * 60
    // + 30 = 750 lies in the gap before 1300.
    EXPECT_TRUE(table->GetItem(1)->minutes[8 * 60]);
    EXPECT_FALSE(table->GetItem(1)->minutes[12 * 60 + 30]);
    EXPECT_TRUE(table->GetItem(7)->frames.empty()) << "an empty span is not drawn";
    EXPECT_TRUE(save.IsWindowEnabled());
    // Another card schedule than the first: no holiday row, no table.
    ::SendDlgItemMessageW(h, 1629, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Night"));
    ::SendDlgItemMessageW(h, 1629, CB_SETCURSEL, 1, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1629, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(h, 1629)));
    EXPECT_FALSE(::IsWindowVisible(table->GetHwnd()));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, 1631)));
    ::SendDlgItemMessageW(h, 1629, CB_SETCURSEL, 0, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1629, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(h, 1629)));
    EXPECT_TRUE(::IsWindowVisible(table->GetHwnd()));
    // Pickers that end after they start, so the validity passes.
    SYSTEMTIME end{};
    end.wYear = 2030, end.wMonth = 12, end.wDay = 31, end.wHour = 23, end.wMinute = 59;
    ::SendDlgItemMessageW(h, 1604, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&end));
    page.OnSave();
    // The station still held mode 1 from the first save, so waiting for "2" keeps an older reply
    // from passing.
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return TestOperator::Member(config = admin.Command(17, R"({"id":10})"), "type_0") == "2"; }, 30s))
        << config;
    // The text must come back exactly as the editor wrote it, including the empty span that the
    // table does not draw.
    EXPECT_EQ(TestOperator::Member(config, "schedule_table_0"), "door_sch,1@0800@1200,1@1300@1730,7@0000@0000");
    EXPECT_EQ(page.DoorState(0).ScheduleText(), "door_sch,1@0800@1200,1@1300@1730,7@0000@0000")
        << "read back from the station";
    EXPECT_FALSE(save.IsWindowEnabled());
    // The hook refers to locals declared after the page, which are destroyed before it.
    page.m_runScheduleEditor = nullptr;

    // An offline station: door controls disabled, its record still saved.
    device.SetLinkStatus(10);
    // Loaded again because the page has to take the changed link status from the object.
    page.LoadDevice(&device);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, 1597)));
    EXPECT_EQ(page.DoorState(0).mode, 0);
    set(IDC_PROP_NAME, L"Door A3");
    page.OnSave();
    // The name reaches the server even though the station's door controls are disabled: the record
    // and the door settings are saved separately.
    EXPECT_EQ(DeviceField(admin.Command(5, "{}"), 10, "name"), "Door A3");
    EXPECT_FALSE(save.IsWindowEnabled());

    // Pictured with fixed values (the station's address and ports are drawn
    // at random): an offline one-door station of model 4.
    CEGDevice fixed;
    // This object exists for the picture alone: it is loaded but not saved, so the server needs no
    // device 30.
    fixed.SetID(30);
    fixed.SetType(0x0403);
    fixed.SetLinkStatus(10);
    fixed.SetName(L"Gate 4");
    fixed.SetHostType(2);
    fixed.SetHost(L"gate4.example");
    fixed.SetRtspPort(554);
    fixed.SetHttpPort(80);
    fixed.SetUser(L"admin");
    fixed.SetPassword(L"secret");
    fixed.SetDoorPinPassword(0, L"2468");
    page.LoadDevice(&fixed);
    // Type 0x0403 shows one door tab where the station of type 3 showed two.
    EXPECT_EQ(::SendDlgItemMessageW(h, IDC_PROP_DOOR_TABS, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, 1122))) << "model 4 has no emergency rows";
    // Lets pending messages be handled before the window is compared with the reference picture.
    ctltest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(pane.m_hWnd, "property_page"));

    props::SetTellHook(nullptr);
    // The page still points at the last loaded device, a local that is destroyed before the page,
    // so its window goes first.
    page.DestroyWindow();
    g_pEntranceGuardServer = nullptr;
    // Deletes the second device, which the test handed over to the map.
    ClearDeviceMap();
    NQNET_Cleanup();
    server.keep = HasFailure();
}

}  // namespace
