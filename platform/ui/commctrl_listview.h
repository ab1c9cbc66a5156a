/*
 * Declares the numbers and record layouts through which a program and these two controls talk; the
 * code that runs here is two small shift helpers. A request goes out as a message number with its
 * arguments in wParam and lParam, often a pointer to a record whose mask says which fields take
 * part. The control answers through that record or the message result, and reports events to its
 * parent with WM_NOTIFY, whose lParam points at a record that starts with an NMHDR. Bits, numbers
 * and field order form a contract with code written for Windows, so changing one can break callers
 * without a compile error.
 */
#pragma once
// "SysHeader32" and "SysListView32": the header control and the list view in
// report mode (columns, items with sub-items and item data, check boxes,
// full-row select, grid lines, info tips, owner-drawn rows, custom draw,
// sorting through a callback), with Windows' numbers.
//
// Sections: header / list view styles / list view records / list view
//           messages / list view notifications
#include "platform/ui/commctrl.h"

// ---- header ---------------------------------------------------------------------------------------
constexpr DWORD HDS_HORZ = 0x0000;
// These are separate bits to be joined with OR. HDS_HORZ is 0, so it cannot be tested with &.
constexpr DWORD HDS_BUTTONS = 0x0002;
constexpr DWORD HDS_HOTTRACK = 0x0004;
constexpr DWORD HDS_HIDDEN = 0x0008;
constexpr DWORD HDS_DRAGDROP = 0x0040;
constexpr DWORD HDS_FULLDRAG = 0x0080;
constexpr DWORD HDS_FILTERBAR = 0x0100;
constexpr DWORD HDS_FLAT = 0x0200;

constexpr UINT HDI_WIDTH = 0x0001;
// Width and height share one bit because HDITEMW has a single extent field, cxy; the mask alone
// cannot tell which of the two is meant.
constexpr UINT HDI_HEIGHT = HDI_WIDTH;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_BITMAP = 0x0010;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_DI_SETITEM = 0x0040;
constexpr UINT HDI_ORDER = 0x0080;
constexpr UINT HDI_FILTER = 0x0100;

constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
// The low two bits hold one alignment value, not two flags. Mask first and then compare: for fmt
// 0x4001, fmt & HDF_JUSTIFYMASK is 1, which is HDF_RIGHT with HDF_STRING beside it.
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_RTLREADING = 0x0004;
constexpr int HDF_CHECKBOX = 0x0040;
constexpr int HDF_CHECKED = 0x0080;
// The two arrows are independent bits, so code that flips the sort direction has to clear both
// before it sets one.
constexpr int HDF_SORTDOWN = 0x0200;
constexpr int HDF_SORTUP = 0x0400;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

// One record serves insert, set and get. Fill in mask first: a field whose HDI_ bit is missing
// from it is not part of the exchange, whatever it holds.
struct HDITEMW {
    UINT mask;
    int cxy;
    // Text to store when setting. When getting, it is a buffer the caller provides, and cchTextMax
    // gives its size in characters, not bytes.
    LPWSTR pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    // Position on screen from left to right, which differs from the item index once columns have
    // been dragged.
    int iOrder;
    UINT type;
    void* pvFilter;
    UINT state;
};
using LPHDITEMW = HDITEMW*;

// Used with HDM_LAYOUT. The caller owns both targets: prc gives the space available, and pwpos
// receives the place the header wants in it.
struct HDLAYOUT {
    RECT* prc;
    WINDOWPOS* pwpos;
};

constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_ONDIVOPEN = 0x0008;
constexpr UINT HHT_ABOVE = 0x0100;
constexpr UINT HHT_BELOW = 0x0200;
constexpr UINT HHT_TORIGHT = 0x0400;
constexpr UINT HHT_TOLEFT = 0x0800;

// The caller fills pt in client coordinates; flags and iItem come back, with HHT_ bits in flags.
struct HDHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
};

