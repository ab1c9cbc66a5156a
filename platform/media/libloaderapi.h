#pragma once
// LoadLibraryW/FreeLibrary for the one use the system makes of them: asking
// whether a multimedia library of the platform is present. The modules this
// layer stands in for ("d3d9.dll", "ddraw.dll", "dsound.dll", "winmm.dll",
// any case, with or without ".dll") load; "d3d9.dll" only while Direct3D 9 is
// not switched off (KDX_D3D9=0). Anything else fails with
// ERROR_MOD_NOT_FOUND.
#include "platform/base/wintypes.h"

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

HMODULE LoadLibraryW(LPCWSTR fileName);
BOOL FreeLibrary(HMODULE module);
