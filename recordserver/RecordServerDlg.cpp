// Sections: construction and set-up / activity rows / commands and messages /
// service and settings / close
#include "recordserver/RecordServerDlg.h"

#include <algorithm>
#include <ctime>

#include "common/CLanguage.h"
#include "log/log.h"
#include "platform/base/process.h"
#include "platform/ftp/ftp.h"
#include "platform/ui/commctrl.h"
#include "recordserver/ServerConfig.h"

namespace {
constexpr int kIconResource = 128;
constexpr uint32_t kStrCloseQuestion = 109, kStrRestartToApply = 130;

// Title is a language text id, not the text itself, and width is in pixels. The order of kColumns
// fixes the cell numbers that AddActivityRow fills: 0 is the time, 1 to 3 are client, operation
// and detail.
struct Column {
    uint32_t title;
    int width;
};
// Time and date, client, operation, details.
constexpr Column kColumns[] = {{139, 150}, {133, 150}, {136, 100}, {137, 500}};

const std::wstring& Text(uint32_t id) { return CLanguage::instance()->TranslateString(id); }
}  // namespace

// ---- construction and set-up ---------------------------------------------------------------------

CKDXRecordServerDlg::CKDXRecordServerDlg(RecordRuntime& runtime, Options options)
    : CDialog(IDD), runtime_(runtime), options_(std::move(options)) {
    // From here calls may come in on other threads although no window exists yet. QueueActivityRow
    // then only stores its row, and ReleaseSource does nothing.
    runtime_.SetNotify(this);
}

// Runs while the queue and its lock still exist, so the runtime is detached before they go. The
// runtime must outlive this object; RunWindow declares it first for that.
CKDXRecordServerDlg::~CKDXRecordServerDlg() { runtime_.SetNotify(nullptr); }

BOOL CKDXRecordServerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIconResource))) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    CLanguage* lang = CLanguage::instance();
    if (lang->IsLanguageLoaded()) lang->TranslateDialog(m_hWnd, IDD);
    // Other processes find the receiver by this title (the server, a second start).
    SetWindowText(options_.caption.c_str());

    list_ = ::GetDlgItem(m_hWnd, IDC_ACTIVITY_LIST);
    BuildColumns();
    // No service runs yet. If the start below fails, UpdateButtons is not called and this state
    // stays: Start can be pressed, Stop cannot.
    if (CWnd* stop = GetDlgItem(IDC_STOP_SERVICE)) stop->EnableWindow(FALSE);

    // The listen address must be this computer's, and the upload drive one
    // that exists; neither correction is written back.
    runtime_.SetListen(CheckListenHost(runtime_.Host(), OwnAddresses()), runtime_.Port());
    std::vector<wchar_t> drives = UploadDrives();
    runtime_.SetSaveDisk(ChooseUploadDisk(runtime_.SaveDisk(), drives));
    // Moved away only now, because ChooseUploadDisk on the line before still reads the list.
    runtime_.SetDrives(std::move(drives));

    SetTimer(kTimerDiskWatch, kDiskWatchMs);
    runtime_.StartSyncThread(options_.syncPeriodMs);
    // Needs the corrected host from SetListen above, since the service listens on the values in
    // force at this moment.
    StartService();
    // Upload addresses queued by StartService wait in the runtime's queue until this thread takes
    // them.
    runtime_.StartPushThread();
    if (options_.besideServer) PlaceInCorner();
    // Comes last so that an exit request finds everything started. The request is posted, so Close
    // runs from the message loop and not in the middle of this set-up.
    if (options_.windowMade) options_.windowMade(m_hWnd);
    return TRUE;
}

