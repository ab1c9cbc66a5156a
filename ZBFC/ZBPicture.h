#pragma once
// A GDI+ picture from a file, memory or a resource. A picture that failed to
// decode is kept: it measures 0 x 0 and draws nothing. Loading into a
// picture that already holds one answers 0 and keeps the old one.
//
// Resources are PNG images of the library module itself (type "PNG") unless
// a module is given; see docs/zbfc.md for the ids.
#include "ZBFC/ZBTypes.h"
#include "platform/gdi/wingdi.h"

namespace Gdiplus {
class Image;
}

class ZBPicture {
public:
    ZBPicture() : image_(nullptr) {}
    ZBPicture(const ZBPicture&) = default;  // both then hold the same image; destroy one
    ZBPicture& operator=(const ZBPicture&) = default;
    virtual ~ZBPicture();

    BOOL Load(const wchar_t* path);
    BOOL Load(unsigned char* bytes, int size);
    // type RT_BITMAP: a bitmap resource of the program (module unused);
    // otherwise resource (id, type) of module, or of the library when null.
    BOOL Load(UINT id, const wchar_t* type, HINSTANCE module);

    int GetWidth() const;
    int GetHeight() const;
    bool IsEmpty() const { return image_ == nullptr; }

    // Scaled to width x height, or at natural size when either is 0.
    void Draw(HDC dc, int x, int y, int width, int height) const;
    void Draw(HDC dc, ZBRect rect) const;
    // The source rectangle (pixels) into the destination; sw and sh both 0
    // take the whole picture.
    void Draw(HDC dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const;

    // The library module's handle (for its PNG resources).
    static HINSTANCE LibraryModule();

private:
    Gdiplus::Image* image_;
};
