#include "manager/personnel/PersonnelTexts.h"

#include "common/CLanguage.h"
#include "platform/mfc/CWinApp.h"

namespace personnel {

std::wstring Text(uint32_t id) { return CLanguage::instance()->TranslateString(id); }
std::wstring Public(uint32_t id) { return CLanguage::instance()->TranslatePublicString(id); }

std::wstring ProgramTitle() {
    CWinApp* app = AfxGetApp();
    if (app && !app->m_pszAppName.IsEmpty()) return app->m_pszAppName.GetString();
    return L"KDXManager";
}

int Ask(HWND owner, const std::wstring& text, UINT type) {
    return ::MessageBoxW(owner, text.c_str(), ProgramTitle().c_str(), type);
}

}  // namespace personnel
