/*
 * Shows the devices' log records for a chosen device, type, room and time span, and saves the
 * listed rows as CSV. OnQuery is the centre: it reads the controls, gets the raw log and the
 * persons from m_fetch or FetchFromServer, has BuildDeviceLogRows filter them and fills the list.
 * Changing the device or the type leads back to it, as does Refresh through a posted button click.
 * The export reads the list's cells and not the fetched data. Each row owns a heap object through
 * its item data, so the list has to be emptied while its window still exists.
 */
#include "manager/deviceadmin/config/DeviceLogManagerDlg.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/DeviceLogRows.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ImageBtn.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "manager/controls/ListCtrlEx.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commctrl.h"

namespace {

constexpr int kPullDeviceLogs = 29;

struct Column {
    uint32_t title;
    const wchar_t* fallback;
    int width;
    int sort;
};
// Entries 4 to 6 are the person columns, which OnTypeChanged takes out and puts back by index. The
// last entry has no title of its own, since ColumnTitle composes it.
constexpr Column kColumns[] = {
    {140, L"编号", 50, 1},  {294, L"设备名", 200, 3}, {171, L"时间", 200, 7}, {178, L"操作类型", 250, 3},
    {377, L"姓名", 120, 3}, {374, L"房号", 100, 1},   {0, nullptr, 200, 3},
};

// Column 6 is handled before the table lookup because its entry has a null fallback. With the
// fallback texts its title reads "(账号)电话".
std::wstring ColumnTitle(int i) {
    if (i == 6) {
        return props::FillText(props::ClientText(790, L"(%s)%s"), props::ClientText(683, L"账号"),
                               props::ClientText(380, L"电话"));
    }
    return props::ClientText(kColumns[i].title, kColumns[i].fallback);
}

SYSTEMTIME PickerTime(HWND dlg, int id) {
    SYSTEMTIME t{};
    ::SendMessageW(::GetDlgItem(dlg, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
    return t;
}
void SetPicker(HWND dlg, int id, const SYSTEMTIME& t) {
    ::SendMessageW(::GetDlgItem(dlg, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
}
// Packs a date into one decimal number whose order is the calendar's: 7 March 2024 gives 20240307.
// Hms does the same for a time, so 08:05:09 gives 80509.
uint32_t Ymd(const SYSTEMTIME& t) { return t.wYear * 10000u + t.wMonth * 100u + t.wDay; }
uint32_t Hms(const SYSTEMTIME& t) { return t.wHour * 10000u + t.wMinute * 100u + t.wSecond; }

// Supplies built-in texts for the ids listed here; another id falls back to an empty text. OnQuery
// hands it to the row builder as one of its two text sources.
std::wstring ProgramTextFor(uint32_t id) {
    switch (id) {
    case 529: return props::ClientText(id, L"私有");
    case 530: return props::ClientText(id, L"公共");
    case 536: return props::ClientText(id, L"呼入失败");
    case 537: return props::ClientText(id, L"呼出失败");
    case 575: return props::ClientText(id, L"门铃呼叫");
    case 630: return props::ClientText(id, L"临时");
    case 635: return props::ClientText(id, L"远程");
    case 676: return props::ClientText(id, L"韦根");
    case 695: return props::ClientText(id, L"门");
    case 700: return props::ClientText(id, L"未经授权的开门尝试");
    default: return props::ClientText(id, L"");
    }
}

}  // namespace

CDeviceLogManagerDlg::CDeviceLogManagerDlg(CWnd* parent) : InsideDialog(IDD_DEVICE_LOG, parent) {}
CDeviceLogManagerDlg::~CDeviceLogManagerDlg() {
    // The handle test skips this when the list's window has already gone, in which case WM_DESTROY
    // has emptied the list.
    if (list_ && list_->GetSafeHwnd()) list_->DeleteAllItemsEx();
    delete list_;
    delete queryButton_;
    delete exportButton_;
}

BOOL CDeviceLogManagerDlg::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_DEVICE_LOG);

    list_ = new CListCtrlEx;
    list_->SubclassDlgItem(IDC_DEVLOG_LIST, this);
    list_->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < 7; ++i)
        list_->InsertColumn(i, ColumnTitle(i).c_str(), kColumns[i].width, kColumns[i].sort, LVCFMT_CENTER);

    HWND types = ::GetDlgItem(m_hWnd, IDC_DEVLOG_TYPE);
    // The code is attached at the index CB_ADDSTRING returns, which stays right even if the box
    // sorts its entries.
    const auto addType = [&](const std::wstring& text, uint32_t code) {
        const LRESULT at = ::SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageW(types, CB_SETITEMDATA, static_cast<WPARAM>(at), code);
    };
    // Code 0 is also what OnQuery uses when no type is selected.
    addType(props::ClientText(177, L"所有"), 0);
    for (uint32_t code : kDeviceLogTypeBoxCodes) addType(props::PublicText(DeviceLogTypeNameId(code)), code);
    ::SendMessageW(types, CB_SETDROPPEDWIDTH, 400, 0);
    ::SendMessageW(types, CB_SETCURSEL, 0, 0);

    queryButton_ = new CImageBtn;
    queryButton_->SubclassDlgItem(IDC_DEVLOG_QUERY, this);
    exportButton_ = new CImageBtn;
    exportButton_->SubclassDlgItem(IDC_DEVLOG_EXPORT, this);
    for (auto [button, image] : {std::pair{queryButton_, 123}, std::pair{exportButton_, 121}}) {
        button->m_backColor = RGB(255, 255, 255);
        const std::wstring path = GetSkinImagePath(image);
        if (!path.empty()) button->SetImage(path.c_str());
    }
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DEVLOG_DEVICE), SW_SHOW);
    list_->DeleteAllItemsEx();
    exportButton_->ShowWindow(SW_SHOW);
    FillDeviceCombo();

    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    SetPicker(m_hWnd, IDC_DEVLOG_START_DATE, now);
    SetPicker(m_hWnd, IDC_DEVLOG_END_DATE, now);
    // A time picker takes a full SYSTEMTIME, so some valid date has to go with the time. OnQuery
    // reads only the hours, minutes and seconds of these two pickers. The defaults, 0 and 235959
    // in Hms form, span the whole day.
    SYSTEMTIME day{};
    day.wYear = 1899;
    day.wMonth = 12;
    day.wDay = 30;
    SetPicker(m_hWnd, IDC_DEVLOG_START_TIME, day);
    day.wHour = 23;
    day.wMinute = 59;
    day.wSecond = 59;
    SetPicker(m_hWnd, IDC_DEVLOG_END_TIME, day);
    Layout();
    return TRUE;
}

