/*
 * Asks for a door and a hold time in one modal dialog. ChooseDoorByDialog puts the time into
 * m_holdText, OnInitDialog copies it to the edit, and OnOK checks it and stores both answers
 * before the dialog ends, so the caller reads them only after IDOK.
 */
#include "manager/deviceadmin/config/SelectDoorDlg.h"

#include <memory>

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/PropertyChecks.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/shell/EntranceGuardServer.h"

CHoldTimeDlg::CHoldTimeDlg(CWnd* parent) : CDialog(IDD_HOLD_TIME, parent) {}

void CHoldTimeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // Works in both directions: fills the edit at the start and reads it back on OK.
    DDX_Text(dx, IDC_HOLD_TIME, m_holdTime);
}

CSelectDoorDlg::CSelectDoorDlg(int purpose, int doorCount, CWnd* parent)
    : CDialog(IDD_SELECT_DOOR, parent), purpose_(purpose), doorCount_(doorCount) {}

BOOL CSelectDoorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_SELECT_DOOR);
    ::CheckRadioButton(m_hWnd, IDC_DOOR_ONE, IDC_DOOR_TWO, IDC_DOOR_ONE);
    ::SetDlgItemTextW(m_hWnd, IDC_DOOR_HOLD, m_holdText.c_str());
    if (purpose_ != 2) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DOOR_HOLD_LABEL), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DOOR_HOLD), SW_HIDE);
    }
    // Door one stays checked, so OK then gives door 0.
    if (purpose_ == 0 && doorCount_ == 1) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DOOR_TWO), SW_HIDE);
    return TRUE;
}

void CSelectDoorDlg::OnOK() {
    wchar_t text[64] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_DOOR_HOLD, text, 64);
    // Checked also when the edit is hidden: the caller's value passes.
    if (const PropertyRefusal r = CheckNumberRange(text, 5, 480)) {
        // The tip marks the edit while the box is open; the return without EndDialog keeps the
        // dialog up.
        CRectangleTipCtrl tip;
        CWnd* edit = GetDlgItem(IDC_DOOR_HOLD);
        tip.ShowTip(TRUE, this, edit);
        wchar_t label[128] = {};
        ::GetDlgItemTextW(m_hWnd, IDC_DOOR_HOLD_LABEL, label, 128);
        props::Tell(m_hWnd, CLanguage::instance()->RangeText(label, 5, 480));
        tip.ShowTip(FALSE, this, edit);
        return;
    }
    m_holdText = text;
    m_door = ::IsDlgButtonChecked(m_hWnd, IDC_DOOR_ONE) == BST_CHECKED ? 0 : 1;
    EndDialog(IDOK);
}

// On cancel the caller's variables stay untouched. A time of 0 or less starts as 60; a positive
// one must lie in 5 to 480, since OnOK checks it whatever the purpose. Without holdSeconds the
// built-in "60" passes.
bool ChooseDoorByDialog(int purpose, int doorCount, int* door, int* holdSeconds) {
    CSelectDoorDlg dialog(purpose, doorCount, CWnd::FromHandle(g_hMainFrameWnd.load()));
    if (holdSeconds) dialog.m_holdText = std::to_wstring(*holdSeconds > 0 ? *holdSeconds : 60);
    if (dialog.DoModal() != IDOK) return false;
    if (door) *door = dialog.m_door;
    if (holdSeconds) *holdSeconds = static_cast<int>(DigitsValue(dialog.m_holdText));
    return true;
}
