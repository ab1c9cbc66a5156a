/*
 * Shows the device tree beside a settings view and carries out adding, saving and deleting. A
 * click in the tree ends in SelectDevice, which loads the settings page and shows the view; the
 * buttons arrive through OnCommand. The tree items carry device pointers, and DeviceOf checks such
 * a pointer against the device map, under the map's lock, before the code uses the device.
 * m_current is the device whose settings are shown and m_lastClicked the tree item that Delete
 * acts on; the two are reset when the list is reloaded or devices go. Changes are sent to the
 * server first, and the host is then asked to refresh the list.
 */
#include "manager/deviceadmin/panes/DevConfigPane.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "common/CLanguage.h"
#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/CIDevice.h"
#include "manager/deviceadmin/panes/AddDeviceDlg.h"
#include "manager/deviceadmin/panes/DevConfigView.h"
#include "manager/deviceadmin/panes/DevicePaneServer.h"
#include "manager/devices/tree/src/TreeText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CDialog.h"

using devtree::ClientText;

namespace {
struct ButtonLook {
    UINT id;
    int image;
};
// Entry i dresses m_buttons[i], so that array needs at least as many elements as this table.
constexpr ButtonLook kButtons[] = {{CDevConfigPane::kAdd, 133},
                                   {CDevConfigPane::kDelete, 134},
                                   {CDevConfigPane::kDeleteAll, 152},
                                   {CDevConfigPane::kSave, 153}};
}  // namespace

// holder is the dialog to close on cancel. It may be null, and the cancel command then does
// nothing.
CDevConfigPane::CDevConfigPane(DeviceListHost& devices, std::shared_ptr<DeviceSettingsPage> settings, CDialog* holder)
    : InsideDialog(kTemplateId), devices_(devices), settings_(std::move(settings)), holder_(holder) {}
CDevConfigPane::~CDevConfigPane() = default;

BOOL CDevConfigPane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    // The tree and the view start at 10 by 10 and get their real places from Layout below.
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                  CRect(0, 0, 10, 10), this, kTree);
    m_tree.LoadDevices(m_deviceMap, 0);
    m_view = static_cast<CDevConfigView*>(RUNTIME_CLASS(CDevConfigView)->CreateObject());
    // Set before the view's window is made, so that the callback is there whenever the view asks
    // for its page.
    m_view->makePage = [this](CWnd* view) { return settings_->Make(view, *this); };
    if (!m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), this, kViewId)) {
        WriteLog("The device settings view was not made");
        // The pane goes on without the view: Layout, ShowView, ViewShown and SelectDevice all test
        // for null.
        m_view = nullptr;
    } else {
        // In MFC a frame sends this message to its views; here the view sits directly in a dialog,
        // so it is sent by hand.
        m_view->SendMessage(WM_INITIALUPDATE);
    }
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        m_buttons[i].SubclassDlgItem(kButtons[i].id, this);
        m_buttons[i].m_textColor = 0xFFFFFF;
        m_buttons[i].SetImage(GetSkinImagePath(kButtons[i].image).c_str());
    }
    if (CWnd* batch = GetDlgItem(kBatch)) batch->ShowWindow(SW_HIDE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
    CRect client;
    GetClientRect(&client);
    // Size messages that came before the tree existed were skipped by WindowProc, so the first
    // layout is done here.
    Layout(client.Width(), client.Height());
    ShowView(false);
    // The low byte of the type is its class, and 3 is the class this pane can set up: 0x203 & 0xFF
    // is 3, and so it is for every type in the add dialog's model table.
    if (m_deviceToShow && (m_deviceToShow->GetType() & 0xFF) == 3) SelectDevice(m_deviceToShow);
    return TRUE;
}

LRESULT CDevConfigPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && m_tree.GetSafeHwnd()) Layout(LOWORD(lParam), HIWORD(lParam));
    // Enter and Escape stop here when the key message reaches the pane itself.
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return 0;
    return InsideDialog::WindowProc(message, wParam, lParam);
}

// Everything hangs below the Add button. With its bottom at 30 and a client area of 800 by 400,
// tree and view start at 35 and are 365 high. The view begins at 260 (5 margin, 250 tree, 5 gap)
// and is 535 wide, leaving 5 at the right. The std::max calls keep a small window from giving
// negative sizes.
void CDevConfigPane::Layout(int cx, int cy) {
    CRect add(0, 0, 0, 0);
    if (CWnd* button = GetDlgItem(kAdd)) {
        button->GetWindowRect(&add);
        // GetWindowRect answers in screen coordinates, while MoveWindow takes client ones.
        ScreenToClient(&add);
    }
    const int top = add.bottom + 5;
    m_tree.MoveWindow(5, top, 250, std::max(0, cy - top));
    if (m_view) m_view->MoveWindow(260, top, std::max(0, cx - 265), std::max(0, cy - top));
}