// Puts the window in the bottom right corner of the work area. With a work area of 1920 by 1040 at
// 0,0 and a window of 600 by 400, it goes to 1320,640. A window wider than the area, say 2000,
// would start at -80; std::max holds it at the left edge, so its top left corner stays in view.
void CKDXRecordServerDlg::PlaceInCorner() {
    RECT work{}, window{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !::GetWindowRect(m_hWnd, &window)) return;
    const int width = window.right - window.left, height = window.bottom - window.top;
    // Moved, it is no longer centred by the dialog's set-up.
    ::SetWindowPos(m_hWnd, nullptr, std::max(work.left, work.right - width), std::max(work.top, work.bottom - height),
                   0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CKDXRecordServerDlg::BuildColumns() {
    ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const Column& c : kColumns) {
        // A copy, because pszText takes a pointer to writable text and Text returns a const
        // reference.
        std::wstring title = Text(c.title);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = c.width;
        col.pszText = title.data();
        col.iSubItem = index;
        ::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
        ++index;
    }
}

// ---- activity rows ----------------------------------------------------------------------------------------

void CKDXRecordServerDlg::AddActivityRow(const std::wstring& client, const std::wstring& operation,
                                         const std::wstring& detail) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    wchar_t stamp[64];
    // Month and day are not padded, the time is: tm_year 124, tm_mon 2, tm_mday 5 at 9:04:07 gives
    // "2024-3-5 09:04:07".
    std::swprintf(stamp, 64, L"%d-%d-%d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    const int count = static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    // The count is taken before the new row goes in. With a limit of 10000, a list of 10000 still
    // takes one more; the next row finds 10001, empties the list and becomes its first row.
    if (count > options_.maxActivityRows) ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);

    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Counted again, since the list may just have been emptied; the row goes to the end.
    item.iItem = static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = stamp;
    const int row = static_cast<int>(::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) return;
    const std::wstring* cells[] = {&client, &operation, &detail};
    for (int i = 0; i < 3; ++i) {
        std::wstring text = *cells[i];
        LVITEMW sub{};
        // Column 0 already holds the time stamp from the insertion, so the three texts go to
        // columns 1 to 3.
        sub.iSubItem = i + 1;
        sub.pszText = text.data();
        ::SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }
    ::SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void CKDXRecordServerDlg::QueueActivityRow(const std::wstring& client, const std::wstring& operation,
                                           const std::wstring& detail) {
    {
        std::lock_guard lock(activityLock_);
        // A window that stops taking rows must not make the queue grow
        // without end: the oldest go first, as the list would drop them.
        if (activity_.size() >= static_cast<size_t>(options_.maxActivityRows)) activity_.pop_front();
        activity_.push_back({client, operation, detail});
    }
    // Posted after the lock is released, one message a row. The first drain takes all that is
    // queued, so later messages may find nothing and do no harm. Rows stored before the window
    // existed are shown with the first drain after it.
    if (m_hWnd) PostMessage(WM_ADD_ACTIVITY, 0, 0);
}

// Swaps the queue out under the lock and fills the list without it, so threads that report rows
// never wait for the list control. The rows keep their order.
void CKDXRecordServerDlg::DrainActivity() {
    std::deque<ActivityEntry> rows;
    {
        std::lock_guard lock(activityLock_);
        rows.swap(activity_);
    }
    for (const ActivityEntry& e : rows) AddActivityRow(e.client, e.operation, e.detail);
}

std::vector<std::vector<std::wstring>> CKDXRecordServerDlg::ActivityRows() const {
    std::vector<std::vector<std::wstring>> out;
    const int count = static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> cells;
        for (int col = 0; col < 4; ++col) {
            // Zeroed, so an empty cell reads as an empty string. Text beyond 1023 characters is
            // cut.
            wchar_t buf[1024] = {};
            LVITEMW item{};
            item.iSubItem = col;
            item.pszText = buf;
            item.cchTextMax = 1024;
            ::SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            cells.push_back(buf);
        }
        out.push_back(std::move(cells));
    }
    return out;
}

void CKDXRecordServerDlg::ReleaseSource(int source) {
    // Posted, not sent: the caller must not wait for the window's thread, which may itself be in
    // StopService waiting for the library's callbacks to finish.
    if (m_hWnd) PostMessage(WM_RELEASE_FTP_SOURCE, static_cast<WPARAM>(source), 0);
}

void CKDXRecordServerDlg::Log(const std::string& line) { WriteLog("%s", line.c_str()); }

// ---- commands and messages -------------------------------------------------------------------------------

