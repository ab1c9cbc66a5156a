#pragma once
// Texts of the device tree and panes: a client language string, or the
// client's own text when the loaded language lacks it.
#include <cstdint>
#include <string>

#include "common/CLanguage.h"
#include "platform/mfc/CWinApp.h"

namespace devtree {

inline std::wstring ClientText(uint32_t id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslateString(id);
    return text.empty() ? std::wstring(fallback) : text;
}

inline std::wstring AppTitle() {
    CWinApp* app = AfxGetApp();
    return app ? std::wstring(static_cast<const wchar_t*>(app->m_pszAppName)) : std::wstring();
}

}  // namespace devtree
