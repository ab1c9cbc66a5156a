// The dialog manager: dialogs made from resource templates (dialog units of
// the template's font, children in template order), the dialog class
// "#32770" with DefDlgProcW and the DLGPROC protocol, modal and modeless
// dialogs, and the item helpers.
//
// Sections: dialog data / base units / DefDlgProcW / creation / modal loop /
//           item helpers / class
#include <algorithm>
#include <climits>
#include <cwctype>
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/dialogs/dialog_internal.h"

namespace kdx::ui::dlg {

// ---- dialog data -----------------------------------------------------------------------------
DialogInfo* InfoOf(HWND dialog) {
    // Returns null when no data has been attached yet, or when FreeInfo has already cleared the
    // slot, so callers must test the result.
    if (!dialog) return nullptr;
    // A lookup is often just a probe, and a failed read may set the last error; restoring it keeps
    // the caller's own error code intact.
    const DWORD saved = GetLastError();
    auto* info = reinterpret_cast<DialogInfo*>(GetWindowLongPtrW(dialog, kInfoOffset));
    SetLastError(saved);
    return info;
}

// Attaches the data once and returns the same pointer afterwards. For a dialog using DefDlgProcW
// this happens at WM_NCCREATE, and CreateFromTemplate's later call finds that object; for a class
// with another procedure, the later call may be the one that allocates.
DialogInfo* EnsureInfo(HWND dialog) {
    if (auto* info = InfoOf(dialog)) return info;
    auto* info = new DialogInfo;
    // SetWindowLongPtrW returns the previous value, which is 0 here even on success, so failure
    // can only be told from an error code cleared beforehand.
    SetLastError(0);
    SetWindowLongPtrW(dialog, kInfoOffset, reinterpret_cast<LONG_PTR>(info));
    if (GetLastError() == ERROR_INVALID_INDEX) {  // a class without the dialog's extra bytes
        delete info;
        return nullptr;
    }
    return info;
}

namespace {
void FreeInfo(HWND dialog) {
    auto* info = InfoOf(dialog);
    if (!info) return;
    // The slot is emptied before the delete, so an InfoOf call made from here on gets null and not
    // a dangling pointer.
    SetWindowLongPtrW(dialog, kInfoOffset, 0);
    if (info->ownFont && info->font) DeleteObject(info->font);
    delete info;
}
}  // namespace

// ---- base units ------------------------------------------------------------------------------
SIZE BaseUnitsOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    // Without a font the stock system font is measured, which is also what GetDialogBaseUnits
    // relies on.
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE letters{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Average letter width, rounded to nearest: 52 letters measuring 338 pixels give 338 / 26 =
    // 13, then (13 + 1) / 2 = 7.
    SIZE base{(letters.cx / 26 + 1) / 2, tm.tmHeight};
    // If measuring yields nothing, 8 by 16 stands in; a zero unit would make Map collapse every
    // control to an empty rectangle.
    if (base.cx <= 0) base.cx = 8;
    if (base.cy <= 0) base.cy = 16;
    return base;
}

}  // namespace kdx::ui::dlg

using namespace kdx::ui::dlg;

// ---- DefDlgProcW ------------------------------------------------------------------------------
namespace {

// Messages whose DLGPROC answer is the result itself, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
    // For these the DLGPROC's return value carries data, such as a brush, a comparison result or
    // the focus choice of WM_INITDIALOG, so DefDlgProcW must hand it back unchanged.
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
        return true;
    default: return false;
    }
}

// IsChild is false for the dialog itself, so focus resting on the dialog window does not count as
// inside and is not saved as a control to return to.
bool Inside(HWND dialog, HWND h) { return h && IsChild(dialog, h); }

