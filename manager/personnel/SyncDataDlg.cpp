// Sections: choices / opening / controls / worker / late answers
#include "manager/personnel/SyncDataDlg.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "common/CLanguage.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CFileDialog.h"

using personnel::Public;
using personnel::Send;
using personnel::Text;

namespace {

// Compared with the low byte of a device's GetType(); the next byte up is the model. A type of
// 0x0503 is kind 3, a station, of model 5.
constexpr uint32_t kKindStation = 3;
constexpr uint32_t kKindGroup = 9;
// Pixels: the tree keeps the columns left of kLeft, the button band starts at kResultTop, and the
// results list starts below it at 340 + 60 = 400.
constexpr int kLeft = 240, kResultTop = 340, kBand = 60;
// Together with kAnswerPoll this bounds one wait to about five seconds (50 x 100 ms).
constexpr int kAnswerPolls = 50;
constexpr auto kAnswerPoll = std::chrono::milliseconds(100);
// 16 MiB; RunOnce treats a larger file as empty, which turns the file step off.
constexpr size_t kSecFileLimit = 16u << 20;

// Gate for a station's turn: with any link status other than these two, SyncStation reports a
// failed login and sends nothing.
bool Usable(uint32_t linkStatus) { return linkStatus == 0 || linkStatus == 12; }

// The station's link status now; a station that left the map reads as offline.
uint32_t LinkStatusOf(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
    const auto it = TheDeviceMap().find(id);
    // 0xFFFFFFFF is neither of the values Usable accepts, so a missing station takes the same path
    // as an offline one.
    return it == TheDeviceMap().end() || !it->second ? 0xFFFFFFFFu : it->second->GetLinkStatus();
}

// Columns get their indexes in list order, and FillPersonList writes cells by those numbers, so a
// reordered list needs the SetItemText calls changed too.
void AddColumns(CListCtrl& list, std::initializer_list<std::pair<std::wstring, int>> columns) {
    int i = 0;
    for (const auto& [title, width] : columns)
        kdx::manager::InsertFittedColumn(list, i++, title.c_str(), LVCFMT_LEFT, width);
}

}  // namespace

// ---- choices --------------------------------------------------------------------------------------

CPreSyncDlg::CPreSyncDlg(CWnd* parent) : CDialog(IDD_PRE_SYNC, parent) {}

BOOL CPreSyncDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "sync-choices");
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_PRE_SYNC);
    // Every opening starts from persons only; values set by the caller before DoModal are
    // overwritten here.
    m_groups = FALSE;
    m_persons = TRUE;
    m_sec = FALSE;
    ::CheckDlgButton(m_hWnd, IDC_PRESYNC_GROUPS, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_PRESYNC_PERSONS, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_PRESYNC_SEC, BST_UNCHECKED);
    return TRUE;
}

void CPreSyncDlg::OnOK() {
    // The boxes are read before EndDialog because the caller looks at these members after DoModal,
    // when the controls no longer exist.
    m_groups = ::IsDlgButtonChecked(m_hWnd, IDC_PRESYNC_GROUPS) == BST_CHECKED;
    m_persons = ::IsDlgButtonChecked(m_hWnd, IDC_PRESYNC_PERSONS) == BST_CHECKED;
    m_sec = ::IsDlgButtonChecked(m_hWnd, IDC_PRESYNC_SEC) == BST_CHECKED;
    EndDialog(IDOK);
}

LRESULT CPreSyncDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) personnel::DialogClosed(this);
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- opening ----------------------------------------------------------------------------------------

CSyncDataDlg::CSyncDataDlg(std::vector<PERSONEL_INFO*> persons, bool deleteMode, CWnd* parent)
    : CDialog(IDD_SYNC_DATA, parent), rows_(std::move(persons)), deleteMode_(deleteMode) {
    // Null entries are dropped once here, so FillPersonList and the worker can dereference each
    // row without a check.
    std::erase(rows_, nullptr);
}

// Covers a dialog that ends without OnCancel: destroying a std::thread that is still joinable
// would terminate the program.
CSyncDataDlg::~CSyncDataDlg() { StopWorker(); }