void CDevConfigPane::ShowView(bool show) {
    if (!m_view || !m_view->GetSafeHwnd()) return;
    m_view->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool CDevConfigPane::ViewShown() const {
    // Reads the view's own style bit, so the answer stays true while a parent window is hidden.
    return m_view && m_view->GetSafeHwnd() && (m_view->GetStyle() & WS_VISIBLE) != 0;
}

std::wstring CDevConfigPane::ViewText() const { return ViewShown() ? m_view->StationText() : std::wstring(); }

// The stored pointer may belong to a device that a list refresh has removed. It is therefore
// compared with the map's entries and not dereferenced; null means no item, no map or no longer
// listed. The lock ends with the call, so the answer holds for that moment.
CIDevice* CDevConfigPane::DeviceOf(HTREEITEM item) const {
    if (!item) return nullptr;
    auto* device = reinterpret_cast<CIDevice*>(m_tree.GetItemData(item));
    if (!device || !m_deviceMap) return nullptr;
    std::lock_guard lock(DeviceMapLock());
    for (const auto& [id, d] : *m_deviceMap)
        if (d == device) return device;
    return nullptr;
}

// Reloads the tree and then picks what is shown: m_deviceToShow if it is listed, otherwise the
// current device if the map still has it, otherwise nothing.
void CDevConfigPane::FillDeviceTree() {
    if (!m_deviceMap || !m_tree.GetSafeHwnd()) return;
    bool empty = false;
    {
        // The lock covers just this read and is released before the window calls.
        std::lock_guard lock(DeviceMapLock());
        empty = m_deviceMap->empty();
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteAll), !empty);
    m_tree.LoadDevices(m_deviceMap, 0);
    // The reload may replace the items, so the old handle must not be used again.
    m_lastClicked = nullptr;
    if (empty) {
        m_current = nullptr;
        ShowView(false);
        ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
        return;
    }
    HTREEITEM selected = nullptr;
    for (HTREEITEM item = m_tree.GetRootItem(); item && m_deviceToShow; item = m_tree.GetNextSiblingItem(item))
        if (reinterpret_cast<CIDevice*>(m_tree.GetItemData(item)) == m_deviceToShow) selected = item;
    if (!selected) {
        // The current device stays, unless the refresh took its object away.
        bool kept = false;
        {
            std::lock_guard lock(DeviceMapLock());
            for (const auto& [id, d] : *m_deviceMap) kept = kept || (m_current && d == m_current);
        }
        // A device that was kept is not selected anew, because SelectDevice would load its
        // settings page again.
        if (!kept) SelectDevice(nullptr);
        return;
    }
    m_tree.SelectItem(selected);
    m_tree.Select(selected, TVGN_FIRSTVISIBLE);
    // Marks the item as if it had been clicked, so that Delete and a name change apply to it.
    m_lastClicked = selected;
    SelectDevice(DeviceOf(selected));
}

// Compares what the tree lists with the stations in the map and reloads when they differ. Pointers
// from the tree are compared but not dereferenced, as their devices may be gone; names on that
// side come from the item texts.
void CDevConfigPane::DeviceListChanged() {
    if (!m_deviceMap || !m_tree.GetSafeHwnd()) return;
    std::vector<std::pair<CIDevice*, std::wstring>> listed, stations;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        listed.emplace_back(reinterpret_cast<CIDevice*>(m_tree.GetItemData(item)),
                            std::wstring(m_tree.GetItemText(item)));
    bool currentKept = false;
    {
        std::lock_guard lock(DeviceMapLock());
        for (const auto& [id, d] : *m_deviceMap) {
            if (d && (d->GetType() & 0xFF) == 3) stations.emplace_back(d, d->GetName());
            currentKept = currentKept || (m_current && d == m_current);
        }
    }
    // Pointer, name and order must all agree. A change of anything else, such as a host, leaves
    // the tree, its selection and the settings page alone.
    if (listed == stations) return;
    m_tree.LoadDevices(m_deviceMap, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteAll), !stations.empty());
    m_lastClicked = nullptr;
    if (!currentKept) {
        if (m_current) SelectDevice(nullptr);
        ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
        return;
    }
    // Finds the current device's new item and selects it without calling SelectDevice, so the
    // settings page is not loaded again.
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        if (reinterpret_cast<CIDevice*>(m_tree.GetItemData(item)) == m_current) {
            m_tree.SelectItem(item);
            m_lastClicked = item;
        }
}

