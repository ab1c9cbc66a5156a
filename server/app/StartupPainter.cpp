/*
 * Paints one frame of the start-up window into a memory bitmap, from background to status text to
 * bar, and then copies it to the caller's DC. Nothing is kept between calls, so each call creates
 * and frees its own GDI objects.
 */
#include "server/app/StartupPainter.h"

#include <algorithm>

namespace {
void Fill(HDC dc, const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}
}  // namespace

void PaintStartupWindow(HDC hdc, int width, int height, const std::wstring& status, int progress) {
    if (width <= 0 || height <= 0) return;
    progress = std::clamp(progress, 0, 100);
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);

    Fill(mem, RECT{0, 0, width, height}, kStartupBackground);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    // 11 point at the screen's 96 dots per inch.
    HFONT font = CreateFontW(-(11 * 96 + 36) / 72, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, L"MS Shell Dlg 2");
    HGDIOBJ oldFont = SelectObject(mem, font);
    TextOutW(mem, 10, height / 4, status.c_str(), static_cast<int>(status.size()));
    SelectObject(mem, oldFont);
    DeleteObject(font);

    RECT bar{10, height / 4 + 30, width - 20, height / 4 + 42};
    Fill(mem, bar, kStartupBarBackground);
    bar.right = (width - 30) * progress / 100;
    // Small values can end left of the bar's start: at width 430, 2 percent gives 8, below 10, and
    // no fill is drawn; 50 percent gives 200.
    if (bar.right > bar.left) Fill(mem, bar, kStartupBarFill);

    BitBlt(hdc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap properly while a DC holds it, so the old one goes back first.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}
