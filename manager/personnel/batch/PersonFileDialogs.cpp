/*
 * Sends a personnel file to the server for import, and writes persons to such a file for export.
 * The import does its work in OnInitDialog: it checks the file, asks about overwriting, sends the
 * whole text in one command and starts a timer, whose ticks poll the server object's progress
 * until 100 closes the dialog. The export runs in OnOK between the base dialog's BeginExport and
 * FinishExport, and queries the server before it creates the file. Both use the global server
 * object and send nothing when it is null.
 */
#include "manager/personnel/batch/PersonFileDialogs.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/PersonExport.h"
#include "manager/personnel/batch/PersonGroups.h"
#include "manager/personnel/batch/PersonImport.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

using acctui::Box;
using acctui::Lang;

namespace {
constexpr UINT_PTR kProgressTimer = 3;
}

// ---- import ---------------------------------------------------------------------------------

CImportPersonelDlg::CImportPersonelDlg(const std::wstring& path, CWnd* parent)
    : CDialog(IDD_IMPORT_PERSONEL, parent), path_(path) {}

BOOL CImportPersonelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_IMPORT_PERSONEL);
    HWND bar = ::GetDlgItem(m_hWnd, IDC_IMPORT_PROGRESS);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(bar, PBM_SETPOS, 0, 0);
    std::string text;
    // Each failed check returns right after EndDialog; going on would still ask about overwriting
    // and send the command. An unreadable file closes the dialog without a box from here.
    switch (ReadImportFile(kdx::MapPath(path_), &text)) {
    case ImportHeaderCheck::kUnreadable: EndDialog(IDCANCEL); return TRUE;
    case ImportHeaderCheck::kEmpty:
        Box(m_hWnd, Lang(684, L"No valid data found."));
        EndDialog(IDCANCEL);
        return TRUE;
    case ImportHeaderCheck::kNoColumns:
    case ImportHeaderCheck::kTooLarge:
        Box(m_hWnd, Lang(461, L"Invalid file format."));
        EndDialog(IDCANCEL);
        return TRUE;
    case ImportHeaderCheck::kOk: break;
    }
    const bool overwrite =
        Box(m_hWnd, Lang(688, L"Overwrite the data that has the same card number?"), MB_YESNO) == IDYES;
    CenterWindow();
    if (!g_pEntranceGuardServer) return TRUE;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    // The progress lives in the server object and outlasts this dialog. A 100 left by an earlier
    // import would close the dialog at its first tick, and a reset after sending could wipe
    // progress that had already come in.
    proxy.SetImportProgress(0);
    char* reply = nullptr;
    int length = 0;
    const int r =
        proxy.SendCommand(kCmdRecoverPersons, RecoverPersonsPayload(overwrite, text).c_str(), &reply, &length);
    // A negative result is not parsed for an answer. The answer is held in a string of its own, so
    // the reply buffer, which this code must release with delete[], can go before the string is
    // used.
    const std::string res = r < 0 ? std::string("failed") : RecoverReplyRes(reply, length);
    delete[] reply;
    WriteLog("Person import: %zu bytes sent, overwrite %d, answer \"%s\"", text.size(), overwrite ? 1 : 0, res.c_str());
    // No timer is started on this path, so the dialog stays open until it is cancelled; its OK
    // handler does nothing.
    if (r < 0 || res == "busying") {
        Box(m_hWnd, acctui::Public(100033, L"The import could not be started."));
        return TRUE;
    }
    if (RecoverStarted(res)) SetTimer(kProgressTimer, 1);
    return TRUE;
}

void CImportPersonelDlg::OnTimer(UINT_PTR id) {
    if (id != kProgressTimer || !g_pEntranceGuardServer) return;
    const int progress = g_pEntranceGuardServer->ImportProgress();
    // shown_ starts at -1, so the first tick draws and logs even a progress of 0. Later ticks act
    // on a change only, which keeps the 1 ms timer from flooding the log.
    if (progress != shown_) {
        shown_ = progress;
        ::SendDlgItemMessageW(m_hWnd, IDC_IMPORT_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(progress), 0);
        WriteLog("Person import: progress %d", progress);
    }
    if (progress >= 100) {
        // The timer is stopped before the dialog ends, so that no further tick asks to end it
        // again.
        KillTimer(kProgressTimer);
        EndDialog(IDOK);
    }
}

LRESULT CImportPersonelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- export ---------------------------------------------------------------------------------

CExportPersonelDlg::CExportPersonelDlg(const std::vector<PERSONEL_INFO*>& persons, CWnd* parent)
    : CExportFileDlg(IDD_EXPORT_PERSONEL, Lang(462, L"Person"), parent), persons_(persons) {}

// The person pointers are read here, not when the dialog is constructed, so the persons must live
// until Start has finished. The server queries come before fopen: an error there is reported and
// leaves no file behind.
void CExportPersonelDlg::OnOK() {
    const std::wstring path = BeginExport(static_cast<int>(persons_.size()));
    if (path.empty() || !g_pEntranceGuardServer) return;
    std::vector<PERSON_GROUP_UNIT> groups;
    int r = LoadPersonGroups(*g_pEntranceGuardServer, &groups);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    std::vector<char> schedules(kCardScheduleBufferBytes);
    // Goes in as the buffer's capacity and comes back as the number of bytes filled.
    int length = kCardScheduleBufferBytes;
    if ((r = g_pEntranceGuardServer->GetValidCardSchedule(schedules.data(), &length)) < 0) {
        ReportServerError(r);
        return;
    }
    if (length / static_cast<int>(sizeof(VALID_CARD_SCHEDULE_UNIT)) > kMaxCardSchedules) return;
    const std::string mapped = kdx::MapPath(path);
    FILE* file = std::fopen(mapped.c_str(), "wb");
    if (!file) {
        WriteLog("Person export: %s not opened: %s", mapped.c_str(), std::strerror(errno));
        ExportFailed();
        return;
    }
    // The whole file is built in memory and written with one call, so the bar follows the making
    // of the lines, not the disk.
    std::string text = kPersonelCsvHeader;
    int done = 0;
    for (PERSONEL_INFO* person : persons_) {
        // A zeroed record per person keeps values of the previous one from showing up in this
        // line.
        PERSONEL_UNIT unit{};
        PersonInfoToUnit(person, &unit);
        text += PersonelCsvLine(unit);
        SetProgress(++done);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is evaluated first, so the file is closed even after a short write, and a failed
    // close counts as a failed export.
    if (std::fclose(file) != 0 || !written) {
        ExportFailed();
        return;
    }
    WriteLog("Person export: %zu persons written", persons_.size());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t today[16];
    // The day of the last export is stored only once the file is written and closed; a failed
    // export leaves the earlier date standing.
    std::swprintf(today, 16, L"%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    ::WritePrivateProfileStringW(L"Export", L"Time", today, ClientConfigPath().c_str());
    // done equals the number of persons, which is the range given to BeginExport, so the bar ends
    // full.
    FinishExport(path, done);
}
