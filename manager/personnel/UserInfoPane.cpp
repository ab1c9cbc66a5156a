// Sections: opening and loading / form / saving / other buttons / messages
#include "manager/personnel/UserInfoPane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "common/CLanguage.h"
#include "common/SharedText.h"
#include "manager/personnel/CaptureCardNum.h"
#include "manager/personnel/CardCapture.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/personnel/ValidDateDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/qr/qrencode.h"
#include "platform/shell/shellapi.h"

using personnel::Ask;
using personnel::Public;
using personnel::Text;

namespace {

constexpr int kMaxGroups = 50;
// Twice kMaxGroups, so a reply of 51 to 100 records still fits the buffer and FillGroups can count
// it and turn it down.
constexpr int kGroupBufferRecords = 100;
constexpr int kMaxSchedules = 10;
// Separates the two forms of a validity date. Day numbers end at 99991231 and stay below this
// value, while Unix times from 1973 onwards lie above it.
constexpr uint32_t kUnixDateFloor = 104857600;
constexpr uintmax_t kMaxPhotoBytes = 1048576;
constexpr int kPersonPageToEdit = 15;
constexpr size_t kMaxQrPath = 260;

// Kept outside the pane so that it outlives one dialog: NextNumber falls back on it when the
// server gives no highest number.
uint32_t g_lastAdded = 0;

// The text boxes whose change enables the save button in add mode too.
constexpr int kTrackedBoxes[] = {IDC_UI_USER_ID,   IDC_UI_NAME,   IDC_UI_AUTH_NUM, IDC_UI_ROOM,      IDC_UI_MOBILE,
                                 IDC_UI_TELEPHONE, IDC_UI_REMARK, IDC_UI_PIN,      IDC_UI_PIN_AGAIN, IDC_UI_IMEI};

// The buffer has one place more than the text for the terminator that GetWindowTextW writes; the
// resize afterwards cuts it off again. A control that does not exist reads as empty text.
std::wstring BoxText(HWND dialog, int id) {
    HWND box = ::GetDlgItem(dialog, id);
    if (!box) return {};
    const int n = ::GetWindowTextLengthW(box);
    std::wstring text(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
    ::GetWindowTextW(box, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

// Gives the value stored with the chosen entry, not its position. CB_GETCURSEL returns a negative
// number when nothing is chosen, and that reads as 0.
LPARAM ChoiceValue(HWND dialog, int id) {
    const LRESULT sel = ::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return sel < 0 ? 0 : ::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
}

// Looks for the entry by its stored value. When none matches, the first entry is chosen, so a
// person whose group is no longer in the list shows the entry with value 0 that FillGroups puts on
// top.
void ChooseValue(HWND dialog, int id, LPARAM value) {
    const LRESULT n = ::SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        if (::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
            ::SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    ::SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

void AddChoice(HWND dialog, int id, const std::wstring& text, LPARAM value) {
    const LRESULT i = ::SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The value goes to the position that CB_ADDSTRING reports, since a sorted box may insert the
    // text elsewhere than at the end. A negative result means nothing was added.
    if (i >= 0) ::SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(i), value);
}

uint32_t TodayNumber() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    // Decimal yyyymmdd, so later days compare greater. Year 2099, month 12, day 31 give 20990000 +
    // 1200 + 31 = 20991231.
    return static_cast<uint32_t>(t.wYear * 10000 + t.wMonth * 100 + t.wDay);
}

// A validity date of the record as a day of the picker (00:00:00).
SYSTEMTIME DayOf(uint32_t value, bool unixTime) {
    SYSTEMTIME s{};
    if (unixTime) {
        const time_t t = static_cast<time_t>(value);
        std::tm local{};
        localtime_r(&t, &local);
        // tm_year counts from 1900 and tm_mon from 0, whereas SYSTEMTIME holds the full year and
        // months from 1.
        s.wYear = static_cast<WORD>(local.tm_year + 1900);
        s.wMonth = static_cast<WORD>(local.tm_mon + 1);
        s.wDay = static_cast<WORD>(local.tm_mday);
    } else {
        // Takes the decimal day number apart. 20991231 / 10000 is 2099, the remainder 1231 / 100
        // is 12, and 20991231 % 100 is 31.
        s.wYear = static_cast<WORD>(value / 10000);
        s.wMonth = static_cast<WORD>(value % 10000 / 100);
        s.wDay = static_cast<WORD>(value % 100);
    }
    return s;
}

void SetDay(HWND dialog, int id, const SYSTEMTIME& day) {
    // A record without a date comes here as 0, 0, 0. The picker then keeps the day it shows,
    // because it cannot display such a date.
    if (day.wYear == 0 || day.wMonth == 0 || day.wDay == 0) return;
    ::SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
}

uint32_t DayNumber(HWND dialog, int id) {
    SYSTEMTIME s{};
    // A picker whose date is switched off answers GDT_NONE, and the day is then 0.
    if (::SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&s)) != GDT_VALID) return 0;
    return static_cast<uint32_t>(s.wYear * 10000 + s.wMonth * 100 + s.wDay);
}

std::string AddCardTimeNow() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

}  // namespace

uint32_t LastAddedPersonNumber() { return g_lastAdded; }

// ---- opening and loading ---------------------------------------------------------------------

CUserInfoPane::CUserInfoPane(int mode, PERSONEL_INFO* person, CWnd* parent)
    : CDialog(IDD_USER_INFO, parent), mode_(mode == kAdd || !person ? kAdd : kEdit), person_(person) {}

// The template is translated first, so the two captions set afterwards are not overwritten. They
// are replaced only when the language has a text for them. LoadForm comes last because it needs
// the controls in place.
BOOL CUserInfoPane::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "editor");
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_USER_INFO);
    if (const std::wstring t = Text(633); !t.empty()) SetDlgItemTextW(m_hWnd, IDC_UI_READ_CARD, t.c_str());
    if (mode_ == kEdit) {
        if (const std::wstring t = Text(578); !t.empty()) SetDlgItemTextW(m_hWnd, IDC_UI_SAVE, t.c_str());
    } else {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_UI_PREVIOUS), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_UI_NEXT), SW_HIDE);
    }
    LoadForm();
    return TRUE;
}

