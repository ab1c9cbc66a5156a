/*
 * Makes the two personnel panes for the main frame, handing each to the frame before its window is
 * created. A pane whose window fails is logged and its MadePane comes back as it was constructed.
 */
#include "manager/personnel/PersonnelPages.h"

#include "log/log.h"
#include "manager/personnel/DeviceCard.h"
#include "manager/personnel/EGManagePane.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTestCommands.h"
#include "manager/shell/FrameMessages.h"

MadePane MakePersonnelPane(FrameHost& frame, PersonnelBatchDialogs& dialogs) {
    MadePane made;
    CWnd* parent = &frame.Window();
    auto* personnel = frame.Own(new CEGManagePane(dialogs, parent));
    if (personnel->Create(IDD_PERSONNEL_PANE, parent))
        made.tab = made.pane = personnel;
    else
        WriteLog("The personnel pane was not made");
    return made;
}

// Call this once the personnel pane is in its page: the lookup below runs a single time, and with
// a null pane the page's verbs answer "no page".
MadePane MakeDeviceCardsPane(FrameHost& frame) {
    MadePane made;
    CWnd* parent = &frame.Window();
    auto* cards = frame.Own(new CDeviceCard(parent));
    if (cards->Create(IDD_DEVICE_CARD, parent))
        made.tab = made.pane = cards;
    else
        WriteLog("The device card pane was not made");
    // The personnel page's verbs drive both panes.
    RegisterPersonnelTestCommands(dynamic_cast<CEGManagePane*>(frame.PaneOfPage(kPagePersonnel)), cards);
    return made;
}