void CDeviceLogManagerDlg::Refresh() {
    ::SendDlgItemMessageW(m_hWnd, IDC_DEVLOG_DEVICE, CB_RESETCONTENT, 0, 0);
    FillDeviceCombo();
    // A WM_COMMAND with a zero high word reads as BN_CLICKED, so this acts as a press of the query
    // button. Being posted, it runs after Refresh has returned.
    PostMessage(WM_COMMAND, IDC_DEVLOG_QUERY);
}

// Rebuilds the box from the device map and selects the remembered device again by its name. If
// that name is no longer in the map, the selection falls back to the first entry, "all". Setting
// the selection from code sends no CBN_SELCHANGE, so filling the box starts no query.
void CDeviceLogManagerDlg::FillDeviceCombo() {
    HWND box = ::GetDlgItem(m_hWnd, IDC_DEVLOG_DEVICE);
    ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
    const std::wstring all = props::ClientText(177, L"所有");
    ::SendMessageW(box, CB_SETITEMDATA, ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(all.c_str())), 0);
    int chosen = 0;
    {
        // The lock is held for the whole walk, since the loop follows the map's device pointers.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        for (const auto& [id, device] : TheDeviceMap()) {
            // Empty map slots and devices whose type has 9 in its low byte are not offered.
            if (!device || (device->GetType() & 0xff) == 9) continue;
            const LRESULT at =
                ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(device->GetName().c_str()));
            ::SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), device->GetID());
            if (!rememberedDevice_.empty() && device->GetName() == rememberedDevice_) chosen = static_cast<int>(at);
        }
    }
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    // Forgetting the last id makes the next pick of a real device query again, even if it is the
    // same one as before.
    lastDeviceId_ = 0;
}

