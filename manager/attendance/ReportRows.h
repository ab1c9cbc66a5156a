#pragma once
// The rows of the five attendance report lists, made on the report worker
// from the engine's evaluated days (ReportComputations.h) as texts and cell
// colours; the report page inserts them into its lists on the user-interface
// thread, where the lists live.
//
// Kinds: 0 detail (a row per period day), 1 summary, 2 late statistics,
// 3 full attendance, 4 overtime.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/attendance/PersonAttendance.h"

inline constexpr COLORREF kNoCellColor = static_cast<COLORREF>(-1);
inline constexpr COLORREF kLateColor = 0x00FFFF;    // RGB(255, 255, 0)
inline constexpr COLORREF kAbsentColor = 0x0000FF;  // RGB(255, 0, 0)
inline constexpr COLORREF kSupplementColor = 0x00FF00;

struct ReportRow {
    std::vector<std::wstring> cells;
    std::vector<COLORREF> colors;  // per cell; empty: none
};

// The language texts the rows carry.
struct ReportRowTexts {
    std::wstring weekdays[7];  // Sunday first
    std::wstring absent, late, early, supplemented, nextDay, noGroup;
    static ReportRowTexts Load();
};

struct ReportRunOptions {
    int kind = 0;
    int32_t startTime = 0, endTime = 235959;  // the detail's window, hhmmss
    int lateMode = 0, lateDayLimit = 30, lateCumulativeLimit = 40;
};

// The rows of a kind; the engine must have evaluated the selected persons.
// progress: WM_REPORT_PROGRESS_POS values (100 + percent) of the detail and
// of the per-day late table, which stop making rows once the engine's stop
// flag is set.
std::vector<ReportRow> BuildReportRows(const CPersonAttendance& engine, const ReportRunOptions& options,
                                       const ReportRowTexts& texts, const std::function<void(int)>& progress);

// "yyyy-mm-dd(weekday)".
std::wstring ReportDateText(uint32_t yyyymmdd, const ReportRowTexts& texts);
