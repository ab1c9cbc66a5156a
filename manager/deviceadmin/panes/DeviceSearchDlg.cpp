/*
 * Searches for devices through the server or on the local network, lists what is found and asks
 * the server to add the ticked rows. The search button empties the list and starts a short timer,
 * and when that fires RunSearch begins the chosen kind of search. Found records come back through
 * m_results as WM_SEARCH_RESULT messages, and each becomes a row unless its address is already
 * listed. Flags computed for the record stay in the row's item data, where the web address and the
 * add request read them again. After a successful add the host's device list is refreshed.
 */
#include "manager/deviceadmin/panes/DeviceSearchDlg.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/deviceadmin/panes/AddDeviceRules.h"
#include "manager/devices/tree/src/TreeText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "server/protocol/CommandTable.h"

using devtree::AppTitle;
using devtree::ClientText;

namespace {

// A record's text, cut at its field and read in the system code page (at
// most 128 characters).
std::wstring FieldText(const char* field, size_t width) {
    // A field filled to its end has no terminating zero, so the length is limited to the field and
    // the read cannot run into the next one.
    std::wstring text = kdx::ToWide(std::string(field, strnlen(field, width)));
    if (text.size() > 128) text.resize(128);
    return text;
}

// An id of 0 means that the heading is not translated and the fallback is shown as it stands.
struct Column {
    uint32_t id;
    const wchar_t* fallback;
    int width;
};
// The order here is the column number used throughout this class, for example 4 for the address
// and 5 for the web port. Moving or inserting a column means changing those numbers, and the test
// verb that reads columns 1 to 7.
constexpr Column kColumns[] = {{140, L"编号", 100},     {370, L"型号", 120},    {372, L"版本号", 100},
                               {294, L"设备名", 150},   {0, L"IP", 150},        {362, L"http 端口", 80},
                               {673, L"RTSP 端口", 80}, {371, L"网卡地址", 120}};

}  // namespace

CDeviceSearchDlg::CDeviceSearchDlg(DeviceListHost& devices) : InsideDialog(kTemplateId), devices_(devices) {}

// The results object goes first, while the list and the other members still exist.
CDeviceSearchDlg::~CDeviceSearchDlg() { m_results.reset(); }

BOOL CDeviceSearchDlg::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    // Needs the window handle, so it cannot be made in the constructor. Messages that arrive
    // earlier find it null, which is why WindowProc checks it.
    m_results = std::make_unique<DeviceSearchResults>(m_hWnd);
    // Polls only while shown: the show notifications keep this up to date.
    m_results->SetVisible(IsWindowVisible() != FALSE);
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 10, 10), this, kList);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    // The order gives the image numbers 0, 1 and 2, and the image a record is classified with is
    // an index into this list.
    for (int id : {59, 61, 141}) m_images.Add(LoadSkinIcon(id));
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        const std::wstring heading =
            kColumns[i].id ? ClientText(kColumns[i].id, kColumns[i].fallback) : std::wstring(kColumns[i].fallback);
        m_list.InsertColumn(i, heading.c_str(), kColumns[i].width, 0, LVCFMT_LEFT);
    }
    CheckDlgButton(kServerSearch, BST_CHECKED);
    const struct {
        UINT id;
        int image;
    } looks[] = {{kAdd, 133}, {kSearch, 123}};
    for (size_t i = 0; i < std::size(looks); ++i) {
        m_buttons[i].SubclassDlgItem(looks[i].id, this);
        m_buttons[i].m_textColor = 0xFFFFFF;
        m_buttons[i].SetImage(GetSkinImagePath(looks[i].image).c_str());
    }
    CRect client;
    GetClientRect(&client);
    // Layout ignores sizes that arrive before the list exists, so the first placement is made
    // here.
    Layout(client.Width(), client.Height());
    return TRUE;
}

