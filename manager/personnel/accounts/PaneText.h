#pragma once
// Texts and message boxes of the account and batch windows: the language
// file's text of an id, else the English text the window carries, so that a
// client without a language file still shows every message.
#include <string>

#include "common/CLanguage.h"
#include "platform/ui/winuser.h"

namespace acctui {

// Program 1's text of id, else fallback.
inline std::wstring Lang(uint32_t id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslateString(id);
    return text.empty() ? std::wstring(fallback) : text;
}
// Public text (program 0) of id, else fallback.
inline std::wstring Public(uint32_t id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslatePublicString(id);
    return text.empty() ? std::wstring(fallback) : text;
}
// The client's message box over owner.
inline int Box(HWND owner, const std::wstring& text, UINT type = MB_OK) {
    return ::MessageBoxW(owner, text.c_str(), L"KDXManager", type);
}
// The too-long message: the field's label, "\r\n", "maximum length:" and the limit.
inline std::wstring TooLongText(const std::wstring& label, int limit) {
    return label + L"\r\n" + Lang(416, L"Maximum length:") + std::to_wstring(limit);
}
// A dialog item's text.
inline std::wstring ItemText(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item) return {};
    const int n = ::GetWindowTextLengthW(item);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::GetWindowTextW(item, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}
inline std::wstring Trimmed(std::wstring s) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

}  // namespace acctui
