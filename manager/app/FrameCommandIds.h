#pragma once
// Menu and tool bar commands the main frame answers itself (menu resource
// 128 and the frame's tool bar). The re-login (32857) and the about box
// (32951) are in FrameMessages.h / ManagerResource.h.
#include "platform/base/wintypes.h"

inline constexpr UINT kCmdLocalPreview = 32789;
inline constexpr UINT kCmdDeviceTree = 32806;
inline constexpr UINT kCmdLogManage = 32812;
inline constexpr UINT kCmdUserManage = 32820;
inline constexpr UINT kCmdDeviceConfig = 32823;
inline constexpr UINT kCmdPlayerBars = 32853;
inline constexpr UINT kCmdConfigExport = 33089;
inline constexpr UINT kCmdLockTime = 33091;
inline constexpr UINT kCmdPreviewPage = 33095;
inline constexpr UINT kCmdAutoStart = 33100;
inline constexpr UINT kCmdAlarmLinkage = 33106;
// The layout (32828 .. 33028) and language (32948 .. 33023) commands.
inline constexpr UINT kCmdFirstFrame = 32789;
inline constexpr UINT kCmdLastFrame = 33106;
