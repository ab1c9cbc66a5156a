/*
 * Fills the dialog's controls, keeps its mode members in step with the clicks, and turns the
 * entries into public members when the operator confirms. Two kinds of state are handled
 * differently: radio, check box and combo choices are stored as soon as OnCommand hears of them,
 * while the texts and the IP address stay in the controls until OnOK reads them. OnOK passes the
 * entries to CheckAddDevice; a failed rule goes to Refuse and the dialog stays open, otherwise the
 * members are filled and the dialog ends with IDOK. The caller reads those members, and HostText,
 * after that.
 */
#include "manager/deviceadmin/panes/AddDeviceDlg.h"

#include <cstdio>
#include <cwchar>

#include "common/CLanguage.h"
#include "manager/devices/tree/src/TreeText.h"
#include "manager/shell/ServerErrors.h"
#include "platform/mfc/CPickerCtrls.h"

using devtree::ClientText;

// Set in OnInitDialog and cleared by the destructor, so it keeps pointing at the dialog after
// DoModal has returned, until the object itself is gone.
CAddDev* CAddDev::s_open = nullptr;

namespace {

// Field lengths of the record the values end in.
struct Limit {
    UINT id;
    int chars;
};
// Counted in characters without the terminator, as EM_LIMITTEXT expects. The message restrains
// typing but not text set by code, which is one reason CheckAddDevice tests the lengths of the
// port and the PIN again. Five characters are enough for the highest port, 65535.
constexpr Limit kLimits[] = {{CAddDev::kName, 31},         {CAddDev::kHost, 127},   {CAddDev::kUser, 31},
                             {CAddDev::kPassword, 63},     {CAddDev::kWebUser, 31}, {CAddDev::kWebPassword, 63},
                             {CAddDev::kForwardHost, 127}, {CAddDev::kRtspPort, 5}, {CAddDev::kPin1, 8},
                             {CAddDev::kPin2, 8},          {CAddDev::kWebPort, 5},  {CAddDev::kForwardPort, 5}};

// A string of nothing but blanks gives an empty one. Otherwise the length is last - first + 1: for
// " ab " the ends are 1 and 2, which gives 2 characters.
std::wstring Trim(const std::wstring& s) {
    const size_t b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return {};
    return s.substr(b, s.find_last_not_of(L" \t\r\n") - b + 1);
}

// Each field that CheckAddDevice can refuse needs a case here, or Refuse finds no control to focus
// or frame. kNone ends in the default.
UINT FieldControl(AddDeviceCheck::Field field) {
    using F = AddDeviceCheck::Field;
    switch (field) {
    case F::kName: return CAddDev::kName;
    case F::kUser: return CAddDev::kUser;
    case F::kPassword: return CAddDev::kPassword;
    case F::kWebUser: return CAddDev::kWebUser;
    case F::kWebPassword: return CAddDev::kWebPassword;
    case F::kHostName: return CAddDev::kHost;
    case F::kRtspPort: return CAddDev::kRtspPort;
    case F::kPin1: return CAddDev::kPin1;
    default: return 0;
    }
}

// Fallbacks of the refusal texts.
const wchar_t* RefusalFallback(int id) {
    // These are the ids CheckAddDevice returns. The placeholders have to fit the arguments Refuse
    // passes: one character for 250, two integers for 100055, one integer for 100059, none for the
    // rest.
    switch (id) {
    case 145: return L"名称不能为空";
    case 250: return L"Illegal character: %c";
    case 215: return L"用户名不能为空";
    case 143: return L"此设备名称已存在";
    case 535: return L"域名不能为空";
    case 100055: return L"Range %d - %d";
    case 100059: return L"At most %d digits";
    default: return L"";
    }
}

}  // namespace

CAddDev::CAddDev(const DeviceMap* map, std::wstring defaultName, const DeviceDefaultLogin& login, CWnd* parent)
    : CDialog(kTemplateId, parent), map_(map), defaultName_(std::move(defaultName)), login_(login) {}

