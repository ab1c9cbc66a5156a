// The dialog keyboard: IsDialogMessageW (Tab order, arrows within groups,
// Enter for the default button, Escape for Cancel, mnemonics, what the
// controls ask for with WM_GETDLGCODE), the tab and group walks, and the default button's
// frame following the focus.
//
// Sections: walks / focus and the default button / IsDialogMessageW
#include <cwctype>
#include <vector>

#include "platform/ui/src/dialogs/dialog_internal.h"

namespace {

// ---- walks -----------------------------------------------------------------------------------
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

// The control's own state: a dialog still hidden has usable controls.
bool Usable(HWND h) { return (StyleOf(h) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// The dialog's controls in creation order, with the controls of a child
// dialog (WS_EX_CONTROLPARENT) in its place, so Tab walks through it.
void Controls(HWND parent, std::vector<HWND>* out, int depth = 0) {
    for (HWND c : Children(parent)) {
        if (depth < 8 && (GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
            if (Usable(c)) Controls(c, out, depth + 1);
        } else {
            out->push_back(c);
        }
    }
}
std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    Controls(dialog, &out);
    return out;
}

// Where `h` (a control or a window inside one, such as a combo box's edit)
// stands in `list`; -1 when it is not there.
int IndexOf(const std::vector<HWND>& list, HWND h) {
    for (; h; h = GetParent(h))
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == h) return static_cast<int>(i);
    return -1;
}

LRESULT CodeOf(HWND h, MSG* m = nullptr) {
    return h ? SendMessageW(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m)) : 0;
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const auto kids = Controls(dialog);
    if (kids.empty()) return nullptr;
    const int n = static_cast<int>(kids.size());
    const int at = control ? IndexOf(kids, control) : -1;
    for (int step = 1; step <= n; ++step) {
        int i = at < 0 ? (previous ? n - step : step - 1) : (previous ? at - step : at + step);
        i = ((i % n) + n) % n;
        HWND k = kids[i];
        if ((StyleOf(k) & WS_TABSTOP) && Usable(k)) return k;
    }
    return at >= 0 ? kids[at] : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const auto all = Controls(dialog);
    const int pos = IndexOf(all, control);
    if (pos < 0) return all.empty() ? nullptr : all.front();
    // A group lies among the children of one parent.
    const HWND c = all[pos];
    const auto kids = Children(GetParent(c));
    const int at = IndexOf(kids, c);
    if (at < 0) return c;
    // The group runs from the last WS_GROUP control at or before this one to
    // the control before the next WS_GROUP.
    int first = at;
    while (first > 0 && !(StyleOf(kids[first]) & WS_GROUP)) --first;
    int last = at + 1;
    while (last < static_cast<int>(kids.size()) && !(StyleOf(kids[last]) & WS_GROUP)) ++last;
    const int n = last - first;
    for (int step = 1; step < n; ++step) {
        int i = (at - first + (previous ? -step : step)) % n;
        if (i < 0) i += n;
        HWND k = kids[first + i];
        if (Usable(k)) return k;
    }
    return c;
}

// ---- focus and the default button ------------------------------------------------------------
namespace kdx::ui::dlg {

namespace {
bool IsPushType(HWND h) {
    const DWORD type = StyleOf(h) & BS_TYPEMASK;
    return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
           (CodeOf(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}
}  // namespace

void UpdateDefaultButton(HWND dialog, HWND focus) {
    DialogInfo* info = InfoOf(dialog);
    if (!info) return;
    info->lastFocus = focus;
    HWND want = nullptr;
    if (focus && IsChild(dialog, focus) && IsPushType(focus))
        want = focus;
    else if (info->defId)
        want = GetDlgItem(dialog, info->defId);
    if (want && !IsPushType(want)) want = nullptr;
    for (HWND k : Controls(dialog)) {
        if (!IsPushType(k)) continue;
        const bool isDefault = (StyleOf(k) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (k == want && !isDefault) SendMessageW(k, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        if (k != want && isDefault) SendMessageW(k, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
}

void SetDialogFocus(HWND dialog, HWND control) {
    if (!control) return;
    if (CodeOf(control) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    UpdateDefaultButton(dialog);
}

}  // namespace kdx::ui::dlg

using namespace kdx::ui::dlg;

// ---- IsDialogMessageW ----------------------------------------------------------------------------
namespace {

// Enter: the focused push button, else the default button, else IDOK.
void PressDefault(HWND dialog, HWND focus) {
    HWND target = nullptr;
    int id = 0;
    if (focus && IsChild(dialog, focus) && (CodeOf(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        target = focus;
        id = GetDlgCtrlID(focus);
    } else {
        const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        target = GetDlgItem(dialog, id);
    }
    if (target && !IsWindowEnabled(target)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(target));
}

// The character after a single '&' in a control's text, lower case; 0 for none.
wchar_t MnemonicOf(HWND h) {
    const LRESULT code = CodeOf(h);
    if ((code & DLGC_STATIC) && (StyleOf(h) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) return 0;
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    for (const wchar_t* p = text; *p; ++p) {
        if (*p != L'&') continue;
        if (p[1] == L'&') {
            ++p;
            continue;
        }
        return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(p[1])));
    }
    return 0;
}

// Alt+letter, or a letter no control wants: the control marked with that
// letter. A label or group box passes the focus to the control after it; a
// push button is pressed; a check box or radio button is focused and clicked.
bool Mnemonic(HWND dialog, HWND focus, wchar_t ch) {
    ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    if (!ch) return false;
    const auto all = Controls(dialog);
    const int n = static_cast<int>(all.size());
    const int from = focus ? IndexOf(all, focus) : -1;
    for (int step = 1; step <= n; ++step) {
        HWND c = all[static_cast<size_t>(((from + step) % n + n) % n)];
        if (!Usable(c) || MnemonicOf(c) != ch) continue;
        const LRESULT code = CodeOf(c);
        if (code & DLGC_STATIC) {
            if (HWND next = GetNextDlgTabItem(dialog, c, FALSE)) SetDialogFocus(dialog, next);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageW(c, BM_CLICK, 0, 0);
        } else if (code & DLGC_BUTTON) {
            SetDialogFocus(dialog, c);
            SendMessageW(c, BM_CLICK, 0, 0);
        } else {
            SetDialogFocus(dialog, c);
        }
        return true;
    }
    return false;
}

// Keys the dialog takes: true when handled here.
bool DialogKey(HWND dialog, MSG* m) {
    HWND focus = GetFocus();
    const LRESULT code = (focus && (focus == dialog || IsChild(dialog, focus))) ? CodeOf(focus, m) : 0;
    if (code & DLGC_WANTALLKEYS) return false;
    const auto vk = static_cast<UINT>(m->wParam);
    if (m->message == WM_SYSCHAR) return Mnemonic(dialog, focus, static_cast<wchar_t>(m->wParam));
    if (m->message == WM_CHAR) {
        // The characters of the keys handled below go nowhere.
        if (m->wParam == L'\t') return !(code & DLGC_WANTTAB);
        if (m->wParam == L'\r' || m->wParam == 0x1B) return true;
        if (!(code & DLGC_WANTCHARS) && m->wParam > L' ')
            return Mnemonic(dialog, focus, static_cast<wchar_t>(m->wParam));
        return false;
    }
    if (m->message != WM_KEYDOWN) return false;
    switch (vk) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB) return false;
        if (GetKeyState(VK_CONTROL) & 0x8000) return false;
        const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (HWND next = GetNextDlgTabItem(dialog, focus, back ? TRUE : FALSE)) SetDialogFocus(dialog, next);
        return true;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS) return false;
        HWND next = GetNextDlgGroupItem(dialog, focus, (vk == VK_LEFT || vk == VK_UP) ? TRUE : FALSE);
        if (next && next != focus) {
            SetDialogFocus(dialog, next);
            // Moving onto a radio button chooses it.
            if (CodeOf(next) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
        }
        return true;
    }
    case VK_RETURN: PressDefault(dialog, focus); return true;
    case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return true;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return true;
    }
    default: return false;
    }
}

}  // namespace

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (CallMsgFilterW(msg, MSGF_DIALOGBOX)) return TRUE;
    if (!DialogKey(dialog, msg)) {
        TranslateMessage(msg);
        DispatchMessageW(msg);
    }
    // A click or the program may have moved the focus: the default frame follows.
    if (IsWindow(dialog)) {
        DialogInfo* info = InfoOf(dialog);
        if (info && info->lastFocus != GetFocus()) UpdateDefaultButton(dialog);
    }
    return TRUE;
}
