/*
 * Mails a report list to chosen receivers through two modal dialogs. The first collects receivers
 * and, on OK, gathers the CSV path, the SMTP settings and a copy of the list into a ReportMailJob.
 * The second runs RunReportMail on its own thread, which reports back only by posted
 * WM_MAIL_PROGRESS messages. That thread reads the job through a pointer into the first dialog, so
 * the job must stay unchanged until the second dialog's destructor has joined the thread. The
 * result goes back through SetLastResult.
 */
#include "manager/attendance/SendEmailDlg.h"

#include <cstring>

#include "common/CLanguage.h"
#include "manager/attendance/ReportList.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"
#include "manager/controls/ControlMessages.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

namespace {

// The server fills a flat array of fixed slots, 100 of 128 bytes each, 12800 bytes in all.
constexpr int kRecentCount = 100, kRecentSize = 128;

CString ItemText(const CComboBox& combo, int index) {
    CString text;
    combo.GetLBText(index, text);
    return text;
}

}  // namespace

// ---- the send dialog -------------------------------------------------------------------------

CPreSendEMailDlg::CPreSendEMailDlg(ZBListCtrl* list, int kind, CWnd* parent)
    : CDialogEx(IDD, parent), list_(list), kind_(kind) {}

CPreSendEMailDlg::~CPreSendEMailDlg() {
    // Cleared only while it still points here, so that a dialog opened since is not forgotten.
    if (open_ == this) open_ = nullptr;
}

BOOL CPreSendEMailDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    open_ = this;
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    m_receivers.SubclassDlgItem(kReceivers, this);
    m_receivers.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_receivers.InsertColumn(0, AttendanceText(384, L"E-mail").c_str(), 150, 0, LVCFMT_LEFT);
    m_receivers.InsertColumn(1, AttendanceText(641, L"Subject").c_str(), 200, 0, LVCFMT_LEFT);
    m_receivers.InsertColumn(2, AttendanceText(642, L"Body").c_str(), 250, 0, LVCFMT_LEFT);
    m_combo.SubclassDlgItem(kCombo, this);
    m_combo.HookList();

    // Without a server, or after a failed call, the dialog still opens; the combo box has no
    // suggestions then, but an address can be typed.
    if (!g_pEntranceGuardServer) return TRUE;
    std::vector<char> buffer(size_t(kRecentCount) * kRecentSize);
    int length = int(buffer.size());
    const int r = g_pEntranceGuardServer->GetRecentEmailAddr(buffer.data(), &length);
    if (r < 0) {
        ReportServerError(r);
        return TRUE;
    }
    // The length is what the server reports back, so it is brought into range: a negative one
    // counts as 0, an incomplete last slot is dropped (300 bytes give two entries), and no more
    // than the buffer's 100 slots are read.
    const int count = std::min(kRecentCount, std::max(length, 0) / kRecentSize);
    for (int i = 0; i < count; ++i) {
        const char* entry = buffer.data() + size_t(i) * kRecentSize;
        // An address that fills its slot has no terminator, so the slot's size bounds it.
        const std::string address(entry, strnlen(entry, kRecentSize));
        if (!address.empty()) m_combo.AddString(kdx::ToWide(address, CP_ACP).c_str());
    }
    return TRUE;
}

BOOL CPreSendEMailDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kAdd: OnAdd(); return TRUE;
    case kDelete: OnDelete(); return TRUE;
    default: return CDialogEx::OnCommand(wParam, lParam);
    }
}

