/*
 * Helpers the report pages call independently of one another: text lookup and filling, reading or
 * exporting a list, painting a white page, and date arithmetic. They keep no state of their own;
 * the list, picker or window passed in supplies the data.
 */
#include "manager/attendance/ReportList.h"

#include <cwchar>

#include "ZBFC/ZBListCtrl.h"
#include "common/CLanguage.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "platform/mfc/CPickerCtrls.h"

std::wstring AttendanceText(unsigned id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslateString(id);
    return text.empty() ? std::wstring(fallback) : text;
}

ReportTable ReadReportTable(const ZBListCtrl& list) {
    ReportTable t;
    const int columns = list.GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        const wchar_t* title = list.GetColumnText(c);
        // A missing title or cell becomes an empty string, so each row keeps one entry per column
        // and stays aligned with the titles.
        t.titles.emplace_back(title != nullptr ? title : L"");
    }
    const int rows = list.GetItemCount();
    // A negative count cast to size_t would ask for an enormous reservation.
    t.rows.reserve(size_t(rows > 0 ? rows : 0));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::wstring>& row = t.rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            const wchar_t* cell = list.GetItemText(r, c);
            row.emplace_back(cell != nullptr ? cell : L"");
        }
    }
    return t;
}

std::wstring TextWithValue(const std::wstring& text, const std::wstring& value) {
    // "%ls" is searched through the whole text first, so it wins even over an earlier "%s". Only
    // one mark is replaced, and marks inside value stay as they are: "Over %s min" with "30" gives
    // "Over 30 min".
    for (const wchar_t* mark : {L"%ls", L"%s"}) {
        const size_t at = text.find(mark);
        if (at != std::wstring::npos) return text.substr(0, at) + value + text.substr(at + std::wcslen(mark));
    }
    return text;
}

std::wstring ExportReportList(const ZBListCtrl& list, int kind, CWnd* owner, bool emptyRefused) {
    if (emptyRefused && list.GetItemCount() == 0) {
        ::MessageBoxW(owner ? owner->GetSafeHwnd() : nullptr, AttendanceText(402, L"No data").c_str(), L"KDXManager",
                      MB_OK | MB_ICONINFORMATION);
        return {};
    }
    CExportAttendance dlg(list, kind, owner);
    if (dlg.DoModal() != IDOK) return {};
    return dlg.m_written;
}

bool HandleWhitePageMessage(HWND page, UINT message, WPARAM wParam, LRESULT* result) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
    case WM_ERASEBKGND: {
        // The result 1 tells Windows the background is already erased. Stock brushes belong to the
        // system and need no deletion.
        RECT client{};
        ::GetClientRect(page, &client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        *result = 1;
        return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        ::SetBkMode(dc, TRANSPARENT);
        *result = reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        return true;
    default: return false;
    }
}

// Counts from March, so a leap day falls at the end of the counted year. For 20240228 to 20240301
// the day numbers differ by 2, and counting both ends gives 3. An end before the start gives 0 or
// less.
long PeriodDayCount(uint32_t start, uint32_t end) {
    // Days since a fixed epoch of the civil calendar.
    auto days = [](uint32_t d) {
        int y = int(d / 10000), m = int(d / 100 % 100);
        const int day = int(d % 100);
        y -= m <= 2;
        // Subtracting 399 makes the division round down for negative years, where C++ would round
        // toward zero.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        return long(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    return days(end) - days(start) + 1;
}

uint32_t PickerDate(const CDateTimeCtrl& picker) {
    SYSTEMTIME t{};
    if (picker.GetTime(&t) != GDT_VALID) return 0;
    return uint32_t(t.wYear) * 10000 + uint32_t(t.wMonth) * 100 + t.wDay;
}
