#include "manager/app/LanguageAudit.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBToolBar.h"
#include "common/CLanguage.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/shell/chrome/GuiTabWnd.h"
#include "platform/base/codepage.h"
#include "platform/gdi/wingdi.h"
#include "platform/mfc/CWnd.h"
#include "platform/ui/commctrl_listview.h"
#include "platform/ui/commctrl_pickers.h"
#include "platform/ui/commctrl_treeview.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_combobox.h"
#include "platform/ui/winuser_controls.h"
#include "platform/ui/winuser_menu.h"

namespace frame {

namespace {

constexpr int kMaxRows = 64;  // rows of a list whose cells are read
constexpr int kMaxTreeItems = 512;

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Names that stay as they are in every language (programs, protocols).
bool KeptName(const std::wstring& text) {
    static const wchar_t* const kNames[] = {L"KDX", L"Wiegand", L"http", L"Email", L"E-mail", L"SMTP", L"FTP", L"RTSP"};
    for (const wchar_t* name : kNames)
        if (text.find(name) != std::wstring::npos) return true;
    return false;
}

// A label of the Chinese texts that is an English word: three lower-case
// letters in a row and no Chinese character ("Cancel", "Keep Door Open").
// Upper-case short forms ("IP", "DVS") and numbers are the same in both.
bool EnglishWord(const std::wstring& text) {
    int run = 0;
    bool word = false;
    for (wchar_t c : text) {
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return false;
        run = c >= L'a' && c <= L'z' ? run + 1 : 0;
        if (run >= 3) word = true;
    }
    return word && !KeptName(text);
}

// What the loaded language's table can make a label of: its texts whole, and
// the literal parts of its formats (the parts between "%s", "%d", ...). A
// label is made of the table when it splits into such texts, numbers,
// punctuation and kept names; a text of another language or of a template
// the table never replaced does not.
class TableTexts {
public:
    TableTexts() {
        for (const auto& [key, value] : CLanguage::instance()->Strings()) Add(value);
        std::sort(texts_.begin(), texts_.end(),
                  [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
        texts_.erase(std::unique(texts_.begin(), texts_.end()), texts_.end());
    }

    bool Empty() const { return texts_.empty(); }

    bool Covers(const std::wstring& text) const {
        size_t at = 0;
        while (at < text.size()) {
            if (Filler(text[at])) {
                ++at;
                continue;
            }
            // A version number ("V1.0.0.0") is the same in every language.
            if (text[at] == L'V' && at + 1 < text.size() && std::iswdigit(text[at + 1])) {
                ++at;
                continue;
            }
            size_t taken = 0;
            for (const std::wstring& piece : texts_)
                if (text.compare(at, piece.size(), piece) == 0) {
                    taken = piece.size();
                    break;
                }
            if (!taken)
                for (const wchar_t* name : kKeptNames)
                    if (text.compare(at, std::wcslen(name), name) == 0) taken = std::wcslen(name);
            if (!taken) return false;
            at += taken;
        }
        return true;
    }

private:
    static constexpr const wchar_t* kKeptNames[] = {L"KDXManager", L"KDXServer", L"KDX"};

    // Between table texts: spaces, digits, punctuation and accelerator marks.
    static bool Filler(wchar_t c) {
        if (c < 0x80) return !std::iswalpha(c);
        return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
               (c >= 0xFF5B && c <= 0xFF65);
    }

    void Add(const std::wstring& value) {
        std::wstring piece;
        auto flush = [&] {
            size_t b = 0, e = piece.size();
            while (b < e && Filler(piece[b])) ++b;
            while (e > b && Filler(piece[e - 1])) --e;
            if (e > b) texts_.push_back(piece.substr(b, e - b));
            piece.clear();
        };
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == L'%' && i + 1 < value.size()) {
                size_t j = i + 1;
                while (j < value.size() && std::wcschr(L"-+ #0123456789.l", value[j])) ++j;
                if (j < value.size() && std::wcschr(L"sdiuxXfcS", value[j])) {
                    flush();
                    i = j;
                    continue;
                }
            }
            piece += value[i];
        }
        flush();
    }

