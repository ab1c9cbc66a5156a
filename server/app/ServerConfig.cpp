/*
 * Runs the configuration dialog: shows the listen settings in force, follows the edits and stores
 * them on OK. OnInitDialog fills the members and UpdateData(FALSE) copies them to the controls;
 * UpdateData(TRUE) brings the input back through the same DoDataExchange. OnCommand enables OK
 * after an edit. OnOK checks the port first, then sets the autostart entry, applies the settings
 * and, if they changed, offers to restart the listener through the context's callback.
 */
#include "server/app/ServerConfig.h"

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "server/app/ListenConfig.h"
#include "server/app/ServerMessages.h"

namespace {
constexpr uint32_t kStrPortRange = 100055, kStrRestartNeeded = 318;
constexpr wchar_t kLoopback[] = L"127.0.0.1";
// Public strings have no resource fallback; without a language file the
// range message would be an empty box.
constexpr wchar_t kPortRangeFallback[] = L"The port must be a number from %d to %d.";
}  // namespace

// The context's pointers are borrowed and must outlive the dialog. inForce and db are used without
// a null check, so they have to be set; tip and restartListener may be empty.
CServerConfig::CServerConfig(Context context) : CDialog(IDD), context_(std::move(context)) {}

void CServerConfig::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LIMIT, m_limit);
    DDX_Control(pDX, IDC_LISTEN_IP, m_ipList);
    DDX_Text(pDX, IDC_PORT, m_portText);
    DDX_Check(pDX, IDC_AUTOSTART, m_autostart);
}

BOOL CServerConfig::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage* lang = CLanguage::instance();
    if (lang->IsLanguageLoaded()) lang->TranslateDialog(m_hWnd, IDD);

    const ListenSettings& inForce = *context_.inForce;
    // Only members are set here; they reach the controls with UpdateData(FALSE) at the end.
    m_portText.Format(L"%d", inForce.port);
    m_selectedIp = inForce.ip.c_str();
    m_limit = static_cast<UINT>(inForce.transPerChannel);

    // Bound to its control by the base class's exchange above.
    m_ipList.ResetContent();
    int selected = 0;
    auto add = [&](const std::wstring& address) {
        const int index = m_ipList.AddString(address.c_str());
        // A negative index means the entry was not added, so it cannot become the selection.
        if (index >= 0 && address == inForce.ip) selected = index;
    };
    add(kLoopback);
    for (const std::wstring& address : context_.ownAddresses()) add(address);
    m_ipList.SetCurSel(selected);

    // Asked of the system rather than of the settings row, with the same program path that OnOK
    // passes to SetAutostart.
    m_autostart = IsAutostartSet(context_.programPath) ? 1 : 0;

    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
    UpdateData(FALSE);
    return TRUE;
}

void CServerConfig::EnableOk() {
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
}

BOOL CServerConfig::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word names the control, the high word what happened to it. IDs not listed here, the
    // OK button's among them, go on to the base class.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case IDC_PORT:
        if (code == EN_CHANGE) EnableOk();
        return TRUE;  // its kill-focus has nothing to do
    case IDC_LIMIT:
        if (code == EN_CHANGE) OnLimitChange();
        return TRUE;
    case IDC_LISTEN_IP:
        if (code == CBN_SELCHANGE) EnableOk();
        return TRUE;
    case IDC_AUTOSTART:
        if (code == BN_CLICKED) EnableOk();
        return TRUE;
    case IDC_STORAGE_SERVICE:
        if (code == BN_CLICKED) {
            // Posted, not sent, so the dialog does not wait while the main window handles it.
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_TRAY_STORAGE, 0);
        }
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

void CServerConfig::OnLimitChange() {
    // m_limit still holds the last number taken over, so it can undo a bad edit: with 50 accepted,
    // "50a" turns back into 50. Empty text is not put back, so the field can be cleared before a
    // new number is typed.
    const UINT previous = m_limit;
    CString text;
    if (CWnd* edit = GetDlgItem(IDC_LIMIT)) text = edit->GetWindowText();
    bool digits = true;
    for (wchar_t c : text.str()) digits = digits && c >= L'0' && c <= L'9';
    if (!text.IsEmpty() && !digits) {
        CString back;
        back.Format(L"%u", previous);
        SetDlgItemText(IDC_LIMIT, back);
    } else {
        UpdateData(TRUE);
    }
    EnableOk();
}

void CServerConfig::OnOK() {
    if (!UpdateData(TRUE)) return;

    int port = 0;
    // Comes before anything is stored, so a bad port leaves both the autostart entry and the
    // settings untouched and the dialog open.
    if (!ParseListenPort(m_portText.str(), &port)) {
        const std::wstring& format = CLanguage::instance()->TranslatePublicString(kStrPortRange);
        CString text;
        text.Format(format.empty() ? kPortRangeFallback : format.c_str(), kMinListenPort, kMaxListenPort);
        CWnd* portEdit = GetDlgItem(IDC_PORT);
        if (context_.tip) context_.tip->ShowTip(TRUE, this, portEdit);
        MessageBox(text, context_.caption.c_str(), MB_OK);
        if (context_.tip) context_.tip->ShowTip(FALSE, this, portEdit);
        return;
    }

    const int index = m_ipList.GetCurSel();
    // With nothing selected, the address set at opening is kept.
    if (index >= 0) m_ipList.GetLBText(index, m_selectedIp);

    SetAutostart(m_autostart != 0, context_.programPath);

    ListenSettings wanted;
    wanted.port = port;
    wanted.ip = m_selectedIp.str();
    // Normalised before the comparison, so the value compared is the one that would be stored.
    m_limit = NormaliseForwardLimit(m_limit);
    wanted.transPerChannel = static_cast<int>(m_limit);
    const bool changed = ApplyListenSettings(*context_.db, *context_.inForce, wanted);

    if (changed) {
        const std::wstring& text = CLanguage::instance()->TranslateString(kStrRestartNeeded);
        // Declining skips only the restart; the dialog closes either way.
        if (MessageBox(text.c_str(), context_.caption.c_str(), MB_OKCANCEL) == IDOK && context_.restartListener)
            context_.restartListener();
    }
    EndDialog(IDOK);
}
