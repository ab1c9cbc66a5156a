/*
 * Lets the user pick a listen address, a port and an upload drive, and hands the choices back
 * through public members. The caller sets those members before the dialog opens; OnInitDialog
 * fills the controls from them and from the lists the context supplies. OnOK writes the choices
 * back and closes the dialog only when ParseUploadPort accepts the port. Nothing is written to the
 * settings file here.
 */
#include "recordserver/ServerConfig.h"

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "platform/ui/winuser_combobox.h"

namespace {
constexpr uint32_t kStrPortRange = 100055;
// Public strings have no resource fallback; without a language file the
// range message would be an empty box.
constexpr wchar_t kPortRangeFallback[] = L"The port must be a number from %d to %d.";

// Adds the texts and selects the one match picks, else the first.
void Fill(HWND combo, const std::vector<std::wstring>& texts, const std::function<bool(const std::wstring&)>& match) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // When no text matches, the first entry is selected and OK takes it, even though the value in
    // force was another.
    int selected = 0;
    for (const std::wstring& t : texts) {
        const LRESULT index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        if (index >= 0 && match(t)) selected = static_cast<int>(index);
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}
}  // namespace

CServerConfig::CServerConfig(Context context, CWnd* parent) : CDialog(IDD, parent), context_(std::move(context)) {}

BOOL CServerConfig::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage* lang = CLanguage::instance();
    if (lang->IsLanguageLoaded()) lang->TranslateDialog(m_hWnd, IDD);

    Fill(::GetDlgItem(m_hWnd, IDC_LISTEN_IP), context_.ownAddresses(),
         [this](const std::wstring& a) { return a == m_host; });
    std::vector<std::wstring> roots;
    for (wchar_t d : context_.drives()) roots.push_back(std::wstring{d, L':', L'\\'});
    Fill(::GetDlgItem(m_hWnd, IDC_SAVE_DISK), roots, [this](const std::wstring& r) { return r[0] == m_saveDisk; });
    SetDlgItemText(IDC_PORT, std::to_wstring(m_port).c_str());
    return TRUE;
}

// Gives an empty text when nothing is selected, which OnOK takes as "keep the old value".
std::wstring CServerConfig::ComboText(int id) {
    HWND combo = ::GetDlgItem(m_hWnd, id);
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    // One more than the reported length, for the terminator CB_GETLBTEXT writes; the resize below
    // drops it again.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

void CServerConfig::OnOK() {
    const std::wstring disk = ComboText(IDC_SAVE_DISK);
    if (!disk.empty()) m_saveDisk = disk[0];

    CString portText;
    if (CWnd* edit = GetDlgItem(IDC_PORT)) portText = edit->GetWindowText();
    int port = 0;
    if (!ParseUploadPort(portText.str(), &port)) {
        const std::wstring& format = CLanguage::instance()->TranslatePublicString(kStrPortRange);
        CString text;
        // A translated format must keep two integer placeholders, the minimum first and then the
        // maximum.
        text.Format(format.empty() ? kPortRangeFallback : format.c_str(), kMinUploadPort, kMaxUploadPort);
        CWnd* portEdit = GetDlgItem(IDC_PORT);
        // MessageBox blocks until it is dismissed, so the tip shows for just that long. Afterwards
        // the box gets the last accepted port back, and the dialog stays open because EndDialog is
        // not reached.
        if (context_.tip) context_.tip->ShowTip(TRUE, this, portEdit);
        MessageBox(text, context_.caption.c_str(), MB_OK);
        if (context_.tip) context_.tip->ShowTip(FALSE, this, portEdit);
        SetDlgItemText(IDC_PORT, std::to_wstring(m_port).c_str());
        return;
    }
    m_port = port;
    const std::wstring host = ComboText(IDC_LISTEN_IP);
    if (!host.empty()) m_host = host;
    EndDialog(IDOK);
}