LRESULT CKDXRecordServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_RELEASE_FTP_SOURCE: FTP_DeleteSourceConnect(static_cast<int>(wParam)); return 0;
    case WM_ADD_ACTIVITY: DrainActivity(); return 0;
    case WM_EXIT_REQUESTED: Close(false); return 0;
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(kIconResource)));
    default: return CDialog::WindowProc(message, wParam, lParam);
    }
}

BOOL CKDXRecordServerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_START_SERVICE: StartService(); return TRUE;
    case IDC_STOP_SERVICE: StopService(); return TRUE;
    case IDC_SETTINGS: OnSettings(); return TRUE;
    case IDC_OPEN_FOLDER: OnOpenFolder(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

void CKDXRecordServerDlg::OnTimer(UINT_PTR id) {
    if (id == kTimerDiskWatch) runtime_.CheckSaveDisk();
}

// ---- service and settings ----------------------------------------------------------------------------------

void CKDXRecordServerDlg::UpdateButtons() {
    // The buttons follow the runtime's own state, so exactly one of the two is enabled after each
    // call.
    const bool running = runtime_.ServiceRunning();
    if (CWnd* start = GetDlgItem(IDC_START_SERVICE)) start->EnableWindow(running ? FALSE : TRUE);
    if (CWnd* stop = GetDlgItem(IDC_STOP_SERVICE)) stop->EnableWindow(running ? TRUE : FALSE);
}

void CKDXRecordServerDlg::StartService() {
    // A failed start leaves the buttons as they were.
    if (runtime_.StartService()) UpdateButtons();
}

void CKDXRecordServerDlg::StopService() {
    runtime_.StopService();
    UpdateButtons();
}

void CKDXRecordServerDlg::OnSettings() {
    CServerConfig::Context context;
    context.tip = options_.tip;
    context.caption = options_.caption;
    CServerConfig dlg(context, this);
    dlg.m_port = runtime_.Port();
    dlg.m_host = runtime_.Host();
    dlg.m_saveDisk = runtime_.SaveDisk();
    if (dlg.DoModal() != IDOK) return;
    // An OK without a change writes nothing, so a host or drive corrected in OnInitDialog still
    // does not reach the settings file.
    if (dlg.m_port == runtime_.Port() && dlg.m_host == runtime_.Host() && dlg.m_saveDisk == runtime_.SaveDisk()) return;
    // The upload drive counts from the next upload; host and port from the
    // next start of the service.
    runtime_.SetListen(dlg.m_host, dlg.m_port);
    runtime_.SetSaveDisk(dlg.m_saveDisk);
    RecordSettings stored;
    stored.port = dlg.m_port;
    stored.host = dlg.m_host;
    stored.saveDisk = dlg.m_saveDisk;
    SaveRecordSettings(RecordConfigPath(), stored);
    MessageBox(Text(kStrRestartToApply).c_str(), options_.caption.c_str(), MB_OK);
}

void CKDXRecordServerDlg::OnOpenFolder() {
    const wchar_t disk = runtime_.SaveDisk();
    // Zero means that no upload drive is chosen, so there is no folder to open.
    if (!disk) return;
    // The braces make a string of one character: drive D gives D:\KDXRecord.
    const std::wstring folder = std::wstring{disk} + L":\\KDXRecord";
    ShellExecuteW(m_hWnd, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- close ---------------------------------------------------------------------------------------------------

void CKDXRecordServerDlg::OnClose() { Close(true); }

void CKDXRecordServerDlg::Close(bool ask) {
    // A further close request, such as a second signal, must not run the teardown again.
    if (closing_) return;
    // Headless nobody could answer, and a signal is not asked about.
    if (ask && options_.hasDisplay &&
        MessageBox(Text(kStrCloseQuestion).c_str(), options_.caption.c_str(), MB_OKCANCEL) != IDOK)
        return;
    // Set only after the question, so that a declined close can be asked for again later.
    closing_ = true;
    KillTimer(kTimerDiskWatch);
    // The order matters: StopService withdraws the devices and needs the map still filled, and the
    // sync thread must have ended before ClearDevices, or another pass could fill the map again.
    // EndDialog comes last and lets DoModal return in RunWindow.
    runtime_.StopService();
    runtime_.StopThreads();
    runtime_.ClearDevices();
    WriteLog("KDXRecordServer closing");
    EndDialog(IDCANCEL);
}
