#pragma once
// CAttendanceManagePane: the work pane of the main frame that holds the
// attendance pages in its own tab window, one tab for each sub-page row it
// is given (the page table's, manager/shell/panes/PageTable.h), in row order.
// UI thread only.
//
// The frame shows a page with ShowPage (its WM_SHOW_PANE for a sub-page's id,
// after activating this pane among its own tabs): the pane refreshes the
// report page's group list, posts the reload command to a page whose row asks
// for it and activates the page. Clicking a tab reloads nothing.
#include <memory>
#include <span>
#include <vector>

#include "manager/schedules/AttendancePages.h"
#include "manager/shell/chrome/GuiTabWnd.h"
#include "manager/shell/panes/InsideDialog.h"
#include "manager/shell/panes/PageTable.h"

class CAttendanceManagePane : public InsideDialog {
public:
    // pages: the rows stay the caller's for the pane's life.
    explicit CAttendanceManagePane(std::span<const SubPageRow> pages);
    ~CAttendanceManagePane() override;

    BOOL OnInitDialog() override;
    // Empties the report page's group list and fills it again from the server.
    void Refresh() override;
    // False for a page that is not one of the pane's (nothing happens then).
    // refresh: false when the caller has refreshed the pane already.
    bool ShowPage(int pageNumber, bool refresh = true);

    // The page of an id (a stand-in window where this build has none); null
    // for an id that is not one of the pane's, or before the pane is made.
    CWnd* Page(int pageNumber) const;
    // The id of the page its tab window shows; 0 before it shows one.
    int ShownPage() const;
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
    // The row of a page id; -1 for none.
    int Slot(int pageNumber) const;

    std::span<const SubPageRow> rows_;
    CGuiTabWnd tabs_;
    std::vector<std::unique_ptr<CDialog>> pages_;  // by row
    int refreshCount_ = 0;
};
