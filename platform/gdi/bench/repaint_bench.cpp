// Repaint cost of the drawing layer: a 1920 x 1080 surface holding a grid of
// 40 x 50 text cells, as a full list repaint draws it (background, alternate
// rows, grid lines, every cell's text centred on one line with an ellipsis),
// beside the same picture drawn straight with Cairo and Pango as a program
// without the layer would (one Pango context, a layout made for each cell
// each frame), and a
// bare Cairo fill of the surface (the floor of any repaint). Each frame is
// timed by this thread's CPU time, so that other work on a shared machine
// does not count. Last lines, from the median frames:
//   ratio gdi_grid_repaint <ours / Cairo and Pango> goal 1.2
//   ratio gdi_grid_repaint_new_texts <ours / Cairo and Pango, every text new each frame> goal 1.2
// Run on one core: taskset -c 0 <this program>.
#include <benchmark/benchmark.h>

#include "tests/support/BenchFigures.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace {
using kdx_bench::Median;
using kdx_bench::ThreadCpuSeconds;

constexpr int kWidth = 1920, kHeight = 1080, kRows = 40, kCols = 50;

// Each benchmark's frames, in this thread's CPU seconds.
std::map<std::string, std::vector<double>> g_frames;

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
        const double t0 = ThreadCpuSeconds();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_surface_flush(s);
        g_frames["fill"].push_back(ThreadCpuSeconds() - t0);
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
        const double t0 = ThreadCpuSeconds();
        Repaint(s.dc, s, texts);
        cairo_surface_flush(s.surface);
        g_frames["ours"].push_back(ThreadCpuSeconds() - t0);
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
        const double t0 = ThreadCpuSeconds();
        Repaint(s.dc, s, texts);
        cairo_surface_flush(s.surface);
        g_frames["ours new"].push_back(ThreadCpuSeconds() - t0);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRepaintNewTexts)->Unit(benchmark::kMillisecond);

// The same picture straight with Cairo and Pango: one Pango context, a
// layout for each cell, centred, ellipsized and clipped.
void RepaintDirect(cairo_t* cr, PangoContext* pango, const PangoFontDescription* font,
                   const std::vector<std::string>& texts) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const int cw = kWidth / kCols, ch = kHeight / kRows;
    cairo_set_line_width(cr, 1);
    for (int r = 0; r < kRows; ++r) {
        if (r % 2) {
            cairo_set_source_rgb(cr, 0xED / 255.0, 0xF3 / 255.0, 0xFE / 255.0);
            cairo_rectangle(cr, 0, r * ch, kWidth, ch);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0xDE / 255.0, 0xDE / 255.0, 0xDE / 255.0);
        cairo_move_to(cr, 0, (r + 1) * ch - 0.5);
        cairo_line_to(cr, kWidth, (r + 1) * ch - 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int c = 0; c < kCols; ++c) {
            const int x = c * cw + 2, w = cw - 4, y = r * ch;
            PangoLayout* l = pango_layout_new(pango);
            pango_layout_set_font_description(l, font);
            const std::string& t = texts[static_cast<size_t>(r * kCols + c)];
            pango_layout_set_text(l, t.data(), static_cast<int>(t.size()));
            pango_layout_set_width(l, w * PANGO_SCALE);
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
            int lw = 0, lh = 0;
            pango_layout_get_pixel_size(l, &lw, &lh);
            cairo_save(cr);
            cairo_rectangle(cr, x, y, w, ch);
            cairo_clip(cr);
            cairo_move_to(cr, x, y + (ch - lh) / 2);
            pango_cairo_show_layout(cr, l);
            cairo_restore(cr);
            g_object_unref(l);
        }
    }
}

std::vector<std::string> Utf8(const std::vector<std::wstring>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(kdx::WideToUtf8(t));
    return out;
}

void DirectRepaints(benchmark::State& state, bool newTexts, const char* name) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    PangoContext* pango = pango_cairo_create_context(cr);
    PangoFontDescription* font = pango_font_description_from_string("sans-serif");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    int frame = newTexts ? 1 : 0;
    auto texts = Utf8(CellTexts(0));
    for (auto _ : state) {
        if (newTexts) {
            state.PauseTiming();
            texts = Utf8(CellTexts(frame++));
            state.ResumeTiming();
        }
        const double t0 = ThreadCpuSeconds();
        RepaintDirect(cr, pango, font, texts);
        cairo_surface_flush(s);
        g_frames[name].push_back(ThreadCpuSeconds() - t0);
    }
    pango_font_description_free(font);
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void BM_GridRepaintCairoPango(benchmark::State& state) { DirectRepaints(state, false, "direct"); }
BENCHMARK(BM_GridRepaintCairoPango)->Unit(benchmark::kMillisecond);

void BM_GridRepaintCairoPangoNewTexts(benchmark::State& state) { DirectRepaints(state, true, "direct new"); }
BENCHMARK(BM_GridRepaintCairoPangoNewTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = Median(g_frames["ours"]), oursNew = Median(g_frames["ours new"]);
    const double direct = Median(g_frames["direct"]), directNew = Median(g_frames["direct new"]);
    std::printf(
        "grid repaint, ms CPU a frame: ours %.2f (new texts %.2f), Cairo and Pango %.2f (%.2f), bare fill %.2f\n",
        ours * 1e3, oursNew * 1e3, direct * 1e3, directNew * 1e3, Median(g_frames["fill"]) * 1e3);
    if (ours <= 0 || oursNew <= 0 || direct <= 0 || directNew <= 0) {
        std::fprintf(stderr, "a repaint did not run: no ratio\n");
        return 1;
    }
    std::printf("ratio gdi_grid_repaint %.2f goal 1.2\n", ours / direct);
    std::printf("ratio gdi_grid_repaint_new_texts %.2f goal 1.2\n", oursNew / directNew);
    return 0;
}
