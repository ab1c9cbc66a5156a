// MessageBoxW: a modal "#32770" dialog with the text, a mark for the icon
// type and one "Button" per answer (ids IDOK, IDCANCEL, IDYES, ...), so
// that hooks watching WM_INITDIALOG can find and rename them. The dialog
// manager runs it: Enter presses the focused (else the default) button,
// Escape and the close box cancel, Tab and the arrows move between buttons.
//
// Sections: the box / layout and the modal run
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/dialogs/dialog_internal.h"
#include "platform/ui/src/paint/paint_internal.h"

namespace {

constexpr int kButtonW = 88, kButtonH = 26, kGap = 10, kMargin = 14, kMark = 32;
constexpr int kButtonPad = 12;   // each side of a button's label
constexpr int kTextId = 0xFFFF;  // the static that holds the message

HFONT BoxFont() {
    static HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg 2");
    return f;
}

// ---- the box ------------------------------------------------------------------------------
struct Box {
    std::wstring text;
    UINT type = 0;
    std::vector<int> ids;
    int escape = 0;  // what Escape and the close box answer (0: nothing)
    int defaultId = 0;
};

Box* BoxOf(HWND h) { return reinterpret_cast<Box*>(GetWindowLongPtrW(h, DWLP_USER)); }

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
    const COLORREF color = icon == MB_ICONHAND          ? RGB(200, 30, 30)
                           : icon == MB_ICONEXCLAMATION ? RGB(230, 170, 0)
                                                        : RGB(30, 90, 200);
    HBRUSH b = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, x, y, x + kMark, y + kMark);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(b);
    const wchar_t* sign = icon == MB_ICONHAND          ? L"\u00d7"
                          : icon == MB_ICONEXCLAMATION ? L"!"
                          : icon == MB_ICONQUESTION    ? L"?"
                                                       : L"i";
    RECT r{x, y, x + kMark, y + kMark};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, sign, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

std::wstring TextOf(HWND h) {
    std::wstring text(static_cast<size_t>(std::max(GetWindowTextLengthW(h), 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(GetWindowTextW(h, text.data(), static_cast<int>(text.size())), 0)));
    return text;
}

RECT TextRect(const Box& box, const std::wstring& text) {
    const int left = kMargin + ((box.type & 0xF0) ? kMark + kGap : 0);
    RECT r{left, kMargin, left + 420, kMargin + 1000};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, BoxFont());
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    r.bottom = std::max<LONG>(r.bottom, kMargin + kMark);
    return r;
}

int LabelWidth(HWND button) {
    const std::wstring text = TextOf(button);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, BoxFont());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);  // & marks the mnemonic, not a character
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(r.right - r.left);
}

