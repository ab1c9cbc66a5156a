// TLS helpers: SIGPIPE guard, certificate fingerprints, CA stores.
#include "socket/TlsUtil.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>

#include "common/crypto/codec.h"

namespace sockwire {

// Keeps SIGPIPE from ending the process during a write, and turns certificate files and
// fingerprints into comparable forms. The guard's constructor records whether the signal was
// already pending or blocked, then blocks it for this thread. The destructor uses both records to
// undo only what the guard changed. The other functions keep no state between calls.
SigpipeGuard::SigpipeGuard() : m_wasPending(false), m_wasBlocked(false) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &m_old);
    m_wasBlocked = sigismember(&m_old, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
    // Swallow a SIGPIPE raised by our own write, then restore the mask.
    if (!m_wasPending) {
        // sigtimedwait sets errno once nothing is pending, which would hide the result of the
        // guarded write.
        const int saved = errno;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        timespec zero{0, 0};
        while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {}
        errno = saved;
    }
    // Restoring comes after the drain, since unblocking a pending SIGPIPE would deliver it.
    if (!m_wasBlocked) pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

bool ParseFingerprint(const char* hex, unsigned char out[32]) {
    if (!hex) return false;
    int n = 0;
    int half = -1;
    for (const char* p = hex; *p; ++p) {
        const char c = *p;
        // A colon is skipped only between whole bytes, while no first digit is waiting.
        if (c == ':' && half < 0) continue;
        const int v = kdx::crypto::HexDigitValue(c);
        if (v < 0) return false;
        if (half < 0) {
            half = v;
        } else {
            if (n >= 32) return false;
            out[n++] = static_cast<unsigned char>(half << 4 | v);
            half = -1;
        }
    }
    return n == 32 && half < 0;
}

bool CertSha256(X509* cert, unsigned char out[32]) {
    unsigned int len = 0;
    return cert && X509_digest(cert, EVP_sha256(), out, &len) == 1 && len == 32;
}

// Copies 64 digits plus the terminator, so out needs room for 65 bytes.
void HexOf(const unsigned char in[32], char* out) { std::memcpy(out, kdx::crypto::HexEncode(in, 32).c_str(), 65); }

X509_STORE* LoadStore(const char* path) {
    if (!path) return nullptr;
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    if (X509_STORE_load_file(store, path) != 1) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

}  // namespace sockwire