void CDeviceSearchDlg::Layout(int cx, int cy) {
    if (!m_list.GetSafeHwnd()) return;
    CRect search(0, 0, 0, 0);
    if (CWnd* button = GetDlgItem(kSearch)) {
        button->GetWindowRect(&search);
        ScreenToClient(&search);
    }
    // The list starts 5 below the search button and takes the rest: a button ending at 35 in a
    // pane 400 high gives a top of 40 and a height of 360. In a very low pane the height stops at
    // 0.
    const int top = search.bottom + 5;
    m_list.MoveWindow(0, top, cx, std::max(0, cy - top));
}

LRESULT CDeviceSearchDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    case WM_SHOWWINDOW:
        if (m_results) m_results->SetVisible(wParam != 0);
        break;
    case WM_TIMER:
        if (wParam == kStartTimer) {
            // A window timer repeats until it is stopped; without this the search would start
            // again every half second.
            KillTimer(kStartTimer);
            RunSearch();
            return 0;
        }
        break;
    case WM_SEARCH_RESULT: {
        NetParam record;
        // The message only refers to a record. CopyPosted fetches it, and when that fails no row
        // is added.
        if (m_results && m_results->CopyPosted(lParam, &record)) AddRow(record);
        return 0;
    }
    case WM_KEYDOWN:
        // Swallowed so that the base class does not act on Enter or Escape.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

BOOL CDeviceSearchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kSearch: StartSearch(); return TRUE;
        case kAdd: AddCheckedRows(); return TRUE;
        // Only hides the pane: the rows stay, and the results object learns of it through
        // WM_SHOWWINDOW.
        case kExit: ShowWindow(SW_HIDE); return TRUE;
        default: break;
        }
    }
    return InsideDialog::OnCommand(wParam, lParam);
}

