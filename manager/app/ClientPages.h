#pragma once
// The operator client's page table: every page of the main frame, its tab,
// its pane's factory and its place in the function tree (ClientPages.cpp).
// The program hands it to the frame (CMainFrame::UsePageTable) before the
// frame is made.
#include "manager/shell/panes/PageTable.h"

const PageTable& ClientPages();
