#pragma once
// Desktop entries (the freedesktop.org Desktop Entry format) as the shell
// link object stores shortcuts: writing the [Desktop Entry] group with its
// values escaped, the Exec line quoted argument by argument, and reading one
// back. Pure functions; outside input (a file to load) is bounded.
#include <map>
#include <string>
#include <vector>

namespace kdx::shell {

// A value escaped for a desktop entry: backslash, newline, tab and return
// written as \\, \n, \t, \r; a leading blank as \s.
std::string EscapeValue(const std::string& v);
std::string UnescapeValue(const std::string& v);

// One argument of an Exec line: quoted when it holds a blank or a reserved
// character, with ", `, $ and \ escaped inside the quotes; % doubled.
std::string QuoteArgument(const std::string& arg);
// The Exec line's arguments (after its value was unescaped): quotes taken
// off, "%%" back to "%", field codes like %f dropped.
std::vector<std::string> SplitExec(const std::string& exec);

// The keys of the [Desktop Entry] group of `text` (at most 64 KiB read),
// values unescaped; other groups are passed over.
std::map<std::string, std::string> ParseEntry(const std::string& text);
// The group written out, keys in the order given.
std::string WriteEntry(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace kdx::shell
