#pragma once
// What the list view's files share: the window's state, its geometry and
// the calls each file offers the others. listview.cpp holds the messages and
// notifications, listview_paint.cpp the geometry and painting,
// listview_input.cpp the mouse, keys and info tips.
#include <string>
#include <vector>

#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/listview_model.h"

namespace kdx::ui::lv {

struct ListView {
    HWND hwnd = nullptr;
    HWND header = nullptr;
    cc::TrackingTip tip;
    Model model;
    DWORD exStyle = 0;
    HFONT font = nullptr;
    HIMAGELIST smallImages = nullptr, normalImages = nullptr, stateImages = nullptr;
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, textBack = CLR_DEFAULT;
    UINT callbackMask = 0;
    // Columns as the header shows them (kept in step with it).
    std::vector<int> order;   // display position -> column
    std::vector<int> widths;  // by column
    // View.
    int top = 0;      // first row shown
    int scrollX = 0;  // pixels scrolled to the right
    int rowHeight = 16;
    int measuredHeight = 0;  // LVS_OWNERDRAWFIXED: the parent's answer
    bool redraw = true;
    bool inLayout = false;
    // Keyboard and selection.
    int focus = -1;  // the row with LVIS_FOCUSED
    int mark = -1;   // the selection mark (anchor of Shift ranges)
    int hot = -1;
    bool focused = false;
    std::wstring search;
    DWORD searchTime = 0;
    // Mouse: a press on a row (drag start, click on release).
    int pressItem = -1;
    int pressSub = -1;
    POINT pressAt{};
    bool pressRight = false;
    bool deferSelect = false;  // a press on a selected row of a multi-selection
    bool releasing = false;
    // Info tips.
    int tipItem = -1;
    bool tracking = false;
};

ListView* Get(HWND hwnd);
DWORD StyleOf(const ListView& lv);
inline bool SingleSel(const ListView& lv) { return (StyleOf(lv) & LVS_SINGLESEL) != 0; }
inline bool OwnerDrawn(const ListView& lv) { return (StyleOf(lv) & LVS_OWNERDRAWFIXED) != 0; }
inline bool FullRow(const ListView& lv) { return (lv.exStyle & LVS_EX_FULLROWSELECT) != 0; }
inline bool Checkboxes(const ListView& lv) { return (lv.exStyle & LVS_EX_CHECKBOXES) != 0; }
// The handler of a notification may destroy the list: callers check this
// before touching `lv` again.
bool Alive(HWND hwnd, const ListView* lv);

// ---- listview.cpp -------------------------------------------------------------------------------
// A row's text, asked of the parent (LVN_GETDISPINFOW) for callback texts.
std::wstring ItemText(ListView& lv, int row, int subItem);
// Changes row `row`'s state bits in `mask` with LVN_ITEMCHANGING / CHANGED;
// false when the parent refused or the list went away. Keeps one focused
// row and, with LVS_SINGLESEL, one selected row.
bool SetState(ListView& lv, int row, UINT state, UINT mask);
// Selects only `row` (-1: none), focuses it and makes it the mark.
void SelectOnly(ListView& lv, int row, bool focusIt = true);
void SelectRange(ListView& lv, int from, int to);
void ToggleCheck(ListView& lv, int row);
LRESULT NotifyItem(ListView& lv, UINT code, int row, int subItem, POINT at);

// ---- listview_paint.cpp -----------------------------------------------------------------------
int HeaderHeight(const ListView& lv);
int RowsPerPage(const ListView& lv);  // fully shown rows, at least 1
int MaxTop(const ListView& lv);
int TotalWidth(const ListView& lv);
int ColumnLeft(const ListView& lv, int column);  // client x (scroll included)
RECT RowRect(const ListView& lv, int row);       // all columns, client coordinates
// The parts of column 0 of a row: check box, icon and label.
RECT StateIconRect(const ListView& lv, int row);
RECT IconRect(const ListView& lv, int row);
RECT LabelRect(const ListView& lv, int row);
RECT CellRect(const ListView& lv, int row, int column);
// LVHT_ flags and the row and column at a client point.
int HitTest(const ListView& lv, POINT pt, UINT* flags, int* column);
void ComputeRowHeight(ListView& lv);
// Re-reads the header's order and widths.
void SyncColumns(ListView& lv);
// Places the header and sets the scroll bars after any change of size,
// rows or columns.
void Layout(ListView& lv);
void InvalidateRow(const ListView& lv, int row);
void InvalidateAll(const ListView& lv);
void ScrollTo(ListView& lv, int top);
void ScrollXTo(ListView& lv, int x);
void EnsureVisible(ListView& lv, int row);
void Paint(ListView& lv);

// ---- listview_input.cpp -------------------------------------------------------------------------
void OnButtonDown(ListView& lv, POINT pt, WPARAM keys, bool right, bool dbl);
void OnMouseMove(ListView& lv, POINT pt, WPARAM keys);
void OnButtonUp(ListView& lv, POINT pt, bool right);
void OnCaptureLost(ListView& lv);
void OnKeyDown(ListView& lv, UINT vk);
void OnChar(ListView& lv, wchar_t ch);
void OnHover(ListView& lv, POINT pt);
void HideTip(ListView& lv);

}  // namespace kdx::ui::lv