CAddDev::~CAddDev() {
    // The test keeps a dialog that never reached OnInitDialog from clearing the entry of another
    // one that is open.
    if (s_open == this) s_open = nullptr;
}

std::wstring CAddDev::Text(UINT id) const {
    // Room for 255 characters and the terminator; the longest entry in kLimits is 127, so a typed
    // value is not cut.
    wchar_t buffer[256] = {};
    ::GetDlgItemTextW(m_hWnd, static_cast<int>(id), buffer, 256);
    return buffer;
}

BOOL CAddDev::OnInitDialog() {
    CDialog::OnInitDialog();
    s_open = this;
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    // Set before the prefilled texts go in.
    for (const Limit& l : kLimits) SendDlgItemMessageW(m_hWnd, static_cast<int>(l.id), EM_LIMITTEXT, l.chars, 0);

    size_t count = 0;
    const AddDeviceModel* models = AddDeviceModels(&count);
    for (size_t i = 0; i < count; ++i) {
        const LRESULT at =
            SendDlgItemMessageW(m_hWnd, kModel, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(models[i].text));
        // The tag is attached at the index the combo returned, not at i, so it stays with its text
        // even if the combo sorts its entries. OnModelChanged depends on this.
        SendDlgItemMessageW(m_hWnd, kModel, CB_SETITEMDATA, static_cast<WPARAM>(at), models[i].tag);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so OnCommand does not hear of the selections made here.
    // They have to agree with the members' initial values, or be followed by a direct call as
    // OnModelChanged is below.
    SendDlgItemMessageW(m_hWnd, kModel, CB_SETCURSEL, 0, 0);
    for (const wchar_t* mode : {L"HTTP", L"HTTPS"})
        SendDlgItemMessageW(m_hWnd, kWebMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
    // Index 1 is HTTPS, the same as the initial m_https.
    SendDlgItemMessageW(m_hWnd, kWebMode, CB_SETCURSEL, 1, 0);
    for (const wchar_t* n : {L"1", L"4", L"8", L"16"})
        SendDlgItemMessageW(m_hWnd, kChannels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
    SendDlgItemMessageW(m_hWnd, kChannels, CB_SETCURSEL, 0, 0);
    for (const wchar_t* t : {L"UDP", L"TCP"})
        SendDlgItemMessageW(m_hWnd, kTransfer, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Index 1 is TCP, the same as the initial m_transfer.
    SendDlgItemMessageW(m_hWnd, kTransfer, CB_SETCURSEL, 1, 0);

    SetDlgItemText(kName, defaultName_.c_str());
    const DWORD defaultIp = MAKEIPADDRESS(192, 168, 1, 0);
    SendDlgItemMessageW(m_hWnd, kIp, IPM_SETADDRESS, 0, static_cast<LPARAM>(defaultIp));
    SendDlgItemMessageW(m_hWnd, kForwardIp, IPM_SETADDRESS, 0, static_cast<LPARAM>(defaultIp));
    SetDlgItemText(kUser, login_.user.c_str());
    SetDlgItemText(kPassword, login_.password.c_str());
    // One default login prefills both the stream login and the web login; the operator can then
    // change them separately.
    SetDlgItemText(kWebUser, login_.user.c_str());
    SetDlgItemText(kWebPassword, login_.password.c_str());
    SetDlgItemText(kRtspPort, L"554");
    SetDlgItemText(kWebPort, WebPortForMode(1));
    SetDlgItemText(kForwardPort, L"554");
    SetAddressMode(1);
    // Needs the model combo filled and selected. It sets m_type and decides whether the RTSP port
    // can be edited.
    OnModelChanged();
    CheckDlgButton(kForward, BST_UNCHECKED);
    // Greys the forwarding controls to match the cleared check box; the radio pair below still
    // shows the initial m_forwardMode.
    EnableForwarding(false);
    CheckRadioButton(kForwardModeIp, kForwardModeHost, kForwardModeIp);
    return TRUE;
}

// The low word of wParam is the control and the high word its notification. Every command still
// goes on to the base class, which is how the OK button reaches OnOK.
BOOL CAddDev::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kModeIp:
    case kModeHost:
        if (code == BN_CLICKED) SetAddressMode(id == kModeIp ? 1 : 2);
        break;
    case kForwardModeIp:
    case kForwardModeHost:
        if (code == BN_CLICKED) SetForwardMode(id == kForwardModeIp ? 1 : 2);
        break;
    case kModel:
        if (code == CBN_SELCHANGE) OnModelChanged();
        break;
    case kWebMode:
        if (code == CBN_SELCHANGE) OnWebModeChanged();
        break;
    case kForward:
        if (code == BN_CLICKED) EnableForwarding(IsDlgButtonChecked(kForward) == BST_CHECKED);
        break;
    case kChannels:
        // What is stored is the index in the combo, not the number shown: choosing "8" stores 2.
        if (code == CBN_SELCHANGE)
            m_channels = static_cast<int>(SendDlgItemMessageW(m_hWnd, kChannels, CB_GETCURSEL, 0, 0));
        break;
    case kTransfer:
        if (code == CBN_SELCHANGE)
            m_transfer = static_cast<int>(SendDlgItemMessageW(m_hWnd, kTransfer, CB_GETCURSEL, 0, 0));
        break;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Mode 1 is the IP address and 2 the host name, as in AddDeviceInput. One of the two fields is
// enabled at a time, and the disabled one keeps its contents.
void CAddDev::SetAddressMode(int mode) {
    m_addressMode = mode;
    CheckRadioButton(kModeIp, kModeHost, mode == 1 ? kModeIp : kModeHost);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIp), mode == 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, kHost), mode == 2);
}

// Does not look at m_forward: the radio buttons that lead here are disabled while forwarding is
// off, and EnableForwarding applies the stored mode when it is switched on.
void CAddDev::SetForwardMode(int mode) {
    m_forwardMode = mode;
    ::EnableWindow(::GetDlgItem(m_hWnd, kForwardIp), mode == 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, kForwardHost), mode == 2);
}

