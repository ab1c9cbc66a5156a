/*
 * Ties a blinking tip to the life of a modal message box, and builds range messages from the label
 * text a dialog currently shows.
 */
#include "manager/personnel/accounts/Refusal.h"

#include <cstdio>
#include <iterator>

#include "common/tip/RectangleTip.h"
#include "manager/personnel/accounts/PaneText.h"
#include "platform/mfc/CWnd.h"

void RefuseWithTip(CWnd* dialog, int controlId, const std::wstring& text) {
    CWnd* target = controlId ? dialog->GetDlgItem(controlId) : nullptr;
    CRectangleTipCtrl tip;
    if (target) tip.ShowTip(TRUE, dialog, target);
    // MessageBoxW blocks until dismissed, so the tip stays up that long.
    acctui::Box(dialog->m_hWnd, text);
    if (target) tip.ShowTip(FALSE, dialog, target);
}

std::wstring RangeText(CWnd* dialog, int labelId, int low, int high) {
    return CLanguage::instance()->RangeText(acctui::ItemText(dialog->m_hWnd, labelId), low, high);
}
