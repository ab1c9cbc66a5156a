#pragma once
// The common controls' classes and the control bars over them: list and
// tree views, tabs, date and time pickers, IP addresses, tool tips, image
// lists, status bars, tool bars and rebars, and the list and scroll views.
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CListView.h"
#include "platform/mfc/CPickerCtrls.h"
#include "platform/mfc/CReBar.h"
#include "platform/mfc/CScrollView.h"
#include "platform/mfc/CStatusBar.h"
#include "platform/mfc/CToolBar.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/afxwin.h"