constexpr UINT HDM_FIRST = 0x1200;
// Offsets are decimal on a hexadecimal base, so HDM_INSERTITEMW is 0x1200 + 10 = 0x120A. Gaps such
// as +1, +3 and +4 are the places of the ANSI forms in Windows and should not be reused.
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;
constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17;
constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18;
// The names without a suffix are the same numbers as the W names, so a switch cannot have a case
// for both.
constexpr UINT HDM_INSERTITEM = HDM_INSERTITEMW;
constexpr UINT HDM_GETITEM = HDM_GETITEMW;
constexpr UINT HDM_SETITEM = HDM_SETITEMW;

// Notification codes count down from their base. With Windows' base of 0 - 300, HDN_ITEMCLICKW is
// -322 when read as a signed number.
constexpr UINT HDN_ITEMCHANGINGW = HDN_FIRST - 20;
constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
constexpr UINT HDN_ITEMCLICKW = HDN_FIRST - 22;
constexpr UINT HDN_ITEMDBLCLICKW = HDN_FIRST - 23;
constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;
constexpr UINT HDN_TRACKW = HDN_FIRST - 28;
constexpr UINT HDN_BEGINDRAG = HDN_FIRST - 10;
constexpr UINT HDN_ENDDRAG = HDN_FIRST - 11;
constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGW;
constexpr UINT HDN_ITEMCHANGED = HDN_ITEMCHANGEDW;
constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKW;
constexpr UINT HDN_ITEMDBLCLICK = HDN_ITEMDBLCLICKW;
constexpr UINT HDN_DIVIDERDBLCLICK = HDN_DIVIDERDBLCLICKW;
constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKW;
constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKW;
constexpr UINT HDN_TRACK = HDN_TRACKW;

struct NMHEADERW {
    // Must stay the first field: a WM_NOTIFY handler reads lParam as an NMHDR, looks at the code
    // and then casts the same pointer to this record.
    NMHDR hdr;
    int iItem;
    int iButton;  // 0 left, 1 right, 2 middle
    // May be null, depending on the notification. When it is set, its own mask tells which fields
    // hold something.
    HDITEMW* pitem;
};
using LPNMHEADERW = NMHEADERW*;

// ---- list view styles -------------------------------------------------------------------------------
constexpr DWORD LVS_ICON = 0x0000;
// The view is a two-bit value under LVS_TYPEMASK. LVS_LIST is 3, so it contains the LVS_REPORT
// bit; test (style & LVS_TYPEMASK) == LVS_REPORT, since a plain & would accept list view too.
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_ALIGNTOP = 0x0000;
constexpr DWORD LVS_ALIGNLEFT = 0x0800;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// These bits are a set of their own and overlap the LVS_ values: LVS_EX_GRIDLINES and LVS_REPORT
// are both 1. They are set by LVM_SETEXTENDEDLISTVIEWSTYLE, not passed among the window styles at
// creation.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x00000002;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_TRACKSELECT = 0x00000008;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;
constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x00000080;
constexpr DWORD LVS_EX_FLATSB = 0x00000100;
constexpr DWORD LVS_EX_REGIONAL = 0x00000200;
constexpr DWORD LVS_EX_INFOTIP = 0x00000400;
constexpr DWORD LVS_EX_UNDERLINEHOT = 0x00000800;
constexpr DWORD LVS_EX_UNDERLINECOLD = 0x00001000;
constexpr DWORD LVS_EX_MULTIWORKAREAS = 0x00002000;
constexpr DWORD LVS_EX_LABELTIP = 0x00004000;
constexpr DWORD LVS_EX_BORDERSELECT = 0x00008000;
constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x00010000;
constexpr DWORD LVS_EX_HIDELABELS = 0x00020000;
constexpr DWORD LVS_EX_SINGLEROW = 0x00040000;
constexpr DWORD LVS_EX_SNAPTOGRID = 0x00080000;
constexpr DWORD LVS_EX_SIMPLESELECT = 0x00100000;

// ---- list view records --------------------------------------------------------------------------------
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVCF_IMAGE = 0x0010;
constexpr UINT LVCF_ORDER = 0x0020;

constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// Alignment is a value in the low two bits, as in the header's fmt, so it needs masking before a
// comparison.
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr int LVCFMT_IMAGE = 0x0800;
constexpr int LVCFMT_BITMAP_ON_RIGHT = 0x1000;
// The alignment, image and bitmap-on-right values equal their HDF_ counterparts, but 0x8000 does
// not carry over: in a header item that bit is HDF_OWNERDRAW. Don't copy fmt across unfiltered.
constexpr int LVCFMT_COL_HAS_IMAGES = 0x8000;

