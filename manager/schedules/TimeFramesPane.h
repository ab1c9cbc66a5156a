#pragma once
// One day of a weekly schedule editor (CTimeFramesPane, template 467): eight
// spans, each a start and an end time picker showing "HH:mm" on the fixed
// day 30 December 1899, all 00:00 when the page is made. The page is a child
// of its editor's dialog and knows the editor's "copy" check box of its day.
// The door schedule editor and the card validity schedule editor each make
// eight of them (Sunday .. Saturday, holidays). UI thread only.
#include <array>

#include "manager/schedules/PageKit.h"
#include "manager/schedules/ScheduleRules.h"

class CTimeFramesPane : public attendance::EmbeddedPage {
public:
    static constexpr UINT IDD = 467;
    // The start and end pickers of spans 1 to 8.
    static constexpr std::array<int, attendance::kDaySpans> kStartIds = {1580, 1581, 1582, 1583,
                                                                         1584, 1585, 1586, 1587};
    static constexpr std::array<int, attendance::kDaySpans> kEndIds = {1596, 1604, 1605, 1606, 1607, 1608, 1609, 1610};

    // day: 0 Sunday .. 6 Saturday, 7 holidays; copyBox: the owner's check
    // box of that day (0: none).
    explicit CTimeFramesPane(int day = 0, int copyBox = 0) : EmbeddedPage(IDD), day_(day), copyBox_(copyBox) {}

    BOOL OnInitDialog() override;

    int Day() const { return day_; }
    // The owner's copy check box of this day (a control of the parent).
    int CopyBoxId() const { return copyBox_; }
    CWnd* CopyBox() const;

    // The eight spans (hhmm); writing them fills the pickers, reading them
    // takes the pickers' values first.
    void SetSpans(const attendance::DaySpans& spans);
    attendance::DaySpans GetSpans();

    // The spans as last exchanged with the pickers.
    attendance::DaySpans spans{};

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    int day_;
    int copyBox_;
};
