/*
 * Edits one card validity schedule on top of the weekly editor's day pages. The base class's
 * set-up calls back through readHolidays, so the holiday schedules are loaded before this class
 * fills its holiday box. OnOK checks the name, then the spans, and only then builds a new record
 * and sends it. Each failure returns with the dialog still open, so the user's input is kept.
 */
#include "manager/schedules/ValidCardScheduleEditDlg.h"

#include <cstring>

#include "manager/schedules/DefinitionRules.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

using namespace attendance;

// The base constructor receives the address of record_ before record_ has been initialised, so it
// may keep the pointer but must not read through it.
CValidCardScheduleEditDlg::CValidCardScheduleEditDlg(const VALID_CARD_SCHEDULE_UNIT& record,
                                                     std::vector<std::pair<int32_t, std::string>> others, CWnd* parent)
    : CScheduleEditDlg(IDD, &record_, parent), record_(record), others_(std::move(others)) {
    // The day pages' set-up reads the holiday schedules through this editor's call.
    readHolidays = [this] { return holidayResult_ = ReadHolidaySchedules(); };
}

// Uses the replaceable call when one is set, else the logged-in server, else returns -3. A failure
// leaves a count of 0; otherwise the count is capped at the ten records holidays_ has room for.
int CValidCardScheduleEditDlg::ReadHolidaySchedules() {
    int bytes = 0;
    const int result =
        readHolidaySchedules ? readHolidaySchedules(holidays_.data(), &bytes)
        : g_pEntranceGuardServer
            ? NQNET_EGServerGetHolidaySchedule(g_pEntranceGuardServer->HostA().c_str(), g_pEntranceGuardServer->Port(),
                                               g_pEntranceGuardServer->Cookie().c_str(),
                                               reinterpret_cast<char*>(holidays_.data()), &bytes)
            : -3;
    holidayCount_ = result < 0 ? 0 : KeptRecords(bytes, sizeof(HOLIDAY_SCHEDULE_UNIT), int(holidays_.size()));
    return result;
}

int CValidCardScheduleEditDlg::Store(const VALID_CARD_SCHEDULE_UNIT& record) {
    if (store) return store(record);
    if (!g_pEntranceGuardServer) return -3;
    return NQNET_EGServerSetValidCardSchedule(g_pEntranceGuardServer->HostA().c_str(), g_pEntranceGuardServer->Port(),
                                              g_pEntranceGuardServer->Cookie().c_str(), &record);
}

BOOL CValidCardScheduleEditDlg::OnInitDialog() {
    // The day pages, their spans and the tabs; the holiday schedules are read on the way.
    CScheduleEditDlg::OnInitDialog();
    Bind(holidayBox_, kHolidays);
    // Without the holiday schedules the editor stays empty: no name, so nothing can be stored.
    if (holidayResult_ < 0) return TRUE;
    CComboBox* box = &holidayBox_;
    // The first entry carries id 0, meaning no holiday schedule. It stays selected when the
    // record's id matches none of the loaded schedules.
    box->SetItemData(box->AddString(Lang(662).c_str()), 0);
    box->SetCurSel(0);
    for (int i = 0; i < holidayCount_; ++i) {
        const HOLIDAY_SCHEDULE_UNIT& h = holidays_[size_t(i)];
        const int at = box->AddString(FromUtf8(h.name, sizeof h.name, 64).c_str());
        // The id passes through uint32_t, and OnOK reverses the same casts, so a negative id comes
        // back unchanged: -1 is held as 4294967295 and read as -1.
        box->SetItemData(at, DWORD_PTR(uint32_t(h.id)));
        if (h.id == record_.holidayid && record_.holidayid != 0) box->SetCurSel(at);
    }
    acceptedName_ = FromUtf8(record_.name, sizeof record_.name, 64);
    SetDlgItemText(kName, CString(acceptedName_.c_str()));
    return TRUE;
}

void CValidCardScheduleEditDlg::OnOK() {
    const std::string trimmed = TrimText(kdx::WideToUtf8(ControlText(this, kName)));
    SetDlgItemText(kName, CString(kdx::Utf8ToWide(trimmed).c_str()));
    EditorCheck check = CheckFixedScheduleName(trimmed, others_, record_.id);
    if (check.failed()) {
        // An empty name restores the last accepted one and is reported by message; other name
        // failures go through ShowCheckFailure and leave the typed name in the box.
        if (check.textId == 145) {
            // The box gets back the name it held before.
            SetDlgItemText(kName, CString(acceptedName_.c_str()));
            ShowLang(this, 145);
            return;
        }
        ShowCheckFailure(this, tip_, check, L"@");
        return;
    }
    CComboBox* box = &holidayBox_;
    // Without a window or a selection the index is negative, and the schedule is stored with
    // holiday id 0.
    const int selected = box->GetSafeHwnd() ? box->GetCurSel() : -1;
    const int32_t holidayId = selected < 0 ? 0 : int32_t(uint32_t(box->GetItemData(selected)));

    WeekSpans pages{};
    std::array<bool, kScheduleDays> copy{};
    for (int d = 0; d < kScheduleDays; ++d) {
        pages[size_t(d)] = Page(d).GetSpans();
        copy[size_t(d)] = IsDlgButtonChecked(kFirstCopyBox + d) == BST_CHECKED;
    }
    // The spans chosen from the pages, the copy ticks and the shown day are what gets checked and
    // stored, not the raw pages.
    const WeekSpans chosen = ChooseDoorSpans(pages, copy, ShownDay());
    int day = 0;
    check = CheckDoorSchedule(chosen, &day);
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check, DayTitle(day));
        return;
    }

    // Starting from a zeroed record leaves no bytes of the old name or date-time text behind the
    // new ones.
    VALID_CARD_SCHEDULE_UNIT record{};
    record.id = record_.id;
    CopyRecordText(record.name, trimmed);
    record.holidayid = holidayId;
    CopyRecordText(record.datetime, CardValidityText(chosen));
    const int result = Store(record);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    acceptedName_ = kdx::Utf8ToWide(trimmed);
    stored_ = record;
    EndDialog(IDOK);
}
