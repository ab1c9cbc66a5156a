#pragma once
// Thin holders of GDI objects. A holder does not delete its object when it
// is destroyed: DeleteObject does that. Copies hold the same handle.
#include "platform/gdi/wingdi.h"

class ZBGDIObject {
public:
    ZBGDIObject() : handle_(nullptr) {}
    explicit ZBGDIObject(void* handle) : handle_(handle) {}
    ZBGDIObject(const ZBGDIObject&) = default;
    ZBGDIObject& operator=(const ZBGDIObject&) = default;
    virtual ~ZBGDIObject() { handle_ = nullptr; }

    // Deletes the object and forgets it; 1 also when there was none.
    BOOL DeleteObject();
    HGDIOBJ GetHandle() const { return handle_; }
    void SetHandle(HGDIOBJ h) { handle_ = h; }

protected:
    HGDIOBJ handle_;
};

class ZBPen : public ZBGDIObject {
public:
    ZBPen() {}
    explicit ZBPen(void* handle) : ZBGDIObject(handle) {}
    ZBPen(int style, int width, COLORREF color);
    ~ZBPen() override {}
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return static_cast<HPEN>(handle_); }
};

class ZBBrush : public ZBGDIObject {
public:
    ZBBrush() {}
    explicit ZBBrush(COLORREF color);
    explicit ZBBrush(void* handle) : ZBGDIObject(handle) {}
    ~ZBBrush() override {}
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return static_cast<HBRUSH>(handle_); }
};

class ZBFont : public ZBGDIObject {
public:
    // What the library passes for the arguments it does not vary.
    static constexpr DWORD kOutPrecision = OUT_TT_PRECIS;
    static constexpr DWORD kPitchAndFamily = VARIABLE_PITCH | FF_SWISS;

    ZBFont() {}
    explicit ZBFont(void* handle) : ZBGDIObject(handle) {}
    ZBFont(int height, int width, int weight, const wchar_t* face, DWORD underline = 0, int escapement = 0,
           int orientation = 0, DWORD italic = 0, DWORD strikeOut = 0, DWORD charSet = 0,
           DWORD outPrecision = kOutPrecision, DWORD clipPrecision = 0, DWORD quality = 0,
           DWORD pitchAndFamily = kPitchAndFamily);
    ~ZBFont() override {}
    BOOL CreateFontW(int height, int width, int weight, const wchar_t* face, DWORD underline = 0, int escapement = 0,
                     int orientation = 0, DWORD italic = 0, DWORD strikeOut = 0, DWORD charSet = 0,
                     DWORD outPrecision = kOutPrecision, DWORD clipPrecision = 0, DWORD quality = 0,
                     DWORD pitchAndFamily = kPitchAndFamily);
    operator HFONT() const { return static_cast<HFONT>(handle_); }
};
