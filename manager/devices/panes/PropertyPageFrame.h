#pragma once
// The door-station property page in the device configuration pane: the
// pane's view makes the page, the pane binds it to the selected station and
// saves it through it, and the page's test verbs ("prop-page-...",
// "prop-sched-..." for its door schedule editor).
#include "manager/shell/panes/FrameHost.h"

class CDevConfigPane;

// Sets the pane's page hooks; call before the pane's window is made.
void HookPropertyPage(FrameHost& frame, CDevConfigPane* pane);