    std::vector<std::wstring> texts_;
};

// How a label, check box, radio button or button lays out its text, as the
// window layer paints it: the format and the room the text gets in its client
// rectangle. False for a control that shows no text of its own (a picture, a
// frame, a text the control shortens on purpose).
bool TextRoom(const std::wstring& cls, LONG style, RECT& room, UINT& format) {
    const auto wrapOr = [](bool wrap) -> UINT { return wrap ? DT_WORDBREAK : DT_SINGLELINE; };
    if (cls == L"Button") {
        if (style & (BS_BITMAP | BS_ICON)) return false;
        const LONG type = style & BS_TYPEMASK;
        const bool multiline = (style & BS_MULTILINE) != 0;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            ::InflateRect(&room, -4, -3);
            format = wrapOr(multiline);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                   type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            room.right -= 13 + 4;  // the box and its gap
            format = wrapOr(multiline);
        } else if (type == BS_GROUPBOX) {
            ::InflateRect(&room, -8, 0);
            format = DT_SINGLELINE;
        } else if (type == BS_OWNERDRAW) {
            format = DT_SINGLELINE;  // a skinned button: its text across the whole face
        } else {
            return false;
        }
        return true;
    }
    if (cls != L"Static" || (style & SS_ELLIPSISMASK)) return false;
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
        return false;
    format = wrapOr(type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP && !(style & SS_CENTERIMAGE));
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    return true;
}

// "" when the control shows its text whole, else what the text needs and what
// it has ("120x13 in 90x13"): measured in the control's own font, wrapped as
// the control wraps it. A single line is judged by its width only (a line a
// little taller than a tight button still reads whole).
std::string ClipOf(HWND window, const std::wstring& cls, LONG style, const std::wstring& text) {
    RECT room{};
    UINT format = 0;
    if (text.empty() || !::GetClientRect(window, &room) || !TextRoom(cls, style, room, format)) return {};
    const int width = room.right - room.left, height = room.bottom - room.top;
    if (width <= 0 || height <= 0) return {};
    auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT need{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), -1, &need, format | DT_EXPANDTABS | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    const bool clipped = need.right > width || ((format & DT_WORDBREAK) && need.bottom > height);
    if (!clipped) return {};
    return std::to_string(need.right) + "x" + std::to_string(need.bottom) + " in " + std::to_string(width) + "x" +
           std::to_string(height);
}

struct Audit {
    bool english = false;
    TableTexts table;
    std::vector<std::string> faults;
    std::string where;

    // label: a text of the program (not data from the server or the operator).
    void Text(const std::wstring& text, const char* what, bool required, bool label = false) {
        if (text.empty()) {
            if (required) faults.push_back(where + ": empty " + what);
            return;
        }
        std::string fault = label ? LabelFault(text, english) : TextFault(text, english);
        if (fault.empty() && label && !table.Empty() && !table.Covers(text)) fault = "not from the language's table";
        if (!fault.empty()) faults.push_back(where + ": " + what + " " + fault + " '" + kdx::WideToUtf8(text) + "'");
    }

    // A label, button, check box or radio button that shows only part of its text.
    void Fit(HWND window, const std::wstring& cls, LONG style, const std::wstring& text, const char* what) {
        const std::string clip = ClipOf(window, cls, style, text);
        if (!clip.empty())
            faults.push_back(where + ": " + what + " clipped (" + clip + ") '" + kdx::WideToUtf8(text) + "'");
    }

    // Headings beside one another (tabs, the function tree's items) start
    // alike: in English with a capital, as the others do.
    void Heading(const std::wstring& text, const char* what) {
        if (english && !text.empty() && text[0] >= L'a' && text[0] <= L'z')
            faults.push_back(where + ": " + what + " starts lower case '" + kdx::WideToUtf8(text) + "'");
    }

