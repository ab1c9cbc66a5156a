#pragma once
// The door schedule editor (CScheduleEditDlg, template 476): one weekly
// time table of a door station, eight spans for each weekday and for
// holidays, on eight day pages (CTimeFramesPane) behind a tab strip. It
// reads the text of the record it is given ("door_sch," and day@start@end
// triples), and on OK checks every day and writes the text back into the
// same record; storing the record is the caller's business. The copy boxes
// give the shown day's spans to the ticked days at OK. UI thread only; the
// one server call (the holiday schedules) blocks it.
#include <array>
#include <functional>
#include <memory>

#include "manager/schedules/PageKit.h"
#include "manager/schedules/TimeFramesPane.h"

class CScheduleEditDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 476;
    enum : int { kTabs = 1278, kFirstCopyBox = 1581, kSelectAll = 1589 };

    // record: the schedule whose text (datetime) is read and, on OK, written;
    // may be null (nothing loaded, nothing written).
    CScheduleEditDlg(VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner);
    ~CScheduleEditDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectDay();
    void OnSelectAll();

    CTimeFramesPane& Page(int day) { return *pages_[static_cast<size_t>(day)]; }
    // The day whose page is shown.
    int ShownDay() const { return shown_; }
    // The tab title of a day (Sunday .. Saturday, holidays).
    static std::wstring DayTitle(int day);

    // Reads the holiday schedules (the answer is not used: a failure ends
    // the set-up). Unset: the logged-in server through the proxy.
    std::function<int()> readHolidays;

protected:
    // An editor of the same week on a template of its own (the card validity
    // schedule editor); it reads the spans of record and writes nothing.
    CScheduleEditDlg(UINT templateId, VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    int ReadHolidays();
    void PlacePages();
    CWnd* CopyBox(int day) const { return GetDlgItem(kFirstCopyBox + day); }

    VALID_CARD_SCHEDULE_UNIT* record_;
    std::array<std::unique_ptr<CTimeFramesPane>, attendance::kScheduleDays> pages_;
    int shown_ = 0;
};
