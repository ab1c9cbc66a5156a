#pragma once
// The small dialog in which the operator picks the last day a card's QR code
// is valid. After OK it holds the end of that day (23:59:59 local time) as a
// date-time value and as a 32-bit Unix time; after Cancel neither is set.
#include <cstdint>
#include <functional>

#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/afxwin.h"

// The Unix time of 23:59:59 local time on that day; -1 when it has none.
int64_t EndOfDayUnixTime(int year, int month, int day);

class CValidDateDlg : public CDialog {
public:
    explicit CValidDateDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    COleDateTime m_validEnd;      // invalid until OK
    uint32_t m_validEndTime = 0;  // seconds since 1970-01-01 UTC
    // Tests drive the shown dialog from here.
    std::function<void(CValidDateDlg&)> afterInit;
};
