/*
 * Shows one door station's properties, checks what the operator typed and stores it. LoadDevice
 * fills the page from the device object and, for a station that is online, asks it for schedules,
 * holidays and door settings; OnSave checks the fields, writes them to the device object, passes
 * that to the server and then sends the door settings. loading_ keeps the page's own filling from
 * counting as an edit, and the picker copies serve the same end for dates and times. The doors_
 * entries hold each door's mode and weekly schedule, from which LayoutDoor and DrawTimeTable work.
 */
#include "manager/deviceadmin/config/IPCamProperty.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/CLanguage.h"
#include "common/SharedText.h"
#include "common/json/ZBJson.h"
#include "common/tip/RectangleTip.h"
#include "ZBFC/ZBMessages.h"
#include "ZBFC/ZBTimeTable.h"
#include "manager/schedules/ScheduleEditDlg.h"
#include "manager/schedules/ScheduleRules.h"
#include "log/log.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/PropertyChecks.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"

namespace {

// Command numbers for SendCommand: read and write the door settings, read the card schedules, read
// the card holidays.
constexpr int kGetDoorConfig = 17, kSetDoorConfig = 18, kGetCardSchedules = 21, kGetCardHolidays = 23;
constexpr UINT_PTR kPickerTimer = 1;

// Control ids of the first door, indexed by the position names below. Both tables must keep the
// same order, since the page's code handles the two doors through one set of positions.
const std::array<int, 20> kDoor0 = {1589, 1597, 1595, 1605, 1638, 1639, 1591, 1592, 1603, 1599,
                                    1604, 1600, 1609, 1122, 1622, 1624, 1626, 1629, 1628, 1631};
const std::array<int, 20> kDoor1 = {1590, 1598, 1596, 1608, 1640, 1641, 1593, 1594, 1606, 1601,
                                    1607, 1602, 1610, 1123, 1623, 1625, 1627, 1630, 1632, 1633};
// Positions in the door tables.
enum : size_t {
    kModeLabel,
    kModeList,
    kHoldLabel,
    kHoldEdit,
    kKeepLabel,
    kKeepEdit,
    kStartLabel,
    kEndLabel,
    kStartDate,
    kStartTime,
    kEndDate,
    kEndTime,
    kDisableLabel,
    kDisableEdit,
    kEnableLabel,
    kEnableEdit,
    kScheduleLabel,
    kScheduleList,
    kHolidayLabel,
    kHolidayList
};
// The pickers in copy order: both doors' start date, start time, end date, end time.
constexpr int kPickers[8] = {1603, 1599, 1604, 1600, 1606, 1601, 1607, 1602};

// Edits whose change enables Save. The address control is not listed because WindowProc tests for
// it separately.
const int kChangeEdits[] = {IDC_PROP_NAME,
                            IDC_PROP_HOST_NAME,
                            IDC_PROP_RTSP_PORT,
                            IDC_PROP_USER,
                            IDC_PROP_PASSWORD,
                            IDC_PROP_WEB_USER,
                            IDC_PROP_WEB_PASSWORD,
                            IDC_PROP_WEB_PORT,
                            IDC_PROP_PIN1,
                            IDC_PROP_PIN2,
                            1605,
                            1608,
                            1122,
                            1123,
                            1624,
                            1625};

// A JSON reply's text member, also when the station sent it as a number.
std::string Member(ZBJson& json, const std::string& key, const char* missing) {
    // A missing member gives the caller's default, while a member that is present but empty gives
    // an empty text. Callers that need a value must handle both.
    cJSON* item = json.getItem(key.c_str());
    if (!item) return missing;
    if (const char* s = json.getString(key.c_str(), nullptr)) return s;
    return std::to_string(json.getNumber(key.c_str(), 0));
}

// Sends one command and returns the reply as text. Callers look at result first: without a server
// it is -3, which they treat like any failed command.
std::string Command(int cmd, const std::string& data, int* result) {
    if (!g_pEntranceGuardServer) {
        *result = -3;
        return {};
    }
    char* reply = nullptr;
    int length = 0;
    *result = g_pEntranceGuardServer->SendCommand(cmd, data.c_str(), &reply, &length);
    // The reply is copied by its length, without relying on a terminator, before the buffer is
    // released here. delete[] accepts the null left when nothing came back.
    std::string text = reply && length > 0 ? std::string(reply, static_cast<size_t>(length)) : std::string();
    delete[] reply;
    return text;
}

SYSTEMTIME Picker(HWND page, int id) {
    SYSTEMTIME t{};
    ::SendMessageW(::GetDlgItem(page, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
    return t;
}
void SetPicker(HWND page, int id, const SYSTEMTIME& t) {
    ::SendMessageW(::GetDlgItem(page, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
}

// "yyyymmddhhmmss" from a date picker and a time picker.
std::string Stamp(const SYSTEMTIME& date, const SYSTEMTIME& time) {
    // The day comes from the first argument and the clock from the second, as each picker is
    // relied on for its own half only: 5 March 2024 and 09:30:15 give "20240305093015".
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", date.wYear, date.wMonth, date.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}
// A number for comparing two moments, not a real count of seconds. Months weigh 32 days and years
// 13 months, so a later date always gives a larger number, but 31 January and 1 February lie two
// "days" apart. Do not use it to measure a span.
long long Seconds(const SYSTEMTIME& date, const SYSTEMTIME& time) {
    return ((date.wYear * 13LL + date.wMonth) * 32 + date.wDay) * 86400LL + time.wHour * 3600 + time.wMinute * 60 +
           time.wSecond;
}

}  // namespace

// Any door other than 0 gets the second table, so callers must pass 0 or 1.
const std::array<int, 20>& CIPCamProperty::DoorControls(int door) { return door == 0 ? kDoor0 : kDoor1; }

CIPCamProperty::CIPCamProperty(CWnd* parent)
    : CDialog(kTemplateId, parent), tip_(std::make_unique<CRectangleTipCtrl>()) {}
// Defined here, where CRectangleTipCtrl is a complete type and can be destroyed.
CIPCamProperty::~CIPCamProperty() = default;

std::wstring CIPCamProperty::Text(int id) const {
    // Longer texts are cut at 1023 characters, and a missing control gives an empty text.
    wchar_t buffer[1024] = {};
    ::GetDlgItemTextW(m_hWnd, id, buffer, 1024);
    return buffer;
}

// The model is the second byte of the type word: 0x203 gives 2. Without a device it is 0, which
// none of the model tests on this page name.
int CIPCamProperty::ModelCode() const { return device_ ? static_cast<int>((device_->GetType() >> 8) & 0xff) : 0; }
// Link states 0 and 12 both count as online. This decides whether door settings are read on
// loading and sent on saving.
bool CIPCamProperty::Online() const {
    return device_ && (device_->GetLinkStatus() == 0 || device_->GetLinkStatus() == 12);
}
int CIPCamProperty::SelectedTab() const {
    const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_PROP_DOOR_TABS, TCM_GETCURSEL, 0, 0));
    // With no tab selected the message returns -1, which counts as the first door, so the result
    // can be used as an index into doors_.
    return sel == 1 ? 1 : 0;
}

// The Save button is not on this page: it is control 1 of the window two levels up. If a window on
// the way is missing the result is null, and SetSaveEnabled then does nothing.
CWnd* CIPCamProperty::SaveButton() const {
    CWnd* view = GetParent();
    CWnd* pane = view ? view->GetParent() : nullptr;
    return pane ? pane->GetDlgItem(1) : nullptr;
}
void CIPCamProperty::SetSaveEnabled(bool on) {
    if (CWnd* save = SaveButton()) save->EnableWindow(on ? TRUE : FALSE);
}

BOOL CIPCamProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    // Kept after translation and before LoadDevice writes the device's kind into the same control.
    // Reading it later would pile one kind on top of another.
    caption_ = Text(IDC_PROP_CAPTION);
    SetSaveEnabled(true);
    for (const wchar_t* item : {L"RTSP-UDP", L"RTSP-TCP"})
        ::SendDlgItemMessageW(m_hWnd, IDC_PROP_TRANSPORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const wchar_t* item : {L"HTTP", L"HTTPS"})
        ::SendDlgItemMessageW(m_hWnd, IDC_PROP_WEB_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_NAME, EM_LIMITTEXT, 31, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_HOST_NAME, EM_LIMITTEXT, 127, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_USER, EM_LIMITTEXT, 31, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_WEB_USER, EM_LIMITTEXT, 31, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_PASSWORD, EM_LIMITTEXT, 63, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_WEB_PASSWORD, EM_LIMITTEXT, 63, 0);
    for (int door = 0; door < 2; ++door) {
        HWND modes = ::GetDlgItem(m_hWnd, DoorControls(door)[kModeList]);
        // The item data holds the mode number 0 to 2, which WindowProc and SendDoorSettings read
        // back. The loading code selects by position instead, so item order and mode numbers must
        // stay the same.
        const std::pair<uint32_t, const wchar_t*> items[] = {{662, L"禁用"}, {692, L"立即开门"}, {693, L"时间表开门"}};
        for (int m = 0; m < 3; ++m) {
            const std::wstring text = props::ClientText(items[m].first, items[m].second);
            const LRESULT at = ::SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            ::SendMessageW(modes, CB_SETITEMDATA, static_cast<WPARAM>(at), m);
        }
        ::SendMessageW(modes, CB_SETCURSEL, 0, 0);
        // The schedule text starts as the bare prefix with no spans after it, the same value
        // LoadDoorConfig falls back to.
        SetScheduleText(door, "door_sch,");
        ::SetDlgItemTextW(m_hWnd, DoorControls(door)[kHoldEdit], L"5");
        auto table = std::make_unique<ZBTimeTable>();
        if (!table->Create(0, nullptr, nullptr, WS_CHILD, ZBRect(0, 0, 800, 150), m_hWnd)) {
            WriteLog("The weekly time table of door %d was not made", door);
            // The dialog still opens without its tables. Code that reaches a table later checks
            // TimeTable for null first.
            return TRUE;
        }
        table->SetEditImage(GetSkinImagePath(135).c_str());
        // Row order matters: DrawTimeTable addresses the rows by index, Sunday being 0 and the
        // holiday row 7.
        const std::pair<uint32_t, const wchar_t*> rows[] = {{269, L"星期天"}, {270, L"星期一"}, {271, L"星期二"},
                                                            {272, L"星期三"}, {273, L"星期四"}, {274, L"星期五"},
                                                            {275, L"星期六"}, {473, L"节假日"}};
        for (int r = 0; r < 8; ++r)
            table->InsertItem(r, props::ClientText(rows[r].first, rows[r].second).c_str(),
                              static_cast<unsigned long>(r));
        tables_[static_cast<size_t>(door)] = std::move(table);
    }
    for (int door = 0; door < 2; ++door) {
        CRect label;
        // A first place below the holiday label, turned from screen to client coordinates.
        // LayoutDoor moves the table again when it shows it.
        GetDlgItem(DoorControls(door)[kHolidayLabel])->GetWindowRect(&label);
        ScreenToClient(&label);
        TimeTable(door)->MoveWindow(label.left, label.bottom + 20, 800, 150, FALSE);
    }
    // Gives the picker comparison a starting point before any device is loaded.
    CopyPickers();
    LayoutDoor(0, 0);
    return TRUE;
}

// Covers the labels and inputs of both doors, shown or hidden. The weekly tables are not among
// these ids and are left as they are.
void CIPCamProperty::EnableDoorControls(bool on) {
    for (int door = 0; door < 2; ++door)
        for (int id : DoorControls(door))
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

// Takes the present picker values as the unchanged state. It must run after code has set the
// pickers, or PickersChanged would take that for an edit by the operator.
void CIPCamProperty::CopyPickers() {
    for (size_t i = 0; i < 8; ++i) pickerCopies_[i] = Picker(m_hWnd, kPickers[i]);
}

bool CIPCamProperty::PickersChanged() const {
    for (size_t i = 0; i < 8; ++i) {
        const SYSTEMTIME now = Picker(m_hWnd, kPickers[i]);
        const SYSTEMTIME& was = pickerCopies_[i];
        // Even positions in kPickers are date pickers and odd ones time pickers. Only the matching
        // half is compared, since the other half of a picker's value is not what the operator sees
        // or sets there.
        const bool date = i % 2 == 0;
        if (date ? (now.wYear != was.wYear || now.wMonth != was.wMonth || now.wDay != was.wDay)
                 : (now.wHour != was.wHour || now.wMinute != was.wMinute || now.wSecond != was.wSecond))
            return true;
    }
    return false;
}

// Shows another device. The order matters: the lists are filled before the door settings select
// entries in them, the layout follows once the modes are known, and the pickers are copied last. A
// null device leaves the page as it was.
void CIPCamProperty::LoadDevice(CEGDevice* device) {
    if (!device) return;
    device_ = device;
    device_->ClearDirtyMask();
    // Filling the controls is no change of the operator's.
    loading_ = true;
    SetSaveEnabled(false);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_TRANSPORT, CB_SETCURSEL, device->GetProtocol(), 0);
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_NAME, device->GetName().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_USER, device->GetUser().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_PASSWORD, device->GetPassword().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_WEB_USER, device->GetWebUser().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_WEB_PASSWORD, device->GetWebPassword().c_str());
    // The description and the relay's host type, address and port are not edited here. They are
    // held in members so that OnSave can write the same values back.
    description_ = device->GetDescribe();
    hostType_ = static_cast<int>(device->GetHostType());
    relayHostType_ = device->GetTransSvrHostType();
    relayAddress_ = DottedToNumber(device->GetTransSvrHost().c_str());
    relayPort_ = device->GetTransSvrPort();
    forwarding_ = device->GetTransType();
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_PIN1, device->GetDoorPinPassword(0).c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_PIN2, device->GetDoorPinPassword(1).c_str());
    // Host type 1 means the station is reached by address, anything else by host name. The unused
    // input is disabled and emptied.
    const bool byAddress = hostType_ == 1;
    GetDlgItem(IDC_PROP_ADDRESS)->EnableWindow(byAddress);
    GetDlgItem(IDC_PROP_HOST_NAME)->EnableWindow(!byAddress);
    ::CheckDlgButton(m_hWnd, IDC_PROP_HOST_IP, byAddress ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_PROP_HOST_DOMAIN, byAddress ? BST_UNCHECKED : BST_CHECKED);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_ADDRESS, IPM_SETADDRESS, 0,
                          byAddress ? static_cast<LPARAM>(DottedToNumber(device->GetHost().c_str())) : 0);
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_HOST_NAME, byAddress ? L"" : device->GetHost().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_WEB_PORT, std::to_wstring(device->GetHttpPort()).c_str());
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_WEB_MODE, CB_SETCURSEL, device->GetHttps(), 0);
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_RTSP_PORT, std::to_wstring(device->GetRtspPort()).c_str());
    const int model = ModelCode();
    // Models 1 and 5 show their RTSP port but do not let it be changed.
    GetDlgItem(IDC_PROP_RTSP_PORT)->EnableWindow(model != 1 && model != 5);
    // The transport choice is hidden while forwarding is on; the checkbox handler in WindowProc
    // follows the same rule.
    const int show = forwarding_ ? SW_HIDE : SW_SHOW;
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PROP_TRANSPORT_LABEL), show);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PROP_TRANSPORT), show);
    ::CheckDlgButton(m_hWnd, IDC_PROP_FORWARD, forwarding_ ? BST_CHECKED : BST_UNCHECKED);
    // The language sets the bracket's spacing ("title (kind)" in English, none in Chinese).
    const std::wstring title = props::FillText(props::ClientText(783, L"%s(%s)"), caption_, device->GetKindName());
    ::SetDlgItemTextW(m_hWnd, IDC_PROP_CAPTION, title.c_str());

    // The doors: one tab for models 4, 5 and 6.
    HWND tabs = ::GetDlgItem(m_hWnd, IDC_PROP_DOOR_TABS);
    ::SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
    const auto addTab = [&](int index, uint32_t id) {
        // The trailing blanks widen the tab. The string is a local that can be written to because
        // pszText takes a non-const pointer.
        std::wstring text = props::PublicText(id) + std::wstring(16, L' ');
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    };
    addTab(0, 100104);
    if (model != 4 && model != 5 && model != 6) addTab(1, 100105);
    ::SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    for (int door = 0; door < 2; ++door) {
        HWND list = ::GetDlgItem(m_hWnd, DoorControls(door)[kScheduleList]);
        ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
        // The wording depends on the model, but the entry is at position 0 either way, and
        // LayoutDoor shows the weekly table for that position. The station's own schedules follow
        // from position 1.
        const std::wstring first =
            (model == 6 || model == 7 || model == 8) ? props::PublicText(100106) : props::ClientText(662, L"禁用");
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
        ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    }
    if (Online()) {
        EnableDoorControls(true);
        LoadCardSchedules();
        LoadCardHolidays();
        LoadDoorConfig();
    } else {
        // Without a link there is nothing to read, so both doors fall back to mode 0 with empty
        // emergency passwords, and their controls are disabled.
        for (int door = 0; door < 2; ++door) {
            doors_[static_cast<size_t>(door)].mode = 0;
            ::SendDlgItemMessageW(m_hWnd, DoorControls(door)[kModeList], CB_SETCURSEL, 0, 0);
            ::SetDlgItemTextW(m_hWnd, DoorControls(door)[kDisableEdit], L"");
            ::SetDlgItemTextW(m_hWnd, DoorControls(door)[kEnableEdit], L"");
        }
        EnableDoorControls(false);
    }
    LayoutDoor(SelectedTab(), doors_[static_cast<size_t>(SelectedTab())].mode);
    // The pickers now hold the loaded values. Copying them here keeps the timer started below from
    // enabling Save on its first tick.
    CopyPickers();
    loading_ = false;
    // The date and time pickers are watched by polling once a second. Loading another device sets
    // the same timer id again, which replaces the running timer instead of adding one.
    SetTimer(kPickerTimer, 1000, nullptr);
}

