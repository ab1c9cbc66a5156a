#pragma once
// The command ids of menu 178 (LiveMenus.rc): the device tree's context
// menu, a player's context menu with its stream and window-count sub-menus,
// and the personnel list's context menu. Plain defines: the resource script
// includes this header as the code does.

// The device tree's context menu (pop-up 4).
#define ID_TREE_SORT_BY_ADDRESS 32993
#define ID_TREE_SORT_BY_NAME 32994
#define ID_TREE_DEVICE_CONFIG 32884
#define ID_TREE_REFRESH_CHANNELS 33015
#define ID_TREE_SEVERAL_DOORS 33116
// Pop-up 6.
#define ID_TREE_NVR_CONFIG 33049

// A player's context menu (pop-up 7) and the player bar's stream menu (pop-up 10).
#define ID_LIVE_STREAM_MAIN 33067
#define ID_LIVE_STREAM_SUB 33068
#define ID_LIVE_STREAM_THIRD 33069
#define ID_LIVE_STOP 32907
#define ID_LIVE_RESUME 33025
#define ID_LIVE_SNAPSHOT 32916
#define ID_LIVE_CANCEL_ZOOM 33040
#define ID_LIVE_AUDIO 32910
#define ID_LIVE_TALK 32912
#define ID_LIVE_RECORD 32914
#define ID_LIVE_ALARM_OUT_ON 32997
#define ID_LIVE_ALARM_OUT_OFF 32998
#define ID_LIVE_STOP_ALL 32909
#define ID_LIVE_RESUME_ALL 33037
#define ID_LIVE_WINDOWS_1 32919
#define ID_LIVE_WINDOWS_4 32921
#define ID_LIVE_WINDOWS_6 32923
#define ID_LIVE_WINDOWS_8 32925
#define ID_LIVE_WINDOWS_9 32927
#define ID_LIVE_WINDOWS_16 32929
#define ID_LIVE_WINDOWS_20 32930
#define ID_LIVE_WINDOWS_25 32932
#define ID_LIVE_WINDOWS_36 32933
#define ID_LIVE_WINDOWS_72 33027
#define ID_LIVE_PLAYER_BARS 32934
#define ID_LIVE_KEEP_ASPECT 32935
#define ID_LIVE_FULL_SCREEN 32939

// The personnel list's context menu (pop-up 9).
#define ID_PERSON_MODIFY 33056
#define ID_PERSON_DELETE 33061
#define ID_PERSON_EXPORT 33057
#define ID_PERSON_SYNC 33059