// Clears the lists before filling them, so a second call makes no duplicates. The stored values
// are what the record holds, not positions: the third card type is 255, and ChooseValue and
// ChoiceValue work on that number.
void CUserInfoPane::FillChoices() {
    ::SendDlgItemMessageW(m_hWnd, IDC_UI_GENDER, CB_RESETCONTENT, 0, 0);
    AddChoice(m_hWnd, IDC_UI_GENDER, Public(100034), 0);
    AddChoice(m_hWnd, IDC_UI_GENDER, Public(100035), 1);
    AddChoice(m_hWnd, IDC_UI_GENDER, Public(100084), 2);
    ::SendDlgItemMessageW(m_hWnd, IDC_UI_CARD_TYPE, CB_RESETCONTENT, 0, 0);
    AddChoice(m_hWnd, IDC_UI_CARD_TYPE, Text(396), 0);
    AddChoice(m_hWnd, IDC_UI_CARD_TYPE, Text(395), 1);
    AddChoice(m_hWnd, IDC_UI_CARD_TYPE, Public(100083), 255);
    SetDay(m_hWnd, IDC_UI_VALID_TO, DayOf(20991231, false));
}

void CUserInfoPane::LoadForm() {
    // SetDlgItemTextW raises EN_CHANGE during the call. While loading_ is set, WindowProc does not
    // take such changes for edits by the operator and leaves the save button alone.
    loading_ = true;
    FillChoices();
    if (mode_ == kAdd) {
        ShowNumber(NextNumber());
        NewUserId();
        ::CheckDlgButton(m_hWnd, IDC_UI_DOOR1, BST_CHECKED);
        ::CheckDlgButton(m_hWnd, IDC_UI_DOOR2, BST_CHECKED);
        ::CheckDlgButton(m_hWnd, IDC_UI_ENABLED, BST_CHECKED);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UI_NEW), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UI_DELETE), FALSE);
        ChooseValue(m_hWnd, IDC_UI_GENDER, 2);
        ChooseValue(m_hWnd, IDC_UI_CARD_TYPE, 0);
        FillGroups(0);
        FillSchedules(0);
        // No person was loaded, so the type that OnMakeQrCode uses is set to the one chosen in the
        // box just above.
        loadedCardType_ = 0;
    } else if (person_) {
        LoadPerson(*person_);
    }
    loading_ = false;
}

