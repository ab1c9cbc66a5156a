/*
 * Holds a GDI pen, brush or font as a single handle in handle_. The constructors go through the
 * matching Create method and drop its result, so a null handle_ is what shows that creation
 * failed.
 */
#include "ZBFC/ZBGDIObject.h"

BOOL ZBGDIObject::DeleteObject() {
    if (!handle_) return TRUE;
    const BOOL ok = ::DeleteObject(handle_);
    // Cleared even when the call above fails, so a second DeleteObject returns TRUE without
    // reaching GDI.
    handle_ = nullptr;
    return ok;
}

ZBPen::ZBPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }

BOOL ZBPen::CreatePen(int style, int width, COLORREF color) {
    handle_ = ::CreatePen(style, width, color);
    return handle_ != nullptr;
}

ZBBrush::ZBBrush(COLORREF color) { CreateSolidBrush(color); }

BOOL ZBBrush::CreateSolidBrush(COLORREF color) {
    handle_ = ::CreateSolidBrush(color);
    return handle_ != nullptr;
}

ZBFont::ZBFont(int height, int width, int weight, const wchar_t* face, DWORD underline, int escapement, int orientation,
               DWORD italic, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
               DWORD pitchAndFamily) {
    CreateFontW(height, width, weight, face, underline, escapement, orientation, italic, strikeOut, charSet,
                outPrecision, clipPrecision, quality, pitchAndFamily);
}

BOOL ZBFont::CreateFontW(int height, int width, int weight, const wchar_t* face, DWORD underline, int escapement,
                         int orientation, DWORD italic, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                         DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily) {
    // The argument order differs from this method's own: GDI wants escapement and orientation
    // before weight, and the face last. The integer types convert silently, so a swapped pair
    // would still compile.
    handle_ = ::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                            outPrecision, clipPrecision, quality, pitchAndFamily, face);
    return handle_ != nullptr;
}