BOOL CSyncDataDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "sync");
    if (deleteMode_) SetWindowTextW(m_hWnd, Text(520).c_str());
    ::CheckDlgButton(m_hWnd, IDC_SYNC_SELECT_ALL, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SYNC_GROUPS, m_groups ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SYNC_SEC, m_sec ? BST_CHECKED : BST_UNCHECKED);
    // The file controls start disabled and are enabled further down only when the file option came
    // in set.
    for (int id : {IDC_SYNC_SEC_PW_LABEL, IDC_SYNC_SEC_PW, IDC_SYNC_SEC_CHOOSE, IDC_SYNC_SEC_NAME})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);

    // The worker's texts are all looked up here on the window's thread, before StartWorker; the
    // worker then only reads words_.
    words_.loginFailed = Text(710);
    words_.transport = Public(100033);
    words_.groupsDone = Text(154) + L" " + Text(159) + L"," + Text(355) + L"," + Text(473) + L" " + Text(390);
    words_.invalidAuth = Text(264);
    words_.noCentre = Text(667);
    words_.synced = Public(100097);
    words_.noAnswer = Public(100107);
    words_.secNoAnswer = Public(100110);
    words_.secDone = Public(100109);
    words_.secFailed = Public(100103);
    words_.importFailed = Public(100108);
    // Filled by position, so the order of these five texts matters to BuildSyncLists.
    words_.lists = {Text(373), Text(145), Public(100099), Text(395), Public(100083)};

    CRect client;
    GetClientRect(&client);
    // The tree is not part of the dialog template, so it is created in code; Layout does nothing
    // until it exists.
    tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                 CRect(2, 2, 236, client.bottom - 2), this, IDC_SYNC_TREE);
    tree_.EnableCheckRoot();
    tree_.LoadDevices(&TheDeviceMap(), 1);
    persons_.SubclassDlgItem(IDC_SYNC_PERSONS, this);
    results_.SubclassDlgItem(IDC_SYNC_RESULTS, this);
    FillPersonList();
    if (deleteMode_)
        for (int id : {IDC_SYNC_GROUPS, IDC_SYNC_SEC, IDC_SYNC_SEC_PW_LABEL, IDC_SYNC_SEC_PW, IDC_SYNC_SEC_CHOOSE,
                       IDC_SYNC_SEC_NAME})
            ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    // The thread only goes to sleep at this point; its first round starts when OnExecute signals
    // it.
    StartWorker();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_STOP), FALSE);
    if (m_sec)
        for (int id : {IDC_SYNC_SEC_PW_LABEL, IDC_SYNC_SEC_PW, IDC_SYNC_SEC_CHOOSE, IDC_SYNC_SEC_NAME})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    Layout(client.Width(), client.Height());
    return TRUE;
}

// Fills one row per person and also sets up the empty results list, so it must run after both
// lists are subclassed.
void CSyncDataDlg::FillPersonList() {
    persons_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    AddColumns(persons_, {{Public(100082), 80},
                          {Text(377), 60},
                          {Text(378), 50},
                          {Text(373), 80},
                          {Text(388), 50},
                          {Text(380), 80},
                          {Text(374), 80},
                          {Text(387), 280}});
    // Indexed by the gender value: 0 and 1 have their own text, and 2 or more share the third.
    const std::wstring gender[3] = {Public(100034), Public(100035), Public(100084)};
    const std::wstring yes = Public(100038), no = Public(100039);
    int row = 0;
    for (const PERSONEL_INFO* p : rows_) {
        const int i = persons_.InsertItem(row++, p->user_id.c_str());
        // A person whose row can't be inserted is missing from the view only; the sync itself
        // works from rows_, not from the list.
        if (i < 0) continue;
        persons_.SetItemText(i, 1, p->name.c_str());
        persons_.SetItemText(i, 2, gender[p->gender < 2 ? p->gender : 2].c_str());
        persons_.SetItemText(i, 3, p->card_num.c_str());
        persons_.SetItemText(i, 4, (p->card_enable ? yes : no).c_str());
        persons_.SetItemText(i, 5, HexAddressToText(p->sip_num).c_str());
        persons_.SetItemText(i, 6, std::to_wstring(p->virtual_num).c_str());
        persons_.SetItemText(i, 7,
                             ValidityCellText(p->card_start_valid_date, p->card_start_valid_time,
                                              p->card_end_valid_date, p->card_end_valid_time)
                                 .c_str());
        // The row borrows the caller's record, so the records must outlive the dialog.
        persons_.SetItemData(i, reinterpret_cast<DWORD_PTR>(p));
    }
    results_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    AddColumns(results_, {{Text(294), 160}, {L"", 500}});
}

