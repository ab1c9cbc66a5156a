/*
 * Lists the overtime of a period and takes new overtime for several persons at once. The page
 * loads through RecordPage, and each row keeps the address of its record inside a fetched block.
 * The entry dialog checks the input, then asks the server for schedules, shifts and special
 * schedules to refuse scheduled working days, and last reads, compares and stores person by
 * person. Its IDOK is what makes the page reload.
 */
#include "manager/attendance/records/OvertimeRecordPane.h"

#include "ZBFC/ZBMessages.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
// RecordPage::Control also has kStartDate and kEndDate, with other numbers. Code inside
// COverTimeRecordPane finds the page's kStartDate, 1062, while the dialog's methods find 1498
// here.
enum EntryControl {
    kStartDate = 1498,
    kStartTime = 1515,
    kEndDate = 1499,
    kEndTime = 1518,
    kFillDate = 1503,
    kFillTime = 1516,
    kType = 1541,
};
constexpr int kOvertimeKind = 5;  // of the list export and report mail
// Room for the special schedules the check reads; further ones are left out.
constexpr int kMaxSpecialSchedules = 10000;

// An allocated-block fetch of the proxy copied into records, at most limit.
template <class Record, class Get>
bool FetchBlock(Get get, std::vector<Record>& out, int limit) {
    // The block is freed here even after a failed call; a failure counts as 0 bytes.
    char* body = nullptr;
    int bytes = 0;
    const int result = get(&body, &bytes);
    out.assign(size_t(KeptRecords(result < 0 ? 0 : bytes, sizeof(Record), limit)), Record{});
    if (!out.empty()) std::memcpy(out.data(), body, out.size() * sizeof(Record));
    if (body) NQNET_FreeBuffer(body);
    if (result < 0) ReportServerError(result);
    return result >= 0;
}

std::wstring Wide(const std::string& ascii) { return kdx::ToWide(ascii); }
}  // namespace

// ---- entry dialog ----

BOOL CAddOverTimeDlg::OnInitDialog() {
    PersonEntryDialog::OnInitDialog();
    Bind(type_, kType);
    const int32_t today = Today();
    for (int id : {kStartDate, kEndDate, kFillDate}) SetPickerDate(this, id, today);
    // The start and end times are for show: OnOK does not read them, and NewOvertimeRecord stores
    // 0 and 235959 itself.
    SetPickerTime(this, kStartTime, 0);
    SetPickerTime(this, kEndTime, 235959);
    SetPickerTime(this, kFillTime, NowTime());
    // The item data is the type the record stores; LoadOvertime shows it with the same two texts.
    type_.SetItemData(type_.AddString(Lang(610).c_str()), 0);
    type_.SetItemData(type_.AddString(Lang(611).c_str()), 1);
    type_.SetCurSel(0);
    return TRUE;
}

// Fetches the tables once and then runs each person through them, so more persons add no server
// calls. The first scheduled working day found refuses the whole entry.
bool CAddOverTimeDlg::WorkingDaysFree(const std::vector<uint32_t>& persons, int32_t sdate, int32_t edate, int type) {
    std::vector<PERSON_SCHEDULE_UNIT> schedules;
    if (!FetchBlock<PERSON_SCHEDULE_UNIT>(
            [](char** b, int* n) { return g_pEntranceGuardServer->GetPersonSchedule(b, n); }, schedules,
            kMaxRecordsOfFetch))
        return false;
    WORK_SHIFT_UNIT shifts[kMaxTimeFrames];
    int shiftCount = 0;
    if (const int result = g_pEntranceGuardServer->GetWorkShifts(shifts, kMaxTimeFrames, &shiftCount); result < 0) {
        ReportServerError(result);
        return false;
    }
    // Read as the check asks, though the time frames play no part in it.
    std::vector<TIMEFRAME_UNIT> frames(static_cast<size_t>(kTimeFrameReplyRecords));
    // GetTimeFrame is not told the size of the buffer, so frames has to be large enough
    // beforehand.
    int frameBytes = 0;
    if (const int result = g_pEntranceGuardServer->GetTimeFrame(reinterpret_cast<char*>(frames.data()), &frameBytes);
        result < 0) {
        ReportServerError(result);
        return false;
    }
    std::vector<SPECIAL_SCHEDULE_UNIT> specials;
    if (!FetchBlock<SPECIAL_SCHEDULE_UNIT>(
            [](char** b, int* n) { return g_pEntranceGuardServer->GetSpecialSchedule(b, n); }, specials,
            kMaxSpecialSchedules))
        return false;
    for (uint32_t person : persons) {
        if (FirstScheduledWorkingDay(int32_t(person), sdate, edate, schedules.data(), int(schedules.size()), shifts,
                                     shiftCount, specials.data(), int(specials.size())) != 0) {
            ShowCheckFailure(this, tip_, FailedCheck(WorkingDayRefusalTextId(type), 0, true));
            return false;
        }
    }
    return true;
}

