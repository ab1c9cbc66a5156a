#pragma once
// The leave categories page of the attendance pane (CLeavePane, template
// 439, page 25) and its editor (CLeavePramaDlg, template 440). The page
// lists the server's categories (at most 32 kept) with a modify and a
// delete button per row; its tool bar reloads and adds. A delete offers the
// attendance backup first. UI thread only.
#include <string>
#include <vector>

#include "manager/attendance/records/RecordRules.h"
#include "manager/schedules/PageKit.h"
#include "platform/mfc/CComboBox.h"

class CLeavePramaDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 440;
    // add: 1 add, 0 edit; list/count: the page's categories (the name check).
    CLeavePramaDlg(int add, const LEAVE_CATEGORY_UNIT* list, int count, CWnd* parent)
        : PageEditor(IDD, parent), add_(add), list_(list), count_(count) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

    attendance::LeaveCategoryInput values;  // in: the edited category; out: what OK took
    int editedId = 0;

private:
    int add_;
    const LEAVE_CATEGORY_UNIT* list_;
    int count_;
    std::string acceptedName_;
    CComboBox unit_, full_, rounding_;
};

class CLeavePane : public attendance::EmbeddedPage {
public:
    static constexpr UINT IDD = 439;
    CLeavePane() : EmbeddedPage(IDD) {}

    BOOL OnInitDialog() override;
    void LoadLeaveCategories();
    void OnAddLeaveCategory();
    void OnModify(int row);
    void OnDelete(int row);

    ZBButtonListCtrl& List() { return list_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ZBToolBar bar_;
    ZBButtonListCtrl list_;
    std::vector<LEAVE_CATEGORY_UNIT> records_;
    int count_ = 0;
};
