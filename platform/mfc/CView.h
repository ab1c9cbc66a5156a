#pragma once
// CView: a child window of a frame that shows a document. The frame makes
// it from the document template's view class (CreateObject, then Create
// with a CCreateContext naming the document), so a view class is declared
// DYNCREATE. The view deletes itself when its window is destroyed.
//
// Painting: OnPaint prepares the DC (OnPrepareDC: a scroll view moves the
// origin) and calls OnDraw. Commands reach the view first when it is the
// frame's active view, then its document.
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CWnd.h"

class CDC;
class CDocument;
class CFrameWnd;

// The style the frame gives its view.
constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CDocument* GetDocument() const { return m_pDocument; }

    // First time shown (WM_INITIALUPDATE): OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    // The document changed: repaints.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC*, void* printInfo = nullptr) { (void)printInfo; }
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    virtual void OnActivateFrame(UINT, CFrameWnd*) {}

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override { delete this; }

    CDocument* m_pDocument = nullptr;

protected:
    CView() = default;
    ~CView() override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    int OnMouseActivate(CWnd* top, UINT hitTest, UINT message);
    LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()
    friend class CDocument;
};
