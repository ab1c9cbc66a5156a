#pragma once
// The decisions of the file dialogs that need no window: filter lists,
// matching names against patterns, the default extension, typed names
// turned into paths, the folder listing, and the result written back into
// OPENFILENAMEW. Paths here are file-system paths (UTF-8, '/').
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/commdlg.h"

namespace kdx::ui::fd {

struct Filter {
    std::wstring text;                   // "CSV files (*.csv)"
    std::vector<std::wstring> patterns;  // "*.csv", "*.txt"
};

// The pairs of a filter list ("text\0pat;pat\0...\0\0"), read at most
// `limit` characters; an odd last text without patterns is dropped.
std::vector<Filter> ParseFilters(LPCWSTR list, size_t limit = 65536);

// Case-insensitive wildcard match ('*' any run, '?' one character) of a
// name (no folder) against one pattern; "*.*" also matches names without a
// dot, as on the original.
bool Matches(std::wstring_view name, std::wstring_view pattern);
bool MatchesAny(std::wstring_view name, const std::vector<std::wstring>& patterns);
bool HasWildcards(std::wstring_view text);

// The name has an extension (a dot after its last separator, not first).
bool HasExtension(std::wstring_view name);

// A typed name (relative to `folder`, or absolute in the Windows or the
// file-system form) as a file-system path; "..", "." and repeated
// separators are resolved.
std::string Resolve(const std::string& folder, const std::wstring& typed);

struct Entry {
    std::string path;
    std::wstring name;
    bool folder = false;
    uintmax_t size = 0;
    int64_t modified = 0;  // seconds since 1970
};
// The folder's subfolders (by name, case-insensitive) then the files that
// match the patterns; names starting with "." only when `hidden`.
// Unreadable entries are left out; false when the folder cannot be read.
bool List(const std::string& folder, const std::vector<std::wstring>& patterns, bool hidden, std::vector<Entry>* out);

// Writes the chosen paths (file-system form) into the record: lpstrFile
// (one path; or the folder and the names for several), nFileOffset,
// nFileExtension, lpstrFileTitle. False with FNERR_BUFFERTOOSMALL when
// lpstrFile has no room (its first two characters then hold the size needed).
bool WriteResult(OPENFILENAMEW* ofn, const std::vector<std::string>& paths, DWORD* error);

}  // namespace kdx::ui::fd
