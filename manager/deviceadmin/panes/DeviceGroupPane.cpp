/*
 * Runs the device groups page and its edit dialog against the shared device map and the server.
 * The pane fills its lists from the map under the map's lock, and each group row carries its
 * device id as item data, which clicks, edits and deletes read back. Tool bar clicks, button
 * commands and list clicks arrive in WindowProc and go on to the same methods. An edit opens the
 * modal dialog, which sends the request itself; the pane then refreshes the frame's device list
 * and rebuilds its own.
 */
#include "manager/deviceadmin/panes/DeviceGroupPane.h"

#include <algorithm>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/deviceadmin/panes/DevicePaneServer.h"
#include "manager/devices/tree/src/TreeText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "server/protocol/CommandTable.h"

using devtree::AppTitle;
using devtree::ClientText;

// ---- the group dialog -----------------------------------------------------------------------------

CDeviceGroupParamDlg* CDeviceGroupParamDlg::s_open = nullptr;

CDeviceGroupParamDlg::CDeviceGroupParamDlg(const DeviceMap* map, uint32_t groupId, std::wstring name, CWnd* parent)
    : CDialog(kTemplateId, parent), map_(map), groupId_(groupId), name_(std::move(name)) {}

CDeviceGroupParamDlg::~CDeviceGroupParamDlg() {
    if (s_open == this) s_open = nullptr;
}

BOOL CDeviceGroupParamDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    s_open = this;
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    CRect client;
    GetClientRect(&client);
    CRect ok;
    if (CWnd* button = GetDlgItem(IDOK)) {
        button->GetWindowRect(&ok);
        ScreenToClient(&ok);
    }
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                  CRect(15, 45, client.right - 15, ok.top - 8), this, kTree);
    m_tree.EnableCheckRoot();
    m_tree.LoadDevices(map_, 0);
    SetDlgItemText(kName, name_.c_str());
    // Id 0 stands for a new group, which starts with no station ticked. For an existing group the
    // root's direct children are walked and those that belong to it are ticked.
    if (groupId_ != 0) {
        for (HTREEITEM item = m_tree.GetChildItem(m_tree.RootItem()); item; item = m_tree.GetNextSiblingItem(item)) {
            auto* device = reinterpret_cast<CIDevice*>(m_tree.GetItemData(item));
            if (device && device->InGroup(groupId_)) m_tree.SetCheck(item, TRUE);
        }
    }
    return TRUE;
}

// Checks the name, sends the group and closes the dialog only when the result is not negative.
// Each earlier return leaves the dialog open with its name and ticks, so the operator can change
// them and press OK again.
void CDeviceGroupParamDlg::OnOK() {
    wchar_t buffer[512] = {};
    ::GetDlgItemTextW(m_hWnd, kName, buffer, 512);
    const std::wstring name = buffer;
    if (name.empty()) {
        ::MessageBoxW(m_hWnd, ClientText(145, L"名称不能为空").c_str(), AppTitle().c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!GroupNameFits(name)) {
        wchar_t label[128] = {};
        ::GetDlgItemTextW(m_hWnd, kNameLabel, label, 128);
        const std::wstring text = std::wstring(label) + L"\n" + ClientText(416, L"最大长度:") + L"127";
        CWnd* edit = GetDlgItem(kName);
        tip_.ShowTip(TRUE, this, edit);
        ::MessageBoxW(m_hWnd, text.c_str(), AppTitle().c_str(), MB_OK | MB_ICONWARNING);
        tip_.ShowTip(FALSE, this, edit);
        return;
    }
    std::vector<uint32_t> ids;
    // Only devices whose low type byte is 3 (door stations) become members: 0x103 & 0xFF gives 3
    // and passes, while a node of type 9 or without a device is left out.
    for (CIDevice* device : m_tree.CheckedDevices())
        if (device && (device->GetType() & 0xFF) == 3) ids.push_back(device->GetID());
    // Stored before sending, so m_sent holds the request even when the command fails.
    m_sent = BuildDeviceGroupRequest(groupId_, name, ids);
    const int result = SendDeviceCommand(groupId_ == 0 ? CMD_ADD_DEVICE_GROUP : CMD_MODIFY_DEVICE_GROUP, m_sent);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    WriteLog("Device group \"%s\" sent with %zu members", kdx::WideToUtf8(name).c_str(), ids.size());
    EndDialog(IDOK);
}

// ---- the pane -------------------------------------------------------------------------------------

CDeviceGroupPane::CDeviceGroupPane(DeviceListHost& devices) : InsideDialog(kTemplateId), devices_(devices) {}
CDeviceGroupPane::~CDeviceGroupPane() = default;

BOOL CDeviceGroupPane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    auto buttonText = [this](UINT id) {
        wchar_t text[128] = {};
        ::GetDlgItemTextW(m_hWnd, static_cast<int>(id), text, 128);
        return std::wstring(text);
    };
    m_toolBar.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 5, 400, 32), m_hWnd);
    m_toolBar.SetItemSize(ZBSize(150, 0));
    m_toolBar.SetBkColor(0xF0F0F0);
    const struct {
        std::wstring text;
        int image;
    } items[] = {{buttonText(kRefresh), 136},
                 {buttonText(kAdd), 133},
                 {ClientText(148, L"Delete"), 134},
                 {ClientText(147, L"Modify"), 135}};
    // Index and item data are both i, so the order of items must match ToolItem, on which
    // WindowProc switches. Image keys are i + 1; without a skin path, or when AddImage returns
    // nothing above 0, the item gets -1 as its image.
    for (int i = 0; i < 4; ++i) {
        const std::wstring path = GetSkinImagePath(items[i].image);
        const int image = !path.empty() && m_toolBar.AddImage(i + 1, path.c_str()) > 0 ? i + 1 : -1;
        m_toolBar.InsertItem(i, items[i].text.c_str(), image, items[i].text.c_str(), 1, static_cast<unsigned long>(i));
    }
    m_groups.Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 300, 200), m_hWnd);
    m_groups.SetCheckFlag(TRUE);
    m_groups.SetItemHeight(30);
    m_groups.InsertColumn(ClientText(140, L"编号").c_str(), 80, 0, SORT_INTEGER, 0);
    m_groups.InsertColumn(ClientText(526, L"分组名称").c_str(), 200, 0, SORT_TEXT, 0);
    m_members.Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(310, 42, 320, 200), m_hWnd);
    m_members.InsertColumn(ClientText(175, L"设备").c_str(), 350, 0, SORT_TEXT, 0);
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return TRUE;
}

