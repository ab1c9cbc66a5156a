/*
 * Declares a subset of the Win32 drawing interface, so that code written for Windows compiles
 * against this implementation. Callers get a DC, create pens, brushes, fonts or bitmaps, select
 * them into it, draw, then select the old objects back before deleting their own. The DC carries
 * the state that the drawing calls share: selected objects, colours, background mode, text
 * alignment, origin and clip. Structure layouts and constant values are part of the contract,
 * because callers fill them in directly, combine them as flags and read some of them straight from
 * files.
 */
#pragma once
// The GDI drawing interface (and the few drawing calls of the user interface
// layer that paint: DrawTextW, FillRect, FrameRect, icons, system colours),
// with Windows' names, values and semantics as the system's code relies on
// them. Implemented over Cairo and Pango in libkdx_platform_gdi.
//
// Sections: structures / constants / objects and DCs / bitmaps and blits /
// shapes / text / regions and clipping / icons, cursors and images /
// system colours
#include "platform/base/wintypes.h"
#include "platform/res/winres.h"

// ---- structures ------------------------------------------------------------
constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    // The sign chooses the meaning: 17 asks for a cell 17 pixels high, -12 for characters 12
    // pixels high in a cell that is usually taller.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    // Pitch sits in the low bits and family in the high four, so VARIABLE_PITCH | FF_SWISS is
    // stored as 0x22.
    BYTE lfPitchAndFamily;
    // The terminating NUL needs one of the 32 places, which leaves 31 characters for the name.
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

// tmAscent and tmDescent add up to tmHeight. Internal leading is already part of that height,
// while external leading is extra space a caller may add between lines.
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

