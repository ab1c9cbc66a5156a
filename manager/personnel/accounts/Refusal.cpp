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
    acctui::Box(dialog->m_hWnd, text);
    if (target) tip.ShowTip(FALSE, dialog, target);
}

std::wstring RangeText(int low, int high) {
    const std::wstring format = acctui::Public(100055, L"The value must lie between %d and %d.");
    wchar_t message[512];
    std::swprintf(message, std::size(message), format.c_str(), low, high);
    return message;
}