// Runs synchronously on the page's thread. The date and time checks come before anything is
// disabled or cleared, so a refused span leaves the old rows listed and the button usable.
void CDeviceLogManagerDlg::OnQuery() {
    if (!list_) return;
    const SYSTEMTIME startDate = PickerTime(m_hWnd, IDC_DEVLOG_START_DATE);
    const SYSTEMTIME endDate = PickerTime(m_hWnd, IDC_DEVLOG_END_DATE);
    const SYSTEMTIME startTime = PickerTime(m_hWnd, IDC_DEVLOG_START_TIME);
    const SYSTEMTIME endTime = PickerTime(m_hWnd, IDC_DEVLOG_END_TIME);
    if (Ymd(startDate) > Ymd(endDate)) {
        props::Tell(m_hWnd, props::ClientText(180, L"日期设置有错"));
        return;
    }
    // The times are compared only within a single day. From 22:00 on one day to 06:00 on the next
    // is accepted, although 220000 is greater than 60000.
    if (Ymd(startDate) == Ymd(endDate) && Hms(startTime) > Hms(endTime)) {
        props::Tell(m_hWnd, props::ClientText(183, L"时间设置有误"));
        return;
    }
    CWnd* query = GetDlgItem(IDC_DEVLOG_QUERY);
    if (query) query->EnableWindow(FALSE);
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    HWND box = ::GetDlgItem(m_hWnd, IDC_DEVLOG_DEVICE);
    const LRESULT sel = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
    // Index 0 is the "all" entry and a negative index means no selection; both ask for channel 0.
    const uint32_t channel = sel <= 0 ? 0 : static_cast<uint32_t>(::SendMessageW(box, CB_GETITEMDATA, sel, 0));

    // Painting stays off while the rows are replaced and sorted, and has to be turned on again
    // below or the list would not repaint.
    list_->SetRedraw(FALSE);
    list_->DeleteAllItemsEx();
    Fetched data;
    const bool fetched = m_fetch ? m_fetch(channel, Ymd(startDate), Ymd(endDate), &data)
                                 : FetchFromServer(channel, Ymd(startDate), Ymd(endDate), &data);
    std::vector<DeviceLogRow> rows;
    // A failed fetch and an empty reply both leave rows empty, so the list ends up cleared.
    if (fetched && !data.reply.empty()) {
        DeviceLogFilter filter;
        HWND types = ::GetDlgItem(m_hWnd, IDC_DEVLOG_TYPE);
        const LRESULT typeSel = ::SendMessageW(types, CB_GETCURSEL, 0, 0);
        filter.typeCode = typeSel < 0 ? 0 : static_cast<uint32_t>(::SendMessageW(types, CB_GETITEMDATA, typeSel, 0));
        wchar_t room[32] = {};
        ::GetDlgItemTextW(m_hWnd, IDC_DEVLOG_ROOM, room, 32);
        // An empty room box gives 0 here. OnRoomTextChanged keeps typed text to digits and at most
        // 1000000000, which fits 32 bits.
        filter.room = static_cast<uint32_t>(std::wcstoul(room, nullptr, 10));
        // The fetch is bounded by dates alone, so the times of day take effect only through this
        // filter.
        filter.startHms = Hms(startTime);
        filter.endHms = Hms(endTime);
        // Finds a device's type by its name, taking the lock for each lookup. A name that is not
        // in the map, such as that of a removed device, counts as type 0x203.
        const DeviceTypeOfName typeOf = [](const std::wstring& name) -> uint32_t {
            std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
            for (const auto& [id, device] : TheDeviceMap())
                if (device && device->GetName() == name) return device->GetType();
            return 0x203;
        };
        const DeviceLogTexts texts{ProgramTextFor, props::PublicText};
        rows = BuildDeviceLogRows(data.reply.data(), data.reply.size(), data.persons.data(), data.persons.size(),
                                  filter, typeOf, texts);
    }
    // The header tells how many columns exist now: 4 while the person columns are out, otherwise
    // 7. The loop below then skips cells that have no column.
    const int columns = list_->GetHeaderCtrl() ? list_->GetHeaderCtrl()->GetItemCount() : 7;
    for (const DeviceLogRow& row : rows) {
        const int at = list_->InsertItem(list_->GetItemCount(), row.cells[0].c_str());
        // Each row gets its own CString, and the list holds the only pointer to it. That is why
        // rows are removed through DeleteAllItemsEx.
        list_->SetItemData(at, reinterpret_cast<DWORD_PTR>(new CString()));
        for (int c = 1; c < columns && c < 7; ++c) list_->SetItemText(at, c, row.cells[c].c_str());
    }
    list_->SortColumn(2);
    list_->SetRedraw(TRUE);
    list_->Invalidate();
    WriteLog("Device log: %zu rows", rows.size());
    ::SetCursor(old);
    if (query) query->EnableWindow(TRUE);
}

