/*
 * Backs flicker-free painting with an off-screen DC and manages GDI+ images held as owning raw
 * pointers.
 */
#include "manager/shell/MemDC2.h"

#include <memory>

CMemDC2::CMemDC2(CDC* target, int width, int height) {
    CreateCompatibleDC(target);
    // Made from target, not from this DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would have no colours.
    bitmap_.CreateCompatibleBitmap(target, width, height);
    previous_ = SelectObject(&bitmap_);
}

CMemDC2::~CMemDC2() {
    if (previous_) SelectObject(previous_);
    bitmap_.DeleteObject();
    DeleteDC();
}

int LoadImageSlot(ImageSlot& slot, const wchar_t* path) {
    if (slot || !path) return 0;
    std::unique_ptr<Gdiplus::Image> loaded(Gdiplus::Image::FromFile(path));
    if (!loaded || loaded->GetLastStatus() != Gdiplus::Ok) return 0;
    // The clone belongs to the slot and is released by FreeImageSlot; the loaded original goes
    // with its unique_ptr.
    slot = loaded->Clone();
    return slot ? 1 : 0;
}

void FreeImageSlot(ImageSlot& slot) {
    delete slot;
    slot = nullptr;
}

void DrawImageSlot(ImageSlot slot, HDC dc, int x, int y, int width, int height, int srcWidth, int srcHeight) {
    if (!slot) return;
    if (srcWidth == 0 && srcHeight == 0) {
        srcWidth = static_cast<int>(slot->GetWidth());
        srcHeight = static_cast<int>(slot->GetHeight());
    }
    Gdiplus::Graphics g(dc);
    g.DrawImage(slot, Gdiplus::Rect(x, y, width, height), 0, 0, srcWidth, srcHeight, Gdiplus::UnitPixel);
}
