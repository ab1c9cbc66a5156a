/*
 * Lets the user tick stations and opens or closes one door on each of them from a worker thread.
 * Start copies the dialog's choices into job_ and hands it to RunBatchDoorJob, whose results come
 * back as posted messages that WindowProc writes into the list. The worker reads job_ and running_
 * through references into this object, so StopWorker has to finish before either the job is
 * rebuilt or the dialog is destroyed.
 */
#include "manager/personnel/batch/BatOpenDoorDlg.h"

#include <cstdio>
#include <iterator>
#include <mutex>

#include "manager/personnel/accounts/Refusal.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"

using acctui::Lang;

CBatOpenDoorDlg::CBatOpenDoorDlg(CWnd* parent) : CDialog(IDD_BAT_OPEN_DOOR, parent) {}
CBatOpenDoorDlg::~CBatOpenDoorDlg() { StopWorker(); }

BOOL CBatOpenDoorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_BAT_OPEN_DOOR);
    list_.SubclassDlgItem(IDC_DOOR_LIST, this);
    list_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list_.InsertColumn(0, Lang(294, L"Device name").c_str(), LVCFMT_LEFT, 300);
    list_.InsertColumn(1, L"", LVCFMT_LEFT, 240);
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        int row = 0;
        for (const auto& [id, device] : TheDeviceMap()) {
            // Only devices whose type has 3 in its low byte are listed; row advances for those
            // alone, so list rows stay contiguous.
            if (!device || (device->GetType() & 0xFF) != 3) continue;
            const int r = list_.InsertItem(row++, device->GetName().c_str());
            // The id is kept rather than the device pointer, so nothing here depends on the device
            // outliving the lock.
            list_.SetItemData(r, id);
        }
    }
    ::SendDlgItemMessageW(m_hWnd, IDC_DOOR_FIRST, BM_SETCHECK, BST_CHECKED, 0);
    SetDlgItemTextW(m_hWnd, IDC_DOOR_HOLD, L"60");
    return TRUE;
}

// Clears the flag first so the worker leaves at its next station, then waits for a command already
// under way. The join cannot deadlock on progress reports because they are posted, not sent. A
// second call does nothing, since the thread is no longer joinable.
void CBatOpenDoorDlg::StopWorker() {
    running_ = false;
    if (worker_.joinable()) worker_.join();
}

void CBatOpenDoorDlg::Start(int action) {
    // The old worker must be gone before job_ is rewritten below, and assigning to a std::thread
    // that is still joinable would terminate the program.
    StopWorker();
    const std::wstring hold = acctui::ItemText(m_hWnd, IDC_DOOR_HOLD);
    // A result of 0 means the text is unusable; the check applies to closing as well as opening.
    if (ParseHoldSeconds(hold) == 0) {
        RefuseWithTip(this, IDC_DOOR_HOLD, RangeText(this, IDC_BATCH_HOLD_LABEL, kHoldSecondsMin, kHoldSecondsMax));
        return;
    }
    job_ = BatchDoorJob{};
    job_.action = action;
    job_.door = ::SendDlgItemMessageW(m_hWnd, IDC_DOOR_FIRST, BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1;
    job_.holdText = hold;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        list_.SetItemText(row, 1, L"");
        if (list_.GetCheck(row))
            job_.stations.push_back(MapDoorStation(row, static_cast<uint32_t>(list_.GetItemData(row))));
    }
    if (!g_pEntranceGuardServer) return;
    WriteLog("Batch door %s: %zu stations", action == 1 ? "open" : "close", job_.stations.size());
    running_ = true;
    // The window handle and the server pointer are copied, so the worker does not read the member
    // or the global while it runs.
    const HWND self = m_hWnd;
    CEntranceGuardServer* proxy = g_pEntranceGuardServer;
    worker_ = std::thread([this, self, proxy] {
        RunBatchDoorJob(
            job_, running_,
            [proxy](int cmd, const char* data, char** reply, int* length) {
                return proxy->SendCommand(cmd, data, reply, length);
            },
            [self](int code, int row) {
                ::PostMessageW(self, WM_BATCH_DOOR_PROGRESS, static_cast<WPARAM>(code), row);
            });
    });
}

LRESULT CBatOpenDoorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DOOR_OPEN) {
            Start(1);
            return 0;
        }
        if (LOWORD(wParam) == IDC_DOOR_CLOSE) {
            Start(2);
            return 0;
        }
        break;
    case WM_BATCH_DOOR_PROGRESS: {
        const int code = static_cast<int>(wParam), row = static_cast<int>(lParam);
        const DoorResultText text = DoorResultTextFor(code, job_.action);
        const std::wstring shown = text.program == 0 ? acctui::Public(static_cast<uint32_t>(text.id), L"")
                                                     : Lang(static_cast<uint32_t>(text.id), L"");
        // Used when the language tables give no text for the result, so the row never stays blank
        // after a report.
        std::wstring fallback;
        if (shown.empty()) {
            if (code == 0)
                fallback = job_.action == 1 ? L"Door opened" : L"Door closed";
            else if (code == kDoorResultStationBusy)
                fallback = L"Station busy";
            else if (code == kDoorResultStationOffline)
                fallback = L"Station offline";
            else
                fallback = job_.action == 1 ? L"Door open failed" : L"Door close failed";
        }
        if (row >= 0 && row < list_.GetItemCount())
            list_.SetItemText(row, 1, shown.empty() ? fallback.c_str() : shown.c_str());
        WriteLog("Batch door: row %d result %d", row, code);
        return 0;
    }
    case WM_DESTROY: StopWorker(); break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