// Places the controls from the client size. WM_SIZE can arrive before OnInitDialog has created the
// tree, hence the early return.
void CSyncDataDlg::Layout(int width, int height) {
    if (!tree_.GetSafeHwnd()) return;
    tree_.MoveWindow(2, 2, 234, std::max(0, height - 4));
    auto place = [&](int id, int x, int y, int w, int h) {
        if (HWND c = ::GetDlgItem(m_hWnd, id)) ::MoveWindow(c, x, y, w, h, TRUE);
    };
    // Keeps right at 250 or more, so the widths computed as right - kLeft never fall below 10 in a
    // narrow window.
    const int right = std::max(kLeft + 10, width - 2);
    int y = 2;
    place(IDC_SYNC_SELECT_ALL, kLeft, y, 120, 24);
    if (!deleteMode_) {
        y += 29;
        place(IDC_SYNC_GROUPS, kLeft, y, right - kLeft, 24);
        y += 29;
        int x = kLeft;
        // Each control starts 5 pixels after the one before it, which gives x = 240, 365, 450, 635
        // and 760.
        for (auto [id, w] : {std::pair{IDC_SYNC_SEC, 120},
                             {IDC_SYNC_SEC_CHOOSE, 80},
                             {IDC_SYNC_SEC_NAME, 180},
                             {IDC_SYNC_SEC_PW_LABEL, 120},
                             {IDC_SYNC_SEC_PW, 180}}) {
            place(id, x, y, w, 24);
            x += w + 5;
        }
    }
    // The persons list takes what is left above the band: y is 89 and the height 251 normally, but
    // y is 31 and the height 309 in delete mode, where the two option rows are left out.
    y += 29;
    place(IDC_SYNC_PERSONS, kLeft, y, right - kLeft, std::max(0, kResultTop - y));
    const int mid = (kLeft + right) / 2;
    const int buttonTop = kResultTop + (kBand - 24) / 2;
    // Both buttons are 120 wide with centres 100 to either side of mid, leaving a gap of 80
    // between them.
    place(IDC_SYNC_EXECUTE, mid - 100 - 60, buttonTop, 120, 24);
    place(IDC_SYNC_STOP, mid + 100 - 60, buttonTop, 120, 24);
    place(IDC_SYNC_RESULTS, kLeft, kResultTop + kBand, right - kLeft, std::max(0, height - 2 - kResultTop - kBand));
}

// ---- controls ------------------------------------------------------------------------------------------

void CSyncDataDlg::ReadOptions() {
    m_groups = ::IsDlgButtonChecked(m_hWnd, IDC_SYNC_GROUPS) == BST_CHECKED;
    m_sec = ::IsDlgButtonChecked(m_hWnd, IDC_SYNC_SEC) == BST_CHECKED;
    groupsOption_ = m_groups != 0;
    secOption_ = m_sec != 0;
    // Holds 255 characters and the terminator; a longer password is cut off.
    wchar_t pw[256] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_SYNC_SEC_PW, pw, 256);
    secPassword_ = kdx::ToNarrow(pw);
}

void CSyncDataDlg::OnSelectAll() {
    const BOOL on = ::IsDlgButtonChecked(m_hWnd, IDC_SYNC_SELECT_ALL) == BST_CHECKED;
    for (HTREEITEM item = tree_.GetFirstVisibleItem(); item; item = tree_.GetNextVisibleItem(item))
        tree_.SetCheck(item, on);
}