// Makes the device current and loads its page before the view is shown. Null hides the view and
// disables Delete.
void CDevConfigPane::SelectDevice(CIDevice* device) {
    m_current = device;
    if (!device) {
        ShowView(false);
        ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
        return;
    }
    if ((device->GetType() & 0xFF) != 3) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    settings_->Load(device);
    // Two lines, the name above the host.
    if (m_view) m_view->SetStationText(device->GetName() + L"\r\n" + device->GetHost());
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), TRUE);
    ShowView(true);
    ::SetCursor(old);
}

void CDevConfigPane::ApplyDeviceChanges(CIDevice* device) {
    if (!device || !g_pEntranceGuardServer) return;
    if ((device->DirtyMask() & kDirtyName) && m_lastClicked)
        m_tree.SetItemText(m_lastClicked, device->GetName().c_str());
    // A local copy, which lives until ModifyDevice has returned.
    const DEVICE_UNIT record = device->GetRecord();
    const int result = g_pEntranceGuardServer->ModifyDevice(&record);
    if (result != 0) {
        ReportServerError(result);
        return;
    }
    // Cleared after the server has accepted the record. On an error the return above leaves the
    // marks, so the changes still count as unsent.
    device->ClearDirtyMask();
    // As after an add or a delete: the frame's tree shows the change at once,
    // and a list fetched before it cannot bring the old record back.
    devices_.RefreshDeviceList();
}

BOOL CDevConfigPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Selecting an item by code sends no NM_CLICK, so the SelectItem calls in this class do not
    // lead back here.
    if (hdr && hdr->idFrom == kTree && hdr->code == NM_CLICK) OnTreeClick();
    return InsideDialog::OnNotify(wParam, lParam, result);
}

// NM_CLICK arrives before the tree has moved its selection, so the item is found from the mouse
// position and not from the selected item.
void CDevConfigPane::OnTreeClick() {
    const DWORD pos = ::GetMessagePos();
    // The casts to short keep the sign: on a monitor left of the primary one a low word of 0xFFF6
    // means -10, not 65526.
    POINT p{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ::ScreenToClient(m_tree.m_hWnd, &p);
    UINT flags = 0;
    HTREEITEM item = m_tree.HitTest(CPoint(p.x, p.y), &flags);
    // TVHT_ONITEM covers the icon, the label and the state icon. A click on an expand button or
    // beside the label changes nothing.
    if (!item || !(flags & TVHT_ONITEM)) return;
    m_lastClicked = item;
    m_tree.SelectItem(item);
    CIDevice* device = DeviceOf(item);
    if (!device) {
        SelectDevice(nullptr);
        return;
    }
    SelectDevice(device);
}

BOOL CDevConfigPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kAdd: AddDevice(); return TRUE;
        case kDelete: DeleteSelected(); return TRUE;
        case kDeleteAll: DeleteAll(); return TRUE;
        case kSave:
            if (m_current) settings_->Save(m_current);
            return TRUE;
        case IDCANCEL:
            // Handled even without a holder, so the command does not reach the base class.
            if (holder_) holder_->EndDialog(IDCANCEL);
            return TRUE;
        case kBatch: return TRUE;
        default: break;
        }
    }
    return InsideDialog::OnCommand(wParam, lParam);
}

