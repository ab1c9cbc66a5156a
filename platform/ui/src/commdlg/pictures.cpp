/*
 * Draws a folder and a page side by side with GDI on one 32 x 16 strip, then cuts the strip into
 * the two pictures of a new image list.
 */
#include "platform/ui/src/commdlg/pictures.h"

#include <initializer_list>

namespace kdx::ui::fd {

HIMAGELIST MakePictures() {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 32;
    // The negative height makes the rows run from the top down. The width holds two cells: x 0 to
    // 15 becomes picture 0, the folder, and x 16 to 31 picture 1, the file.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    const RECT all{0, 0, 32, 16};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(120, 90, 20));
    HBRUSH yellow = CreateSolidBrush(RGB(240, 200, 80)), white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, outline), oldBrush = SelectObject(dc, yellow);
    // A folder: a tab above a body.
    Rectangle(dc, 1, 3, 7, 6);
    Rectangle(dc, 1, 5, 15, 14);
    // A page with its corner turned.
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(90, 90, 90));
    SelectObject(dc, grey);
    SelectObject(dc, white);
    const POINT page[] = {{19, 1}, {27, 1}, {30, 4}, {30, 15}, {19, 15}};
    Polygon(dc, page, 5);
    MoveToEx(dc, 27, 1, nullptr);
    LineTo(dc, 27, 4);
    LineTo(dc, 30, 4);
    // A pen or brush can't be deleted while selected, and the strip must leave the DC before the
    // image list reads it, so the old objects go back first.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(outline), static_cast<HGDIOBJ>(grey), static_cast<HGDIOBJ>(yellow),
                      static_cast<HGDIOBJ>(white)})
        DeleteObject(o);
    // Pixels still in the key colour become the transparent part of each picture.
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    DeleteObject(strip);
    return list;
}

}  // namespace kdx::ui::fd
