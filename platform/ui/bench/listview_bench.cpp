// A report list view of 10,000 rows on the null display: filled, fully
// repainted and scrolled a page at a time, in frames a second on one core.
// The reference, in the same run: a bare Cairo fill of the same surface
// with the texts one page of the list shows. The last line is
//   ratio listview_frame_vs_cairo <list frame / reference frame> goal <frame at 60 fps / reference frame>
// (the list keeps 60 frames a second while the value stays at or below the goal).
#include <cairo.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/window_surface.h"

namespace {

using Clock = std::chrono::steady_clock;
// The benchmark builds one list view, times three phases on it, then times a Cairo loop sized from
// what the list reports. The list must be filled before repainting and scrolling, and its page
// size and row height must be read before the window is destroyed. Repaint, scroll and reference
// are each averaged over kFrames, in milliseconds. Cell supplies the texts for both sides, so they
// work from the same strings.
constexpr int kRows = 10000, kColumns = 5, kWidth = 1024, kHeight = 768, kFrames = 200;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The text depends only on row and column, so each run has the same content. Row 300 gives door
// 300, an address ending in 1 and 44, port 5300, "Camera" because 300 divides by 3, and day 21 (1
// + 300 % 28).
std::wstring Cell(int row, int column) {
    switch (column) {
    case 0: return L"Door " + std::to_wstring(row) + L" 门口机";
    case 1: return L"192.168." + std::to_wstring(row / 256 % 256) + L"." + std::to_wstring(row % 256);
    case 2: return std::to_wstring(5000 + row % 977);
    case 3: return row % 3 ? L"Station" : L"Camera";
    default: return L"2024-05-" + std::to_wstring(1 + row % 28) + L" 09:30:00";
    }
}

// One core, as the figure is stated.
void PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(c, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The reference: the surface filled, then one page's texts drawn.
double CairoFrameMs(int rowsShown, int rowHeight) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    std::vector<std::string> texts;
    for (int r = 0; r < rowsShown; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const std::wstring w = Cell(r, c);
            texts.emplace_back(w.begin(), w.end());  // the Latin part is what the toy API draws
        }
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int r = 0; r < rowsShown; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // Cairo places text by its baseline, here the lower edge of the row. The step of
                // 200 matches the list's column width, so column 4 starts at 804.
                cairo_move_to(cr, 4 + c * 200, (r + 1) * rowHeight);
                // The strings are stored row by row: row 2, column 3 is entry 2 * 5 + 3 = 13.
                cairo_show_text(cr, texts[static_cast<size_t>(r * kColumns + c)].c_str());
            }
        // Flushing inside the loop makes each frame pay for its own pending drawing.
        cairo_surface_flush(s);
    }
    const double ms = Ms(Clock::now() - start) / kFrames;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ms;
}

}  // namespace

int main() {
    PinToOneCore();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = L"KdxListBench";
    RegisterClassExW(&wc);
    // A popup has no border or caption, so the list can cover the full surface. WS_CLIPCHILDREN
    // keeps the parent from painting under it.
    HWND top = CreateWindowExW(0, L"KdxListBench", L"bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                               kHeight, nullptr, nullptr, nullptr, nullptr);
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                              kWidth, kHeight, top, nullptr, nullptr, nullptr);
    // A mask of 0 in wParam means that all the styles given in lParam apply.
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    const wchar_t* titles[kColumns] = {L"Name", L"Address", L"Port", L"Type", L"Last event"};
    for (int c = 0; c < kColumns; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<LPWSTR>(titles[c]);
        // Five columns of 200 take 1000 of the 1024 pixels.
        col.cx = 200;
        SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    // Called before the clock starts, so its work is not in the fill time. The second call, after
    // the rows, is inside the timed part.
    kdx::ui::PaintPending();

    const auto fillStart = Clock::now();
    for (int r = 0; r < kRows; ++r) {
        const std::wstring first = Cell(r, 0);
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = r;
        it.pszText = const_cast<LPWSTR>(first.c_str());
        it.lParam = r;
        // The row has to exist before its other columns can be set. Inserting at index r appends,
        // because rows 0 to r - 1 are already there.
        SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        for (int c = 1; c < kColumns; ++c) {
            const std::wstring text = Cell(r, c);
            LVITEMW sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<LPWSTR>(text.c_str());
            SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
        }
    }
    kdx::ui::PaintPending();
    const double fillMs = Ms(Clock::now() - fillStart);

    const auto repaintStart = Clock::now();
    // RDW_UPDATENOW paints before the call returns. With invalidation alone, the requests would
    // merge and the loop would not measure one paint per pass.
    for (int f = 0; f < kFrames; ++f) RedrawWindow(lv, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const double repaintMs = Ms(Clock::now() - repaintStart) / kFrames;

    const int page = static_cast<int>(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    const auto scrollStart = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        // At the end of the list a page down would move nothing and make a frame too cheap, so the
        // view first returns to the top. With 60 rows a page that happens once the top row reaches
        // 9940.
        if (SendMessageW(lv, LVM_GETTOPINDEX, 0, 0) + page >= kRows) SendMessageW(lv, WM_VSCROLL, SB_TOP, 0);
        SendMessageW(lv, WM_VSCROLL, SB_PAGEDOWN, 0);
        // Paints the scrolled area at once, so that each step is a frame of its own.
        UpdateWindow(lv);
    }
    const double scrollMs = Ms(Clock::now() - scrollStart) / kFrames;

    // The left field is input here: it selects the whole row's bounds, and the reply then
    // overwrites the rectangle.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(lv, LVM_GETITEMRECT, static_cast<WPARAM>(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0)),
                 reinterpret_cast<LPARAM>(&row));
    // The height is kept at 1 or more for the loop; an unusable rectangle is caught by the check
    // before the ratio.
    const double cairoMs = CairoFrameMs(page, std::max<int>(1, row.bottom - row.top));
    // Read before DestroyWindow(top), which destroys the child list too.
    const LRESULT items = SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0);
    DestroyWindow(top);

    std::printf("listview_bench: %d rows x %d columns, %d x %d, %d rows a page, one core\n", kRows, kColumns, kWidth,
                kHeight, page);
    std::printf("fill: %.1f ms (%.0f rows/s)\n", fillMs, kRows / (fillMs / 1000.0));
    std::printf("full repaint: %.2f ms a frame, %.0f frames/s\n", repaintMs, 1000.0 / repaintMs);
    std::printf("page scroll: %.2f ms a frame, %.0f frames/s\n", scrollMs, 1000.0 / scrollMs);
    std::printf("cairo reference (fill + one page of texts): %.2f ms a frame\n", cairoMs);
    // A list that is short of rows or shows none would give a meaningless ratio, so the run ends
    // with exit code 1 and no ratio line.
    if (items != kRows || page <= 0 || row.bottom <= row.top) {
        std::fprintf(stderr, "the list holds %ld of %d rows, %d a page: no ratio\n", long(items), kRows, page);
        return 1;
    }
    // The slower of the two kinds of frame counts, so both have to meet the goal.
    const double frameMs = std::max(repaintMs, scrollMs);
    // Both numbers are divided by the same reference. With a reference of 2 ms and a list frame of
    // 10 ms the line shows 5.00 against a goal of 8.33 (16.67 / 2). Missing the goal doesn't
    // change the exit code.
    std::printf("ratio listview_frame_vs_cairo %.2f goal %.2f\n", frameMs / cairoMs, (1000.0 / 60.0) / cairoMs);
    return 0;
}