// Appends the names of up to ten card schedules to both doors' lists. It does not empty them:
// LoadDevice has already reset them and added the entry at position 0, which is all that remains
// if the command fails.
void CIPCamProperty::LoadCardSchedules() {
    int result = 0;
    const std::string reply = Command(kGetCardSchedules, "{\"id\":" + std::to_string(device_->GetID()) + "}", &result);
    if (result < 0) return;
    ZBJson json;
    json.parse(reply.c_str());
    for (int i = 0; i < 10; ++i) {
        const std::string value = Member(json, "schedule_" + std::to_string(i), "");
        if (value.empty()) continue;
        const std::vector<std::string> fields = SplitString(value, ",");
        if (fields.empty()) continue;
        // The first comma field must be a name and one more part joined by "@": "Office@3,..."
        // adds "Office". Entries of another form are skipped.
        const std::vector<std::string> parts = SplitString(fields[0], "@");
        if (parts.size() != 2) continue;
        std::wstring name = kdx::Utf8ToWide(parts[0]);
        // An overlong name becomes a blank entry instead of being dropped, so the entries after it
        // keep their positions.
        if (name.size() > 63) name.clear();
        for (int door = 0; door < 2; ++door)
            ::SendDlgItemMessageW(m_hWnd, DoorControls(door)[kScheduleList], CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(name.c_str()));
    }
}

