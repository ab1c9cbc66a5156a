#pragma once
// The pages of the attendance management pane: their page numbers (the
// wParam of the frame's WM_SHOW_PANE), tab positions, dialog templates and
// tab titles, and the reload convention every page shares.
//
// Reload convention: a page that reloads when it is shown (page numbers 21
// to 25) handles WM_COMMAND kAttendanceReloadCommand (the id of its hidden
// refresh button) by fetching its data from the server again. The pane posts
// that command, so it runs after the page is active, from the message queue.
// Pages 26 to 30 reload only on their own commands.
//
// A page is a modeless CDialog made from its template; MakeAttendancePage
// (AttendancePageFactory.cpp) has one line per built page.
#include <array>
#include <memory>

#include "platform/base/wintypes.h"

class CDialog;

inline constexpr UINT kAttendanceReloadCommand = 1017;
inline constexpr UINT kAttendancePaneTemplate = 413;
inline constexpr UINT kAttendanceTabsId = 20001;
// The template of the stand-in for a page not linked into this build.
inline constexpr UINT kAttendancePlaceholderTemplate = 4139;

enum AttendancePageNumber : int {
    kPageTimeFrames = 21,
    kPageWorkShifts = 22,
    kPagePersonSchedules = 23,
    kPageSpecialSchedules = 24,
    kPageLeaveCategories = 25,
    kPageLeaveRecords = 26,
    kPageOvertimeRecords = 27,
    kPageSupplementary = 28,
    kPageReport = 29,
    kPageDetail = 30,
};
inline constexpr int kFirstAttendancePage = kPageTimeFrames;
inline constexpr int kLastAttendancePage = kPageDetail;
inline constexpr int kAttendancePageCount = 10;

struct AttendancePageSpec {
    int pageNumber;
    UINT dialogId;
    UINT titleId;  // program language text
};

// In tab order (position 0 first).
inline constexpr std::array<AttendancePageSpec, kAttendancePageCount> kAttendanceTabs{{
    {kPageTimeFrames, 414, 449},
    {kPageWorkShifts, 428, 489},
    {kPagePersonSchedules, 430, 496},
    {kPageSpecialSchedules, 448, 591},
    {kPageLeaveCategories, 439, 559},
    {kPageLeaveRecords, 441, 567},
    {kPageOvertimeRecords, 451, 607},
    {kPageDetail, 412, 446},
    {kPageSupplementary, 436, 549},
    {kPageReport, 432, 499},
}};

// The order the pages' windows are made in.
inline constexpr std::array<int, kAttendancePageCount> kAttendanceCreationOrder{
    kPageDetail,        kPageTimeFrames,      kPageWorkShifts,   kPagePersonSchedules,  kPageReport,
    kPageSupplementary, kPageLeaveCategories, kPageLeaveRecords, kPageSpecialSchedules, kPageOvertimeRecords};

inline constexpr bool ReloadsWhenShown(int pageNumber) {
    return pageNumber >= kPageTimeFrames && pageNumber <= kPageLeaveCategories;
}
inline constexpr const AttendancePageSpec* FindAttendancePage(int pageNumber) {
    for (const AttendancePageSpec& s : kAttendanceTabs)
        if (s.pageNumber == pageNumber) return &s;
    return nullptr;
}

// The page object of a page number, not yet created; null when this build
// has no such page (the pane then shows a stand-in).
std::unique_ptr<CDialog> MakeAttendancePage(int pageNumber);