// Gathers the checked stations, refuses what can't run, then hands the round to the worker. No
// refusal changes the controls or chosen_.
void CSyncDataDlg::OnExecute() {
    ReadOptions();
    std::vector<Station> chosen;
    // A station can be checked itself and also belong to one or more checked groups; comparing ids
    // keeps it to one turn. Id, name and model are copied, so the worker holds no device pointers
    // after the map lock is released.
    auto choose = [&](CIDevice* d) {
        for (const Station& s : chosen)
            if (s.id == d->GetID()) return;
        chosen.push_back({d->GetID(), d->GetName(), (d->GetType() >> 8) & 0xFF});
    };
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        for (HTREEITEM item = tree_.GetFirstVisibleItem(); item; item = tree_.GetNextVisibleItem(item)) {
            auto* d = reinterpret_cast<CIDevice*>(tree_.GetItemData(item));
            if (!d || !tree_.GetCheck(item)) continue;
            if ((d->GetType() & 0xFF) == kKindStation) {
                choose(d);
            } else if ((d->GetType() & 0xFF) == kKindGroup) {
                // A checked group stands for each station in the map that belongs to it, whether
                // or not the station's own box is checked.
                for (const auto& [id, station] : TheDeviceMap())
                    if (station && (station->GetType() & 0xFF) == kKindStation && station->InGroup(d->GetID()))
                        choose(station);
            }
        }
    }
    if (chosen.empty()) return personnel::Tell(m_hWnd, 581);
    // Without persons there is still work if schedules or the file are to be sent.
    if (!m_groups && !m_sec && rows_.empty()) return personnel::Tell(m_hWnd, 402);
    if (m_sec && secPath_.empty()) return (void)personnel::Ask(m_hWnd, Public(100102), MB_OK);
    // Needed although the Execute button is disabled during a run: OnStop enables it again while
    // the worker may still be inside a command. It must come before chosen_ is replaced, since the
    // worker iterates over that vector.
    if (!idle_) return personnel::Tell(m_hWnd, 428);
    chosen_ = std::move(chosen);
    g_hImportWnd = m_hWnd;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_STOP), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_EXECUTE), FALSE);
    tree_.EnableWindow(FALSE);
    // Cleared before the worker wakes; a flag left from the last stop would end the new round
    // before its first station.
    stop_ = false;
    {
        std::lock_guard<std::mutex> lock(startLock_);
        // Set here and not left to the worker, so a second Execute or a Cancel that comes before
        // the thread wakes already sees it as busy.
        idle_ = false;
        started_ = true;
    }
    startSignal_.notify_one();
}

// Only raises a flag. A command already being sent runs to its end, and until the worker is idle
// again OnExecute and OnCancel refuse with a message.
void CSyncDataDlg::OnStop() {
    stop_ = true;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_STOP), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_EXECUTE), TRUE);
    tree_.EnableWindow(TRUE);
}

void CSyncDataDlg::OnChooseSecFile() {
    CFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"SEC Files (*.sec)|*.sec|All Files (*.*)|*.*||", this);
    if (open.DoModal() != IDOK) return;
    const std::wstring name = open.GetFileName().GetString();
    // A name of 65 characters or more is refused before anything is stored, so the earlier choice
    // stays in force.
    if (name.size() >= 65) return personnel::Tell(m_hWnd, 134);
    SetDlgItemTextW(m_hWnd, IDC_SYNC_SEC_NAME, name.c_str());
    secPath_ = open.GetPathName().GetString();
}

// Refused while a round runs. Once idle, the worker is joined before the window goes, because it
// posts to m_hWnd.
void CSyncDataDlg::OnCancel() {
    if (!idle_) return personnel::Tell(m_hWnd, 428);
    StopWorker();
    // Cleared only if it still holds this window, so a handle stored by another one is left alone.
    if (g_hImportWnd.load() == m_hWnd) g_hImportWnd = nullptr;
    CDialog::OnCancel();
}

// Gives each result as "station: message", in list order; before the list exists the answer is
// empty.
std::vector<std::wstring> CSyncDataDlg::ResultRows() const {
    std::vector<std::wstring> rows;
    if (!results_.GetSafeHwnd()) return rows;
    for (int i = 0; i < results_.GetItemCount(); ++i)
        rows.push_back(std::wstring(results_.GetItemText(i, 0).GetString()) + L": " +
                       results_.GetItemText(i, 1).GetString());
    return rows;
}

