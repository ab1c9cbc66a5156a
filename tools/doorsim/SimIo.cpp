/*
 * Opens the simulator's TCP listeners, wraps accepted connections for plain or TLS traffic and
 * builds throwaway certificates. Reads and writes in Conn go through the shared socket helpers
 * with both the descriptor and the SSL pointer, so callers use one interface for either kind.
 * CertPair creates its two server contexts in Make and frees them when it is destroyed.
 */
#include "tools/doorsim/SimIo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/crypto/codec.h"
#include "socket/SocketIo.h"

namespace doorsim {

int ListenLoopback(int port, int* boundPort) { return ListenOn("127.0.0.1", port, boundPort); }

int ListenOn(const std::string& address, int port, int* boundPort) {
    in_addr in{};
    if (::inet_pton(AF_INET, address.c_str(), &in) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr = in;
    socklen_t len = sizeof a;
    // getsockname overwrites the address with the bound one, which is how a caller asking for port
    // 0 learns the port it got.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *boundPort = ntohs(a.sin_port);
    return fd;
}

int AcceptWithin(int listenFd, int ms) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return -1;
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        // Turns off Nagle's algorithm so that small replies leave at once rather than waiting for
        // earlier data to be acknowledged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

Conn::~Conn() {
    // Conn owns both handles; the SSL object goes first, while its descriptor is still open.
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
}

int Conn::ReadSome(void* buf, size_t n) {
    if (n == 0) return 0;
    const int r = sockwire::io::ReadSome(fd_, ssl_, buf, n);
    // Folds the helper's negative results into the single -1 that callers test for.
    return r >= 0 ? r : -1;
}

bool Conn::ReadExact(void* buf, size_t n) {
    return n == 0 || sockwire::io::ReadExact(fd_, ssl_, buf, n, 0) == static_cast<int>(n);
}

bool Conn::WriteAll(const void* data, size_t n) { return sockwire::io::WriteAll(fd_, ssl_, data, n, -1); }

bool Conn::Readable(int ms) {
    // Bytes that TLS has already decrypted no longer show up in poll, so waiting on the socket
    // alone could time out with data at hand.
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// The descriptor stays open until the destructor, so a thread still using it cannot hit a reused
// number.
void Conn::Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

namespace {
SSL_CTX* MakeCtx(const char* cn, std::string* sha) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    SSL_CTX* ctx = nullptr;
    if (key && x) {
        static long serial = 1;
        // X.509 counts versions from zero, so 2 means version 3.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
        // Starting an hour back tolerates a peer whose clock runs slightly behind.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 365);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        // Issuer equal to subject, signed with its own key, makes the certificate self-signed.
        X509_set_issuer_name(x, name);
        if (X509_sign(x, key, EVP_sha256()) > 0) {
            ctx = SSL_CTX_new(TLS_server_method());
            if (ctx && (SSL_CTX_use_certificate(ctx, x) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)) {
                SSL_CTX_free(ctx);
                ctx = nullptr;
            }
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned len = 0;
            // The digest covers the signed encoding, so it has to follow X509_sign.
            X509_digest(x, EVP_sha256(), md, &len);
            *sha = kdx::crypto::HexEncode(md, len);
        }
    }
    // The context holds its own references to certificate and key, so these are released on
    // success and failure alike.
    X509_free(x);
    EVP_PKEY_free(key);
    return ctx;
}
}  // namespace

CertPair::~CertPair() {
    SSL_CTX_free(primary);
    SSL_CTX_free(other);
}

bool CertPair::Make() {
    primary = MakeCtx("doorsim", &primarySha256);
    other = MakeCtx("doorsim-other", &otherSha256);
    return primary && other;
}

}  // namespace doorsim
