#pragma once
// The sdl display: top-level windows shown as borderless SDL2 windows (our
// own frame is drawn into them), with mouse, keyboard, text input, cursors
// and the desktop's clipboard. SDL runs on a thread of its own; windows stay
// on their threads and never wait for it except to read the clipboard.
namespace kdx::ui {

// Installs the sdl display before the first window; false (and the null
// display stays) when there is no display to open or KDX_DISPLAY=null.
bool InstallSdlDisplay();
// Closes SDL's windows and ends its thread (call before leaving main).
void ShutdownSdlDisplay();

}  // namespace kdx::ui