LRESULT CSyncDataDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        personnel::DialogClosed(this);
        if (g_hImportWnd.load() == m_hWnd) g_hImportWnd = nullptr;
        break;
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    case WM_SYNC_RESULTS: DrainRows(); return 0;
    case WM_IMPORT_PROGRESS: OnImportProgress(wParam, lParam); return 0;
    case WM_SYNC_FINISHED:
        // Rows queued without a message of their own are drawn first, so the list is complete
        // while the closing box is open.
        DrainRows();
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_EXECUTE), TRUE);
        tree_.EnableWindow(TRUE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYNC_STOP), FALSE);
        personnel::Tell(m_hWnd, 466);
        return 0;
    case WM_COMMAND:
        // Other notifications, such as edits in the password box, go on to the base class.
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case IDC_SYNC_EXECUTE: OnExecute(); return 0;
        case IDC_SYNC_STOP: OnStop(); return 0;
        case IDC_SYNC_SELECT_ALL: OnSelectAll(); return 0;
        case IDC_SYNC_SEC_CHOOSE: OnChooseSecFile(); return 0;
        case IDC_SYNC_SEC: {
            ReadOptions();
            for (int id : {IDC_SYNC_SEC_PW_LABEL, IDC_SYNC_SEC_PW, IDC_SYNC_SEC_CHOOSE, IDC_SYNC_SEC_NAME})
                ::EnableWindow(::GetDlgItem(m_hWnd, id), m_sec);
            return 0;
        }
        case IDC_SYNC_GROUPS: ReadOptions(); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- worker ---------------------------------------------------------------------------------------------

void CSyncDataDlg::StartWorker() {
    // Set before the thread exists, since both the loop and the station steps give up when it is
    // false.
    run_ = true;
    idle_ = true;
    worker_ = std::thread([this] { WorkerLoop(); });
}

// Can be called twice: after the first join the thread is no longer joinable, so the destructor's
// call following OnCancel returns at once.
void CSyncDataDlg::StopWorker() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(startLock_);
        // With started_ also set, the sleeping worker wakes, finds run_ false and returns instead
        // of starting a round.
        run_ = false;
        started_ = true;
    }
    startSignal_.notify_one();
    // Blocks until the worker returns, including any command it is in the middle of.
    worker_.join();
}

void CSyncDataDlg::WorkerLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(startLock_);
            // Becomes true under the lock that the wait then releases. OnExecute takes the same
            // lock after seeing it true, so the worker is already waiting when the start flags are
            // set.
            idle_ = true;
            // Testing the flag guards against spurious wake-ups and against a signal sent before
            // the wait began.
            startSignal_.wait(lock, [this] { return started_.load(); });
            // Consumed at once, so one Execute gives exactly one round.
            started_ = false;
            if (!run_) return;
            idle_ = false;
        }
        RunOnce();
        ::PostMessageW(m_hWnd, WM_SYNC_FINISHED, 0, 0);
    }
}

// One round over chosen_. The file is read once and shared by all stations; if it can't be opened,
// is empty or is over the limit, secFile stays empty and the stations skip the file step.
void CSyncDataDlg::RunOnce() {
    std::string secFile;
    if (secOption_ && !secPath_.empty()) {
        std::ifstream in(kdx::WideToUtf8(secPath_), std::ios::binary);
        if (in) {
            secFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (secFile.size() > kSecFileLimit) secFile.clear();
        }
    }
    for (const Station& station : chosen_) {
        if (stop_ || !run_) break;
        SyncStation(station, secFile);
    }
}

// The first "%s" is replaced by the station's name; a text without that mark gets the name
// appended, so the row names the station either way.
std::wstring CSyncDataDlg::NoCentreModeText(const std::wstring& name) const {
    std::wstring text = words_.noCentre;
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, name);
    else
        text += name;
    return text;
}

