// The window list file: its line format and the text encoding of its fields.
#include "platform/ui/src/core/window_list.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/base/codepage.h"

namespace kdx::ui::remote {
namespace {
constexpr size_t kMaxFieldBytes = 4096;
constexpr uint32_t kTagMask = 0x1FF;
}  // namespace

// Both directions replace what is not valid UTF-8 (or not a Unicode scalar
// value) with U+FFFD, so whatever a field decodes to encodes and decodes again
// to the same text.
std::string ToUtf8(const std::wstring& w) { return kdx::WideToUtf8(w); }

std::wstring FromUtf8(const std::string& s) { return kdx::Utf8ToWide(s); }

// Fields are written as '=' followed by percent-encoded UTF-8, so that a field is
// never empty and never holds a space or a line break.
std::string EncodeField(const std::wstring& w) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "=";
    for (unsigned char c : ToUtf8(w)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool DecodeField(const std::string& f, std::wstring* out) {
    if (f.empty() || f[0] != '=' || f.size() > kMaxFieldBytes * 3 + 1) return false;
    std::string raw;
    for (size_t i = 1; i < f.size(); ++i) {
        if (f[i] != '%') {
            raw += f[i];
            continue;
        }
        if (i + 2 >= f.size()) return false;
        const auto hexval = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int hi = hexval(f[i + 1]), lo = hexval(f[i + 2]);
        if (hi < 0 || lo < 0) return false;
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    *out = FromUtf8(raw);
    return true;
}

std::string FormatWindowList(const WindowList& list) {
    std::string text = "KDXWIN 1 " + std::to_string(list.tag) + "\n";
    for (auto& [local, e] : list.windows)
        text += std::to_string(local) + " " + std::to_string(e.tid) + " " + (e.visible ? "1 " : "0 ") +
                EncodeField(e.cls) + " " + EncodeField(e.title) + "\n";
    return text;
}

bool ParseWindowList(const std::string& text, WindowList* out) {
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // a line cut short
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::vector<std::string> f;
        for (size_t a = 0; a <= line.size();) {
            size_t b = line.find(' ', a);
            if (b == std::string::npos) b = line.size();
            f.push_back(line.substr(a, b - a));
            a = b + 1;
        }
        char* end = nullptr;
        if (first) {
            if (f.size() != 3 || f[0] != "KDXWIN" || f[1] != "1") return false;
            out->tag = static_cast<uint32_t>(std::strtoul(f[2].c_str(), &end, 10)) & kTagMask;
            first = false;
            continue;
        }
        if (f.size() != 5) return false;
        ListedWindow e{};
        const unsigned long local = std::strtoul(f[0].c_str(), &end, 10);
        if (*end || local == 0 || local > 0xFFFFFFFFul) return false;
        e.tid = static_cast<DWORD>(std::strtoul(f[1].c_str(), &end, 10));
        e.visible = f[2] == "1";
        if (!DecodeField(f[3], &e.cls) || !DecodeField(f[4], &e.title)) return false;
        out->windows[static_cast<uint32_t>(local)] = std::move(e);
    }
    return !first;
}

}  // namespace kdx::ui::remote