    void ToolBar(HWND window) {
        auto* bar = dynamic_cast<ZBToolBar*>(reinterpret_cast<ZBWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA)));
        if (!bar) return;
        for (int i = 0; i < bar->GetItemCount(); ++i)
            if (const ZBToolBarItem* item = bar->GetItem(i))
                Text(static_cast<const wchar_t*>(item->text), "tool bar item", false, true);
    }

    void Combo(HWND combo) {
        const LRESULT n = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n && i < kMaxRows; ++i) {
            const LRESULT len = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::wstring item(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
            if (len > 0)
                ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<size_t>(len > 0 ? len : 0));
            Text(item, "drop-list item", true);
        }
    }

    void ListView(HWND list) {
        for (int c = 0; c < 64; ++c) {
            wchar_t title[256] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = title;
            column.cchTextMax = 256;
            if (!::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column))) break;
            Text(title, "list heading", false, true);
            HeadingFit(list, c, title);
            const LRESULT rows = ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
            for (LRESULT r = 0; r < rows && r < kMaxRows; ++r) {
                wchar_t cell[512] = {};
                LVITEMW item{};
                item.iSubItem = c;
                item.pszText = cell;
                item.cchTextMax = 512;
                ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
                Text(cell, "list cell", false);
            }
        }
    }

    // A heading shown in part ("Nu..."): the header cell narrower than its
    // text in the header's font and the header's margins. A column of no width
    // is hidden on purpose.
    void HeadingFit(HWND list, int column, const wchar_t* title) {
        const auto width = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        const int needed = kdx::manager::HeadingWidth(list, column);
        if (width > 0 && needed > width)
            faults.push_back(where + ": list heading clipped (" + std::to_string(needed) + " in " +
                             std::to_string(width) + ") '" + kdx::WideToUtf8(title) + "'");
    }

    void ZbList(HWND window) {
        auto* object = reinterpret_cast<ZBWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        auto* list = dynamic_cast<ZBListCtrl*>(object);
        if (!list) return;
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            const wchar_t* title = list->GetColumnText(c);
            Text(title ? title : L"", "list heading", false, true);
            for (int r = 0; r < list->GetItemCount() && r < kMaxRows; ++r) {
                const wchar_t* cell = list->GetItemText(r, c);
                Text(cell ? cell : L"", "list cell", false);
            }
        }
    }

    void Tabs(HWND window) {
        if (auto* tabs = dynamic_cast<CGuiTabWnd*>(CWnd::FromHandlePermanent(window)))
            for (int i = 0; i < tabs->GetCount(); ++i) {
                Text(tabs->GetTab(i).title.GetString(), "tab title", true, true);
                Heading(tabs->GetTab(i).title.GetString(), "tab title");
            }
        const LRESULT n = ::SendMessageW(window, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < n && i < kMaxRows && ClassOf(window) == L"SysTabControl32"; ++i) {
            wchar_t title[256] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = title;
            item.cchTextMax = 256;
            ::SendMessageW(window, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            Text(title, "tab title", true, true);
        }
    }

    void Tree(HWND tree) {
        int seen = 0;
        auto next = [tree](HTREEITEM item, UINT how) {
            return reinterpret_cast<HTREEITEM>(
                ::SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
        };
        // Depth first through every item, expanded or not.
        std::vector<HTREEITEM> stack{next(nullptr, TVGN_ROOT)};
        while (!stack.empty() && seen < kMaxTreeItems) {
            HTREEITEM item = stack.back();
            stack.pop_back();
            if (!item) continue;
            ++seen;
            wchar_t text[256] = {};
            TVITEMW tv{};
            tv.mask = TVIF_TEXT | TVIF_PARAM;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = 256;
            ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
            Text(text, "tree item", true);
            // The function tree's items carry their page (a small number); a
            // device's item carries the device's address and its name is the site's.
            if (tv.lParam >= 0 && tv.lParam < 0x10000) Heading(text, "tree item");
            stack.push_back(next(item, TVGN_NEXT));
            stack.push_back(next(item, TVGN_CHILD));
        }
    }

    void Control(HWND window) {
        const std::wstring cls = ClassOf(window);
        const LONG style = ::GetWindowLongW(window, GWL_STYLE);
        where = top + "/" + kdx::WideToUtf8(cls) + "#" + std::to_string(::GetDlgCtrlID(window));
        if (cls == L"Button") {
            const LONG type = style & BS_TYPEMASK;
            // A group box may be a bare frame; a push button always says what it does.
            const bool needsText = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
            const std::wstring text = TextOf(window);
            Text(text, "button", needsText && !(style & (BS_BITMAP | BS_ICON)), true);
            Fit(window, cls, style, text, "button");
        } else if (cls == L"ComboBox") {
            Combo(window);
        } else if (cls == L"SysListView32") {
            ListView(window);
        } else if (cls == L"SysTreeView32") {
            Tree(window);
        } else if (cls == L"ZBListCtrl") {
            ZbList(window);
        } else if (cls != L"Edit") {  // an edit holds what the operator typed
            // A message box's text (static 0xFFFF) must be there.
            const std::wstring text = TextOf(window);
            Text(text, "text", cls == L"Static" && ::GetDlgCtrlID(window) == 0xFFFF, cls == L"Static");
            Fit(window, cls, style, text, "label");
        }
        Tabs(window);
        ToolBar(window);
    }

    void Menu(HMENU menu, int depth) {
        if (!menu || depth > 8) return;
        const int n = ::GetMenuItemCount(menu);
        for (int i = 0; i < n; ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
            if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
            wchar_t text[256] = {};
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
            where = "menu";
            Text(text, "menu item", true, true);
            Menu(info.hSubMenu, depth + 1);
        }
    }

    std::string top;
};

BOOL CALLBACK EachChild(HWND child, LPARAM param) {
    if (::IsWindowVisible(child)) reinterpret_cast<Audit*>(param)->Control(child);
    return TRUE;
}

BOOL CALLBACK EachTop(HWND window, LPARAM param) {
    auto* audit = reinterpret_cast<Audit*>(param);
    if (!::IsWindowVisible(window)) return TRUE;
    const std::wstring caption = TextOf(window);
    audit->top = kdx::WideToUtf8(ClassOf(window)) + " '" + kdx::WideToUtf8(caption) + "'";
    audit->where = audit->top;
    if (::GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) audit->Text(caption, "caption", true, true);
    ::EnumChildWindows(window, &EachChild, param);
    return TRUE;
}

}  // namespace

std::string TextFault(const std::wstring& text, bool english) { return CLanguage::ShownTextFault(text, english); }

std::string LabelFault(const std::wstring& text, bool english) {
    std::string fault = TextFault(text, english);
    if (fault.empty() && !english && EnglishWord(text)) fault = "English in Chinese";
    return fault;
}

HWND TopDialog() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            // A dialog under a modal one is disabled while that one is up.
            if (::IsWindowVisible(window) && ::IsWindowEnabled(window) && ClassOf(window) == L"#32770")
                *reinterpret_cast<HWND*>(param) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<std::string> AuditShownTexts(HMENU menu, bool english) {
    Audit audit;
    audit.english = english;
    ::EnumWindows(&EachTop, reinterpret_cast<LPARAM>(&audit));
    audit.Menu(menu, 0);
    return audit.faults;
}

}  // namespace frame
