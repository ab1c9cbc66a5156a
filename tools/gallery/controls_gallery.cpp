// The common-controls gallery's dialog (see controls_gallery.h).
//
// Sections: data / pictures / canvas / filling / notifications / procedure
#include "tools/gallery/controls_gallery.h"

#include <cstdio>
#include <string>

#include "platform/base/codepage.h"

namespace gallery {
namespace {

// ---- data -------------------------------------------------------------------------------------
struct Row {
    // The sizes of both arrays are repeated as the limit in FillRows and have to change together
    // with it.
    wchar_t name[32];
    wchar_t address[32];
    int port;
    const wchar_t* type;
};

// The list items carry their index into this array as item data. Sorting moves the items in the
// control and leaves the array alone, so those indexes stay valid.
Row rows[kRows];
// Borrowed from the caller and not owned: the log has to live as long as the dialog can still
// record. Null turns recording off.
Log* logTarget = nullptr;
bool quitWhenClosed = false;
// -1 is no column yet, so the first click on a header sorts upwards.
int sortColumn = -1;
bool sortAscending = true;
HIMAGELIST images = nullptr;

void Record(const std::string& line) {
    if (logTarget) logTarget->push_back(line);
}

std::string Narrow(const std::wstring& w) { return kdx::WideToUtf8(w); }

void FillRows() {
    for (int i = 0; i < kRows; ++i) {
        std::swprintf(rows[i].name, 32, L"Door %02d 门", i);
        // The numbers jump on purpose of order: rows 0, 1, 2 and 3 get 10, 47, 84 and 121, and row
        // 6 wraps to 32. They stay between 10 and 209.
        std::swprintf(rows[i].address, 32, L"192.168.1.%d", (i * 37) % 200 + 10);
        rows[i].port = 5000 + (i * 7) % kRows;
        // Rows 0, 3, 6 and so on are cameras, the two between them stations.
        rows[i].type = i % 3 ? L"Station" : L"Camera";
    }
}

// ---- pictures ------------------------------------------------------------------------------------
// Four 16 x 16 pictures drawn here: a blue square, a green circle, an orange
// triangle and a grey frame.
HIMAGELIST MakeImages() {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    // A negative height makes the bitmap top-down; the width of 64 holds four cells of 16 side by
    // side.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    const RECT all{0, 0, 64, 16};
    // Magenta marks the background. ImageList_AddMasked turns this colour transparent, so no
    // picture may use it.
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200)), green = CreateSolidBrush(RGB(40, 160, 70)),
           orange = CreateSolidBrush(RGB(240, 140, 0)), grey = CreateSolidBrush(RGB(110, 110, 110));
    const RECT square{2, 2, 14, 14};
    FillRect(dc, &square, blue);
    HGDIOBJ oldBrush = SelectObject(dc, green);
    // Without a pen the circle and the triangle are drawn without an outline.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 18, 2, 31, 15);
    SelectObject(dc, orange);
    // The third cell covers x from 32 to 47, so the triangle spans 34 to 46; the frame below lies
    // in the fourth, from 48.
    const POINT tri[] = {{40, 2}, {46, 14}, {34, 14}};
    Polygon(dc, tri, 3);
    const RECT frame{50, 2, 62, 14};
    FrameRect(dc, &frame, grey);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // The strip has to leave the device context before the image list can read it, and the brushes
    // had to leave it before they are deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HBRUSH b : {blue, green, orange, grey}) DeleteObject(b);
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    // The image list has copied the pixels, so the strip is no longer needed.
    DeleteObject(strip);
    return list;
}

// ---- canvas ------------------------------------------------------------------------------------------
// A scrolling view: a grid of numbers, 100 rows of 300 pixels, moved by the
// system scroll bars.
constexpr int kCanvasRows = 100, kCanvasWidth = 300, kCanvasRowHeight = 14;

// The vertical position counts rows and the horizontal one pixels.
int Pos(HWND h, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(h, bar, &si);
    return si.nPos;
}

void CanvasScroll(HWND h, int bar, WORD code) {
    // SIF_ALL also brings nTrackPos, the full position of a dragged thumb; the message itself
    // carries just 16 bits of it.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, bar, &si);
    const int line = bar == SB_VERT ? 1 : 10;
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    // Codes such as SB_ENDSCROLL move nothing and must not be recorded.
    default: return;
    }
    // Only the position is written back, so range and page size stay as WM_CREATE set them.
    si.fMask = SIF_POS;
    si.nPos = pos;
    // The position may lie outside the range here; SetScrollInfo limits it and returns what it
    // used. With a page of 10 rows, SB_BOTTOM asks for 99 and gets 90.
    const int now = SetScrollInfo(h, bar, &si, TRUE);
    InvalidateRect(h, nullptr, TRUE);
    // The steps of a drag are left out of the log; the SB_THUMBPOSITION at its end is recorded.
    if (code != SB_THUMBTRACK) Record((bar == SB_VERT ? "WM_VSCROLL " : "WM_HSCROLL ") + std::to_string(now));
}

