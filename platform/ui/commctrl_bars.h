/*
 * Gives the message numbers, style bits, notification codes and records through which a program
 * drives tool tips, status bars, tool bars and rebars. A program sends a message with a record or
 * index to the control, and the control answers with WM_NOTIFY records that begin with an NMHDR.
 * Message numbers start from WM_USER and repeat between the four classes, so a number has meaning
 * only together with the window it is sent to. Notification codes count down from the bases in
 * commctrl.h. That header also includes this one at its end; the include guard cuts the circle, so
 * its types and bases are defined before the code below.
 */
#pragma once
// "tooltips_class32", "msctls_statusbar32", "ToolbarWindow32" and
// "ReBarWindow32", with Windows' numbers.
//
// Sections: tool tips / status bar / tool bar / rebar
#include "platform/ui/commctrl.h"

// ---- tool tips -------------------------------------------------------------------------------------
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_NOANIMATE = 0x10;
constexpr DWORD TTS_NOFADE = 0x20;
constexpr DWORD TTS_BALLOON = 0x40;
constexpr DWORD TTS_CLOSE = 0x80;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_RTLREADING = 0x0004;
// With this flag the tool tip watches the tool window's mouse messages itself; without it the
// owner has to pass them on with TTM_RELAYEVENT.
constexpr UINT TTF_SUBCLASS = 0x0010;
// A tracking tip does not follow the hover timing: the program shows and hides it with
// TTM_TRACKACTIVATE and moves it with TTM_TRACKPOSITION. TTF_ABSOLUTE matters only beside this
// flag.
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;
constexpr UINT TTF_TRANSPARENT = 0x0100;
constexpr UINT TTF_PARSELINKS = 0x1000;
// Belongs in the uFlags of NMTTDISPINFOW, not in a tool's own flags: the parent sets it in its
// answer so that the tool tip keeps the text and need not ask again.
constexpr UINT TTF_DI_SETITEM = 0x8000;

// A tool: a window (TTF_IDISHWND: uId is the window) or a rectangle of a
// window (hwnd + uId). lpszText: the text, a string id of hinst, or
// LPSTR_TEXTCALLBACKW (TTN_GETDISPINFOW to the tool's window).
struct TTTOOLINFOW {
    // Set by the caller before the record is sent. It tells which of the two accepted layouts the
    // memory has, so fields past the given size must not be read or written.
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    // TTTOOLINFOW_V1_SIZE is the offset of this field, so it and lpReserved lie outside the short
    // record. With 8-byte pointers and 4-byte UINT and LONG that offset is 4 + 4 + 8 + 8 + 16 + 8
    // + 8 = 56. A field added or moved above this line would change the short size too.
    LPARAM lParam;
    void* lpReserved;
};
using LPTTTOOLINFOW = TTTOOLINFOW*;
using TOOLINFOW = TTTOOLINFOW;
// The record's size before lParam was added, accepted as well.
constexpr UINT TTTOOLINFOW_V1_SIZE = static_cast<UINT>(offsetof(TTTOOLINFOW, lParam));

// Goes with TTM_HITTESTW: the caller fills in the window and the point, and ti receives the tool
// found there. ti is a full TTTOOLINFOW with its own cbSize, which also has to be set first.
struct TTHITTESTINFOW {
    HWND hwnd;
    POINT pt;
    TTTOOLINFOW ti;
};

