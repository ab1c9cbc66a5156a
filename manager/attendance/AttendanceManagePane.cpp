#include "manager/attendance/AttendanceManagePane.h"

#include "common/CLanguage.h"
#include "manager/attendance/WorkReportPane.h"
#include "manager/shell/FrameMessages.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/afxwin.h"

BEGIN_MESSAGE_MAP(CAttendanceManagePane, InsideDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CAttendanceManagePane::CAttendanceManagePane(PageMaker maker) : InsideDialog(kAttendancePaneTemplate), maker_(maker) {
    m_drawShadow = 0;
}

CAttendanceManagePane::~CAttendanceManagePane() {
    for (auto& page : pages_)
        if (page && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
}

BOOL CAttendanceManagePane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    tabs_.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this, kAttendanceTabsId);

    for (int number : kAttendanceCreationOrder) {
        const AttendancePageSpec* spec = FindAttendancePage(number);
        std::unique_ptr<CDialog>& page = pages_[Slot(number)];
        page = maker_ != nullptr ? maker_(number) : nullptr;
        // A page made with its own template id uses it; else the table's.
        const UINT templateId = page && page->TemplateId() != 0 ? page->TemplateId() : spec->dialogId;
        if (page && !page->Create(templateId, this)) page.reset();
        if (!page) {
            // A white stand-in keeps the tab order and numbers whole.
            page = std::make_unique<CDialog>(kAttendancePlaceholderTemplate);
            if (!page->Create(kAttendancePlaceholderTemplate, this)) {
                page.reset();
                continue;
            }
        }
        page->SetParent(&tabs_);
    }
    for (size_t position = 0; position < kAttendanceTabs.size(); ++position) {
        const AttendancePageSpec& spec = kAttendanceTabs[position];
        CDialog* page = pages_[Slot(spec.pageNumber)].get();
        if (page == nullptr) continue;
        tabs_.AddTab(page, CString(CLanguage::instance()->TranslateString(spec.titleId).c_str()), -1,
                     static_cast<int>(position));
    }
    if (CWnd* first = Page(kPageSupplementary)) tabs_.ActivatePane(first);
    return TRUE;
}

void CAttendanceManagePane::Refresh() {
    ++refreshCount_;
    if (auto* report = dynamic_cast<CWorkReportPane*>(Page(kPageReport))) report->RefreshGroups();
}

bool CAttendanceManagePane::ShowPage(int pageNumber, bool refresh) {
    if (pageNumber < kFirstAttendancePage || pageNumber > kLastAttendancePage) return false;
    if (refresh) Refresh();
    CWnd* page = Page(pageNumber);
    if (page == nullptr) return true;
    if (ReloadsWhenShown(pageNumber))
        page->PostMessage(WM_COMMAND, MAKEWPARAM(kAttendanceReloadCommand, BN_CLICKED), 0);
    tabs_.ActivatePane(page);
    return true;
}

CWnd* CAttendanceManagePane::Page(int pageNumber) const {
    if (pageNumber < kFirstAttendancePage || pageNumber > kLastAttendancePage) return nullptr;
    CDialog* page = pages_[Slot(pageNumber)].get();
    return page != nullptr && page->GetSafeHwnd() != nullptr ? page : nullptr;
}

LRESULT CAttendanceManagePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TAB_CHANGED) return 0;
    return InsideDialog::WindowProc(message, wParam, lParam);
}

void CAttendanceManagePane::OnSize(UINT type, int cx, int cy) {
    InsideDialog::OnSize(type, cx, cy);
    if (tabs_.GetSafeHwnd() != nullptr) tabs_.MoveWindow(0, 0, cx, cy);
}
