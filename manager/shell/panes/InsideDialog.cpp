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

// Straight onto the window: what a paint draws reaches the screen only when
// it ends, so a memory copy shows nothing different, and a page's memory
// bitmap (most of the screen, new and zeroed every paint) was a quarter of
// the client's first paint.
void InsideDialog::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    ZBRect rect(client.left, client.top, client.right, client.bottom);
    paint.FillSolidRect(&client, RGB(255, 255, 255));
    if (m_drawShadow && m_shadowBorder != nullptr) m_shadowBorder->Draw(paint.m_hDC, rect);
}
