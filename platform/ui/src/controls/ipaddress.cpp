// "SysIPAddress32": four number fields 0..255 between dots. Digits fill the
// field with the caret (a third digit, or a dot, moves on; a dot typed right
// after a third digit moved on is the one the user meant, not another), Backspace goes
// back across fields, arrows and Home/End move the caret. A field the user
// changed reports IPN_FIELDCHANGED when the caret leaves it (the parent may
// change the value); every edit sends EN_CHANGE, as the original's edits do.
//
// Sections: state / geometry / painting / editing / window procedure
#include <algorithm>
#include <string>
#include <utility>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

// ---- state ---------------------------------------------------------------------------------------
struct Ip {
    HWND hwnd = nullptr;
    // Holds digits only and at most three of them, which ValueOf needs because std::stoi throws on
    // anything it cannot read.
    std::wstring text[4];  // digits of each field; empty: blank
    BYTE low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
    int field = 0;
    int caret = 0;           // within the field's text
    bool selectAll = false;  // the field's text is selected (typing replaces it)
    bool dirty = false;      // the field changed since the caret came
    bool advanced = false;   // a third digit just moved the caret on
    bool focused = false;
    HFONT font = nullptr;
};

Ip* Get(HWND h) { return ctl::StateOf<Ip>(h); }
// Notifying the parent can destroy the window and free its state. Code that goes on afterwards
// tests this with a handle saved beforehand; the pointer comparison also catches a handle that now
// carries another state.
bool Alive(HWND h, const Ip* ip) { return IsWindow(h) && Get(h) == ip; }

// A blank field gives -1, which keeps it apart from a typed 0.
int ValueOf(const Ip& ip, int f) { return ip.text[f].empty() ? -1 : std::stoi(ip.text[f]); }

// ---- geometry ------------------------------------------------------------------------------------
// Each field's box: four equal parts of the client area with the dots between.
RECT FieldRect(const Ip& ip, int f) {
    RECT c;
    GetClientRect(ip.hwnd, &c);
    const int w = c.right / 4;
    // The last field takes the pixels lost in the division: at width 163 the first three are 40
    // wide and the last runs from 120 to 163.
    return RECT{f * w, 0, f == 3 ? c.right : (f + 1) * w, c.bottom};
}

int TextLeft(const Ip& ip, HDC dc, int f) {
    const RECT r = FieldRect(ip, f);
    return (r.left + r.right - cc::TextWidth(dc, ip.text[f])) / 2;
}

// ---- painting ------------------------------------------------------------------------------------
void PlaceCaret(Ip& ip) {
    // The system caret is shared by the windows of a thread, so it is moved only while this
    // control has the focus.
    if (!ip.focused) return;
    HDC dc = GetDC(ip.hwnd);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(ip.font, GetParent(ip.hwnd)));
    // The text is centred, so the caret starts at the text's own left edge and adds the width of
    // the digits before it.
    const int x =
        TextLeft(ip, dc, ip.field) + cc::TextWidth(dc, ip.text[ip.field].substr(0, static_cast<size_t>(ip.caret)));
    SelectObject(dc, old);
    ReleaseDC(ip.hwnd, dc);
    const int h = lists::FontHeight(cc::FontFor(ip.font, GetParent(ip.hwnd)));
    RECT c;
    GetClientRect(ip.hwnd, &c);
    SetCaretPos(x, (c.bottom - h) / 2);
}

