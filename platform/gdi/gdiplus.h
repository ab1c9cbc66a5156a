/*
 * Gives callers a GDI+ style API whose pictures live in Cairo image surfaces. An Image or Bitmap
 * holds its pixels and a Status; a constructor cannot return an error, so callers ask
 * GetLastStatus after building one. A Graphics is made on an HDC or an Image, and its draw and
 * fill calls take images, pens and brushes by pointer and answer with a Status. Colours travel as
 * 0xAARRGGBB words in Color, which converts to and from GDI's alpha-free COLORREF. The small value
 * types are complete here, while image and graphics work is mostly only declared.
 */
#pragma once
// The GDI+ subset the programs use: start-up, images from files, memory
// streams and resources, graphics on a DC or an image, image drawing (natural
// size, scaled, from a source rectangle), solid brushes, pens, rectangles and
// ellipses. Pictures are decoded by our own readers (PNG, JPEG, BMP, ICO).
//
// Sections: memory streams / basic types / start-up / brushes and pens /
// images / graphics
#include "platform/gdi/wingdi.h"

// Repeats Cairo's own typedef, which C++ allows, so that users of this header need not include
// cairo.h.
typedef struct _cairo_surface cairo_surface_t;

using HRESULT = LONG;
#ifndef S_OK
// The guard tests S_OK alone, so a header that defines it earlier must bring the other three codes
// too. The failure codes have the top bit set, which makes them negative in a 32-bit LONG.
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif

// ---- memory streams ---------------------------------------------------------------------
// A reference-counted byte stream in the shape of COM's IStream, as far as
// images read it.
struct IStream {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Read(void* out, ULONG size, ULONG* read) = 0;
    // origin: 0 = from the start, 1 = from the current position, 2 = from the end.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) = 0;
    // Not in COM's IStream, where the length comes from Stat.
    virtual ULONGLONG Size() const = 0;

protected:
    // Protected, so that holders of an IStream pointer cannot delete it and have to go through
    // Release, which respects the other references.
    virtual ~IStream() = default;
};

// A stream over its own copy of the bytes (count 1; Release frees it).
IStream* SHCreateMemStream(const BYTE* data, UINT size);

namespace Gdiplus {

// ---- basic types --------------------------------------------------------------------------
using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Premultiplied: the colour channels are already scaled by alpha, as in Cairo's ARGB32 surfaces.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// The values are GDI+'s own, hence the jump from 13 to 18; keep the numbers when adding one of
// those between.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4 };

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7
};

class Color {
public:
    // An unscoped enum over ARGB, so that a name converts to the word the constructor below takes.
    // Green is the half-bright 0x80, not 0xFF, and Transparent is white with alpha 0.
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Blue = 0xFF0000FF,
        Transparent = 0x00FFFFFF
    };
    // The default is opaque black, not transparent.
    Color() : argb_(Black) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    // Alpha comes first here; with three arguments the first is red and alpha is 255.
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    // A COLORREF is an integer as well and would be taken as ARGB: RGB(255, 0, 0) is 0x000000FF,
    // which reads here as blue with alpha 0. Use SetFromCOLORREF for those.
    Color(ARGB argb) : argb_(argb) {}  // implicit, as callers write Color(Color::White)
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    // The cast to BYTE drops the bits above the channel: 0xFF008000 >> 8 is 0x00FF0080, of which
    // GetG keeps 0x80.
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }
    ARGB GetValue() const { return argb_; }
    void SetValue(ARGB argb) { argb_ = argb; }
    // A COLORREF carries no alpha, so the result is opaque.
    void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
    // Alpha is lost: half-transparent red comes back as plain red.
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        // The casts come before the shifts because a BYTE would be promoted to int, where 255 <<
        // 24 does not fit. MakeARGB(255, 0, 128, 0) gives 0xFF008000.
        return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
    }

private:
    ARGB argb_;
};

struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

class ImageAttributes;  // accepted as null only