void CAddDev::OnModelChanged() {
    const LRESULT at = SendDlgItemMessageW(m_hWnd, kModel, CB_GETCURSEL, 0, 0);
    const auto tag =
        static_cast<uint32_t>(SendDlgItemMessageW(m_hWnd, kModel, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // The lookup goes by tag because two models share the type 0x103. With no selection the combo
    // answers CB_ERR, which matches no tag, and m_type stays as it was.
    const AddDeviceModel* model = AddDeviceModelByTag(tag);
    if (!model) return;
    m_type = model->type;
    ::EnableWindow(::GetDlgItem(m_hWnd, kRtspPort), model->rtspPortEditable);
}

void CAddDev::OnWebModeChanged() {
    // Entry 0 is HTTP and entry 1 HTTPS. The port field is then overwritten with that mode's usual
    // port, so a port typed earlier is lost.
    m_https = static_cast<int>(SendDlgItemMessageW(m_hWnd, kWebMode, CB_GETCURSEL, 0, 0)) == 1 ? 1 : 0;
    SetDlgItemText(kWebPort, WebPortForMode(m_https));
}

void CAddDev::EnableForwarding(bool on) {
    m_forward = on ? 1 : 0;
    // The port and the radio pair follow the check box alone. An address field also needs its
    // mode: with forwarding on and m_forwardMode 2, the host field opens and the IP field stays
    // grey.
    for (UINT id : {kForwardPort, kForwardModeIp, kForwardModeHost}) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, kForwardIp), on && m_forwardMode == 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, kForwardHost), on && m_forwardMode == 2);
}

