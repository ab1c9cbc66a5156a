#pragma once
// The live view's verbs for the client's test hook (manager/app/
// TestCommands.h). Each drives the windows through the messages a click, a
// menu or the device tree would send and answers what the pane now shows:
//   live-show <id>          the tree's double click (WM_SHOW_DEVICE_LIVE)
//   live-state <id>         the device's view, stream, state, audio, talk, recording
//   live-select <position>  a click on the player at that grid position
//   live-layout <count>     the window-count menu command
//   live-stream <0|1|2>     the stream menu command for the selected player
//   live-button <name>      a click on the selected player's bar button
//                           (stop, snapshot, audio, talk, stream, door)
//   live-record             the record button's action of the selected player
//   live-menu               the selected player's context menu items
//   live-fullscreen         the full-screen menu command
//   live-dump <png>         the window holding the pane (frame or full screen) as PNG
//   live-where              the selected player's picture in that window
#include "platform/base/wintypes.h"

struct CVideoPaneList;

namespace liveview {

void RegisterLiveTestCommands(CVideoPaneList* panes, HWND frame);

}  // namespace liveview