// The LVCF_ bits in mask choose the fields that count, for setting and getting alike.
struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    // Ties the column to the sub-item index it shows, which is separate from the display position
    // in iOrder.
    int iSubItem;
    int iImage;
    int iOrder;
};
using LPLVCOLUMNW = LVCOLUMNW*;

constexpr UINT LVIF_TEXT = 0x00000001;
constexpr UINT LVIF_IMAGE = 0x00000002;
constexpr UINT LVIF_PARAM = 0x00000004;
constexpr UINT LVIF_STATE = 0x00000008;
constexpr UINT LVIF_INDENT = 0x00000010;
constexpr UINT LVIF_GROUPID = 0x00000100;
constexpr UINT LVIF_COLUMNS = 0x00000200;
constexpr UINT LVIF_NORECOMPUTE = 0x00000800;
// Added to the mask by a handler of LVN_GETDISPINFO to have the control keep the answer instead of
// asking again.
constexpr UINT LVIF_DI_SETITEM = 0x00001000;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_GLOW = 0x0010;
constexpr UINT LVIS_ACTIVATING = 0x0020;
// State is a packed word: single flags in the low byte, an overlay index in bits 8..11 and the
// state-image index above it.
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
// To read a check box, mask with this and shift right by 12: state 0x2003 gives 2, which is
// checked, while the low bits say focused and selected.
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

// The state-image index kept in bits 12..15 of an item's state: with
// LVS_EX_CHECKBOXES 1 is unchecked and 2 checked.
inline constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
// The index is not masked, so it must stay within 0..15: 2 gives 0x0200, but 16 would give 0x1000
// and land in the state-image bits.
inline constexpr UINT INDEXTOOVERLAYMASK(UINT i) { return i << 8; }

// Negative values stand apart from real image indexes. This one makes the control ask the parent
// through LVN_GETDISPINFO; I_IMAGENONE means no image at all.
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;

// Carries an item or one of its cells in both directions, with the LVIF_ bits in mask choosing the
// fields.
struct LVITEMW {
    UINT mask;
    int iItem;
    // 0 is the item itself, shown in the first column; its sub-items count from 1.
    int iSubItem;
    UINT state;
    // Limits a state change to the bits set here. Checking a row with stateMask 0xF000 and state
    // 0x2000 leaves its selection and focus bits alone.
    UINT stateMask;
    LPWSTR pszText;
    // Size of the caller's buffer in characters, which matters when text is being fetched.
    int cchTextMax;
    int iImage;
    // The caller's own value for the whole item. LVM_SORTITEMS hands it to the compare callback,
    // so it has to identify the item without relying on its index, which sorting changes.
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    UINT* puColumns;
};
using LPLVITEMW = LVITEMW*;

constexpr UINT LVNI_ALL = 0x0000;
// The four state filters have the same values as the matching LVIS_ bits; the directions sit in
// bits 8..11. To walk a selection, start LVM_GETNEXTITEM at -1 with LVNI_SELECTED and feed each
// answer back in until it returns -1.
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVNI_CUT = 0x0004;
constexpr UINT LVNI_DROPHILITED = 0x0008;
constexpr UINT LVNI_ABOVE = 0x0100;
constexpr UINT LVNI_BELOW = 0x0200;
constexpr UINT LVNI_TOLEFT = 0x0400;
constexpr UINT LVNI_TORIGHT = 0x0800;

// Codes, not flags. The caller puts one in the left field of the RECT it passes to
// LVM_GETITEMRECT; the answer overwrites it, so set it again before reusing the RECT.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// Works out to 0x000E. Bit 0x0008 is also LVHT_ABOVE, so a point above the list passes a test
// against this mask; check iItem as well to know that an item was hit.
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;

// The caller sets pt in client coordinates and the control fills in the rest. iItem is -1 when no
// item is there, and iSubItem is meant for LVM_SUBITEMHITTEST.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
    int iGroup;
};
using LPLVHITTESTINFO = LVHITTESTINFO*;

constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_SUBSTRING = 0x0004;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;
constexpr UINT LVFI_NEARESTXY = 0x0040;

// flags decides which of the other fields matter: lParam with LVFI_PARAM, psz with the text
// searches, pt and vkDirection with LVFI_NEARESTXY.
struct LVFINDINFOW {
    UINT flags;
    LPCWSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};

constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
// The image list that the index in state bits 12..15 selects from.
constexpr int LVSIL_STATE = 2;

// Passed in place of a width; being negative, these two cannot be mistaken for a pixel count.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// LVM_SORTITEMS: the callback gets the two items' data and the sort
// parameter; a positive answer puts the first after the second. Callbacks
// that answer only 1 and 0 (after / not after) sort correctly too; the sort
// is stable.
using PFNLVCOMPARE = int (*)(LPARAM item1, LPARAM item2, LPARAM sortParam);

// ---- list view messages ---------------------------------------------------------------------------------
constexpr UINT LVM_FIRST = 0x1000;
// As with the header, offsets are decimal on a hexadecimal base: LVM_GETITEMCOUNT is 0x1004 and
// LVM_GETITEMW is 0x1000 + 75 = 0x104B.
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
// Later items move down by one index after a deletion, so delete several from the highest index to
// the lowest.
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETCALLBACKMASK = LVM_FIRST + 10;
constexpr UINT LVM_SETCALLBACKMASK = LVM_FIRST + 11;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_GETITEMPOSITION = LVM_FIRST + 16;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETVIEWRECT = LVM_FIRST + 34;
constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_GETORIGIN = LVM_FIRST + 41;
constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
// Takes the item index in wParam, where -1 means all items, and uses state and stateMask from the
// LVITEMW.
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
// wParam is a mask of the LVS_EX_ bits to change and lParam holds their new values. A mask of 0
// replaces the whole set, which drops bits that lParam leaves out.
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
// The RECT is input as well as output: top carries the sub-item index and left an LVIR_ code
// before the call.
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;
constexpr UINT LVM_SETHOTITEM = LVM_FIRST + 60;
constexpr UINT LVM_GETHOTITEM = LVM_FIRST + 61;
constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
constexpr UINT LVM_SETTOOLTIPS = LVM_FIRST + 74;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_GETTOOLTIPS = LVM_FIRST + 78;
// Unlike LVM_SORTITEMS, this hands the callback the two item indexes instead of their item data,
// so a callback written for one does not suit the other.
constexpr UINT LVM_SORTITEMSEX = LVM_FIRST + 81;
constexpr UINT LVM_FINDITEMW = LVM_FIRST + 83;
constexpr UINT LVM_GETSTRINGWIDTHW = LVM_FIRST + 87;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
constexpr UINT LVM_SETSELECTEDCOLUMN = LVM_FIRST + 140;
constexpr UINT LVM_SETVIEW = LVM_FIRST + 142;
constexpr UINT LVM_GETVIEW = LVM_FIRST + 143;
constexpr UINT LVM_SETINFOTIP = LVM_FIRST + 173;
constexpr UINT LVM_GETITEM = LVM_GETITEMW;
constexpr UINT LVM_SETITEM = LVM_SETITEMW;
constexpr UINT LVM_INSERTITEM = LVM_INSERTITEMW;
constexpr UINT LVM_FINDITEM = LVM_FINDITEMW;
constexpr UINT LVM_GETSTRINGWIDTH = LVM_GETSTRINGWIDTHW;
constexpr UINT LVM_GETCOLUMN = LVM_GETCOLUMNW;
constexpr UINT LVM_SETCOLUMN = LVM_SETCOLUMNW;
constexpr UINT LVM_INSERTCOLUMN = LVM_INSERTCOLUMNW;
constexpr UINT LVM_GETITEMTEXT = LVM_GETITEMTEXTW;
constexpr UINT LVM_SETITEMTEXT = LVM_SETITEMTEXTW;