// Unlike the schedule lists, these are emptied here. The entry for "disabled" is added before the
// station is asked, so position 0 exists even when the command fails.
void CIPCamProperty::LoadCardHolidays() {
    const std::wstring disabled = props::ClientText(662, L"禁用");
    for (int door = 0; door < 2; ++door) {
        HWND list = ::GetDlgItem(m_hWnd, DoorControls(door)[kHolidayList]);
        ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(disabled.c_str()));
        ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    }
    int result = 0;
    const std::string reply = Command(kGetCardHolidays, "{\"id\":" + std::to_string(device_->GetID()) + "}", &result);
    if (result < 0) return;
    ZBJson json;
    json.parse(reply.c_str());
    for (int i = 0; i < 10; ++i) {
        const std::string value = Member(json, "holiday_" + std::to_string(i), "");
        if (value.empty()) continue;
        const std::vector<std::string> fields = SplitString(value, ",");
        // Here the whole first comma field is the name, without the "@" part the schedules have.
        std::wstring name = fields.empty() ? std::wstring() : kdx::Utf8ToWide(fields[0]);
        if (name.size() > 63) name.clear();
        for (int door = 0; door < 2; ++door)
            ::SendDlgItemMessageW(m_hWnd, DoorControls(door)[kHolidayList], CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(name.c_str()));
    }
}

