// Mail text pieces: base64, encoded headers, dot-stuffing, date, boundary, parts.
//
// Sections: base64 / header texts / body / date and boundary / message blocks
#include "socket/MailCompose.h"

#include "common/crypto/codec.h"
#include "socket/SmtpSocket.h"

#include <openssl/rand.h>

#include <clocale>
#include <cstring>
#include <random>

namespace sockwire::mail {

// ---- base64 -----------------------------------------------------------------------------
std::string Base64(const std::string& bytes) { return kdx::crypto::Base64Encode(bytes.data(), bytes.size()); }

std::string Base64Lines(const unsigned char* data, size_t len) {
    // 57 input bytes make one line of 76 characters (RFC 2045).
    std::string out;
    // The line count is rounded up and each line needs 76 characters plus CRLF: 58 bytes reserve 2
    // * 78 = 156. As 57 is a multiple of 3, only the last line can carry padding, so data fed in
    // pieces should be cut at multiples of 57.
    out.reserve((len + 56) / 57 * 78);
    for (size_t i = 0; i < len; i += 57) {
        out += kdx::crypto::Base64Encode(data + i, len - i < 57 ? len - i : 57);
        out += "\r\n";
    }
    return out;
}

// ---- header texts --------------------------------------------------------------------------
namespace {
bool IsPlainHeaderText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    // Text that already contains "=?" gets encoded as well, because a mail reader could otherwise
    // take it for an encoded word and decode it.
    return text.find("=?") == std::string::npos;
}

// Length of the UTF-8 sequence starting with lead byte c (1 for anything else).
size_t Utf8Length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}
}  // namespace

std::string EncodeHeaderText(const std::string& text) {
    if (IsPlainHeaderText(text)) return text;
    // Line breaks never reach a header: they would start a header of their own.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) clean += (c == '\r' || c == '\n') ? ' ' : c;
    std::string out;
    const size_t maxChunk = 45;  // 60 base64 characters: a 72-character encoded word
    size_t i = 0;
    while (i < clean.size()) {
        size_t end = i;
        // The chunk grows by whole UTF-8 sequences, since each encoded word is decoded on its own.
        // After 44 ASCII bytes a two-byte character would make 46, so the chunk ends at 44.
        while (end < clean.size()) {
            size_t step = Utf8Length(static_cast<unsigned char>(clean[end]));
            // A sequence cut off by the end of the text is clipped, which keeps end within the
            // string.
            if (end + step > clean.size()) step = clean.size() - end;
            if (end + step - i > maxChunk) break;
            end += step;
        }
        // Guarantees progress should maxChunk ever be smaller than one sequence; with 45 the loop
        // above takes at least one step.
        if (end == i) end = i + 1;
        // The break and space fold the header line. Readers drop white space between neighbouring
        // encoded words, so the text gains no blank.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?";
        out += kdx::crypto::Base64Encode(clean.data() + i, end - i);
        out += "?=";
        i = end;
    }
    return out;
}

bool IsSafeAddress(const std::string& address) {
    if (address.empty() || address.size() > 254) return false;
    for (unsigned char c : address)
        if (c < 0x21 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == '\\') return false;
    return true;
}

std::string FormatMailbox(const std::string& name, const std::string& address) {
    // An empty result means that the address was refused; the name never causes it.
    if (!IsSafeAddress(address)) return {};
    std::string display;
    if (IsPlainHeaderText(name)) {
        display = "\"";
        for (char c : name) {
            // Inside a quoted string both characters need a backslash: a"b becomes "a\"b".
            if (c == '"' || c == '\\') display += '\\';
            display += c;
        }
        display += "\"";
    } else {
        display = EncodeHeaderText(name);
    }
    return display + " <" + address + ">";
}

std::string FileNameOf(const std::string& path) {
    // Both separators count, whatever the platform, and a path that ends in one gives an empty
    // name.
    const size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? path : path.substr(p + 1);
}

namespace {
// What RFC 2231 values keep as they are: letters, digits, '.', '-', '_'.
bool AttributeChar(unsigned char c) { return c != '~' && kdx::crypto::IsUnreserved(c); }
}  // namespace

std::string FileNameParam(const char* param, const std::string& fileName) {
    // An empty name also takes the encoded form. A quote does too: a"b yields
    // filename*=UTF-8''a%22b.
    bool plain = !fileName.empty();
    for (unsigned char c : fileName)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') plain = false;
    if (plain) return std::string(param) + "=\"" + fileName + "\"";
    // RFC 2231: charset, empty language, percent-encoded bytes.
    return std::string(param) + "*=UTF-8''" + kdx::crypto::PercentEncode(fileName, AttributeChar);
}

