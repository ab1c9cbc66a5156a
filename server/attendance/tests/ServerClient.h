#pragma once
// An operator client of the built server made from the socket layer, for
// the e2e tests: one TLS connection per request with the listener's
// certificate pinned, the client library's header block, and the master
// operator's two-step login.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "platform/base/tests/test_util.h"
#include "socket/NQSockwire.h"

namespace servertest {

struct Reply {
    bool sent = false;
    std::string head, body;
};

class ServerClient {
public:
    // The server listening on 127.0.0.1:port with its certificate in
    // <home>/Data/server.crt; false when the fingerprint cannot be read.
    bool Pin(int port, const std::filesystem::path& home) {
        // Another server starts with the factory password.
        if (home != home_) password_ = "quorv";
        home_ = home;
        port_ = port;
        pin_.clear();
        const std::string fp =
            runCapture("openssl x509 -noout -fingerprint -sha256 -in '" + (home / "Data/server.crt").string() + "'");
        const size_t eq = fp.find('=');
        if (eq == std::string::npos) return false;
        for (char c : fp.substr(eq + 1))
            if (std::isxdigit(static_cast<unsigned char>(c))) pin_.push_back(char(std::tolower(c)));
        return pin_.size() == 64;
    }

    // One request on its own connection: the request line (with what follows
    // it), the header block, then the body.
    Reply Send(const std::string& requestLine, const std::string& body = {}) const {
        Reply r;
        CNQSockwire sock(true);
        if (!sock.Create("127.0.0.1", port_, 5000, 5000, 30000) || !sock.SetTlsPinnedSha256(pin_.c_str()) ||
            !sock.Connect())
            return r;
        const std::string req =
            requestLine + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\nCookie: UserType=admin; usercookie=" + cookie_ +
            "\r\n\r\n" + body;
        if (!sock.SendFull(req.data(), int(req.size()), 5000)) return r;
        std::vector<char> buf(1 << 20);
        int got = 0;
        if (!sock.RecvFullHttp(buf.data(), int(buf.size()), got)) return r;
        const std::string all(buf.data(), size_t(got));
        const size_t end = all.find("\r\n\r\n");
        r.sent = end != std::string::npos;
        r.head = all.substr(0, end);
        if (r.sent) r.body = all.substr(end + 4);
        return r;
    }
    // A typed action: "GET /manager?action=" + query + "&time=1 HTTP/1.1".
    Reply Action(const std::string& query, const std::string& body = {}) const {
        return Send("GET /manager?action=" + query + "&time=1 HTTP/1.1", body);
    }
    static bool Succeeded(const Reply& r) { return r.sent && r.body.rfind("Response=Success", 0) == 0; }
    static bool Refused(const Reply& r) { return r.sent && r.body.rfind("Response=Error", 0) == 0; }

    static std::string Field(const std::string& json, const char* key) {
        ZBJson j(false);
        if (!j.parse(json.c_str())) return {};
        const char* v = j.getString(key, "");
        return v ? v : "";
    }
    std::string Command(int cmd, const std::string& data) const {
        ZBJson e(true);
        e.addNumber("cmd", cmd);
        e.addString("cookie", cookie_);
        e.addString("data", data);
        return Send("GET /manager?action=config&time=1 HTTP/1.1", e.writeBuffer()).body;
    }

    // The master operator of the first start ("admin", "quorv"): a session
    // with the factory password may only change it, so the password is
    // changed first and the operator logs in again with the new one. The
    // reply that failed goes to why.
    bool Login(std::string* why) {
        if (!LoginWith(password_, why)) return false;
        if (password_ != "quorv") return true;
        const std::string changed =
            Command(35, R"({"oper":"modify","id":1,"user_name":"admin","password":"Adm1n-pass","right":-1})");
        if (Field(changed, "res") != "ok") {
            *why = changed;
            return false;
        }
        password_ = "Adm1n-pass";
        return LoginWith(password_, why);
    }

private:
    bool LoginWith(const std::string& password, std::string* why) {
        cookie_.clear();
        const std::string first = Command(33, R"({"user":"admin"})");
        std::vector<uint8_t> salt;
        kdx::crypto::ScramKeys keys;
        if (Field(first, "res") != "ok" || !kdx::crypto::Base64Decode(Field(first, "salt"), salt) ||
            !kdx::crypto::DeriveScramKeys(password.c_str(), salt.data(), salt.size(),
                                          uint32_t(std::stoul("0" + Field(first, "iterations"))), keys)) {
            *why = first;
            return false;
        }
        const auto proof =
            kdx::crypto::ClientProof(keys, kdx::crypto::LoginAuthMessage(Field(first, "challenge_code"), "admin"));
        const std::string second = Command(
            33, R"({"user":"admin","auth_code":")" + kdx::crypto::HexEncode(proof.data(), proof.size()) + "\"}");
        cookie_ = Field(second, "cookie");
        if (Field(second, "res") != "ok" || cookie_.empty()) {
            *why = second;
            return false;
        }
        return true;
    }

    int port_ = 0;
    std::string pin_, cookie_;
    std::string password_ = "quorv";
    std::filesystem::path home_;
};

}  // namespace servertest
