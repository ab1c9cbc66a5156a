/*
 * Builds two of the frame's pages, the device log and the alarm linkage. Each maker creates the
 * page window, fills a MadePane and registers the page's test verbs; if Create fails, it logs that
 * and returns the MadePane unfilled.
 */
#include "manager/deviceadmin/panes/PropsFrame.h"

#include "log/log.h"
#include "manager/deviceadmin/config/AlarmLinkageDlg.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/DeviceLogManagerDlg.h"
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "manager/shell/LocalCfg.h"
#include "manager/controls/AlignCenterContainer.h"

MadePane MakeDeviceLogPane(FrameHost& frame) {
    MadePane made;
    // The frame takes the pane over before Create, so the failure path does not delete it.
    auto* pane = frame.Own(new CDeviceLogManagerDlg());
    if (!pane->Create(IDD_DEVICE_LOG, &frame.Window())) {
        WriteLog("The device log page was not made");
        return made;
    }
    made.tab = made.pane = pane;
    pane->m_export = [pane](CListCtrl& list) {
        CExportDevLog dialog(list, pane);
        dialog.DoModal();
    };
    RegisterDeviceLogTestCommands(pane);
    return made;
}

MadePane MakeAlarmLinkagePane(FrameHost& frame) {
    MadePane made;
    auto* pane = frame.Own(new CAlarmLinkageDlg());
    // The container is optional: without its template the page stands alone.
    auto* container = new CAlignCenterContainer();
    CWnd* parent = &frame.Window();
    // The container goes to the frame only once its window exists; until then it belongs to this
    // function, which deletes it on failure.
    if (container->Create(CAlignCenterContainer::kTemplateId, parent)) {
        frame.Own(container);
        parent = container;
    } else {
        delete container;
        container = nullptr;
    }
    if (!pane->Create(IDD_ALARM_LINKAGE, parent)) {
        WriteLog("The alarm linkage page was not made");
        return made;
    }
    if (container) container->m_pane = pane;
    made.pane = pane;
    // The tab is the outermost window: the container when there is one, otherwise the page itself.
    made.tab = container ? static_cast<CWnd*>(container) : pane;
    LOCAL_CFG_UNIT* cfg = &frame.LocalSettings();
    // The settings are loaded before each showing, through a pointer that must stay valid as long
    // as this callback.
    made.beforeShow = [pane, cfg](int) { pane->Load(cfg); };
    RegisterAlarmLinkageTestCommands(pane);
    return made;
}