void CUserInfoPane::LoadPerson(const PERSONEL_INFO& p) {
    // Set here as well as in LoadForm, because MoveToRow calls this method directly when the
    // operator steps through the list.
    loading_ = true;
    // Without this, a picture chosen for the person shown before would be uploaded under the
    // number of this one at the next save.
    ForgetPhoto();
    ShowNumber(p.id);
    SetDlgItemTextW(m_hWnd, IDC_UI_NAME, p.name.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_USER_ID, p.user_id.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_AUTH_NUM, p.auth_num.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_MOBILE, p.mobile_phone.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_REMARK, p.remark.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_PIN, p.card_passwd.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_PIN_AGAIN, p.card_passwd.c_str());
    // Has to be set by hand, since the EN_CHANGE of the next line is ignored while loading.
    // Otherwise the first wrong character typed would bring back the card number of the person
    // shown before.
    cardText_ = p.card_num;
    SetDlgItemTextW(m_hWnd, IDC_UI_CARD_NUM, p.card_num.c_str());
    // CardIsFree compares with this and does not ask the server about a card number that was left
    // unchanged.
    loadedCard_ = p.card_num;
    loadedCardType_ = p.card_type;
    ::CheckDlgButton(m_hWnd, IDC_UI_ENABLED, p.card_enable ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(m_hWnd, IDC_UI_IMEI, p.CardToDevice.c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_TELEPHONE, HexAddressToText(p.sip_num).c_str());
    SetDlgItemTextW(m_hWnd, IDC_UI_ROOM, std::to_wstring(p.virtual_num).c_str());
    if (!p.card_num.empty()) {
        // Both dates must reach the floor to be read as Unix times. 20200101 and 20991231 are
        // below it and are taken as day numbers.
        const bool unixTimes = p.card_start_valid_date >= kUnixDateFloor && p.card_end_valid_date >= kUnixDateFloor;
        SetDay(m_hWnd, IDC_UI_VALID_FROM, DayOf(p.card_start_valid_date, unixTimes));
        SetDay(m_hWnd, IDC_UI_VALID_TO, DayOf(p.card_end_valid_date, unixTimes));
    } else {
        SetDay(m_hWnd, IDC_UI_VALID_TO, DayOf(20991231, false));
    }
    ChooseValue(m_hWnd, IDC_UI_CARD_TYPE, p.card_type);
    ChooseValue(m_hWnd, IDC_UI_GENDER, p.gender);
    bool door1 = false, door2 = false;
    DoorTicks(p.right_of_door, door1, door2);
    ::CheckDlgButton(m_hWnd, IDC_UI_DOOR1, door1 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_UI_DOOR2, door2 ? BST_CHECKED : BST_UNCHECKED);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_UI_NEW), SW_HIDE);
    // The form now equals the stored record. The button comes back with the first change that
    // WindowProc sees once loading_ is off.
    EnableSave(false);
    FillGroups(p.group_id);
    FillSchedules(p.sch_id);
    loading_ = false;
}

void CUserInfoPane::FillGroups(uint32_t chosen) {
    ::SendDlgItemMessageW(m_hWnd, IDC_UI_GROUP, CB_RESETCONTENT, 0, 0);
    if (!g_pEntranceGuardServer) return;
    std::vector<PERSON_GROUP_UNIT> groups(kGroupBufferRecords);
    int length = 0;
    const int r = g_pEntranceGuardServer->GetPersonGroup(reinterpret_cast<char*>(groups.data()), &length);
    if (r < 0) return ReportServerError(r);
    // The server reports bytes, not records. The division drops an incomplete record at the end,
    // and a negative length counts as none.
    const int count = std::max(0, length / static_cast<int>(sizeof(PERSON_GROUP_UNIT)));
    if (count > kMaxGroups) return;
    AddChoice(m_hWnd, IDC_UI_GROUP, Text(662), 0);
    for (int i = 0; i < count; ++i) {
        // strnlen stops at the end of the field, because a name that fills it completely has no
        // terminator.
        std::wstring name =
            kdx::Utf8ToWide(std::string(groups[i].name, strnlen(groups[i].name, sizeof groups[i].name)));
        // An overlong name is shown blank, but its entry stays in the list, so the group can still
        // be selected by its id.
        if (name.size() > 63) name.clear();
        AddChoice(m_hWnd, IDC_UI_GROUP, name, static_cast<LPARAM>(groups[i].id));
    }
    ChooseValue(m_hWnd, IDC_UI_GROUP, static_cast<LPARAM>(chosen));
}

