// Sections: opening / reload and loading / commands / window
#include "manager/personnel/DeviceCard.h"

#include <deque>

#include "common/CLanguage.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/personnel/CardImport.h"
#include "manager/personnel/DeviceCardRows.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"

using personnel::Public;
using personnel::Send;
using personnel::Text;

namespace {
constexpr uint32_t kKindStation = 3;

// The import dialog tests for the same two link statuses, so a change here probably belongs there
// too.
bool Usable(const CIDevice& d) { return d.GetLinkStatus() == 0 || d.GetLinkStatus() == 12; }

bool MayImport() {
    // Without a server object the rights count as -1, which permits the import. Otherwise bit 0x2
    // decides: rights 6 show the button, rights 5 hide it.
    const int32_t rights = g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : -1;
    return rights == -1 || (rights & 0x2);
}
}  // namespace

// ---- opening ----------------------------------------------------------------------------------------

CDeviceCard::CDeviceCard(CWnd* parent) : InsideDialog(IDD_DEVICE_CARD, parent) {}

BOOL CDeviceCard::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_DEVICE_CARD);
    tree_.Create(
        WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        CRect(5, 30, 255, 300), this, IDC_DEVCARD_TREE);
    tree_.LoadDevices(nullptr, 0);
    list_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(260, 30, 600, 300), this,
                 IDC_DEVCARD_LIST);
    list_.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    struct Column {
        bool program;
        uint32_t id;
        int width;
        int sort;
    };
    // The order must match DeviceCardCells, since cell n is written to column n. An id of 0 leaves
    // the title empty, as for the row number; program selects Text instead of Public as the source
    // of the title.
    const Column columns[kDeviceCardColumns] = {{true, 0, 60, 0},    {false, 100082, 100, 1}, {true, 373, 100, 1},
                                                {true, 377, 100, 3}, {true, 378, 80, 3},      {true, 388, 60, 3},
                                                {true, 374, 80, 1},  {true, 380, 100, 3},     {true, 387, 280, 3},
                                                {true, 526, 100, 3}, {true, 355, 100, 3}};
    for (int i = 0; i < kDeviceCardColumns; ++i) {
        const Column& c = columns[i];
        const std::wstring title = c.id == 0 ? std::wstring() : c.program ? Text(c.id) : Public(c.id);
        list_.InsertColumn(i, title.c_str(), c.width, c.sort, LVCFMT_CENTER);
    }
    importButton_.SubclassDlgItem(IDC_DEVCARD_IMPORT, this);
    deleteButton_.SubclassDlgItem(IDC_DEVCARD_DELETE, this);
    for (CImageBtn* button : {&importButton_, &deleteButton_}) button->m_backColor = 0xFFFFFF;
    importButton_.SetImage(GetSkinImagePath(122).c_str());
    deleteButton_.SetImage(GetSkinImagePath(119).c_str());
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DEVCARD_IMPORT), MayImport() ? SW_SHOW : SW_HIDE);
    CRect client;
    GetClientRect(&client);
    // Sizes that arrived before the tree and the list existed were ignored by Layout, so the first
    // arrangement is made here.
    Layout(client.Width(), client.Height());
    return TRUE;
}

void CDeviceCard::Layout(int width, int height) {
    // WM_SIZE can arrive while the dialog is still being created, before either control has a
    // window.
    if (!tree_.GetSafeHwnd() || !list_.GetSafeHwnd()) return;
    CRect button;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_DEVCARD_IMPORT), &button);
    ScreenToClient(&button);
    // The import button marks the top edge even when it is hidden, because a hidden window keeps
    // its rectangle; the layout therefore does not depend on the operator's rights.
    const int top = button.bottom + 5;
    tree_.MoveWindow(5, top, 250, std::max(0, height - top));
    // A client width of 800 gives the list 535, from 260 up to a margin of 5. The lower bound of 0
    // keeps a very small page from asking for a negative size.
    list_.MoveWindow(260, top, std::max(0, width - 5 - 260), std::max(0, height - top));
}

