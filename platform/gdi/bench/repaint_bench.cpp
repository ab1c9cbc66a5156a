// Repaint cost of the drawing layer: a 1920 x 1080 surface holding a grid of
// 40 x 50 text cells, as a full list repaint draws it, beside a bare Cairo
// fill of the same surface. Run on one core: taskset -c 0 <this program>.
#include <benchmark/benchmark.h>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

#include <cairo.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRows = 40, kCols = 50;

struct Screen {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    HDC dc = kdx::gdi::CreateDCForSurface(surface, {0, 0}, nullptr);
    HFONT font =
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, OUT_TT_PRECIS, 0, 0, VARIABLE_PITCH | FF_SWISS, L"微软雅黑");
    HPEN grid = CreatePen(PS_SOLID, 1, 0xDEDEDE);
    HBRUSH odd = CreateSolidBrush(0xFEF3ED);
    ~Screen() {
        DeleteObject(odd);
        DeleteObject(grid);
        DeleteObject(font);
        DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
};

std::vector<std::wstring> CellTexts(int frame) {
    static const wchar_t* kWords[] = {L"正门", L"Door", L"在线", L"Card", L"离线", L"Alarm", L"考勤", L"Lobby"};
    std::vector<std::wstring> t;
    t.reserve(kRows * kCols);
    for (int i = 0; i < kRows * kCols; ++i)
        t.push_back(std::wstring(kWords[i % 8]) + std::to_wstring(i % 97) +
                    (frame ? L"/" + std::to_wstring(frame) : L""));
    return t;
}

// One full repaint: background, alternate rows, grid lines and every cell's
// text, centred, one line, word ellipsis, clipped to its cell.
void Repaint(HDC dc, const Screen& s, const std::vector<std::wstring>& texts) {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ oldFont = SelectObject(dc, s.font);
    HGDIOBJ oldPen = SelectObject(dc, s.grid);
    SetBkMode(dc, TRANSPARENT);
    const int cw = kWidth / kCols, ch = kHeight / kRows;
    for (int r = 0; r < kRows; ++r) {
        if (r % 2) {
            RECT row{0, r * ch, kWidth, (r + 1) * ch};
            FillRect(dc, &row, s.odd);
        }
        MoveToEx(dc, 0, (r + 1) * ch - 1, nullptr);
        LineTo(dc, kWidth, (r + 1) * ch - 1);
        for (int c = 0; c < kCols; ++c) {
            RECT cell{c * cw + 2, r * ch, (c + 1) * cw - 2, (r + 1) * ch};
            const std::wstring& t = texts[r * kCols + c];
            DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cell,
                      DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX);
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
}

void BM_CairoFill(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_surface_flush(s);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoFill)->Unit(benchmark::kMillisecond);

// Texts that repeat from frame to frame, as a list that repaints.
void BM_GridRepaint(benchmark::State& state) {
    Screen s;
    auto texts = CellTexts(0);
    for (auto _ : state) {
        Repaint(s.dc, s, texts);
        cairo_surface_flush(s.surface);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond);

// The same into a memory DC of the screen's size, copied with one BitBlt, as
// every control of the programs paints.
void BM_GridRepaintDoubleBuffered(benchmark::State& state) {
    Screen s;
    auto texts = CellTexts(0);
    HDC mem = CreateCompatibleDC(s.dc);
    HBITMAP bmp = CreateCompatibleBitmap(s.dc, kWidth, kHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (auto _ : state) {
        Repaint(mem, s, texts);
        BitBlt(s.dc, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
        cairo_surface_flush(s.surface);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRepaintDoubleBuffered)->Unit(benchmark::kMillisecond);

// Every frame new texts: each cell is shaped afresh (the worst case).
void BM_GridRepaintNewTexts(benchmark::State& state) {
    Screen s;
    int frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto texts = CellTexts(frame++);
        state.ResumeTiming();
        Repaint(s.dc, s, texts);
        cairo_surface_flush(s.surface);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRepaintNewTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
