/*
 * Resizes the child along with the dialog; IsWindow skips a handle whose window has already been
 * destroyed.
 */
#include "manager/shell/panes/TreeContainer.h"

#include "platform/mfc/afxwin.h"

IMPLEMENT_DYNAMIC(CTreeContainer, CDialogEx)

BEGIN_MESSAGE_MAP(CTreeContainer, CDialogEx)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CTreeContainer::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    if (m_child != nullptr && ::IsWindow(m_child)) ::MoveWindow(m_child, 0, 0, cx, cy, TRUE);
}
