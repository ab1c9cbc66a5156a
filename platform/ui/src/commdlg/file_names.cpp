/*
 * Turns the text a file dialog works with into file-system terms and back. ParseFilters splits a
 * filter list into patterns, and List uses them through MatchesAny while it sorts a folder into
 * subfolders and files. Resolve goes from typed text to a normalized UTF-8 path; WriteResult goes
 * the other way and fills the caller's record through UnmapPath. These functions keep no state
 * between calls. The one shared variable is the text source at the end, which CommonDialogText
 * asks for a translation before it falls back to the English text.
 */
#include "platform/ui/src/commdlg/file_names.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace kdx::ui::fd {
namespace {

namespace fs = std::filesystem;

// Folds one character at a time by the current C locale, so matching and sorting agree on which
// letters are equal.
wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

std::wstring Trim(std::wstring s) {
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    const auto last = s.find_last_not_of(L" \t");
    return s.substr(first, last - first + 1);
}

bool LessNoCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return Fold(x) < Fold(y); });
}

}  // namespace

// Works in two passes: first the list is cut at its NULs, then the pieces are taken in twos. An
// empty piece ends the list, so "CSV\0*.csv; *.txt\0\0" gives one filter with the patterns "*.csv"
// and "*.txt".
std::vector<Filter> ParseFilters(LPCWSTR list, size_t limit) {
    std::vector<Filter> out;
    if (!list) return out;
    std::vector<std::wstring> parts;
    size_t at = 0;
    while (at < limit && list[at]) {
        // The length is bounded by what is left of the limit, so a list without its closing NULs
        // is not read past it.
        const size_t len = wcsnlen(list + at, limit - at);
        parts.emplace_back(list + at, len);
        at += len + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        Filter f;
        f.text = parts[i];
        const std::wstring& pats = parts[i + 1];
        size_t from = 0;
        while (from <= pats.size()) {
            const size_t semi = pats.find(L';', from);
            const std::wstring p =
                Trim(pats.substr(from, semi == std::wstring::npos ? std::wstring::npos : semi - from));
            if (!p.empty()) f.patterns.push_back(p);
            // Must leave here: npos + 1 wraps to 0 and would scan the same text again.
            if (semi == std::wstring::npos) break;
            from = semi + 1;
        }
        // A filter whose patterns are all blank is dropped, because MatchesAny would take an empty
        // list as "everything".
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

bool Matches(std::wstring_view name, std::wstring_view pattern) {
    if (pattern == L"*.*" || pattern == L"*") return true;
    // Iterative wildcard match with one backtracking point.
    size_t n = 0, p = 0, star = std::wstring_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            // Lets the star cover nothing at first, and remembers where to come back to if the
            // rest fails.
            star = p++;
            mark = n;
        } else if (star != std::wstring_view::npos) {
            // Gives the last star one more character and tries again. For "*.txt" on "a.b.txt" the
            // first dot matches, "b" fails against "t", and the star grows until it covers "a.b".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

bool MatchesAny(std::wstring_view name, const std::vector<std::wstring>& patterns) {
    if (patterns.empty()) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::wstring& p) { return Matches(name, p); });
}

bool HasWildcards(std::wstring_view text) { return text.find_first_of(L"*?") != std::wstring_view::npos; }

bool HasExtension(std::wstring_view name) {
    const size_t sep = name.find_last_of(L"\\/");
    const std::wstring_view leaf = sep == std::wstring_view::npos ? name : name.substr(sep + 1);
    const size_t dot = leaf.rfind(L'.');
    // The dot needs a character on both sides: "a.txt" passes, ".profile" and "name." do not.
    return dot != std::wstring_view::npos && dot > 0 && dot + 1 < leaf.size();
}

// Picks one of three readings by the first characters: Windows form through MapPath, file-system
// form as it stands, or relative to the folder. Empty text gives the folder itself.
std::string Resolve(const std::string& folder, const std::wstring& typedIn) {
    const std::wstring typed = Trim(typedIn);
    fs::path p;
    const bool drive = typed.size() >= 2 && typed[1] == L':' && std::iswalpha(static_cast<wint_t>(typed[0]));
    if (drive || (!typed.empty() && typed[0] == L'\\'))
        p = fs::path(kdx::MapPath(typed));
    else if (!typed.empty() && typed[0] == L'/')
        p = fs::path(kdx::WideToUtf8(typed));
    else {
        // Cannot begin with a slash, since both kinds were handled above; a leading one would make
        // the join below discard the folder.
        std::wstring rel = typed;
        std::replace(rel.begin(), rel.end(), L'\\', L'/');
        p = fs::path(folder) / fs::path(kdx::WideToUtf8(rel));
    }
    // Purely textual, the disk is not asked: "..\b" typed in "/home/a" becomes "/home/b", whether
    // or not it exists.
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? std::string("/") : out;
}

bool List(const std::string& folder, const std::vector<std::wstring>& patterns, bool hidden, std::vector<Entry>* out) {
    out->clear();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    std::vector<Entry> folders, files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the walk, but the entries read so far are still returned
        // with true.
        if (ec) break;
        const fs::directory_entry& e = *it;
        Entry entry;
        entry.path = e.path().string();
        entry.name = kdx::Utf8ToWide(e.path().filename().string());
        if (!hidden && !entry.name.empty() && entry.name[0] == L'.') continue;
        std::error_code sec;
        entry.folder = e.is_directory(sec);
        if (sec) continue;
        if (!entry.folder) {
            // Patterns restrict files only; subfolders stay listed so that the user can move
            // through them.
            if (!MatchesAny(entry.name, patterns)) continue;
            entry.size = e.file_size(sec);
            // On failure file_size returns the largest uintmax_t, which must not be shown as a
            // size.
            if (sec) entry.size = 0;
        }
        const auto when = e.last_write_time(sec);
        if (!sec)
            entry.modified = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::file_clock::to_sys(when).time_since_epoch())
                                 .count();
        (entry.folder ? folders : files).push_back(std::move(entry));
    }
    auto byName = [](const Entry& a, const Entry& b) { return LessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    *out = std::move(folders);
    out->insert(out->end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return true;
}

bool WriteResult(OPENFILENAMEW* ofn, const std::vector<std::string>& paths, DWORD* error) {
    *error = 0;
    if (paths.empty()) return false;
    std::wstring result;
    std::wstring first = kdx::UnmapPath(paths.front());
    const size_t sep = first.find_last_of(L'\\');
    // Index of the name within the path, 0 when there is no backslash. For "C:\docs\a.txt" it is
    // 8.
    const size_t nameAt = sep == std::wstring::npos ? 0 : sep + 1;
    if (paths.size() == 1) {
        result = first;
        result.push_back(0);
    } else {
        // The folder, then each name, each ended by a NUL, and one more NUL.
        result = first.substr(0, sep == 0 ? 1 : sep);
        result.push_back(0);
        for (const auto& p : paths) {
            const std::wstring w = kdx::UnmapPath(p);
            result += w.substr(w.find_last_of(L'\\') + 1);
            result.push_back(0);
        }
        result.push_back(0);
    }
    // Tested before the record is filled, with the closing NULs counted in the size.
    if (!ofn->lpstrFile || result.size() > ofn->nMaxFile) {
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            // The size is split into 16-bit halves, low half first: 70000 is stored as 4464 and 1.
            ofn->lpstrFile[0] = static_cast<wchar_t>(result.size() & 0xFFFF);
            ofn->lpstrFile[1] = static_cast<wchar_t>((result.size() >> 16) & 0xFFFF);
        }
        *error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::wmemcpy(ofn->lpstrFile, result.data(), result.size());
    if (paths.size() == 1) {
        ofn->nFileOffset = static_cast<WORD>(nameAt);
        const size_t dot = first.rfind(L'.');
        // A dot that starts the name does not count. For "C:\docs\a.txt" the dot is at 9 and the
        // extension at 10.
        ofn->nFileExtension = dot != std::wstring::npos && dot > nameAt ? static_cast<WORD>(dot + 1) : 0;
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
            const std::wstring title = first.substr(nameAt);
            // A title too long for its buffer is cut, not reported as an error; one place is kept
            // for the NUL.
            const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            std::wmemcpy(ofn->lpstrFileTitle, title.data(), n);
            ofn->lpstrFileTitle[n] = 0;
        }
    } else {
        // The first name follows the folder's NUL: after "C:\docs" that is position 8.
        ofn->nFileOffset = static_cast<WORD>(result.find(L'\0') + 1);
        ofn->nFileExtension = 0;
    }
    return true;
}

}  // namespace kdx::ui::fd

namespace kdx::ui {
namespace {
CommonDialogTextSource g_textSource = nullptr;
}  // namespace

void SetCommonDialogTextSource(CommonDialogTextSource source) { g_textSource = source; }

// The text passed in must not be null, as it is also the fallback when no source is set or the
// source returns an empty string.
std::wstring CommonDialogText(const wchar_t* english) {
    std::wstring text = g_textSource ? g_textSource(english) : std::wstring();
    return text.empty() ? std::wstring(english) : text;
}

}  // namespace kdx::ui
