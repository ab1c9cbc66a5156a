/*
 * Turns one report schedule into label and value rows and shows them in the detail table. When the
 * view opens it reads the person groups, then passes its own copy of the record and the groups to
 * a row builder that needs no window. Without groups the builder gets null and ends after the four
 * rows drawn from the record's name and send time.
 */
#include "manager/schedules/ReportScheduleDetailDlg.h"

#include <cstring>

#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/PersonPicker.h"
#include "manager/schedules/ReportSchedulePane.h"
#include "manager/shell/ClientHelpers.h"

using namespace attendance;

namespace {
// The report kinds in the order the view names them: their text and bit.
constexpr std::pair<UINT, int32_t> kKindNames[] = {{512, 1},  {605, 4},  {606, 8},   {514, 2},  {614, 16},
                                                   {567, 32}, {549, 64}, {607, 128}, {446, 256}};

// The comma goes in only once out holds text, so an empty list gives an empty string and the parts
// A and B give "A,B".
std::wstring Joined(const std::vector<std::wstring>& parts) {
    std::wstring out;
    for (const std::wstring& p : parts) out += (out.empty() ? L"" : L",") + p;
    return out;
}
}  // namespace

std::vector<std::pair<std::wstring, std::wstring>> ReportScheduleDetailRows(
    const REPORT_SCHEDULE_UNIT& r, const std::vector<PERSON_GROUP_UNIT>* groups) {
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    rows.emplace_back(Lang(652), FromAnsi(r.name, sizeof r.name, 64));
    // A daily schedule shows its time and period like the list does.
    const int kind = SendKind(r.sendtime);
    rows.emplace_back(Lang(664), Lang(UINT(RepeatModeTextId(kind))));
    rows.emplace_back(Lang(653), ReportSendText(r.sendtime));
    rows.emplace_back(Lang(654), Lang(UINT(ReportPeriodTextId(kind))));
    if (!groups) return rows;
    std::wstring persons;
    // Group 0 has a text of its own and no record to look up. An id that matches no group leaves
    // the value empty, but the row is still added.
    if (r.staffgroup == 0) {
        persons = Lang(177);
    } else {
        for (const PERSON_GROUP_UNIT& g : *groups)
            if (g.id == r.staffgroup) persons = FromUtf8(g.name, sizeof g.name, 64);
    }
    rows.emplace_back(Lang(431), persons);
    std::vector<std::wstring> receivers;
    // The field's size bounds the length, as a full mail field may hold no terminating zero.
    const std::string mail(r.mail, strnlen(r.mail, sizeof r.mail));
    ParseEmailLines(receivers, mail.c_str());
    rows.emplace_back(Lang(384), Joined(receivers));
    std::vector<std::wstring> kinds;
    // reporttype is a set of bits: 5 lists the kinds of bits 1 and 4.
    for (const auto& [text, bit] : kKindNames)
        if (r.reporttype & bit) kinds.push_back(Lang(text));
    rows.emplace_back(Lang(655), Joined(kinds));
    rows.emplace_back(Lang(641), FromAnsi(r.mailsub, sizeof r.mailsub, 256));
    rows.emplace_back(Lang(642), FromAnsi(r.mailtext, sizeof r.mailtext, 1024));
    return rows;
}

BOOL CReportScheduleDetailDlg::OnInitDialog() {
    FilledView::OnInitDialog();
    if (!Fill(table_)) return TRUE;
    std::vector<PERSON_GROUP_UNIT> groups;
    // A read that returns false but sets tooMany still counts as having groups, so the view then
    // keeps all nine rows.
    bool tooMany = false;
    // A failed read is reported by the loader; the view then stays partial.
    const bool haveGroups = LoadPersonGroups(groups, &tooMany) || tooMany;
    table_.SetRedraw(FALSE);
    int at = 0;
    for (const auto& [label, value] : ReportScheduleDetailRows(record_, haveGroups ? &groups : nullptr))
        table_.InsertItem(at++, label.c_str(), value.c_str(), 0);
    table_.SetRedraw(TRUE);
    return TRUE;
}
