// Verbs (arguments are words; "%20" in a word stands for a blank, "%25" for "%"):
//   report-query <kind> <from> <to> <by> [text]   report page: tab, period (yyyymmdd), filter kind
//                                                 (0 number, 1 name, 2 group; "-" keeps the kind and the
//                                                 text the page shows), text; presses the query button
//                                                 ("posted": a refusal shows a message box)
//   report-select                                 report page: presses the select button ("posted"; the
//                                                 person selection dialog is modal)
//   report-filter                                 report page: "<filter kind> <filter text>" as shown
//   report-detail <from> <to> <by> [text]         detail page: the same ("posted")
//   report-state                                  report page: "running" or "idle rows <n>" of its tab
//   report-rows <page> [max]                      rows of page 29's tab or page 30: "<n>|a,b;c,d"
//   report-export <page> <folder>                 [Export] Path = folder, presses export ("posted"; the
//                                                 export dialog is modal and proposes a file there)
//   report-exported <page>                        the file the last export wrote (file system path)
//   report-mail <page>                            presses the mail button ("posted"; the dialog is modal)
//   report-mail-add <address> <subject> <body>    types into the open mail dialog, presses Add; "receivers <n>"
//   report-mail-send                              presses Send ("posted")
//   report-mail-state                             "open <receivers> result <r>" or "closed result <r>"
//   report-mail-close                             closes the mail dialog
//   report-box [button]                           the open message box's text, then presses the button
//                                                 (IDOK by default); "none" without a box
//   report-smtp <server> <port> <ssl> <sender> <user> <password file>
//                                                 types the settings (the password read from the file, so
//                                                 that it is never in the log), presses Save ("posted")
//   report-smtp-test                              presses Test ("posted")
//   report-smtp-read                              what the pane shows; the password as the edit masks it
#include "manager/attendance/AttendanceTestCommands.h"

#include <fstream>
#include <sstream>

#include "manager/attendance/AttendanceDetail.h"
#include "manager/attendance/AttendanceManagePane.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/attendance/SmtpServerConfigPane.h"
#include "manager/attendance/WorkReportPane.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "ZBFC/ZBMessages.h"

namespace {

using Args = std::vector<std::string>;

// Any "%" followed by two hex digits becomes that one byte, not just the two escapes the verbs
// need. In "a%20b" the "%" at index 1 yields 0x20, a blank; i moves on by 2, the loop adds 1, and
// "b" at index 4 comes next. A "%" with fewer than two characters after it is kept as it stands.
std::string Decode(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 2 < word.size()) {
            const std::string hex = word.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            // strtol stops at the first character that is no hex digit, so "%2g" ends after one
            // digit, fails this test and stays in the output as plain text.
            if (end == hex.c_str() + 2) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += word[i];
    }
    return out;
}

// The escapes are resolved on the bytes before the UTF-8 conversion, so a character of several
// bytes can be written as escapes too: "%C3%A9" gives a single wide character.
std::wstring W(const std::string& word) { return kdx::Utf8ToWide(Decode(word)); }

// Splits the number by division: 20240315 gives 20240315 / 10000 = 2024, 202403 % 100 = 3 and
// 20240315 % 100 = 15. The time of day stays zero. Text that does not start with a number gives
// month 0 and day 0, and the return value is the picker's own answer.
bool SetPickerDate(CDateTimeCtrl& picker, const std::string& yyyymmdd) {
    const long d = std::strtol(yyyymmdd.c_str(), nullptr, 10);
    SYSTEMTIME t{};
    t.wYear = WORD(d / 10000), t.wMonth = WORD(d / 100 % 100), t.wDay = WORD(d % 100);
    return picker.SetTime(&t);
}

// A choice made as a click on its row would: the selection, then the
// ZBM_ITEMSELECT the box sends its parent.
void Choose(ZBComboBox& combo, int index, HWND parent) {
    // The index is set before the message so that a handler reading the box finds the new choice.
    // SendMessageW returns only when the parent has handled it, so a caller can fill dependent
    // fields right afterwards.
    combo.SetCurSel(index);
    ::SendMessageW(parent, ZBM_ITEMSELECT, WPARAM(index), 0);
}

