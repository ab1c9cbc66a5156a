/*
 * Holds the message numbers, style bits and records for four small controls, plus constexpr
 * helpers that pack and unpack an address. A caller sends a message and reads its result or a
 * record it passed in; what the user does comes back to the parent as a notification code in a
 * record led by an NMHDR. Number ranges overlap between the controls, so a message means something
 * only together with the window that gets it. The picker and the calendar exchange dates as
 * SYSTEMTIME, while the IP control packs its value into a DWORD.
 */
#pragma once
// "SysTabControl32", "SysDateTimePick32" with its drop-down "SysMonthCal32",
// and "SysIPAddress32", with Windows' numbers.
//
// Sections: tab control / date and time picker / month calendar / IP address
#include "platform/ui/commctrl.h"

// ---- tab control ------------------------------------------------------------------------------
constexpr DWORD TCS_SCROLLOPPOSITE = 0x0001;
constexpr DWORD TCS_BOTTOM = 0x0002;
// The same bit as TCS_BOTTOM; TCS_VERTICAL decides which is meant. With it the tabs go to the
// right side, without it to the bottom.
constexpr DWORD TCS_RIGHT = 0x0002;
constexpr DWORD TCS_MULTISELECT = 0x0004;
constexpr DWORD TCS_FLATBUTTONS = 0x0008;
constexpr DWORD TCS_FORCEICONLEFT = 0x0010;
constexpr DWORD TCS_FORCELABELLEFT = 0x0020;
constexpr DWORD TCS_HOTTRACK = 0x0040;
constexpr DWORD TCS_VERTICAL = 0x0080;
constexpr DWORD TCS_TABS = 0x0000;
// TCS_TABS, TCS_SINGLELINE and TCS_RIGHTJUSTIFY are 0 and name defaults. Test for the absence of
// the opposite bit, for example this one for TCS_TABS.
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_SINGLELINE = 0x0000;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_RIGHTJUSTIFY = 0x0000;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr DWORD TCS_RAGGEDRIGHT = 0x0800;
constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
constexpr DWORD TCS_TOOLTIPS = 0x4000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_RTLREADING = 0x0004;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;

constexpr DWORD TCIS_BUTTONPRESSED = 0x0001;
constexpr DWORD TCIS_HIGHLIGHTED = 0x0002;

// mask chooses the fields with TCIF_ bits; dwStateMask then narrows dwState to the TCIS_ bits
// concerned.
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;

constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEMICON = 0x0002;
constexpr UINT TCHT_ONITEMLABEL = 0x0004;
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

// Has no item field: the tab index is the result of TCM_HITTEST itself, -1 for a miss, and flags
// only refines it.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
// A change made with this message does not send TCN_SELCHANGE, so the caller has to switch the
// page itself.
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
constexpr UINT TCM_SETITEMEXTRA = TCM_FIRST + 14;
// Converts in both directions: wParam TRUE turns a page area into the window rectangle it needs,
// FALSE turns a window rectangle into the page area left inside.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41;
constexpr UINT TCM_SETPADDING = TCM_FIRST + 43;
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETTOOLTIPS = TCM_FIRST + 45;
constexpr UINT TCM_SETTOOLTIPS = TCM_FIRST + 46;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_SETMINTABWIDTH = TCM_FIRST + 49;
constexpr UINT TCM_DESELECTALL = TCM_FIRST + 50;
constexpr UINT TCM_HIGHLIGHTITEM = TCM_FIRST + 51;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;
constexpr UINT TCM_GETITEM = TCM_GETITEMW;
constexpr UINT TCM_SETITEM = TCM_SETITEMW;
constexpr UINT TCM_INSERTITEM = TCM_INSERTITEMW;

constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
// Comes after the switch, so TCM_GETCURSEL gives the new tab here but still the old one during
// TCN_SELCHANGING.
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;  // answer TRUE to keep the current tab
constexpr UINT TCN_FOCUSCHANGE = TCN_FIRST - 4;

struct NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// ---- date and time picker -------------------------------------------------------------------------
constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_SHOWNONE = 0x0002;
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
constexpr DWORD DTS_SHORTDATECENTURYFORMAT = 0x000C;
// The formats are values that share bits with others: 0x0009 includes DTS_UPDOWN, and 0x000C
// includes DTS_LONGDATEFORMAT. Compare all the bits of a format instead of testing for one.
constexpr DWORD DTS_TIMEFORMAT = 0x0009;
constexpr DWORD DTS_APPCANPARSE = 0x0010;
constexpr DWORD DTS_RIGHTALIGN = 0x0020;

// The same base as LVM_FIRST and MCM_FIRST: 0x1001 is DTM_GETSYSTEMTIME to a picker, MCM_GETCURSEL
// to a calendar and LVM_SETBKCOLOR to a list view.
constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
constexpr UINT DTM_GETRANGE = DTM_FIRST + 3;
constexpr UINT DTM_SETRANGE = DTM_FIRST + 4;
constexpr UINT DTM_SETMCCOLOR = DTM_FIRST + 6;
constexpr UINT DTM_GETMCCOLOR = DTM_FIRST + 7;
constexpr UINT DTM_GETMONTHCAL = DTM_FIRST + 8;
constexpr UINT DTM_SETMCFONT = DTM_FIRST + 9;
constexpr UINT DTM_GETMCFONT = DTM_FIRST + 10;
constexpr UINT DTM_CLOSEMONTHCAL = DTM_FIRST + 13;
constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;
constexpr UINT DTM_SETFORMAT = DTM_SETFORMATW;

