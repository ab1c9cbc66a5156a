#pragma once
// The sdl display for programs that mostly run without a screen (the
// servers): its library, and SDL with the forty-odd libraries SDL needs, are
// loaded only when there is a display to open, instead of at every start.
// Results are those of InstallSdlDisplay and ShutdownSdlDisplay
// (platform/ui/sdl_display.h); the library stays loaded until the exit.
namespace kdx::ui {

// True when the environment asks for the sdl display: DISPLAY or
// WAYLAND_DISPLAY set and KDX_DISPLAY not "null".
bool SdlDisplayWanted();
// Loads libkdx_platform_ui_sdl.so from this library's folder when a display
// is wanted and installs it; false (the null display stays) otherwise, and
// when the library cannot be loaded.
//
// Call it before starting threads that allocate (the font read): SDL's start
// may fork, as libdbus does to start a session bus when none is known, and
// the child allocates before its exec. A lock another thread held at the
// fork stays held in the child for ever; glibc's malloc resets its own at a
// fork, the sanitizers' allocator does not, and the start then waits on that
// child with no end.
bool LoadSdlDisplay();
// ShutdownSdlDisplay of a display LoadSdlDisplay installed; nothing otherwise.
void ShutdownLoadedSdlDisplay();

}  // namespace kdx::ui
