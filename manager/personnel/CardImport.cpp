/*
 * Gathers the ticked stations into the opener's queue, then works a queue of stations down to
 * empty with one server request per timer tick. The stations travel as plain pointers, so the
 * progress dialog looks each one up in the device map, under the map's lock, before it uses it.
 * The counts from the replies add up to a total that selects the closing message.
 */
#include "manager/personnel/CardImport.h"

#include "common/CLanguage.h"
#include "common/json/ZBJson.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/shell/EntranceGuardServer.h"

namespace {
constexpr uint32_t kKindGroup = 9;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 100;
}  // namespace

// ---- station choice --------------------------------------------------------------------------------

CPreSyncDataDlg::CPreSyncDataDlg(std::deque<CIDevice*>* queue, CWnd* parent)
    : CDialog(IDD_PRE_SYNC_DATA, parent), queue_(queue) {}

BOOL CPreSyncDataDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "station-choice");
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_PRE_SYNC_DATA);
    tree_.SubclassDlgItem(IDC_PRESYNCDATA_TREE, this);
    tree_.EnableCheckRoot();
    tree_.LoadDevices(&TheDeviceMap(), 0);
    toggle_ = 0;
    return TRUE;
}

void CPreSyncDataDlg::OnSelectAll() {
    for (HTREEITEM item = tree_.GetFirstVisibleItem(); item; item = tree_.GetNextVisibleItem(item))
        tree_.SetCheck(item, toggle_ == 0);
    // toggle_ remembers the last press, not the state of the boxes: the first press ticks, the
    // second unticks, whatever was ticked by hand in between.
    toggle_ = !toggle_;
}

void CPreSyncDataDlg::OnOK() {
    // Without a queue to fill, OK does nothing and the dialog stays open.
    if (!queue_) return;
    for (HTREEITEM item = tree_.GetFirstVisibleItem(); item; item = tree_.GetNextVisibleItem(item)) {
        auto* d = reinterpret_cast<CIDevice*>(tree_.GetItemData(item));
        // The low byte of the type is the device kind. A ticked group is not queued itself; its
        // devices count by their own ticks.
        if (d && tree_.GetCheck(item) && (d->GetType() & 0xFF) != kKindGroup) queue_->push_back(d);
    }
    // Returning before EndDialog keeps the dialog open, so the operator can still tick a station.
    if (queue_->empty()) return personnel::Tell(m_hWnd, 581);
    EndDialog(IDOK);
}

LRESULT CPreSyncDataDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) personnel::DialogClosed(this);
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_PRESYNCDATA_SELECT_ALL: OnSelectAll(); return 0;
        case IDC_PRESYNCDATA_OK: OnOK(); return 0;
        case IDC_PRESYNCDATA_CANCEL: EndDialog(IDCANCEL); return 0;
        default: break;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- import progress ----------------------------------------------------------------------------------

CImportCardFromDevice::CImportCardFromDevice(std::deque<CIDevice*> queue, CWnd* parent)
    : CDialog(IDD_CARD_IMPORT, parent), queue_(std::move(queue)) {}

BOOL CImportCardFromDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "card-import");
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_CARD_IMPORT);
    // PBM_SETRANGE takes both limits as 16-bit words, so the count is capped at 65535; 65536 would
    // otherwise wrap to 0.
    const auto top = static_cast<LPARAM>(std::min<size_t>(queue_.size(), 0xFFFF));
    ::SendDlgItemMessageW(m_hWnd, IDC_CARDIMPORT_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(top)));
    ::SendDlgItemMessageW(m_hWnd, IDC_CARDIMPORT_PROGRESS, PBM_SETPOS, 0, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_CARDIMPORT_PROGRESS, PBM_SETSTEP, 1, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_CONTINUE), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_EXIT), FALSE);
    if (!m_showContinue) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_CONTINUE), SW_HIDE);
    // Each tick handles one station and returns to the message loop, which lets the bar repaint
    // between requests.
    SetTimer(kTickTimer, kTickMs, nullptr);
    return TRUE;
}

void CImportCardFromDevice::OnTick() {
    if (queue_.empty()) {
        // The timer stops first, so no further tick can enter this branch again while the closing
        // message is handled.
        KillTimer(kTickTimer);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_CONTINUE), TRUE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_EXIT), TRUE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CARDIMPORT_PROGRESS), SW_HIDE);
        personnel::Tell(m_hWnd, m_total > 0 ? 466 : 620);
        // The posted close ends the dialog with IDCANCEL; only the continue button ends it with
        // IDOK.
        PostMessage(WM_CLOSE);
        return;
    }
    CIDevice* d = queue_.front();
    // The station leaves the queue before it is asked, so a failed request is not repeated and the
    // queue shrinks on every tick.
    queue_.pop_front();
    uint32_t id = 0;
    bool usable = false;
    {
        // The station may have left the map since it was chosen.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        // The pointer is compared by address and dereferenced only after a match, because a
        // station that left the map may no longer exist. The lock ends with this block, so the
        // server request does not hold up other users of the map.
        for (const auto& [key, device] : TheDeviceMap())
            if (device == d) {
                id = key;
                usable = d->GetLinkStatus() == 0 || d->GetLinkStatus() == 12;
            }
    }
    // A station that is gone or has another link status is passed over without a request, but the
    // bar still advances.
    if (usable && g_pEntranceGuardServer) {
        ++m_requests;
        std::string reply;
        const int r = personnel::Send(28, "{\"id\":" + std::to_string(id) + "}", &reply);
        ZBJson j(false);
        // A failed, empty or unreadable reply adds nothing, and a negative count is taken as 0 so
        // that it cannot lower the total.
        if (r >= 0 && !reply.empty() && j.parse(reply.data(), reply.size()))
            m_total += std::max(0, j.getNumber("add_card_count", 0));
    }
    ::SendDlgItemMessageW(m_hWnd, IDC_CARDIMPORT_PROGRESS, PBM_STEPIT, 0, 0);
}

LRESULT CImportCardFromDevice::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: personnel::DialogClosed(this); break;
    case WM_TIMER:
        if (wParam == kTickTimer) OnTick();
        return 0;
    case WM_CLOSE: EndDialog(IDCANCEL); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == IDC_CARDIMPORT_CONTINUE) EndDialog(IDOK);
        if (LOWORD(wParam) == IDC_CARDIMPORT_EXIT) EndDialog(IDCANCEL);
        return 0;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
