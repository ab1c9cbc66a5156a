/*
 * Sets up and tears down what windows share across one process: the module handle, DPI scale, text
 * metric, fonts, brushes, GDI+ and the tooltip singleton. Most of it is static, so InitInstance
 * has to run before it is read and ExitInstance after its last use. Between the two, Exec pumps
 * messages until the quit message arrives.
 */
#include "ZBFC/ZBApp.h"

#include <cwchar>

#include "ZBFC/ZBToolTip.h"
#include "ZBFC/src/console_log.h"
#include "platform/base/paths.h"
#include "platform/gdi/gdiplus.h"

HINSTANCE ZBApp::m_hInstance = nullptr;
double ZBApp::_dpiScale = 1.0;
TEXTMETRICW ZBApp::m_textMetric = {};
ZBFont* ZBApp::m_pDlgFont = nullptr;
ZBFont* ZBApp::m_pMsDefultFont = nullptr;
ZBFont* ZBApp::m_pCaptionFont = nullptr;
HBRUSH ZBApp::m_dlg_static_brush = nullptr;
HBRUSH ZBApp::m_dlg_edit_brush = nullptr;
HBRUSH ZBApp::m_dlg_edit_readonly_brush = nullptr;
HBRUSH ZBApp::m_dlg_brush = nullptr;
HBRUSH ZBApp::m_dlg_edit_normal_brush = nullptr;

namespace {
ULONG_PTR g_gdiplusToken = 0;

ZBFont* MakeFont(int height, int width, int weight, const wchar_t* face) {
    return new ZBFont(height, width, weight, face);
}

// Takes the pointer by reference and nulls it, so a second ExitInstance finds nothing to free.
void DeleteFont(ZBFont*& font) {
    if (!font) return;
    font->DeleteObject();
    delete font;
    font = nullptr;
}

void DeleteBrush(HBRUSH& brush) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
}
}  // namespace

// The metric is static, so constructing a ZBApp resets it: SetGlobalTextMetric reaches the caption
// font only between construction and InitInstance.
ZBApp::ZBApp() : previous_(nullptr), commandLine_(nullptr), showCommand_(0), mainWindow_(nullptr) {
    m_textMetric.tmHeight = 17;
    m_textMetric.tmDescent = 4;
    m_textMetric.tmWeight = 400;
}

ZBApp::~ZBApp() {}

// Adds 0.25 for each 24 dpi above 96: 144 x 144 gives 1.5. Below 96 it stays at 1.0, where 72
// would come to 0.75.
double ZBApp::ComputeDpiScale(int dpiX, int dpiY) {
    const int average = (dpiX + dpiY) / 2;
    const double scale = 1.0 + ((average - 96) / 24.0) * 0.25;
    return scale < 1.0 ? 1.0 : scale;
}

BOOL ZBApp::InitInstance(HINSTANCE instance, HINSTANCE previous, wchar_t*, int showCommand) {
    m_hInstance = instance;
    previous_ = previous;
    showCommand_ = showCommand;

    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);

    HDC screen = GetDC(nullptr);
    _dpiScale = ComputeDpiScale(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);

    m_pDlgFont = MakeFont(16, 0, FW_NORMAL, L"MS Shell Dlg 2");
    // Zeroed first, so a failed query hands MakeFont zeros and an empty face name, not stray
    // memory.
    LOGFONTW icon{};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0);
    m_pMsDefultFont = MakeFont(icon.lfHeight, icon.lfWidth, icon.lfWeight, icon.lfFaceName);
    // From the metric as it stands now: a later SetGlobalTextMetric does not
    // rebuild the caption font.
    m_pCaptionFont = MakeFont(m_textMetric.tmHeight, 0, m_textMetric.tmWeight, L"微软雅黑");

    m_dlg_static_brush = CreateSolidBrush(0xF0F0F0);
    m_dlg_edit_brush = CreateSolidBrush(0xFFFFFF);
    m_dlg_edit_readonly_brush = CreateSolidBrush(0xF0F0F0);

    ZBToolTip::getInstance();
    return TRUE;
}

BOOL ZBApp::ExitInstance() {
    DeleteBrush(m_dlg_edit_readonly_brush);
    DeleteBrush(m_dlg_edit_brush);
    DeleteBrush(m_dlg_static_brush);
    DeleteFont(m_pDlgFont);
    DeleteFont(m_pCaptionFont);
    DeleteFont(m_pMsDefultFont);
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    ZBToolTip::releaseInstance();
    return TRUE;
}

BOOL ZBApp::SetGlobalTextMetric(TEXTMETRICW* tm) {
    if (tm) m_textMetric = *tm;
    return TRUE;
}

TEXTMETRICW* ZBApp::GetGlobleTextMetric() { return &m_textMetric; }

int ZBApp::Exec() {
    MSG msg{};
    // Stops at 0 (WM_QUIT) and also at -1, the error result, which a plain truth test would take
    // for a message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_NCACTIVATE) ZBConsoleLog.Print("lparam:%d\n", static_cast<int>(msg.lParam));
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

ZBString ZBApp::GetAppPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    ZBString text(path);
    // The cut keeps the backslash, so a file name can be appended as is: in C:\app\x.exe the last
    // one is at index 6, which gives the 7 characters C:\app\.
    const int slash = text.RFind(L'\\');
    return slash < 0 ? ZBString() : text.Left(slash + 1);
}