LRESULT CALLBACK CanvasProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CREATE: {
        RECT c;
        GetClientRect(h, &c);
        SCROLLINFO v{sizeof v,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     kCanvasRows - 1,
                     static_cast<UINT>(c.bottom / kCanvasRowHeight),
                     0,
                     0};
        SetScrollInfo(h, SB_VERT, &v, FALSE);
        // Measured again because the vertical bar may have appeared just now and taken some of the
        // width.
        GetClientRect(h, &c);
        SCROLLINFO hs{sizeof hs, SIF_RANGE | SIF_PAGE | SIF_POS, 0, kCanvasWidth - 1, static_cast<UINT>(c.right), 0, 0};
        SetScrollInfo(h, SB_HORZ, &hs, FALSE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c;
        GetClientRect(h, &c);
        FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        const int top = Pos(h, SB_VERT), left = Pos(h, SB_HORZ);
        // Runs until the row starts below the window, so a row that is cut off at the bottom is
        // drawn too.
        for (int r = 0; r * kCanvasRowHeight < c.bottom; ++r) {
            wchar_t text[64];
            std::swprintf(text, 64, L"%03d ........ %03d", top + r, top + r);
            // Horizontal scrolling moves the text to the left by pixels, while vertical scrolling
            // has already gone into the row numbers.
            TextOutW(dc, 2 - left, r * kCanvasRowHeight, text, static_cast<int>(wcslen(text)));
        }
        EndPaint(h, &ps);
        return 0;
    }
    case WM_VSCROLL: CanvasScroll(h, SB_VERT, LOWORD(static_cast<DWORD>(w))); return 0;
    case WM_HSCROLL: CanvasScroll(h, SB_HORZ, LOWORD(static_cast<DWORD>(w))); return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

// Has to run before the dialog is made: creating a dialog fails when its template names a window
// class that is not registered.
void RegisterCanvas() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CanvasProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = L"KdxGalleryCanvas";
    RegisterClassExW(&wc);  // fails harmlessly the second time
}

// ---- filling -------------------------------------------------------------------------------------------
void SetStatus(HWND dlg, int part, const std::wstring& text) {
    SendDlgItemMessageW(dlg, IDC_STATUS, SB_SETTEXTW, static_cast<WPARAM>(part),
                        reinterpret_cast<LPARAM>(text.c_str()));
}

