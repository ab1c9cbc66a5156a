// Translation of dialogs and message boxes through the window layer: control
// texts by key, and the standard buttons of every dialog the thread shows.
//
// Sections: dialogs / the message-box hook / set-up
#include <cwchar>
#include <string>

#include "common/CLanguage.h"
#include "platform/base/kernel.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_input.h"

// ---- dialogs ----------------------------------------------------------------------------

BOOL CLanguage::TranslateChildProc(HWND window, LPARAM language) {
    // The enumeration passes a single LPARAM, so it carries the object, and the dialog's name
    // travels in its dialogName member.
    auto* lang = reinterpret_cast<CLanguage*>(language);
    if (!lang || !window) return TRUE;
    std::wstring key = lang->DialogControlKey(lang->dialogName, static_cast<unsigned>(GetDlgCtrlID(window)));
    if (const std::wstring* text = lang->Find(key)) SetWindowTextW(window, text->c_str());
    // The font goes to every window visited, also to one whose key has no text; FALSE asks for no
    // redraw at once.
    if (lang->font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(lang->font), FALSE);
    return TRUE;  // always continue the enumeration
}

void CLanguage::TranslateDialog(HWND dialog, unsigned dialogId) {
    if (!IsLanguageLoaded() || !dialog) return;
    // Must be set before the callback runs, which builds each key from it and the control's id.
    // EnumChildWindows also reaches children of children, so these are looked up under this
    // dialog's name too.
    dialogName = std::to_wstring(dialogId);
    TranslateChildProc(dialog, reinterpret_cast<LPARAM>(this));  // the caption: control id 0
    EnumChildWindows(dialog, &CLanguage::TranslateChildProc, reinterpret_cast<LPARAM>(this));
}

void CLanguage::TranslateDialogButtons(HWND dialog) {
    // The standard ids IDOK, IDCANCEL, IDYES and IDNO; a dialog without one of them is passed
    // over, and a button with no translation keeps its text.
    static const int kButtons[] = {1, 2, 6, 7};
    for (int id : kButtons) {
        HWND button = GetDlgItem(dialog, id);
        if (!button) continue;
        std::wstring text = DialogButtonText(id);
        if (!text.empty()) SetWindowTextW(button, text.c_str());
    }
}

// ---- the message-box hook ------------------------------------------------------------------

LRESULT CLanguage::MessageBoxHookProc(int code, WPARAM wParam, LPARAM lParam) {
    CLanguage* lang = instance();
    // A negative code must go straight on to the next hook without being looked at.
    if (code >= 0 && lParam) {
        const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (msg->message == WM_INITDIALOG) {
            // #32770 is the system's window class for dialogs. A longer class name is cut to 15
            // characters and so cannot match by accident.
            wchar_t cls[16] = {};
            if (GetClassNameW(msg->hwnd, cls, 16) > 0 && std::wcscmp(cls, L"#32770") == 0)
                lang->TranslateDialogButtons(msg->hwnd);
        }
    }
    return CallNextHookEx(lang->hook_, code, wParam, lParam);
}

bool CLanguage::InstallMessageBoxHook() {
    // A second call keeps the first hook, since another would be chained beside it and its
    // predecessor's handle lost. After a failure hook_ is null, so a later call tries again.
    if (hook_) return true;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &CLanguage::MessageBoxHookProc, nullptr, GetCurrentThreadId());
    unhook_ = &UnhookWindowsHookEx;
    return hook_ != nullptr;
}

void CLanguage::RemoveMessageBoxHook() {
    if (hook_) UnhookWindowsHookEx(hook_);
    // Cleared so that a second removal does nothing and InstallMessageBoxHook can set a new hook.
    hook_ = nullptr;
}

// ---- set-up -------------------------------------------------------------------------------

namespace {

// The common dialogs' own texts, by their English, as public strings.
struct CommonDialogString {
    const wchar_t* english;
    uint32_t id;
};
constexpr CommonDialogString kCommonDialogStrings[] = {
    {L"Save As", 100203},
    {L"Open", 100204},
    {L"Look &in:", 100205},
    {L"&Up", 100206},
    {L"File &name:", 100207},
    {L"Files of &type:", 100208},
    {L"&Save", 100209},
    {L"&Open", 100210},
    {L"Cancel", 100211},
    {L"Name", 100212},
    {L"Size", 100213},
    {L"Modified", 100214},
    {L"All Files (*.*)", 100215},
    {L"The path does not exist. Check the path and try again.", 100216},
    {L"File not found. Check the file name and try again.", 100217},
    {L"This file does not exist. Do you want to create it?", 100218},
    {L"This file already exists. Do you want to replace it?", 100219},
    {L"Browse for Folder", 100220},
    {L"Home", 100221},
    {L"OK", 100222},
    {L"The folder does not exist.", 100223},
};

// The match is exact, with case, '&' and punctuation: "Open" gives 100204 but "&Open" gives
// 100210. A text outside the table gives an empty string.
std::wstring CommonDialogTextOf(const std::wstring& english) {
    for (const CommonDialogString& s : kCommonDialogStrings)
        if (english == s.english) return CLanguage::instance()->TranslatePublicString(s.id);
    return {};
}

}  // namespace

void CLanguage::SetInitLang(HINSTANCE module) { SetInitLang(kServerProgram, module); }

void CLanguage::SetInitLang(int programId, HINSTANCE module) {
    // The language comes first, because both the hook and the common dialogs' text source look
    // their texts up in it once they are in place.
    InitLanguage(programId, module);
    InstallMessageBoxHook();
    kdx::ui::SetCommonDialogTextSource(&CommonDialogTextOf);
}
