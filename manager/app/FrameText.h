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
inline std::wstring AppTitle() {
    CWinApp* app = AfxGetApp();
    const std::wstring name = app ? std::wstring(app->m_pszAppName.GetString()) : std::wstring();
    return name.empty() ? std::wstring(L"KDXManager") : name;
}

}  // namespace frame