void Paint(Ip& ip) {
    ctl::BufferedPaint p(ip.hwnd);
    HDC dc = p.dc();
    const bool enabled = IsWindowEnabled(ip.hwnd) != FALSE;
    bool transparent = false;
    HBRUSH bg = ctl::ControlBrush(ip.hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, &transparent);
    // Read after ControlBrush, because a parent that answers the colour message sets its text
    // colour on this dc.
    const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    if (!transparent) FillRect(dc, &p.client(), bg);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(ip.font, GetParent(ip.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    for (int f = 0; f < 4; ++f) {
        const RECT r = FieldRect(ip, f);
        const bool selected = ip.focused && f == ip.field && ip.selectAll && !ip.text[f].empty();
        if (selected) {
            const int left = TextLeft(ip, dc, f);
            RECT s{left, r.top + 2, left + cc::TextWidth(dc, ip.text[f]), r.bottom - 2};
            ctl::FillColor(dc, s, GetSysColor(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        RECT t = r;
        DrawTextW(dc, ip.text[f].c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        if (f < 3) {
            SetTextColor(dc, text);
            // The dot is centred on the border between two fields, 3 pixels to either side.
            RECT dot{r.right - 3, r.top, r.right + 3, r.bottom};
            DrawTextW(dc, L".", 1, &dot, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        }
    }
    SelectObject(dc, old);
}

// ---- editing --------------------------------------------------------------------------------------
void Changed(Ip& ip) {
    ip.dirty = true;
    InvalidateRect(ip.hwnd, nullptr, FALSE);
    ctl::Notify(ip.hwnd, EN_CHANGE);
}

// The caret leaves field `ip.field`: a changed value is kept in its range
// and reported; the parent may put another value in.
void LeaveField(Ip& ip) {
    const HWND h = ip.hwnd;
    const int f = ip.field;
    int v = ValueOf(ip, f);
    // A number outside the range is corrected and reported even if the user did not edit it: with
    // a range of 10 to 20, a 5 becomes 10. A blank field is left blank.
    if (v >= 0 && (v < ip.low[f] || v > ip.high[f])) {
        v = std::clamp(v, static_cast<int>(ip.low[f]), static_cast<int>(ip.high[f]));
        ip.text[f] = std::to_wstring(v);
        ip.dirty = true;
    }
    if (!ip.dirty) return;
    // Cleared before the parent is told, so that if its handler moves the focus, the same change
    // is not reported twice.
    ip.dirty = false;
    NMIPADDRESS nm{};
    nm.iField = f;
    nm.iValue = v;
    cc::Notify(h, IPN_FIELDCHANGED, &nm.hdr);
    if (!Alive(h, &ip)) return;
    // The parent answers by changing iValue. A negative value blanks the field; others are held to
    // 0 to 255, not to the field's own range.
    if (nm.iValue != v) {
        ip.text[f] = nm.iValue < 0 ? std::wstring() : std::to_wstring(std::clamp(nm.iValue, 0, 255));
        InvalidateRect(h, nullptr, FALSE);
    }
}

void MoveTo(Ip& ip, int field, int caret, bool selectAll) {
    field = std::clamp(field, 0, 3);
    if (field != ip.field) {
        const HWND h = ip.hwnd;
        // Runs while ip.field is still the old field, since LeaveField checks and reports that
        // one.
        LeaveField(ip);
        if (!Alive(h, &ip)) return;
        ip.field = field;
    }
    // Clamped against the text after LeaveField has run. Callers pass 3 to mean the end, as a
    // field has no more than three digits.
    ip.caret = std::clamp(caret, 0, static_cast<int>(ip.text[field].size()));
    ip.selectAll = selectAll;
    ip.advanced = false;
    InvalidateRect(ip.hwnd, nullptr, FALSE);
    PlaceCaret(ip);
}

void TypeDigit(Ip& ip, wchar_t ch) {
    std::wstring& t = ip.text[ip.field];
    if (ip.selectAll) {
        t.clear();
        ip.caret = 0;
        ip.selectAll = false;
    }
    // A full field takes no more digits unless its text was selected, in which case it has just
    // been emptied.
    if (t.size() >= 3) return;
    t.insert(static_cast<size_t>(ip.caret), 1, ch);
    ++ip.caret;
    // Three digits that cannot grow into a larger number fill the field.
    if (std::stoi(t) > 255) {
        t = L"255";
        ip.caret = 3;
    }
    // Saved now because the parent may destroy the window during Changed, after which neither ip
    // nor t may be read.
    const HWND h = ip.hwnd;
    Changed(ip);
    if (!Alive(h, &ip)) return;
    if (t.size() == 3 && ip.field < 3) {
        MoveTo(ip, ip.field + 1, 0, true);
        // Set after MoveTo, which clears the flag on its way.
        if (Alive(h, &ip)) ip.advanced = true;
    } else
        PlaceCaret(ip);
}

void OnKeyDown(Ip& ip, UINT vk) {
    const int len = static_cast<int>(ip.text[ip.field].size());
    switch (vk) {
    case VK_LEFT:
        // With the whole text selected, Left goes straight to the end of the previous field. In
        // the first field it drops the selection and puts the caret at the start.
        if (ip.caret > 0 && !ip.selectAll)
            MoveTo(ip, ip.field, ip.caret - 1, false);
        else if (ip.field > 0)
            MoveTo(ip, ip.field - 1, 3, false);
        else
            MoveTo(ip, 0, 0, false);
        return;
    case VK_RIGHT:
        // The mirror of Left: from the end of a field, or with its text selected, the caret goes
        // to the start of the next field; in the last field it goes to the end.
        if (ip.caret < len && !ip.selectAll)
            MoveTo(ip, ip.field, ip.caret + 1, false);
        else if (ip.field < 3)
            MoveTo(ip, ip.field + 1, 0, false);
        else
            MoveTo(ip, 3, len, false);
        return;
    case VK_HOME: MoveTo(ip, 0, 0, false); return;
    case VK_END: MoveTo(ip, 3, static_cast<int>(ip.text[3].size()), false); return;
    case VK_DELETE: {
        std::wstring& t = ip.text[ip.field];
        if (ip.selectAll) {
            t.clear();
            ip.caret = 0;
            ip.selectAll = false;
        } else if (ip.caret < len) {
            t.erase(static_cast<size_t>(ip.caret), 1);
        } else {
            // Nothing stands after the caret, so nothing changes and no EN_CHANGE is sent.
            return;
        }
        Changed(ip);
        if (Alive(ip.hwnd, &ip)) PlaceCaret(ip);
        return;
    }
    default: return;
    }
}

void OnChar(Ip& ip, wchar_t ch) {
    // The flag lasts for one character only. Typing 192 moves on by itself and the dot after it is
    // swallowed; a second dot is then judged like any other.
    const bool advanced = std::exchange(ip.advanced, false);
    if (ch >= L'0' && ch <= L'9') {
        TypeDigit(ip, ch);
        return;
    }
    if (ch == L'.' || ch == L' ') {
        if (advanced) return;
        // A dot in a blank field does nothing, so repeated dots cannot skip over fields. In the
        // last field there is nowhere to go.
        if (!ip.text[ip.field].empty() && ip.field < 3) MoveTo(ip, ip.field + 1, 0, true);
        return;
    }
    if (ch == L'\b') {
        std::wstring& t = ip.text[ip.field];
        // A selected but blank field falls through to the last branch, so Backspace there moves to
        // the previous field instead of reporting an empty edit.
        if (ip.selectAll && !t.empty()) {
            t.clear();
            ip.caret = 0;
            ip.selectAll = false;
        } else if (ip.caret > 0) {
            t.erase(static_cast<size_t>(--ip.caret), 1);
        } else {
            if (ip.field > 0) MoveTo(ip, ip.field - 1, 3, false);
            return;
        }
        Changed(ip);
        if (Alive(ip.hwnd, &ip)) PlaceCaret(ip);
    }
}

// ---- window procedure ---------------------------------------------------------------------------------
LRESULT CALLBACK IpProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        ctl::MakeState<Ip>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    Ip* ip = Get(h);
    // Messages can arrive before WM_NCCREATE has made the state and after WM_NCDESTROY has freed
    // it.
    if (!ip) return DefWindowProcW(h, m, w, l);
    // WM_SETTEXT is kept from the common handler so that the case below can split the text into
    // the four fields.
    if (m != WM_SETTEXT)
        if (LRESULT r = 0; ctl::CommonMessage(h, m, w, l, &ip->font, &r)) return r;
    switch (m) {
    case WM_NCDESTROY: ctl::FreeState<Ip>(h); return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(*ip); return 0;
    case WM_SIZE:
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    // Inside a dialog this brings arrows and characters to the control instead of the dialog's own
    // navigation; Tab still leaves the control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        ip->focused = true;
        // The caret must exist and focused must be set before MoveTo, which ends by placing the
        // caret. The field stays the same, so nothing is reported here.
        CreateCaret(h, nullptr, 1, lists::FontHeight(cc::FontFor(ip->font, GetParent(h))));
        MoveTo(*ip, ip->field, 0, true);
        ShowCaret(h);
        ctl::Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        ip->focused = false;
        // The caret is given up before LeaveField, since the parent's handler may run any code,
        // including destroying this window.
        DestroyCaret();
        LeaveField(*ip);
        if (!Alive(h, ip)) return 0;
        ip->selectAll = false;
        InvalidateRect(h, nullptr, FALSE);
        ctl::Notify(h, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int field = 0;
        for (int f = 0; f < 4; ++f) {
            const RECT r = FieldRect(*ip, f);
            if (pt.x >= r.left) field = f;
        }
        if (GetFocus() != h) {
            // The field is chosen before the focus arrives, so WM_SETFOCUS selects its text.
            // Nothing is read after SetFocus, whose handlers may have destroyed the window.
            ip->field = field;
            SetFocus(h);
            return 0;
        }
        MoveTo(*ip, field, static_cast<int>(ip->text[field].size()), false);
        return 0;
    }
    case WM_KEYDOWN: OnKeyDown(*ip, static_cast<UINT>(w)); return 0;
    case WM_CHAR: OnChar(*ip, static_cast<wchar_t>(w)); return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        std::wstring s;
        // Blank fields read as 0, so an empty control gives 0.0.0.0.
        for (int f = 0; f < 4; ++f) s += (f ? L"." : L"") + (ip->text[f].empty() ? std::wstring(L"0") : ip->text[f]);
        if (m == WM_GETTEXTLENGTH) return static_cast<LRESULT>(s.size());
        cc::CopyText(s, reinterpret_cast<LPWSTR>(l), static_cast<int>(w));
        return static_cast<LRESULT>(std::min<size_t>(s.size(), w ? w - 1 : 0));
    }
    case IPM_CLEARADDRESS:
        for (auto& t : ip->text) t.clear();
        ip->caret = 0;
        InvalidateRect(h, nullptr, FALSE);
        PlaceCaret(*ip);
        return 0;
    case IPM_SETADDRESS: {
        const auto a = static_cast<DWORD>(l);
        const BYTE parts[4] = {FIRST_IPADDRESS(a), SECOND_IPADDRESS(a), THIRD_IPADDRESS(a), FOURTH_IPADDRESS(a)};
        for (int f = 0; f < 4; ++f) ip->text[f] = std::to_wstring(parts[f]);
        ip->caret = std::min(ip->caret, static_cast<int>(ip->text[ip->field].size()));
        // A value set by the program is not a user's edit. The field's range is not applied here
        // but when the caret leaves the field.
        ip->dirty = false;
        InvalidateRect(h, nullptr, FALSE);
        PlaceCaret(*ip);
        return TRUE;
    }
    case IPM_GETADDRESS: {
        DWORD a = 0;
        int filled = 0;
        for (int f = 0; f < 4; ++f) {
            const int v = ValueOf(*ip, f);
            if (v >= 0) ++filled;
            // The first field ends up in the highest byte, and a blank counts as 0 here but not in
            // the result: 10, blank, 0, 1 gives 0x0A000001 and returns 3.
            a = (a << 8) | static_cast<DWORD>(std::clamp(v, 0, 255));
        }
        if (auto* out = reinterpret_cast<DWORD*>(l)) *out = a;
        return filled;
    }
    case IPM_SETRANGE:
        if (w > 3) return FALSE;
        ip->low[w] = LOBYTE(static_cast<WORD>(l));
        ip->high[w] = HIBYTE(static_cast<WORD>(l));
        // Reversed bounds are swapped, because std::clamp in LeaveField requires low not to exceed
        // high. Text already in the field is not checked until the caret leaves it.
        if (ip->low[w] > ip->high[w]) std::swap(ip->low[w], ip->high[w]);
        return TRUE;
    case IPM_SETFOCUS:
        if (GetFocus() != h) {
            ip->field = static_cast<int>(std::min<WPARAM>(w, 3));
            SetFocus(h);
        } else {
            // Going through MoveTo lets the field being left report its change first.
            MoveTo(*ip, static_cast<int>(std::min<WPARAM>(w, 3)), 0, true);
        }
        return 0;
    case IPM_ISBLANK:
        return std::all_of(std::begin(ip->text), std::end(ip->text), [](const std::wstring& t) { return t.empty(); });
    case WM_SETTEXT: {
        // "a.b.c.d" as the original's edits accept it.
        const std::wstring s = cc::TextFrom(reinterpret_cast<LPCWSTR>(l));
        size_t at = 0;
        for (int f = 0; f < 4; ++f) {
            const size_t dot = s.find(L'.', at);
            std::wstring part = s.substr(at, dot == std::wstring::npos ? std::wstring::npos : dot - at);
            part.erase(std::remove_if(part.begin(), part.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }),
                       part.end());
            // Cutting to three digits before std::stoi keeps the number small enough to convert:
            // 1234 becomes 123, while 300 is then lowered to 255.
            if (part.size() > 3) part.resize(3);
            ip->text[f] = part.empty() ? part : std::to_wstring(std::min(std::stoi(part), 255));
            // Once the dots run out, at stays at the end of the text and the remaining fields
            // become blank: 1.2 fills two fields and clears the other two.
            at = dot == std::wstring::npos ? s.size() : dot + 1;
        }
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterIp() { RegisterBuiltinWindowClass(WC_IPADDRESSW, IpProc, CS_DBLCLKS, ctl::kStateExtra, nullptr); }

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(IpAddress, WC_IPADDRESSW, kdx::ui::RegisterIp);
