#pragma once
// Drawing utilities of the client's own controls and panes: a memory DC for
// flicker-free painting (draw into it, copy it out with one BitBlt) and the
// GDI+ image slots (an owned image pointer, loaded once).
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/afxwin.h"

class CMemDC2 : public CDC {
public:
    // A DC and a bitmap of size, both compatible with target; the bitmap is
    // selected into the DC.
    CMemDC2(CDC* target, int width, int height);
    // Selects back the DC's first bitmap, then frees its own bitmap and the DC.
    ~CMemDC2() override;
    CMemDC2(const CMemDC2&) = delete;
    CMemDC2& operator=(const CMemDC2&) = delete;

private:
    CBitmap bitmap_;
    CBitmap* previous_ = nullptr;
};

using ImageSlot = Gdiplus::Image*;
// Loads path into an empty slot (a clone of the loaded image is kept); 0 and
// the slot unchanged when it holds an image already, or when the file does
// not load.
int LoadImageSlot(ImageSlot& slot, const wchar_t* path);
void FreeImageSlot(ImageSlot& slot);
// Draws the source part (from the top-left corner; the whole image when both
// source sizes are 0) scaled into the destination; nothing for an empty slot.
void DrawImageSlot(ImageSlot slot, HDC dc, int x, int y, int width, int height, int srcWidth, int srcHeight);
