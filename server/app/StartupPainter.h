#pragma once
// The start-up window's picture: the status line and the progress bar on a
// dark background, drawn off-screen and copied in one go.
#include <string>

#include "platform/gdi/wingdi.h"

inline constexpr COLORREF kStartupBackground = 0x414141;
inline constexpr COLORREF kStartupBarBackground = 0x161616;
inline constexpr COLORREF kStartupBarFill = 0xD2780D;

// progress 0..100 (clamped).
void PaintStartupWindow(HDC hdc, int width, int height, const std::wstring& status, int progress);
