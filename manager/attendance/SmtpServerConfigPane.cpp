/*
 * Shows, checks, stores and tries out the mail server settings. Refresh fills the controls from
 * the server's record, while OnSave and OnTest both go through Validate and then read the controls
 * with Form. The Save button doubles as the mark of unsaved edits: OnCommand enables it on a
 * change, Refresh and a successful OnSave disable it. loading_ keeps the pane's own writes to the
 * controls from counting as edits, so code that sets a control has to raise it first.
 */
#include "manager/attendance/SmtpServerConfigPane.h"

#include <cstring>
#include <cwchar>

#include "common/CLanguage.h"
#include "manager/attendance/ReportList.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"

namespace {

// strnlen stops at the field's size, so a field filled to its last byte without a terminating zero
// is still read within bounds.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::wstring LimitText(CWnd& pane, UINT label, const char* limit) {
    // The message reuses the label's own caption, so it names the field in the language the dialog
    // is shown in.
    CString caption;
    pane.GetDlgItemText(int(label), caption);
    return std::wstring(caption.GetString()) + L"\r\n" + AttendanceText(416, L"maximum length:") +
           kdx::Utf8ToWide(limit);
}

}  // namespace

CSmtpServerConfigPane::CSmtpServerConfigPane() : InsideDialog(IDD) { m_drawShadow = 1; }

BOOL CSmtpServerConfigPane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    SetWindowText(AttendanceText(645, L"Mail server settings").c_str());
    // Setting an edit's text sends EN_CHANGE at once; without the flag OnCommand would take these
    // defaults for an edit by the user.
    loading_ = true;
    CheckDlgButton(kSsl, BST_CHECKED);
    SetDlgItemText(kPort, L"465");
    loading_ = false;
    if (CWnd* save = GetDlgItem(kSave)) save->EnableWindow(FALSE);
    return TRUE;
}

void CSmtpServerConfigPane::Refresh() {
    if (!g_pEntranceGuardServer) return;
    SMTP_SERVER_UNIT s{};
    // A failed read leaves the controls and the Save button as they were.
    if (g_pEntranceGuardServer->GetSmtpServer(&s) < 0) return;
    loading_ = true;
    SetDlgItemText(kServer, kdx::ToWide(Field(s.serveraddr, sizeof s.serveraddr), CP_ACP).c_str());
    SetDlgItemText(kSender, kdx::ToWide(Field(s.senderemail, sizeof s.senderemail), CP_ACP).c_str());
    SetDlgItemText(kUser, kdx::ToWide(Field(s.user, sizeof s.user), CP_ACP).c_str());
    SetDlgItemText(kPassword, kdx::ToWide(Field(s.password, sizeof s.password), CP_ACP).c_str());
    SetDlgItemText(kPort, std::to_wstring(s.port).c_str());
    CheckDlgButton(kSsl, s.ssl == 1 ? BST_CHECKED : BST_UNCHECKED);
    loading_ = false;
    // What was loaded is what the server holds: nothing to save yet.
    if (CWnd* save = GetDlgItem(kSave)) save->EnableWindow(FALSE);
}

SmtpSettingsForm CSmtpServerConfigPane::Form() const {
    auto text = [this](UINT id) {
        CString s;
        const_cast<CSmtpServerConfigPane*>(this)->GetDlgItemText(int(id), s);
        // CheckSmtpForm's limits thus count code page bytes, not characters: in a double-byte code
        // page 16 two-byte characters make 32 bytes, one too many for the user field.
        return kdx::ToNarrow(s.GetString(), CP_ACP);
    };
    SmtpSettingsForm f;
    f.server = text(kServer);
    f.sender = text(kSender);
    f.user = text(kUser);
    f.password = text(kPassword);
    f.port = text(kPort);
    f.ssl = const_cast<CSmtpServerConfigPane*>(this)->IsDlgButtonChecked(kSsl) == BST_CHECKED;
    return f;
}

bool CSmtpServerConfigPane::SaveEnabled() const {
    CWnd* save = const_cast<CSmtpServerConfigPane*>(this)->GetDlgItem(kSave);
    return save != nullptr && save->IsWindowEnabled();
}

BOOL CSmtpServerConfigPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Only a click of the buttons: Enter and Escape never close the pane.
    if (id == kSave && lParam != 0) {
        OnSave();
        return TRUE;
    }
    // The two button ids equal IDOK and IDCANCEL, so the same command can come without a click;
    // with no control handle in lParam it is left to the base class.
    if (id == kTest && lParam != 0) {
        OnTest();
        return TRUE;
    }
    const bool edited =
        (code == EN_CHANGE && (id == kServer || id == kPort || id == kSender || id == kUser || id == kPassword)) ||
        (code == BN_CLICKED && id == kSsl);
    if (edited && !loading_) {
        if (CWnd* save = GetDlgItem(kSave)) save->EnableWindow(TRUE);
        return TRUE;
    }
    return InsideDialog::OnCommand(wParam, lParam);
}

