/*
 * Turns a failed EditorCheck into the text to show. CheckMessage picks the kind of message, first
 * the length limit, then no text at all, then the public range text, and passes the rest to
 * FormatLanguageText, which puts in the arguments as ready strings whatever the conversion letter
 * is.
 */
#include "manager/schedules/CheckMessage.h"

#include <cwctype>

#include "common/CLanguage.h"

namespace attendance {

std::wstring FormatLanguageText(const std::wstring& format, std::initializer_list<std::wstring> args) {
    std::wstring out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        // Flags, width, precision and length, then the conversion letter.
        size_t j = i + 1;
        while (j < format.size() && (std::wcschr(L"-+ #0123456789.lhz", format[j]) != nullptr)) ++j;
        // Only the percent sign is copied here; the loop then copies the rest as plain text, so
        // "%d of %d" with the one argument 3 gives "3 of %d".
        if (j >= format.size() || !std::iswalpha(static_cast<wint_t>(format[j])) || next == args.end()) {
            out += format[i];
            continue;
        }
        out += *next++;
        // i stops on the conversion letter, and the loop's increment steps past it.
        i = j;
    }
    return out;
}

std::wstring CheckMessage(const EditorCheck& check, const std::wstring& labelText, const std::wstring& extra) {
    CLanguage* lang = CLanguage::instance();
    if (check.maxLength) {
        const std::wstring label =
            check.labelTextId ? lang->TranslateString(static_cast<uint32_t>(check.labelTextId)) : labelText;
        return label + L"\r\n" + lang->TranslateString(416) + std::to_wstring(check.maxLength);
    }
    if (!check.textId) return {};
    const std::wstring format = check.publicText ? lang->TranslatePublicString(static_cast<uint32_t>(check.textId))
                                                 : lang->TranslateString(static_cast<uint32_t>(check.textId));
    if (check.publicText && check.textId == kRangeTextId)
        return lang->RangeText(labelText, std::wcstol(check.arg1.c_str(), nullptr, 10),
                               std::wcstol(check.arg2.c_str(), nullptr, 10));
    // Both go in even when one is empty, so arg2 stays with the second conversion.
    if (!check.arg1.empty() || !check.arg2.empty()) return FormatLanguageText(format, {check.arg1, check.arg2});
    return FormatLanguageText(format, {extra});
}

}  // namespace attendance