LRESULT CPreSendEMailDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Answers 1 only when the server call succeeded, 0 for a bad index, a missing server or an
    // error. The address is read from the combo box by index, so the entry must still be in it
    // when this message arrives; it is not removed here.
    if (message == WM_DELETE_COMBO_ITEM) {
        const int index = int(wParam);
        if (!g_pEntranceGuardServer || index < 0 || index >= m_combo.GetCount()) return 0;
        const std::string address = kdx::ToNarrow(ItemText(m_combo, index).GetString(), CP_ACP);
        const std::string host = g_pEntranceGuardServer->HostA();
        const int r = NQNET_EGServerSetRecentEmailAddr(host.c_str(), g_pEntranceGuardServer->Port(),
                                                       g_pEntranceGuardServer->Cookie().c_str(), address.c_str(), 2);
        if (r < 0) {
            ReportServerError(r);
            return 0;
        }
        return 1;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

// Each row keeps the subject and body as they stand when it is added, so receivers can get
// different texts.
void CPreSendEMailDlg::OnAdd() {
    CString address, subject, body;
    m_combo.GetWindowText(address);
    if (address.IsEmpty()) return;
    GetDlgItemText(kSubject, subject);
    GetDlgItemText(kBody, body);
    // An address already listed is left as it is, with its old subject and body; to change them,
    // the row has to be deleted and added again.
    for (int i = 0; i < m_receivers.GetItemCount(); ++i)
        if (m_receivers.GetItemText(i, 0) == address) return;
    const int row = m_receivers.InsertItem(m_receivers.GetItemCount(), address);
    m_receivers.SetItemText(row, 1, subject);
    m_receivers.SetItemText(row, 2, body);
}

void CPreSendEMailDlg::OnDelete() {
    // Runs from the end because deleting moves the later rows up. Going forward with rows 1 and 2
    // ticked, deleting 1 would make 2 the new 1, and it would be skipped.
    for (int i = m_receivers.GetItemCount() - 1; i >= 0; --i)
        if (m_receivers.GetCheck(i)) m_receivers.DeleteItem(i);
}

int CPreSendEMailDlg::Ask(const std::wstring& text, UINT type) {
    return ::MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", type);
}

// Does not call the base class's OnOK, so the dialog stays open after sending and can be used
// again.
void CPreSendEMailDlg::OnOK() {
    const int receivers = m_receivers.GetItemCount();
    if (receivers == 0) {
        Ask(AttendanceText(660, L"Select at least one e-mail address"), MB_OK | MB_ICONWARNING);
        return;
    }
    CString subject, body;
    GetDlgItemText(kSubject, subject);
    GetDlgItemText(kBody, body);
    if ((subject.IsEmpty() || body.IsEmpty()) &&
        Ask(AttendanceText(668, L"An empty subject or body may make sending fail. Send anyway?"),
            MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;

    // Filled as a local and moved into job_ only after all the checks, so a return on the way
    // leaves the previous job untouched.
    ReportMailJob job;
    job.csvPath = ReportMailPath(GetModuleDirectory(), AttendanceKindName(kind_));
    if (!g_pEntranceGuardServer || g_pEntranceGuardServer->GetSmtpServer(&job.smtp) < 0) return;
    // An empty server address means that no SMTP server is set up.
    if (job.smtp.serveraddr[0] == 0) {
        Ask(AttendanceText(671, L"The SMTP server must be configured first"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The list is a window of this thread: the sending thread gets a copy.
    if (list_ != nullptr) {
        ReportTable table = ReadReportTable(*list_);
        job.titles = std::move(table.titles);
        job.rows = std::move(table.rows);
    }
    // Receivers get the texts of their own row, not what the edit fields hold now.
    for (int i = 0; i < receivers; ++i)
        job.receivers.push_back({m_receivers.GetItemText(i, 0).GetString(), m_receivers.GetItemText(i, 1).GetString(),
                                 m_receivers.GetItemText(i, 2).GetString()});
    const uint32_t language = CLanguage::instance()->CurrentLocaleId();
    job.utf8Body = language == 2070 || language == 1034;
    // Has to be in place before DoModal, since the sending dialog starts its thread on this job
    // while it initialises. The thread is joined when sending goes out of scope, so the next OK
    // can replace the job.
    job_ = std::move(job);

    CSendingEmail sending(this);
    sending.DoModal();
}

// ---- the sending dialog ---------------------------------------------------------------------

CSendingEmail::CSendingEmail(CPreSendEMailDlg* source) : CDialogEx(IDD, source), source_(source) {}

CSendingEmail::~CSendingEmail() {
    // The thread has posted its end before the dialog closed; it only returns now.
    if (thread_.joinable()) thread_.join();
}

BOOL CSendingEmail::OnInitDialog() {
    CDialogEx::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    bar_.SubclassDlgItem(kProgress, this);
    bar_.SetRange(0, 100);
    bar_.SetPos(0);
    // The thread gets copies of the window handle and the server's host, port and cookie, so it
    // does not touch the dialog's members or the server object. Only the job is shared, by
    // pointer.
    const HWND self = m_hWnd;
    const ReportMailJob* job = &source_->Job();
    const std::string host = g_pEntranceGuardServer ? g_pEntranceGuardServer->HostA() : std::string();
    const int port = g_pEntranceGuardServer ? g_pEntranceGuardServer->Port() : 0;
    const std::string cookie = g_pEntranceGuardServer ? g_pEntranceGuardServer->Cookie() : std::string();
    thread_ = std::thread([self, job, host, port, cookie] {
        const int result = RunReportMail(
            *job, [self](int percent) { ::PostMessageW(self, WM_MAIL_PROGRESS, 1, percent); },
            [&](const std::string& address) {
                // The server's recent addresses; what it answers changes nothing here.
                if (!host.empty())
                    NQNET_EGServerSetRecentEmailAddr(host.c_str(), port, cookie.c_str(), address.c_str(), 0);
            });
        ::PostMessageW(self, WM_MAIL_PROGRESS, WPARAM(INT_PTR(result)), 0);
    });
    return TRUE;
}

LRESULT CSendingEmail::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Swallowed so that the close box cannot end the dialog while the thread is still posting to
    // its window.
    if (message == WM_CLOSE) return 0;
    if (message == WM_MAIL_PROGRESS) {
        // wParam 1 marks progress with the percentage in lParam; any other value is the final
        // result, so no result code may be 1. The cast through INT_PTR gives a negative result its
        // sign back.
        const int what = int(INT_PTR(wParam));
        if (what == 1) {
            percent_ = int(lParam);
            bar_.SetPos(percent_);
        } else {
            Finish(what);
        }
        return 0;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

// Runs on the dialog's own thread, as the answer to the last posted message. The result is stored
// before a message box can hold things up. Only the two results tested here show a message; any
// other one except 0 closes the dialog with IDCANCEL and no text.
void CSendingEmail::Finish(int result) {
    source_->SetLastResult(result);
    if (result == kMailSendFailed)
        ::MessageBoxW(m_hWnd, AttendanceText(349, L"Sending the mail failed").c_str(), L"KDXManager", MB_OK);
    else if (result == kMailCsvFailed)
        ::MessageBoxW(m_hWnd, AttendanceText(399, L"Export failed").c_str(), L"KDXManager", MB_OK);
    EndDialog(result == 0 ? IDOK : IDCANCEL);
}
