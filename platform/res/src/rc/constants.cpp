// The named constants a resource script may use without defining them: the
// style bits, dialog ids, languages and control class names of the Windows
// headers that scripts include.
#include "platform/res/src/rc/constants.h"

#include <cwctype>
#include <string>

namespace kdx::rc {
namespace {

// One row of the table that BuiltinValue scans: a header name and the number it stands for. The
// name points at a string literal, so rows need no cleanup and the whole table can be constexpr.
struct Constant {
    const wchar_t* name;
    // Wider than 32 bits because the table mixes large unsigned style bits with a negative id:
    // WS_POPUP is kept as 2147483648 and IDC_STATIC as -1. The parser narrows values to 32 or 16
    // bits where it uses them, so -1 read as a resource name becomes 65535.
    long long value;
};

// The scan stops at the first match, so a second row with the same name would have no effect.
// Combined styles are written out as numbers and must agree with their parts: WS_CAPTION is
// 0x00800000 | 0x00400000 = 0x00C00000. Different names may share a bit, as WS_GROUP and
// WS_MINIMIZEBOX do. A new row reaches beyond expressions: the parser's #ifdef then sees the name
// as defined, and a resource with that bare name gets a numeric id instead of a text name. A macro
// defined by the script still wins over a row here.
constexpr Constant kConstants[] = {
    // window styles
    {L"WS_OVERLAPPED", 0}, {L"WS_TILED", 0}, {L"WS_POPUP", 0x80000000}, {L"WS_CHILD", 0x40000000},
    {L"WS_CHILDWINDOW", 0x40000000}, {L"WS_MINIMIZE", 0x20000000}, {L"WS_ICONIC", 0x20000000},
    {L"WS_VISIBLE", 0x10000000}, {L"WS_DISABLED", 0x08000000}, {L"WS_CLIPSIBLINGS", 0x04000000},
    {L"WS_CLIPCHILDREN", 0x02000000}, {L"WS_MAXIMIZE", 0x01000000}, {L"WS_CAPTION", 0x00C00000},
    {L"WS_BORDER", 0x00800000}, {L"WS_DLGFRAME", 0x00400000}, {L"WS_VSCROLL", 0x00200000},
    {L"WS_HSCROLL", 0x00100000}, {L"WS_SYSMENU", 0x00080000}, {L"WS_THICKFRAME", 0x00040000},
    {L"WS_SIZEBOX", 0x00040000}, {L"WS_GROUP", 0x00020000}, {L"WS_TABSTOP", 0x00010000},
    {L"WS_MINIMIZEBOX", 0x00020000}, {L"WS_MAXIMIZEBOX", 0x00010000}, {L"WS_OVERLAPPEDWINDOW", 0x00CF0000},
    {L"WS_TILEDWINDOW", 0x00CF0000}, {L"WS_POPUPWINDOW", 0x80880000},
    // extended window styles
    {L"WS_EX_DLGMODALFRAME", 0x1}, {L"WS_EX_NOPARENTNOTIFY", 0x4}, {L"WS_EX_TOPMOST", 0x8},
    {L"WS_EX_ACCEPTFILES", 0x10}, {L"WS_EX_TRANSPARENT", 0x20}, {L"WS_EX_MDICHILD", 0x40},
    {L"WS_EX_TOOLWINDOW", 0x80}, {L"WS_EX_WINDOWEDGE", 0x100}, {L"WS_EX_CLIENTEDGE", 0x200},
    {L"WS_EX_CONTEXTHELP", 0x400}, {L"WS_EX_RIGHT", 0x1000}, {L"WS_EX_LEFT", 0}, {L"WS_EX_RTLREADING", 0x2000},
    {L"WS_EX_LTRREADING", 0}, {L"WS_EX_LEFTSCROLLBAR", 0x4000}, {L"WS_EX_RIGHTSCROLLBAR", 0},
    {L"WS_EX_CONTROLPARENT", 0x10000}, {L"WS_EX_STATICEDGE", 0x20000}, {L"WS_EX_APPWINDOW", 0x40000},
    {L"WS_EX_LAYERED", 0x80000}, {L"WS_EX_NOACTIVATE", 0x08000000},
    // dialog styles
    {L"DS_ABSALIGN", 0x01}, {L"DS_SYSMODAL", 0x02}, {L"DS_3DLOOK", 0x04}, {L"DS_FIXEDSYS", 0x08},
    {L"DS_NOFAILCREATE", 0x10}, {L"DS_LOCALEDIT", 0x20}, {L"DS_SETFONT", 0x40}, {L"DS_MODALFRAME", 0x80},
    {L"DS_NOIDLEMSG", 0x100}, {L"DS_SETFOREGROUND", 0x200}, {L"DS_CONTROL", 0x400}, {L"DS_CENTER", 0x800},
    {L"DS_CENTERMOUSE", 0x1000}, {L"DS_CONTEXTHELP", 0x2000}, {L"DS_SHELLFONT", 0x48},
    // statics
    {L"SS_LEFT", 0}, {L"SS_CENTER", 1}, {L"SS_RIGHT", 2}, {L"SS_ICON", 3}, {L"SS_BLACKRECT", 4},
    {L"SS_GRAYRECT", 5}, {L"SS_WHITERECT", 6}, {L"SS_BLACKFRAME", 7}, {L"SS_GRAYFRAME", 8},
    {L"SS_WHITEFRAME", 9}, {L"SS_SIMPLE", 0xB}, {L"SS_LEFTNOWORDWRAP", 0xC}, {L"SS_OWNERDRAW", 0xD},
    {L"SS_BITMAP", 0xE}, {L"SS_ENHMETAFILE", 0xF}, {L"SS_ETCHEDHORZ", 0x10}, {L"SS_ETCHEDVERT", 0x11},
    {L"SS_ETCHEDFRAME", 0x12}, {L"SS_REALSIZECONTROL", 0x40}, {L"SS_NOPREFIX", 0x80}, {L"SS_NOTIFY", 0x100},
    {L"SS_CENTERIMAGE", 0x200}, {L"SS_RIGHTJUST", 0x400}, {L"SS_REALSIZEIMAGE", 0x800}, {L"SS_SUNKEN", 0x1000},
    {L"SS_ENDELLIPSIS", 0x4000}, {L"SS_PATHELLIPSIS", 0x8000}, {L"SS_WORDELLIPSIS", 0xC000},
    // buttons
    {L"BS_PUSHBUTTON", 0}, {L"BS_DEFPUSHBUTTON", 1}, {L"BS_CHECKBOX", 2}, {L"BS_AUTOCHECKBOX", 3},
    {L"BS_RADIOBUTTON", 4}, {L"BS_3STATE", 5}, {L"BS_AUTO3STATE", 6}, {L"BS_GROUPBOX", 7},
    {L"BS_USERBUTTON", 8}, {L"BS_AUTORADIOBUTTON", 9}, {L"BS_PUSHBOX", 0xA}, {L"BS_OWNERDRAW", 0xB},
    {L"BS_LEFTTEXT", 0x20}, {L"BS_RIGHTBUTTON", 0x20}, {L"BS_TEXT", 0}, {L"BS_ICON", 0x40}, {L"BS_BITMAP", 0x80},
    {L"BS_LEFT", 0x100}, {L"BS_RIGHT", 0x200}, {L"BS_CENTER", 0x300}, {L"BS_TOP", 0x400}, {L"BS_BOTTOM", 0x800},
    {L"BS_VCENTER", 0xC00}, {L"BS_PUSHLIKE", 0x1000}, {L"BS_MULTILINE", 0x2000}, {L"BS_NOTIFY", 0x4000},
    {L"BS_FLAT", 0x8000},
    // edits
    {L"ES_LEFT", 0}, {L"ES_CENTER", 1}, {L"ES_RIGHT", 2}, {L"ES_MULTILINE", 4}, {L"ES_UPPERCASE", 8},
    {L"ES_LOWERCASE", 0x10}, {L"ES_PASSWORD", 0x20}, {L"ES_AUTOVSCROLL", 0x40}, {L"ES_AUTOHSCROLL", 0x80},
    {L"ES_NOHIDESEL", 0x100}, {L"ES_OEMCONVERT", 0x400}, {L"ES_READONLY", 0x800}, {L"ES_WANTRETURN", 0x1000},
    {L"ES_NUMBER", 0x2000},
    // combo and list boxes, scroll bars
    {L"CBS_SIMPLE", 1}, {L"CBS_DROPDOWN", 2}, {L"CBS_DROPDOWNLIST", 3}, {L"CBS_OWNERDRAWFIXED", 0x10},
    {L"CBS_OWNERDRAWVARIABLE", 0x20}, {L"CBS_AUTOHSCROLL", 0x40}, {L"CBS_OEMCONVERT", 0x80}, {L"CBS_SORT", 0x100},
    {L"CBS_HASSTRINGS", 0x200}, {L"CBS_NOINTEGRALHEIGHT", 0x400}, {L"CBS_DISABLENOSCROLL", 0x800},
    {L"CBS_UPPERCASE", 0x2000}, {L"CBS_LOWERCASE", 0x4000},
    {L"LBS_NOTIFY", 1}, {L"LBS_SORT", 2}, {L"LBS_NOREDRAW", 4}, {L"LBS_MULTIPLESEL", 8},
    {L"LBS_OWNERDRAWFIXED", 0x10}, {L"LBS_OWNERDRAWVARIABLE", 0x20}, {L"LBS_HASSTRINGS", 0x40},
    {L"LBS_USETABSTOPS", 0x80}, {L"LBS_NOINTEGRALHEIGHT", 0x100}, {L"LBS_MULTICOLUMN", 0x200},
    {L"LBS_WANTKEYBOARDINPUT", 0x400}, {L"LBS_EXTENDEDSEL", 0x800}, {L"LBS_DISABLENOSCROLL", 0x1000},
    {L"LBS_NODATA", 0x2000}, {L"LBS_NOSEL", 0x4000}, {L"LBS_STANDARD", 0xA00003},
    {L"SBS_HORZ", 0}, {L"SBS_VERT", 1},
    // common controls
    {L"LVS_ICON", 0}, {L"LVS_REPORT", 1}, {L"LVS_SMALLICON", 2}, {L"LVS_LIST", 3}, {L"LVS_SINGLESEL", 4},
    {L"LVS_SHOWSELALWAYS", 8}, {L"LVS_SORTASCENDING", 0x10}, {L"LVS_SORTDESCENDING", 0x20},
    {L"LVS_SHAREIMAGELISTS", 0x40}, {L"LVS_NOLABELWRAP", 0x80}, {L"LVS_AUTOARRANGE", 0x100},
    {L"LVS_EDITLABELS", 0x200}, {L"LVS_OWNERDRAWFIXED", 0x400}, {L"LVS_ALIGNLEFT", 0x800},
    {L"LVS_OWNERDATA", 0x1000}, {L"LVS_NOSCROLL", 0x2000}, {L"LVS_NOCOLUMNHEADER", 0x4000},
    {L"LVS_NOSORTHEADER", 0x8000},
    {L"TVS_HASBUTTONS", 1}, {L"TVS_HASLINES", 2}, {L"TVS_LINESATROOT", 4}, {L"TVS_EDITLABELS", 8},
    {L"TVS_DISABLEDRAGDROP", 0x10}, {L"TVS_SHOWSELALWAYS", 0x20}, {L"TVS_RTLREADING", 0x40},
    {L"TVS_NOTOOLTIPS", 0x80}, {L"TVS_CHECKBOXES", 0x100}, {L"TVS_TRACKSELECT", 0x200},
    {L"TVS_SINGLEEXPAND", 0x400}, {L"TVS_INFOTIP", 0x800}, {L"TVS_FULLROWSELECT", 0x1000},
    {L"TCS_TABS", 0}, {L"TCS_BUTTONS", 0x100}, {L"TCS_MULTILINE", 0x200}, {L"TCS_FIXEDWIDTH", 0x400},
    {L"TCS_TOOLTIPS", 0x4000}, {L"TCS_FOCUSNEVER", 0x8000},
    {L"UDS_WRAP", 1}, {L"UDS_SETBUDDYINT", 2}, {L"UDS_ALIGNRIGHT", 4}, {L"UDS_ALIGNLEFT", 8},
    {L"UDS_AUTOBUDDY", 0x10}, {L"UDS_ARROWKEYS", 0x20}, {L"UDS_HORZ", 0x40}, {L"UDS_NOTHOUSANDS", 0x80},
    {L"PBS_SMOOTH", 1}, {L"PBS_VERTICAL", 4},
    {L"TBS_AUTOTICKS", 1}, {L"TBS_VERT", 2}, {L"TBS_HORZ", 0}, {L"TBS_TOP", 4}, {L"TBS_BOTTOM", 0},
    {L"TBS_BOTH", 8}, {L"TBS_NOTICKS", 0x10}, {L"TBS_ENABLESELRANGE", 0x20},
    {L"DTS_SHORTDATEFORMAT", 0}, {L"DTS_UPDOWN", 1}, {L"DTS_SHOWNONE", 2}, {L"DTS_LONGDATEFORMAT", 4},
    {L"DTS_TIMEFORMAT", 9}, {L"DTS_RIGHTALIGN", 0x20},
    {L"MCS_DAYSTATE", 1}, {L"MCS_MULTISELECT", 2}, {L"MCS_WEEKNUMBERS", 4}, {L"MCS_NOTODAYCIRCLE", 8},
    {L"MCS_NOTODAY", 0x10},
    // dialog ids
    {L"IDOK", 1}, {L"IDCANCEL", 2}, {L"IDABORT", 3}, {L"IDRETRY", 4}, {L"IDIGNORE", 5}, {L"IDYES", 6},
    {L"IDNO", 7}, {L"IDCLOSE", 8}, {L"IDHELP", 9}, {L"IDC_STATIC", -1}, {L"VS_VERSION_INFO", 1},
    // menus
    {L"MFT_STRING", 0}, {L"MFT_MENUBARBREAK", 0x20}, {L"MFT_MENUBREAK", 0x40}, {L"MFT_RADIOCHECK", 0x200},
    {L"MFT_SEPARATOR", 0x800}, {L"MFT_RIGHTJUSTIFY", 0x4000}, {L"MFS_ENABLED", 0}, {L"MFS_UNCHECKED", 0},
    {L"MFS_GRAYED", 3}, {L"MFS_DISABLED", 3}, {L"MFS_CHECKED", 8}, {L"MFS_HILITE", 0x80}, {L"MFS_DEFAULT", 0x1000},
    // languages
    {L"LANG_NEUTRAL", 0}, {L"LANG_CHINESE", 4}, {L"LANG_CHINESE_SIMPLIFIED", 4}, {L"LANG_ENGLISH", 9},
    {L"SUBLANG_NEUTRAL", 0}, {L"SUBLANG_DEFAULT", 1}, {L"SUBLANG_SYS_DEFAULT", 2},
    {L"SUBLANG_CHINESE_TRADITIONAL", 1}, {L"SUBLANG_CHINESE_SIMPLIFIED", 2}, {L"SUBLANG_ENGLISH_US", 1},
    {L"SUBLANG_ENGLISH_UK", 2},
};

// One row of the table that BuiltinClass scans. The name is the word as a script writes it, in
// upper case, and className is the window class that ends up in the parsed control.
struct ClassName {
    const wchar_t* name;
    const wchar_t* className;
};

// Names must be in upper case, since BuiltinClass raises the word it is given before comparing; a
// row with a small letter would not be found. Class names keep the spelling that is handed on. The
// bare words and their WC_ forms are separate rows with the same result: BUTTON and WC_BUTTON both
// give "Button".
constexpr ClassName kClasses[] = {
    {L"BUTTON", L"Button"}, {L"EDIT", L"Edit"}, {L"STATIC", L"Static"}, {L"LISTBOX", L"ListBox"},
    {L"SCROLLBAR", L"ScrollBar"}, {L"COMBOBOX", L"ComboBox"},
    {L"WC_BUTTON", L"Button"}, {L"WC_EDIT", L"Edit"}, {L"WC_STATIC", L"Static"}, {L"WC_LISTBOX", L"ListBox"},
    {L"WC_SCROLLBAR", L"ScrollBar"}, {L"WC_COMBOBOX", L"ComboBox"}, {L"WC_LISTVIEW", L"SysListView32"},
    {L"WC_TREEVIEW", L"SysTreeView32"}, {L"WC_TABCONTROL", L"SysTabControl32"}, {L"WC_HEADER", L"SysHeader32"},
    {L"WC_IPADDRESS", L"SysIPAddress32"}, {L"WC_LINK", L"SysLink"}, {L"UPDOWN_CLASS", L"msctls_updown32"},
    {L"PROGRESS_CLASS", L"msctls_progress32"}, {L"TRACKBAR_CLASS", L"msctls_trackbar32"},
    {L"DATETIMEPICK_CLASS", L"SysDateTimePick32"}, {L"MONTHCAL_CLASS", L"SysMonthCal32"},
    {L"HOTKEY_CLASS", L"msctls_hotkey32"}, {L"ANIMATE_CLASS", L"SysAnimate32"}, {L"RICHEDIT_CLASS", L"RichEdit20W"},
};

// Compares a literal with a string without building a temporary for the row, which matters because
// lookups walk the tables from the top. The comparison is exact, including case; BuiltinClass gets
// its tolerance for case by raising the word beforehand.
bool Same(const wchar_t* a, const std::wstring& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    // The loop also ends when one side is merely a prefix of the other, so both must be used up.
    // With "IDOK" against "IDO" it stops at i = 3, where the literal still has a K, and the answer
    // is false.
    return !a[i] && i == b.size();
}

}  // namespace

// Looks the name up exactly as written: "IDOK" is found, "idok" is not. The scan is linear, and an
// unknown name costs a walk through the whole table.
std::optional<long long> BuiltinValue(const std::wstring& name) {
    for (const auto& c : kConstants)
        if (Same(c.name, name)) return c.value;
    // An empty optional rather than 0, because 0 is a real value here, for instance of
    // WS_OVERLAPPED. The parser depends on the difference: a bare resource name without a value
    // stays a text name, while an unknown name inside an expression ends the parse with a message.
    return std::nullopt;
}

// Unlike BuiltinValue, this lookup ignores case: "button" is raised to "BUTTON" and answers
// "Button". The result is a copy, so the caller may keep or change it freely. An empty optional
// tells the parser that the word is no control class.
std::optional<std::wstring> BuiltinClass(const std::wstring& name) {
    std::wstring upper;
    for (wchar_t c : name) upper += static_cast<wchar_t>(std::towupper(c));
    for (const auto& c : kClasses)
        if (Same(c.name, upper)) return std::wstring(c.className);
    return std::nullopt;
}

}  // namespace kdx::rc
