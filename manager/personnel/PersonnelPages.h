#pragma once
// The personnel pages' panes as the main frame holds them: the personnel
// pane (pages 1 and 2, with the batch dialogs its commands open; the batch
// module passes its own, manager/personnel/batch/AccountPanes.h) and the
// device card pane (page 5), with the personnel windows' test verbs.
#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/shell/panes/FrameHost.h"

MadePane MakePersonnelPane(FrameHost& frame, PersonnelBatchDialogs& dialogs);
MadePane MakeDeviceCardsPane(FrameHost& frame);