// These numbers are private to the tool tip class. WM_USER + 7, for example, is TTM_RELAYEVENT
// here, SB_GETBORDERS for a status bar and RB_SETPARENT for a rebar, so a message sent to the
// wrong kind of window is taken for another one.
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_WINDOWFROMPOINT = WM_USER + 16;
constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;
constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;
constexpr UINT TTM_SETTIPBKCOLOR = WM_USER + 19;
constexpr UINT TTM_SETTIPTEXTCOLOR = WM_USER + 20;
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_GETTIPBKCOLOR = WM_USER + 22;
constexpr UINT TTM_GETTIPTEXTCOLOR = WM_USER + 23;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_SETMARGIN = WM_USER + 26;
constexpr UINT TTM_GETMARGIN = WM_USER + 27;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_POPUP = WM_USER + 34;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
constexpr UINT TTM_SETTOOLINFOW = WM_USER + 54;
constexpr UINT TTM_HITTESTW = WM_USER + 55;
constexpr UINT TTM_GETTEXTW = WM_USER + 56;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
constexpr UINT TTM_ENUMTOOLSW = WM_USER + 58;
constexpr UINT TTM_GETCURRENTTOOLW = WM_USER + 59;
// The names without the W are the same numbers as the wide ones, not separate messages. A switch
// that lists both names of a pair as cases does not compile.
constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLW;
constexpr UINT TTM_DELTOOL = TTM_DELTOOLW;
constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTW;
constexpr UINT TTM_GETTOOLINFO = TTM_GETTOOLINFOW;
constexpr UINT TTM_SETTOOLINFO = TTM_SETTOOLINFOW;
constexpr UINT TTM_HITTEST = TTM_HITTESTW;
constexpr UINT TTM_GETTEXT = TTM_GETTEXTW;
constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTW;
constexpr UINT TTM_ENUMTOOLS = TTM_ENUMTOOLSW;
constexpr UINT TTM_GETCURRENTTOOL = TTM_GETCURRENTTOOLW;

// The TTDT_ values choose which delay TTM_SETDELAYTIME and TTM_GETDELAYTIME work on, and travel in
// wParam, hence their type.
constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

// The subtraction wraps around in unsigned arithmetic: TTN_FIRST is -520, so this is -530, held as
// 4294966766. Compare codes as UINT. The tab control's codes begin at -550, which bounds the
// numbers free for tool tips.
constexpr UINT TTN_GETDISPINFOW = TTN_FIRST - 10;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;
constexpr UINT TTN_LINKCLICK = TTN_FIRST - 3;
constexpr UINT TTN_GETDISPINFO = TTN_GETDISPINFOW;
constexpr UINT TTN_NEEDTEXTW = TTN_GETDISPINFOW;
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTW;

