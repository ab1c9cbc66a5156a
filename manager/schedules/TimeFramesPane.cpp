/*
 * Keeps the eight spans of one day and moves them between the spans member and the time pickers.
 * SetSpans and GetSpans go through UpdateData, which calls DoDataExchange in the wanted direction.
 * Before the window exists both work on the member alone, and OnInitDialog later shows what was
 * set.
 */
#include "manager/schedules/TimeFramesPane.h"

#include "common/CLanguage.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/ui/commctrl_pickers.h"

using namespace attendance;

namespace {
// A span's time on the fixed day the pickers carry.
void PutTime(CWnd* page, int id, int hhmm) {
    // The hour and minute are wrapped into the range a SYSTEMTIME allows: 1730 gives 17:30, and
    // 2400 gives 24 % 24, so 00:00.
    SYSTEMTIME st{};
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    st.wDayOfWeek = 6;
    st.wHour = static_cast<WORD>(hhmm / 100 % 24);
    st.wMinute = static_cast<WORD>(hhmm % 100 % 60);
    if (CWnd* picker = page->GetDlgItem(id))
        ::SendMessageW(picker->GetSafeHwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}
}  // namespace

BOOL CTimeFramesPane::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    for (size_t i = 0; i < kDaySpans; ++i)
        for (int id : {kStartIds[i], kEndIds[i]})
            if (CWnd* picker = GetDlgItem(id))
                ::SendMessageW(picker->GetSafeHwnd(), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm"));
    UpdateData(FALSE);
    return TRUE;
}

// Null when the page has no parent or was made without a copy box, so callers must test the
// result.
CWnd* CTimeFramesPane::CopyBox() const {
    CWnd* owner = GetParent();
    return owner && copyBox_ ? owner->GetDlgItem(copyBox_) : nullptr;
}

void CTimeFramesPane::DoDataExchange(CDataExchange* dx) {
    EmbeddedPage::DoDataExchange(dx);
    for (size_t i = 0; i < kDaySpans; ++i) {
        if (dx->m_bSaveAndValidate) {
            // Seconds are no part of a span; hhmmss / 100 drops them.
            spans[i] = {PickerTime(this, kStartIds[i]) / 100, PickerTime(this, kEndIds[i]) / 100};
        } else {
            PutTime(this, kStartIds[i], spans[i].start);
            PutTime(this, kEndIds[i], spans[i].end);
        }
    }
}

void CTimeFramesPane::SetSpans(const DaySpans& value) {
    spans = value;
    if (GetSafeHwnd()) UpdateData(FALSE);
}

DaySpans CTimeFramesPane::GetSpans() {
    if (GetSafeHwnd()) UpdateData(TRUE);
    return spans;
}
