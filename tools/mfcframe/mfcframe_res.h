// Ids of the frame program's resources (shared by the script and the code).
#define IDR_MAINFRAME 128
#define IDB_TOOLBAR 300
#define IDD_SETTINGS 200
#define IDC_SITE_NAME 1001
#define IDC_APPLY 1002
#define IDC_ONLINE 1003
#define IDC_SITE_LABEL 1004
#define ID_ALARM_ACK 40010
#define ID_DOOR_OPEN 40011
#define ID_VIEW_DEVICES 40012
#define ID_VIEW_ALARMS 40013
#define ID_INDICATOR_ALARMS 40020
#define ID_INDICATOR_ONLINE 40021
