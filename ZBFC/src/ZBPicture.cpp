/*
 * Holds one GDI+ image, read from a file, a block of memory or a resource, and draws it into a
 * device context. An object is filled once: each Load refuses when image_ is already set.
 * Resources other than bitmaps pass through the memory overload.
 */
#include "ZBFC/ZBPicture.h"

#include "platform/gdi/gdiplus.h"
#include "platform/res/winres.h"

ZBPicture::~ZBPicture() { delete image_; }

HINSTANCE ZBPicture::LibraryModule() { return kdx::res::ModuleHandle(L"ZBFC.dll"); }

BOOL ZBPicture::Load(const wchar_t* path) {
    if (image_ || !path) return FALSE;
    image_ = Gdiplus::Image::FromFile(path);
    return TRUE;
}

BOOL ZBPicture::Load(unsigned char* bytes, int size) {
    if (image_ || !bytes || size <= 0) return FALSE;
    // The stream gets its own copy of the bytes, so the caller may free its buffer after the call.
    IStream* stream = SHCreateMemStream(bytes, static_cast<UINT>(size));
    if (!stream) return FALSE;
    // The image keeps its decoded pixels, so the stream need not outlive it.
    image_ = Gdiplus::Image::FromStream(stream);
    stream->Release();
    return TRUE;
}

BOOL ZBPicture::Load(UINT id, const wchar_t* type, HINSTANCE module) {
    if (image_) return FALSE;
    // Bitmap resources lack the file header that a decoder expects, so they cannot take the byte
    // route below. This branch does not use module.
    if (type == RT_BITMAP) {
        image_ = Gdiplus::Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(id));
        return TRUE;
    }
    if (!module) module = LibraryModule();
    if (!module) return FALSE;  // a null handle would search the program instead
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!res) return FALSE;
    HGLOBAL data = LoadResource(module, res);
    const DWORD size = SizeofResource(module, res);
    auto* bytes = static_cast<unsigned char*>(LockResource(data));
    if (!bytes || size == 0) return FALSE;
    return Load(bytes, static_cast<int>(size));
}

int ZBPicture::GetWidth() const { return image_ ? static_cast<int>(image_->GetWidth()) : 0; }
int ZBPicture::GetHeight() const { return image_ ? static_cast<int>(image_->GetHeight()) : 0; }

// Without an image or surface nothing is drawn. If either size is 0 the image appears in its own
// size, so an empty rectangle given to the next overload does not hide it.
void ZBPicture::Draw(HDC dc, int x, int y, int width, int height) const {
    if (!image_ || !image_->Surface()) return;
    Gdiplus::Graphics g(dc);
    if (width == 0 || height == 0)
        g.DrawImage(image_, x, y);
    else
        g.DrawImage(image_, x, y, width, height);
}

void ZBPicture::Draw(HDC dc, ZBRect rect) const { Draw(dc, rect.left, rect.top, rect.Width(), rect.Height()); }

void ZBPicture::Draw(HDC dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const {
    if (!image_ || !image_->Surface()) return;
    // Both source sizes must be 0 to select the whole image; a single 0 is passed on unchanged.
    if (sw == 0 && sh == 0) {
        sw = GetWidth();
        sh = GetHeight();
    }
    Gdiplus::Graphics g(dc);
    g.DrawImage(image_, Gdiplus::Rect(dx, dy, dw, dh), sx, sy, sw, sh, Gdiplus::UnitPixel);
}