struct LOGPEN {
    UINT lopnStyle;
    // A POINT only by Windows' definition: x holds the width and y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Has a meaning only for hatched and pattern brushes; the solid and null styles ignore it.
    ULONG_PTR lbHatch;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance in bytes from one row to the next. It includes padding, so step through rows
    // with this and not with width times pixel size.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

#pragma pack(push, 2)
// Matches the header at the start of a .bmp file byte for byte. Without the 2-byte packing the
// compiler would put two bytes of padding after bfType, and every later field would be read from
// the wrong place.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
// 2 + 4 + 2 + 2 + 4 bytes; with natural alignment it would be 16.
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // In Windows' DIB format a positive height means the rows are stored bottom-up and a negative
    // one top-down, so take the absolute value before using it as a size.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB images, in which case the size follows from the row length and the
    // height.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Also guards the width of LONG: mapped to a plain 64-bit long, as on 64-bit Linux, it would make
// the header larger than 40 bytes.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Blue comes first in memory, whereas a COLORREF keeps red in its lowest byte, so the two cannot
// be copied into each other without swapping.
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// The colour table continues past the single declared entry, so sizeof does not cover a palette.
// An image with 256 colours needs 40 + 256 * 4 = 1064 bytes.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Begins with a BITMAP, so the leading bytes read the same whether a caller asks GetObjectW for
// the short or the long structure.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source: 255 leaves it as it is and 128 shows it at about half strength.
    // With AC_SRC_ALPHA it is applied on top of each pixel's own alpha.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    // As in Windows, GetIconInfo hands out new bitmaps here, and the caller must delete both.
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

// ---- constants --------------------------------------------------------------
// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10;

// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
              HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10,
              ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
              SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;

// Pens and brushes.
constexpr int PS_SOLID = 0, PS_NULL = 5, PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL;

// Background modes, text alignment.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// These are not all independent bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
// contains TA_BOTTOM (8). Mask out the whole group and compare, since testing align & TA_RIGHT is
// also true for centred text. The zero values cannot be tested with & at all.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8,
               TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
// A real colour has a zero top byte, so this value cannot be mistaken for one.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Fonts.
constexpr int FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600,
              FW_BOLD = 700, FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, GB2312_CHARSET = 134;
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0,
               ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5;
// One pitch and one family are combined with | into a single byte. FF_MODERN contains the bits of
// FF_ROMAN and FF_SWISS, so compare the whole family part.
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
               FF_SWISS = 0x20, FF_MODERN = 0x30;

// Device capabilities.
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88, LOGPIXELSY = 90;

// Raster operations of the block transfers.
constexpr DWORD SRCCOPY = 0x00CC0020, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr BYTE AC_SRC_OVER = 0x00, AC_SRC_ALPHA = 0x01;

// Bitmaps.
constexpr DWORD BI_RGB = 0;
// The colour table holds RGBQUAD values, not indices into a palette.
constexpr UINT DIB_RGB_COLORS = 0;

// Regions.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// The region calls that return an int answer with one of these. NULLREGION is a success with an
// empty result, so compare with RGN_ERROR to detect failure.
constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x00000000, DT_LEFT = 0x00000000, DT_CENTER = 0x00000001, DT_RIGHT = 0x00000002,
               DT_VCENTER = 0x00000004, DT_BOTTOM = 0x00000008, DT_WORDBREAK = 0x00000010, DT_SINGLELINE = 0x00000020,
               DT_EXPANDTABS = 0x00000040, DT_TABSTOP = 0x00000080, DT_NOCLIP = 0x00000100,
               DT_EXTERNALLEADING = 0x00000200, DT_CALCRECT = 0x00000400, DT_NOPREFIX = 0x00000800,
               DT_INTERNAL = 0x00001000, DT_EDITCONTROL = 0x00002000, DT_PATH_ELLIPSIS = 0x00004000,
               DT_END_ELLIPSIS = 0x00008000, DT_MODIFYSTRING = 0x00010000, DT_RTLREADING = 0x00020000,
               DT_WORD_ELLIPSIS = 0x00040000, DT_NOFULLWIDTHCHARBREAK = 0x00080000, DT_HIDEPREFIX = 0x00100000,
               DT_PREFIXONLY = 0x00200000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x0001, BDR_SUNKENOUTER = 0x0002, BDR_RAISEDINNER = 0x0004, BDR_SUNKENINNER = 0x0008,
               EDGE_RAISED = 0x0005, EDGE_SUNKEN = 0x000A, EDGE_ETCHED = 0x0006, EDGE_BUMP = 0x0009;
// BF_RECT is the four sides together: 1 + 2 + 4 + 8 = 15.
constexpr UINT BF_LEFT = 0x0001, BF_TOP = 0x0002, BF_RIGHT = 0x0004, BF_BOTTOM = 0x0008, BF_RECT = 0x000F,
               BF_MIDDLE = 0x0800, BF_ADJUST = 0x2000;

// DrawStateW.
constexpr UINT DST_TEXT = 0x0001, DST_PREFIXTEXT = 0x0002, DST_ICON = 0x0003, DSS_NORMAL = 0x0000,
               DSS_DISABLED = 0x0020;
using DRAWSTATEPROC = BOOL (*)(HDC hdc, LPARAM data, WPARAM wdata, int cx, int cy);

// DrawIconEx flags.
constexpr UINT DI_MASK = 0x0001, DI_IMAGE = 0x0002, DI_NORMAL = 0x0003, DI_COMPAT = 0x0004, DI_DEFAULTSIZE = 0x0008;

// LoadImageW.
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
// LR_LOADFROMFILE makes the name a file path instead of a resource. An LR_SHARED image belongs to
// the system, and the caller must not destroy it.
constexpr UINT LR_DEFAULTCOLOR = 0x0000, LR_LOADFROMFILE = 0x0010, LR_DEFAULTSIZE = 0x0040,
               LR_CREATEDIBSECTION = 0x2000, LR_SHARED = 0x8000;

// Cursors and icons of the system.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
// The same number as IDC_ARROW. Only the function it is passed to, LoadIconW or LoadCursorW,
// decides which of the two is meant.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// System colours.
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
              COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
              COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
              COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
              COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
              COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29,
              COLOR_MENUBAR = 30;

// ---- objects and DCs --------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Returns the object of the same kind that was selected before. Keep it and select it back before
// deleting the new one.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int which);
DWORD GetObjectType(HGDIOBJ obj);
// The size tells which structure the caller wants filled, so it must match the buffer behind out.
int GetObjectW(HGDIOBJ obj, int size, LPVOID out);
int SaveDC(HDC hdc);
// Takes the number returned by SaveDC, or a negative one counted back from the latest save: -1
// undoes the last SaveDC.
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
// Where logical (0, 0) lands in the DC (the mapping mode is always MM_TEXT):
// drawing, IntersectClipRect/ExcludeClipRect, GetClipBox, GetPixel and blit
// sources are in logical coordinates, SelectClipRgn in the DC's own. Saved
// and restored with the DC's state.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

// This and the setters below return the previous value, which lets a caller put the DC back as it
// was.
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);

