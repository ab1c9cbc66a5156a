/*
 * Draws a shadow around or beside an owner window, using a separate layered popup. Create makes
 * the window, attaches the object, loads the pictures and places the window over the owner; the
 * resulting WM_SIZE reaches WindowProc, which calls Repaint. Repaint cuts the window down to the
 * visible border, composes the pictures in a 32-bit bitmap and hands that to the system. The owner
 * is expected to call OnMove as it moves or resizes; a new size leads to Repaint again, a mere
 * move keeps the picture.
 */
#include "ZBFC/ZBWindowShadow.h"

#include "ZBFC/ZBApp.h"
#include "ZBFC/src/control_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr int kHalo = 10;  // the halo's ring around the owner
constexpr int kDrop = 5;   // the drop shadow's offset
constexpr int kSlots = 16;
// Picture slots and the library images they hold (0 = empty).
constexpr UINT kImages[kSlots] = {113, 112, 115, 114, 118, 116, 119, 117, 0, 0, 120, 121, 0, 0, 0, 122};
// Indexes into both kImages and pictures_, so the order there must match: kTopLeft is slot 0 with
// image 113, kCorner is slot 15 with image 122. Slots 8, 9 and 12 to 14 stay empty.
enum {
    kTopLeft = 0,
    kBottomLeft = 1,
    kTopRight = 2,
    kBottomRight = 3,
    kLeftEdge = 4,
    kTopEdge = 5,
    kRightEdge = 6,
    kBottomEdge = 7,
    kRightStrip = 10,
    kBottomStrip = 11,
    kCorner = 15,
};

// The dialog procedure of the template form: it only attaches the object.
INT_PTR CALLBACK TemplateProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG || !lParam) return FALSE;
    // CreateDialogParamW in Create passes the object here. This runs before that call returns, so
    // OnInitDialog sees halo_ and strip_ as they were before Create sets them.
    auto* shadow = reinterpret_cast<ZBWindowShadow*>(lParam);
    shadow->SetHwnd(hwnd);
    shadow->OnInitDialog();
    return FALSE;
}
}  // namespace

ZBWindowShadow::ZBWindowShadow() : halo_(1), strip_(0), pictures_(nullptr) {}

// The base destructor unlinks the object before destroying the window, so WM_NCDESTROY no longer
// reaches WindowProc and the pictures must be freed here.
ZBWindowShadow::~ZBWindowShadow() { FreePictures(); }

void ZBWindowShadow::FreePictures() {
    delete[] pictures_;
    // The null makes repeated calls harmless and tells Repaint that there is nothing to draw.
    pictures_ = nullptr;
}

int ZBWindowShadow::OnInitDialog() { return 0; }

LRESULT ZBWindowShadow::OnPaint() {
    zbfc::EmptyPaint(window_);
    return 1;
}

LRESULT ZBWindowShadow::OnEraseBkgnd() { return 1; }

int ZBWindowShadow::Create(UINT templateId, ZBWindow* owner, int halo, int strip) {
    return Create(templateId, owner ? owner->GetHwnd() : nullptr, halo, strip);
}

int ZBWindowShadow::Create(UINT templateId, HWND owner, int halo, int strip) {
    HWND hwnd = nullptr;
    // Without a template the system's dialog class serves as a bare popup; no WM_INITDIALOG is
    // sent on this path, so OnInitDialog does not run.
    if (templateId == 0)
        hwnd = CreateWindowExW(0, L"#32770", L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               owner, nullptr, ZBApp::m_hInstance, this);
    else
        hwnd = CreateDialogParamW(ZBApp::m_hInstance, MAKEINTRESOURCEW(templateId), owner, &TemplateProc,
                                  reinterpret_cast<LPARAM>(this));
    if (!hwnd) return 0;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU)) | WS_POPUP);
    // Both must be set before the window is sized below, because Repaint reads them.
    halo_ = halo;
    strip_ = strip;
    // Layered (a new window gets the bit), and never activated: showing the
    // shadow must not take the activation from its owner.
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) ^ WS_EX_LAYERED) | WS_EX_NOACTIVATE);
    Attach(this, hwnd, reinterpret_cast<WNDPROC>(&WindowShadowProc));

    FreePictures();
    // Loaded before the move below: its WM_SIZE paints at once, and without pictures Repaint stops
    // after setting the region.
    pictures_ = new ZBPicture[kSlots];
    for (int i = 0; i < kSlots; ++i)
        if (kImages[i]) pictures_[i].Load(kImages[i], L"PNG", nullptr);

    // An owner of 800 x 600 at (100, 100) gives a window of 820 x 620 at (90, 90).
    RECT rc{};
    if (owner && ::GetWindowRect(owner, &rc))
        ::MoveWindow(hwnd, rc.left - kHalo, rc.top - kHalo, rc.right - rc.left + 2 * kHalo,
                     rc.bottom - rc.top + 2 * kHalo, TRUE);
    return 1;
}

void ZBWindowShadow::OnMove(ZBRect& ownerRect) {
    if (!window_) return;
    // For an owner of 800 x 600 at (100, 100), the halo takes 820 x 620 at (90, 90), the drop
    // shadow 800 x 600 at (105, 105). SWP_NOACTIVATE leaves the activation where it is.
    if (halo_)
        ::SetWindowPos(window_, HWND_TOP, ownerRect.left - kHalo, ownerRect.top - kHalo, ownerRect.Width() + 2 * kHalo,
                       ownerRect.Height() + 2 * kHalo, SWP_NOACTIVATE);
    else
        ::SetWindowPos(window_, HWND_TOP, ownerRect.left + kDrop, ownerRect.top + kDrop, ownerRect.Width(),
                       ownerRect.Height(), SWP_NOACTIVATE);
}