// Reads both doors' settings and puts them into the controls and doors_. The members carry the
// door number as a suffix, as in type_0 and type_1. It runs on loading and again after a
// successful send; callers must set loading_ before it and call LayoutDoor after it, since it does
// not arrange the rows itself.
void CIPCamProperty::LoadDoorConfig() {
    int result = 0;
    const std::string reply = Command(kGetDoorConfig, "{\"id\":" + std::to_string(device_->GetID()) + "}", &result);
    if (result < 0) {
        // A failed read resets just the modes; the other fields keep what they show.
        for (int door = 0; door < 2; ++door) {
            doors_[static_cast<size_t>(door)].mode = 0;
            ::SendDlgItemMessageW(m_hWnd, DoorControls(door)[kModeList], CB_SETCURSEL, 0, 0);
        }
        return;
    }
    ZBJson json;
    json.parse(reply.c_str());
    for (int door = 0; door < 2; ++door) {
        const auto& ids = DoorControls(door);
        const std::string n = std::to_string(door);
        // Model 6 has no second door, so its controls and table are hidden and the loop ends
        // there.
        if (door == 1 && ModelCode() == 6) {
            for (int id : ids) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
            if (TimeTable(1)) TimeTable(1)->Show(SW_HIDE);
            break;
        }
        Door& d = doors_[static_cast<size_t>(door)];
        d.mode = std::atoi(Member(json, "type_" + n, "0").c_str());
        // The mode serves as a list position and chooses the layout, so anything outside 0 to 2
        // becomes 0. A text that is no number is 0 already.
        if (d.mode < 0 || d.mode > 2) d.mode = 0;
        ::SendDlgItemMessageW(m_hWnd, ids[kModeList], CB_SETCURSEL, static_cast<WPARAM>(d.mode), 0);
        std::string hold = Member(json, "duration_" + n, "");
        // Covers both a missing and an empty member.
        if (hold.empty()) hold = "5";
        ::SetDlgItemTextW(m_hWnd, ids[kHoldEdit], kdx::ToWide(hold).c_str());
        ::SetDlgItemTextW(m_hWnd, ids[kKeepEdit], kdx::ToWide(Member(json, "forced_door_open_time_" + n, "5")).c_str());
        for (auto [key, edit] : {std::pair{"enable_emergency_password_", kEnableEdit},
                                 std::pair{"disable_emergency_password_", kDisableEdit}}) {
            std::wstring value = kdx::ToWide(Member(json, key + n, ""));
            // An emergency password is shown only if it consists of 1 to 63 decimal digits;
            // anything else leaves the edit empty.
            bool digits = !value.empty() && value.size() <= 63;
            for (wchar_t c : value) digits = digits && c >= L'0' && c <= L'9';
            ::SetDlgItemTextW(m_hWnd, ids[edit], digits ? value.c_str() : L"");
        }
        for (auto [key, date, time] :
             {std::tuple{"start_time_", kStartDate, kStartTime}, std::tuple{"end_time_", kEndDate, kEndTime}}) {
            const std::string stamp = Member(json, key + n, "");
            SYSTEMTIME t{};
            int y = 0, mo = 0, dd = 0, h = 0, mi = 0, s = 0;
            // "20240305093015" is read as 2024, 3, 5, 9, 30 and 15. The full moment goes to both
            // pickers, each showing its own half. A stamp of another length or with other
            // characters leaves the pickers unchanged.
            if (stamp.size() == 14 &&
                std::sscanf(stamp.c_str(), "%04d%02d%02d%02d%02d%02d", &y, &mo, &dd, &h, &mi, &s) == 6) {
                t.wYear = static_cast<WORD>(y), t.wMonth = static_cast<WORD>(mo), t.wDay = static_cast<WORD>(dd);
                t.wHour = static_cast<WORD>(h), t.wMinute = static_cast<WORD>(mi), t.wSecond = static_cast<WORD>(s);
                SetPicker(m_hWnd, ids[date], t);
                SetPicker(m_hWnd, ids[time], t);
            }
        }
        ::SendDlgItemMessageW(m_hWnd, ids[kScheduleList], CB_SETCURSEL,
                              static_cast<WPARAM>(std::atoi(Member(json, "schedule_" + n, "0").c_str())), 0);
        ::SendDlgItemMessageW(m_hWnd, ids[kHolidayList], CB_SETCURSEL,
                              static_cast<WPARAM>(std::atoi(Member(json, "holiday_" + n, "0").c_str())), 0);
        const std::string table = Member(json, "schedule_table_" + n, "");
        // An empty or overlong table falls back to the bare prefix. The text must be stored before
        // drawing, because DrawTimeTable reads it from doors_.
        SetScheduleText(door, !table.empty() && table.size() <= 1023 ? table : "door_sch,");
        DrawTimeTable(door);
    }
}

