// MessageBoxW: a modal "#32770" window with the text, a mark for the icon
// type and one child button per answer (ids IDOK, IDCANCEL, IDYES, ...), so
// that hooks watching WM_INITDIALOG can find and rename them. Enter presses
// the focused (else the default) button, Escape cancels, Tab and the arrows
// move between buttons.
//
// Sections: buttons / the box / the modal loop
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/winuser.h"

namespace {

constexpr int kButtonW = 88, kButtonH = 26, kGap = 10, kMargin = 14, kMark = 32;

// The font is made on first use and shared by the buttons, the measuring in TextRect and the
// painting in BoxProc. It is never deleted, so users only select it and put the old font back. The
// negative height asks for a character height of 13, not a cell height.
HFONT BoxFont() {
    static HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg 2");
    return f;
}

// ---- buttons ------------------------------------------------------------------------------
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        const bool focused = GetFocus() == h;
        FrameRect(dc, &r, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
        // Focus shows as two nested highlight frames, a border two pixels thick. The second frame
        // shrinks r evenly, so the centred text doesn't shift.
        if (focused) {
            InflateRect(&r, -1, -1);
            FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        // The caption is read from the window at every paint, so a name changed by a hook shows
        // up; anything past 63 characters is cut.
        wchar_t text[64] = {};
        GetWindowTextW(h, text, 64);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(dc, BoxFont());
        DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        // The default procedure stores the new text first; the repaint asked for afterwards then
        // reads it. No erase is needed, as WM_PAINT fills the whole face.
        const LRESULT r = DefWindowProcW(h, m, w, l);
        InvalidateRect(h, nullptr, FALSE);
        return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_LBUTTONUP:
        // Sent rather than posted, so BoxProc has set the result before this returns and the modal
        // loop sees it at its next test.
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), 0), reinterpret_cast<LPARAM>(h));
        return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- the box ---------------------------------------------------------------------------------
struct Box {
    std::wstring text;
    UINT type = 0;
    std::vector<int> ids;
    // Zero means no answer yet and keeps the modal loop running; this works because the button ids
    // are all non-zero.
    int result = 0;
    int escape = 0; // what Escape and the close box answer (0: nothing)
    int defaultId = 0;
};

// The Box lives on the stack of MessageBoxW. The answer is null before the pointer is stored and
// after it is cleared, which is why BoxProc tests it.
Box* BoxOf(HWND h) { return reinterpret_cast<Box*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

LPCWSTR ButtonText(int id) {
    switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    case IDYES: return L"Yes";
    default: return L"No";
    }
}

