#include "manager/shell/panes/InsideDialog.h"

#include "platform/mfc/afxwin.h"

#include "ZBFC/ZBDC.h"
#include "ZBFC/ZBShadowBorder.h"
#include "platform/mfc/CDC.h"

IMPLEMENT_DYNAMIC(InsideDialog, CDialogEx)

BEGIN_MESSAGE_MAP(InsideDialog, CDialogEx)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

InsideDialog::~InsideDialog() {
    if (m_shadowBorder != nullptr) {
        m_shadowBorder->Release();
        delete m_shadowBorder;
    }
}

BOOL InsideDialog::OnInitDialog() {
    if (m_drawShadow && m_shadowBorder == nullptr) {
        m_shadowBorder = new ZBShadowBorder;
        m_shadowBorder->Create();
    }
    return CDialogEx::OnInitDialog();
}

void InsideDialog::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    ZBRect rect(client.left, client.top, client.right, client.bottom);
    ZBMemDC mem(paint.m_hDC, rect);
    mem.FillSolidRect(rect, RGB(255, 255, 255));
    if (m_drawShadow && m_shadowBorder != nullptr) m_shadowBorder->Draw(mem.GetDC(), rect);
    ::BitBlt(paint.m_hDC, 0, 0, client.Width(), client.Height(), mem.GetDC(), 0, 0, SRCCOPY);
}
