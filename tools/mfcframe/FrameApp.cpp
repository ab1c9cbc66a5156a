// Sections: document / view / settings pane / frame / application
#include "tools/mfcframe/FrameApp.h"

namespace mfcframe {

// ---- document ------------------------------------------------------------------------------------------
IMPLEMENT_DYNCREATE(CSiteDoc, CDocument)

BEGIN_MESSAGE_MAP(CSiteDoc, CDocument)
ON_COMMAND(ID_ALARM_ACK, &CSiteDoc::OnAcknowledge)
ON_UPDATE_COMMAND_UI(ID_ALARM_ACK, &CSiteDoc::OnUpdateAcknowledge)
END_MESSAGE_MAP()

BOOL CSiteDoc::OnNewDocument() {
    // The base class clears the document first. A single-document program reuses the same object
    // for each new document, so every field is set again here and not just in a constructor.
    if (!CDocument::OnNewDocument()) return FALSE;
    siteName = L"Main gate";
    alarms = 2;
    acknowledged = FALSE;
    online = TRUE;
    // Matches no door index, so OnDraw paints none as opened.
    openedDoor = -1;
    return TRUE;
}

void CSiteDoc::OnAcknowledge() {
    // A toggle: choosing the command a second time takes the acknowledgement back. The number of
    // alarms stays as it is.
    acknowledged = !acknowledged;
    UpdateAllViews(nullptr);
}

void CSiteDoc::OnUpdateAcknowledge(CCmdUI* ui) {
    // Without alarms the command is greyed, and the check mark follows the flag that OnAcknowledge
    // flips.
    ui->Enable(alarms > 0);
    ui->SetCheck(acknowledged ? 1 : 0);
}

// ---- view --------------------------------------------------------------------------------------------------
IMPLEMENT_DYNCREATE(CSiteView, CScrollView)

CRect CSiteView::DoorRect(int door) {
    // Doors count from 0 and stand eight to a row. Door 9 gets column 1, row 1, so x is 10 +
    // kDoorW and y is 50 + kDoorH. The first 50 pixels leave room for the title, and the 10 taken
    // off each size below is the gap between doors.
    const int x = 10 + (door % 8) * kDoorW, y = 50 + (door / 8) * kDoorH;
    return CRect(x, y, x + kDoorW - 10, y + kDoorH - 10);
}

void CSiteView::OnInitialUpdate() {
    // A scroll view needs its mapping mode and sizes before it paints. The width holds the eight
    // columns of DoorRect plus a margin; a change to the grid there must be matched here.
    SetScrollSizes(MM_TEXT, CSize(8 * kDoorW + 20, 900), CSize(400, 300), CSize(20, 20));
    // The settings pane shows the document's values.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()); frame && GetDocument()) {
        frame->settings.siteName = GetDocument()->siteName;
        frame->settings.online = GetDocument()->online;
        // UpdateData copies the members into the controls and needs a window. Without one the
        // values just stay in the members.
        if (frame->settings.m_hWnd) frame->settings.UpdateData(FALSE);
    }
    CScrollView::OnInitialUpdate();
}