// Works like FillGroups with two differences: the box is emptied only after the server has
// answered, so an error keeps the entries it had, and surplus records are cut off instead of the
// whole list being turned down.
void CUserInfoPane::FillSchedules(uint8_t chosen) {
    if (!g_pEntranceGuardServer) return;
    std::vector<VALID_CARD_SCHEDULE_UNIT> schedules(kMaxSchedules);
    int length = 0;
    const int r = g_pEntranceGuardServer->GetValidCardSchedule(reinterpret_cast<char*>(schedules.data()), &length);
    if (r < 0) return ReportServerError(r);
    ::SendDlgItemMessageW(m_hWnd, IDC_UI_SCHEDULE, CB_RESETCONTENT, 0, 0);
    AddChoice(m_hWnd, IDC_UI_SCHEDULE, Text(662), 0);
    // Keeps the loop inside the buffer of kMaxSchedules records. A length worth 12 records still
    // gives min(10, 12) = 10.
    const int count = std::min(kMaxSchedules, std::max(0, length / static_cast<int>(sizeof(VALID_CARD_SCHEDULE_UNIT))));
    for (int i = 0; i < count; ++i) {
        const VALID_CARD_SCHEDULE_UNIT& s = schedules[static_cast<size_t>(i)];
        std::wstring name = kdx::Utf8ToWide(std::string(s.name, strnlen(s.name, sizeof s.name)));
        if (name.size() > 63) name.clear();
        AddChoice(m_hWnd, IDC_UI_SCHEDULE, name, static_cast<LPARAM>(s.id));
    }
    ChooseValue(m_hWnd, IDC_UI_SCHEDULE, chosen);
}

// One above the highest number the server knows: 41 gives 42. If the call fails, the last number
// added in this program run counts instead, so after adding 42 the form shows 43. With no server
// object the fallback is used without an error message.
uint32_t CUserInfoPane::NextNumber() {
    int highest = 0;
    const int r = g_pEntranceGuardServer ? g_pEntranceGuardServer->GetMaxPersonNum(&highest) : -1;
    if (r < 0) {
        if (g_pEntranceGuardServer) ReportServerError(r);
        return g_lastAdded + 1;
    }
    return static_cast<uint32_t>(highest) + 1;
}

void CUserInfoPane::ShowNumber(uint32_t number) {
    wchar_t text[16];
    // Pads to eight digits, so 42 becomes "00000042". The readers of this box pass base 10 to
    // wcstoul, so the leading zeros do not turn the number into an octal one.
    std::swprintf(text, 16, L"%08u", number);
    SetDlgItemTextW(m_hWnd, IDC_UI_NUMBER, text);
}

void CUserInfoPane::NewUserId() {
    // Ten characters and a terminator; the array starts zeroed, so the text ends properly after
    // the tenth.
    char id[11] = {};
    RandomAlnum10(id);
    SetDlgItemTextW(m_hWnd, IDC_UI_USER_ID, kdx::Utf8ToWide(id).c_str());
}

void CUserInfoPane::EnableSave(bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UI_SAVE), on ? TRUE : FALSE); }

// ---- form ----------------------------------------------------------------------------------------

PersonForm CUserInfoPane::ReadForm() const {
    // Collects the controls as they stand, without judging them; the checks follow in OnSave. The
    // result is a copy, so later changes to the boxes do not touch it.
    PersonForm f;
    f.number = BoxText(m_hWnd, IDC_UI_NUMBER);
    f.userId = BoxText(m_hWnd, IDC_UI_USER_ID);
    f.name = BoxText(m_hWnd, IDC_UI_NAME);
    f.gender = static_cast<uint8_t>(ChoiceValue(m_hWnd, IDC_UI_GENDER));
    f.authNum = BoxText(m_hWnd, IDC_UI_AUTH_NUM);
    f.room = BoxText(m_hWnd, IDC_UI_ROOM);
    f.mobile = BoxText(m_hWnd, IDC_UI_MOBILE);
    f.telephone = BoxText(m_hWnd, IDC_UI_TELEPHONE);
    f.schId = static_cast<uint8_t>(ChoiceValue(m_hWnd, IDC_UI_SCHEDULE));
    f.groupId = static_cast<uint32_t>(ChoiceValue(m_hWnd, IDC_UI_GROUP));
    f.remark = BoxText(m_hWnd, IDC_UI_REMARK);
    f.cardNum = BoxText(m_hWnd, IDC_UI_CARD_NUM);
    f.cardType = static_cast<uint8_t>(ChoiceValue(m_hWnd, IDC_UI_CARD_TYPE));
    f.cardEnable = ::IsDlgButtonChecked(m_hWnd, IDC_UI_ENABLED) == BST_CHECKED;
    f.validFrom = DayNumber(m_hWnd, IDC_UI_VALID_FROM);
    f.validTo = DayNumber(m_hWnd, IDC_UI_VALID_TO);
    f.pin = BoxText(m_hWnd, IDC_UI_PIN);
    f.pinAgain = BoxText(m_hWnd, IDC_UI_PIN_AGAIN);
    f.imei = BoxText(m_hWnd, IDC_UI_IMEI);
    f.door1 = ::IsDlgButtonChecked(m_hWnd, IDC_UI_DOOR1) == BST_CHECKED;
    f.door2 = ::IsDlgButtonChecked(m_hWnd, IDC_UI_DOOR2) == BST_CHECKED;
    return f;
}

