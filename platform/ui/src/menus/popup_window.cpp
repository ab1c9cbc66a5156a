// Popup menu windows: layout of the rows, painting in the classic menu look
// (check column, text with '&' underlines, key text after a tab aligned
// right, sub-menu arrows, etched separators, embossed grayed text) and
// placement on the screen.
//
// Sections: metrics / layout / painting / placement
#include <algorithm>
#include <cwctype>

#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/menus/popup_internal.h"

namespace kdx::ui::menus {
namespace {

// ---- metrics ------------------------------------------------------------------------------------------
constexpr int kBorder = 3;  // raised edge (2) and one pixel of menu colour
constexpr int kSeparatorH = 9;
constexpr int kAccelGap = 16;  // between the text and a key text

// MeasureLevel reserves this column on every row, checked or not, so all texts start at the same
// x. DrawItemText and DrawCheck use the same width, so a change here moves layout and painting
// together.
int CheckColumn() { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }
int ArrowColumn() { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }

// The font is created at the first call and kept in a static, so callers share one handle and must
// not delete it. Menu metrics that change later are not picked up.
HFONT MenuFont() {
    static HFONT font = [] {
        NONCLIENTMETRICSW m{};
        // The size has to be set before the call, because SystemParametersInfoW fails for a cbSize
        // it does not accept, and m would then describe an empty font.
        m.cbSize = sizeof m;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        return CreateFontIndirectW(&m.lfMenuFont);
    }();
    return font;
}

// Only the first tab splits, so "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab, substr(0,
// npos) takes the whole text as the left part and the right part is empty.
void SplitAtTab(const std::wstring& text, std::wstring* left, std::wstring* right) {
    const size_t tab = text.find(L'\t');
    *left = text.substr(0, tab);
    *right = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
}

// The caller must have selected the menu font into dc. DT_NOPREFIX is left out here as in
// DrawItemText, so the '&' marks take up no width in either place and the measured width matches
// the painted one.
SIZE TextSize(HDC dc, const std::wstring& text) {
    if (text.empty()) return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

UINT OwnerDrawState(const Item& item, bool hot) {
    UINT s = 0;
    if (hot) s |= ODS_SELECTED;
    if (item.state & MF_GRAYED) s |= ODS_GRAYED;
    if (item.state & MF_DISABLED) s |= ODS_DISABLED;
    if (item.state & MFS_CHECKED) s |= ODS_CHECKED;
    if (item.state & MFS_DEFAULT) s |= ODS_DEFAULT;
    return s;
}

}  // namespace

// Returns the upper-case letter after the first single '&', or 0 when there is none. For "Cut &&
// &paste" the pair is skipped and the result is 'P'. A lone '&' at the end of the text has no
// letter after it and is ignored.
wchar_t Mnemonic(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;  // "&&" is a plain '&'
            continue;
        }
        return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[i + 1])));
    }
    return 0;
}

// ---- layout --------------------------------------------------------------------------------------------
bool MeasureLevel(Level& level, HWND owner) {
    // Fills items from the menu, then derives rows, size and accelRight from them. This must
    // succeed before PaintLevel is called. When Snapshot fails, the old rows and size stay as they
    // were.
    if (!Snapshot(level.menu, &level.items)) return false;
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, MenuFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int textRowH = std::max<int>(tm.tmHeight + 6, GetSystemMetrics(SM_CYMENUSIZE));
    int textW = 0, accelW = 0, ownerW = 0;
    // Heights are collected first because the common row width is known only once every item has
    // been measured. The rectangles are built in a second pass.
    std::vector<int> heights;
    for (const Item& item : level.items) {
        int h = textRowH;
        // Tested before the owner-draw flag, so a separator keeps the fixed height and its owner
        // is not asked to measure it.
        if (item.Separator()) {
            h = kSeparatorH;
        } else if (item.type & MFT_OWNERDRAW) {
            // The height is preset to the standard menu height and the width to 0. These values
            // stand when there is no owner window or it does not answer the message.
            MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)), item.data};
            if (owner) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            // The check mark's width is added to what the owner asks for, as the original does.
            ownerW = std::max<int>(
                ownerW, static_cast<int>(std::min<UINT>(mis.itemWidth, 4096)) + GetSystemMetrics(SM_CXMENUCHECK) - 1);
            // The owner's numbers are unsigned and may be anything, so they are capped before the
            // cast. Otherwise a huge value could turn negative or overflow the sums below.
            h = static_cast<int>(std::min<UINT>(mis.itemHeight, 1024));
        } else if (item.type & MFT_BITMAP) {
            BITMAP bm{};
            if (item.bitmap && GetObjectW(item.bitmap, sizeof bm, &bm)) {
                textW = std::max<int>(textW, bm.bmWidth);
                h = std::max<int>(h, bm.bmHeight + 2);
            }
        } else {
            std::wstring left, right;
            SplitAtTab(item.text, &left, &right);
            textW = std::max<int>(textW, TextSize(dc, left).cx);
            accelW = std::max<int>(accelW, TextSize(dc, right).cx);
        }
        heights.push_back(h);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);

    // With a check mark width of 13, a text of 100 and a key text of 40, this is 17 + 2 + 100 + 16
    // + 40 + 17 = 192. The gap is added only when some row has a key text. Owner-drawn widths
    // compete with the whole sum, not with the text column alone.
    int inner = CheckColumn() + 2 + textW + (accelW ? kAccelGap + accelW : 0) + ArrowColumn();
    inner = std::max(inner, ownerW);
    level.rows.clear();
    // Rows are stacked without gaps inside the border: heights 20, 9 and 20 give tops 3, 23 and 32
    // and a window height of 55. The coordinates are relative to the popup window.
    int y = kBorder;
    for (int h : heights) {
        level.rows.push_back(RECT{kBorder, y, kBorder + inner, y + h});
        y += h;
    }
    level.size = SIZE{inner + 2 * kBorder, y + kBorder};
    level.accelRight = kBorder + inner - ArrowColumn();
    return true;
}