// ---- reload and loading ----------------------------------------------------------------------------------

void CDeviceCard::Refresh() {
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DEVCARD_IMPORT), MayImport() ? SW_SHOW : SW_HIDE);
    ClearRows();
    // Cleared before the items are deleted, so that shown_ never keeps the handle of an item that
    // is gone.
    shown_ = nullptr;
    tree_.DeleteAllItems();
    {
        // The lock covers only the walk over the map; the server requests in LoadCards run after
        // it is released.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        for (const auto& [id, d] : TheDeviceMap()) {
            if (!d || (d->GetType() & 0xFF) != kKindStation) continue;
            // The type packs the kind in its low byte and the model in the next one: 0x0403 is
            // kind 3, model 4, and gets icon 0.
            const uint32_t model = (d->GetType() >> 8) & 0xFF;
            const int icon = (model == 2 || model == 4 || model == 6 || model == 7 || model == 8) ? 0 : 2;
            HTREEITEM item = tree_.InsertItem(d->GetName().c_str(), icon, icon);
            tree_.SetItemData(item, reinterpret_cast<DWORD_PTR>(d));
        }
    }
    // Only the first station is considered. If it is not usable, the list stays empty and nothing
    // is selected here; the loop does not go on to the next one.
    for (HTREEITEM item = tree_.GetRootItem(); item; item = tree_.GetNextSiblingItem(item)) {
        CIDevice* d = StationOf(item);
        if (!d) continue;
        if (Usable(*d)) {
            // Set before SelectItem, because the selection notification loads cards only for an
            // item other than shown_. In the reverse order the cards would be requested twice.
            shown_ = item;
            tree_.SelectItem(item);
            tree_.EnsureVisible(item);
            LoadCards(item);
        }
        break;
    }
}

CIDevice* CDeviceCard::StationOf(HTREEITEM item) const {
    if (!item) return nullptr;
    auto* d = reinterpret_cast<CIDevice*>(tree_.GetItemData(item));
    return d && (d->GetType() & 0xFF) == kKindStation ? d : nullptr;
}

// persons_ owns the person records but not its keys, which are the CString pointers stored as row
// data. Rows and records go together, so no row is left whose person has been freed.
void CDeviceCard::ClearRows() {
    if (list_.GetSafeHwnd()) list_.DeleteAllItemsEx();
    persons_.clear();
}

