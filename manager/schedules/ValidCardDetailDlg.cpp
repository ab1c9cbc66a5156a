/*
 * Draws a card validity schedule as a week: the schedule's text is parsed into spans per day, and
 * each span that is not empty is marked in its day's row.
 */
#include "manager/schedules/ValidCardDetailDlg.h"

#include <cstring>
#include <string>

using namespace attendance;

BOOL CValidCardDetailDlg::OnInitDialog() {
    FilledView::OnInitDialog();
    if (!Fill(table_)) return TRUE;
    // Rows 0 to 6 take texts 269 to 275 and row 7 text 473.
    for (int d = 0; d < kScheduleDays; ++d)
        table_.InsertItem(d, Lang(d < 7 ? 269 + UINT(d) : 473).c_str(), static_cast<unsigned long>(d));
    // The text field may arrive without its terminator: read no further than the field.
    const std::string text(record_.datetime, strnlen(record_.datetime, sizeof record_.datetime));
    const WeekSpans week = ParseDoorSchedule(text.c_str());
    for (int d = 0; d < kScheduleDays; ++d)
        for (const DaySpan& span : week[size_t(d)])
            if (!span.empty()) table_.PutInTimeframe(d, unsigned(span.start), unsigned(span.end));
    return TRUE;
}