BOOL CDeviceSearchDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kList && hdr->code == NM_DBLCLK) {
        const DWORD pos = ::GetMessagePos();
        // The position is in screen coordinates packed into two words. The casts to short keep the
        // sign, which matters on a monitor left of or above the main one: 0xFFF6 is -10 and not
        // 65526.
        POINT p{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        ::ScreenToClient(m_list.m_hWnd, &p);
        const int row = m_list.HitTest(CPoint(p.x, p.y));
        // A double click beside the rows gives -1, for which the address is empty and nothing is
        // opened.
        const std::wstring address = WebAddressOf(row);
        if (!address.empty()) ::ShellExecuteW(m_hWnd, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return InsideDialog::OnNotify(wParam, lParam, result);
}

std::wstring CDeviceSearchDlg::WebAddressOf(int row) const {
    if (row < 0 || row >= m_list.GetItemCount()) return {};
    const auto flags = static_cast<uint32_t>(m_list.GetItemData(row));
    // Only the low four bits decide: flags 0x13 give https, 0x31 give http.
    const std::wstring scheme = (flags & 0xF) == 3 ? L"https" : L"http";
    return scheme + L"://" + std::wstring(m_list.GetItemText(row, 4)) + L":" + std::wstring(m_list.GetItemText(row, 5));
}

void CDeviceSearchDlg::StartSearch() {
    if (!m_results) return;
    m_list.DeleteAllItems();
    // The mode is fixed here, so changing the box during the wait does not affect this search.
    m_serverSearch = IsDlgButtonChecked(kServerSearch) == BST_CHECKED;
    m_results->SetServerSearch(m_serverSearch);
    m_results->Clear();
    // Setting a running timer again restarts it, so several quick presses lead to one search.
    SetTimer(kStartTimer, 500, nullptr);
}

void CDeviceSearchDlg::RunSearch() {
    if (!m_serverSearch) {
        // This path needs no server connection, so it comes before the server check.
        m_results->StartLan(NQBroadcast::DefaultOptions(m_lanProbeAddress));
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const int result = g_pEntranceGuardServer->SendCommand(CMD_SEARCH_DEVICES, "", nullptr, nullptr);
    if (result < 0) ReportServerError(result);
    // Polling goes on from one search to the next, so it is started only once. It is also started
    // when the command above failed.
    if (!m_results->Polling()) {
        m_results->StartPolling([](int cmd, const char* data, std::string* reply) {
            // Checked again on each call, because the polling outlasts this function and the
            // server object may be gone by then.
            if (!g_pEntranceGuardServer) return -1;
            char* text = nullptr;
            int length = 0;
            const int r = g_pEntranceGuardServer->SendCommand(cmd, data, &text, &length);
            if (text && length > 0) reply->assign(text, static_cast<size_t>(length));
            // The reply buffer belongs to the caller and is released on every path, including a
            // failed call; deleting null does nothing.
            delete[] text;
            return r;
        });
    }
}

void CDeviceSearchDlg::AddRow(const NetParam& record) {
    const std::wstring ip = FieldText(record.ip, sizeof record.ip);
    // A device can be reported more than once, so a record whose address is already in column 4 is
    // dropped.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (std::wstring(m_list.GetItemText(i, 4)) == ip) return;
    const SearchRowKind kind = ClassifySearchRecord(record);
    if (!kind.listed) return;
    const uint32_t flags = SearchRowFlags(record, kind);
    const std::string mac = MacText(record);
    m_list.SetRedraw(FALSE);
    const int row = m_list.GetItemCount();
    m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row, std::to_wstring(row + 1).c_str(), 0, 0, kind.image,
                      static_cast<LPARAM>(flags));
    m_list.SetItemText(row, 1, FieldText(record.model, sizeof record.model).c_str());
    m_list.SetItemText(row, 2, FieldText(record.version, sizeof record.version).c_str());
    m_list.SetItemText(row, 3, FieldText(record.name, sizeof record.name).c_str());
    m_list.SetItemText(row, 4, ip.c_str());
    m_list.SetItemText(row, 5, std::to_wstring(record.webPort).c_str());
    // A port below 1 leaves the cell empty. The temporary string lives until the call has
    // returned.
    m_list.SetItemText(row, 6, record.rtspPort >= 1 ? std::to_wstring(record.rtspPort).c_str() : L"");
    m_list.SetItemText(row, 7, kdx::Utf8ToWide(mac).c_str());
    m_list.SetRedraw(TRUE);
}

void CDeviceSearchDlg::AddCheckedRows() {
    // The one default login from the client's configuration is used for every added device.
    const DeviceDefaultLogin login = ReadDeviceDefaultLogin(ClientConfigPath());
    std::vector<SearchAddEntry> entries;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (!m_list.GetCheck(row)) continue;
        // Ticked rows beyond the limit are left out of this request.
        if (entries.size() >= kMaxAddEntries) break;
        entries.push_back(
            MakeSearchAddEntry(static_cast<uint32_t>(m_list.GetItemData(row)), std::wstring(m_list.GetItemText(row, 3)),
                               std::wstring(m_list.GetItemText(row, 4)), std::wstring(m_list.GetItemText(row, 5)),
                               std::wstring(m_list.GetItemText(row, 7)), login.user, login.password));
    }
    if (entries.empty()) return;
    size_t size = 0;
    if (m_deviceMap) {
        // Held only to read the size, so the map is not locked while a message box is open or the
        // server is asked.
        std::lock_guard lock(DeviceMapLock());
        size = m_deviceMap->size();
    }
    // The request is refused as a whole: with 1020 devices present, 4 more reach 1024 and pass,
    // while 5 are rejected and none is sent.
    if (size + entries.size() > 1024) {
        ::MessageBoxW(m_hWnd, ClientText(329, L"The max num of channel! ").c_str(), AppTitle().c_str(), MB_OK);
        return;
    }
    const std::string request = BuildAddDevicesRequest(entries);
    const int result = g_pEntranceGuardServer
                           ? g_pEntranceGuardServer->SendCommand(CMD_ADD_DEVICES, request.c_str(), nullptr, nullptr)
                           : -1;
    // A missing server counts as -1 and is reported the same way. The ticks stay, so the user can
    // try again.
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    WriteLog("Search: %zu devices added", entries.size());
    devices_.RefreshDeviceList();
}