void CDeviceCard::LoadCards(HTREEITEM item) {
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The old rows go before the station is checked, so a station that cannot be asked shows an
    // empty list and not the cards of the previous one.
    ClearRows();
    m_pagesRequested = 0;
    CIDevice* d = StationOf(item);
    if (!d || !Usable(*d) || d->GetID() < 1) {
        ::SetCursor(old);
        return;
    }
    const std::string idBody = "{\"id\":" + std::to_string(d->GetID()) + "}";
    const std::wstring none = Text(662);
    std::string reply;
    // If this request or the next one fails, the table still holds the "none" text at 0 and the
    // cards are loaded all the same.
    const std::vector<std::wstring> schedules =
        Send(21, idBody, &reply) >= 0 ? ParseCardSchedules(reply, none) : std::vector<std::wstring>{none};
    const std::map<uint32_t, std::wstring> groups =
        Send(19, idBody, &reply) >= 0 ? ParseCardGroups(reply, none) : std::map<uint32_t, std::wstring>{{0, none}};
    CardCellWords words{{Public(100034), Public(100035), Public(100084)}, Public(100038), Public(100039)};

    // Drawing is off while rows are added. The loop below is left only by break or by its
    // condition, so the matching SetRedraw(TRUE) is reached.
    list_.SetRedraw(FALSE);
    std::vector<std::unique_ptr<PERSONEL_INFO>> cards;
    // Pages count from 1, and the loop ends at the row limit, on a failed request or on a page
    // that adds nothing. If the server sends 20, 20 and 5 cards, a fourth request that brings none
    // ends it.
    for (int page = 1; cards.size() < kMaxDeviceCardRows; ++page) {
        ++m_pagesRequested;
        const std::string body = "{\"id\":" + std::to_string(d->GetID()) + ",\"page\":" + std::to_string(page) + "}";
        const int r = Send(39, body, &reply);
        if (r < 0) {
            // The rows of the pages already read stay in the list.
            ReportServerError(r);
            break;
        }
        // Marks where the new page starts, so that only its cards become rows.
        const size_t before = cards.size();
        if (AppendCardPage(reply, cards, kMaxDeviceCardRows) == 0) break;
        for (size_t i = before; i < cards.size(); ++i) {
            const std::vector<std::wstring> cells = DeviceCardCells(i, *cards[i], groups, schedules, words);
            const int row = list_.InsertItem(static_cast<int>(i), cells[0].c_str());
            if (row < 0) continue;
            for (int c = 1; c < kDeviceCardColumns; ++c)
                list_.SetItemText(row, c, cells[static_cast<size_t>(c)].c_str());
            // Each row gets its own key object, whose address is both the row's data and the key
            // in persons_. The person is thus found from the row itself and not from its position,
            // which may change.
            auto* key = new CString(cells[0].c_str());
            list_.SetItemData(row, reinterpret_cast<DWORD_PTR>(key));
            // The moved-from slot stays in cards as null, so its size still counts all cards read,
            // for the limit as well as for the next row number.
            persons_[key] = std::move(cards[i]);
        }
    }
    list_.SetRedraw(TRUE);
    list_.Invalidate();
    ::SetCursor(old);
}

// ---- commands ----------------------------------------------------------------------------------------

void CDeviceCard::OnDeleteCards() {
    // Cards are deleted from the station whose cards the list shows.
    if (!StationOf(shown_)) return personnel::Tell(m_hWnd, 581);
    std::vector<PERSONEL_INFO*> queue;
    for (int i = 0; i < list_.GetItemCount(); ++i) {
        if (!list_.GetCheck(i)) continue;
        // A row whose data is not a known key is skipped, so only persons still held in persons_
        // are queued.
        const auto found = persons_.find(reinterpret_cast<const CString*>(list_.GetItemData(i)));
        if (found != persons_.end()) queue.push_back(found->second.get());
    }
    if (queue.empty()) return personnel::Tell(m_hWnd, 402);
    RunSyncDataDialog(this, queue, true, false, false);
    // The queue points into persons_, which this call empties, so the reload must come after the
    // dialog call has returned.
    LoadCards(shown_);
}

void CDeviceCard::OnImportCards() {
    std::deque<CIDevice*> stations;
    CPreSyncDataDlg choose(&stations, this);
    if (choose.DoModal() != IDOK) return;
    // The progress dialog takes over the list of chosen stations; the local queue is not used
    // again.
    CImportCardFromDevice import(std::move(stations), this);
    import.DoModal();
}

// ---- window ----------------------------------------------------------------------------------------------

BOOL CDeviceCard::PreTranslateMessage(MSG* msg) {
    // An embedded page never closes itself.
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

LRESULT CDeviceCard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    case WM_DESTROY: ClearRows(); break;
    // Returning without the base class keeps the page's window in existence; only its rows are
    // dropped.
    case WM_CLOSE: ClearRows(); return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == IDC_DEVCARD_TREE && hdr->code == TVN_SELCHANGEDW) {
            const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lParam);
            HTREEITEM item = change->itemNew.hItem;
            // Skips the notification that Refresh causes by selecting the item it has already
            // recorded.
            if (item && item != shown_) {
                shown_ = item;
                if (StationOf(item)) LoadCards(item);
            }
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case IDC_DEVCARD_DELETE: OnDeleteCards(); return 0;
        case IDC_DEVCARD_IMPORT: OnImportCards(); return 0;
        case IDC_DEVCARD_EXIT: PostMessage(WM_CLOSE); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