// Clicks the middle of the tab, so the control runs its own mouse handling and the page reacts as
// it does to a user. A tab from 0 to 80 across and 0 to 24 down is hit at (40, 12). Both messages
// are sent, so the handling is over on return.
void ClickTab(ZBTabCtrl& tabs, int index) {
    ZBTabCtrlItem* item = tabs.GetItem(index);
    // An unknown index is ignored, and the tab already selected is not clicked again.
    if (item == nullptr || tabs.GetSelectItem() == index) return;
    const LPARAM at = MAKELPARAM((item->rect.left + item->rect.right) / 2, (item->rect.top + item->rect.bottom) / 2);
    ::SendMessageW(tabs.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(tabs.GetHwnd(), WM_LBUTTONUP, 0, at);
}

// Posts the click instead of sending it: a handler that opens a modal dialog or a message box
// would otherwise hold the verb until someone closed it. "posted" therefore says only that the
// click is queued, and its outcome has to be asked for with a later verb.
void Press(CWnd& owner, UINT id) {
    CWnd* button = owner.GetDlgItem(int(id));
    owner.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
}

// The number in front is the list's full row count, not the number of rows written, so a cut
// answer can be recognised: three rows with max 2 give "3|a,b;c,d", and max 0 gives "3|". Commas
// and semicolons inside cells are not escaped.
std::string Rows(const ZBListCtrl& list, size_t max) {
    const int n = list.GetItemCount();
    std::string out = std::to_string(n) + "|";
    for (int r = 0; r < n && size_t(r) < max; ++r) {
        if (r > 0) out += ";";
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            if (c > 0) out += ",";
            // A null cell is written as empty text, so the later columns keep their positions.
            const wchar_t* cell = list.GetItemText(r, c);
            out += kdx::WideToUtf8(cell ? cell : L"");
        }
    }
    return out;
}

// Carries the result out of the EnumWindows callback through its LPARAM; box stays null when no
// window matches.
struct FindBox {
    HWND box = nullptr;
};