// DTM_GETSYSTEMTIME answers / DTM_SETSYSTEMTIME takes (wParam):
constexpr LRESULT GDT_ERROR = -1;
constexpr LRESULT GDT_VALID = 0;
// No date chosen, a state that belongs to pickers with DTS_SHOWNONE. The SYSTEMTIME then holds
// nothing to use.
constexpr LRESULT GDT_NONE = 1;
// DTM_GETRANGE / DTM_SETRANGE: which of the two SYSTEMTIMEs count.
constexpr DWORD GDTR_MIN = 0x0001;
// The limits travel as an array of two SYSTEMTIMEs, minimum first. Both bits together, 3, mean
// that both entries count.
constexpr DWORD GDTR_MAX = 0x0002;

// Picker codes count down from two bases, DTN_FIRST and DTN_FIRST2, so an offset alone does not
// identify a code.
constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST2 - 6;
constexpr UINT DTN_USERSTRINGW = DTN_FIRST - 5;
constexpr UINT DTN_WMKEYDOWNW = DTN_FIRST - 4;
constexpr UINT DTN_FORMATW = DTN_FIRST - 3;
constexpr UINT DTN_FORMATQUERYW = DTN_FIRST - 2;
constexpr UINT DTN_DROPDOWN = DTN_FIRST2 - 1;
constexpr UINT DTN_CLOSEUP = DTN_FIRST2;

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;  // GDT_VALID or GDT_NONE
    // Read this only when dwFlags is GDT_VALID.
    SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;

// ---- month calendar --------------------------------------------------------------------------------
constexpr DWORD MCS_DAYSTATE = 0x0001;
constexpr DWORD MCS_MULTISELECT = 0x0002;
constexpr DWORD MCS_WEEKNUMBERS = 0x0004;
constexpr DWORD MCS_NOTODAYCIRCLE = 0x0008;
constexpr DWORD MCS_NOTODAY = 0x0010;

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;
constexpr UINT MCM_GETMINREQRECT = MCM_FIRST + 9;
constexpr UINT MCM_SETTODAY = MCM_FIRST + 12;
constexpr UINT MCM_GETTODAY = MCM_FIRST + 13;
constexpr UINT MCM_HITTEST = MCM_FIRST + 14;
constexpr UINT MCM_SETFIRSTDAYOFWEEK = MCM_FIRST + 15;
constexpr UINT MCM_GETFIRSTDAYOFWEEK = MCM_FIRST + 16;
constexpr UINT MCM_GETRANGE = MCM_FIRST + 17;
constexpr UINT MCM_SETRANGE = MCM_FIRST + 18;

constexpr UINT MCN_SELECT = MCN_FIRST;           // a day chosen (click or Enter)
constexpr UINT MCN_GETDAYSTATE = MCN_FIRST - 1;  // not sent
constexpr UINT MCN_SELCHANGE = MCN_FIRST - 3;    // the selected day moved

// MCN_SELECT and MCN_SELCHANGE share this layout, as NMSELECT is just another name for it; the
// code in nmhdr tells them apart.
struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
using NMSELECT = NMSELCHANGE;

// ---- IP address -----------------------------------------------------------------------------------------
// Four fields 0..255; the address is one DWORD, first field in the high byte.
constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
constexpr UINT IPM_SETADDRESS = WM_USER + 101;
constexpr UINT IPM_GETADDRESS = WM_USER + 102;  // answers the number of non-blank fields
// wParam is the field index from 0, and lParam the limits packed by MAKEIPRANGE.
constexpr UINT IPM_SETRANGE = WM_USER + 103;
constexpr UINT IPM_SETFOCUS = WM_USER + 104;
constexpr UINT IPM_ISBLANK = WM_USER + 105;

constexpr UINT IPN_FIELDCHANGED = IPN_FIRST - 0;

struct NMIPADDRESS {
    NMHDR hdr;
    // Counts from 0 at the left, so it runs 0..3.
    int iField;
    int iValue;  // the parent may change it; -1 for a blank field
};
using LPNMIPADDRESS = NMIPADDRESS*;

// Each byte is widened to DWORD before the shift; as a plain int, a first byte of 128 or more
// would be shifted into the sign bit. Bytes 1, 2, 3, 4 give 0x01020304.
inline constexpr LPARAM MAKEIPADDRESS(BYTE b1, BYTE b2, BYTE b3, BYTE b4) {
    return static_cast<LPARAM>((static_cast<DWORD>(b1) << 24) | (static_cast<DWORD>(b2) << 16) |
                               (static_cast<DWORD>(b3) << 8) | static_cast<DWORD>(b4));
}
// The lower limit goes in the low byte: low 10 and high 200 give 0xC80A. The arguments are not
// compared, so their order is up to the caller.
inline constexpr LPARAM MAKEIPRANGE(BYTE low, BYTE high) {
    return static_cast<LPARAM>(static_cast<WORD>((static_cast<WORD>(high) << 8) | low));
}
// These four undo MAKEIPADDRESS on the DWORD that IPM_GETADDRESS stores: 0x01020304 gives 1 here
// and 4 from FOURTH_IPADDRESS.
inline constexpr BYTE FIRST_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 24) & 0xFF); }
inline constexpr BYTE SECOND_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 16) & 0xFF); }
inline constexpr BYTE THIRD_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 8) & 0xFF); }
inline constexpr BYTE FOURTH_IPADDRESS(DWORD x) { return static_cast<BYTE>(x & 0xFF); }
