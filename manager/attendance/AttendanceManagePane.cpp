/*
 * Builds a dialog for each sub-page row, hangs them in a tab window and later shows them by page
 * number. rows_ and pages_ run in parallel: one index, the slot, means the same page in both. Slot
 * turns a page number into that index, and Page turns it into a live window or null. The tab
 * window has to exist before the pages, which are moved into it.
 */
#include "manager/attendance/AttendanceManagePane.h"

#include <algorithm>

#include "common/CLanguage.h"
#include "manager/attendance/WorkReportPane.h"
#include "manager/shell/FrameMessages.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/afxwin.h"

BEGIN_MESSAGE_MAP(CAttendanceManagePane, InsideDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CAttendanceManagePane::CAttendanceManagePane(std::span<const SubPageRow> pages)
    : InsideDialog(kAttendancePaneTemplate), rows_(pages), pages_(pages.size()) {
    m_drawShadow = 0;
}

CAttendanceManagePane::~CAttendanceManagePane() {
    // The windows are destroyed while their dialog objects still exist; pages_ itself is released
    // only after this body.
    for (auto& page : pages_)
        if (page && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
}

BOOL CAttendanceManagePane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    tabs_.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this, kAttendanceTabsId);

    std::vector<size_t> made(rows_.size());
    for (size_t i = 0; i < made.size(); ++i) made[i] = i;
    // Creation follows madeAt, while the tabs below follow the rows. With madeAt values 2, 0, 1
    // the slots are made in the order 1, 2, 0; equal values keep row order.
    std::stable_sort(made.begin(), made.end(),
                     [this](size_t a, size_t b) { return rows_[a].madeAt < rows_[b].madeAt; });
    for (size_t slot : made) {
        const SubPageRow& row = rows_[slot];
        std::unique_ptr<CDialog>& page = pages_[slot];
        page = row.make != nullptr ? row.make() : nullptr;
        // A page made with its own template id uses it; else the row's.
        const UINT templateId = page && page->TemplateId() != 0 ? page->TemplateId() : row.templateId;
        if (page && !page->Create(templateId, this)) page.reset();
        if (!page) {
            // A white stand-in keeps the tab order whole.
            page = std::make_unique<CDialog>(kAttendancePlaceholderTemplate);
            if (!page->Create(kAttendancePlaceholderTemplate, this)) {
                page.reset();
                continue;
            }
        }
        page->SetParent(&tabs_);
    }
    for (size_t position = 0; position < rows_.size(); ++position) {
        CDialog* page = pages_[position].get();
        if (page == nullptr) continue;
        tabs_.AddTab(page, CString(CLanguage::instance()->TranslateString(rows_[position].title.id).c_str()), -1,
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
    const int slot = Slot(pageNumber);
    // Tested before the refresh, so a foreign page number changes nothing.
    if (slot < 0) return false;
    if (refresh) Refresh();
    CWnd* page = Page(pageNumber);
    // Still true: the number belongs to this pane, though there is no window to show.
    if (page == nullptr) return true;
    if (rows_[static_cast<size_t>(slot)].reloadsWhenShown)
        page->PostMessage(WM_COMMAND, MAKEWPARAM(kAttendanceReloadCommand, BN_CLICKED), 0);
    tabs_.ActivatePane(page);
    return true;
}

int CAttendanceManagePane::ShownPage() const {
    const int active = tabs_.GetActiveIndex();
    if (active < 0) return 0;
    const CWnd* shown = tabs_.GetTab(active).pane;
    // Compares windows instead of indexes, because a skipped page makes tab indexes differ from
    // row indexes.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (pages_[i].get() == shown) return rows_[i].page;
    return 0;
}

int CAttendanceManagePane::Slot(int pageNumber) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].page == pageNumber) return static_cast<int>(i);
    return -1;
}

CWnd* CAttendanceManagePane::Page(int pageNumber) const {
    const int slot = Slot(pageNumber);
    if (slot < 0) return nullptr;
    CDialog* page = pages_[static_cast<size_t>(slot)].get();
    return page != nullptr && page->GetSafeHwnd() != nullptr ? page : nullptr;
}

LRESULT CAttendanceManagePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Ends the tab window's notice here; the base class does not see it.
    if (message == WM_TAB_CHANGED) return 0;
    return InsideDialog::WindowProc(message, wParam, lParam);
}

void CAttendanceManagePane::OnSize(UINT type, int cx, int cy) {
    InsideDialog::OnSize(type, cx, cy);
    // A size message can come before OnInitDialog has created the tab window.
    if (tabs_.GetSafeHwnd() != nullptr) tabs_.MoveWindow(0, 0, cx, cy);
}
