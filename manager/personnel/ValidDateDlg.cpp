/*
 * Presets a date picker to today and, on OK, turns the picked day into its last local second, both
 * as a date-time value and as a Unix time. The members are filled just before the dialog ends, so
 * the opener reads them after an OK.
 */
#include "manager/personnel/ValidDateDlg.h"

#include <ctime>

#include "common/CLanguage.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnelResource.h"
#include "platform/mfc/CPickerCtrls.h"

int64_t EndOfDayUnixTime(int year, int month, int day) {
    std::tm tm{};
    // The tm fields count years from 1900 and months from 0: 5 March 2024 becomes 124, 2 and 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    // Lets mktime decide whether daylight saving time applies on that day; a fixed 0 would shift
    // such days by the daylight saving offset.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

CValidDateDlg::CValidDateDlg(CWnd* parent) : CDialog(IDD_VALID_DATE, parent) {
    m_validEnd.SetStatus(COleDateTime::invalid);
}

BOOL CValidDateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    personnel::DialogOpened(this, "valid-date");
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_VALID_DATE);
    SYSTEMTIME today{};
    GetLocalTime(&today);
    ::SendDlgItemMessageW(m_hWnd, IDC_VALID_DATE_PICKER, DTM_SETSYSTEMTIME, GDT_VALID,
                          reinterpret_cast<LPARAM>(&today));
    if (afterInit) afterInit(*this);
    return TRUE;
}

void CValidDateDlg::OnOK() {
    SYSTEMTIME chosen{};
    if (::SendDlgItemMessageW(m_hWnd, IDC_VALID_DATE_PICKER, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&chosen)) ==
        GDT_VALID) {
        m_validEnd = COleDateTime(chosen.wYear, chosen.wMonth, chosen.wDay, 23, 59, 59);
        const int64_t t = EndOfDayUnixTime(chosen.wYear, chosen.wMonth, chosen.wDay);
        // A day without a Unix time is stored as 0, since the unsigned field cannot hold -1.
        m_validEndTime = t < 0 ? 0 : static_cast<uint32_t>(t);
    }
    CDialog::OnOK();
}

LRESULT CValidDateDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) personnel::DialogClosed(this);
    return CDialog::WindowProc(message, wParam, lParam);
}
