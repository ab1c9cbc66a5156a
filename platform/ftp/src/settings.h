#pragma once
// What the caller set up: the account, the TLS context and the bounds. The
// service keeps one immutable snapshot and replaces it whole on a change; each
// connection takes the snapshot of its start.
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace kdx::ftp {

struct Settings {
    std::string user;
    std::string password;
    std::shared_ptr<SSL_CTX> tls;  // null: AUTH TLS is refused
    long long maxFileBytes = 256LL << 20;
    int maxFilesPerConnection = 10000;
};

// A server context for the PEM certificate (chain) and key files
// (file-system paths); null with the reason in *error.
std::shared_ptr<SSL_CTX> MakeTlsContext(const std::string& certFile, const std::string& keyFile, std::string* error);

}  // namespace kdx::ftp