std::vector<int> ButtonsOf(UINT type) {
    // The low four bits choose the button set. An unknown value falls back to a single OK, so the
    // list is never empty; the default button's index depends on that.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

void DrawMark(HDC dc, UINT type, int x, int y) {
    const UINT icon = type & 0xF0;
    if (!icon) return;
    // Icon types other than hand and exclamation share the blue disc; below, only the question
    // gets its own sign and the rest show an "i".
    const COLORREF color = icon == MB_ICONHAND ? RGB(200, 30, 30) : icon == MB_ICONEXCLAMATION ? RGB(230, 170, 0) : RGB(30, 90, 200);
    HBRUSH b = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, x, y, x + kMark, y + kMark);
    // The brush has to leave the DC before DeleteObject, which can't free a selected object.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(b);
    const wchar_t* sign = icon == MB_ICONHAND ? L"\u00d7" : icon == MB_ICONEXCLAMATION ? L"!" : icon == MB_ICONQUESTION ? L"?" : L"i";
    RECT r{x, y, x + kMark, y + kMark};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, sign, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// Sizing and painting both use this rectangle, so text wraps in the window just as it was
// measured. With a mark the text starts at 14 + 32 + 10 = 56, without one at 14.
RECT TextRect(const Box& box) {
    const int left = kMargin + ((box.type & 0xF0) ? kMark + kGap : 0);
    RECT r{left, kMargin, left + 420, kMargin + 1000};
    // The screen's DC serves for measuring because the first call comes before the box window
    // exists.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, BoxFont());
    DrawTextW(dc, box.text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Short text still leaves room for the mark: the bottom is at least 14 + 32 = 46.
    r.bottom = std::max<LONG>(r.bottom, kMargin + kMark);
    return r;
}

LRESULT CALLBACK BoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Box* box = BoxOf(h);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (box) {
            DrawMark(dc, box->type, kMargin, kMargin);
            RECT r = TextRect(*box);
            HGDIOBJ old = SelectObject(dc, BoxFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawTextW(dc, box->text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
            SelectObject(dc, old);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case WM_COMMAND:
        // Only ids of this box's own buttons count as answers; other commands are swallowed.
        if (box && std::find(box->ids.begin(), box->ids.end(), LOWORD(w)) != box->ids.end()) box->result = LOWORD(w);
        return 0;
    case WM_CLOSE:
        // The message isn't passed on, since DefWindowProcW would destroy the window here. The
        // loop does that once a result is set; with no escape answer the close box does nothing.
        if (box && box->escape) box->result = box->escape;
        return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterClasses() {
    // The static's initializer runs once per process, even when several threads open their first
    // box together.
    static const bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // The dialog class may already exist (the dialog manager's); its
        // procedure is replaced per box below either way.
        if (!GetClassInfoExW(nullptr, L"#32770", &wc)) {
            wc = WNDCLASSEXW{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"#32770";
            RegisterClassExW(&wc);
        }
        // Cleared again so that no field of the dialog class carries over into the button class.
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ButtonProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"KdxMessageBoxButton";
        RegisterClassExW(&wc);
        return true;
    }();
    (void)done;
}

// ---- the modal loop -------------------------------------------------------------------------------
// Keys of the box: true when taken.
bool BoxKey(HWND box, Box& b, const MSG& m) {
    if (m.message != WM_KEYDOWN && m.message != WM_CHAR) return false;
    // Keys for other windows of this thread go through the normal dispatch.
    if (m.hwnd != box && !IsChild(box, m.hwnd)) return false;
    if (m.message == WM_CHAR) return true; // nothing here types
    const auto vk = static_cast<int>(m.wParam);
    HWND focus = GetFocus();
    const int focusId = IsChild(box, focus) ? GetDlgCtrlID(focus) : 0;
    if (vk == VK_RETURN || vk == VK_SPACE) {
        // Space and Enter act alike: the focused button answers, or the default one when the focus
        // is outside the box.
        b.result = focusId ? focusId : b.defaultId;
    } else if (vk == VK_ESCAPE) {
        if (b.escape) b.result = b.escape;
    } else if (vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
        const bool back = vk == VK_LEFT || vk == VK_UP || (vk == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000));
        auto it = std::find(b.ids.begin(), b.ids.end(), focusId);
        size_t i = it == b.ids.end() ? 0 : static_cast<size_t>(it - b.ids.begin());
        // Adding the size before subtracting keeps the unsigned index from wrapping. With Yes, No,
        // Cancel, going back from Yes gives (0 + 3 - 1) % 3 = 2, Cancel.
        i = back ? (i + b.ids.size() - 1) % b.ids.size() : (i + 1) % b.ids.size();
        SetFocus(GetDlgItem(box, b.ids[i]));
    }
    return true;
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    RegisterClasses();
    Box b;
    b.text = text ? text : L"";
    b.type = type;
    b.ids = ButtonsOf(type);
    const bool hasCancel = std::find(b.ids.begin(), b.ids.end(), IDCANCEL) != b.ids.end();
    // Cancel is the escape answer where there is one, and a lone OK answers for itself. Yes/No and
    // Abort/Retry/Ignore have none, so those boxes must be answered by a button.
    b.escape = hasCancel ? IDCANCEL : (b.ids.size() == 1 ? IDOK : 0);
    // Bits 8 to 11 hold the default button's index, clamped to the last button: MB_DEFBUTTON3
    // gives 2, which on OK/Cancel becomes 1, Cancel.
    const size_t def = std::min<size_t>((type >> 8) & 0x0F, b.ids.size() - 1);
    b.defaultId = b.ids[def];

    const RECT tr = TextRect(b);
    const int buttonsW = static_cast<int>(b.ids.size()) * (kButtonW + kGap) - kGap;
    // Three buttons take 3 * 98 - 10 = 284 pixels, so the client area is at least 312 wide however
    // short the text.
    const int clientW = std::max<int>(tr.right + kMargin, buttonsW + 2 * kMargin);
    const int clientH = tr.bottom + kMargin + kButtonH + kMargin;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const int w = clientW + 2 * frame, h = clientH + 2 * frame + GetSystemMetrics(SM_CYCAPTION);
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A hidden or minimised owner has no useful place on the screen, so the box is then centred on
    // the screen.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(GetAncestor(owner, GA_ROOT), &around);
    const int x = (around.left + around.right - w) / 2, y = (around.top + around.bottom - h) / 2;

    // The owner is disabled first, so it takes no input while the box is made.
    const HWND ownerTop = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // Remembered so that an owner somebody else had already disabled, such as an outer modal box,
    // stays disabled afterwards.
    const bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    HWND box = CreateWindowExW(exStyle, L"#32770", caption ? caption : L"Error", style, x, y, w, h,
                               owner ? GetAncestor(owner, GA_ROOT) : nullptr, nullptr, nullptr, nullptr);
    if (!box) {
        if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
        return 0;
    }
    // The pointer is stored before the procedure is swapped, so BoxProc finds its Box from its
    // first message on.
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc));
    int bx = clientW - kMargin - buttonsW;
    for (int id : b.ids) {
        CreateWindowExW(0, L"KdxMessageBoxButton", ButtonText(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx,
                        clientH - kMargin - kButtonH, kButtonW, kButtonH, box,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        bx += kButtonW + kGap;
    }
    HWND defButton = GetDlgItem(box, b.defaultId);
    // Sent only now that the buttons exist, so a hook can look them up by id; the return value is
    // not used.
    SendMessageW(box, WM_INITDIALOG, reinterpret_cast<WPARAM>(defButton), 0);

    ShowWindow(box, SW_SHOW);
    SetFocus(defButton);
    MSG m;
    // The box can also be destroyed from outside; the loop then ends and the answer stays 0.
    while (!b.result && IsWindow(box)) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(m.wParam)); // the caller's loop must see it too
            break;
        }
        // Message filter hooks get each message before the box's own key handling and may take it.
        if (CallMsgFilterW(&m, MSGF_DIALOGBOX)) continue;
        if (BoxKey(box, b, m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // The owner is enabled before the box goes; with a disabled owner, the system would activate
    // some other window when the box is destroyed.
    if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
    if (IsWindow(box)) {
        SetWindowLongPtrW(box, GWLP_USERDATA, 0);
        DestroyWindow(box);
    }
    if (ownerTop && IsWindow(ownerTop)) SetActiveWindow(ownerTop);
    return b.result;
}