// Closing the box or pressing Escape counts as a refusal, since just IDOK gives true.
bool CDevConfigPane::Confirm(uint32_t textId, const wchar_t* fallback) {
    return ::MessageBoxW(m_hWnd, ClientText(textId, fallback).c_str(), devtree::AppTitle().c_str(),
                         MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// Checks the connection, the rights and the room in the map before asking for anything. The
// operator's values then go into a temporary device whose record is sent to the server; that
// object is never put into the map.
void CDevConfigPane::AddDevice() {
    if (!g_pEntranceGuardServer || !DeviceRightsAllow(g_pEntranceGuardServer->Rights())) return;
    size_t size = 0;
    if (m_deviceMap) {
        // Held for the count alone, not while the dialog runs. With 1023 devices there is still
        // room, with 1024 there is not.
        std::lock_guard lock(DeviceMapLock());
        size = m_deviceMap->size();
    }
    if (!DeviceMapHasRoom(size)) {
        ::MessageBoxW(m_hWnd, ClientText(329, L"The max num of channel! ").c_str(), devtree::AppTitle().c_str(), MB_OK);
        return;
    }
    CAddDev dialog(m_deviceMap, DefaultDeviceName(devices_.HighestDeviceIdTenth()),
                   ReadDeviceDefaultLogin(ClientConfigPath()), this);
    if (dialog.DoModal() != IDOK) return;
    CEGDevice device;
    device.SetType(dialog.m_type);
    // OnOK has let through nothing but digits from 554 to 65535, so the conversion cannot fail.
    device.SetRtspPort(static_cast<uint32_t>(std::wcstoul(dialog.m_rtspPort.c_str(), nullptr, 10)));
    device.SetHttpPort(static_cast<uint32_t>(std::wcstoul(dialog.m_webPort.c_str(), nullptr, 10)));
    device.SetHttps(static_cast<uint32_t>(dialog.m_https));
    device.SetUser(dialog.m_user.c_str());
    device.SetPassword(dialog.m_password.c_str());
    device.SetWebUser(dialog.m_webUser.c_str());
    device.SetWebPassword(dialog.m_webPassword.c_str());
    device.SetName(dialog.m_name.c_str());
    device.SetChannelNum(1);
    device.SetHostType(static_cast<uint32_t>(dialog.m_addressMode));
    device.SetTransSvrHostType(static_cast<uint32_t>(dialog.m_forwardMode));
    device.SetTransType(static_cast<uint32_t>(dialog.m_forward));
    device.SetTransSvrPort(dialog.m_forwardPort);
    device.SetDoorPinPassword(0, dialog.m_pin1.c_str());
    device.SetDoorPinPassword(1, dialog.m_pin2.c_str());
    // The dotted address or the host name, matching the host type set above.
    device.SetHost(dialog.HostText().c_str());
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const DEVICE_UNIT record = device.GetRecord();
    const int result = g_pEntranceGuardServer->AddDevices(&record);
    ::SetCursor(old);
    // A negative result is a server error, a positive one is reported as a name already in use,
    // and 0 means added. The dialog's own name check sees just the local map.
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    if (result > 0) {
        ::MessageBoxW(m_hWnd, ClientText(143, L"此设备名称已存在").c_str(), devtree::AppTitle().c_str(), MB_OK);
        return;
    }
    WriteLog("Device \"%s\" added", kdx::WideToUtf8(dialog.m_name).c_str());
    // Refresh first: FillDeviceTree reads the map, not the server.
    devices_.RefreshDeviceList();
    FillDeviceTree();
}

void CDevConfigPane::DeleteSelected() {
    // Null when nothing was clicked or the clicked device has left the map; the command then ends
    // without a question.
    CIDevice* device = DeviceOf(m_lastClicked);
    if (!device) return;
    if (!Confirm(257, L"确定删除此设备吗？")) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const int result = DeleteDeviceOnServer(device->GetID());
    m_tree.DeleteItem(m_lastClicked);
    // The handle is dead once its item is deleted, and DeviceOf would pass it to the tree again.
    m_lastClicked = nullptr;
    m_current = nullptr;
    ShowView(false);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
    if (result == 0) devices_.RefreshDeviceList();
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteAll), m_tree.GetRootItem() != nullptr);
    ::SetCursor(old);
}

// Walks the root items. With one station and one group of type 9 holding two stations, three
// delete requests go out and the group's own item stays in the tree.
void CDevConfigPane::DeleteAll() {
    if (!Confirm(292, L"确定删除所有设备吗？")) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    for (HTREEITEM item = m_tree.GetRootItem(); item;) {
        // Fetched before the item may be deleted, since a deleted handle cannot be asked for its
        // sibling. The inner loop does the same.
        HTREEITEM next = m_tree.GetNextSiblingItem(item);
        // Items whose device is no longer in the map are passed over.
        CIDevice* device = DeviceOf(item);
        if (device && (device->GetType() & 0xFF) == 9) {
            for (HTREEITEM child = m_tree.GetChildItem(item); child;) {
                HTREEITEM after = m_tree.GetNextSiblingItem(child);
                CIDevice* member = DeviceOf(child);
                // Of a group's members, those of class 3 are deleted and others are left.
                if (member && (member->GetType() & 0xFF) == 3) {
                    DeleteDeviceOnServer(member->GetID());
                    m_tree.DeleteItem(child);
                }
                child = after;
            }
        } else if (device) {
            DeleteDeviceOnServer(device->GetID());
            m_tree.DeleteItem(item);
        }
        item = next;
    }
    m_current = nullptr;
    m_lastClicked = nullptr;
    ShowView(false);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), FALSE);
    // One refresh after the whole walk. Refreshing inside the loop could change the map and the
    // tree while they are being walked.
    devices_.RefreshDeviceList();
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteAll), m_tree.GetRootItem() != nullptr);
    ::SetCursor(old);
}
