/*
 * Supplies the control and dialog half of the Windows API under the Windows names and numeric
 * values, so code and resource templates that carry those numbers keep their meaning. A dialog is
 * made from a template and a DLGPROC; the program then reaches each control by its id through the
 * dialog item helpers, and the control reports back to its parent in WM_COMMAND with a
 * notification code in the high word. Styles mix small numbered fields with single-bit flags, so
 * some must be masked and compared and others tested by bit. Beyond constants and plain structs
 * there are prototypes and two inline wrappers that pass 0 as the init parameter.
 */
#pragma once
// Standard controls and dialogs: the class names, styles, messages and
// notifications of Button, Static, Edit and the progress bar, owner drawing,
// and the dialog manager (dialogs made from resource templates, their
// keyboard, DLGPROC protocol and helpers). The list controls follow in
// winuser_combobox.h.
//
// Sections: class names / button / static / edit / progress / owner draw /
//           dialog codes and messages / dialog functions / common controls
#include "platform/res/winres.h"
#include "platform/ui/winuser.h"

// ---- class names -----------------------------------------------------------------------
#define WC_BUTTONW L"Button"
#define WC_STATICW L"Static"
#define WC_EDITW L"Edit"
#define PROGRESS_CLASSW L"msctls_progress32"
// The "#" form spells an integer atom as a string: 32770 is 0x8002, the class atom of Windows
// dialogs.
#define WC_DIALOG L"#32770"

// ---- button -------------------------------------------------------------------------------
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD BS_CHECKBOX = 0x00000002;
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
constexpr DWORD BS_RADIOBUTTON = 0x00000004;
constexpr DWORD BS_3STATE = 0x00000005;
constexpr DWORD BS_AUTO3STATE = 0x00000006;
constexpr DWORD BS_GROUPBOX = 0x00000007;
constexpr DWORD BS_USERBUTTON = 0x00000008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
constexpr DWORD BS_PUSHBOX = 0x0000000A;
constexpr DWORD BS_OWNERDRAW = 0x0000000B;
// The low four bits hold one button kind as a number, not flags. Mask, then compare for equality:
// BS_AUTORADIOBUTTON (0x9) contains the bits of BS_DEFPUSHBUTTON (0x1) and BS_USERBUTTON (0x8), so
// a plain & test would mistake it for either.
constexpr DWORD BS_TYPEMASK = 0x0000000F;
constexpr DWORD BS_LEFTTEXT = 0x00000020;
constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;
// Zero, so it cannot be tested with &; a text button is one with neither BS_ICON nor BS_BITMAP
// set.
constexpr DWORD BS_TEXT = 0x00000000;
constexpr DWORD BS_ICON = 0x00000040;
constexpr DWORD BS_BITMAP = 0x00000080;
constexpr DWORD BS_LEFT = 0x00000100;
constexpr DWORD BS_RIGHT = 0x00000200;
// Both horizontal bits together (0x100 | 0x200), so this value is also the mask of the field. A
// centred button passes a bare & test for BS_LEFT.
constexpr DWORD BS_CENTER = 0x00000300;
constexpr DWORD BS_TOP = 0x00000400;
constexpr DWORD BS_BOTTOM = 0x00000800;
// BS_TOP | BS_BOTTOM, which likewise doubles as the mask for vertical placement.
constexpr DWORD BS_VCENTER = 0x00000C00;
constexpr DWORD BS_PUSHLIKE = 0x00001000;
constexpr DWORD BS_MULTILINE = 0x00002000;
constexpr DWORD BS_NOTIFY = 0x00004000;
constexpr DWORD BS_FLAT = 0x00008000;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;

// The low two bits are one check state, 0 to 2; BST_PUSHED and BST_FOCUS are separate flags added
// in a BM_GETSTATE answer. For example 0x0009 is a checked button with the focus, and & 0x0003
// leaves BST_CHECKED.
constexpr WPARAM BST_UNCHECKED = 0x0000;
constexpr WPARAM BST_CHECKED = 0x0001;
constexpr WPARAM BST_INDETERMINATE = 0x0002;
constexpr WPARAM BST_PUSHED = 0x0004;
constexpr WPARAM BST_FOCUS = 0x0008;

