// Repaint and scroll cost of a 10,000-row list filling a 1920 x 1080 window,
// against a reference frame of the same surface: a bare Cairo fill and the
// same cell texts set by Pango straight onto it. Runs pinned to one core;
// each figure is frames per second of CPU time. The last line compares the
// scrolling list's frame with the reference frame (cost of one over the
// other; lower is better); the goal, at most, is the ratio at which the list
// still makes 60 frames per second.
#include <pango/pangocairo.h>
#include <sched.h>

#include <cairo.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ZBFC/ZBApp.h"
#include "ZBFC/tests/list_support.h"
#include "platform/base/codepage.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr int kWidth = 1920, kHeight = 1080, kRows = 10000;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Frames per CPU second of `frame`, run for about `seconds`.
double Measure(const std::function<void()>& frame, double seconds = 2.0) {
    for (int i = 0; i < 3; ++i) frame();  // warm the caches
    const double start = CpuSeconds();
    long frames = 0;
    while (CpuSeconds() - start < seconds) {
        frame();
        ++frames;
    }
    return static_cast<double>(frames) / (CpuSeconds() - start);
}

// The texts a repaint of the first screen draws, with their cells.
struct Cell {
    std::string utf8;
    int x, y;
};

std::vector<Cell> VisibleCells(zbtest::TestList& list) {
    std::vector<Cell> cells;
    const RECT area = list.itemArea_;
    for (int row = 0; row * 24 + area.top < area.bottom; ++row)
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            const ZBHeaderCtrlItem* col = list.GetHeaderCtrl()->GetItem(c);
            cells.push_back({kdx::WideToUtf8(list.GetItemText(row, c)), col->left + 5, area.top + row * 24 + 4});
        }
    return cells;
}

double ReferenceFps(const std::vector<Cell>& cells) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 9");
    pango_layout_set_font_description(layout, font);
    const double fps = Measure([&] {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Cell& c : cells) {
            pango_layout_set_text(layout, c.utf8.c_str(), static_cast<int>(c.utf8.size()));
            cairo_move_to(cr, c.x, c.y);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    });
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return fps;
}
}  // namespace

int main() {
    // One core: the one this thread runs on now.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    ZBApp app;
    app.InitInstance(nullptr, nullptr, nullptr, SW_SHOW);
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                nullptr, nullptr);
    auto* list = new zbtest::TestList;
    list->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(0, 0, kWidth, kHeight), host);
    list->SetCheckFlag(TRUE);
    zbtest::FillDevices(*list, kRows, 7);  // 12 columns, as wide as the screen
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    kdx::ui::PaintPending();

    const std::vector<Cell> cells = VisibleCells(*list);
    const double reference = ReferenceFps(cells);
    const double repaint = Measure([&] {
        InvalidateRect(list->GetHwnd(), nullptr, FALSE);
        UpdateWindow(list->GetHwnd());
    });
    ZBScrollCtrl* bar = list->GetVScrollCtrl();
    const double scroll = Measure([&] {
        // One wheel step: the bar moves a position and the rows follow.
        bar->pos = bar->pos < bar->maxPos ? bar->pos + 1 : 0;
        bar->Layout();
        SendMessageW(list->GetHwnd(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, static_cast<WORD>(bar->pos)),
                     reinterpret_cast<LPARAM>(bar));
        UpdateWindow(list->GetHwnd());
    });

    std::printf("zbfc_list_bench: %d x %d, %d rows (pages of 1,000), %d columns, %zu cells on screen, one core\n",
                kWidth, kHeight, kRows, list->GetColumnCount(), cells.size());
    std::printf("reference (bare Cairo fill + Pango text of the same cells): %.1f fps\n", reference);
    std::printf("list repaint: %.1f fps\n", repaint);
    std::printf("list scroll (one wheel step, %d row(s), + repaint): %.1f fps\n", list->rowsPerStep_, scroll);
    const bool painted = !cells.empty() && reference > 0 && scroll > 0 && repaint > 0;
    delete list;
    DestroyWindow(host);
    app.ExitInstance();
    if (!painted) {
        std::fprintf(stderr, "no cells on screen or no frame timed: no ratio\n");
        return 1;
    }
    std::printf("ratio zbfc_list_scroll_to_bare_frame %.3f goal %.3f\n", reference / scroll, reference / 60.0);
    return 0;
}