// ---- bitmaps and blits --------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// On success, bits receives the address of the pixels, which belong to the bitmap and go away with
// it. DIB rows are padded to 4 bytes: three 24-bit pixels take 9 bytes and occupy 12.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop);
// With AC_SRC_ALPHA the source colours must already be multiplied by their alpha, or translucent
// pixels come out too bright.
BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, BLENDFUNCTION blend);
int StretchDIBits(HDC hdc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// Answers CLR_INVALID for a point outside the clip, so check for that before taking the result as
// a colour.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF GetNearestColor(HDC hdc, COLORREF color);

// ---- shapes ----------------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// Draws from the current position up to, but not including, the end point, which then becomes the
// current position. Chained calls therefore do not draw a joint twice.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
// Outlines with the selected pen and fills with the selected brush. The right and bottom edges are
// exclusive; select NULL_BRUSH to get the outline alone.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);

// ---- text ------------------------------------------------------------------------------
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
// The height is the font's tmHeight, whatever the text, and the width is the sum of the character
// widths without kerning.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// ETO_OPAQUE fills `rc` with the background colour, ETO_CLIPPED clips to it;
// character spacing (`dx`) is not applied.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx);
// A count of -1 means the text ends at its NUL. Returns the text's height, but with DT_VCENTER the
// offset from the top of rc to the text's bottom: 18 for a 16-pixel line in a 20-pixel box.
// DT_CALCRECT draws nothing and resizes rc instead, even beyond the given width when a word cannot
// be broken.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format);
// Text or an icon in a state: DSS_DISABLED embosses (highlight offset by one
// pixel under the shadow colour). Only DST_TEXT, DST_PREFIXTEXT and DST_ICON.
BOOL DrawStateW(HDC hdc, HBRUSH fore, DRAWSTATEPROC func, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy,
                UINT flags);
// BF_ADJUST shrinks rc to the area inside the edge, so the caller can go on to paint the contents.
BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags);

// ---- regions and clipping -------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
// dst must be an existing region, whose old contents are replaced. It may also be one of the
// sources, as in CombineRgn(clip, clip, hole, RGN_DIFF), which cuts the hole out of clip in place.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
// Replaces the clip, and a null region removes it, whereas IntersectClipRect and ExcludeClipRect
// can only make it smaller. To undo those, wrap them in SaveDC and RestoreDC.
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT box);

// ---- icons, cursors and images ----------------------------------------------------------
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
BOOL DestroyIcon(HICON icon);
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
BOOL DestroyCursor(HCURSOR cursor);
// The type decides what the returned handle is, and so whether DeleteObject, DestroyIcon or
// DestroyCursor releases it.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);

// ---- system colours ----------------------------------------------------------------------
DWORD GetSysColor(int index);
// The brush belongs to the system, so callers must not delete it.
HBRUSH GetSysColorBrush(int index);