// One station's turn, on the worker thread: schedules if chosen, then the persons, then the file.
// An unusable link or a transport failure with the schedules ends the turn; other outcomes add
// their row and the next step follows.
void CSyncDataDlg::SyncStation(const Station& station, const std::string& secFile) {
    {
        std::lock_guard<std::mutex> lock(answerLock_);
        earlyAnswers_.erase(station.id);  // one of an earlier round, which nobody waited for
    }
    if (!Usable(LinkStatusOf(station.id))) return AddRow(station.name, words_.loginFailed);
    // Goes into the persons command; it drops to 0 only when the schedules were accepted in this
    // same turn.
    int groupFlag = 1;
    if (groupsOption_) {
        std::string reply;
        const int r = Send(25, SyncSchedulesBody(station.id), &reply);
        switch (ReadSyncReply(r, reply.data(), static_cast<int>(reply.size()))) {
        case SyncOutcome::kTransport: return AddRow(station.name, words_.transport);
        case SyncOutcome::kSucceeded:
            AddRow(station.name, words_.groupsDone);
            groupFlag = 0;
            break;
        case SyncOutcome::kInvalidAuth: AddRow(station.name, words_.invalidAuth); break;
        case SyncOutcome::kNoCentreMode: AddRow(station.name, NoCentreModeText(station.name)); break;
        case SyncOutcome::kFailed: AddRow(station.name, words_.importFailed); break;
        default: break;
        }
    }
    // The rows gathered until a stop are still sent to this station.
    std::vector<const PERSONEL_INFO*> rows;
    for (const PERSONEL_INFO* p : rows_) {
        if (stop_ || !run_) break;
        rows.push_back(p);
    }
    const SyncLists lists = BuildSyncLists(rows, deleteMode_, station.model, words_.lists);
    // Refusals are queued without a message each; the single post after the loop draws them
    // together.
    for (const std::wstring& refusal : lists.refusals) AddRow(station.name, refusal, false);
    ::PostMessageW(m_hWnd, WM_SYNC_RESULTS, 0, 0);

    // Decided before the persons are sent, because the success row below depends on whether a file
    // follows.
    const bool fileStep = secOption_ && !secFile.empty() && ModelTakesEveryPerson(station.model);
    if (!lists.empty()) {
        std::string reply;
        // 27 deletes the persons and 26 writes them; the file step below also uses 26, with a
        // different body.
        const int r = Send(deleteMode_ ? 27 : 26, SyncPersonsBody(station.id, deleteMode_, lists, groupFlag), &reply);
        switch (ReadSyncReply(r, reply.data(), static_cast<int>(reply.size()))) {
        case SyncOutcome::kTransport: AddRow(station.name, words_.transport); break;
        case SyncOutcome::kSucceeded:
            // When a file follows, success is reported by that step, so the station doesn't get
            // the same row twice.
            if (!fileStep) AddRow(station.name, words_.synced);
            break;
        case SyncOutcome::kInvalidAuth: AddRow(station.name, words_.invalidAuth); break;
        case SyncOutcome::kNoCentreMode: AddRow(station.name, NoCentreModeText(station.name)); break;
        case SyncOutcome::kFailed: AddRow(station.name, words_.importFailed); break;
        // The server took the command but the station's result comes later, as WM_IMPORT_PROGRESS.
        // Kind 2 stands for persons and kind 1 for the file.
        case SyncOutcome::kWaitForAnswer: WaitForAnswer(2, station, words_.noAnswer); break;
        default: break;
        }
    }
    // Doesn't depend on the persons step: it also runs when there were no persons to send or their
    // command failed.
    if (fileStep) {
        std::string reply;
        const int r = Send(26, SyncSecFileBody(station.id, secFile, secPassword_), &reply);
        switch (ReadSyncReply(r, reply.data(), static_cast<int>(reply.size()))) {
        case SyncOutcome::kTransport: AddRow(station.name, words_.transport); break;
        case SyncOutcome::kSucceeded: AddRow(station.name, words_.synced); break;
        case SyncOutcome::kInvalidAuth: AddRow(station.name, words_.invalidAuth); break;
        case SyncOutcome::kNoCentreMode: AddRow(station.name, NoCentreModeText(station.name)); break;
        case SyncOutcome::kFailed: AddRow(station.name, words_.importFailed); break;
        case SyncOutcome::kWaitForAnswer: WaitForAnswer(1, station, words_.secNoAnswer); break;
        default: break;
        }
    }
}