// ---- saving ---------------------------------------------------------------------------------------

void CUserInfoPane::OnSave() {
    // The checks run from cheap to costly: first the form alone, then the questions to the server
    // about user id, card and room. Each refusal ends the save before anything is sent. A problem
    // with the number ends it without a message, as CheckMessage has no text for it.
    const PersonForm form = ReadForm();
    const FormProblem problem = CheckPersonForm(form);
    if (!problem.ok()) {
        if (problem.check != FormProblem::kNumber) Refuse(CheckMessage(problem), problem.control);
        return;
    }
    const std::string userId = kdx::WideToUtf8(form.userId);
    if (!UserIdCharactersAllowed(userId)) return Refuse(Public(100096), IDC_UI_USER_ID);
    // Asked for new persons only. A person being edited already owns the user id, so the server
    // would report it as used.
    if (mode_ == kAdd && g_pEntranceGuardServer && g_pEntranceGuardServer->IsUserIdUsed(userId.c_str()))
        return Refuse(Public(100095), IDC_UI_USER_ID);
    if (!CardIsFree(form) || !RoomPinIsFree(form)) return;

    // Time and day are taken once and go into both the payload and the kept record. Reading the
    // clock twice could give the two different values.
    const std::string addCardTime = mode_ == kAdd ? AddCardTimeNow() : std::string();
    const uint32_t today = TodayNumber();
    const std::string payload = SetPersonPayload(form, mode_ == kAdd, addCardTime, today);
    if (g_pEntranceGuardServer) {
        if (const int r = personnel::Send(36, payload); r < 0) return ReportServerError(r);
    }
    const auto number = static_cast<uint32_t>(std::wcstoul(form.number.c_str(), nullptr, 10));
    // Built from the copy of the form, because in add mode OnNewPerson empties the boxes before
    // KeepSaved runs.
    const PERSONEL_UNIT record = SavedPersonRecord(form, addCardTime, today);
    if (!UploadPhoto(number)) {
        // The person is on the server; the picture is still marked, so the
        // next save tries it again.
        KeepSaved(record);
        return;
    }
    if (mode_ == kAdd) {
        g_lastAdded = number;
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UI_NEW), TRUE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UI_DELETE), TRUE);
        personnel::Tell(m_hWnd, 403);
    }
    // Must stand before OnNewPerson, which switches the button on again for the next person. After
    // an edit it stays off until something changes.
    EnableSave(false);
    if (mode_ == kAdd) OnNewPerson();
    KeepSaved(record);
    loadedCard_ = form.cardNum;
}

bool CUserInfoPane::CardIsFree(const PersonForm& form) {
    if (!g_pEntranceGuardServer || form.cardNum.empty() || form.cardNum == loadedCard_) return true;
    const std::string card = kdx::ToNarrow(form.cardNum);
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(4, card.c_str(), &found, 1);
    const auto number = static_cast<uint32_t>(std::wcstoul(form.number.c_str(), nullptr, 10));
    // A hit counts as a conflict only if it belongs to another person and its card number also
    // compares equal, so the answer to the query alone does not refuse the save.
    if (!found.empty() && found.front()->ID != number &&
        EqualIgnoringLeadingZeros(found.front()->CardNum, card.c_str())) {
        Refuse(Text(404), IDC_UI_CARD_NUM);
        return false;
    }
    return true;
}

// Refuses a room number and PIN that another person already has together. Persons may share a room
// as long as their PINs differ: room 101 with 1234 and room 101 with 5678 can both be saved.
bool CUserInfoPane::RoomPinIsFree(const PersonForm& form) {
    if (!g_pEntranceGuardServer) return true;
    const uint64_t room = std::wcstoull(form.room.c_str(), nullptr, 10);
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(3, std::to_string(room).c_str(), &found, 1);
    const auto number = static_cast<uint32_t>(std::wcstoul(form.number.c_str(), nullptr, 10));
    const std::string card = kdx::ToNarrow(form.cardNum);
    const std::string pin = kdx::ToNarrow(form.pin);
    for (const auto& p : found) {
        // Passes over the person being saved, records with the same card number, and hits whose
        // room is not exactly the one asked for.
        if (p->ID == number || EqualIgnoringLeadingZeros(p->CardNum, card.c_str()) || p->RoomNum != room) continue;
        if (std::string(p->CardPassword, strnlen(p->CardPassword, sizeof p->CardPassword)) == pin) {
            Refuse(Text(677), IDC_UI_ROOM);
            return false;
        }
    }
    return true;
}

