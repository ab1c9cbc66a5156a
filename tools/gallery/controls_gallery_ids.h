#pragma once
// Ids of the common-controls gallery's dialog (controls_gallery.rc).
#define IDD_CONTROLS 200
#define IDC_REBAR 2001
#define IDC_TOOLBAR 2002
#define IDC_TAB 2003
#define IDC_TABPAGE 2004
#define IDC_DATE 2005
#define IDC_TIME 2006
#define IDC_IP 2007
#define IDC_HELPBTN 2008
#define IDC_CANVAS 2009
#define IDC_NOTE 2010
#define IDC_LIST 2011
#define IDC_TREE 2012
#define IDC_STATUS 2013
// Tool bar commands.
#define IDC_CMD_NEW 3001
#define IDC_CMD_OPEN 3002
#define IDC_CMD_FLAG 3003