// TTN_GETDISPINFOW: hdr.idFrom = the tool's uId; the parent points lpszText
// at a text (valid until the next message), fills szText, or names a string
// of hinst.
struct NMTTDISPINFOW {
    // The header has to stay the first field: the parent receives a pointer in lParam, reads it as
    // an NMHDR to learn the code, and only then treats it as this larger record.
    NMHDR hdr;
    LPWSTR lpszText;
    // Room for 79 characters and the closing zero; a longer text has to be handed over through
    // lpszText.
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;
using TOOLTIPTEXTW = NMTTDISPINFOW;

// ---- status bar ---------------------------------------------------------------------------------
constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD SBARS_TOOLTIPS = 0x0800;
// The same bit as SBARS_TOOLTIPS under a second name; both are window styles, given when the
// status bar is created.
constexpr DWORD SBT_TOOLTIPS = 0x0800;

constexpr UINT SB_SETTEXTW = WM_USER + 11;
constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
constexpr UINT SB_GETTEXTW = WM_USER + 13;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETBORDERS = WM_USER + 7;
constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
constexpr UINT SB_SIMPLE = WM_USER + 9;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SB_ISSIMPLE = WM_USER + 14;
constexpr UINT SB_SETICON = WM_USER + 15;
constexpr UINT SB_SETTIPTEXTW = WM_USER + 17;
constexpr UINT SB_GETTIPTEXTW = WM_USER + 19;
constexpr UINT SB_GETICON = WM_USER + 20;
// A message shared by the bar controls, numbered from CCM_FIRST: 0x2000 + 1 = 0x2001, well away
// from the WM_USER numbers around it.
constexpr UINT SB_SETBKCOLOR = CCM_SETBKCOLOR;
constexpr UINT SB_SETTEXT = SB_SETTEXTW;
constexpr UINT SB_GETTEXT = SB_GETTEXTW;
constexpr UINT SB_GETTEXTLENGTH = SB_GETTEXTLENGTHW;
constexpr UINT SB_SETTIPTEXT = SB_SETTIPTEXTW;
constexpr UINT SB_GETTIPTEXT = SB_GETTIPTEXTW;

// SB_SETTEXT's wParam: the part (low byte; SB_SIMPLEID for the simple mode)
// ORed with a drawing kind.
constexpr WPARAM SB_SIMPLEID = 0x00FF;
// The drawing kinds start above the low byte, so they never disturb the part number. Part 2 with
// SBT_POPOUT is 0x0002 | 0x0200 = 0x0202; masking with 0x00FF gives back 2.
constexpr WPARAM SBT_OWNERDRAW = 0x1000;
constexpr WPARAM SBT_NOBORDERS = 0x0100;
constexpr WPARAM SBT_POPOUT = 0x0200;
constexpr WPARAM SBT_RTLREADING = 0x0400;
// Equal in value to SBT_TOOLTIPS, but that one is a window style while this one goes into
// SB_SETTEXT's wParam.
constexpr WPARAM SBT_NOTABPARSING = 0x0800;

constexpr UINT SBN_SIMPLEMODECHANGE = SBN_FIRST - 0;

// ---- tool bar ---------------------------------------------------------------------------------------
constexpr DWORD TBSTYLE_BUTTON = 0x0000;
// The values up to 0x0020 are styles of a single button and belong in fsStyle. As window styles
// the same bits would be read as CCS_ placement: TBSTYLE_SEP equals CCS_TOP, and TBSTYLE_CHECK
// equals CCS_NOMOVEY.
constexpr DWORD TBSTYLE_SEP = 0x0001;
constexpr DWORD TBSTYLE_CHECK = 0x0002;
constexpr DWORD TBSTYLE_GROUP = 0x0004;
constexpr DWORD TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr DWORD TBSTYLE_DROPDOWN = 0x0008;
constexpr DWORD TBSTYLE_AUTOSIZE = 0x0010;
constexpr DWORD TBSTYLE_NOPREFIX = 0x0020;
// From here to 0x8000 the bits are styles of the tool bar window. They do not fit in the BYTE of
// fsStyle and leave the low byte free for the CCS_ styles.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_ALTDRAG = 0x0400;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_CUSTOMERASE = 0x2000;
constexpr DWORD TBSTYLE_REGISTERDROP = 0x4000;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
// Extended styles are a number space of their own, set with TB_SETEXTENDEDSTYLE; mixed into the
// window style, their bits would mean something else.
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x00000001;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x00000008;
constexpr DWORD TBSTYLE_EX_HIDECLIPPEDBUTTONS = 0x00000010;
constexpr DWORD TBSTYLE_EX_DOUBLEBUFFER = 0x00000080;

// Button styles typed as BYTE to match fsStyle. Up to 0x20 they equal the TBSTYLE_ names above;
// BTNS_SHOWTEXT and BTNS_WHOLEDROPDOWN have no such twin.
constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_SEP = 0x01;
constexpr BYTE BTNS_CHECK = 0x02;
constexpr BYTE BTNS_GROUP = 0x04;
// Two bits, 0x04 | 0x02 = 0x06. Test with (style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP, since a
// plain nonzero test also accepts a button that has only BTNS_CHECK.
constexpr BYTE BTNS_CHECKGROUP = BTNS_GROUP | BTNS_CHECK;
constexpr BYTE BTNS_DROPDOWN = 0x08;
constexpr BYTE BTNS_AUTOSIZE = 0x10;
constexpr BYTE BTNS_NOPREFIX = 0x20;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
// A button is enabled only while this bit is set, so a zero-filled TBBUTTON describes a disabled
// one. TB_SETSTATE gives the whole state at once: keep this bit when adding another.
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTATE_WRAP = 0x20;
constexpr BYTE TBSTATE_ELLIPSES = 0x40;
constexpr BYTE TBSTATE_MARKED = 0x80;

// iBitmap: an index of the tool bar's image list (I_IMAGENONE: none);
// iString: an index of the tool bar's strings or a text pointer.
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    // Fills the record up to offset 16 (4 + 4 + 1 + 1 + 6), where the pointer-sized dwData begins
    // on an 8-byte boundary. TB_ADDBUTTONSW takes an array of these records, so their size is also
    // the step from one button to the next.
    BYTE bReserved[6];
    DWORD_PTR dwData;
    // Pointer-sized because it may hold either an index or an address; storing it in an int would
    // cut off a pointer.
    INT_PTR iString;
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

struct TBADDBITMAP {
    HINSTANCE hInst;
    // Wide enough for a resource id or a bitmap handle; in Windows' interface a null hInst says
    // that it is a handle.
    UINT_PTR nID;
};

// The TBIF_ bits go into dwMask and name the fields of TBBUTTONINFOW that take part. A field whose
// bit is missing is neither applied nor filled in.
constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;
// Selects no field: it makes the message's wParam a button index instead of a command id.
constexpr DWORD TBIF_BYINDEX = 0x80000000;

struct TBBUTTONINFOW {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPWSTR pszText;
    // The size of the buffer at pszText, in characters, which the caller supplies when it asks for
    // the text.
    int cchText;
};

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_INDETERMINATE = WM_USER + 5;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBITMAP = WM_USER + 19;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
// Takes a button's index, while TB_GETRECT takes its command id. Indexes shift when buttons are
// inserted or deleted; TB_COMMANDTOINDEX turns an id into the current index.
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETTOOLTIPS = WM_USER + 36;
constexpr UINT TB_SETPARENT = WM_USER + 37;
constexpr UINT TB_SETROWS = WM_USER + 39;
constexpr UINT TB_GETROWS = WM_USER + 40;
constexpr UINT TB_SETCMDID = WM_USER + 42;
constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
constexpr UINT TB_GETRECT = WM_USER + 51;
constexpr UINT TB_SETHOTIMAGELIST = WM_USER + 52;
constexpr UINT TB_GETHOTIMAGELIST = WM_USER + 53;
constexpr UINT TB_SETDISABLEDIMAGELIST = WM_USER + 54;
constexpr UINT TB_GETDISABLEDIMAGELIST = WM_USER + 55;
constexpr UINT TB_SETSTYLE = WM_USER + 56;
constexpr UINT TB_GETSTYLE = WM_USER + 57;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_SETBUTTONWIDTH = WM_USER + 59;
constexpr UINT TB_SETMAXTEXTROWS = WM_USER + 60;
constexpr UINT TB_GETTEXTROWS = WM_USER + 61;
constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
constexpr UINT TB_INSERTBUTTONW = WM_USER + 67;
constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
constexpr UINT TB_HITTEST = WM_USER + 69;
constexpr UINT TB_GETHOTITEM = WM_USER + 71;
constexpr UINT TB_SETHOTITEM = WM_USER + 72;
constexpr UINT TB_GETBUTTONTEXTW = WM_USER + 75;
constexpr UINT TB_ADDSTRINGW = WM_USER + 77;
constexpr UINT TB_GETMAXSIZE = WM_USER + 83;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;
constexpr UINT TB_GETPADDING = WM_USER + 86;
constexpr UINT TB_SETPADDING = WM_USER + 87;
constexpr UINT TB_GETBUTTONINFO = TB_GETBUTTONINFOW;
constexpr UINT TB_SETBUTTONINFO = TB_SETBUTTONINFOW;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONW;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSW;
constexpr UINT TB_GETBUTTONTEXT = TB_GETBUTTONTEXTW;
constexpr UINT TB_ADDSTRING = TB_ADDSTRINGW;

constexpr UINT TBN_GETBUTTONINFOW = TBN_FIRST - 20;
constexpr UINT TBN_DROPDOWN = TBN_FIRST - 10;
constexpr UINT TBN_HOTITEMCHANGE = TBN_FIRST - 13;
constexpr UINT TBN_DELETINGBUTTON = TBN_FIRST - 15;
constexpr UINT TBN_GETDISPINFOW = TBN_FIRST - 17;
constexpr UINT TBN_GETINFOTIPW = TBN_FIRST - 19;
constexpr UINT TBN_GETINFOTIP = TBN_GETINFOTIPW;

// TBN_GETINFOTIPW: the parent copies (or points, pszText) the tip of the
// button whose command is iItem; what it leaves empty shows no tip.
struct NMTBGETINFOTIPW {
    NMHDR hdr;
    LPWSTR pszText;
    // The capacity of pszText in characters, closing zero included; a parent that copies its tip
    // there must stay within it.
    int cchTextMax;
    int iItem;
    LPARAM lParam;
};
using LPNMTBGETINFOTIPW = NMTBGETINFOTIPW*;

// TBN_HOTITEMCHANGE: the button under the mouse changed (TRUE keeps the old one).
constexpr DWORD HICF_OTHER = 0x00000000;
constexpr DWORD HICF_MOUSE = 0x00000001;
constexpr DWORD HICF_ARROWKEYS = 0x00000002;
constexpr DWORD HICF_ACCELERATOR = 0x00000004;
// On entering there is no earlier hot button, so idOld has no meaning; on leaving the same holds
// for idNew.
constexpr DWORD HICF_ENTERING = 0x00000010;
constexpr DWORD HICF_LEAVING = 0x00000020;
struct NMTBHOTITEM {
    NMHDR hdr;
    int idOld;
    int idNew;
    DWORD dwFlags;
};

struct NMTOOLBARW {
    NMHDR hdr;
    int iItem;
    TBBUTTON tbButton;
    int cchText;
    LPWSTR pszText;
    // The button's place in the tool bar, which lets a TBN_DROPDOWN handler open its menu right
    // below it after converting to screen coordinates.
    RECT rcButton;
};
using LPNMTOOLBARW = NMTOOLBARW*;

// ---- rebar --------------------------------------------------------------------------------------------
constexpr DWORD RBS_TOOLTIPS = 0x0100;
// The rebar's own styles begin at 0x0100, so they combine with the CCS_ placement styles, which
// end at 0x0080.
constexpr DWORD RBS_VARHEIGHT = 0x0200;
constexpr DWORD RBS_BANDBORDERS = 0x0400;
constexpr DWORD RBS_FIXEDORDER = 0x0800;
constexpr DWORD RBS_REGISTERDROP = 0x1000;
constexpr DWORD RBS_AUTOSIZE = 0x2000;
constexpr DWORD RBS_VERTICALGRIPPER = 0x4000;
constexpr DWORD RBS_DBLCLKTOGGLE = 0x8000;

constexpr UINT RBBS_BREAK = 0x0001;
constexpr UINT RBBS_FIXEDSIZE = 0x0002;
constexpr UINT RBBS_CHILDEDGE = 0x0004;
constexpr UINT RBBS_HIDDEN = 0x0008;
constexpr UINT RBBS_NOVERT = 0x0010;
constexpr UINT RBBS_FIXEDBMP = 0x0020;
constexpr UINT RBBS_VARIABLEHEIGHT = 0x0040;
constexpr UINT RBBS_GRIPPERALWAYS = 0x0080;
constexpr UINT RBBS_NOGRIPPER = 0x0100;
constexpr UINT RBBS_USECHEVRON = 0x0200;
constexpr UINT RBBS_HIDETITLE = 0x0400;
constexpr UINT RBBS_TOPALIGN = 0x0800;

// The RBBIM_ bits go into REBARBANDINFOW's fMask and say which fields count. One bit may cover
// several: RBBIM_COLORS stands for clrFore and clrBack together.
constexpr UINT RBBIM_STYLE = 0x0001;
constexpr UINT RBBIM_COLORS = 0x0002;
constexpr UINT RBBIM_TEXT = 0x0004;
constexpr UINT RBBIM_IMAGE = 0x0008;
constexpr UINT RBBIM_CHILD = 0x0010;
// Covers cxMinChild and cyMinChild, and in the full record also cyChild, cyMaxChild and
// cyIntegral.
constexpr UINT RBBIM_CHILDSIZE = 0x0020;
constexpr UINT RBBIM_SIZE = 0x0040;
constexpr UINT RBBIM_BACKGROUND = 0x0080;
constexpr UINT RBBIM_ID = 0x0100;
constexpr UINT RBBIM_IDEALSIZE = 0x0200;
constexpr UINT RBBIM_LPARAM = 0x0400;
constexpr UINT RBBIM_HEADERSIZE = 0x0800;

// A mask bit for REBARINFO only. It has the value of RBBIM_STYLE, so the two sets must not be
// exchanged.
constexpr UINT RBIM_IMAGELIST = 0x00000001;
struct REBARINFO {
    UINT cbSize;
    UINT fMask;
    HIMAGELIST himl;
};

struct REBARBANDINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fStyle;
    COLORREF clrFore;
    COLORREF clrBack;
    LPWSTR lpText;
    UINT cch;
    int iImage;
    HWND hwndChild;
    UINT cxMinChild;
    UINT cyMinChild;
    UINT cx;
    HBITMAP hbmBack;
    UINT wID;
    // The short record ends just before this field, at offset 76 with 8-byte pointers and 4-byte
    // UINT and COLORREF. A caller that gives REBARBANDINFOW_V3_SIZE in cbSize has none of the
    // fields from here on.
    UINT cyChild;
    UINT cyMaxChild;
    UINT cyIntegral;
    UINT cxIdeal;
    LPARAM lParam;
    UINT cxHeader;
};
using LPREBARBANDINFOW = REBARBANDINFOW*;
// The record's size before cyChild was added, accepted as well.
constexpr UINT REBARBANDINFOW_V3_SIZE = static_cast<UINT>(offsetof(REBARBANDINFOW, cyChild));