void FillToolbar(HWND dlg) {
    HWND tb = GetDlgItem(dlg, IDC_TOOLBAR);
    // The toolbar needs to know the structure size before it is given buttons.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    // With no text rows the buttons show pictures alone; their names come from TBN_GETINFOTIPW.
    SendMessageW(tb, TB_SETMAXTEXTROWS, 0, 0);
    // The first number of a button is its picture in the shared image list, the second the command
    // it sends. The flag button stays pressed until it is clicked again.
    TBBUTTON buttons[] = {
        {0, IDC_CMD_NEW, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
        {1, IDC_CMD_OPEN, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, -1},
        {2, IDC_CMD_FLAG, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, -1},
    };
    SendMessageW(tb, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
    // Asked after the buttons are in, as the height in the high word becomes the smallest height
    // of the band.
    const DWORD size = static_cast<DWORD>(SendMessageW(tb, TB_GETBUTTONSIZE, 0, 0));
    REBARBANDINFOW band{};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_TEXT | RBBIM_STYLE | RBBIM_SIZE;
    band.fStyle = RBBS_CHILDEDGE;
    band.lpText = const_cast<LPWSTR>(L"Tools");
    // The rebar makes the toolbar its own child, so GetDlgItem on the dialog no longer finds it
    // after this insertion.
    band.hwndChild = tb;
    band.cxMinChild = 120;
    band.cyMinChild = HIWORD(size);
    band.cx = 240;
    SendDlgItemMessageW(dlg, IDC_REBAR, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
}

void FillTabs(HWND dlg) {
    const wchar_t* names[] = {L"Devices", L"Doors", L"Schedule"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(names[i]);
        SendDlgItemMessageW(dlg, IDC_TAB, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

void FillPickers(HWND dlg) {
    // A fixed date and time instead of the clock, so the dialog looks the same each time.
    SYSTEMTIME st{};
    st.wYear = kYear;
    st.wMonth = kMonth;
    st.wDay = kDay;
    st.wHour = kHour;
    st.wMinute = kMinute;
    SendDlgItemMessageW(dlg, IDC_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    SendDlgItemMessageW(dlg, IDC_TIME, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm"));
    SendDlgItemMessageW(dlg, IDC_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    SendDlgItemMessageW(dlg, IDC_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 0));
}

void AddTooltip(HWND dlg) {
    // The dialog owns the tooltip window, so it is destroyed together with the dialog.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dlg, nullptr,
                               nullptr, nullptr);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // uId is read as a window handle, and the tooltip watches that window's mouse messages itself,
    // so the dialog has nothing to relay.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = dlg;
    ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg, IDC_HELPBTN));
    ti.lpszText = const_cast<LPWSTR>(L"Shows what each control does");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
}

void FillList(HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_LIST);
    // A mask of 0 means that the styles apply as given, without keeping any earlier ones.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    const struct {
        const wchar_t* title;
        int width;
        int fmt;
    } columns[] = {{L"Name", 118, LVCFMT_LEFT},
                   {L"Address", 96, LVCFMT_LEFT},
                   {L"Port", 56, LVCFMT_RIGHT},
                   {L"Type", 64, LVCFMT_CENTER}};
    for (int c = 0; c < 4; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        col.fmt = columns[c].fmt;
        col.cx = columns[c].width;
        col.pszText = const_cast<LPWSTR>(columns[c].title);
        col.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    for (int i = 0; i < kRows; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = rows[i].name;
        // The row's index, which CompareRows and the info tip use to find the row again after
        // sorting.
        item.lParam = i;
        item.iImage = i % 3;
        // The control returns the place it really gave the item, and the other columns have to be
        // written there.
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        wchar_t port[16];
        std::swprintf(port, 16, L"%d", rows[i].port);
        const wchar_t* subs[] = {rows[i].address, port, rows[i].type};
        // Column 0 is the name already set with the item, so the three texts go to columns 1 to 3.
        for (int s = 0; s < 3; ++s) {
            LVITEMW sub{};
            sub.iSubItem = s + 1;
            sub.pszText = const_cast<LPWSTR>(subs[s]);
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
    }
}

void FillTree(HWND dlg) {
    HWND tree = GetDlgItem(dlg, IDC_TREE);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    HTREEITEM first = nullptr;
    for (int g = 0; g < 3; ++g) {
        wchar_t text[32];
        std::swprintf(text, 32, L"Group %d", g);
        TVINSERTSTRUCTW ins{};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        ins.item.pszText = text;
        // The selected picture is set as well, or the item would change to picture 0 when
        // selected.
        ins.item.iImage = ins.item.iSelectedImage = 3;
        ins.item.lParam = 100 + g;
        auto group =
            reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        if (!first) first = group;
        for (int s = 0; s < 3; ++s) {
            // The structure still points at this buffer, so the station's text replaces the
            // group's without setting pszText again.
            std::swprintf(text, 32, L"Station %d-%d", g, s);
            ins.hParent = group;
            ins.item.iImage = ins.item.iSelectedImage = s % 2;
            // Keeps the numbers apart: groups have 100 to 102, and the stations of group 1 have
            // 300 to 302.
            ins.item.lParam = 100 * (g + 2) + s;
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
        }
    }
    // Done last, because an item without children cannot be expanded.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
}

// ---- notifications ----------------------------------------------------------------------------------------
std::wstring TreeText(HWND tree, HTREEITEM item) {
    // Holds 63 characters and the end mark; a longer label is cut.
    wchar_t buf[64] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}

// LVM_SORTITEMS passes the item data and not the positions, so both values index the rows
// directly.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM column) {
    const Row& x = rows[a];
    const Row& y = rows[b];
    int c = 0;
    switch (column) {
    case 0: c = wcscmp(x.name, y.name); break;
    case 1: c = wcscmp(x.address, y.address); break;
    // Ports compare as numbers, and they are small enough that the difference cannot overflow.
    case 2: c = x.port - y.port; break;
    default: c = wcscmp(x.type, y.type); break;
    }
    return sortAscending ? c : -c;
}

void SortList(HWND dlg, int column) {
    // A second click on the same column turns the order round, and another column starts upwards.
    // This has to read sortColumn before the next line changes it.
    sortAscending = column == sortColumn ? !sortAscending : true;
    sortColumn = column;
    HWND list = GetDlgItem(dlg, IDC_LIST);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    for (int c = 0; c < 4; ++c) {
        HDITEMW hd{};
        hd.mask = HDI_FORMAT;
        // The format is read first so that the column's alignment survives; just the two arrow
        // bits are changed.
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hd));
        hd.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column) hd.fmt |= sortAscending ? HDF_SORTUP : HDF_SORTDOWN;
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hd));
    }
    SendMessageW(list, LVM_SORTITEMS, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&CompareRows));
}

