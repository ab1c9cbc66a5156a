// Full repaint of a 1920 x 1080 top-level window through the window manager:
// its client area a grid of 40 rows x 50 columns of text cells (a list
// control's full repaint) under 100 child windows, every window invalidated
// and painted by UpdateWindow. Beside it a bare Cairo fill of a surface of
// the same size, the floor of any repaint. Frames per second are the items
// per second. Run on one core: taskset -c 0 ui_paint_bench. The last line,
// "ratio repaint <fps / 60> goal 1.0", takes the frame rate from the median
// thread CPU time of a frame, so that other work on a shared machine does
// not count against it.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/BenchFigures.h"
#include "platform/ui/winuser.h"

namespace {
using kdx_bench::Median;
using kdx_bench::ThreadCpuSeconds;

constexpr int kWidth = 1920, kHeight = 1080, kRows = 40, kCols = 50, kChildren = 100;

std::vector<double> g_repaintCpu, g_fillCpu;

std::vector<std::wstring>& Cells() {
    static std::vector<std::wstring> cells = [] {
        static const wchar_t* kWords[] = {L"正门", L"Door", L"在线", L"Card", L"离线", L"Alarm", L"考勤", L"Lobby"};
        std::vector<std::wstring> t;
        for (int i = 0; i < kRows * kCols; ++i) t.push_back(std::wstring(kWords[i % 8]) + std::to_wstring(i % 97));
        return t;
    }();
    return cells;
}

HFONT Font() {
    static HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, 0, 0,
                                 VARIABLE_PITCH | FF_SWISS, L"微软雅黑");
    return f;
}

LRESULT CALLBACK GridProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    static HBRUSH odd = CreateSolidBrush(RGB(237, 243, 254));
    const int cw = kWidth / kCols, ch = kHeight / kRows;
    const auto& cells = Cells();
    for (int r = 0; r < kRows; ++r) {
        if (r % 2) {
            const RECT row{0, r * ch, kWidth, (r + 1) * ch};
            FillRect(dc, &row, odd);
        }
        for (int c = 0; c < kCols; ++c) {
            RECT cell{c * cw + 2, r * ch, (c + 1) * cw - 2, (r + 1) * ch};
            const auto& t = cells[static_cast<size_t>(r * kCols + c)];
            DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cell,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(h, &ps);
    return 0;
}

LRESULT CALLBACK ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    static HBRUSH face = CreateSolidBrush(RGB(222, 230, 240));
    FillRect(dc, &rc, face);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, L"Station 门口机", -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    EndPaint(h, &ps);
    return 0;
}

void Register(LPCWSTR name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

void BM_WindowRepaint(benchmark::State& state) {
    Register(L"BenchGrid", GridProc);
    Register(L"BenchChild", ChildProc);
    HWND top = CreateWindowExW(0, L"BenchGrid", L"bench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight, nullptr,
                               nullptr, nullptr, nullptr);
    // 100 children in a 10 x 10 pattern, with a frame each.
    for (int i = 0; i < kChildren; ++i)
        CreateWindowExW(0, L"BenchChild", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 20 + (i % 10) * 188,
                        20 + (i / 10) * 104, 150, 60, top, nullptr, nullptr, nullptr);
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        g_repaintCpu.push_back(ThreadCpuSeconds() - t0);
    }
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(top);
}
BENCHMARK(BM_WindowRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCairoFill(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    double shade = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        cairo_set_source_rgb(cr, shade, 0.5, 0.5);
        cairo_paint(cr);
        cairo_surface_flush(s);
        g_fillCpu.push_back(ThreadCpuSeconds() - t0);
        shade = shade > 0.9 ? 0 : shade + 0.01;
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_BareCairoFill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double frame = Median(g_repaintCpu), fill = Median(g_fillCpu);
    std::printf("repaint: %.2f ms CPU a frame (%.1f fps); bare Cairo fill %.3f ms (%.0f fps)\n", frame * 1e3,
                frame > 0 ? 1 / frame : 0.0, fill * 1e3, fill > 0 ? 1 / fill : 0.0);
    if (frame <= 0 || fill <= 0) {
        std::fprintf(stderr, "no frame was painted: no ratio\n");
        return 1;
    }
    std::printf("ratio repaint %.3f goal 1.0\n", 1 / frame / 60);
    return 0;
}