bool CUserInfoPane::UploadPhoto(uint32_t number) {
    // Nothing to upload counts as success, so the save carries on. The mark is removed only after
    // the server has accepted the picture.
    if (!photoChanged_ || !g_pEntranceGuardServer) return true;
    const std::wstring path = kdx::Utf8ToWide(kdx::MapPath(photoPath_));
    if (const int r = g_pEntranceGuardServer->UploadHeadPortrait(static_cast<int>(number), path.c_str()); r < 0) {
        ReportServerError(r);
        return false;
    }
    photoChanged_ = false;
    return true;
}

// Holds one record per person number, so a person saved twice is offered once, with the latest
// data. OnSave also calls it when only the picture failed, since the person data has been sent by
// then.
void CUserInfoPane::KeepSaved(const PERSONEL_UNIT& record) {
    auto same = std::find_if(saved_.begin(), saved_.end(), [&](const PERSONEL_UNIT& r) { return r.ID == record.ID; });
    if (same != saved_.end())
        *same = record;
    else
        saved_.push_back(record);
    m_saved = true;
}

void CUserInfoPane::OfferSync() {
    if (saved_.empty()) return;
    if (Ask(m_hWnd, Text(583), MB_OKCANCEL) != IDOK) return;
    // Sized in advance because the queue stores addresses of its elements; a vector that grew in
    // the loop would move them and leave dangling pointers. Both vectors live until the modal
    // dialog, which does not own the persons, has returned.
    std::vector<PERSONEL_INFO> persons(saved_.size());
    std::vector<PERSONEL_INFO*> queue;
    for (size_t i = 0; i < saved_.size(); ++i) {
        UnitToPersonInfo(&saved_[i], &persons[i]);
        queue.push_back(&persons[i]);
    }
    RunSyncDataDialog(GetParent(), queue, false, false, false);
}

// ---- other buttons ---------------------------------------------------------------------------------

void CUserInfoPane::OnNewPerson() {
    // Keeps the emptied boxes from counting as edits. The choice lists, ticks and validity dates
    // are not reset, so a series of similar persons can be entered with them.
    loading_ = true;
    EnableSave(true);
    ShowNumber(NextNumber());
    for (int id : {IDC_UI_ROOM, IDC_UI_AUTH_NUM, IDC_UI_MOBILE, IDC_UI_TELEPHONE, IDC_UI_REMARK, IDC_UI_NAME,
                   IDC_UI_PIN, IDC_UI_PIN_AGAIN, IDC_UI_CARD_NUM})
        SetDlgItemTextW(m_hWnd, id, L"");
    // With loading_ set, the emptied card box does not update this copy by itself, and a wrong
    // character would bring back the previous card number.
    cardText_.clear();
    ForgetPhoto();
    NewUserId();
    // From here on OnSave treats the form as a new person: it checks the user id for use and sends
    // an add time.
    mode_ = kAdd;
    loading_ = false;
}

