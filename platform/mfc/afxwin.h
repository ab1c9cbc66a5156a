#pragma once
// The MFC names the programs include: CString, CWnd, CDialog, CWinApp.
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