void CIPCamProperty::SetScheduleText(int door, const std::string& text) {
    VALID_CARD_SCHEDULE_UNIT& record = doors_[static_cast<size_t>(door)].schedule;
    // Clears the whole field first, so that a shorter text leaves no tail of the previous one
    // behind.
    std::memset(record.datetime, 0, sizeof record.datetime);
    attendance::CopyRecordText(record.datetime, text);
}

// Redraws a door's week from the schedule text in doors_, which is the master copy; the table only
// displays it. Old spans are cleared first, as otherwise removed ones would stay visible.
void CIPCamProperty::DrawTimeTable(int door) {
    ZBTimeTable* table = TimeTable(door);
    if (!table) return;
    table->ClearTime();
    const attendance::WeekSpans week =
        attendance::ParseDoorSchedule(doors_[static_cast<size_t>(door)].ScheduleText().c_str());
    for (int row = 0; row < attendance::kScheduleDays; ++row)
        for (const attendance::DaySpan& span : week[static_cast<size_t>(row)])
            if (!span.empty())
                table->PutInTimeframe(row, static_cast<unsigned>(span.start), static_cast<unsigned>(span.end));
    table->Invalidate(TRUE);
}

bool CIPCamProperty::OnTimeTableClick(HWND window) {
    // The message carries only the table's window, so the door is found by comparing handles. If
    // neither table matches, door stays -1 and record is null.
    int door = -1;
    for (int d = 0; d < 2; ++d)
        if (TimeTable(d) && TimeTable(d)->GetHwnd() == window) door = d;
    VALID_CARD_SCHEDULE_UNIT* record = door >= 0 ? &doors_[static_cast<size_t>(door)].schedule : nullptr;
    INT_PTR answer = IDCANCEL;
    // A caller can set this hook to answer in place of the modal editor.
    if (m_runScheduleEditor) {
        answer = m_runScheduleEditor(record, this);
    } else {
        CScheduleEditDlg editor(record, this);
        answer = editor.DoModal();
    }
    // Any answer but OK leaves both the drawing and the Save button alone. After OK the table is
    // redrawn from the record the editor was given.
    if (answer != IDOK) return false;
    if (record) DrawTimeTable(door);
    SetSaveEnabled(true);
    return true;
}

// Arranges the page for one door and mode. The controls of both doors are hidden first, then the
// rows that apply are shown and stacked from the top, so nothing from the previous door or mode
// stays visible. It reads the schedule list, so that selection must be set before the call.
void CIPCamProperty::LayoutDoor(int door, int mode) {
    for (int d = 0; d < 2; ++d) {
        for (int id : DoorControls(d)) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
        if (TimeTable(d)) TimeTable(d)->Show(SW_HIDE);
    }
    if (door == 1 && ModelCode() == 6) return;
    CRect tabs, page;
    GetDlgItem(IDC_PROP_DOOR_TABS)->GetWindowRect(&tabs);
    GetWindowRect(&page);
    int y = tabs.bottom - page.top + 20;
    const auto& ids = DoorControls(door);
    // Places a label at the left and its inputs beside it, all at the current height, then moves
    // 34 down. In mode 2 with the first schedule entry, the rows start at offsets 0, 34, 68, 102
    // and 136, the table at 170 and the password rows at 330.
    const auto row = [&](size_t label, std::initializer_list<std::pair<size_t, std::pair<int, int>>> values) {
        ::SetWindowPos(::GetDlgItem(m_hWnd, ids[label]), nullptr, 20, y, 300, 24, SWP_NOZORDER | SWP_SHOWWINDOW);
        for (const auto& [index, place] : values)
            ::SetWindowPos(::GetDlgItem(m_hWnd, ids[index]), nullptr, place.first, y, place.second, 24,
                           SWP_NOZORDER | SWP_SHOWWINDOW);
        y += 34;
    };
    row(kModeLabel, {{kModeList, {330, 210}}});
    if (mode == 1) {
        row(kHoldLabel, {{kHoldEdit, {330, 210}}});
        row(kKeepLabel, {{kKeepEdit, {330, 420}}});
    } else if (mode == 2) {
        row(kStartLabel, {{kStartDate, {330, 100}}, {kStartTime, {440, 100}}});
        row(kEndLabel, {{kEndDate, {330, 100}}, {kEndTime, {440, 100}}});
        row(kScheduleLabel, {{kScheduleList, {330, 210}}});
        // The holiday list and the weekly table belong to the first schedule entry. Choosing one
        // of the station's own schedules hides them, which is why WindowProc calls this method
        // again when that list changes.
        if (::SendDlgItemMessageW(m_hWnd, ids[kScheduleList], CB_GETCURSEL, 0, 0) == 0) {
            row(kHolidayLabel, {{kHolidayList, {330, 210}}});
            if (ZBTimeTable* table = TimeTable(door)) {
                table->MoveWindow(20, y, 800, 150, FALSE);
                table->Show(SW_SHOW);
                y += 160;
            }
        }
    }
    const int model = ModelCode();
    // Models 4, 5 and 6 never show the emergency passwords. Models 7 and 8 show them in modes 0 to
    // 2, the other models in mode 0 only.
    if ((mode == 0 && model != 4 && model != 5 && model != 6) ||
        ((mode == 1 || mode == 2) && (model == 7 || model == 8))) {
        row(kDisableLabel, {{kDisableEdit, {330, 210}}});
        row(kEnableLabel, {{kEnableEdit, {330, 210}}});
    }
    Invalidate();
}