void CSiteView::OnDraw(CDC* dc) {
    CSiteDoc* doc = GetDocument();
    const CSize total = GetTotalSize();
    // Filled before the document check, so a view without a document is plain white. The area is
    // the whole scroll size, since the coordinates are those of the scrolled content.
    dc->FillSolidRect(0, 0, total.cx, total.cy, RGB(255, 255, 255));
    if (!doc) return;
    CFont* oldFont = dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    CString title;
    title.Format(L"%ls%ls", doc->siteName.GetString(), doc->online ? L"" : L" (offline)");
    dc->TextOut(10, 15, title);
    for (int i = 0; i < kDoors; ++i) {
        const CRect r = DoorRect(i);
        COLORREF fill = RGB(200, 215, 235);
        if (i == doc->openedDoor) fill = RGB(80, 180, 80);
        // Tested last, so an alarm wins over an opened door. With 2 alarms, doors 0 and 1 stay red
        // even when opened, and the opened one turns green once the alarms are acknowledged.
        if (i < doc->alarms && !doc->acknowledged) fill = RGB(230, 60, 60);
        dc->FillSolidRect(&r, fill);
        dc->Draw3dRect(&r, RGB(90, 90, 90), RGB(90, 90, 90));
        CString label;
        label.Format(L"Door %d", i + 1);
        // A copy, because r is const and DrawText takes a rectangle that it may change.
        CRect text = r;
        dc->DrawText(label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The device context must not keep the font selected, so the earlier one goes back.
    dc->SelectObject(oldFont);
}

// ---- settings pane -----------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CSettingsPane, CDialogEx)
ON_BN_CLICKED(IDC_APPLY, &CSettingsPane::OnApply)
END_MESSAGE_MAP()

void CSettingsPane::DoDataExchange(CDataExchange* dx) {
    // Runs in both directions: UpdateData(TRUE) reads the controls into the members,
    // UpdateData(FALSE) writes them out. The length check must directly follow its field's
    // exchange, since a failure puts the focus on the control exchanged last.
    DDX_Text(dx, IDC_SITE_NAME, siteName);
    DDV_MaxChars(dx, siteName, 40);
    DDX_Check(dx, IDC_ONLINE, online);
}

void CSettingsPane::OnApply() {
    // Fails if the name is longer than 40 characters; the document is then left untouched.
    if (!UpdateData(TRUE)) return;
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CSiteDoc* doc = frame ? frame->Document() : nullptr;
    if (!doc) return;
    doc->siteName = siteName;
    doc->online = online;
    // The view draws the name and the online state, so it has to repaint. The status pane for the
    // online state follows by its own update handler.
    doc->UpdateAllViews(nullptr);
    frame->SetMessageText(L"Settings applied");
}

// ---- frame --------------------------------------------------------------------------------------------------------
IMPLEMENT_DYNCREATE(CMainFrame, CAutoHideFrame)

BEGIN_MESSAGE_MAP(CMainFrame, CAutoHideFrame)
ON_WM_CREATE()
ON_WM_GETMINMAXINFO()
ON_COMMAND(ID_DOOR_OPEN, &CMainFrame::OnDoorOpen)
ON_UPDATE_COMMAND_UI(ID_DOOR_OPEN, &CMainFrame::OnUpdateDoorOpen)
ON_COMMAND(ID_VIEW_DEVICES, &CMainFrame::OnViewDevices)
ON_UPDATE_COMMAND_UI(ID_VIEW_DEVICES, &CMainFrame::OnUpdateViewDevices)
ON_COMMAND(ID_VIEW_ALARMS, &CMainFrame::OnViewAlarms)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_ALARMS, &CMainFrame::OnUpdateAlarmsPane)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_ONLINE, &CMainFrame::OnUpdateOnlinePane)
ON_NOTIFY(TVN_SELCHANGEDW, kTreeId, &CMainFrame::OnTreeSelChanged)
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!CAutoHideFrame::PreCreateWindow(cs)) return FALSE;
    // Set after the base class, so that its defaults do not replace the fixed place and size.
    cs.x = kFrameX;
    cs.y = kFrameY;
    cs.cx = kFrameW;
    cs.cy = kFrameH;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CAutoHideFrame::OnCreate(cs) == -1) return -1;
    CreateAutoHideBars();
    // Prepares the frame's edges for docking; DockControlBar needs this done first.
    EnableDocking(CBRS_ALIGN_ANY);

    if (!toolBar.CreateEx(this, TBSTYLE_FLAT,
                          WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY))
        return -1;
    toolBar.SetSizes(CSize(23, 22), CSize(16, 16));
    toolBar.LoadBitmap(IDB_TOOLBAR);
    // Separators use up no picture, so the bitmap's images go to the other ids in order: New 0,
    // Acknowledge 1, Open 2, Devices 3. A new button needs its image at the same place, and the
    // count passed to SetButtons raised.
    static const UINT buttons[] = {ID_FILE_NEW,  ID_SEPARATOR, ID_ALARM_ACK,
                                   ID_DOOR_OPEN, ID_SEPARATOR, ID_VIEW_DEVICES};
    toolBar.SetButtons(buttons, 6);
    toolBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar);

    // The first pane has no id of its own and shows the messages from SetMessageText. The other
    // two are kept up to date by the ON_UPDATE_COMMAND_UI handlers.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_ALARMS, ID_INDICATOR_ONLINE};
    if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 3)) return -1;

    // The devices bar on the left: the tree and the settings pane as pages.
    if (!devicesBar.Create(L"Devices", this, CSize(220, 100), TRUE, kDevicesBarId, WS_CHILD | WS_VISIBLE | CBRS_LEFT))
        return -1;
    devicesBar.SetBarStyle(devicesBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    devicesBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&devicesBar, AFX_IDW_DOCKBAR_LEFT);
    // The id is the one named in the ON_NOTIFY entry, which brings selection changes to
    // OnTreeSelChanged.
    tree.Create(
        WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT,
        CRect(0, 0, 10, 10), this, kTreeId);
    HTREEITEM site = tree.InsertItem(L"Main gate");
    for (int i = 0; i < 8; ++i) {
        CString name;
        name.Format(L"Door %d", i + 1);
        // Stores the door number from 1, so that the site item, whose data stays 0, can be told
        // from the first door.
        tree.SetItemData(tree.InsertItem(name, site), static_cast<DWORD_PTR>(i + 1));
    }
    tree.Expand(site, TVE_EXPAND);
    if (!settings.Create(IDD_SETTINGS, this)) return -1;
    settings.SetBackgroundColor(RGB(236, 242, 250));
    devicesBar.AddPage(&tree, L"Devices");
    devicesBar.AddPage(&settings, L"Settings");
    devicesBar.SetActivePage(0);

    // The alarm list on the right, auto-hidden: a tab on the right edge.
    if (!alarmsBar.Create(L"Alarms", this, CSize(260, 100), TRUE, kAlarmsBarId, WS_CHILD | WS_VISIBLE | CBRS_RIGHT))
        return -1;
    alarmsBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&alarmsBar, AFX_IDW_DOCKBAR_RIGHT);
    alarmList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(0, 0, 10, 10), this, kAlarmListId);
    alarmList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    alarmList.InsertColumn(0, L"Door", LVCFMT_LEFT, 70);
    alarmList.InsertColumn(1, L"Event", LVCFMT_LEFT, 170);
    // The rows are fixed text and are not read from the document.
    alarmList.InsertItem(0, L"Door 1");
    alarmList.SetItemText(0, 1, L"Forced open");
    alarmList.InsertItem(1, L"Door 2");
    alarmList.SetItemText(1, 1, L"Held open");
    alarmsBar.AddPage(&alarmList, L"Alarms");
    // Comes after docking and filling the bar, so it is already at the right edge with its page
    // when it is hidden.
    AutoHideControlBar(&alarmsBar);
    return 0;
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    CAutoHideFrame::OnGetMinMaxInfo(info);
    // Set after the base class has had its turn; limits how small the user can drag the frame.
    info->ptMinTrackSize = POINT{640, 480};
}

