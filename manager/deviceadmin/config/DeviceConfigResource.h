#pragma once
// Dialog templates and control ids of the device log page, the alarm linkage
// page and the configuration export dialog (DeviceConfig.rc).

// Device log page.
#define IDD_DEVICE_LOG 409
#define IDC_DEVLOG_LIST 1058
#define IDC_DEVLOG_QUERY 1059
#define IDC_DEVLOG_EXPORT 1060
#define IDC_DEVLOG_START_DATE 1062
#define IDC_DEVLOG_END_DATE 1063
#define IDC_DEVLOG_START_TIME 1064
#define IDC_DEVLOG_END_TIME 1065
#define IDC_DEVLOG_DEVICE 1068
#define IDC_DEVLOG_TYPE 1071
#define IDC_DEVLOG_ROOM 1415

// Alarm linkage page.
#define IDD_ALARM_LINKAGE 477
#define IDC_ALARM_SOUND 1042
#define IDC_ALARM_RECORD 1043
#define IDC_ALARM_POPUP 1044
#define IDC_ALARM_BROWSE 1040
#define IDC_ALARM_FOLDER 1606
#define IDC_ALARM_DURATION 1607
#define IDC_ALARM_DURATION_LABEL 1191
#define IDC_ALARM_FOLDER_LABEL 1192

// Configuration export and import dialog.
#define IDD_CONFIG_EXPORT 237
#define IDC_CFG_PROGRESS 1128
#define IDC_CFG_TREE 1109
#define IDC_CFG_EXPORT 1060
#define IDC_CFG_IMPORT 1070
#define IDC_CFG_GROUP 1217

// Door choice dialog of the live view's door commands.
#define IDD_SELECT_DOOR 478
#define IDC_DOOR_ONE 1608
#define IDC_DOOR_TWO 1609
#define IDC_DOOR_HOLD_LABEL 1595
#define IDC_DOOR_HOLD 1605

// Hold-open time dialog (nothing opens it but its own test).
#define IDD_HOLD_TIME 475
#define IDC_HOLD_TIME_LABEL 1587
#define IDC_HOLD_TIME 1588

// Door-station property page.
#define IDD_IPCAM_PROPERTY 227
#define IDC_PROP_HOST_NAME 1025
#define IDC_PROP_ADDRESS 1074
#define IDC_PROP_NAME 1078
#define IDC_PROP_USER 1087
#define IDC_PROP_WEB_USER 1088
#define IDC_PROP_RTSP_PORT 1104
#define IDC_PROP_TRANSPORT 1118
#define IDC_PROP_PASSWORD 1120
#define IDC_PROP_PIN1 1121
#define IDC_PROP_PIN2 1124
#define IDC_PROP_WEB_PASSWORD 1125
#define IDC_PROP_HOST_IP 1153
#define IDC_PROP_HOST_DOMAIN 1154
#define IDC_PROP_FORWARD 1155
#define IDC_PROP_PIN1_LABEL 1156
#define IDC_PROP_PIN2_LABEL 1157
#define IDC_PROP_CAPTION 1171
#define IDC_PROP_TRANSPORT_LABEL 1174
#define IDC_PROP_DOOR_SECTION 1175
#define IDC_PROP_DOOR_TABS 1278
#define IDC_PROP_WEB_PORT_LABEL 1326
#define IDC_PROP_WEB_PORT 1327
#define IDC_PROP_WEB_MODE_LABEL 1616
#define IDC_PROP_WEB_MODE 1617
