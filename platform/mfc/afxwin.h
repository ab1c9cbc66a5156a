#pragma once
// The MFC names the programs include: the application object and threads,
// windows and message maps, frames, views and documents, control bars,
// dialogs with data exchange, the control classes, menus, GDI objects,
// CString and the value classes.
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CEdit.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CListBox.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CStatic.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/MessageMap.h"
