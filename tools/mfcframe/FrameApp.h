#pragma once
// A small site-monitor program on the MFC layer, for showing and testing
// the framework: a single-document template whose view scrolls a plan of
// doors, a tool bar and a status bar updated through command-UI, a docked
// sizing bar with two pages (a device tree and a modeless settings pane)
// and an alarm list in a bar auto-hidden on the right edge.
//
// Sections: document / view / settings pane / frame / application
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/docking/CAutoHideFrame.h"
#include "platform/mfc/docking/CSizingControlBar.h"
#include "tools/mfcframe/mfcframe_res.h"

namespace mfcframe {

// The frame's place and size, fixed so that pictures and clicks can be compared.
constexpr int kFrameX = 0, kFrameY = 0, kFrameW = 1000, kFrameH = 700;
constexpr int kDoors = 40;  // the plan's doors, 8 a row
constexpr int kDoorW = 160, kDoorH = 110;
constexpr UINT kTreeId = 20002, kAlarmListId = 20003;
constexpr UINT kDevicesBarId = 50001, kAlarmsBarId = 50002;

// ---- document -----------------------------------------------------------------------------------------
class CSiteDoc : public CDocument {
    DECLARE_DYNCREATE(CSiteDoc)
public:
    BOOL OnNewDocument() override;

    CString siteName;
    int alarms = 0;
    BOOL acknowledged = FALSE;
    BOOL online = TRUE;
    int openedDoor = -1;

    void OnAcknowledge();
    void OnUpdateAcknowledge(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()
};

// ---- view ---------------------------------------------------------------------------------------------
class CSiteView : public CScrollView {
    DECLARE_DYNCREATE(CSiteView)
public:
    CSiteDoc* GetDocument() const { return static_cast<CSiteDoc*>(m_pDocument); }
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    static CRect DoorRect(int door);
};

// ---- settings pane ---------------------------------------------------------------------------------------
class CSettingsPane : public CDialogEx {
public:
    CSettingsPane() : CDialogEx(IDD_SETTINGS) {}
    CString siteName;
    BOOL online = TRUE;
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply();
    // Enter applies; Escape does nothing (a pane never closes).
    void OnOK() override { OnApply(); }
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()
};

// ---- frame ---------------------------------------------------------------------------------------------------
class CMainFrame : public CAutoHideFrame {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CToolBar toolBar;
    CStatusBar statusBar;
    CSizingControlBar devicesBar;
    CSizingControlBar alarmsBar;
    CTreeCtrl tree;
    CListCtrl alarmList;
    CSettingsPane settings;

    CSiteDoc* Document() { return static_cast<CSiteDoc*>(GetActiveDocument()); }
    // The door of the tree's selection, -1 for none.
    int SelectedDoor() const;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnDoorOpen();
    void OnUpdateDoorOpen(CCmdUI* ui);
    void OnViewDevices();
    void OnUpdateViewDevices(CCmdUI* ui);
    void OnViewAlarms();
    void OnUpdateAlarmsPane(CCmdUI* ui);
    void OnUpdateOnlinePane(CCmdUI* ui);
    void OnTreeSelChanged(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// ---- application ------------------------------------------------------------------------------------------
class CFrameApp : public CWinApp {
public:
    CFrameApp() : CWinApp(L"SiteMonitor") {}
    BOOL InitInstance() override;
    DECLARE_MESSAGE_MAP()
};

}  // namespace mfcframe
