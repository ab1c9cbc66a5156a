#pragma once
// What the attendance pages share around their report lists: a language
// text with the client's own text where the language file has none, the
// list's titles and cells as a table (what the report mail writes), the
// export kind names, and the export of a list through the export dialog.
// UI thread (the lists are windows of that thread).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

class CWnd;
class ZBListCtrl;

// Program language text id, else fallback.
std::wstring AttendanceText(unsigned id, const wchar_t* fallback);

struct ReportTable {
    std::vector<std::wstring> titles;
    std::vector<std::vector<std::wstring>> rows;
};
ReportTable ReadReportTable(const ZBListCtrl& list);

// A language text with its first "%s" (or "%ls") replaced by value; the text
// is never used as a printf format, so a language file cannot make one.
std::wstring TextWithValue(const std::wstring& text, const std::wstring& value);

// The export of a page's list through the list export dialog
// (CExportAttendance, modal): it proposes a file in the folder of [Export]
// Path, the operator may choose another folder, Start writes the rows the
// kind takes and shows the outcome (texts 266, 399). With emptyRefused a
// list without rows shows text 402 instead. Answers the written file's path
// ("" when none).
std::wstring ExportReportList(const ZBListCtrl& list, int kind, CWnd* owner, bool emptyRefused);

// ---- what the pages share as windows ----
// The white page and its labels on it: handles WM_ERASEBKGND and the static
// and button colour messages (true, *result set), else false.
bool HandleWhitePageMessage(HWND page, UINT message, WPARAM wParam, LRESULT* result);
// The days of a period, both ends counted (yyyymmdd dates).
long PeriodDayCount(uint32_t start, uint32_t end);
// A date picker's date as yyyymmdd (0 when it holds none).
class CDateTimeCtrl;
uint32_t PickerDate(const CDateTimeCtrl& picker);