// A menu command also arrives in WM_COMMAND with a high word of 0; a non-null lParam, the
// control's window, is what marks a button click.
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_DBLCLK = BN_DOUBLECLICKED;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// ---- static ---------------------------------------------------------------------------------
constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_ICON = 0x00000003;
constexpr DWORD SS_BLACKRECT = 0x00000004;
constexpr DWORD SS_GRAYRECT = 0x00000005;
constexpr DWORD SS_WHITERECT = 0x00000006;
constexpr DWORD SS_BLACKFRAME = 0x00000007;
constexpr DWORD SS_GRAYFRAME = 0x00000008;
constexpr DWORD SS_WHITEFRAME = 0x00000009;
constexpr DWORD SS_SIMPLE = 0x0000000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0000000C;
constexpr DWORD SS_OWNERDRAW = 0x0000000D;
constexpr DWORD SS_BITMAP = 0x0000000E;
constexpr DWORD SS_ETCHEDHORZ = 0x00000010;
constexpr DWORD SS_ETCHEDVERT = 0x00000011;
constexpr DWORD SS_ETCHEDFRAME = 0x00000012;
// The kind of static is a number in five bits, to be masked and compared: SS_ETCHEDFRAME (0x12)
// contains the bit of SS_RIGHT (0x02).
constexpr DWORD SS_TYPEMASK = 0x0000001F;
constexpr DWORD SS_REALSIZECONTROL = 0x00000040;
constexpr DWORD SS_NOPREFIX = 0x00000080;
constexpr DWORD SS_NOTIFY = 0x00000100;
constexpr DWORD SS_CENTERIMAGE = 0x00000200;
constexpr DWORD SS_RIGHTJUST = 0x00000400;
constexpr DWORD SS_REALSIZEIMAGE = 0x00000800;
constexpr DWORD SS_SUNKEN = 0x00001000;
constexpr DWORD SS_EDITCONTROL = 0x00002000;
constexpr DWORD SS_ENDELLIPSIS = 0x00004000;
constexpr DWORD SS_PATHELLIPSIS = 0x00008000;
constexpr DWORD SS_WORDELLIPSIS = 0x0000C000;
// The ellipsis choice is a two-bit field. SS_WORDELLIPSIS sets both bits, so it equals the mask
// and also passes a bare & test for the end and path forms.
constexpr DWORD SS_ELLIPSISMASK = 0x0000C000;

constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;

// These codes overlap the BN_ ones (3 is both STN_DISABLE and BN_UNHILITE), so a WM_COMMAND
// handler must look at the control id before the code.
constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;
constexpr WORD STN_ENABLE = 2;
constexpr WORD STN_DISABLE = 3;

// STM_SETIMAGE / BM_SETIMAGE take the IMAGE_* types of wingdi.h.

// ---- edit ---------------------------------------------------------------------------------------
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
// In a dialog, lets Enter start a new line in a multi-line edit instead of pressing the default
// button.
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
// wParam is a character index, not a line number; EM_LINEINDEX turns a line number into one.
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
// The caller stores the buffer's size in characters in its first WORD before sending; the copied
// line gets no terminating null, so the returned count must be used.
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
// Same value as EM_LIMITTEXT, so a switch cannot have a case for both names.
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;

constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
// Sent after the changed text is drawn, while EN_UPDATE comes before drawing.
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

// WM_HSCROLL / WM_VSCROLL request codes (also EM_SCROLL).
constexpr WORD SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
               SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
               SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;

// ---- progress -----------------------------------------------------------------------------------------
constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;

// Packs both limits into lParam as 16-bit halves: 0 to 100 is 0x00640000. Larger limits need
// PBM_SETRANGE32, with the low limit in wParam and the high in lParam. WM_USER numbers have
// meaning only per window class: this one equals DM_SETDEFID.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

struct PBRANGE {
    int iLow;
    int iHigh;
};
using PPBRANGE = PBRANGE*;

// ---- owner draw ----------------------------------------------------------------------------------------
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;

constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;

constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_INACTIVE = 0x0080;
constexpr UINT ODS_NOACCEL = 0x0100;
constexpr UINT ODS_NOFOCUSRECT = 0x0200;

