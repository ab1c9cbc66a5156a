/*
 * Fetches language strings, fills their placeholders and puts up message boxes. Tell logs the text
 * first, then hands it to the hook if one is set, else to MessageBoxW.
 */
#include "manager/deviceadmin/config/PropsText.h"

#include "common/CLanguage.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/ui/winuser.h"

namespace props {

std::wstring ClientText(uint32_t id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslateString(id);
    return text.empty() ? std::wstring(fallback ? fallback : L"") : text;
}

std::wstring PublicText(uint32_t id) { return CLanguage::instance()->TranslatePublicString(id); }

// Each search resumes behind the value just put in, so a "%s" inside that value stays as it is.
// "%d to %d" with 5 and 480 gives "5 to 480"; a value without a placeholder is dropped.
std::wstring FillText(std::wstring text, const std::wstring& first, const std::wstring& second) {
    size_t from = 0;
    for (const std::wstring* value : {&first, &second}) {
        size_t at = from;
        for (; at < text.size(); ++at)
            if (text[at] == L'%' && at + 1 < text.size() &&
                (text[at + 1] == L'd' || text[at + 1] == L's' || text[at + 1] == L'c' || text[at + 1] == L'u'))
                break;
        if (at >= text.size()) break;
        text.replace(at, 2, *value);
        from = at + value->size();
    }
    return text;
}

namespace {
std::function<int(const std::wstring&)>& TellHook() {
    static std::function<int(const std::wstring&)> hook;
    return hook;
}
}  // namespace

void SetTellHook(std::function<int(const std::wstring&)> hook) { TellHook() = std::move(hook); }

int Tell(HWND owner, const std::wstring& text, UINT type) {
    WriteLog("Message box: %s", kdx::WideToUtf8(text).c_str());
    // The hook sees only the text; owner and type are ignored.
    if (TellHook()) return TellHook()(text);
    return ::MessageBoxW(owner, text.c_str(), L"KDXManager", type);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

}  // namespace props
