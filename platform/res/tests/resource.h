//{{NO_DEPENDENCIES}}
// Ids of the test script, as a resource editor writes them.
#define IDR_MAINFRAME 128
#define IDR_TRAY 129
#define IDD_LOGIN 102
#define IDC_USER 1000
#define IDC_PASSWORD 1001
#define IDC_REMEMBER 1002
#define IDC_LIST 1003
#define IDS_HELLO 192
#define IDS_CHINESE 193
#define IDS_QUOTES 194
#define IDS_EMPTY 195
#define ID_FILE_OPEN 32771
#define ID_FILE_EXIT (ID_FILE_OPEN + 1)
#define IDB_CHECK_OFF 110

#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE 130
#endif
#endif
