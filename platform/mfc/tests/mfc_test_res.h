// Ids of the test dialogs (shared by the resource script and the tests).
#define IDD_STARTUP 102
#define IDD_CONFIG 292
#define IDD_EXCHANGE 300
#define IDD_MISSING 301
#define IDC_PROGRESS 1001
#define IDC_NAME 1010
#define IDC_NUMBER 1011
#define IDC_COUNT 1012
#define IDC_ENABLED 1013
#define IDC_ADDRESS 1014
#define IDC_RADIO_A 1015
#define IDC_RADIO_B 1016
#define IDC_RADIO_C 1017
#define IDC_LABEL 1018
#define IDC_LEVEL 1019
