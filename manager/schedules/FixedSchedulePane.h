#pragma once
// What the main frame's panes of the server's fixed schedules (holiday and
// card validity schedules) share: the template's refresh and add buttons
// hidden, one button list (rows 30 high) from (5, 5) down to the bottom
// whose last two columns carry the detail (2030) and modify (2026) row
// buttons, and Enter and Escape that never close the pane. UI thread only.
#include <initializer_list>
#include <vector>

#include "manager/schedules/PageKit.h"
#include "manager/shell/panes/InsideDialog.h"

class FixedSchedulePane : public InsideDialog {
public:
    static constexpr int kCmdDetail = 2030;
    static constexpr int kCmdModify = 2026;

    // columns: the list's columns, the detail and modify buttons' last.
    FixedSchedulePane(UINT templateId, std::initializer_list<attendance::Column> columns)
        : InsideDialog(templateId), columns_(columns) {}

    BOOL OnInitDialog() override;
    virtual void OnDetail(int row) = 0;
    virtual void OnModify(int row) = 0;

    ZBButtonListCtrl& List() { return list_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    ZBButtonListCtrl list_;

private:
    std::vector<attendance::Column> columns_;
};