// Sizes the box to what it shows once the WM_INITDIALOG hooks have renamed
// its buttons or retitled it: the text, every button label and the title
// whole (up to the screen's width), then centres it on its owner.
void FitBox(HWND box, const Box& b, HWND ownerTop) {
    HWND label = GetDlgItem(box, kTextId);
    const RECT tr = TextRect(b, label ? TextOf(label) : b.text);
    int buttonW = kButtonW;
    for (int id : b.ids)
        if (HWND button = GetDlgItem(box, id)) buttonW = std::max(buttonW, LabelWidth(button) + 2 * kButtonPad);
    const int buttonsW = static_cast<int>(b.ids.size()) * (buttonW + kGap) - kGap;
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int clientW =
        std::max<int>({tr.right + kMargin, buttonsW + 2 * kMargin, kdx::ui::WidthForWholeTitle(box) - 2 * frame});
    clientW = std::min(clientW, screenW - 2 * frame);
    const int clientH = tr.bottom + kMargin + kButtonH + kMargin;
    const int w = clientW + 2 * frame, h = clientH + 2 * frame + GetSystemMetrics(SM_CYCAPTION);
    RECT around{0, 0, screenW, screenH};
    if (ownerTop && IsWindowVisible(ownerTop) && !IsIconic(ownerTop)) GetWindowRect(ownerTop, &around);
    const int x = (around.left + around.right - w) / 2, y = (around.top + around.bottom - h) / 2;
    SetWindowPos(box, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (label)
        SetWindowPos(label, nullptr, tr.left, tr.top, std::min<int>(tr.right, clientW - kMargin) - tr.left,
                     tr.bottom - tr.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The buttons keep to the right, as they stood before any was widened.
    int bx = clientW - kMargin - buttonsW;
    for (int id : b.ids) {
        if (HWND button = GetDlgItem(box, id))
            SetWindowPos(button, nullptr, bx, clientH - kMargin - kButtonH, buttonW, kButtonH,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        bx += buttonW + kGap;
    }
}

INT_PTR CALLBACK BoxProc(HWND h, UINT m, WPARAM w, LPARAM) {
    Box* box = BoxOf(h);
    if (!box) return FALSE;
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        DrawMark(dc, box->type, kMargin, kMargin);
        EndPaint(h, &ps);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(w);
        if (std::find(box->ids.begin(), box->ids.end(), id) != box->ids.end())
            EndDialog(h, id);
        else if (id == IDCANCEL && box->escape)
            EndDialog(h, box->escape);
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

// ---- layout and the modal run ---------------------------------------------------------------------
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Box b;
    b.text = text ? text : L"";
    b.type = type;
    b.ids = ButtonsOf(type);
    const bool hasCancel = std::find(b.ids.begin(), b.ids.end(), IDCANCEL) != b.ids.end();
    b.escape = hasCancel ? IDCANCEL : (b.ids.size() == 1 ? IDOK : 0);
    const size_t def = std::min<size_t>((type >> 8) & 0x0F, b.ids.size() - 1);
    b.defaultId = b.ids[def];

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);

    // The owner is disabled first, so it takes no input while the box is made.
    const HWND ownerTop = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    const bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    HWND box = CreateWindowExW(exStyle, WC_DIALOG, caption ? caption : L"Error", style, 0, 0, 0, 0, ownerTop, nullptr,
                               nullptr, nullptr);
    auto* info = box ? kdx::ui::dlg::EnsureInfo(box) : nullptr;
    if (!info) {
        if (box) DestroyWindow(box);
        if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
        return 0;
    }
    SetWindowLongPtrW(box, DWLP_USER, reinterpret_cast<LONG_PTR>(&b));
    SetWindowLongPtrW(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(BoxProc));
    info->font = BoxFont();
    info->defId = static_cast<WORD>(b.defaultId);
    if (ownerWasEnabled) info->disabledOwner = ownerTop;
    // The text is a static control with the id the system gives it, so that
    // hooks and tests can read what the box says.
    HWND label = CreateWindowExW(0, WC_STATICW, b.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                                 0, box, reinterpret_cast<HMENU>(static_cast<intptr_t>(kTextId)), nullptr, nullptr);
    if (label) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(BoxFont()), FALSE);
    for (size_t i = 0; i < b.ids.size(); ++i) {
        const int id = b.ids[i];
        const DWORD bs = (id == b.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        HWND button = CreateWindowExW(0, WC_BUTTONW, ButtonText(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | bs, 0, 0, 0,
                                      0, box, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(BoxFont()), FALSE);
    }
    // Placed before the hooks see it (a hook may read where a button is) and
    // again after they renamed or retitled anything.
    FitBox(box, b, ownerTop);
    HWND defButton = GetDlgItem(box, b.defaultId);
    SendMessageW(box, WM_INITDIALOG, reinterpret_cast<WPARAM>(defButton), 0);
    if (!IsWindow(box)) {
        if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
        return 0;
    }
    FitBox(box, b, ownerTop);
    info = kdx::ui::dlg::InfoOf(box);
    if (info) info->savedFocus = defButton;
    const INT_PTR result = kdx::ui::dlg::RunModal(box, ownerTop, 0);
    return result < 0 ? 0 : static_cast<int>(result);
}