// ---- body --------------------------------------------------------------------------------
std::string DotStuff(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 40 + 4);
    // The body's first character starts a line, so a dot there is doubled as well: ".a" becomes
    // "..a". The receiving server removes the extra dot.
    bool lineStart = true;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            // CR, LF and CRLF each become one CRLF; without this skip a CRLF would count as two
            // line breaks.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

// ---- date and boundary -------------------------------------------------------------------------
std::string FormatDate(std::time_t when) {
    // Mail dates need English names, so they come from tables instead of the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    long off = local.tm_gmtoff / 60;
    // The sign is taken before the offset is made positive, so that / and % give clean parts:
    // -12600 seconds are -210 minutes and print as -0330.
    const char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, sign, off / 60, off % 60);
    return buf;
}

std::string MakeBoundary() {
    unsigned char raw[12];
    // Random bytes make a clash with a line of the message very unlikely; random_device steps in
    // if OpenSSL cannot deliver.
    if (RAND_bytes(raw, sizeof(raw)) != 1) {
        std::random_device rd;
        for (auto& b : raw) b = static_cast<unsigned char>(rd());
    }
    return "----=_1_NextPart_" + kdx::crypto::HexEncode(raw, sizeof raw) + "_=----";
}

// ---- message blocks ----------------------------------------------------------------------------
namespace {
bool Has8Bit(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}
}  // namespace

std::string ComposeHeader(const Envelope& env, std::time_t when) {
    // Without attachments the result is the complete message. With them it stops after the text
    // part, and the caller adds AttachmentPartHeader and base64 data for each file, then
    // MultipartEnd, all with the same boundary.
    const char* cte = Has8Bit(env.body) ? "8bit" : "7bit";
    std::string out;
    out += "Date: " + FormatDate(when) + "\r\n";
    out += "From: " + FormatMailbox(env.fromName, env.fromAddress) + "\r\n";
    out += "To: " + FormatMailbox(env.toName, env.toAddress) + "\r\n";
    if (!env.cc.empty()) {
        out += "Cc: ";
        bool first = true;
        for (const auto& a : env.cc) {
            if (!first) out += ",";
            // The address doubles as the display name, as the list holds no names.
            out += FormatMailbox(a, a);
            first = false;
        }
        out += "\r\n";
    }
    out += "Subject: " + EncodeHeaderText(env.subject) + "\r\n";
    out += "X-mailer: -\r\n";
    out += "Mime-Version: 1.0\r\n";
    out += std::string("Content-Transfer-Encoding: ") + (env.hasAttachments ? "7bit" : cte) + "\r\n";
    const std::string textPart =
        std::string("Content-Type: text/plain; charset=UTF-8\r\n") + "Content-Transfer-Encoding: " + cte + "\r\n\r\n";
    std::string body = DotStuff(env.body);
    if (!env.hasAttachments) {
        out += textPart;
        out += body;
        // A line with a lone dot ends the SMTP data; DotStuff ensures that the body cannot contain
        // one earlier.
        out += "\r\n.\r\n";
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + env.boundary + "\"\r\n\r\n";
    out += "--" + env.boundary + "\r\n";
    out += textPart;
    out += body;
    out += "\r\n";
    return out;
}

std::string AttachmentPartHeader(const std::string& boundary, const std::string& fileName) {
    return "\r\n--" + boundary + "\r\n" + "Content-Type: application/octet-stream; " + FileNameParam("name", fileName) +
           "\r\n" + "Content-Transfer-Encoding: base64\r\n" + "Content-Disposition: attachment; " +
           FileNameParam("filename", fileName) + "\r\n\r\n";
}

// The two hyphens after the boundary mark the last delimiter, and the lone dot then ends the SMTP
// data.
std::string MultipartEnd(const std::string& boundary) { return "\r\n--" + boundary + "--\r\n\r\n.\r\n"; }

}  // namespace sockwire::mail

void Base64Encode(const unsigned char* data, char* out, int len) {
    if (!data || !out || len <= 0) return;
    // out must have room for 4 * ((len + 2) / 3) characters, and no terminating zero is written: 5
    // bytes give 8 characters.
    const std::string s = kdx::crypto::Base64Encode(data, static_cast<size_t>(len));
    std::memcpy(out, s.data(), s.size());
}
