/*
 * Lets the operator choose how late arrivals are picked: by day or by a person's total, each with
 * its own minute limit. Opening loads the last choice from the settings file into the controls.
 * Confirming reads them back, and ParseLimit must accept both limits before anything is stored or
 * the dialog closes.
 */
#include "manager/attendance/PreLateSummaryDlg.h"

#include <cwchar>

#include "common/CLanguage.h"
#include "manager/shell/ClientHelpers.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {

constexpr wchar_t kSection[] = L"LateSummary";
constexpr wchar_t kDayKey[] = L"LateDuraionLimitInDay";
constexpr wchar_t kCumulativeKey[] = L"LateDuraionLimitInMonth";
constexpr wchar_t kModeKey[] = L"LateSummaryType";
constexpr int kMaxLimit = 1440;

CString Number(int v) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", v);
    return CString(text);
}

}  // namespace

CPreLateSummaryDlg::CPreLateSummaryDlg(std::wstring settingsFile, CWnd* parent)
    : CDialogEx(IDD, parent), file_(std::move(settingsFile)) {
    if (file_.empty()) file_ = kdx::WritableFolderW(L"Data") + L"config.ini";
}

int CPreLateSummaryDlg::ParseLimit(const CString& text) {
    const int n = text.GetLength();
    // Four digits are enough for 1440 and keep the sum below at most 9999, so it cannot overflow.
    if (n == 0 || n > 4) return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    // The range check also catches what passed as digits: "0030" gives 30, while "0000" and "1441"
    // give -1.
    return value >= 1 && value <= kMaxLimit ? value : -1;
}

BOOL CPreLateSummaryDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    int day = int(GetPrivateProfileIntW(kSection, kDayKey, 30, file_.c_str()));
    int cumulative = int(GetPrivateProfileIntW(kSection, kCumulativeKey, 40, file_.c_str()));
    m_mode = int(GetPrivateProfileIntW(kSection, kModeKey, 0, file_.c_str()));
    // A stored 0 is shown as the default, like a missing key. Other stored values are shown
    // unchecked and are judged only in OnOK.
    m_dayLimit = Number(day == 0 ? 30 : day);
    m_cumulativeLimit = Number(cumulative == 0 ? 40 : cumulative);
    CheckRadioButton(1538, 1539, m_mode != 0 ? 1539 : 1538);
    SetDlgItemText(1536, m_dayLimit);
    SetDlgItemText(1537, m_cumulativeLimit);
    return TRUE;
}

void CPreLateSummaryDlg::OnOK() {
    GetDlgItemText(1536, m_dayLimit);
    GetDlgItemText(1537, m_cumulativeLimit);
    // Both limits are checked whichever mode is selected. A refusal returns before EndDialog, so
    // the dialog stays open and the settings file keeps its old values.
    if (ParseLimit(m_dayLimit) < 0) return ShowRangeError(1536);
    if (ParseLimit(m_cumulativeLimit) < 0) return ShowRangeError(1537);
    m_mode = IsDlgButtonChecked(1538) ? 0 : 1;
    WritePrivateProfileStringW(kSection, kDayKey, m_dayLimit, file_.c_str());
    WritePrivateProfileStringW(kSection, kCumulativeKey, m_cumulativeLimit, file_.c_str());
    WritePrivateProfileStringW(kSection, kModeKey, Number(m_mode), file_.c_str());
    EndDialog(IDOK);
}

void CPreLateSummaryDlg::ShowRangeError(UINT editId) {
    // The radio button beside the box names the limit.
    wchar_t label[256] = {};
    ::GetDlgItemTextW(m_hWnd, editId == 1536 ? 1538 : 1539, label, 256);
    const std::wstring text = CLanguage::instance()->RangeText(label, 1, kMaxLimit);
    // MessageBoxW blocks until it is answered, so the frame stays around the edit for exactly that
    // time.
    tip_.ShowTip(TRUE, this, GetDlgItem(int(editId)));
    MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", MB_OK | MB_ICONWARNING);
    tip_.ShowTip(FALSE, this, GetDlgItem(int(editId)));
}