LRESULT CALLBACK ZBWindowShadow::WindowShadowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<ZBWindowShadow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    WNDPROC replaced = object ? object->replacedProc_ : nullptr;
    // Returns 1 where WndProc returns 0: for WM_NCHITTEST the 1 must reach the system as HTCLIENT.
    if (object && object->WindowProc(message, wParam, lParam) == 1) return 1;
    if (message == WM_INITDIALOG && lParam) {
        auto* created = reinterpret_cast<ZBWindowShadow*>(lParam);
        created->window_ = hwnd;
        created->OnInitDialog();
    }
    if (replaced) return CallWindowProcW(replaced, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ZBWindowShadow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: Repaint(); return 0;
    case WM_SETFOCUS:
    case WM_NCHITTEST: return 1;  // HTCLIENT
    case WM_LBUTTONDOWN:
    // For a popup GetParent gives the owner, so a click on the shadow counts as the owner's.
    case WM_LBUTTONUP: ::SendMessageW(GetParent(window_), message, wParam, lParam); return 1;
    // The pictures go with the window even if the object lives on; 0 lets the default processing
    // finish.
    case WM_NCDESTROY: FreePictures(); return 0;
    default: return 0;
    }
}

void ZBWindowShadow::Repaint() {
    RECT wr{};
    if (!::GetWindowRect(window_, &wr)) return;
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    if (W <= 0 || H <= 0) return;
    HRGN ring = CreateRectRgn(0, 0, W, H);
    // The inner area lies within the outer one, so XOR leaves only the border. A halo of 820 x 620
    // loses (10, 10) to (810, 610), exactly the owner's area; a drop shadow of 800 x 600 keeps 5
    // pixels at the right and bottom. strip_ picks the cut while halo_ picks pictures and
    // placement, so the two must agree.
    HRGN inner =
        strip_ == 0 ? CreateRectRgn(kHalo, kHalo, W - kHalo, H - kHalo) : CreateRectRgn(0, 0, W - kDrop, H - kDrop);
    CombineRgn(ring, ring, inner, RGN_XOR);
    DeleteObject(inner);
    SetWindowRgn(window_, ring, TRUE);  // the region is the window's now

    if (!pictures_) return;
    HDC screen = ::GetDC(window_);
    HDC mem = CreateCompatibleDC(screen);
    // A zeroed 32-bit picture: what no image covers stays transparent.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    // A negative height makes the rows run from the top down, matching the y coordinates below.
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    const ZBPicture* p = pictures_;
    auto draw = [&](const ZBPicture& pic, int x, int y, int cx, int cy) {
        if (pic.GetWidth() <= 0 || pic.GetHeight() <= 0) return;
        pic.Draw(mem, x, y, cx, cy);
    };
    if (halo_) {
        draw(p[kTopLeft], 0, 0, 0, 0);
        draw(p[kBottomLeft], 0, H - p[kBottomLeft].GetHeight(), 0, 0);
        draw(p[kTopRight], W - p[kTopRight].GetWidth(), 0, 0, 0);
        draw(p[kBottomRight], W - p[kBottomRight].GetWidth(), H - p[kBottomRight].GetHeight(), 0, 0);
        // The top left corner's width is the margin for all four edges, so the corners need to be
        // squares of one size to join without gaps. With c = 20 and W = 820 the top edge starts at
        // 20 and is 780 wide; if the corners meet, no edge is drawn.
        const int c = p[kTopLeft].GetWidth();
        if (W - 2 * c > 0) {
            draw(p[kTopEdge], c, 0, W - 2 * c, p[kTopEdge].GetHeight());
            draw(p[kBottomEdge], c, H - p[kBottomEdge].GetHeight(), W - 2 * c, p[kBottomEdge].GetHeight());
        }
        if (H - 2 * c > 0) {
            draw(p[kLeftEdge], 0, c, p[kLeftEdge].GetWidth(), H - 2 * c);
            draw(p[kRightEdge], W - p[kRightEdge].GetWidth(), c, p[kRightEdge].GetWidth(), H - 2 * c);
        }
    } else {
        const ZBPicture& corner = p[kCorner];
        const int w = corner.GetWidth(), h = corner.GetHeight();
        // Three quarters of the corner lie inside: with w = 40 and W = 800, x is 770 and the last
        // 10 pixels are cut. With W = 20, x is -10, so sx = 10 and the remaining 30 columns are
        // drawn from 0.
        int x = W - 3 * w / 4, y = H - 3 * h / 4;
        // A negative coordinate cuts the picture's left or top part.
        const int sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
        if (w > sx && h > sy) corner.Draw(mem, x + sx, y + sy, w - sx, h - sy, sx, sy, w - sx, h - sy);
        const ZBPicture& bottom = p[kBottomStrip];
        // The strip runs under the corner's start: with W = 800 and w = 40 it is 781 wide, while
        // the corner begins at 770.
        if (W - w / 2 + 1 > 0) draw(bottom, 0, H - 3 * bottom.GetHeight() / 4, W - w / 2 + 1, bottom.GetHeight());
        const ZBPicture& right = p[kRightStrip];
        if (H - h / 2 + 1 > 0) draw(right, W - 3 * right.GetWidth() / 4, 0, right.GetWidth(), H - h / 2 + 1);
    }
    // The window is at its place and size already: no position is passed, so
    // the copy does not move the window (and size it again).
    POINT origin{0, 0};
    // The constant 127 roughly halves each pixel's own alpha: 200 becomes about 100.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 127, AC_SRC_ALPHA};
    UpdateLayeredWindow(window_, screen, nullptr, nullptr, mem, &origin, 0, &blend, ULW_ALPHA);
    // The bitmap must leave the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ::ReleaseDC(window_, screen);
}