// Returning TRUE goes on to the next top-level window and FALSE ends the enumeration, so the first
// match is the one kept.
BOOL CALLBACK FindBoxProc(HWND w, LPARAM param) {
    // Only this program's boxes (the list may hold other programs' windows).
    DWORD process = 0;
    // The thread compared is the one running the verb, so boxes raised by other threads of this
    // process are passed over as well.
    if (::GetWindowThreadProcessId(w, &process) != ::GetCurrentThreadId() || process != ::GetCurrentProcessId())
        return TRUE;
    wchar_t cls[32] = {};
    ::GetClassNameW(w, cls, 32);
    // #32770 is the window class of ordinary dialogs too. The control 0xFFFF, which holds a
    // message box's text, tells the box from the export, mail and person dialogs that may be open
    // at the same time.
    if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(w) && ::GetDlgItem(w, 0xFFFF) != nullptr) {
        reinterpret_cast<FindBox*>(param)->box = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The registered lambdas keep the raw pane pointers, so both panes must live as long as a verb can
// be called. Either pointer may be null: the verbs are still registered and answer "no page", "no
// pane" or "none".
void RegisterAttendanceTestCommands(CAttendanceManagePane* attendance, CSmtpServerConfigPane* smtp) {
    // The page is looked up on each call, not once at registration. A null result covers a missing
    // pane, a missing page and a page of another class.
    auto report = [attendance]() {
        return attendance ? dynamic_cast<CWorkReportPane*>(attendance->Page(kPageReport)) : nullptr;
    };
    auto detail = [attendance]() {
        return attendance ? dynamic_cast<CAttendanceDetail*>(attendance->Page(kPageDetail)) : nullptr;
    };

    kdxtest::RegisterTestCommand("report-query", [report](const Args& a) -> std::string {
        CWorkReportPane* page = report();
        if (!page) return "no page";
        if (a.size() < 4) return "usage: report-query <kind> <from> <to> <by> [text]";
        ClickTab(page->Tabs(), std::atoi(a[0].c_str()));
        SetPickerDate(*static_cast<CDateTimeCtrl*>(page->GetDlgItem(CWorkReportPane::kStartDate)), a[1]);
        SetPickerDate(*static_cast<CDateTimeCtrl*>(page->GetDlgItem(CWorkReportPane::kEndDate)), a[2]);
        // With "-" neither the kind nor the text is touched, so the query runs with what the page
        // shows at that moment; a fifth word is ignored.
        if (a[3] == "-") {
            Press(*page, CWorkReportPane::kQuery);
            return "posted";
        }
        const int by = std::atoi(a[3].c_str());
        // The kind goes first because its message is handled at once: whatever the page does to
        // its filter fields in response is finished before the text is set below.
        Choose(page->FilterKind(), by, page->GetSafeHwnd());
        // For groups the text is compared with each item's data as a decimal number: "7" finds the
        // item whose data is 7, "07" finds none. Without a match the group choice stays as it was.
        if (by == 2 && a.size() > 4) {
            for (int i = 0; i < page->GroupChoice().GetCount(); ++i)
                if (std::to_string(page->GroupChoice().GetLBData(i)) == a[4]) page->GroupChoice().SetCurSel(i);
        } else {
            // Also reached for kind 2 without a text, which empties the text box and leaves the
            // group choice alone. The temporary wide string lives until the whole call is
            // finished, so its c_str() is valid inside SetText.
            page->FilterText().SetText(a.size() > 4 ? W(a[4]).c_str() : L"");
        }
        Press(*page, CWorkReportPane::kQuery);
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-select", [report](const Args&) -> std::string {
        CWorkReportPane* page = report();
        if (!page) return "no page";
        Press(*page, CWorkReportPane::kSelectPersons);
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-filter", [report](const Args&) -> std::string {
        CWorkReportPane* page = report();
        if (!page) return "no page";
        const wchar_t* text = page->FilterText().GetText();
        return std::to_string(page->FilterKind().GetCurSel()) + " " + kdx::WideToUtf8(text ? text : L"");
    });
    kdxtest::RegisterTestCommand("report-state", [report](const Args&) -> std::string {
        CWorkReportPane* page = report();
        if (!page) return "no page";
        // Running is tested first, so a row count is given only when no run is in progress and a
        // caller can poll until the answer starts with "idle". The count belongs to the tab
        // selected now.
        if (page->Running()) return "running";
        return "idle rows " + std::to_string(page->List(page->SelectedKind()).GetItemCount());
    });
    kdxtest::RegisterTestCommand("report-detail", [detail](const Args& a) -> std::string {
        CAttendanceDetail* page = detail();
        if (!page) return "no page";
        if (a.size() < 3) return "usage: report-detail <from> <to> <by> [text]";
        SetPickerDate(page->StartDate(), a[0]);
        SetPickerDate(page->EndDate(), a[1]);
        // Kind before text, for the same reason as in report-query. This page has no group choice
        // here: the fourth word goes into the text box for every kind.
        Choose(page->SearchBy(), std::atoi(a[2].c_str()), page->GetSafeHwnd());
        page->SearchText().SetText(a.size() > 3 ? W(a[3]).c_str() : L"");
        Press(*page, CAttendanceDetail::kQuery);
        return "posted";
    });
    // Only kPageDetail selects the detail page; any other number, or text that is no number, means
    // the report page and the list of its selected tab.
    auto listOf = [report, detail](const std::string& pageNumber) -> ZBListCtrl* {
        if (std::atoi(pageNumber.c_str()) == kPageDetail) {
            CAttendanceDetail* d = detail();
            return d ? &d->List() : nullptr;
        }
        CWorkReportPane* r = report();
        return r ? &r->List(r->SelectedKind()) : nullptr;
    };
    kdxtest::RegisterTestCommand("report-rows", [listOf](const Args& a) -> std::string {
        if (a.empty()) return "usage: report-rows <page> [max]";
        ZBListCtrl* list = listOf(a[0]);
        if (!list) return "no page";
        // Without a second word at most 50 rows are written; "0" asks for the count alone.
        return Rows(*list, a.size() > 1 ? size_t(std::atoi(a[1].c_str())) : 50);
    });
    // Chooses the page by the same test as listOf, so one page number means the same page for
    // reading rows, exporting and mailing.
    auto pageWindow = [report, detail](const std::string& pageNumber) -> CWnd* {
        if (std::atoi(pageNumber.c_str()) == kPageDetail) return detail();
        return report();
    };
    kdxtest::RegisterTestCommand("report-export", [pageWindow](const Args& a) -> std::string {
        if (a.size() != 2) return "usage: report-export <page> <folder>";
        CWnd* page = pageWindow(a[0]);
        if (!page) return "no page";
        // The folder must be in the settings before the click is queued, because the export dialog
        // takes its proposal from there. UnmapPath is the counterpart of the MapPath that
        // report-exported applies to its answer.
        WritePrivateProfileStringW(L"Export", L"Path", kdx::UnmapPath(Decode(a[1])).c_str(),
                                   ClientConfigPath().c_str());
        // Each page class has its own button ids; the casts give both branches of the conditional
        // one type.
        Press(*page, std::atoi(a[0].c_str()) == kPageDetail ? UINT(CAttendanceDetail::kExport)
                                                            : UINT(CWorkReportPane::kExport));
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-exported", [report, detail](const Args& a) -> std::string {
        if (a.size() != 1) return "usage: report-exported <page>";
        std::wstring path;
        if (std::atoi(a[0].c_str()) == kPageDetail) {
            if (CAttendanceDetail* d = detail()) path = d->LastExport();
        } else if (CWorkReportPane* r = report()) {
            path = r->LastExport();
        }
        // "none" stands for an empty path and for a page that does not exist, so this verb never
        // answers "no page".
        return path.empty() ? "none" : kdx::MapPath(path);
    });
    kdxtest::RegisterTestCommand("report-mail", [pageWindow](const Args& a) -> std::string {
        if (a.size() != 1) return "usage: report-mail <page>";
        CWnd* page = pageWindow(a[0]);
        if (!page) return "no page";
        Press(*page,
              std::atoi(a[0].c_str()) == kPageDetail ? UINT(CAttendanceDetail::kMail) : UINT(CWorkReportPane::kMail));
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-mail-add", [](const Args& a) -> std::string {
        CPreSendEMailDlg* dlg = CPreSendEMailDlg::Open();
        if (!dlg) return "no dialog";
        if (a.size() != 3) return "usage: report-mail-add <address> <subject> <body>";
        dlg->m_combo.SetWindowText(W(a[0]).c_str());
        dlg->SetDlgItemText(CPreSendEMailDlg::kSubject, W(a[1]).c_str());
        dlg->SetDlgItemText(CPreSendEMailDlg::kBody, W(a[2]).c_str());
        // Sent, not posted as the other buttons are: the Add handler has to finish before
        // ReceiverCount is read, or the answer would be the count from before the click.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CPreSendEMailDlg::kAdd, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(CPreSendEMailDlg::kAdd)->GetSafeHwnd()));
        return "receivers " + std::to_string(dlg->ReceiverCount());
    });
    kdxtest::RegisterTestCommand("report-mail-send", [](const Args&) -> std::string {
        CPreSendEMailDlg* dlg = CPreSendEMailDlg::Open();
        if (!dlg) return "no dialog";
        Press(*dlg, IDOK);
        return "posted";
    });
    // Keeps the last result seen while a dialog was open, since there is no dialog to ask once it
    // has closed. Only report-mail-state and report-mail-close update it; before either has met an
    // open dialog the answer is "closed result 1".
    static int lastMailResult = 1;
    kdxtest::RegisterTestCommand("report-mail-state", [](const Args&) -> std::string {
        CPreSendEMailDlg* dlg = CPreSendEMailDlg::Open();
        if (!dlg) return "closed result " + std::to_string(lastMailResult);
        lastMailResult = dlg->LastResult();
        return "open " + std::to_string(dlg->ReceiverCount()) + " result " + std::to_string(dlg->LastResult());
    });
    kdxtest::RegisterTestCommand("report-mail-close", [](const Args&) -> std::string {
        CPreSendEMailDlg* dlg = CPreSendEMailDlg::Open();
        if (!dlg) return "no dialog";
        // Read before the cancel is posted, because the dialog may be gone by the next verb.
        lastMailResult = dlg->LastResult();
        Press(*dlg, IDCANCEL);
        return "posted";
    });
    // The text is fetched before the button is posted, so the answer still holds it although the
    // box closes afterwards.
    kdxtest::RegisterTestCommand("report-box", [](const Args& a) -> std::string {
        FindBox found;
        ::EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&found));
        if (!found.box) return "none";
        wchar_t text[1024] = {};
        ::GetDlgItemTextW(found.box, 0xFFFF, text, 1024);
        // Line breaks become blanks, which keeps the answer on one line.
        std::wstring flat = text;
        for (wchar_t& c : flat)
            if (c == L'\r' || c == L'\n') c = L' ';
        // The word is a button id as a number: "6" presses IDYES, "7" IDNO.
        const int button = a.empty() ? IDOK : std::atoi(a[0].c_str());
        ::PostMessageW(found.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(found.box, button)));
        return kdx::WideToUtf8(flat);
    });
    kdxtest::RegisterTestCommand("report-smtp", [smtp](const Args& a) -> std::string {
        if (!smtp) return "no pane";
        if (a.size() != 6) return "usage: report-smtp <server> <port> <ssl> <sender> <user> <password file>";
        // Only the path is decoded. The password is the file's first line without its line end; a
        // file that cannot be opened leaves it empty, and the empty text is then typed in.
        std::ifstream in(Decode(a[5]));
        std::string password;
        std::getline(in, password);
        smtp->SetDlgItemText(CSmtpServerConfigPane::kServer, W(a[0]).c_str());
        smtp->SetDlgItemText(CSmtpServerConfigPane::kPort, W(a[1]).c_str());
        const bool ssl = a[2] == "1";
        // CheckDlgButton changes the mark without telling the parent, so BN_CLICKED is sent by
        // hand for the pane to react. When the box already shows the wanted state nothing is sent,
        // as no user would click it. Any word other than "1" means off.
        if ((smtp->IsDlgButtonChecked(CSmtpServerConfigPane::kSsl) == BST_CHECKED) != ssl) {
            smtp->CheckDlgButton(CSmtpServerConfigPane::kSsl, ssl ? BST_CHECKED : BST_UNCHECKED);
            smtp->SendMessage(WM_COMMAND, MAKEWPARAM(CSmtpServerConfigPane::kSsl, BN_CLICKED),
                              reinterpret_cast<LPARAM>(smtp->GetDlgItem(CSmtpServerConfigPane::kSsl)->GetSafeHwnd()));
        }
        smtp->SetDlgItemText(CSmtpServerConfigPane::kSender, W(a[3]).c_str());
        // "-" stands for an empty user name, so the verb can still insist on exactly six words.
        smtp->SetDlgItemText(CSmtpServerConfigPane::kUser, W(a[4] == "-" ? "" : a[4]).c_str());
        // Converted without Decode, unlike the other fields: a "%20" inside the password is three
        // literal characters.
        smtp->SetDlgItemText(CSmtpServerConfigPane::kPassword, kdx::Utf8ToWide(password).c_str());
        // Posted after all the fields are filled, so the save handler finds the complete form.
        Press(*smtp, CSmtpServerConfigPane::kSave);
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-smtp-test", [smtp](const Args&) -> std::string {
        if (!smtp) return "no pane";
        Press(*smtp, CSmtpServerConfigPane::kTest);
        return "posted";
    });
    kdxtest::RegisterTestCommand("report-smtp-read", [smtp](const Args&) -> std::string {
        if (!smtp) return "no pane";
        const SmtpSettingsForm f = smtp->Form();
        // The password appears as asterisks, as many as the form's text is long, so its length can
        // be checked without showing it. Empty fields are not marked: an empty user leaves two
        // blanks in a row.
        return f.server + " " + f.port + " " + (f.ssl ? "1" : "0") + " " + f.sender + " " + f.user + " " +
               std::string(f.password.size(), '*') + " save " + (smtp->SaveEnabled() ? "on" : "off");
    });
}
