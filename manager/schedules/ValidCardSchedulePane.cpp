/*
 * Shows the card validity schedules, one per row, and opens the weekly view or the editor for a
 * row. Refresh reads the holiday schedules first and the card schedules second, because the
 * holiday column looks its names up among the former. Each row holds the address of its record in
 * records_, which RecordOfRow gives back.
 */
#include "manager/schedules/ValidCardSchedulePane.h"

#include <cstring>

#include "manager/schedules/ValidCardDetailDlg.h"
#include "manager/schedules/ValidCardScheduleEditDlg.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"

using namespace attendance;

std::wstring HolidayColumnText(int32_t holidayId, const HOLIDAY_SCHEDULE_UNIT* holidays, int count) {
    if (holidayId == 0) return Lang(662);
    for (int i = 0; i < count; ++i)
        if (holidays[i].id == holidayId) return FromUtf8(holidays[i].name, sizeof holidays[i].name, 64);
    return {};
}

VALID_CARD_SCHEDULE_UNIT* CValidCardSchedulePane::RecordOfRow(int row) const {
    return RowRecord<VALID_CARD_SCHEDULE_UNIT>(list_, row);
}

std::vector<std::pair<int32_t, std::string>> CValidCardSchedulePane::Names() const {
    std::vector<std::pair<int32_t, std::string>> names;
    for (int i = 0; i < count_; ++i) {
        const VALID_CARD_SCHEDULE_UNIT& r = records_[size_t(i)];
        // strnlen stops at the end of the field, so a name that fills it without a terminator is
        // still read correctly.
        names.emplace_back(r.id, std::string(r.name, strnlen(r.name, sizeof r.name)));
    }
    return names;
}

void CValidCardSchedulePane::Refresh() {
    list_.DeleteAllItems();
    // With the count at 0 from the start, a failed read leaves Names empty, in step with the empty
    // list.
    count_ = 0;
    if (!g_pEntranceGuardServer) return;
    int bytes = 0;
    int result = g_pEntranceGuardServer->GetHolidaySchedule(reinterpret_cast<char*>(holidays_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    const int holidayCount = KeptRecords(bytes, sizeof(HOLIDAY_SCHEDULE_UNIT), static_cast<int>(holidays_.size()));
    // The length from the holiday call is cleared before the variable is used for the second
    // reply.
    bytes = 0;
    result = g_pEntranceGuardServer->GetValidCardSchedule(reinterpret_cast<char*>(records_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    count_ = KeptRecords(bytes, sizeof(VALID_CARD_SCHEDULE_UNIT), static_cast<int>(records_.size()));
    for (int i = 0; i < count_; ++i) {
        VALID_CARD_SCHEDULE_UNIT& r = records_[size_t(i)];
        AddRow(list_,
               {std::to_wstring(r.id), FromUtf8(r.name, sizeof r.name, 64),
                HolidayColumnText(r.holidayid, holidays_.data(), holidayCount)},
               reinterpret_cast<unsigned long>(&r));
    }
}

void CValidCardSchedulePane::OnDetail(int row) {
    const VALID_CARD_SCHEDULE_UNIT* record = RecordOfRow(row);
    if (!record) return;
    // The view copies the record, so it does not depend on records_ while it is open.
    CValidCardDetailDlg dlg(*record, this);
    dlg.DoModal();
}

void CValidCardSchedulePane::OnModify(int row) {
    const VALID_CARD_SCHEDULE_UNIT* record = RecordOfRow(row);
    if (!record) return;
    CValidCardScheduleEditDlg dlg(*record, Names(), this);
    // The editor has already stored the schedule when it ends with IDOK, so the pane only reads
    // everything again.
    if (dlg.DoModal() == IDOK) Refresh();
}
