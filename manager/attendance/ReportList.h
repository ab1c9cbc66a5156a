#pragma once
// What the attendance pages share around their report lists: a language
// text with the client's own text where the language file has none, the
// list's titles and cells as a table (what the export and the report mail
// write), the export kind names, and the list file the export writes.
// UI thread (the lists are windows of that thread).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

class ZBListCtrl;

// Program language text id, else fallback.
std::wstring AttendanceText(unsigned id, const wchar_t* fallback);

struct ReportTable {
    std::vector<std::wstring> titles;
    std::vector<std::vector<std::wstring>> rows;
};
ReportTable ReadReportTable(const ZBListCtrl& list);

// The name of an export kind 0..7 (the text of its list; "\" and "/" become
// "-" in file names, which ExportFileName does).
std::wstring AttendanceKindName(int kind);

// Writes the table as the client's list file ("<folder>/<kind name>_<local
// date>_<time>.csv"); the file's path, or empty when it could not be made.
std::wstring ExportReportTable(const ReportTable& table, int kind, const std::wstring& folder);

// A language text with its first "%s" (or "%ls") replaced by value; the text
// is never used as a printf format, so a language file cannot make one.
std::wstring TextWithValue(const std::wstring& text, const std::wstring& value);

// The export of a page's list until the list export dialog joins: the file
// goes into the folder of [Export] Path in the client's settings file; the
// outcome is shown (language texts 266 exported, 399 failed, 402 no rows when
// emptyRefused). Answers the written file's path ("" when none).
std::wstring ExportReportList(const ZBListCtrl& list, int kind, HWND owner, bool emptyRefused);

// ---- what the pages share as windows ----
// The white page and its labels on it: handles WM_ERASEBKGND and the static
// and button colour messages (true, *result set), else false.
bool HandleWhitePageMessage(HWND page, UINT message, WPARAM wParam, LRESULT* result);
// Enter and Escape never close an embedded page.
bool IsEnterOrEscape(const MSG* msg);
// The days of a period, both ends counted (yyyymmdd dates).
long PeriodDayCount(uint32_t start, uint32_t end);
// A date picker's date as yyyymmdd (0 when it holds none).
class CDateTimeCtrl;
uint32_t PickerDate(const CDateTimeCtrl& picker);
