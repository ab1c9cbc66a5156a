/*
 * Converts between key and value pairs and the text of a desktop entry. Exec text has two layers:
 * writing quotes arguments and then escapes the whole value, so reading must unescape in
 * ParseEntry before SplitExec looks at the quotes. The functions share no state and work only on
 * what they are given.
 */
#include "platform/shell/src/desktop_entry.h"

#include <cstring>

namespace kdx::shell {
namespace {

constexpr size_t kMaxEntry = 64 * 1024;
constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

// A blank needs \s only at index 0, because ParseEntry strips the blanks after the equals sign;
// later blanks survive as they are.
std::string EscapeValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::string UnescapeValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it stands.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps both characters, so \q stays \q.
        default: out += '\\'; out += v[i];
        }
    }
    return out;
}

std::string QuoteArgument(const std::string& arg) {
    std::string body;
    for (char c : arg) {
        if (c == '%')
            body += "%%";
        else
            body += c;
    }
    // The percent sign is not in kReserved, so 50% comes back bare as 50%%. An empty argument
    // falls through and becomes a pair of quotes, or it would vanish from the line.
    if (!body.empty() && body.find_first_of(kReserved) == std::string::npos) return body;
    std::string quoted = "\"";
    for (char c : body) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> out;
    std::string cur;
    // have tells an empty quoted argument from no argument: a pair of quotes yields an empty
    // string, a run of blanks yields nothing.
    bool have = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the quoted part.
            if (c == '\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = have = true;
        } else if (c == ' ' || c == '\t') {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            if (exec[i + 1] == '%') {
                cur += '%';
                have = true;
            }
            ++i;  // a field code (%f, %u, ...) stands for nothing here
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

std::map<std::string, std::string> ParseEntry(const std::string& textIn) {
    const std::string text = textIn.substr(0, kMaxEntry);
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then passes the size and
        // the loop ends.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        // Blanks are trimmed before the value is unescaped, so a leading \s still comes out as a
        // blank.
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // The first of several equal keys wins.
        if (!keys.count(key)) keys[key] = UnescapeValue(value);
    }
    return keys;
}

std::string WriteEntry(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string out = "[Desktop Entry]\n";
    // Exec too: its quoting comes first, the value's escaping on top of it.
    for (const auto& [k, v] : keys) out += k + "=" + EscapeValue(v) + "\n";
    return out;
}

}  // namespace kdx::shell
