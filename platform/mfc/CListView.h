#pragma once
// CListView: a view that is a list view control ("SysListView32") itself;
// GetListCtrl answers the list's members on the same window.
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CView.h"

class CListView : public CView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView() = default;
    ~CListView() override;
    CListCtrl& GetListCtrl() const;
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    // The control draws itself.
    void OnDraw(CDC*) override {}

protected:
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    DECLARE_MESSAGE_MAP()

private:
    mutable CListCtrl list_;
};