void CUserInfoPane::OnDelete() {
    if (Ask(m_hWnd, Public(100041), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
    const unsigned long number = std::wcstoul(BoxText(m_hWnd, IDC_UI_NUMBER).c_str(), nullptr, 10);
    // The opener learns of the deletion through m_deleted, which is set only if the server call
    // did not fail. The dialog ends with IDCANCEL in both cases.
    if (personnel::Send(31, "{\"uuid_list\":\"" + std::to_string(number) + "\"}") >= 0) {
        m_deleted = true;
        // A person saved and then deleted here is not offered to the stations afterwards.
        std::erase_if(saved_, [&](const PERSONEL_UNIT& r) { return r.ID == number; });
    }
    EndDialog(IDCANCEL);
}

void CUserInfoPane::OnReadCard() {
    const PersonForm form = ReadForm();
    CCaptureCardNum capture(this);
    capture.DoModal();
    // Leaving the capture without a card keeps the number that is in the box.
    if (capture.m_captured.empty()) return;
    // Happens outside loading_, so the EN_CHANGE it raises passes through WindowProc like typed
    // text: the digits are checked and cardText_ follows.
    SetDlgItemTextW(m_hWnd, IDC_UI_CARD_NUM, StoredCardNumber(capture.m_captured, form.cardType).c_str());
}

void CUserInfoPane::MoveToRow(int row) {
    if (!list_) return;
    // A row without a person changes nothing, not even the remembered row. Otherwise row, person_
    // and the form move together, so that Previous and Next continue from the person shown.
    PERSONEL_INFO* p = list_->PersonAt(row);
    if (!p) return;
    list_->m_rememberedRow = row;
    person_ = p;
    LoadPerson(*p);
}

void CUserInfoPane::OnPrevious() {
    // Row 0 has no predecessor, and a negative row means none is remembered; the test stops both.
    if (list_ && list_->m_rememberedRow >= 1) MoveToRow(list_->m_rememberedRow - 1);
}

void CUserInfoPane::OnNext() {
    if (!list_ || list_->m_rememberedRow < 0) return;
    // With 5 rows the last index is 4, and 4 + 1 < 5 fails, so the last person stays.
    if (list_->m_rememberedRow + 1 < list_->GetListCtrl().GetItemCount()) MoveToRow(list_->m_rememberedRow + 1);
}

void CUserInfoPane::OnClearCard() {
    SetDlgItemTextW(m_hWnd, IDC_UI_CARD_NUM, L"");
    SetDlgItemTextW(m_hWnd, IDC_UI_PIN_AGAIN, L"");
    ::CheckDlgButton(m_hWnd, IDC_UI_ENABLED, BST_UNCHECKED);
    // CheckDlgButton sends no BN_CLICKED, so removing the tick would not enable the button by
    // itself.
    EnableSave(true);
}

void CUserInfoPane::OnChoosePhoto() {
    CFileDialog open(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_NOCHANGEDIR, L"(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png|",
                     this);
    if (open.DoModal() != IDOK) return;
    const std::wstring path = open.GetPathName().GetString();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(kdx::MapPath(path), error);
    // A file of exactly 1048576 bytes is still accepted. One whose size cannot be read gets the
    // same message as one that is too large.
    if (error || size > kMaxPhotoBytes) return personnel::Tell(m_hWnd, 398);
    // Choosing a picture marks it: the next successful save uploads it.
    photoPath_ = path;
    photoChanged_ = true;
    // In add mode a picture alone does not enable the button; there the changes in the form do.
    if (mode_ == kEdit) EnableSave(true);
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_UI_PHOTO), nullptr, TRUE);
}

void CUserInfoPane::ForgetPhoto() {
    photoPath_.clear();
    photoChanged_ = false;
}