std::string DateText(const SYSTEMTIME& st, bool time) {
    char buf[32];
    if (time)
        std::snprintf(buf, sizeof buf, "time %02d:%02d", st.wHour, st.wMinute);
    else
        std::snprintf(buf, sizeof buf, "date %04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    return buf;
}

LRESULT ListCustomDraw(NMLVCUSTOMDRAW* cd) {
    // The rows alternate their background; the selected one is light blue.
    switch (cd->nmcd.dwDrawStage) {
    // Without this answer the list would not send the notice for single items, and the colours
    // below would never be set.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // Colours are stored as blue, green, red: 0xFFE6C6 is red C6, green E6 and blue FF. The
        // stripes follow the position in the list, so they still alternate after sorting.
        if (cd->nmcd.uItemState & CDIS_SELECTED)
            cd->clrTextBk = 0xFFE6C6;
        else
            cd->clrTextBk = cd->nmcd.dwItemSpec % 2 ? 0xFFFFFF : 0xFEF3ED;
        return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

// Turns the controls' notices into log lines, and returns the value that the control is to get as
// its answer.
LRESULT OnNotify(HWND dlg, NMHDR* hdr) {
    switch (hdr->code) {
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        Record("LVN_COLUMNCLICK " + std::to_string(column));
        SortList(dlg, column);
        return 0;
    }
    case LVN_ITEMCHANGED: {
        const auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        // Changes that do not touch the state, such as a new text, are not recorded.
        if (!(nm->uChanged & LVIF_STATE)) return 0;
        char buf[96];
        // The states are in hex and include the check box in the bits from 0x1000 up: ticking a
        // box goes from 1000 to 2000.
        std::snprintf(buf, sizeof buf, "LVN_ITEMCHANGED %ld %x %x", static_cast<long>(nm->lParam), nm->uOldState,
                      nm->uNewState);
        Record(buf);
        return 0;
    }
    case LVN_GETINFOTIPW: {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(hdr);
        const std::wstring text = std::wstring(L"Address ") + rows[tip->lParam].address;
        wcsncpy(tip->pszText, text.c_str(), static_cast<size_t>(tip->cchTextMax) - 1);
        // wcsncpy writes no end mark when it cuts the text, so it is set here.
        tip->pszText[tip->cchTextMax - 1] = 0;
        Record("LVN_GETINFOTIP " + std::to_string(tip->lParam));
        return 0;
    }
    case NM_CUSTOMDRAW:
        // Other controls send this code with a different structure, so the cast is made for the
        // list alone.
        if (hdr->idFrom == IDC_LIST) return ListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
        return CDRF_DODEFAULT;
    case NM_CLICK:
    case NM_DBLCLK:
        if (hdr->idFrom == IDC_LIST)
            Record(std::string(hdr->code == NM_CLICK ? "NM_CLICK list " : "NM_DBLCLK list ") +
                   std::to_string(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem));
        return 0;
    case TVN_SELCHANGEDW: {
        const auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
        Record("TVN_SELCHANGED " + Narrow(TreeText(hdr->hwndFrom, nm->itemNew.hItem)));
        return 0;
    }
    case TVN_ITEMEXPANDEDW: {
        const auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
        Record("TVN_ITEMEXPANDED " + Narrow(TreeText(hdr->hwndFrom, nm->itemNew.hItem)) +
               (nm->action == TVE_EXPAND ? " expand" : " collapse"));
        return 0;
    }
    case TVN_ITEMCHANGEDW: {
        const auto* nm = reinterpret_cast<NMTVITEMCHANGE*>(hdr);
        // Only a change in the state picture, which is the check box, is recorded. Shifting by 12
        // gives its number: 0x1000 is 1, unchecked, and 0x2000 is 2, checked.
        if ((nm->uStateNew ^ nm->uStateOld) & TVIS_STATEIMAGEMASK)
            Record("TVN_ITEMCHANGED " + Narrow(TreeText(hdr->hwndFrom, nm->hItem)) + " check " +
                   std::to_string((nm->uStateNew & TVIS_STATEIMAGEMASK) >> 12));
        return 0;
    }
    case TVN_GETINFOTIPW: {
        auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(hdr);
        std::swprintf(tip->pszText, static_cast<size_t>(tip->cchTextMax), L"Item data %ld",
                      static_cast<long>(tip->lParam));
        return 0;
    }
    case TCN_SELCHANGE: {
        // The notice does not carry the new tab, so the control is asked for it, and then for its
        // label.
        const int sel = static_cast<int>(SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        wchar_t text[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(hdr->hwndFrom, TCM_GETITEMW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item));
        SetDlgItemTextW(dlg, IDC_TABPAGE, text);
        Record("TCN_SELCHANGE " + std::to_string(sel));
        return 0;
    }
    case DTN_DATETIMECHANGE: {
        const auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(hdr);
        // Both pickers send this code; the sender's id decides whether the time or the date is
        // written.
        Record("DTN_DATETIMECHANGE " + DateText(nm->st, hdr->idFrom == IDC_TIME));
        return 0;
    }
    case IPN_FIELDCHANGED: {
        const auto* nm = reinterpret_cast<NMIPADDRESS*>(hdr);
        Record("IPN_FIELDCHANGED " + std::to_string(nm->iField) + " " + std::to_string(nm->iValue));
        return 0;
    }
    case TTN_SHOW: Record("TTN_SHOW"); return 0;
    case TBN_GETINFOTIPW: {
        auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(hdr);
        // Whatever is neither of the first two commands counts as the flag button.
        const wchar_t* text = tip->iItem == IDC_CMD_NEW    ? L"New station"
                              : tip->iItem == IDC_CMD_OPEN ? L"Open"
                                                           : L"Flag";
        wcsncpy(tip->pszText, text, static_cast<size_t>(tip->cchTextMax) - 1);
        return 0;
    }
    default: return 0;
    }
}

// ---- procedure ---------------------------------------------------------------------------------------------
INT_PTR CALLBACK GalleryProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG: {
        FillToolbar(dlg);
        FillTabs(dlg);
        FillPickers(dlg);
        AddTooltip(dlg);
        FillList(dlg);
        FillTree(dlg);
        RECT c;
        GetClientRect(dlg, &c);
        // Right edges, not widths: a client width of 400 gives 200 and 300, and -1 runs to the
        // end. The parts have to exist before texts are set in them.
        const int parts[] = {c.right / 2, c.right * 3 / 4, -1};
        SendDlgItemMessageW(dlg, IDC_STATUS, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
        SetStatus(dlg, 0, L"Ready");
        SetStatus(dlg, 1, L"Operator: admin");
        SetStatus(dlg, 2, L"2024-05-06 09:30");
        return TRUE;
    }
    case WM_NOTIFY: {
        const LRESULT r = OnNotify(dlg, reinterpret_cast<NMHDR*>(l));
        // A dialog procedure's own return value just says that the message was handled. The answer
        // for the control has to go through DWLP_MSGRESULT, or the list would not get its
        // custom-draw reply.
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, r);
        return TRUE;
    }
    case WM_COMMAND: {
        const WORD id = LOWORD(w), code = HIWORD(w);
        // Escape and the close box arrive here as IDCANCEL. The dialog is modeless, so it is
        // destroyed and not ended with EndDialog.
        if (id == IDCANCEL) {
            DestroyWindow(dlg);
            return TRUE;
        }
        if (id == IDC_CMD_NEW || id == IDC_CMD_OPEN || id == IDC_CMD_FLAG) {
            Record("WM_COMMAND " + std::to_string(id));
            SetStatus(dlg, 0, L"Command " + std::to_wstring(id));
        }
        if (id == IDC_HELPBTN && code == BN_CLICKED) Record("BN_CLICKED help");
        if (id == IDC_NOTE && code == EN_CHANGE) Record("EN_CHANGE note");
        return TRUE;
    }
    case WM_DESTROY:
        // Ends the caller's message loop, for a program in which this dialog is the main window.
        if (quitWhenClosed) PostQuitMessage(0);
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

HWND CreateControlsGallery(HWND owner, Log* log, bool quitOnClose) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterCanvas();
    // WM_INITDIALOG runs inside CreateDialogParamW and reads the rows, the log and the pictures,
    // so all of them have to be ready before that call.
    FillRows();
    logTarget = log;
    quitWhenClosed = quitOnClose;
    // Forgets the column sorted in an earlier dialog, so the first click sorts upwards again.
    sortColumn = -1;
    // Made at the first opening and kept in the module for later ones.
    if (!images) images = MakeImages();
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_CONTROLS), owner, GalleryProc, 0);
    if (dlg) {
        SetWindowPos(dlg, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(dlg, SW_SHOW);
    }
    // Null when the dialog could not be made. As it is modeless, the caller has to run the message
    // loop.
    return dlg;
}

}  // namespace gallery
