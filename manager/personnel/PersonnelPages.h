#pragma once
// The personnel pages' panes as the main frame holds them: the personnel
// pane (pages 1 and 2) and the device card pane (page 5), with the personnel
// windows' test verbs.
#include "manager/shell/panes/FrameHost.h"

MadePane MakePersonnelPane(FrameHost& frame);
MadePane MakeDeviceCardsPane(FrameHost& frame);