// Tells the operator why a value was refused. With tip set, the control is marked while the
// message is up; otherwise it gets the focus afterwards with its text selected. A control of 0
// gives the message alone, and a label names the field in the texts that use one.
void CIPCamProperty::Refuse(const PropertyRefusal& r, int control, int label, bool tip) {
    std::wstring text;
    switch (r.text) {
    case PropertyRefusal::Text::Program:
        text = props::ClientText(r.id, r.id == 145   ? L"名称不能为空"
                                       : r.id == 143 ? L"此设备名称已存在"
                                       : r.id == 215 ? L"用户名不能为空"
                                       : r.id == 535 ? L"域名不能为空"
                                       : r.id == 180 ? L"日期设置有错"
                                       : r.id == 465 ? L"密码由数字组成"
                                       : r.id == 250 ? L"\"非法字符 %c\""
                                                     : L"");
        // Only a refusal that carries a character has a placeholder to fill, such as the one in
        // text 250.
        if (r.ch) text = props::FillText(text, std::wstring(1, r.ch));
        break;
    case PropertyRefusal::Text::Public:
        // A range refusal names its field when the caller knows the label.
        if (r.id == 100055 && label)
            text = CLanguage::instance()->RangeText(Text(label), std::wcstol(r.first.c_str(), nullptr, 10),
                                                    std::wcstol(r.second.c_str(), nullptr, 10));
        else
            text = props::FillText(props::PublicText(r.id), r.first, r.second);
        break;
    case PropertyRefusal::Text::LabelThenPublic:
        text = Text(label) + L":" + props::FillText(props::PublicText(r.id), r.first);
        break;
    case PropertyRefusal::Text::LabelThenMaxLength:
        text = Text(label) + L":" + props::ClientText(416, L"最大长度:") + r.first;
        break;
    case PropertyRefusal::Text::None: return;
    }
    CWnd* target = control ? GetDlgItem(control) : nullptr;
    if (tip && target) tip_->ShowTip(TRUE, this, target);
    props::Tell(m_hWnd, text);
    if (tip && target) tip_->ShowTip(FALSE, this, target);
    if (!tip && target) {
        target->SetFocus();
        ::SendMessageW(target->GetSafeHwnd(), EM_SETSEL, 0, 100);
    }
}

// Checks both doors whatever tab or mode is showing: first the hold times, then the periods, then
// the emergency passwords. It stops at the first refusal, having told the operator itself, so the
// caller just returns on false.
bool CIPCamProperty::CheckDoors() {
    for (int door = 0; door < 2; ++door) {
        const int edit = DoorControls(door)[kHoldEdit];
        // The hold time must lie between 5 and 480.
        if (auto r = CheckNumberRange(Text(edit), 5, 480))
            return Refuse(r, edit, DoorControls(door)[kHoldLabel], true), false;
    }
    for (int door = 0; door < 2; ++door) {
        const auto& ids = DoorControls(door);
        // A period whose start equals its end passes; only a start later than the end is refused.
        if (Seconds(Picker(m_hWnd, ids[kStartDate]), Picker(m_hWnd, ids[kStartTime])) >
            Seconds(Picker(m_hWnd, ids[kEndDate]), Picker(m_hWnd, ids[kEndTime]))) {
            CWnd* start = GetDlgItem(ids[kStartDate]);
            CWnd* end = GetDlgItem(ids[kEndTime]);
            // Start and end are marked at the same time, so a second tip is needed beside the
            // page's own.
            CRectangleTipCtrl second;
            tip_->ShowTip(TRUE, this, start);
            second.ShowTip(TRUE, this, end);
            props::Tell(m_hWnd, props::ClientText(180, L"日期设置有错"));
            tip_->ShowTip(FALSE, this, start);
            second.ShowTip(FALSE, this, end);
            return false;
        }
    }
    // 1122, 1624, 1123, 1625, with their labels; an enable password equal to
    // the disable password of its door is refused.
    const std::pair<int, int> order[] = {{1122, 1609}, {1624, 1622}, {1123, 1610}, {1625, 1623}};
    for (size_t i = 0; i < 4; ++i) {
        const auto [edit, label] = order[i];
        if (auto r = CheckEmergencyPassword(Text(edit))) return Refuse(r, edit, label, true), false;
        // Odd positions are the enable passwords, and the entry before each is the disable
        // password of the same door: 1624 is compared with 1122, and 1625 with 1123. Two empty
        // passwords are allowed.
        if (i % 2 == 1) {
            const std::wstring enable = Text(edit), disable = Text(order[i - 1].first);
            if (!enable.empty() && enable == disable) {
                props::Tell(m_hWnd, props::PublicText(100127));
                return false;
            }
        }
    }
    return true;
}

