// A widget gallery on the window manager: text in Latin and Chinese script,
// shapes, an alpha-blended PNG, a region-shaped child that changes colour when
// clicked, and a text line with a caret that takes typing. Runs on the sdl
// display when there is a screen; with --snapshot FILE it paints headless,
// writes the window as PNG and ends.
//
// Sections: text line / round button / main window / start-up
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/gdiplus.h"
#include "platform/ui/sdl_display.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser.h"
#include "tools/gallery/gallery_layout.h"

namespace {

// Asks the kernel for the running program's path and cuts it at the last slash, so
// "/opt/kdx/gallery" gives "/opt/kdx". readlink writes no terminating null, which is why the
// string is built from the returned length. When the call fails the result is empty.
std::string ProgramDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.find_last_of('/'));
}

// ---- text line ------------------------------------------------------------------------------
std::wstring lineText;
// The x that the last paint returned for the end of the text. It starts at the left margin so that
// a caret created before the first paint has a position.
int caretX = gallery::kTextLeft;

// Typing only edits lineText and invalidates the window. The following WM_PAINT draws the text,
// learns where it ends and moves the caret there, so caret and text stay in step.
LRESULT CALLBACK LineProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        caretX = gallery::DrawLine(dc, lineText);
        EndPaint(h, &ps);
        SetCaretPos(caretX, 5);
        return 0;
    }
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS:
        // The caret is shared by the whole message queue, so it exists only while this window has
        // the focus. With its top at 5 and a height of kEditClientH less 10, it leaves 5 pixels of
        // that height below it.
        CreateCaret(h, nullptr, 2, gallery::kEditClientH - 10);
        SetCaretPos(caretX, 5);
        ShowCaret(h);
        return 0;
    case WM_KILLFOCUS: DestroyCaret(); return 0;
    case WM_CHAR:
        // Backspace arrives as character 8. The empty check matters because pop_back on an empty
        // string is undefined.
        if (w == 8) {
            if (!lineText.empty()) lineText.pop_back();
        } else if (w >= 32) {
            if (lineText.size() < 200) lineText += static_cast<wchar_t>(w);
        } else {
            // Other control characters, such as Enter (13) or Tab (9), change nothing and so cause
            // no repaint.
            return 0;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- round button ------------------------------------------------------------------------------
bool roundOn = false;

// Paints a plain rectangle; the round outline comes from the window region that main sets. A click
// flips roundOn, and the repaint picks the colour from it.
LRESULT CALLBACK RoundProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(roundOn ? RGB(240, 140, 0) : RGB(30, 90, 200));
        FillRect(dc, &rc, b);
        DeleteObject(b);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, L"Round 圆", -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        roundOn = !roundOn;
        // No erase is needed, since the paint fills the whole client area.
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- main window ---------------------------------------------------------------------------------
std::unique_ptr<Gdiplus::Image> badge;

void PaintMain(HWND h, HDC dc) {
    // A negative height asks for the character height, without the internal leading that a
    // positive cell height would include.
    HFONT latin = CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
    HFONT chinese = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"微软雅黑");
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, latin);
    // The last argument is the exact character count, here 44 and 17 for the Chinese line; it must
    // change along with the text.
    TextOutW(dc, 20, 14, L"The quick brown fox jumps over the lazy dog.", 44);
    SelectObject(dc, chinese);
    SetTextColor(dc, RGB(160, 0, 0));
    TextOutW(dc, 20, 44, L"门禁对讲系统：访客呼叫、远程开锁。", 17);
    // The fonts must be out of the device context before they are deleted.
    SelectObject(dc, old);
    DeleteObject(latin);
    DeleteObject(chinese);

    // Shapes.
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(60, 170, 90)), yellow = CreateSolidBrush(RGB(240, 210, 60));
    old = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, green);
    Rectangle(dc, 20, 90, 110, 160);
    SelectObject(dc, yellow);
    Ellipse(dc, 130, 90, 230, 160);
    RoundRect(dc, 250, 90, 350, 160, 20, 20);
    const POINT tri[] = {{420, 90}, {470, 160}, {370, 160}};
    SelectObject(dc, green);
    Polygon(dc, tri, 3);
    MoveToEx(dc, 20, 180, nullptr);
    LineTo(dc, 470, 180);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
    DeleteObject(green);
    DeleteObject(yellow);

    // The PNG over stripes shows its alpha.
    for (int i = 0; i < 8; ++i) {
        // Stripes are 12 wide and 24 apart, so the last one (i = 7) spans x 188 to 200, and the
        // window background shows in the gaps.
        const RECT stripe{20 + i * 24, 200, 32 + i * 24, 330};
        FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(i % 2 ? GRAY_BRUSH : BLACK_BRUSH)));
    }
    // Without a loaded image only the stripes appear.
    if (badge) {
        Gdiplus::Graphics g(dc);
        g.DrawImage(badge.get(), 40, 215, 96, 96);
        g.DrawImage(badge.get(), 130, 240, 64, 64);
    }
    (void)h;
}

LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        PaintMain(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    // Puts WM_QUIT in the queue, which ends main's message loop with exit code 0.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

// A null background leaves erasing to the window procedure, which suits the two child classes
// because their paints cover the client area.
void Register(LPCWSTR name, WNDPROC proc, HBRUSH background, LPCWSTR cursor) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, cursor);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

}  // namespace

// ---- start-up -------------------------------------------------------------------------------------
int main(int argc, char** argv) {
    std::string snapshot;
    // A flag given last, without a value, is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
    // A snapshot path short-circuits this, so the sdl display is not installed in that mode.
    const bool shown = snapshot.empty() && kdx::ui::InstallSdlDisplay();

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput gsi;
    // GDI+ must be running before the first Image is made.
    Gdiplus::GdiplusStartup(&token, &gsi, nullptr);
    const std::wstring badgePath = kdx::Utf8ToWide(ProgramDir() + "/gallery/badge.png");
    badge = std::make_unique<Gdiplus::Image>(badgePath.c_str());
    // A width of 0 means the picture did not load; dropping it lets PaintMain skip it.
    if (badge->GetWidth() == 0) badge.reset();

    Register(L"KdxGallery", MainProc, GetSysColorBrush(COLOR_WINDOW), IDC_ARROW);
    Register(L"KdxGalleryLine", LineProc, nullptr, IDC_IBEAM);
    Register(L"KdxGalleryRound", RoundProc, nullptr, IDC_HAND);
    HWND main = CreateWindowExW(0, L"KdxGallery", L"KDX gallery — 画廊", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                gallery::kWindowX, gallery::kWindowY, gallery::kWindowW, gallery::kWindowH, nullptr,
                                nullptr, nullptr, nullptr);
    HWND line = CreateWindowExW(0, L"KdxGalleryLine", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, gallery::kEditX,
                                gallery::kEditY, gallery::kEditW, gallery::kEditH, main, nullptr, nullptr, nullptr);
    HWND round = CreateWindowExW(0, L"KdxGalleryRound", L"", WS_CHILD | WS_VISIBLE, 480, 190, 140, 140, main, nullptr,
                                 nullptr, nullptr);
    // The system owns the region after this call, so it must not be deleted here.
    SetWindowRgn(round, CreateEllipticRgn(0, 0, 140, 140), FALSE);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    SetFocus(line);
    // Snapshot mode runs no message loop, so outstanding paints have to be done before the picture
    // is written.
    kdx::ui::PaintPending();

    int code = 0;
    if (!snapshot.empty()) {
        code = kdx::ui::WriteWindowPng(main, snapshot) ? 0 : 1;
        DestroyWindow(main);
    } else {
        std::printf("ready %s\n", shown ? "sdl" : "null");
        // Flushed so that a program reading through a pipe gets the line before the loop blocks.
        std::fflush(stdout);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        code = static_cast<int>(m.wParam);
    }
    // The image has to go before GDI+ shuts down; left to the global's destructor, it would be
    // freed after main returns.
    badge.reset();
    Gdiplus::GdiplusShutdown(token);
    kdx::ui::ShutdownSdlDisplay();
    return code;
}