// ---- start-up ---------------------------------------------------------------------------------
struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// ---- brushes and pens ---------------------------------------------------------------------------
class Brush {
public:
    // Virtual, so that a SolidBrush can be deleted through a Brush pointer.
    virtual ~Brush() = default;
    Status GetLastStatus() const { return Ok; }
    // Lets drawing code ask a brush for its colour without knowing its class; a brush of several
    // colours would not fit this interface.
    virtual Color GetPaintColor() const = 0;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& c) : color_(c) {}
    Status GetColor(Color* c) const {
        // A null pointer is refused before the write.
        if (!c) return InvalidParameter;
        *c = color_;
        return Ok;
    }
    Status SetColor(const Color& c) {
        color_ = c;
        return Ok;
    }
    Color GetPaintColor() const override { return color_; }

private:
    Color color_;
};

class Pen {
public:
    // The width is kept as given, zero and negative values included; nothing here checks it.
    explicit Pen(const Color& c, REAL width = 1.0f) : color_(c), width_(width) {}
    Status GetLastStatus() const { return Ok; }
    Color GetColor() const { return color_; }
    REAL GetWidth() const { return width_; }
    Status SetColor(const Color& c) {
        color_ = c;
        return Ok;
    }
    Status SetWidth(REAL w) {
        width_ = w;
        return Ok;
    }

private:
    Color color_;
    REAL width_;
};

// ---- images ------------------------------------------------------------------------------------
class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    // surface_ is a raw pointer, so a member-wise copy would leave two objects holding one
    // surface. Clone is the way to copy.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth();
    UINT GetHeight();
    PixelFormat GetPixelFormat();
    Status GetLastStatus() const { return status_; }
    virtual Image* Clone();

    // The decoded pixels (ARGB32, premultiplied); null for a failed image.
    cairo_surface_t* Surface() const { return surface_; }

protected:
    // Leaves surface_ null while status_ says Ok, so a derived constructor that starts here has to
    // set the surface or a failure itself.
    Image() = default;
    void Adopt(cairo_surface_t* surface, Status failure);
    cairo_surface_t* surface_ = nullptr;
    Status status_ = Ok;
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    Bitmap(HBITMAP bitmap, HPALETTE palette);

    // Hides Image::FromFile, so that Bitmap::FromFile gives a Bitmap pointer without a cast.
    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // A BITMAP resource of `module` (null: the program).
    static Bitmap* FromResource(HINSTANCE module, const WCHAR* name);
    static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);
    // A new GDI bitmap of the picture over `background` (its alpha kept when
    // the background is transparent).
    Status GetHBITMAP(const Color& background, HBITMAP* out);
    // The return type stays Image*, so a caller who wants a Bitmap has to cast the result.
    Image* Clone() override;

private:
    Bitmap() = default;
};

// ---- graphics ------------------------------------------------------------------------------------
class Graphics {
public:
    explicit Graphics(HDC hdc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // The caller owns the object and deletes it. The pointer is not null even when the target is
    // unusable; GetLastStatus is what to check.
    static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, const Rect& dest);
    // Pass all four numbers as REAL or all four as INT: a mix such as (0, 0, 10.5f, 10) matches
    // neither overload better and does not compile.
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const RectF& dest);
    // sx, sy, sw and sh choose the part of the image to draw into dest. ImageAttributes is an
    // incomplete type, so callers have no object of it to pass.
    Status DrawImage(Image* image, const Rect& dest, INT sx, INT sy, INT sw, INT sh, Unit unit,
                     const ImageAttributes* attributes = nullptr, void* callback = nullptr,
                     void* callbackData = nullptr);
    Status DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                     const ImageAttributes* attributes = nullptr, void* callback = nullptr,
                     void* callbackData = nullptr);
    Status DrawImage(Image* image, INT x, INT y, INT sx, INT sy, INT sw, INT sh, Unit unit);

    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, const Rect& rect);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, const Rect& rect);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status Clear(const Color& color);

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    Status GetLastStatus() const { return status_; }

    // Public, so that helpers in the implementation can name the type, yet left undefined here to
    // keep its contents out of callers' sight.
    struct Target;  // opaque

private:
    // Has no default value, unlike the members below, so each constructor must set it before
    // anything reads it.
    Target* target_;
    SmoothingMode smoothing_ = SmoothingModeDefault;
    InterpolationMode interpolation_ = InterpolationModeDefault;
    Status status_ = Ok;
};

}  // namespace Gdiplus
