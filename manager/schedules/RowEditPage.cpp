/*
 * Gives list pages with modify and delete buttons per row their common set-up and message
 * handling. A derived page calls SetUpPage once its window exists; after that, tool bar clicks,
 * template commands and row buttons all end in its own Reload, Add, Modify and Delete. AfterStore
 * closes the circle by reloading after a successful store.
 */
#include "manager/schedules/RowEditPage.h"

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/schedules/AttendancePages.h"
#include "manager/shell/ServerErrors.h"

namespace attendance {

namespace {
constexpr int kCmdModify = 2026;
constexpr int kCmdDelete = 2027;
constexpr int kBtnAdd = 1018;
constexpr int kBtnDelete = 1058;
}  // namespace

void RowEditPage::SetUpPage(std::initializer_list<Column> columns) {
    CLanguage::instance()->TranslateDialog(m_hWnd, TemplateId());
    for (int id : {int(kAttendanceReloadCommand), kBtnAdd, kBtnDelete})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd)) {
        list_.SetItemHeight(30);
        AddColumns(list_, columns);
        // The last two columns carry the buttons, so at least two must be given: with 8 columns,
        // modify goes to column 6 and delete to column 7.
        const int modifyColumn = static_cast<int>(columns.size()) - 2;
        AddRowButton(list_, modifyColumn, kCmdModify, 147, 135);
        AddRowButton(list_, modifyColumn + 1, kCmdDelete, 148, 140);
    }
    MakePageToolBar(bar_, this, 150,
                    {{ButtonTitle(this, kAttendanceReloadCommand), 136}, {ButtonTitle(this, kBtnAdd), 133}});
    CRect client;
    GetClientRect(&client);
    LayOutPage(bar_, list_, client.Width(), client.Height());
    // Comes last, as the derived page's Reload needs the list and its columns to be there.
    Reload();
}

void RowEditPage::AfterStore(int result) {
    // On failure the rows stay as they were, since nothing new is read.
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    Reload();
}

LRESULT RowEditPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOutPage(bar_, list_, LOWORD(lParam), HIWORD(lParam)); break;
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) Reload();
        if (wParam == 1) Add();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdModify: Modify(static_cast<int>(lParam)); return 0;
        case kCmdDelete: Delete(static_cast<int>(lParam)); return 0;
        case kAttendanceReloadCommand: Reload(); return 0;
        case kBtnAdd: Add(); return 0;
        case kBtnDelete: return 0;
        default: break;
        }
        break;
    default: break;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

}  // namespace attendance