// Checks and stores the page. The device record goes to the server first; the door settings follow
// only when the station is online. Save stays enabled when a check refuses a value or the station
// does not accept the door settings, so the operator can correct and try again.
void CIPCamProperty::OnSave() {
    const int32_t rights = g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : 0;
    // Saving needs bit 0x4 of the rights, or -1 for all of them. Without a server the rights are 0
    // and nothing is saved.
    if (!(rights == -1 || (rights & 0x4)) || !device_) return;

    const std::wstring name = TrimBlanks(Text(IDC_PROP_NAME));
    if (name.empty()) return Refuse(ProgramRefusal(145), IDC_PROP_NAME, 0, false);
    DWORD address = 0;
    ::SendDlgItemMessageW(m_hWnd, IDC_PROP_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    const std::wstring hostName = Text(IDC_PROP_HOST_NAME);
    const std::wstring dotted = IpToText(address);
    bool taken = false;
    {
        // The lock covers just the search of the shared map. The refusal is shown after this block
        // ends, so other threads are not held up while the operator reads it.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        for (const auto& [id, other] : TheDeviceMap()) {
            // The device being edited is in the map as well and must not clash with itself.
            if (!other || other->GetID() == device_->GetID()) continue;
            // The name is compared in either case, the host by the kind in use: the dotted address
            // for type 1, the host name for type 2.
            if (other->GetName() == name || (hostType_ == 1 && other->GetHost() == dotted) ||
                (hostType_ == 2 && other->GetHost() == hostName)) {
                taken = true;
                break;
            }
        }
    }
    if (taken) return Refuse(ProgramRefusal(143), 0, 0, false);
    // An unchanged name skips these checks, so a device that already bears a name they would
    // refuse can still have its other fields saved.
    if (name != device_->GetName()) {
        if (m_isNameFree && !m_isNameFree(name)) return Refuse(ProgramRefusal(143), IDC_PROP_NAME, 0, false);
        if (auto r = CheckNameCharacters(name)) return Refuse(r, IDC_PROP_NAME, 0, false);
    }
    device_->SetName(name.c_str());
    const std::wstring user = Text(IDC_PROP_USER);
    if (auto r = CheckLoginUser(user)) return Refuse(r, 0, 0, false);
    device_->SetUser(user.c_str());
    const std::wstring rtsp = Text(IDC_PROP_RTSP_PORT);
    if (auto r = CheckNumberRange(rtsp, 554, 65535)) return Refuse(r, IDC_PROP_RTSP_PORT, 0, true);
    const std::wstring webUser = Text(IDC_PROP_WEB_USER);
    if (auto r = CheckLoginUser(webUser)) return Refuse(r, 0, 0, false);
    device_->SetWebUser(webUser.c_str());
    const std::wstring pin1 = Text(IDC_PROP_PIN1), pin2 = Text(IDC_PROP_PIN2);
    if (auto r = CheckDoorPin(pin1)) return Refuse(r, IDC_PROP_PIN1, IDC_PROP_PIN1_LABEL, true);
    if (auto r = CheckDoorPin(pin2)) return Refuse(r, IDC_PROP_PIN2, IDC_PROP_PIN2_LABEL, true);

    device_->SetPassword(Text(IDC_PROP_PASSWORD).c_str());
    device_->SetWebPassword(Text(IDC_PROP_WEB_PASSWORD).c_str());
    device_->SetDoorPinPassword(0, pin1.c_str());
    device_->SetDoorPinPassword(1, pin2.c_str());
    device_->SetDescribe(description_.c_str());
    device_->SetHostType(static_cast<uint32_t>(hostType_));
    device_->SetTransSvrHostType(relayHostType_);
    device_->SetRtspPort(DigitsValue(rtsp));
    device_->SetHttpPort(DigitsValue(Text(IDC_PROP_WEB_PORT)));
    const LRESULT https = ::SendDlgItemMessageW(m_hWnd, IDC_PROP_WEB_MODE, CB_GETCURSEL, 0, 0);
    // With nothing selected the list returns -1, which is stored as 0; the transport below is
    // treated the same way.
    device_->SetHttps(https > 0 ? static_cast<uint32_t>(https) : 0);
    if (hostType_ == 1) {
        device_->SetHost(dotted.c_str());
    } else {
        if (hostName.empty()) return Refuse(ProgramRefusal(535), 0, 0, false);
        device_->SetHost(hostName.c_str());
    }
    // The relay address was loaded as a number, which fits host type 1 only. For other types the
    // stored relay host is left untouched.
    if (relayHostType_ == 1) device_->SetTransSvrHost(IpToText(relayAddress_).c_str());
    const LRESULT transport = ::SendDlgItemMessageW(m_hWnd, IDC_PROP_TRANSPORT, CB_GETCURSEL, 0, 0);
    device_->SetProtocol(transport > 0 ? static_cast<uint32_t>(transport) : 0);
    device_->SetTransType(forwarding_);
    device_->SetTransSvrPort(relayPort_);
    if (!CheckDoors()) return;

    // When set, this hook takes the changed device in place of the call to the server.
    if (m_applyChanges) {
        m_applyChanges(device_);
    } else if (g_pEntranceGuardServer) {
        const DEVICE_UNIT record = device_->GetRecord();
        const int r = g_pEntranceGuardServer->ModifyDevice(&record);
        // The changed marks are cleared only after the server accepted the record; after an error
        // they stay set.
        if (r != 0)
            ReportServerError(r);
        else
            device_->ClearDirtyMask();
    }
    WriteLog("Device %u saved from its property page", device_->GetID());
    if (Online()) {
        if (SendDoorSettings()) SetSaveEnabled(false);
        return;
    }
    SetSaveEnabled(false);
}

