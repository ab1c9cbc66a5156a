/*
 * Checks names and paths that come from the peer or from the callback, and converts them between
 * UTF-8, wide characters and the system code page. Text is decoded strictly first and judged as
 * wide characters, so bytes that do not decode are refused before a rule is applied. ResolveFolder
 * builds a folder out of components that each pass IsSafeName.
 */
#include "platform/ftp/src/names.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace kdx::ftp {

namespace {
bool isControl(wchar_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The explicit embeddings, overrides and isolates: they turn how a name
// reads ("gnp.exe" shown as "exe.png"), so no stored name carries them.
bool isBidiControl(wchar_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Strict decoding: an invalid sequence fails instead of becoming U+FFFD.
bool decode(std::string_view text, UINT codePage, std::wstring* out) {
    out->clear();
    // Empty text decodes to an empty string and counts as success, so callers that need a name
    // test wide.empty() themselves.
    if (text.empty()) return true;
    const int len = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
    if (n <= 0) return false;
    out->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), len, out->data(), n) == n;
}

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
}  // namespace

bool IsSafeName(std::string_view utf8) {
    // The limit counts bytes, not characters: 255 ASCII letters fit, but only 85 characters of
    // three bytes each.
    if (utf8.empty() || utf8.size() > kMaxName || utf8 == "." || utf8 == "..") return false;
    std::wstring wide;
    if (!decode(utf8, CP_UTF8, &wide)) return false;
    for (wchar_t c : wide)
        if (isControl(c) || isBidiControl(c) || isSeparator(c)) return false;
    return true;
}

bool ResolveFolder(std::string_view cwd, std::string_view arg, std::string* out) {
    if (arg.empty()) return false;
    // The root is held as an empty string because every component brings its own '/'. With cwd
    // "/a", "b//c/" grows to "/a/b" and then "/a/b/c"; ".." is refused by IsSafeName, so there is
    // no way upwards.
    std::string path = arg.front() == '/' ? std::string() : std::string(cwd == "/" ? std::string_view() : cwd);
    size_t start = 0;
    while (start <= arg.size()) {
        size_t end = arg.find('/', start);
        if (end == std::string_view::npos) end = arg.size();
        std::string_view comp = arg.substr(start, end - start);
        if (!comp.empty()) {
            if (!IsSafeName(comp)) return false;
            path.push_back('/');
            path.append(comp);
            if (path.size() > kMaxFolder) return false;
        }
        start = end + 1;
    }
    *out = path.empty() ? std::string("/") : path;
    return true;
}

bool ToCallerName(std::string_view utf8, std::string* out) {
    std::wstring wide;
    if (!decode(utf8, CP_UTF8, &wide) || wide.empty()) return false;
    const int len = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out->assign(static_cast<size_t>(n), '\0');
    return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), len, out->data(), n, nullptr, nullptr) == n;
}

bool MapTargetPath(std::string_view target, std::string* fsPath) {
    std::wstring wide;
    // Separators are looked for after decoding, since in some double-byte code pages the second
    // byte of a character can equal a backslash.
    if (!decode(target, CP_ACP, &wide) || wide.empty()) return false;
    size_t pos;
    if (wide.size() >= 3 && wide[1] == L':' && isSeparator(wide[2]) &&
        ((wide[0] >= L'A' && wide[0] <= L'Z') || (wide[0] >= L'a' && wide[0] <= L'z'))) {
        // An unmapped drive letter would otherwise map to a made-up folder at the root.
        if (kdx::DriveMountPoint(wide[0]).empty()) return false;
        pos = 3;
    } else if (wide[0] == L'/') {
        pos = 1;
    } else {
        return false;
    }
    // A target ending in a separator names a folder, not a file; this also refuses "/" and "D:\"
    // alone.
    if (isSeparator(wide.back())) return false;
    size_t start = pos;
    // Runs one step past the end so that the last component is checked too: in "D:\a\b.jpg" the
    // components end at i = 4 and i = 10.
    for (size_t i = pos; i <= wide.size(); ++i) {
        if (i < wide.size() && !isSeparator(wide[i])) {
            if (isControl(wide[i])) return false;
            continue;
        }
        std::wstring_view comp(wide.data() + start, i - start);
        if (comp == L"." || comp == L"..") return false;
        start = i + 1;
    }
    *fsPath = kdx::MapPath(wide);
    return !fsPath->empty();
}

std::string QuotePath(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    return out;
}

}  // namespace kdx::ftp