void CAddOverTimeDlg::OnOK() {
    // Converted before the check, because the limit of 63 counts the bytes that are stored, not
    // the characters typed.
    const std::string reason = ToAnsi(ControlText(this, kOvertimeReason));
    const int32_t sdate = PickerDate(this, kStartDate), edate = PickerDate(this, kEndDate);
    const std::vector<uint32_t> persons = picker_.Chosen();
    const EditorCheck check = CheckOvertimeEntry(reason, sdate, edate, persons.size());
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const int sel = type_.GetCurSel();
    const int type = sel >= 0 ? int(type_.GetItemData(sel)) : 0;
    if (!WorkingDaysFree(persons, sdate, edate, type)) return;
    const int32_t cdate = PickerDate(this, kFillDate), ctime = PickerTime(this, kFillTime);
    for (uint32_t person : persons) {
        const OVERTIME_RECORD_UNIT record =
            NewOvertimeRecord(int32_t(person), sdate, edate, cdate, ctime, type, reason);
        // Read afresh for each person just before the send. With 20240105 to 20240110 stored, a
        // new entry from 20240110 is refused, as both hold the 10th.
        std::vector<OVERTIME_RECORD_UNIT> stored;
        if (!PersonRecords(NQNET_EGServerGetOvertimeRecord, int32_t(person), stored)) return;
        if (const int refusal = OvertimeRepeats(stored.data(), int(stored.size()), sdate, edate)) {
            ShowLang(this, UINT(refusal));
            return;
        }
        const int result = SetOvertime(&record, 0);
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    // Reached only when every chosen person has been stored; the returns above keep the dialog
    // open.
    EndDialog(IDOK);
}

// ---- page ----

BOOL COverTimeRecordPane::OnInitDialog() {
    RecordPage::OnInitDialog();
    // WindowProc tells the tool items apart by position, so a new order here needs the same change
    // there. The columns follow the order of the texts in LoadOvertime.
    const bool made =
        SetUpPage({kBtnAdd, kBtnDelete, kBtnExport},
                  {{ButtonTitle(this, kBtnAdd), 133},
                   {ButtonTitle(this, kBtnDelete), 134},
                   {ButtonTitle(this, kBtnExport), 121},
                   {Lang(644), 150}},
                  Today(), false,
                  {{376, 120, SORT_INTEGER}, {377, 100}, {497, 150}, {498, 150}, {609, 100}, {608, 100}, {389, 150}});
    if (made) LoadOvertime();
    return TRUE;
}

// The hidden buttons still work as commands, each doing the same as its tool item. What is not
// handled here, such as the query button, goes on to RecordPage.
LRESULT COverTimeRecordPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) OnAddOvertime();
        if (wParam == 1) DeleteTicked<OVERTIME_RECORD_UNIT>(607, SetOvertime);
        if (wParam == 2) ExportTicked(kOvertimeKind);
        if (wParam == 3) MailList(kOvertimeKind);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kBtnAdd: OnAddOvertime(); return 0;
        case kBtnDelete: DeleteTicked<OVERTIME_RECORD_UNIT>(607, SetOvertime); return 0;
        case kBtnExport: ExportTicked(kOvertimeKind); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return RecordPage::WindowProc(message, wParam, lParam);
}

void COverTimeRecordPane::LoadOvertime() {
    int32_t p1 = 0, p2 = 0;
    if (!FetchForPeriod(p1, p2)) return;
    ForEachRecord<OVERTIME_RECORD_UNIT>([&](OVERTIME_RECORD_UNIT& r, const Person& person) {
        // The fetch asks by person, not by period, so the period is applied here.
        if (!ShownInPeriod(r.sdate, r.edate, p1, p2)) return;
        // The address of r is good only until the next reload frees the blocks. Names are
        // converted from UTF-8 but reasons from ANSI.
        AddRow(list_,
               {Wide(PersonNumberText(r.personid)), kdx::Utf8ToWide(person.name), Wide(DateTimeText(r.sdate, r.stime)),
                Wide(DateTimeText(r.edate, r.etime)), FromAnsi(r.reason, sizeof r.reason), Lang(r.type ? 611 : 610),
                Wide(DateTimeText(r.cdate, r.ctime))},
               reinterpret_cast<unsigned long>(&r));
    });
}

void COverTimeRecordPane::OnAddOvertime() {
    CAddOverTimeDlg dlg(this);
    if (dlg.DoModal() == IDOK) LoadOvertime();
}