// Sends both doors' settings in one command and returns true once the station has confirmed them.
// The station's values are then read back, so the page shows what it holds and not merely what was
// typed.
bool CIPCamProperty::SendDoorSettings() {
    ZBJson data(true);
    data.addNumber("id", static_cast<int>(device_->GetID()));
    const int model = ModelCode();
    for (int door = 0; door < 2; ++door) {
        const auto& ids = DoorControls(door);
        const std::string n = std::to_string(door);
        HWND modes = ::GetDlgItem(m_hWnd, ids[kModeList]);
        const LRESULT sel = ::SendMessageW(modes, CB_GETCURSEL, 0, 0);
        // The mode is taken from the selected item's data; with no selection it is 0.
        const int mode = sel < 0 ? 0 : static_cast<int>(::SendMessageW(modes, CB_GETITEMDATA, sel, 0));
        data.addString(("type_" + n).c_str(), std::to_string(mode).c_str());
        // Only the members of the chosen mode are sent: the hold time for mode 1, the period,
        // schedule, holiday and weekly table for mode 2. Mode 0 sends just its type.
        if (mode == 1) {
            const std::string hold = kdx::ToNarrow(Text(ids[kHoldEdit]));
            data.addString(("duration_" + n).c_str(), hold.size() <= 63 ? hold.c_str() : "");
        } else if (mode == 2) {
            data.addString(("start_time_" + n).c_str(),
                           Stamp(Picker(m_hWnd, ids[kStartDate]), Picker(m_hWnd, ids[kStartTime])).c_str());
            data.addString(("end_time_" + n).c_str(),
                           Stamp(Picker(m_hWnd, ids[kEndDate]), Picker(m_hWnd, ids[kEndTime])).c_str());
            // Schedule and holiday are sent as list positions, the same numbers LoadDoorConfig
            // uses to select them.
            data.addString(
                ("schedule_" + n).c_str(),
                std::to_string(::SendMessageW(::GetDlgItem(m_hWnd, ids[kScheduleList]), CB_GETCURSEL, 0, 0)).c_str());
            data.addString(
                ("holiday_" + n).c_str(),
                std::to_string(::SendMessageW(::GetDlgItem(m_hWnd, ids[kHolidayList]), CB_GETCURSEL, 0, 0)).c_str());
            data.addString(("schedule_table_" + n).c_str(), doors_[static_cast<size_t>(door)].ScheduleText().c_str());
        }
        // Models 4, 5 and 6 get no emergency passwords. For the others they are sent in any mode,
        // also when LayoutDoor has hidden the edits.
        if (model != 4 && model != 5 && model != 6) {
            for (auto [key, edit] : {std::pair{"disable_emergency_password_", kDisableEdit},
                                     std::pair{"enable_emergency_password_", kEnableEdit}}) {
                const std::string value = kdx::ToNarrow(Text(ids[edit]));
                data.addString((key + n).c_str(), value.size() <= 63 ? value.c_str() : "");
            }
        }
    }
    int result = 0;
    const std::string reply = Command(kSetDoorConfig, data.writeBuffer(), &result);
    // Reading the settings back fills edits, which would otherwise report changes and enable Save
    // again. Both ways out of this method must clear the flag.
    loading_ = true;
    ZBJson json;
    // Success needs a result of exactly 0, a readable reply and a res member of 0. A reply that
    // fails the first two counts as -1; -20 has a message of its own.
    const bool parsed = result == 0 && json.parse(reply.c_str()) && json.getItem("res");
    const int res = parsed ? json.getNumber("res", -1) : -1;
    if (!parsed || res != 0) {
        loading_ = false;
        props::Tell(m_hWnd, res == -20 ? props::PublicText(100128) : props::ClientText(694, L"配置失败"));
        return false;
    }
    LoadDoorConfig();
    LayoutDoor(SelectedTab(), doors_[static_cast<size_t>(SelectedTab())].mode);
    // The pickers may have been set again by the reading back, so the state they are compared with
    // is renewed.
    CopyPickers();
    loading_ = false;
    return true;
}

LRESULT CIPCamProperty::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While the page fills itself, change notices from edits and lists are dropped. Clicks still
    // pass, because filling the controls does not produce them.
    if (message == WM_COMMAND && loading_ && HIWORD(wParam) != BN_CLICKED) return 0;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (id == IDOK) {
            OnSave();
            return 0;
        }
        // Swallowed, so that Escape does not reach the base class and end the page as if it were a
        // separate dialog.
        if (id == IDCANCEL) return 0;
        if (code == BN_CLICKED && (id == IDC_PROP_HOST_IP || id == IDC_PROP_HOST_DOMAIN)) {
            // Only the choice and the enabled input change here. The text of the other input stays
            // until the next load, so switching back loses nothing.
            hostType_ = id == IDC_PROP_HOST_IP ? 1 : 2;
            GetDlgItem(IDC_PROP_ADDRESS)->EnableWindow(hostType_ == 1);
            GetDlgItem(IDC_PROP_HOST_NAME)->EnableWindow(hostType_ == 2);
            SetSaveEnabled(true);
            return 0;
        }
        if (code == BN_CLICKED && id == IDC_PROP_FORWARD) {
            forwarding_ = ::IsDlgButtonChecked(m_hWnd, IDC_PROP_FORWARD) == BST_CHECKED ? 1 : 0;
            const int show = forwarding_ ? SW_HIDE : SW_SHOW;
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PROP_TRANSPORT_LABEL), show);
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PROP_TRANSPORT), show);
            SetSaveEnabled(true);
            return 0;
        }
        if (code == EN_CHANGE) {
            // The address control is no plain edit but reports its changes with the same code, so
            // its id is tested beside the list.
            for (int edit : kChangeEdits)
                if (edit == id || id == IDC_PROP_ADDRESS) SetSaveEnabled(true);
            return 0;
        }
        if (code == CBN_SELCHANGE) {
            for (int door = 0; door < 2; ++door) {
                const auto& ids = DoorControls(door);
                if (id == ids[kModeList]) {
                    const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, id, CB_GETCURSEL, 0, 0);
                    const int mode =
                        sel < 0 ? 0 : static_cast<int>(::SendDlgItemMessageW(m_hWnd, id, CB_GETITEMDATA, sel, 0));
                    // Choosing the mode already in force does nothing, so it does not enable Save.
                    if (mode != doors_[static_cast<size_t>(door)].mode) {
                        LayoutDoor(door, mode);
                        doors_[static_cast<size_t>(door)].mode = mode;
                        SetSaveEnabled(true);
                    }
                    return 0;
                }
                if (id == ids[kScheduleList]) {
                    // The first schedule entry brings the holiday list and weekly table with it,
                    // so a new choice needs a new layout even though the mode is unchanged.
                    LayoutDoor(door, doors_[static_cast<size_t>(door)].mode);
                    SetSaveEnabled(true);
                    return 0;
                }
            }
            // 1631 and 1633 are the holiday lists of the two doors. They change no rows, so
            // enabling Save is enough.
            if (id == IDC_PROP_TRANSPORT || id == IDC_PROP_WEB_MODE || id == 1631 || id == 1633) SetSaveEnabled(true);
            return 0;
        }
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_PROP_DOOR_TABS && header->code == TCN_SELCHANGE) {
            const int tab = SelectedTab();
            // Switching tabs only changes what is shown. The values of the other door stay in its
            // hidden controls and are still checked and sent on saving.
            LayoutDoor(tab, doors_[static_cast<size_t>(tab)].mode);
            return 0;
        }
    }
    if (message == ZBM_TIMETABLECLICK) {
        // The table sends its own window handle in wParam, by which the door is found.
        OnTimeTableClick(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    if (message == WM_TIMER && wParam == kPickerTimer) {
        // A hidden page does not touch the Save button, which sits in a window outside this page.
        if (IsWindowVisible() && PickersChanged()) SetSaveEnabled(true);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
