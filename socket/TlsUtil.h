#pragma once
// TLS helpers shared inside the library (not installed with the public headers).
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <csignal>

namespace sockwire {

// Keeps SIGPIPE of a write to a closed peer away from the process for the
// lifetime of the guard (OpenSSL writes with plain write()).
class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_wasPending;
    bool m_wasBlocked;
};

// 64 hex digits, ':' allowed between pairs, into 32 bytes.
bool ParseFingerprint(const char* hex, unsigned char out[32]);
// SHA-256 of the certificate's DER form.
bool CertSha256(X509* cert, unsigned char out[32]);
// 32 bytes as 64 lowercase hex digits and a terminator.
void HexOf(const unsigned char in[32], char* out);
// A certificate store with the PEM certificates of a file; null when none load.
X509_STORE* LoadStore(const char* path);

}  // namespace sockwire