LRESULT CSmtpServerConfigPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Labels and the check box on the pane's white (the pane paints itself).
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
        LRESULT r = 0;
        HandleWhitePageMessage(m_hWnd, message, wParam, &r);
        return r;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

BOOL CSmtpServerConfigPane::PreTranslateMessage(MSG* msg) {
    // If these keys were let through, dialog key handling would turn Enter into command 1 and
    // Escape into command 2, which here are Save and Test.
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

bool CSmtpServerConfigPane::Validate() {
    const SmtpSettingsForm f = Form();
    // The too-long and port problems pass the field's id so that the box appears with that field
    // framed; the two empty-field messages frame nothing.
    switch (CheckSmtpForm(f)) {
    case SmtpFormProblem::kNone: return true;
    case SmtpFormProblem::kServerEmpty:
        ShowMessage(AttendanceText(650, L"The server address must not be empty"));
        break;
    case SmtpFormProblem::kServerTooLong: ShowMessage(LimitText(*this, kServerLabel, "255"), kServer); break;
    case SmtpFormProblem::kSenderEmpty:
        ShowMessage(AttendanceText(649, L"The e-mail address must not be empty"));
        break;
    case SmtpFormProblem::kSenderTooLong: ShowMessage(LimitText(*this, kSenderLabel, "127"), kSender); break;
    case SmtpFormProblem::kBadPort: {
        const std::wstring& format = CLanguage::instance()->TranslatePublicString(100055);
        wchar_t text[512];
        std::swprintf(text, 512, format.empty() ? L"The port must be from %d to %d" : format.c_str(), 0, 65535);
        ShowMessage(text, kPort);
        break;
    }
    case SmtpFormProblem::kUserTooLong: ShowMessage(LimitText(*this, kUserLabel, "31"), kUser); break;
    case SmtpFormProblem::kPasswordTooLong: ShowMessage(LimitText(*this, kPasswordLabel, "63"), kPassword); break;
    }
    return false;
}

void CSmtpServerConfigPane::OnSave() {
    if (!Validate()) return;
    const SmtpSettingsForm f = Form();
    // Only a save applies this rule; a test goes out with any sender that passed Validate, and the
    // mail server may then answer 553.
    if (!SenderLooksLikeAddress(f.sender)) {
        ShowMessage(AttendanceText(705, L"The e-mail address is not valid"), kSender);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const SMTP_SERVER_UNIT record = SmtpRecordFromForm(f);
    // A failure was shown by the proxy; the button stays enabled for another try.
    if (g_pEntranceGuardServer->SetSmtpServer(&record) < 0) return;
    ShowMessage(AttendanceText(189, L"The settings were changed"));
    if (CWnd* save = GetDlgItem(kSave)) save->EnableWindow(FALSE);
}

void CSmtpServerConfigPane::OnTest() {
    if (!Validate()) return;
    const SmtpSettingsForm f = Form();
    // The test mail is sent from the UI thread, so the pane does not react until the call returns.
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const unsigned long code = SendSmtpTestMail(f);
    ::SetCursor(old);
    const std::wstring sender = kdx::ToWide(f.sender, CP_ACP);
    std::wstring text;
    if (code == 0)
        text = TextWithValue(AttendanceText(352, L"The mail to %s was sent"), sender);
    else if (code == 535)
        text = AttendanceText(325, L"Invalid user or password");
    else if (code == 553)
        text = AttendanceText(648, L"Invalid e-mail address");
    else
        text = TextWithValue(AttendanceText(351, L"Sending the mail to %s failed"), sender);
    ShowMessage(text);
}

void CSmtpServerConfigPane::ShowMessage(const std::wstring& text, UINT framed) {
    lastMessage_ = text;
    // MessageBoxW returns only when the box is closed, so the frame set before it stays up just as
    // long. With framed 0, or an id the dialog lacks, the box comes without a frame.
    CWnd* target = framed != 0 ? GetDlgItem(int(framed)) : nullptr;
    if (target != nullptr) tip_.ShowTip(TRUE, this, target);
    ::MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", MB_OK | MB_ICONINFORMATION);
    if (target != nullptr) tip_.ShowTip(FALSE, this, target);
}