std::wstring CAddDev::HostText() const {
    if (m_addressMode != 1) return m_hostName;
    wchar_t text[32];
    std::swprintf(text, 32, L"%d.%d.%d.%d", FIRST_IPADDRESS(m_ip), SECOND_IPADDRESS(m_ip), THIRD_IPADDRESS(m_ip),
                  FOURTH_IPADDRESS(m_ip));
    return text;
}

void CAddDev::OnOK() {
    AddDeviceInput in;
    in.name = Text(kName);
    in.user = Text(kUser);
    in.password = Text(kPassword);
    in.webUser = Text(kWebUser);
    in.webPassword = Text(kWebPassword);
    in.addressMode = m_addressMode;
    in.hostName = Text(kHost);
    in.rtspPort = Text(kRtspPort);
    in.pin1 = Text(kPin1);
    in.pin2 = Text(kPin2);
    // The rules get the raw texts and trim the name and host themselves. On a refusal none of the
    // value members below has been touched.
    const AddDeviceCheck check = CheckAddDevice(in, map_);
    if (!check.ok()) {
        Refuse(check);
        return;
    }
    // Name and host are stored trimmed, matching what was checked; logins and passwords keep their
    // blanks.
    m_name = Trim(in.name);
    m_user = in.user;
    m_password = in.password;
    m_webUser = in.webUser;
    m_webPassword = in.webPassword;
    m_hostName = Trim(in.hostName);
    m_rtspPort = in.rtspPort;
    m_webPort = Text(kWebPort);
    m_pin1 = in.pin1;
    m_pin2 = in.pin2;
    m_ip = 0;
    // Read in either address mode; HostText decides by m_addressMode whether it is used.
    SendDlgItemMessageW(m_hWnd, kIp, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&m_ip));
    const std::wstring port = Text(kForwardPort);
    // An empty field gives port 0, not the member's initial 554.
    m_forwardPort = port.empty() ? 0 : static_cast<uint32_t>(std::wcstoul(port.c_str(), nullptr, 10));
    EndDialog(IDOK);
}

void CAddDev::Refuse(const AddDeviceCheck& check) {
    std::wstring format =
        check.publicString ? CLanguage::instance()->TranslatePublicString(check.textId) : ClientText(check.textId, L"");
    // A translation that comes back empty is replaced by the built-in text.
    if (format.empty()) format = RefusalFallback(check.textId);
    wchar_t text[512] = {};
    // The text itself is the format, so a translation has to keep the placeholders of its
    // fallback. Texts without placeholders are printed through %ls in the last branch, where a
    // percent sign does no harm.
    if (check.textId == 250)
        std::swprintf(text, 512, format.c_str(), check.badChar);
    else if (check.textId == 100055)
        std::swprintf(text, 512, format.c_str(), 554, 65535);
    else if (check.textId == 100059)
        std::swprintf(text, 512, (Text(kPin1Label) + L":" + format).c_str(), 8);
    else
        std::swprintf(text, 512, L"%ls", format.c_str());
    CWnd* field = GetDlgItem(static_cast<int>(FieldControl(check.field)));
    // A bad port or PIN gets a frame around its field while the message box is up; other refusals
    // move the focus to the field instead.
    const bool framed = check.field == AddDeviceCheck::kRtspPort || check.field == AddDeviceCheck::kPin1;
    if (field && !framed) {
        field->SetFocus();
        // Selects the whole entry, so that the next typing replaces it.
        if (check.textId == 250)
            SendDlgItemMessageW(m_hWnd, static_cast<int>(FieldControl(check.field)), EM_SETSEL, 0, -1);
    }
    if (framed) tip_.ShowTip(TRUE, this, field);
    ::MessageBoxW(m_hWnd, text, devtree::AppTitle().c_str(), MB_OK | MB_ICONWARNING);
    // MessageBoxW returns when the operator has dismissed it, and the frame goes then.
    if (framed) tip_.ShowTip(FALSE, this, field);
}