// Makes three requests in turn: the pull from the stations, the person list, and the log itself.
// Only the last one decides the result; without persons the log is still delivered.
bool CDeviceLogManagerDlg::FetchFromServer(uint32_t channel, uint32_t from, uint32_t to, Fetched* out) {
    if (!g_pEntranceGuardServer) return false;
    // The server asks the stations for what they hold and waits for it;
    // whatever it answers, the query shows what the server has.
    char* reply = nullptr;
    int replyLen = 0;
    const std::string pull = "{\"chan\":" + std::to_string(channel) + "}";
    g_pEntranceGuardServer->SendCommand(kPullDeviceLogs, pull.c_str(), &reply, &replyLen);
    // This reply is released with delete[], while the SelectLog buffer below goes to
    // NQNET_FreeBuffer. The two must not be swapped.
    delete[] reply;

    CPersonBaseInfo* loaded = nullptr;
    const int count = g_pEntranceGuardServer->LoadPersonBaseInfos(&loaded);
    std::unique_ptr<CPersonBaseInfo[]> persons(loaded);
    // The records are copied out because the loaded array is freed when this function returns.
    if (persons && count > 0) out->persons.assign(persons.get(), persons.get() + count);

    char* body = nullptr;
    int length = 0;
    const int r = g_pEntranceGuardServer->SelectLog(0, static_cast<int>(channel), static_cast<int>(from),
                                                    static_cast<int>(to), &body, &length);
    // A successful call with no data leaves the reply empty yet still returns true, so no error is
    // reported for an empty log.
    if (r == 0 && body && length > 0)
        out->reply.assign(reinterpret_cast<const uint8_t*>(body), reinterpret_cast<const uint8_t*>(body) + length);
    // Released before the result is checked, so the error path frees the buffer too.
    if (body) NQNET_FreeBuffer(body);
    if (r != 0) {
        ReportServerError(r);
        return false;
    }
    return true;
}