constexpr UINT RB_INSERTBANDW = WM_USER + 10;
constexpr UINT RB_DELETEBAND = WM_USER + 2;
constexpr UINT RB_GETBARINFO = WM_USER + 3;
constexpr UINT RB_SETBARINFO = WM_USER + 4;
constexpr UINT RB_SETBANDINFOW = WM_USER + 11;
constexpr UINT RB_SETPARENT = WM_USER + 7;
constexpr UINT RB_GETRECT = WM_USER + 9;
constexpr UINT RB_GETBANDCOUNT = WM_USER + 12;
constexpr UINT RB_GETROWCOUNT = WM_USER + 13;
constexpr UINT RB_GETROWHEIGHT = WM_USER + 14;
// Band messages take an index, which changes as bands are inserted, deleted or moved; this finds
// the current index from the wID stored in the band.
constexpr UINT RB_IDTOINDEX = WM_USER + 16;
constexpr UINT RB_GETTOOLTIPS = WM_USER + 17;
constexpr UINT RB_SETTOOLTIPS = WM_USER + 18;
constexpr UINT RB_SETBKCOLOR = WM_USER + 19;
constexpr UINT RB_GETBKCOLOR = WM_USER + 20;
constexpr UINT RB_GETBARHEIGHT = WM_USER + 27;
constexpr UINT RB_GETBANDINFOW = WM_USER + 28;
constexpr UINT RB_SHOWBAND = WM_USER + 35;
constexpr UINT RB_INSERTBAND = RB_INSERTBANDW;
constexpr UINT RB_SETBANDINFO = RB_SETBANDINFOW;
constexpr UINT RB_GETBANDINFO = RB_GETBANDINFOW;

// Subtracting 0 keeps the base itself as a code, here -831; the other two come to -834 and -839.
constexpr UINT RBN_HEIGHTCHANGE = RBN_FIRST - 0;
constexpr UINT RBN_AUTOSIZE = RBN_FIRST - 3;
constexpr UINT RBN_CHILDSIZE = RBN_FIRST - 8;
