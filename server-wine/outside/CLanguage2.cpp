/*
 * Forwards the older build's calls to the CLanguage singleton; the wrapper holds no language state
 * itself.
 */
#include "server-wine/outside/CLanguage2.h"

#include <cwchar>

#include "common/CLanguage.h"

namespace {
CLanguage2* g_instance = nullptr;
}  // namespace

CLanguage2* CLanguage2::instance() {
    if (!g_instance) g_instance = new CLanguage2();
    return g_instance;
}

void CLanguage2::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
    // The language object behind the wrapper ends here too, so pointers from the Translate calls
    // must not be used afterwards.
    CLanguage::DeleteInstance();
}

void CLanguage2::SetInitLang(int programId, HINSTANCE module) { CLanguage::instance()->SetInitLang(programId, module); }

void CLanguage2::SetProgramID2(int programId) {
    CLanguage* lang = CLanguage::instance();
    // Setting the same second program again returns here and spares another read of the language
    // file.
    if (lang->SecondProgramId() == programId) return;
    lang->SetSecondProgramId(programId);
    // The file is read for the programs known when it loads: read it again
    // when the second program comes after the set-up.
    if (lang->ProgramId() != 0) lang->InitLanguage(lang->ProgramId(), lang->Module());
}

const wchar_t* CLanguage2::TranslateString(uint32_t id) { return CLanguage::instance()->TranslateString(id).c_str(); }

const wchar_t* CLanguage2::TranslateString2(uint32_t id) { return CLanguage::instance()->TranslateString2(id).c_str(); }

const wchar_t* CLanguage2::TranslatePublicString(uint32_t id) {
    return CLanguage::instance()->TranslatePublicString(id).c_str();
}

void CLanguage2::TranslateDialog(HWND dialog, const wchar_t* dialogId) {
    if (!dialogId) return;
    wchar_t* end = nullptr;
    const unsigned long id = std::wcstoul(dialogId, &end, 10);
    // The number must reach the end of the text: "102" gives 102, while "" and "102x" leave the
    // dialog as it is.
    if (end == dialogId || *end != L'\0') return;
    CLanguage::instance()->TranslateDialog(dialog, static_cast<unsigned>(id));
}

void CLanguage2::TranslateMenu(HMENU menu, const wchar_t* menuId) {
    if (!menuId) return;
    CLanguage* lang = CLanguage::instance();
    // menuId matters just when a language is loaded; without one, LoadMenuText gets the menu
    // alone.
    if (lang->IsLanguageLoaded())
        lang->TranslateSubMenu(menu, menuId, L"");
    else
        lang->LoadMenuText(menu);
}
