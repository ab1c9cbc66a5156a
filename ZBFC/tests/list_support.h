/*
 * Opens a list's scroll and page state to the tests and fills a list with repeatable data. Each
 * cell's text derives from its row number, so sort results and pictures stay the same between
 * runs. Columns go in before rows, because a row gets cells only for the columns present when it
 * is inserted.
 */
#pragma once
// A list with its state open to the tests, and the 10,000-row fixture of the
// list tests and the benchmark.
#include <string>

#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBPagePane.h"

namespace zbtest {

class TestList : public ZBListCtrl {
public:
    using ZBListCtrl::firstVisible_;
    using ZBListCtrl::hOffset_;
    using ZBListCtrl::hShown_;
    using ZBListCtrl::itemArea_;
    using ZBListCtrl::pager_;
    using ZBListCtrl::pageStart_;
    using ZBListCtrl::rowsPerStep_;
    using ZBListCtrl::selected_;
    using ZBListCtrl::vShown_;
    // firstVisible_ counts from the page start: with pageStart_ 2000 and firstVisible_ 3, row 2005
    // lies 48 below the top of itemArea_.
    int RowTop(int row) const { return itemArea_.top + (row - firstVisible_ - pageStart_) * 24; }
};

// Columns of every sort type (and `extra` text columns 190 wide) and rows
// whose texts are in no order.
inline void FillDevices(ZBListCtrl& list, int rows, int extra = 0) {
    list.InsertColumn(L"No.", 70, 0, SORT_INTEGER, 0);
    list.InsertColumn(L"Name", 150, 0, SORT_TEXT, 0);
    list.InsertColumn(L"Score", 90, 2, SORT_REAL, 0);
    list.InsertColumn(L"Date", 110, 1, SORT_DATE, 0);
    list.InsertColumn(L"Time", 90, 1, SORT_TIME, 0);
    for (int c = 0; c < extra; ++c) list.InsertColumn((L"Extra " + std::to_wstring(c)).c_str(), 190, 0, SORT_TEXT, 0);
    static const wchar_t* kNames[] = {L"正门", L"Lobby", L"东侧门", L"Garage", L"Annex", L"后门", L"Roof", L"仓库"};
    const BOOL redraw = list.SetRedraw(FALSE);
    for (int i = 0; i < rows; ++i) {
        // 10007 is prime, so the first 10007 rows get distinct numbers: row 1 gives 7919, row 2
        // gives 5831.
        const int scrambled = static_cast<int>((i * 7919L) % 10007);
        list.InsertItem(std::to_wstring(scrambled).c_str(), 0, static_cast<unsigned long>(i));
        list.SetItem(1, (std::wstring(kNames[scrambled % 8]) + L" " + std::to_wstring(scrambled % 97)).c_str(), 0);
        list.SetItem(2, std::to_wstring((scrambled % 1000) / 10.0).substr(0, 5).c_str(), 0);
        const int y = 2020 + scrambled % 5, m = 1 + scrambled % 12, d = 1 + scrambled % 28;
        wchar_t date[32], time[32];
        // Odd numbers give unpadded slashed dates, even ones padded dashed dates, so sorting must
        // compare parsed values, not text.
        swprintf(date, 32, scrambled % 2 ? L"%d/%d/%d" : L"%d-%02d-%02d", y, m, d);
        swprintf(time, 32, L"%02d:%02d:%02d", scrambled % 24, scrambled % 60, (scrambled / 7) % 60);
        list.SetItem(3, date, 0);
        list.SetItem(4, time, 0);
        for (int c = 0; c < extra; ++c) list.SetItem(5 + c, (L"值 " + std::to_wstring((i * 31 + c) % 977)).c_str(), 0);
    }
    list.SetRedraw(redraw);
}

}  // namespace zbtest
