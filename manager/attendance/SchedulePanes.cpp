/*
 * Makes the panes of the three schedule pages. Each function hands its new pane to the frame, then
 * creates the window as a child of the frame's, and fills tab and pane only on success.
 */
#include "manager/attendance/SchedulePanes.h"

#include "manager/attendance/AttendanceTestCommands.h"
#include "manager/schedules/HolidaySchedulePane.h"
#include "manager/schedules/ReportSchedulePane.h"
#include "manager/schedules/ValidCardSchedulePane.h"

MadePane MakeReportSchedulesPane(FrameHost& frame) {
    MadePane made;
    auto* reports = frame.Own(new CReportSchedulePane());
    if (reports->Create(CReportSchedulePane::IDD, &frame.Window())) made.tab = made.pane = reports;
    return made;
}

MadePane MakeCardValidityPane(FrameHost& frame) {
    MadePane made;
    auto* validity = frame.Own(new CValidCardSchedulePane());
    if (validity->Create(CValidCardSchedulePane::IDD, &frame.Window())) made.tab = made.pane = validity;
    return made;
}

MadePane MakeHolidaysPane(FrameHost& frame) {
    MadePane made;
    auto* holidays = frame.Own(new CHolidaySchedulePane());
    if (holidays->Create(CHolidaySchedulePane::IDD, &frame.Window())) made.tab = made.pane = holidays;
    // Done whether or not the window could be created; the verbs look for their page each time
    // they run.
    RegisterScheduleTestCommands(&frame);
    return made;
}