void CDeviceLogManagerDlg::OnDeviceChanged() {
    HWND box = ::GetDlgItem(m_hWnd, IDC_DEVLOG_DEVICE);
    const LRESULT sel = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    const uint32_t id = static_cast<uint32_t>(::SendMessageW(box, CB_GETITEMDATA, sel, 0));
    const LRESULT len = ::SendMessageW(box, CB_GETLBTEXTLEN, sel, 0);
    // One extra character makes room for the terminator that CB_GETLBTEXT writes, and an error
    // length of -1 counts as 0. The reported length can exceed the real one, so the text is then
    // cut at its terminator.
    std::wstring text(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
    ::SendMessageW(box, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    // The name is stored even when no query follows, because FillDeviceCombo needs it to restore
    // the choice.
    rememberedDevice_ = text;
    // Picking the entry that was queried last does not ask the server again.
    if (id != lastDeviceId_) {
        OnQuery();
        lastDeviceId_ = id;
    }
}

void CDeviceLogManagerDlg::InsertPersonColumns() {
    for (int i = 4; i < 7; ++i)
        list_->InsertColumn(i, ColumnTitle(i).c_str(), kColumns[i].width, kColumns[i].sort, LVCFMT_CENTER);
}

// Brings the columns in line with the chosen type and then queries again. The rows go first, and
// the columns are settled before OnQuery counts them.
void CDeviceLogManagerDlg::OnTypeChanged() {
    if (!list_) return;
    list_->DeleteAllItemsEx();
    // Deleting from the right keeps the remaining indices valid; going upwards, the old column 5
    // would become 4 after the first step. If the person columns are already out, the deletions
    // fail without effect, so both cases continue with four columns.
    for (int i = 6; i >= 4; --i) list_->DeleteColumn(i);
    HWND types = ::GetDlgItem(m_hWnd, IDC_DEVLOG_TYPE);
    const LRESULT sel = ::SendMessageW(types, CB_GETCURSEL, 0, 0);
    const uint32_t code = sel < 0 ? 0 : static_cast<uint32_t>(::SendMessageW(types, CB_GETITEMDATA, sel, 0));
    if (!DeviceLogHidesPersonColumns(code)) InsertPersonColumns();
    OnQuery();
}

// Checks the text after each edit and puts the last accepted text back when the new one breaks the
// rule. Up to 10 digits with a value of at most 1000000000 pass, so 1000000000 is kept and
// 1000000001 is undone. An empty box is accepted.
void CDeviceLogManagerDlg::OnRoomTextChanged() {
    if (settingRoom_) return;
    wchar_t buffer[64] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_DEVLOG_ROOM, buffer, 64);
    const std::wstring text = buffer;
    bool ok = text.size() <= 10;
    for (wchar_t c : text) ok = ok && c >= L'0' && c <= L'9';
    // Ten digits can reach 9999999999, which does not fit 32 bits, hence the 64-bit conversion.
    if (ok && !text.empty()) ok = std::wcstoull(text.c_str(), nullptr, 10) <= 1000000000ull;
    if (!ok) {
        // Setting the text raises EN_CHANGE again before the call returns; the flag makes that
        // nested call leave at once.
        settingRoom_ = true;
        ::SetDlgItemTextW(m_hWnd, IDC_DEVLOG_ROOM, roomText_.c_str());
        settingRoom_ = false;
        return;
    }
    roomText_ = text;
}

int CDeviceLogManagerDlg::RowCount() const { return list_ ? list_->GetItemCount() : 0; }

std::wstring CDeviceLogManagerDlg::CellText(int row, int column) const {
    if (!list_) return L"";
    wchar_t buffer[1024] = {};
    list_->GetItemText(row, column, buffer, 1024);
    return buffer;
}

// Reads titles and cells back from the list, so the file follows the current sort order and leaves
// out person columns that are not shown.
bool CDeviceLogManagerDlg::ExportCsv(const std::wstring& path) const {
    if (!list_) return false;
    const int columns = list_->GetHeaderCtrl() ? list_->GetHeaderCtrl()->GetItemCount() : 7;
    std::vector<std::wstring> header;
    for (int c = 0; c < columns; ++c) {
        wchar_t title[256] = {};
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT;
        col.pszText = title;
        col.cchTextMax = 256;
        ::SendMessageW(list_->GetSafeHwnd(), LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        header.emplace_back(title);
    }
    std::vector<std::vector<std::wstring>> rows;
    for (int r = 0; r < RowCount(); ++r) {
        std::vector<std::wstring> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(CellText(r, c));
        rows.push_back(std::move(cells));
    }
    // Binary mode writes the bytes of DeviceLogCsv as they are, without newline conversion. An
    // existing file is emptied first.
    std::ofstream out(kdx::MapPath(path), std::ios::binary | std::ios::trunc);
    out << DeviceLogCsv(header, rows);
    // Flushing pushes buffered data out before the state is read, so a failed write shows up here,
    // as does a file that could not be opened.
    return static_cast<bool>(out.flush());
}

void CDeviceLogManagerDlg::OnExport() {
    if (RowCount() == 0) {
        props::Tell(m_hWnd, props::ClientText(402, L"没能选中数据！"));
        return;
    }
    // When m_export is set it takes over the whole export, including the choice of a target.
    if (m_export) return m_export(*list_);
    CFileDialog dialog(FALSE, L"csv", L"DeviceLog.csv", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"(*.csv)|*.csv|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK) return;
    const std::wstring path = static_cast<const wchar_t*>(dialog.GetPathName());
    const bool ok = ExportCsv(path);
    WriteLog("Device log exported: %s (%s)", kdx::WideToUtf8(path).c_str(), ok ? "written" : "failed");
    if (!ok) props::Tell(m_hWnd, props::ClientText(399, L"导出失败"));
}

void CDeviceLogManagerDlg::Layout() {
    if (!list_ || !list_->GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    CRect button;
    if (CWnd* query = GetDlgItem(IDC_DEVLOG_QUERY)) {
        query->GetWindowRect(&button);
        ScreenToClient(&button);
    }
    // The list fills the space below the query button. With the button's bottom at 40 and a client
    // area of 800 by 600, it starts at y 45 and is 790 wide and 555 high. In a very low window the
    // height stops at 0 instead of going negative.
    const int y = button.bottom + 5;
    list_->MoveWindow(5, y, client.Width() - 10, client.bottom - y > 0 ? client.bottom - y : 0, FALSE);
}

BOOL CDeviceLogManagerDlg::PreTranslateMessage(MSG* msg) {
    // The page never closes itself.
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

LRESULT CDeviceLogManagerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_DEVLOG_QUERY && code == BN_CLICKED) {
            OnQuery();
            return 0;
        }
        if (id == IDC_DEVLOG_EXPORT && code == BN_CLICKED) {
            OnExport();
            return 0;
        }
        if (id == IDC_DEVLOG_DEVICE && code == CBN_SELCHANGE) {
            OnDeviceChanged();
            return 0;
        }
        if (id == IDC_DEVLOG_TYPE && code == CBN_SELCHANGE) {
            OnTypeChanged();
            return 0;
        }
        if (id == IDC_DEVLOG_ROOM && code == EN_CHANGE) {
            OnRoomTextChanged();
            return 0;
        }
        // Swallowed here so that the base class's default handling of these two ids cannot end the
        // page.
        if (id == IDOK || id == IDCANCEL) return 0;
    }
    if (message == WM_SIZE) {
        // The base class handles the new size first, then the list is fitted to it.
        const LRESULT r = InsideDialog::WindowProc(message, wParam, lParam);
        Layout();
        return r;
    }
    // The frame destroys the page with its rows listed; by the destructor
    // the list's window, which holds their data, is gone.
    if (message == WM_DESTROY && list_ && list_->GetSafeHwnd()) list_->DeleteAllItemsEx();
    return InsideDialog::WindowProc(message, wParam, lParam);
}
