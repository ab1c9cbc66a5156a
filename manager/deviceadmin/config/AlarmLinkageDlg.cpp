/*
 * Moves the alarm settings between a settings block owned by the caller, the page's controls and
 * the LocalCfg section of an ini file. Load keeps the pointer to the block and ShowSettings copies
 * it into the controls; OnSave goes the other way, checking first, then filling the block, then
 * the file, and then showing the result again. The block must outlive the page or be replaced by
 * another Load. Load has to come after the window exists to have a visible effect, because
 * ShowSettings does nothing without one and OnInitDialog does not call it.
 */
#include "manager/deviceadmin/config/AlarmLinkageDlg.h"

#include <cwchar>

#include "common/CLanguage.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/ImageBtn.h"
#include "manager/shell/LocalCfg.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/Skin.h"
#include "platform/base/profile.h"
#include "platform/ui/commdlg.h"

namespace {
// Seconds. Each value becomes both the text and the item data of an entry in the duration list.
constexpr int kDurations[] = {10, 30, 60};
}  // namespace

// Works on its own copy. A drive root survives: "D:\" is cut to "D:" and gets its backslash back.
// An empty text becomes a single backslash, so a check for an empty folder has to come before this
// call.
std::wstring AlarmFolderText(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder + L"\\";
}

CAlarmLinkageDlg::CAlarmLinkageDlg(CWnd* parent) : InsideDialog(IDD_ALARM_LINKAGE, parent) { m_drawShadow = 1; }
// The button exists only once OnInitDialog has run; before that the pointer is null and the delete
// does nothing.
CAlarmLinkageDlg::~CAlarmLinkageDlg() { delete saveButton_; }

BOOL CAlarmLinkageDlg::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_ALARM_LINKAGE);
    SetWindowText(props::ClientText(696, L"告警联动").c_str());
    saveButton_ = new CImageBtn;
    saveButton_->SubclassDlgItem(IDOK, this);
    saveButton_->m_backColor = RGB(255, 255, 255);
    // Without a skin image the button stays usable, just without a picture.
    const std::wstring image = GetSkinImagePath(153);
    if (!image.empty()) saveButton_->SetImage(image.c_str());
    HWND box = ::GetDlgItem(m_hWnd, IDC_ALARM_DURATION);
    for (int seconds : kDurations) {
        const std::wstring text = std::to_wstring(seconds);
        // The item data goes to the index that the box returns, not to a counter, so the pairs
        // stay right even if the list sorts its entries.
        const LRESULT at = ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), seconds);
    }
    return TRUE;
}

void CAlarmLinkageDlg::Load(LOCAL_CFG_UNIT* cfg) {
    cfg_ = cfg;
    ShowSettings();
}

// A stored duration that is not in the list, such as 45, selects the first entry. The check boxes
// are set only for the exact value 1.
void CAlarmLinkageDlg::ShowSettings() {
    if (!cfg_ || !m_hWnd) return;
    HWND box = ::GetDlgItem(m_hWnd, IDC_ALARM_DURATION);
    int chosen = 0;
    const int count = static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<uint32_t>(::SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
            cfg_->alarmDuration)
            chosen = i;
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    ::CheckDlgButton(m_hWnd, IDC_ALARM_RECORD, cfg_->alarmRecord == 1 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ALARM_POPUP, cfg_->alarmPopWindow == 1 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ALARM_SOUND, cfg_->alarmSound == 1 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, IDC_ALARM_FOLDER, cfg_->alarmRecPath);
}

