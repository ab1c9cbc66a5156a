#pragma once
// Names and paths from outside: the upload names and folders a peer sends,
// and the path the filing callback hands back. Pure functions.
//
// A peer's names are UTF-8 (RFC 2640). A safe name is one path component:
// valid UTF-8, 1 to kMaxName bytes, not "." or "..", and free of '/', '\',
// control characters (C0, DEL and C1) and the bidirectional embedding,
// override and isolate controls (U+202A-U+202E, U+2066-U+2069). Folders a peer names are made only of
// safe names; they exist only inside the connection (the filing callback
// decides where files go on disk).
#include <cstddef>
#include <string>
#include <string_view>

namespace kdx::ftp {

constexpr size_t kMaxName = 255;
constexpr size_t kMaxFolder = 1024;

bool IsSafeName(std::string_view utf8);

// The folder arg names, absolute or relative to cwd ("/" or "/a/b"): false
// when a component is not a safe name or the result is longer than kMaxFolder.
// Empty components ("a//b", a trailing '/') are skipped.
bool ResolveFolder(std::string_view cwd, std::string_view arg, std::string* out);

// A safe name in the system code page, for the callback; false when the code
// page cannot hold one of its characters.
bool ToCallerName(std::string_view utf8, std::string* out);

// The callback's target (system code page; "D:\a\b.jpg" or "/a/b.jpg") as a
// file-system path. False unless it is absolute and every component is a name
// without control characters other than "." and "..", the last one included.
bool MapTargetPath(std::string_view target, std::string* fsPath);

// A path for a 257 reply: in quotes, with its own quotes doubled (RFC 959).
std::string QuotePath(std::string_view path);

}  // namespace kdx::ftp
