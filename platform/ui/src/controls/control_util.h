#pragma once
// What the standard controls share: their per-window state in the class's
// extra bytes, notifications to the parent, fonts, colours asked of the
// parent, double-buffered painting and the classic drawing details.
#include <memory>

#include "platform/ui/winuser_controls.h"

namespace kdx::ui::ctl {

// ---- state ----------------------------------------------------------------------------
// The controls keep one state object at extra byte 0 (GWLP_USERDATA stays the
// program's); it is made on WM_NCCREATE and freed on WM_NCDESTROY.
constexpr int kStateExtra = static_cast<int>(sizeof(void*));

template <class T>
T* StateOf(HWND h) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(h, 0));
}
template <class T>
T* MakeState(HWND h) {
    auto* s = new T;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    return s;
}
template <class T>
void FreeState(HWND h) {
    delete StateOf<T>(h);
    SetWindowLongPtrW(h, 0, 0);
}

// ---- parent ---------------------------------------------------------------------------------
// WM_COMMAND (id, code) to the parent, sent.
void Notify(HWND control, WORD code);
// The brush the parent chooses with `ctlColorMsg` (its colours set in dc);
// the default colours when it answers nothing. *transparent is set when the
// parent answers the null brush.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMsg, bool* transparent);

// The messages every drawn control answers alike: WM_SETFONT and
// WM_GETFONT (into *font), WM_SETTEXT (repaint), WM_ERASEBKGND (painting
// covers everything). True when handled, with the answer in *out.
bool CommonMessage(HWND h, UINT m, WPARAM w, LPARAM l, HFONT* font, LRESULT* out);

// ---- fonts ------------------------------------------------------------------------------------
// The font for drawing: the one set by WM_SETFONT, else the GUI font.
HFONT FontOr(HFONT set);
HFONT DefaultGuiFont();

// ---- painting ----------------------------------------------------------------------------------
// Paints the whole client area through a memory bitmap that starts as a
// copy of what is on screen (so transparent controls show their parent).
class BufferedPaint {
public:
    explicit BufferedPaint(HWND h);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;
    HDC dc() const { return mem_ ? mem_ : paint_; }
    const RECT& client() const { return client_; }

private:
    HWND h_;
    PAINTSTRUCT ps_{};
    HDC paint_ = nullptr;
    HDC mem_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    RECT client_{};
};

// The dotted focus rectangle.
void DrawFocusRectangle(HDC dc, const RECT& r);
// Two-colour edges: top/left then bottom/right, one pixel.
void Edge(HDC dc, const RECT& r, int topLeft, int bottomRight);
void FillColor(HDC dc, const RECT& r, COLORREF c);
// A one-pixel pen and a brush of one colour selected into dc while the
// object lives, for small filled shapes (arrows, ticks, radio dots).
class SolidColorScope {
public:
    SolidColorScope(HDC dc, COLORREF c);
    ~SolidColorScope();
    SolidColorScope(const SolidColorScope&) = delete;
    SolidColorScope& operator=(const SolidColorScope&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_, oldBrush_;
};
// The classic 13 x 13 check box (sunken, window-coloured; grey when pressed
// or disabled) with its tick for BST_CHECKED and a grey one for
// BST_INDETERMINATE.
constexpr int kCheckBoxSize = 13;
void DrawCheckBox(HDC dc, const RECT& box, int check, bool grey, bool enabled);
// Text in the disabled look (embossed), or plain in the DC's text colour.
void DrawLabel(HDC dc, const wchar_t* text, RECT r, UINT format, bool enabled);

// An icon's or bitmap's size, and the picture drawn centred in `r`.
SIZE PictureSize(HANDLE image, bool icon);
void DrawPictureCentred(HDC dc, const RECT& r, HANDLE image, bool icon);

// A control's text (its window text).
std::wstring TextOf(HWND h);

}  // namespace kdx::ui::ctl