// Both refusals come before the first write to the block, so a refused save leaves the block and
// the file as they were.
bool CAlarmLinkageDlg::OnSave() {
    if (!cfg_) return false;
    const bool record = ::IsDlgButtonChecked(m_hWnd, IDC_ALARM_RECORD) == BST_CHECKED;
    wchar_t buffer[1024] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_ALARM_FOLDER, buffer, 1024);
    std::wstring folder = buffer;
    // An empty folder matters only when recording is on.
    if (record && folder.empty()) {
        props::Tell(m_hWnd, props::ClientText(697, L"路径不能为空"));
        return false;
    }
    // Normalised before the length check because the added backslash counts too. The comparison
    // with >= keeps one element for the terminator.
    folder = AlarmFolderText(folder);
    // A folder the settings block cannot hold whole would be stored cut and
    // the recordings would land somewhere else: refused as an invalid path.
    if (folder.size() >= std::size(cfg_->alarmRecPath) ||
        (record && !CreateDirectoryForPathW((folder + L"test").c_str()))) {
        props::Tell(m_hWnd, props::ClientText(590, L"无效的路径名"));
        return false;
    }
    HWND box = ::GetDlgItem(m_hWnd, IDC_ALARM_DURATION);
    const LRESULT sel = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
    // Stays "10" when the list has no selection.
    wchar_t duration[16] = L"10";
    if (sel >= 0) ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(duration));
    cfg_->alarmDuration = static_cast<uint32_t>(std::wcstoul(duration, nullptr, 10));
    cfg_->alarmPopWindow = ::IsDlgButtonChecked(m_hWnd, IDC_ALARM_POPUP) == BST_CHECKED ? 1 : 0;
    cfg_->alarmSound = ::IsDlgButtonChecked(m_hWnd, IDC_ALARM_SOUND) == BST_CHECKED ? 1 : 0;
    cfg_->alarmRecord = record ? 1 : 0;
    std::wcsncpy(cfg_->alarmRecPath, folder.c_str(), std::size(cfg_->alarmRecPath) - 1);

    // A path set by the owner of the page wins over the client's usual file.
    const std::wstring ini = m_configPath.empty() ? ClientConfigPath() : m_configPath;
    const auto put = [&](const wchar_t* key, const std::wstring& value) {
        ::WritePrivateProfileStringW(L"LocalCfg", key, value.c_str(), ini.c_str());
    };
    put(L"AlarmRecPath", folder);
    put(L"AlarmDuration", std::to_wstring(cfg_->alarmDuration));
    put(L"AlarmRecord", std::to_wstring(cfg_->alarmRecord));
    put(L"AlarmTamblinWindow", std::to_wstring(cfg_->alarmPopWindow));
    put(L"AlarmSound", std::to_wstring(cfg_->alarmSound));
    props::Tell(m_hWnd, props::ClientText(189, L"修改配置成功"), 0x40 /* MB_ICONINFORMATION */);
    // Puts the stored form back into the controls: a folder typed as "D:\Rec" now reads "D:\Rec\".
    ShowSettings();
    return true;
}

// Changes only the edit box; nothing is stored until OnSave. Cancelling leaves the box alone, and
// choosing "D:\" gives "D:\AlarmRecord\".
void CAlarmLinkageDlg::OnBrowse() {
    kdx::ui::FolderChoice choice;
    choice.owner = m_hWnd;
    choice.title = props::ClientText(181, L"选择路径");
    std::wstring chosen;
    if (!kdx::ui::ChooseFolder(choice, &chosen)) return;
    while (!chosen.empty() && chosen.back() == L'\\') chosen.pop_back();
    ::SetDlgItemTextW(m_hWnd, IDC_ALARM_FOLDER, (chosen + L"\\AlarmRecord\\").c_str());
}

BOOL CAlarmLinkageDlg::PreTranslateMessage(MSG* msg) {
    // Escape would otherwise reach the dialog handling as a cancel. It is let through while a drop
    // list is open, so that the list can still be closed with it.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !IsKeyForOpenDropList(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

// Neither IDOK nor IDCANCEL reaches the base class, so saving or cancelling does not close the
// page.
LRESULT CAlarmLinkageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK: OnSave(); return 0;
        case IDCANCEL: return 0;
        case IDC_ALARM_BROWSE: OnBrowse(); return 0;
        default: break;
        }
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
