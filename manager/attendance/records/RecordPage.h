#pragma once
// What the leave, overtime and supplementary attendance pages share: the
// page frame (period pickers, filter kind and text, query button, tool bar
// over a list with check boxes), the reload up to the fetched record blocks
// (the rows point into them, so they live until the next reload), the
// persons the rows may name, delete and revoke approval over the ticked
// rows, their export and mail, and the entry dialogs' person picker. Records go through the media
// library's typed calls with the proxy's address, port and cookie. UI
// thread only.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "manager/attendance/records/RecordRules.h"
#include "manager/schedules/PageKit.h"
#include "manager/schedules/PersonPicker.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/mfc/CComboBox.h"

namespace attendance {

// ---- the typed calls ----

using RecordGet = int (*)(const char* host, int port, const char* cookie, int personId, char** body, int* bytes);
// get with the proxy's address, port and cookie.
int CallRecordGet(RecordGet get, int personId, char** body, int* bytes);
// The Set calls with the proxy's address, port and cookie.
int SetLeave(const LEAVE_RECORD_UNIT* record, int oper);
int SetOvertime(const OVERTIME_RECORD_UNIT* record, int oper);
int SetSupple(const SUPPLE_ATTEND_UNIT* record, int oper);

// The leave categories (at most 32, in server order); false when the call
// failed (reported).
bool LoadLeaveCategories(std::vector<LEAVE_CATEGORY_UNIT>& out);

// The records of blocks at most this many a fetch.
inline constexpr int kMaxRecordsOfFetch = 100000;

// One person's stored records (a bounded copy); false when the call failed
// (reported).
template <class Record>
bool PersonRecords(RecordGet get, int personId, std::vector<Record>& out) {
    char* body = nullptr;
    int bytes = 0;
    const int result = CallRecordGet(get, personId, &body, &bytes);
    out.assign(size_t(KeptRecords(result < 0 ? 0 : bytes, sizeof(Record), kMaxRecordsOfFetch)), Record{});
    if (!out.empty()) std::memcpy(out.data(), body, out.size() * sizeof(Record));
    if (body) NQNET_FreeBuffer(body);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    return true;
}

// ---- the entry dialogs ----

// An entry dialog with the person picker (group 1324, candidates 1497,
// chosen 1010, ">" 1500, "<" 1501).
class PersonEntryDialog : public PageEditor {
public:
    using PageEditor::PageEditor;
    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    PersonPicker picker_;
};

// ---- the page ----

class RecordPage : public EmbeddedPage {
public:
    enum Control {
        kStartDate = 1062,
        kEndDate = 1063,
        kFilterKind = 1385,
        kFilterText = 1387,
        kQuery = 1418,
        kBtnAdd = 1018,
        kBtnDelete = 1058,
        kBtnApprove = 1060,
        kBtnRevoke = 1059,
        kBtnExport = 1020,
    };
    // The report mail dialogs over a page's list (kind: the mail kind). They
    // belong to the attendance pane's library, above these pages, which
    // hands them to each page it makes.
    using ListMailer = void (*)(ZBListCtrl& list, int kind, CWnd* parent);

    RecordPage(UINT idd, RecordGet get, ListMailer mailer) : EmbeddedPage(idd), get_(get), mailer_(mailer) {}
    ~RecordPage() override;

    ZBListCtrl& List() { return list_; }
    virtual void Reload() = 0;
    // The texts are translated first: the tool bar's items take their titles
    // from the hidden buttons.
    BOOL OnInitDialog() override;

protected:
    struct Person {
        int32_t id;
        std::string name;  // UTF-8
    };
    // The frame: translated texts, the command buttons hidden behind the
    // tool bar's items, the filter (name chosen), the period from
    // periodStart to 31 December (or today with endToday), the list with
    // check boxes. False when the list could not be made.
    bool SetUpPage(std::initializer_list<int> hiddenButtons, std::initializer_list<ToolItem> items, int32_t periodStart,
                   bool endToday, std::initializer_list<Column> columns);
    // A reload up to its records: the period checked (180 keeps the list),
    // the list emptied and the blocks released, beforeFetch (false stops),
    // the persons of the filter and their records fetched. False when it
    // stopped; p1 and p2 get the period.
    bool FetchForPeriod(int32_t& p1, int32_t& p2, const std::function<bool()>& beforeFetch = {});
    // Each fetched record in server order with its person (records of no
    // listed person are skipped), list redraw off meanwhile.
    template <class Record, class Fn>
    void ForEachRecord(Fn fn) {
        list_.SetRedraw(FALSE);
        for (const Block& block : blocks_) {
            auto* records = reinterpret_cast<Record*>(block.data);
            const int count = KeptRecords(block.bytes, sizeof(Record), kMaxRecordsOfFetch);
            for (int i = 0; i < count; ++i)
                if (const Person* person = FindPerson(records[i].personid)) fn(records[i], *person);
        }
        list_.SetRedraw(TRUE);
    }
    std::vector<int> TickedRows() const;
    // 402 without a ticked row, the question 632 with `what`, then a delete
    // per ticked row (the first failure stops without a reload), the reload
    // and 531.
    template <class Record>
    void DeleteTicked(UINT what, int (*set)(const Record*, int)) {
        const std::vector<int> rows = TickedRows();
        if (rows.empty()) return ShowLang(this, 402);
        if (!AskOkCancel(this, DeleteQuestion(what)) || !g_pEntranceGuardServer) return;
        if (!SendTicked<Record>(rows, 2, set, [](Record&) {})) return;
        Reload();
        ShowLang(this, 531);
    }
    // Every ticked record sent back undecided with an empty approval reason,
    // without asking; then the reload.
    template <class Record>
    void RevokeTicked(int (*set)(const Record*, int)) {
        const std::vector<int> rows = TickedRows();
        if (rows.empty()) return ShowLang(this, 402);
        if (!g_pEntranceGuardServer) return;
        if (SendTicked<Record>(rows, 1, set, [](Record& r) { RevokeApproval(r); })) Reload();
    }
    // The ticked rows written through the list export dialog as export kind
    // `kind` (402 without a ticked row).
    void ExportTicked(int kind);
    // The list mailed through the report mail dialogs as kind `kind`.
    void MailList(int kind);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    ZBToolBar bar_;
    ZBListCtrl list_;

private:
    struct Block {
        char* data = nullptr;
        int bytes = 0;
    };
    template <class Record, class Change>
    bool SendTicked(const std::vector<int>& rows, int oper, int (*set)(const Record*, int), Change change) {
        for (int row : rows) {
            Record* record = RowRecord<Record>(list_, row);
            if (!record) continue;
            change(*record);
            const int result = set(record, oper);
            if (result < 0) {
                ReportServerError(result);
                return false;
            }
        }
        return true;
    }
    const Person* FindPerson(int32_t id) const;
    void ReleaseBlocks();
    bool Fetch(int personId);
    void LayOut(int cx, int cy);

    RecordGet get_;
    ListMailer mailer_;
    CComboBox filterKind_;
    std::vector<Block> blocks_;
    std::vector<Person> persons_;
};

}  // namespace attendance