void CUserInfoPane::OnMakeQrCode() {
    const PersonForm form = ReadForm();
    const std::wstring card = form.cardNum.empty() ? std::wstring(L"0000000000") : form.cardNum;
    const std::string payload = QrPayload(card, loadedCardType_);
    CValidDateDlg date(this);
    if (date.DoModal() != IDOK) return;
    const std::wstring file = QrFilePath(GetModuleDirectory(), form.name, card);
    // Each step that fails ends the method without a message. m_lastQrFile changes only after the
    // picture has been written, so it keeps naming the last file that was really made.
    if (!CreateDirectoryForPathW(file.c_str())) return;
    const std::string ansiPath = kdx::ToNarrow(file);
    // Measured after the conversion, because one wide character can take several bytes. With the
    // terminator the path must fit 260 bytes, so 259 is the longest allowed.
    if (ansiPath.size() >= kMaxQrPath) return;
    if (!QRencode_Write(payload.c_str(), date.m_validEndTime, ansiPath.c_str())) return;
    m_lastQrFile = file;
    const std::wstring folder = GetModuleDirectory() + L"qrcode";
    ::ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CUserInfoPane::OnEditGroups() {
    // Posted, not sent: the button's handler returns before the main window deals with the
    // request.
    if (HWND frame = g_hMainFrameWnd.load())
        ::PostMessageW(frame, WM_SHOW_PANE, kPersonPageToEdit, reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- messages ---------------------------------------------------------------------------------------

std::wstring CUserInfoPane::LabelText(int id) const { return BoxText(m_hWnd, id); }

std::wstring CUserInfoPane::CheckMessage(const FormProblem& problem) const {
    // Builds two lines, the field's own text and then the limit. The numbers given here only
    // inform the operator; the checking is done in CheckPersonForm, so a limit changed there has
    // to be changed here too.
    auto limit = [](uint32_t first, int n) { return Text(first) + L"\r\n" + Text(416) + std::to_wstring(n); };
    switch (problem.check) {
    case FormProblem::kName: return limit(415, 64);
    case FormProblem::kAuthNum: return limit(419, 19);
    case FormProblem::kMobile: return limit(420, 15);
    case FormProblem::kSipChars: return Text(540);
    case FormProblem::kSipLength: return limit(421, 512);
    case FormProblem::kAddress: return Text(674);
    case FormProblem::kPort: return Text(675);
    case FormProblem::kRoom: return CLanguage::instance()->RangeText(Text(374), 1, 999999999);
    case FormProblem::kRemark: return LabelText(IDC_UI_REMARK_LABEL) + L":" + Text(416) + L"127";
    case FormProblem::kValidity: return LabelText(IDC_UI_VALID_TO_LABEL) + L":" + Public(100040);
    case FormProblem::kPinLength: return LabelText(IDC_UI_PIN_LABEL) + L":" + Public(100040);
    case FormProblem::kPinDigits: return Text(465);
    case FormProblem::kPinAgain: return Public(100032) + L":" + LabelText(IDC_UI_PIN_AGAIN_LABEL);
    case FormProblem::kCardEmpty: return Text(429);
    case FormProblem::kCardNotHex: return Text(588);
    case FormProblem::kCardTooLong: return Text(373) + L":" + Text(416) + L"23";
    default: return {};
    }
}

void CUserInfoPane::Refuse(const std::wstring& text, int control) {
    // Control 0 means that no box is to blame, and only the message appears. Otherwise the tip
    // stays beside the box while the message is open, because Ask returns only once it has been
    // answered.
    CWnd* box = control ? GetDlgItem(control) : nullptr;
    if (box) tip_.ShowTip(TRUE, this, box);
    Ask(m_hWnd, text, MB_OK | MB_ICONWARNING);
    if (box) tip_.ShowTip(FALSE, this, box);
}

BOOL CUserInfoPane::PreTranslateMessage(MSG* msg) {
    // Enter is never a dialog key here: it neither saves nor closes.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CUserInfoPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Undoes the DialogOpened call of OnInitDialog. The message then goes on to the base class.
    if (message == WM_DESTROY) personnel::DialogClosed(this);
    if (message == WM_NOTIFY && !loading_) {
        // A changed date only enables the save button here; the notification is still passed to
        // the base class below.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == DTN_DATETIMECHANGE) EnableSave(true);
    }
    if (message != WM_COMMAND) return CDialog::WindowProc(message, wParam, lParam);
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_CHANGE && !loading_) {
        if (id == IDC_UI_CARD_NUM) {
            // A character that is not a hexadecimal digit is undone at once.
            const std::wstring text = BoxText(m_hWnd, IDC_UI_CARD_NUM);
            // all_of is true for an empty text, so the box can be cleared.
            const bool hex = std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
            if (!hex) {
                // SetDlgItemTextW raises EN_CHANGE again before it returns, and the flag stops
                // that inner call from being handled here. If "12AB" becomes "12ABG", the box goes
                // back to "12AB".
                loading_ = true;
                SetDlgItemTextW(m_hWnd, IDC_UI_CARD_NUM, cardText_.c_str());
                loading_ = false;
            } else {
                cardText_ = text;
            }
        }
        const bool tracked =
            std::find(std::begin(kTrackedBoxes), std::end(kTrackedBoxes), id) != std::end(kTrackedBoxes);
        // While editing, a change in any text box enables the button; while adding, only the boxes
        // in kTrackedBoxes do, and the card number is not among them.
        if (tracked || mode_ == kEdit) EnableSave(true);
        return 0;
    }
    // Windows sends this only when the operator chooses an entry, not for CB_SETCURSEL, so
    // ChooseValue does not lead here.
    if (code == CBN_SELCHANGE && !loading_) {
        EnableSave(true);
        return 0;
    }
    if (code != BN_CLICKED) return CDialog::WindowProc(message, wParam, lParam);
    switch (id) {
    case IDC_UI_SAVE: OnSave(); return 0;
    case IDC_UI_NEW: OnNewPerson(); return 0;
    case IDC_UI_DELETE: OnDelete(); return 0;
    case IDC_UI_PREVIOUS: OnPrevious(); return 0;
    case IDC_UI_NEXT: OnNext(); return 0;
    case IDC_UI_READ_CARD: OnReadCard(); return 0;
    case IDC_UI_CLEAR_CARD: OnClearCard(); return 0;
    case IDC_UI_PHOTO_CHANGE: OnChoosePhoto(); return 0;
    case IDC_UI_QR_CODE: OnMakeQrCode(); return 0;
    case IDC_UI_EDIT_GROUPS: OnEditGroups(); return 0;
    case IDC_UI_ENABLED:
    case IDC_UI_DOOR1:
    case IDC_UI_DOOR2:
        if (!loading_) EnableSave(true);
        return 0;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
