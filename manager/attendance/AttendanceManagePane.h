#pragma once
// CAttendanceManagePane: the work pane of the main frame that holds the ten
// attendance pages in its own tab window (AttendancePages.h has the table).
// UI thread only.
//
// The frame shows a page with ShowPage (its WM_SHOW_PANE for page numbers
// 21 to 30, after activating this pane among its own tabs): the pane
// refreshes the report page's group list, posts the reload command to pages
// 21 to 25 and activates the page. Clicking a tab reloads nothing.
#include <array>
#include <memory>

#include "manager/attendance/schedules/AttendancePages.h"
#include "manager/shell/chrome/GuiTabWnd.h"
#include "manager/shell/panes/InsideDialog.h"

class CAttendanceManagePane : public InsideDialog {
public:
    using PageMaker = std::unique_ptr<CDialog> (*)(int pageNumber);
    // maker: where the page objects come from (tests give their own).
    explicit CAttendanceManagePane(PageMaker maker = &MakeAttendancePage);
    ~CAttendanceManagePane() override;

    BOOL OnInitDialog() override;
    // Empties the report page's group list and fills it again from the server.
    void Refresh() override;
    // False for a number outside 21..30 (nothing happens then). refresh:
    // false when the caller has refreshed the pane already.
    bool ShowPage(int pageNumber, bool refresh = true);

    // The page of a number (a stand-in window where this build has none); null
    // outside 21..30 or before the pane is made.
    CWnd* Page(int pageNumber) const;
    CGuiTabWnd& Tabs() { return tabs_; }
    // Calls of Refresh so far (the frame's and ShowPage's).
    int RefreshCount() const { return refreshCount_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    static int Slot(int pageNumber) { return pageNumber - kFirstAttendancePage; }

    PageMaker maker_;
    CGuiTabWnd tabs_;
    std::array<std::unique_ptr<CDialog>, kAttendancePageCount> pages_;
    int refreshCount_ = 0;
};