// ---- painting ----------------------------------------------------------------------------------------------
namespace {

// LineTo leaves out its end point, so each stroke covers the columns cx - 3 to cx + 3. The three
// strokes together cover the rows cy - 3 to cy + 3.
void DrawCheck(HDC dc, const RECT& row, COLORREF color, bool radio) {
    const int cx = row.left + CheckColumn() / 2, cy = (row.top + row.bottom) / 2;
    ctl::SolidColorScope colour(dc, color);
    if (radio) {
        Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
    } else {
        // A classic 7 x 7 tick, three pixels thick.
        for (int d = 0; d < 3; ++d) {
            MoveToEx(dc, cx - 3, cy - 1 + d, nullptr);
            LineTo(dc, cx - 1, cy + 1 + d);
            LineTo(dc, cx + 4, cy - 4 + d);
        }
    }
}

void DrawArrow(HDC dc, const RECT& row, COLORREF color) {
    const int x = row.right - ArrowColumn() / 2 - 1, cy = (row.top + row.bottom) / 2;
    const POINT pts[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
    ctl::SolidColorScope colour(dc, color);
    Polygon(dc, pts, 3);
}

void DrawItemText(HDC dc, const Level& level, const RECT& row, const std::wstring& text, COLORREF color) {
    std::wstring left, right;
    SplitAtTab(text, &left, &right);
    SetTextColor(dc, color);
    // The right limit is the level's accelRight and not the row's own edge, so key texts line up
    // in front of the arrow column.
    RECT r{row.left + CheckColumn() + 2, row.top, level.accelRight, row.bottom};
    DrawTextW(dc, left.c_str(), static_cast<int>(left.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!right.empty())
        DrawTextW(dc, right.c_str(), static_cast<int>(right.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

void PaintRow(const Level& level, size_t i, HWND owner, HDC dc) {
    const Item& item = level.items[i];
    const RECT& row = level.rows[i];
    // A separator is never highlighted, even if level.hot holds its index.
    const bool hot = static_cast<int>(i) == level.hot && !item.Separator();
    if (item.type & MFT_OWNERDRAW) {
        // The owner may select its own font and colours into dc. Restoring the saved state gives
        // the following rows the menu font and transparent background again.
        const int saved = SaveDC(dc);
        DRAWITEMSTRUCT dis{
            ODT_MENU, 0,   item.id,  ODA_DRAWENTIRE, OwnerDrawState(item, hot), reinterpret_cast<HWND>(level.menu),
            dc,       row, item.data};
        if (owner) SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    FillRect(dc, &row, GetSysColorBrush(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
    if (item.Separator()) {
        // The etched line is two pixels high and centred: a separator from 23 to 32 gets its line
        // from 26 to 28.
        RECT line{row.left + 1, (row.top + row.bottom) / 2 - 1, row.right - 1, (row.top + row.bottom) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    const COLORREF textColor = GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (item.Grayed()) {
        if (hot) {
            DrawItemText(dc, level, row, item.text, GetSysColor(COLOR_GRAYTEXT));
        } else {
            // The highlight copy must be drawn first, so that the shadow-coloured text lies on top
            // of it and stays readable.
            RECT shifted = row;
            OffsetRect(&shifted, 1, 1);
            DrawItemText(dc, level, shifted, item.text, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawItemText(dc, level, row, item.text, GetSysColor(COLOR_BTNSHADOW));
        }
    } else {
        DrawItemText(dc, level, row, item.text, textColor);
    }
    const COLORREF markColor = item.Grayed() ? GetSysColor(COLOR_GRAYTEXT) : textColor;
    if (item.state & MFS_CHECKED) DrawCheck(dc, row, markColor, (item.type & MFT_RADIOCHECK) != 0);
    if (item.sub) DrawArrow(dc, row, markColor);
}

}  // namespace

void PaintLevel(const Level& level, HWND owner, HDC dc) {
    RECT all{0, 0, level.size.cx, level.size.cy};
    FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
    HGDIOBJ oldFont = SelectObject(dc, MenuFont());
    // Text must not fill its own background, or it would cover the highlight bar and the first
    // copy of an embossed text.
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < level.items.size() && i < level.rows.size(); ++i) PaintRow(level, i, owner, dc);
    SelectObject(dc, oldFont);
}

// ---- placement --------------------------------------------------------------------------------------------------
namespace {
RECT Screen() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The lower limit wins. A menu 200 wide at 900 on a 1024 screen moves to 824, while one wider than
// the screen starts at lo, so its left or top edge stays visible.
int Fit(int pos, int size, int lo, int hi) { return std::max(lo, std::min(pos, hi - size)); }
}  // namespace

POINT PlacePopup(POINT at, SIZE size, UINT flags, const RECT* exclude) {
    const RECT s = Screen();
    int x = at.x, y = at.y;
    if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    // Past an edge, the menu opens to the other side of the point when it fits there.
    if (x + size.cx > s.right && at.x - size.cx >= s.left) x = at.x - size.cx;
    // On a screen 768 high, a menu 100 high at y 700 would end at 800, so it opens upwards from
    // 600. If neither side has room, Fit shifts it back onto the screen.
    if (y + size.cy > s.bottom && at.y - size.cy >= s.top) y = at.y - size.cy;
    x = Fit(x, size.cx, s.left, s.right);
    y = Fit(y, size.cy, s.top, s.bottom);
    // The clamped position may cover the excluded rectangle. TPM_VERTICAL moves the menu below or
    // above it, otherwise it goes to the right or left. If neither side has room, the overlap
    // stays.
    if (exclude) {
        RECT menu{x, y, x + size.cx, y + size.cy}, overlap;
        if (IntersectRect(&overlap, &menu, exclude)) {
            if (flags & TPM_VERTICAL) {
                if (exclude->bottom + size.cy <= s.bottom)
                    y = exclude->bottom;
                else if (exclude->top - size.cy >= s.top)
                    y = exclude->top - size.cy;
            } else {
                if (exclude->right + size.cx <= s.right)
                    x = exclude->right;
                else if (exclude->left - size.cx >= s.left)
                    x = exclude->left - size.cx;
            }
        }
    }
    return POINT{x, y};
}

// Both rectangles are in screen coordinates, so a row taken from Level must be shifted by its
// window's position first. The sub-menu overlaps its parent by one border width on whichever side
// it opens.
POINT PlaceSubPopup(const RECT& parentWindow, const RECT& row, SIZE size) {
    const RECT s = Screen();
    int x = parentWindow.right - kBorder;
    if (x + size.cx > s.right) x = parentWindow.left - size.cx + kBorder;
    // Rows start kBorder below the window's top, so this puts the first sub-menu row level with
    // the parent row. When opening upwards, the last row's bottom lines up with the parent row's
    // bottom instead.
    int y = row.top - kBorder;
    if (y + size.cy > s.bottom) y = row.bottom + kBorder - size.cy;
    return POINT{Fit(x, size.cx, s.left, s.right), Fit(y, size.cy, s.top, s.bottom)};
}

void RegisterPopupClass(WNDPROC proc) {
    // The static initializer runs once, so only the first call registers the class, and a
    // different proc passed later has no effect.
    static const bool done = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = proc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"#32768";
        RegisterClassExW(&wc);
        return true;
    }();
    (void)done;
}

}  // namespace kdx::ui::menus
