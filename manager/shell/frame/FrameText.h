#pragma once
// A program string of the language in use, or the client's own text when
// the language has none (the frame's titles, questions and notices).
#include <cstdint>
#include <string>

#include "common/CLanguage.h"

namespace frame {

inline std::wstring Text(uint32_t id, const wchar_t* fallback) {
    if (id == 0) return fallback;
    const std::wstring& text = CLanguage::instance()->TranslateString(id);
    return text.empty() ? std::wstring(fallback) : text;
}

}  // namespace frame

#include "platform/mfc/CWinApp.h"

namespace frame {

// The application's title (the caption of the frame's message boxes).
inline const wchar_t* AppTitle() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : L"KDXManager";
}

}  // namespace frame