// Waits on the worker thread for the answer that OnImportProgress receives on the window's thread.
// answerWait_ holds the awaited kind, or 0 when nobody waits.
void CSyncDataDlg::WaitForAnswer(int kind, const Station& station, const std::wstring& timeoutText) {
    {
        std::lock_guard<std::mutex> lock(answerLock_);
        // The answer can overtake the reply to the command. Looking for it and announcing the wait
        // happen under one lock, so an answer is either found here or sees the wait; it can't fall
        // between the two.
        if (const auto early = earlyAnswers_.find(station.id); early != earlyAnswers_.end()) {
            const LPARAM result = early->second;
            earlyAnswers_.erase(early);
            return AnswerRow(kind, station.name, result);
        }
        answerWait_.exchange(kind);
    }
    // Leaves early once the answer has set the state to 0, or on a stop or shutdown.
    for (int i = 0; i < kAnswerPolls && answerWait_.load() != 0 && !stop_ && run_; ++i)
        std::this_thread::sleep_for(kAnswerPoll);
    if (!stop_ && run_) {
        int expected = kind;
        // Succeeds only if the state is still the awaited kind, so an answer arriving at the last
        // moment isn't followed by a time-out row.
        if (answerWait_.compare_exchange_strong(expected, 0)) AddRow(station.name, timeoutText);
    }
}

// A result of 0 means success for both kinds; any other value gives the kind's failure text.
void CSyncDataDlg::AnswerRow(int kind, const std::wstring& name, LPARAM result) {
    if (kind == 2)
        AddRow(name, result == 0 ? words_.synced : words_.importFailed);
    else
        AddRow(name, result == 0 ? words_.secDone : words_.secFailed);
}

// Callable from both threads: it only queues the text, and the list control is filled by DrainRows
// on the window's thread.
void CSyncDataDlg::AddRow(const std::wstring& station, const std::wstring& message, bool post) {
    {
        std::lock_guard<std::mutex> lock(rowsLock_);
        pending_.emplace_back(station, message);
    }
    if (post) ::PostMessageW(m_hWnd, WM_SYNC_RESULTS, 0, 0);
}

// Empties the whole queue on each message, so later messages may find nothing left, which is
// harmless.
void CSyncDataDlg::DrainRows() {
    std::lock_guard<std::mutex> lock(rowsLock_);
    while (!pending_.empty()) {
        // These refer into the front element, so it may be popped only after both texts are in the
        // list.
        const auto& [station, message] = pending_.front();
        const int i = results_.InsertItem(results_.GetItemCount(), station.c_str());
        if (i >= 0) results_.SetItemText(i, 1, message.c_str());
        pending_.pop_front();
    }
    // Scrolls to the newest row.
    if (results_.GetItemCount() > 0) results_.EnsureVisible(results_.GetItemCount() - 1, FALSE);
}

// ---- late answers --------------------------------------------------------------------------------------

void CSyncDataDlg::OnImportProgress(WPARAM device, LPARAM result) {
    std::wstring name;
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        const auto it = TheDeviceMap().find(static_cast<uint32_t>(device));
        // An answer from a device that is no longer in the map has no name to show and is dropped.
        if (it == TheDeviceMap().end() || !it->second) return;
        // Copied while the lock is held, since the device may leave the map afterwards.
        name = it->second->GetName();
    }
    // Whoever takes the state back to 0 first reports: this answer or the
    // worker's time-out. With no wait begun the answer is kept for it.
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(answerLock_);
        state = answerWait_.load();
        if (state == 0) {
            // A second early answer from the same station replaces the first.
            earlyAnswers_[static_cast<uint32_t>(device)] = result;
            return;
        }
        // Fails when the worker's time-out, which doesn't take answerLock_, reset the state just
        // after it was read; the time-out row then stands alone.
        if (!answerWait_.compare_exchange_strong(state, 0)) return;
    }
    AnswerRow(state, name, result);
}

void RunSyncDataDialog(CWnd* parent, const std::vector<PERSONEL_INFO*>& persons, bool deleteMode, bool groups,
                       bool sec) {
    // The dialog copies the list of pointers but not the records, which must stay alive until
    // DoModal returns.
    CSyncDataDlg dialog(persons, deleteMode, parent);
    // Both options are set before DoModal because OnInitDialog sets the check boxes from them.
    dialog.m_groups = groups;
    dialog.m_sec = sec;
    dialog.DoModal();
}