void CDeviceGroupPane::Layout(int cx, int cy) {
    // WM_SIZE can arrive before OnInitDialog has made the controls; OnInitDialog calls Layout
    // itself once they exist.
    if (!m_toolBar.GetHwnd()) return;
    m_toolBar.MoveWindow(5, 5, std::max(0, cx - 10), 32, TRUE);
    const int top = 42;
    const int height = std::max(0, cy - top - 5);
    // At cx = 800 the groups take x 5 to 470 and the members 475 to 795, which leaves 5 pixels
    // between them and at the right edge. Below cx = 335 the groups' width stays at zero instead
    // of going negative.
    m_groups.MoveWindow(5, top, std::max(0, cx - 335), height, TRUE);
    m_members.MoveWindow(std::max(0, cx - 325), top, 320, height, TRUE);
}

LRESULT CDeviceGroupPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        break;
    case ZBM_TOOLBARCLICK:
        switch (static_cast<int>(wParam)) {
        case kToolRefresh: ReloadGroups(); break;
        case kToolAdd: AddGroup(); break;
        case kToolDelete: DeleteCheckedGroups(); break;
        case kToolModify: ModifyGroup(false); break;
        default: break;
        }
        return 0;
    case ZBM_LISTCLICK:
        if (reinterpret_cast<HWND>(wParam) == m_groups.GetHwnd()) {
            const int row = static_cast<int>(lParam);
            if (row >= 0 && row < m_groups.GetItemCount()) {
                m_currentGroup = static_cast<uint32_t>(m_groups.GetItemData(row));
                ShowMembers(m_currentGroup);
            }
        }
        return 0;
    case ZBM_LISTDBLCLK: ModifyGroup(true); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kRefresh: ReloadGroups(); return 0;
            case kAdd: AddGroup(); return 0;
            case kDelete: DeleteCheckedGroups(); return 0;
            case IDOK:
            case IDCANCEL: return 0;
            default: break;
            }
        }
        break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

bool CDeviceGroupPane::MayEdit() const {
    return g_pEntranceGuardServer && DeviceRightsAllow(g_pEntranceGuardServer->Rights());
}