// ---- list view notifications ------------------------------------------------------------------------------
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
// Sent after the change has been made; LVN_ITEMCHANGING comes before it and can be answered TRUE
// to refuse the change.
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;
constexpr UINT LVN_BEGINRDRAG = LVN_FIRST - 11;
constexpr UINT LVN_ODCACHEHINT = LVN_FIRST - 13;
constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT LVN_ODSTATECHANGED = LVN_FIRST - 15;
constexpr UINT LVN_HOTTRACK = LVN_FIRST - 21;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVN_MARQUEEBEGIN = LVN_FIRST - 56;
constexpr UINT LVN_GETINFOTIPW = LVN_FIRST - 58;
constexpr UINT LVN_BEGINLABELEDITW = LVN_FIRST - 75;
constexpr UINT LVN_ENDLABELEDITW = LVN_FIRST - 76;
// Asks the parent for what the list does not hold itself, such as an image set to I_IMAGECALLBACK.
// The handler fills the fields named in the mask of NMLVDISPINFOW's item.
constexpr UINT LVN_GETDISPINFOW = LVN_FIRST - 77;
constexpr UINT LVN_SETDISPINFOW = LVN_FIRST - 78;
constexpr UINT LVN_ODFINDITEMW = LVN_FIRST - 79;
constexpr UINT LVN_GETINFOTIP = LVN_GETINFOTIPW;
constexpr UINT LVN_GETDISPINFO = LVN_GETDISPINFOW;
constexpr UINT LVN_SETDISPINFO = LVN_SETDISPINFOW;
constexpr UINT LVN_BEGINLABELEDIT = LVN_BEGINLABELEDITW;
constexpr UINT LVN_ENDLABELEDIT = LVN_ENDLABELEDITW;

// LVN_ITEMCHANGING/CHANGED, LVN_INSERTITEM, LVN_DELETEITEM, LVN_COLUMNCLICK
// (iSubItem = the column), LVN_BEGINDRAG.
struct NMLISTVIEW {
    NMHDR hdr;
    // -1 when the notification is not about one particular item.
    int iItem;
    int iSubItem;
    // Compare with uOldState to find what changed: an item has just been selected if LVIS_SELECTED
    // is set here and clear there.
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;  // LVIF_STATE, LVIF_TEXT, LVIF_PARAM, ...
    POINT ptAction;
    LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;

// NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RDBLCLK and LVN_ITEMACTIVATE.
struct NMITEMACTIVATE {
    // The fields up to lParam match NMLISTVIEW in type and order; uKeyFlags follows them.
    NMHDR hdr;
    // -1 when the click hit no item, so check it before using it as an index.
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;  // LVKF_*
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
constexpr UINT LVKF_ALT = 0x0001;
constexpr UINT LVKF_CONTROL = 0x0002;
constexpr UINT LVKF_SHIFT = 0x0004;

struct NMLVDISPINFOW {
    NMHDR hdr;
    LVITEMW item;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// Set when the item's text is already fully visible, so a tip that would just repeat it adds
// nothing.
constexpr DWORD LVGIT_UNFOLDED = 0x0001;
struct NMLVGETINFOTIPW {
    NMHDR hdr;
    DWORD dwFlags;
    LPWSTR pszText;  // holds the item's text on entry
    // Room in pszText in characters, terminator included. A handler that appends to the text has
    // to stay within it.
    int cchTextMax;
    int iItem;
    int iSubItem;
    LPARAM lParam;
};
using LPNMLVGETINFOTIPW = NMLVGETINFOTIPW*;

struct NMLVCUSTOMDRAW {
    // Must come first. NMCUSTOMDRAW itself starts with an NMHDR, so one pointer serves as all
    // three types.
    NMCUSTOMDRAW nmcd;
    // The handler writes this and clrTextBk to recolour the text. When drawing cell by cell, set
    // both for each cell, since a colour chosen for one can carry over to the next.
    COLORREF clrText;
    COLORREF clrTextBk;
    // Meaningful in the sub-item drawing stages; check the stage in nmcd before relying on it.
    int iSubItem;
    DWORD dwItemType;
    COLORREF clrFace;
    int iIconEffect;
    int iIconPhase;
    int iPartId;
    int iStateId;
    RECT rcText;
    UINT uAlign;
};
using LPNMLVCUSTOMDRAW = NMLVCUSTOMDRAW*;
