#pragma once
// The outside view of a running KDXServer-wine for its program tests: a TLS
// client of the socket layer for the older operator interface, and the
// sqlite3 shell on its files.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/tests/test_util.h"
#include "socket/NQSockwire.h"

namespace winetest {
namespace fs = std::filesystem;

inline const std::string kOk = "Response=Success\r\n\r\n";
inline const std::string kError = "Response=Error\r\n\r\n";

// The sqlite3 shell on a file; the statement goes in on stdin (no shell
// quoting of its text).
inline std::string Sqlite(const fs::path& file, const std::string& sql) {
    const fs::path script = file.parent_path() / "statement.sql";
    std::ofstream(script) << sql << ";\n";
    std::string out = runCapture("/usr/bin/sqlite3 '" + file.string() + "' < '" + script.string() + "' 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// One request over its own TLS connection, the server checked against its
// certificate; the reply body (bytes), or "<no reply>".
inline std::string Request(const fs::path& home, int port, const std::string& action, const std::string& cookie = {},
                           const std::string& body = {}) {
    CNQSockwire s(true);
    if (!s.Create("127.0.0.1", port, 5000, 10000, 30000) || !s.SetTlsCAFile((home / "Data" / "server.crt").c_str()) ||
        !s.Connect())
        return "<no connection>";
    std::string req = "GET /manager?action=" + action + "&time=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.empty()) req += "Cookie: usertype=1; usercookie=" + cookie + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!s.SendFull(req.data(), int(req.size()), 10000)) return "<not sent>";
    // One buffer a thread, kept: most replies are a few hundred bytes, and a
    // new 4 MiB each time is faulted in, zeroed and unmapped again.
    constexpr int kMaxReply = 4 << 20;
    thread_local const std::unique_ptr<char[]> buf(new char[kMaxReply]);
    int got = 0;
    if (!s.RecvFullHttp(buf.get(), kMaxReply, got)) return "<no reply>";
    const std::string all(buf.get(), size_t(got));
    const size_t end = all.find("\r\n\r\n");
    return end == std::string::npos ? "<no reply>" : all.substr(end + 4);
}

// A head portrait upload as the operator client makes it: the action, its
// first reply, then one form upload on the same connection whose file is
// named fileName; the last reply's body, or "<...>" when the exchange broke.
inline std::string UploadPortrait(const fs::path& home, int port, const std::string& cookie,
                                  const std::string& fileName, const std::string& bytes) {
    CNQSockwire s(true);
    if (!s.Create("127.0.0.1", port, 5000, 10000, 30000) || !s.SetTlsCAFile((home / "Data" / "server.crt").c_str()) ||
        !s.Connect())
        return "<no connection>";
    std::vector<char> buf(64 << 10);
    auto exchange = [&](const std::string& out) -> std::string {
        int got = 0;
        if (!s.SendFull(out.data(), int(out.size()), 10000) || !s.RecvFullHttp(buf.data(), int(buf.size()), got))
            return "<no reply>";
        const std::string all(buf.data(), size_t(got));
        const size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? "<no reply>" : all.substr(end + 4);
    };
    const std::string first = exchange(
        "GET /manager?action=uploadheadportrait&time=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Cookie: usertype=1; usercookie=" +
        cookie + "\r\nContent-Length: 0\r\n\r\n");
    if (first != "Response=Success\r\n\r\n") return first;
    const std::string boundary = "----kdx-test-boundary";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
                             boundary + "--\r\n";
    return exchange("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                    boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// "importdata" as the operator client sends a configuration block: the
// action, its interim reply, then the block's length (4 bytes) and the block
// on the same connection; the last reply's body, or "<...>" when the
// exchange broke (an interim refusal is answered as it came).
inline std::string Import(const fs::path& home, int port, const std::string& cookie, uint32_t kind,
                          const std::string& block) {
    CNQSockwire s(true);
    if (!s.Create("127.0.0.1", port, 5000, 10000, 30000) || !s.SetTlsCAFile((home / "Data" / "server.crt").c_str()) ||
        !s.Connect())
        return "<no connection>";
    std::vector<char> buf(64 << 10);
    auto reply = [&]() -> std::string {
        int got = 0;
        if (!s.RecvFullHttp(buf.data(), int(buf.size()), got)) return "<no reply>";
        const std::string all(buf.data(), size_t(got));
        const size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? "<no reply>" : all.substr(end + 4);
    };
    const std::string req = "GET /manager?action=importdata&type=" + std::to_string(kind) +
                            "&time=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: usertype=1; usercookie=" + cookie +
                            "\r\nContent-Length: 0\r\n\r\n";
    if (!s.SendFull(req.data(), int(req.size()), 10000)) return "<not sent>";
    const std::string interim = reply();
    if (interim != "Response=Success\r\n\r\n") return interim;
    std::string out(4, '\0');
    const uint32_t n = uint32_t(block.size());
    std::memcpy(out.data(), &n, 4);
    out += block;
    if (!s.SendFull(out.data(), int(out.size()), 10000)) return "<not sent>";
    return reply();
}

inline std::string CookieOf(const std::string& body) {
    const size_t at = body.find("Cookie=");
    return at == std::string::npos ? std::string() : body.substr(at + 7, body.find("\r\n", at) - at - 7);
}

// The default administrator's cookie (empty when the login fails).
inline std::string AdminCookie(const fs::path& home, int port) {
    return CookieOf(Request(home, port, "login", {}, "user=quorv&password=quorv"));
}

}  // namespace winetest