// Rebuilds the list from the devices whose low type byte is 9, numbered from 1 in map order. The
// current group is found again by its id: if it comes third, its number is 3 and currentRow is 2.
// A posted list click then reloads its members as a user's click would; if the group is gone, the
// member list is emptied.
void CDeviceGroupPane::ReloadGroups() {
    if (!m_groups.GetHwnd()) return;
    m_groups.SetRedraw(FALSE);
    m_groups.DeleteAllItems();
    int currentRow = -1;
    if (m_deviceMap) {
        std::lock_guard lock(DeviceMapLock());
        int number = 0;
        for (const auto& [id, device] : *m_deviceMap) {
            if (!device || (device->GetType() & 0xFF) != 9) continue;
            const int row = m_groups.InsertItem(std::to_wstring(++number).c_str(), -1, device->GetID());
            if (row < 0) break;
            m_groups.SetItem(1, device->GetName().c_str(), 0);
            if (device->GetID() == m_currentGroup) currentRow = number - 1;
        }
    }
    m_groups.SetRedraw(TRUE);
    if (currentRow >= 0)
        PostMessage(ZBM_LISTCLICK, reinterpret_cast<WPARAM>(m_groups.GetHwnd()), currentRow);
    else
        ShowMembers(0);
}

// Lists the door stations that belong to the group; id 0 just empties the list. It takes the
// device map lock itself, which ReloadGroups has already released when it calls here.
void CDeviceGroupPane::ShowMembers(uint32_t groupId) {
    m_members.SetRedraw(FALSE);
    m_members.DeleteAllItems();
    if (m_deviceMap && groupId != 0) {
        std::lock_guard lock(DeviceMapLock());
        for (const auto& [id, device] : *m_deviceMap)
            if (device && (device->GetType() & 0xFF) == 3 && device->InGroup(groupId))
                m_members.InsertItem(device->GetName().c_str(), -1, device->GetID());
    }
    m_members.SetRedraw(TRUE);
}

bool CDeviceGroupPane::RunGroupDialog(uint32_t id, const std::wstring& name) {
    CDeviceGroupParamDlg dialog(m_deviceMap, id, name, this);
    if (dialog.DoModal() != IDOK) return false;
    // ReloadGroups reads the device map, so the device list is refreshed first; the other way
    // round the pane would show the group as it was before the edit.
    devices_.RefreshDeviceList();
    ReloadGroups();
    return true;
}

void CDeviceGroupPane::AddGroup() {
    if (!MayEdit() || m_groups.GetItemCount() >= kMaxRows) return;
    RunGroupDialog(0, L"");
}

// Works on the selected row, not on the ticked ones. A double click with no row selected is
// ignored silently, while the tool bar's item tells the operator that nothing is selected.
void CDeviceGroupPane::ModifyGroup(bool fromDoubleClick) {
    if (!MayEdit()) return;
    const int row = m_groups.GetSelectItem();
    if (row < 0 || row >= m_groups.GetItemCount()) {
        if (!fromDoubleClick)
            ::MessageBoxW(m_hWnd, ClientText(402, L"没能选中数据！").c_str(), AppTitle().c_str(), MB_OK);
        return;
    }
    const auto id = static_cast<uint32_t>(m_groups.GetItemData(row));
    if (id == 0 || m_groups.GetItemCount() >= kMaxRows) return;
    const wchar_t* name = m_groups.GetItemText(row, 1);
    RunGroupDialog(id, name ? name : L"");
}

void CDeviceGroupPane::DeleteCheckedGroups() {
    if (!MayEdit() || m_groups.GetItemCount() == 0) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    std::vector<int> rows(static_cast<size_t>(m_groups.GetItemCount()));
    // GetCheckItems fills the buffer with row numbers and returns how many there are: with five
    // rows and two ticked, the vector is made for 5 and cut to 2.
    rows.resize(static_cast<size_t>(m_groups.GetCheckItems(rows.data())));
    if (rows.empty()) {
        ::SetCursor(old);
        ::MessageBoxW(m_hWnd, ClientText(402, L"没能选中数据！").c_str(), AppTitle().c_str(), MB_OK);
        return;
    }
    if (::MessageBoxW(m_hWnd, ClientText(257, L"确定删除此设备吗？").c_str(), AppTitle().c_str(),
                      MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        ::SetCursor(old);
        return;
    }
    const int selected = m_groups.GetSelectItem();
    if (std::find(rows.begin(), rows.end(), selected) != rows.end()) ShowMembers(0);
    // The rows stay in the list while the commands run, so the collected row numbers keep matching
    // their ids; the list is rebuilt only afterwards. A negative result stops the loop, but groups
    // deleted before it stay deleted, so the refresh and reload run in that case too.
    for (int row : rows) {
        const int result = SendDeviceCommand(CMD_DELETE_DEVICE_GROUP,
                                             BuildDeleteGroupRequest(static_cast<uint32_t>(m_groups.GetItemData(row))));
        if (result < 0) {
            ReportServerError(result);
            break;
        }
    }
    if (static_cast<int>(rows.size()) == m_groups.GetItemCount()) ShowMembers(0);
    ::SetCursor(old);
    devices_.RefreshDeviceList();
    ReloadGroups();
    m_groups.SetCheckAll(FALSE);
}