// Reaches the owner by pointer in the lParam of WM_DRAWITEM. itemAction says what changed (ODA_
// bits) and itemState how the item should now look (ODS_ bits); both can combine several bits.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // For an empty list box or combo box this is -1 (0xFFFFFFFF as UINT), so check it before
    // fetching the item's text or data.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    // Objects selected into this context must be swapped back before the handler returns.
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Works in both directions: WM_MEASUREITEM brings it with the item identified, and the owner
// writes itemWidth and itemHeight before returning.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// ---- dialog codes and messages ----------------------------------------------------------------------------
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// Same bit as DLGC_WANTALLKEYS. WM_GETDLGCODE carries the pending message in lParam, so a control
// can claim a single key by setting the bit just for that one.
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
// High word of a DM_GETDEFID answer when a default button exists, with its id in the low word: id
// 1 gives 0x534B0001.
constexpr WORD DC_HASDEFID = 0x534B;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Dialog styles (the template's style word).
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
// Two bits, 0x48 in all; test that both are set, since DS_SETFONT alone is a different request.
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Window data of a dialog: the procedure's message result, the procedure and
// a free slot (GetWindowLongPtrW / SetWindowLongPtrW indexes).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
// The offsets follow the type sizes: with 8-byte results and pointers the procedure is at 8 and
// this slot at 16, ending at 24 of the 48 bytes in DLGWINDOWEXTRA.
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(void*));
// The dialog manager keeps its own data after DWLP_USER; a class for dialogs
// reserves DLGWINDOWEXTRA bytes (the 64-bit value).
constexpr int DLGWINDOWEXTRA = 48;

// ---- dialog functions --------------------------------------------------------------------------------------
// A dialog procedure answers TRUE for a message it handled (the real result,
// where one is needed, in DWLP_MSGRESULT) and FALSE to leave it to the
// dialog manager. WM_INITDIALOG: TRUE sets the focus to the control in wParam.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Modeless dialogs; the template by name or number from `instance`'s
// resources, or given.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
HWND CreateDialogIndirectParamW(HINSTANCE instance, const kdx::res::DialogTemplate* dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM initParam);
// WM_INITDIALOG arrives with lParam 0. The caller's own message loop must offer messages to
// IsDialogMessageW for the dialog keyboard to work, and a modeless dialog is closed with
// DestroyWindow, not EndDialog.
inline HWND CreateDialogW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParamW(instance, templateName, owner, proc, 0);
}
// Modal dialogs: the owner is disabled while the dialog runs its own message
// loop; the result is EndDialog's, or -1 when the dialog could not be made.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const kdx::res::DialogTemplate* dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM initParam);
inline INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParamW(instance, templateName, owner, proc, 0);
}
// The dialog does not vanish inside this call: the procedure finishes its message first, then the
// modal loop ends and returns `result`. Avoid -1, which the caller cannot tell from a failed
// creation.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Runs the dialog's DLGPROC first and applies default handling when that answers FALSE, so calling
// it from a DLGPROC would recurse.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// TRUE means the message was already processed; it must not be translated or dispatched again.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

// GetDlgItem is declared in winuser.h.
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// maxCount includes the terminating null. An answer of 0 can mean empty text as well as failure.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
// The bits of `value` are read according to isSigned: 0xFFFFFFFB is written as -5 when TRUE and as
// 4294967291 when FALSE.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// 0 is returned both for the text "0" and for text that is no number; only `translated` tells them
// apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks checkId and clears the others from firstId to lastId, so the ids of a radio group need to
// be consecutive.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
// Converts dialog units to pixels in place, a unit being a quarter of the dialog font's average
// width and an eighth of its height. With an 8 by 16 font, 50 by 14 units become 100 by 28 pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// Measured from the system font, width in the low word and height in the high, so it does not suit
// a dialog with its own font; use MapDialogRect there.
LONG GetDialogBaseUnits();
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Moves within one group, which runs from a control with WS_GROUP up to the next such control, and
// wraps at its ends.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- common controls ------------------------------------------------------------------------------------------
struct INITCOMMONCONTROLSEX {
    // Set to sizeof(INITCOMMONCONTROLSEX) by the caller before the call.
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;
constexpr DWORD ICC_ANIMATE_CLASS = 0x00000080;
// The union of the eight single-bit values above, 0x01 to 0x80.
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
constexpr DWORD ICC_USEREX_CLASSES = 0x00000200;
constexpr DWORD ICC_COOL_CLASSES = 0x00000400;
constexpr DWORD ICC_INTERNET_CLASSES = 0x00000800;
constexpr DWORD ICC_PAGESCROLLER_CLASS = 0x00001000;
constexpr DWORD ICC_NATIVEFNTCTL_CLASS = 0x00002000;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
constexpr DWORD ICC_LINK_CLASS = 0x00008000;

// Registers every built-in control class (they also register themselves on
// first use by name).
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

#if __has_include("platform/ui/winuser_combobox.h")
#include "platform/ui/winuser_combobox.h"
#endif