int CMainFrame::SelectedDoor() const {
    // The result is a door index from 0, or -1 when the tree has no window, nothing is selected or
    // the site itself is. Door 1 holds 1 and gives 0; the site holds 0 and gives -1.
    HTREEITEM item = tree.m_hWnd ? tree.GetSelectedItem() : nullptr;
    return item ? static_cast<int>(tree.GetItemData(item)) - 1 : -1;
}

void CMainFrame::OnDoorOpen() {
    CSiteDoc* doc = Document();
    const int door = SelectedDoor();
    // Without a chosen door nothing changes, even if the command arrives while its button is
    // greyed.
    if (!doc || door < 0) return;
    doc->openedDoor = door;
    doc->UpdateAllViews(nullptr);
    CString text;
    text.Format(L"Door %d opened", door + 1);
    SetMessageText(text);
}

// Uses the same test as OnDoorOpen, so the command is offered only when a door is chosen.
void CMainFrame::OnUpdateDoorOpen(CCmdUI* ui) { ui->Enable(SelectedDoor() >= 0); }

void CMainFrame::OnViewDevices() { ShowControlBar(&devicesBar, !devicesBar.IsVisible(), FALSE); }

void CMainFrame::OnUpdateViewDevices(CCmdUI* ui) { ui->SetCheck(devicesBar.IsVisible() ? 1 : 0); }

void CMainFrame::OnViewAlarms() {
    // Slides the hidden bar out by its page; if that does not succeed, the bar is shown in the
    // ordinary way.
    if (!SlideOut(&alarmList)) ShowControlBar(&alarmsBar, TRUE, FALSE);
}

void CMainFrame::OnUpdateAlarmsPane(CCmdUI* ui) {
    CSiteDoc* doc = Document();
    CString text;
    // Acknowledged alarms show as 0 although the document keeps their number, and so does a
    // missing document.
    text.Format(L"Alarms: %d", doc && !doc->acknowledged ? doc->alarms : 0);
    ui->SetText(text);
}

void CMainFrame::OnUpdateOnlinePane(CCmdUI* ui) {
    CSiteDoc* doc = Document();
    // A disabled pane shows no text, so the indicator is blank while the site is offline or there
    // is no document.
    ui->Enable(doc && doc->online);
}

void CMainFrame::OnTreeSelChanged(NMHDR*, LRESULT* result) {
    const int door = SelectedDoor();
    CString text;
    if (door >= 0) text.Format(L"Door %d chosen", door + 1);
    // Choosing the site item or nothing brings back the idle text.
    SetMessageText(door >= 0 ? text.GetString() : L"Ready");
    *result = 0;
}

// ---- application ---------------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFrameApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
END_MESSAGE_MAP()

BOOL CFrameApp::InitInstance() {
    // Decides where the profile settings are kept, so it must come before they are loaded in the
    // next line.
    SetRegistryKey(L"KDX");
    LoadStdProfileSettings(4);
    // The application owns the template and deletes it at exit. The template creates the document,
    // frame and view from these runtime classes, which is why each has IMPLEMENT_DYNCREATE.
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CSiteDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CSiteView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    // With an empty command line this opens a new document, which also creates the frame and sets
    // m_pMainWnd. The two calls below rely on that, so a failure has to leave first.
    if (!ProcessShellCommand(info)) return FALSE;
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

}  // namespace mfcframe
