#pragma once
// CLanguage2: the language-string library of the older server build, as the
// build calls it, over the tree's language module (CLanguage): the same
// language files, keys and fallbacks. Texts are returned as UTF-16 pointers
// the library owns; they stay valid for the life of the process's language
// object.
#include <cstdint>

#include "platform/base/wintypes.h"

class CLanguage2 {
public:
    static CLanguage2* instance();
    // Ends the language object at the program's exit.
    static void DeleteInstance();

    // Texts of programId (the server: 2) and the language file selected in
    // Data\config.ini.
    void SetInitLang(int programId, HINSTANCE module);
    // The second program whose texts TranslateString2 reads (the client: 1).
    void SetProgramID2(int programId);

    const wchar_t* TranslateString(uint32_t id);
    const wchar_t* TranslateString2(uint32_t id);
    const wchar_t* TranslatePublicString(uint32_t id);
    // A dialog's caption and controls by its id given as decimal text.
    void TranslateDialog(HWND dialog, const wchar_t* dialogId);
    // A menu's items by the menu's id given as text.
    void TranslateMenu(HMENU menu, const wchar_t* menuId);

private:
    CLanguage2() = default;
};