// Handles what the DLGPROC left unanswered. info can be null here, for messages that arrive before
// WM_NCCREATE or after the data is freed, so each case that uses it checks first.
LRESULT DialogDefault(HWND h, UINT m, WPARAM w, LPARAM l) {
    DialogInfo* info = InfoOf(h);
    switch (m) {
    case WM_NCDESTROY: {
        // Default handling runs first because the data must outlive it; FreeInfo then invalidates
        // info, so nothing after it may use that pointer.
        const LRESULT r = DefWindowProcW(h, m, w, l);
        FreeInfo(h);
        return r;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        // The dialog asks itself, so the question passes through its own window procedure and the
        // DLGPROC can supply the background brush; a null answer falls back to the button face
        // colour.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(h, WM_CTLCOLORDLG, w, reinterpret_cast<LPARAM>(h)));
        if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(reinterpret_cast<HDC>(w), &r, brush);
        return 1;
    }
    case WM_CLOSE: {
        // The close box is Cancel; a disabled Cancel button refuses it.
        HWND cancel = GetDlgItem(h, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        // Posted, not sent, so the DLGPROC handles the command after WM_CLOSE has returned. A
        // dialog with no Cancel button still gets the command, with a null control handle.
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!info) break;
        // Deactivation records the focused control and the next activation gives focus back to it.
        if (LOWORD(w) == WA_INACTIVE) {
            if (Inside(h, GetFocus())) info->savedFocus = GetFocus();
            return 0;
        }
        // The saved control may have been destroyed or moved to another parent since, so it is
        // checked again before use; failing that, focus already inside the dialog is left alone.
        if (info->savedFocus && IsWindow(info->savedFocus) && Inside(h, info->savedFocus)) {
            SetDialogFocus(h, info->savedFocus);
        } else if (!Inside(h, GetFocus())) {
            if (HWND first = GetNextDlgTabItem(h, nullptr, FALSE))
                SetDialogFocus(h, first);
            else
                SetFocus(h);
        }
        return 0;
    case WM_SETFOCUS:
        // Focus given to the dialog window itself is passed on to a control; with no saved control
        // and no tab stop it stays on the dialog.
        if (info && info->savedFocus && IsWindow(info->savedFocus) && Inside(h, info->savedFocus))
            SetDialogFocus(h, info->savedFocus);
        else if (HWND first = GetNextDlgTabItem(h, nullptr, FALSE))
            SetDialogFocus(h, first);
        return 0;
    case WM_SHOWWINDOW:
        // A zero w means the dialog is being hidden, the last moment at which its focused control
        // can still be recorded.
        if (!w && info && Inside(h, GetFocus())) info->savedFocus = GetFocus();
        return DefWindowProcW(h, m, w, l);
    case WM_SETFONT:
        if (info) info->font = reinterpret_cast<HFONT>(w);
        return 0;
    case WM_GETFONT: return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    case DM_GETDEFID: {
        if (!info) return 0;
        // The id sits in the low word and DC_HASDEFID in the high word. A defId of 0 means none,
        // so a control with id 0 is not reported as the default.
        if (info->defId) return MAKELRESULT(info->defId, DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID:
        if (!info) return FALSE;
        info->defId = static_cast<WORD>(w);
        UpdateDefaultButton(h);
        return TRUE;
    case WM_NEXTDLGCTL: {
        // With l nonzero, w is the handle of the control to focus; with l zero, w is a direction,
        // nonzero for the previous tab stop and zero for the next.
        HWND target = l ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(h, GetFocus(), w ? TRUE : FALSE);
        if (target) SetDialogFocus(h, target);
        return 0;
    }
    case WM_COMMAND:
    // Zero for an unhandled WM_INITDIALOG tells CreateFromTemplate not to put the focus on the
    // first control.
    case WM_INITDIALOG: return 0;
    default: break;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

// Offers each message to the DLGPROC first and falls back to DialogDefault when it answers zero.
// The DLGPROC may destroy the dialog at any point, so the window is checked before anything is
// read from it afterwards.
LRESULT DefDlgProcW(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The data exists from the first creation step, while the DLGPROC slot is filled only after
    // CreateWindowExW returns; until then messages go straight to DialogDefault.
    if (m == WM_NCCREATE) EnsureInfo(h);
    if (m == WM_NCDESTROY) {
        // The dialog's data goes with it whatever the procedure answers.
        if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC))) proc(h, m, w, l);
        return DialogDefault(h, m, w, l);
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC));
    if (proc) {
        // Cleared for each call, so a handler that returns TRUE without setting a result yields 0
        // and not the value left by an earlier message.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(h, m, w, l);
        if (handled) {
            if (AnswersDirectly(m)) return handled;
            return IsWindow(h) ? GetWindowLongPtrW(h, DWLP_MSGRESULT) : 0;
        }
        if (!IsWindow(h)) return 0;
    }
    return DialogDefault(h, m, w, l);
}

// ---- creation -----------------------------------------------------------------------------------
namespace {

HFONT TemplateFont(const kdx::res::DialogTemplate& t) {
    // A null return means the template names no font: base units then come from the system font,
    // and no WM_SETFONT is sent.
    if (!(t.style & DS_SETFONT) || !t.fontFace) return nullptr;
    // Points at the 96 dots per inch of every DC here.
    const int height = -((static_cast<int>(t.pointSize) * 96 + 36) / 72);
    return CreateFontW(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0, t.charSet, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, t.fontFace);
}

// Four horizontal units make one base width and eight vertical units one base height. Edges are
// mapped, not sizes, so neighbours meet exactly: with base.cx 7, x 5 and cx 5 give 8 to 17, a
// width of 9, though 5 units alone map to 8. The 64-bit product avoids overflow before the
// division.
RECT Map(const SIZE& base, int x, int y, int cx, int cy) {
    auto mx = [&](int v) { return static_cast<LONG>(static_cast<long long>(v) * base.cx / 4); };
    auto my = [&](int v) { return static_cast<LONG>(static_cast<long long>(v) * base.cy / 8); };
    return RECT{mx(x), my(y), mx(x + cx), my(y + cy)};
}

bool SameClass(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
    // The loop stops at the shorter name's end, so only names that end together match: "Edit"
    // against "EditEx" compares a terminator with 'E' and fails.
    return *a == *b;
}

// Where a popup dialog goes: DS_CENTER over the owner (else the screen),
// otherwise the template's point from the owner's client corner.
POINT Place(DWORD style, HWND owner, const RECT& pos, SIZE outer) {
    // A child's position stays in its parent's client coordinates, so neither centring nor screen
    // conversion applies.
    if (style & WS_CHILD) return POINT{pos.left, pos.top};
    if (style & DS_CENTER) {
        // Each step overrides the last: full screen, then the work area if the query fills it in,
        // then a visible, unminimised owner. An owner spanning 100 to 700 and a dialog 400 wide
        // give (100 + 700 - 400) / 2 = 200.
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
        if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
        return POINT{(around.left + around.right - outer.cx) / 2, (around.top + around.bottom - outer.cy) / 2};
    }
    POINT p{pos.left, pos.top};
    if (owner) ClientToScreen(owner, &p);
    return p;
}

// Creates the frame window, attaches its data, fits it around the client area, adds the controls,
// sends WM_INITDIALOG and only then shows it. Returns null if the dialog was destroyed along the
// way. The same param reaches the window's creation data and WM_INITDIALOG.
HWND CreateFromTemplate(HINSTANCE instance, const kdx::res::DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HFONT font = TemplateFont(*t);
    const SIZE base = BaseUnitsOf(font);
    DWORD style = t->style;
    DWORD exStyle = t->exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL) {
        // A DS_CONTROL dialog is a page inside another window: it loses its caption and popup
        // styles, and WS_EX_CONTROLPARENT lets tab navigation enter it.
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // WS_VISIBLE is held back so the user doesn't see a half-built dialog; a modal one is shown by
    // RunModal instead.
    const bool show = (style & WS_VISIBLE) && !modal;
    style &= ~WS_VISIBLE;
    const RECT pos = Map(base, t->x, t->y, t->cx, t->cy);
    const wchar_t* cls = t->className && *t->className ? t->className : WC_DIALOG;

    HWND h =
        CreateWindowExW(exStyle, cls, t->caption ? t->caption : L"", style, pos.left, pos.top, pos.right - pos.left,
                        pos.bottom - pos.top, owner, nullptr, instance, reinterpret_cast<LPVOID>(param));
    if (!h) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    DialogInfo* info = EnsureInfo(h);
    if (info) {
        info->font = font;
        // From here the dialog's data owns the template font and FreeInfo deletes it; the failure
        // paths above and below delete it themselves.
        info->ownFont = font != nullptr;
        info->base = base;
        info->modal = modal;
    } else if (font) {
        DeleteObject(font);
        // Cleared so the WM_SETFONT calls below don't pass on a deleted font.
        font = nullptr;
    }
    SetWindowLongPtrW(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    // The template gives the client area; the frame comes on top of it.
    RECT win{}, client{};
    GetWindowRect(h, &win);
    GetClientRect(h, &client);
    // The frame's thickness is the window size minus the client size. A template 200 pixels wide
    // whose window came out with a 194-pixel client area gets 200 + 200 - 194 = 206.
    const SIZE outer{(pos.right - pos.left) + (win.right - win.left) - client.right,
                     (pos.bottom - pos.top) + (win.bottom - win.top) - client.bottom};
    const POINT at = Place(style, owner, pos, outer);
    SetWindowPos(h, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);

    if (font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Creating a control or sending it messages can run code that destroys the dialog, hence the
    // check on every round.
    for (int i = 0; i < t->controlCount && IsWindow(h); ++i) {
        const auto& c = t->controls[i];
        DWORD cs = c.style | WS_CHILD;
        DWORD cx = c.exStyle;
        // The dialog manager's 3-D look: a bordered edit or list is sunken.
        if ((cs & WS_BORDER) && c.className &&
            (SameClass(c.className, L"Edit") || SameClass(c.className, L"ListBox"))) {
            cs &= ~WS_BORDER;
            cx |= WS_EX_CLIENTEDGE;
        }
        const RECT r = Map(base, c.x, c.y, c.cx, c.cy);
        // A nonnegative textId names a resource by number, passed in place of a string pointer;
        // otherwise the text is used, or an empty string.
        LPCWSTR text = c.textId >= 0 ? MAKEINTRESOURCEW(static_cast<uintptr_t>(c.textId)) : (c.text ? c.text : L"");
        HWND child = CreateWindowExW(cx, c.className, text, cs, r.left, r.top, r.right - r.left, r.bottom - r.top, h,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), instance, nullptr);
        if (!child) {
            // DS_NOFAILCREATE tolerates a missing control; without it a single failure takes down
            // the whole dialog.
            if (style & DS_NOFAILCREATE) continue;
            DestroyWindow(h);
            return nullptr;
        }
        if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const bool isDefault = (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        info = IsWindow(h) ? InfoOf(h) : nullptr;  // the messages above may have ended the dialog
        // The first control that reports itself a default push button wins; later ones leave defId
        // alone.
        if (info && !info->defId && isDefault) info->defId = static_cast<WORD>(c.id);
    }
    if (!IsWindow(h)) return nullptr;

    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    // Nonzero asks for focus on the first tab stop; zero means the DLGPROC made its own choice,
    // which is remembered below so activation restores it.
    const LRESULT focus = SendMessageW(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(h)) return nullptr;
    info = InfoOf(h);
    if (focus && first && info) {
        // Given when the dialog is activated (at once if it already is).
        info->savedFocus = first;
        if (GetActiveWindow() == h) SetDialogFocus(h, first);
    } else if (info && Inside(h, GetFocus())) {
        info->savedFocus = GetFocus();
    }
    if (info) UpdateDefaultButton(h);
    // If WM_INITDIALOG already called EndDialog, showing the window would bring back a dialog that
    // has been dismissed.
    if (show && !(info && info->ended)) ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

}  // namespace

HWND CreateDialogIndirectParamW(HINSTANCE instance, const kdx::res::DialogTemplate* dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM initParam) {
    return CreateFromTemplate(instance, dialogTemplate, owner, proc, initParam, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
    const auto* t = kdx::res::FindDialog(instance, templateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateFromTemplate(instance, t, owner, proc, initParam, false);
}

// ---- modal loop ------------------------------------------------------------------------------
namespace kdx::ui::dlg {

// Pumps the thread's messages until EndDialog marks the dialog ended or its window is gone, then
// destroys it and returns the result. A window without dialog data can't be tracked, so it is
// destroyed and -1 returned.
INT_PTR RunModal(HWND dialog, HWND ownerTop, INT_PTR onQuit) {
    DialogInfo* info = InfoOf(dialog);
    if (!info) {
        DestroyWindow(dialog);
        return -1;
    }
    info->modal = true;
    // An owner that is already disabled is not recorded, so this dialog won't enable a window that
    // something else disabled, such as an outer modal dialog.
    if (!info->disabledOwner && ownerTop && IsWindowEnabled(ownerTop)) {
        EnableWindow(ownerTop, FALSE);
        info->disabledOwner = ownerTop;
    }
    // Kept here too: a dialog destroyed without EndDialog (even by a
    // handler of its own showing) must not leave its owner disabled.
    const HWND disabled = info->disabledOwner;
    // Copied out because the data may be freed before the return; live refreshes the copy while
    // the dialog exists.
    INT_PTR result = info->result;
    // The dialog's data is looked up afresh after everything that runs its
    // procedure, since the procedure may destroy it.
    auto live = [&] {
        info = IsWindow(dialog) ? InfoOf(dialog) : nullptr;
        if (info) result = info->result;
        return info != nullptr;
    };
    if (!info->ended) ShowWindow(dialog, SW_SHOWNORMAL);
    MSG m{};
    while (live() && !info->ended) {
        // No window filter, so the thread's other windows keep getting their messages while the
        // dialog is up.
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // The quit request ends the dialog and stays for the caller's loop.
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            // The quit path supplies its own result through onQuit; an error from GetMessageW
            // takes it too, but reposts nothing.
            if (live() && !info->ended) EndDialog(dialog, onQuit);
            break;
        }
        // Dialog keys such as Tab are consumed here; a message it has processed must not be
        // translated or dispatched a second time.
        if (!IsDialogMessageW(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (live()) {
        if (info->disabledOwner) {
            EnableWindow(info->disabledOwner, TRUE);
            info->disabledOwner = nullptr;
        }
        DestroyWindow(dialog);
    } else if (disabled && IsWindow(disabled) && !IsWindowEnabled(disabled)) {
        EnableWindow(disabled, TRUE);
    }
    if (ownerTop && IsWindow(ownerTop) && IsWindowVisible(ownerTop)) SetActiveWindow(ownerTop);
    return result;
}

}  // namespace kdx::ui::dlg

namespace {
// The owner passed in may be a control inside a window; it is the top-level window around it that
// has to be disabled.
HWND OwnerTop(HWND owner) { return owner ? GetAncestor(owner, GA_ROOT) : nullptr; }
}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const kdx::res::DialogTemplate* dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM initParam) {
    HWND top = OwnerTop(owner);
    // The owner takes no input from the moment the dialog is being made.
    const bool disable = top && IsWindowEnabled(top);
    if (disable) EnableWindow(top, FALSE);
    HWND h = CreateFromTemplate(instance, dialogTemplate, top, proc, initParam, true);
    // A null handle also covers a dialog destroyed during WM_INITDIALOG; the owner must be enabled
    // again on this path because RunModal won't run.
    if (!h) {
        if (disable) EnableWindow(top, TRUE);
        return -1;
    }
    DialogInfo* info = InfoOf(h);
    if (disable) {
        // EndDialog may already have run inside WM_INITDIALOG, when disabledOwner was not yet
        // recorded and it had nothing to enable; the owner is then released here.
        if (info && !info->ended)
            info->disabledOwner = top;
        else
            EnableWindow(top, TRUE);
    }
    return RunModal(h, top, IDCANCEL);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
    const auto* t = kdx::res::FindDialog(instance, templateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    return DialogBoxIndirectParamW(instance, t, owner, proc, initParam);
}

// Marks and hides the dialog but does not destroy it: RunModal does that once its loop sees ended.
// A modeless dialog ended this way stays hidden until its creator destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogInfo* info = InfoOf(dialog);
    if (!info) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    info->ended = true;
    info->result = result;
    // The owner comes back before the dialog goes, so activation returns to it.
    if (info->disabledOwner) {
        EnableWindow(info->disabledOwner, TRUE);
        info->disabledOwner = nullptr;
    }
    ShowWindow(dialog, SW_HIDE);
    PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

// ---- item helpers ------------------------------------------------------------------------------
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing control leaves the caller with an empty string, not an untouched buffer.
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(std::max(0, GetWindowTextW(item, buffer, maxCount)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    const std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts blanks, an optional sign, digits and trailing blanks, and nothing else. Every failure
// returns 0, so only translated tells a failure from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    // The whole text: a long run of blanks must not hide what follows it.
    const int length = GetWindowTextLengthW(item);
    // Bounds the buffer allocated below; longer text counts as not a number.
    if (length <= 0 || length > 4096) return 0;
    std::wstring buf(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(item, buf.data(), length + 1);
    const wchar_t* p = buf.c_str();
    while (*p == L' ' || *p == L'\t') ++p;
    bool negative = false;
    // The sign is consumed only in signed mode, so "-5" read as unsigned stops at the digit test
    // and fails.
    if (isSigned && (*p == L'-' || *p == L'+')) negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9') return 0;
    unsigned long long v = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - L'0');
        // Testing after each digit keeps v far below the 64-bit limit however many digits follow;
        // "4294967295" passes and "4294967296" fails.
        if (v > 0xFFFFFFFFull) return 0;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p) return 0;
    if (isSigned) {
        // The negative range reaches one further: "-2147483648" is accepted while "2147483648" is
        // refused.
        if ((!negative && v > static_cast<unsigned long long>(INT_MAX)) ||
            (negative && v > static_cast<unsigned long long>(INT_MAX) + 1))
            return 0;
        if (translated) *translated = TRUE;
        // Negated in 64 bits, since INT_MAX + 1 doesn't fit an int; the cast then keeps the two's
        // complement pattern, so -5 returns as 0xFFFFFFFB.
        return static_cast<UINT>(negative ? -static_cast<long long>(v) : static_cast<long long>(v));
    }
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // Both ends are included and ids without a control are skipped. A checkId outside the range
    // clears the whole group.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND item = GetDlgItem(dialog, id))
            SendMessageW(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    // A missing control also gives 0, which the caller can't tell from a control that answered 0.
    return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (!rect) return FALSE;
    // Conversion uses the units stored with this dialog, so the same rectangle can map differently
    // in a dialog with another font.
    DialogInfo* info = InfoOf(dialog);
    if (!info) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = Map(info->base, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    // Measured once, on the first call, from the system font and not from a particular dialog's.
    // Width goes in the low word and height in the high word: 8 by 16 gives 0x00100008.
    static const SIZE base = BaseUnitsOf(nullptr);
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(base.cx), static_cast<WORD>(base.cy)));
}

// ---- class ------------------------------------------------------------------------------------
namespace kdx::ui {
namespace {
void RegisterDialogClass() {
    // DLGWINDOWEXTRA reserves the per-window bytes that DefDlgProcW reads through DWLP_DLGPROC and
    // DWLP_MSGRESULT.
    RegisterBuiltinWindowClass(WC_DIALOG, DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, nullptr);
}
}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Dialog, WC_DIALOG, kdx::ui::RegisterDialogClass);
