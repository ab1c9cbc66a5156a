// Building the manager requests of the server's action API.
//
// Sections: request line / header block
#include "netclient/command/ManagerRequest.h"

#include <cstdio>

#include "common/crypto/codec.h"
#include "netclient/core/TextHelpers.h"
#include "platform/base/kernel.h"

namespace netclient::manager {

// ---- request line ---------------------------------------------------------------------

std::string EncodeQueryValue(std::string_view text) { return kdx::crypto::PercentEncode(text); }

RequestLine::RequestLine(std::string_view action) {
    // The action is encoded like any value, so the line up to here holds one action and nothing
    // more. Further keys are appended behind it in call order.
    line_ = "GET /manager?action=";
    line_ += EncodeQueryValue(action);
}

RequestLine RequestLine::Verbatim(std::string_view line) {
    RequestLine r;
    r.line_ = line;
    // The flag makes Finish return the line untouched, so the caller's text must already hold its
    // " HTTP/1.1".
    r.verbatim_ = true;
    return r;
}

namespace {
void AppendKey(std::string& line, std::string_view key) {
    // The key goes in as it stands, unlike the values, so it must be a plain literal: Int("chan",
    // 3) appends "&chan=3".
    line += '&';
    line += key;
    line += '=';
}
}  // namespace

RequestLine& RequestLine::Int(std::string_view key, long long value) {
    AppendKey(line_, key);
    line_ += std::to_string(value);
    return *this;
}

RequestLine& RequestLine::Unsigned(std::string_view key, unsigned long long value) {
    AppendKey(line_, key);
    line_ += std::to_string(value);
    return *this;
}

RequestLine& RequestLine::Float1(std::string_view key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    AppendKey(line_, key);
    line_ += text;
    return *this;
}

RequestLine& RequestLine::Text(std::string_view key, const char* text) {
    // A null text still sends its key, with nothing after the equals sign.
    return Bytes(key, text ? text : "", text ? std::strlen(text) : 0);
}

RequestLine& RequestLine::Bytes(std::string_view key, const char* data, size_t length) {
    AppendKey(line_, key);
    line_ += EncodeQueryValue(std::string_view(data, length));
    return *this;
}

RequestLine& RequestLine::Literal(std::string_view text) {
    line_ += text;
    return *this;
}

// The cast keeps the tick count signed: beyond 2147483647 milliseconds, about 24.8 days, the time
// goes out as a negative number.
std::string RequestLine::Finish() const { return Finish(static_cast<int32_t>(GetTickCount())); }

std::string RequestLine::Finish(int32_t tick) const {
    // A verbatim line gets neither the time nor a second protocol version.
    if (verbatim_) return line_;
    return line_ + "&time=" + std::to_string(tick) + " HTTP/1.1";
}

// ---- header block -----------------------------------------------------------------------

std::string BuildHead(const std::string& requestLine, const char* host, const char* cookie, size_t contentLength,
                      const char* contentType) {
    return ManagerRequestHead(requestLine, host, "Cookie:", cookie, contentLength, contentType, kMaxHeadBytes);
}

}  // namespace netclient::manager
