// CNQSockwire: TCP client socket with optional TLS and whole-reply readers.
//
// Sections: shared TLS context / construction and opening / peer verification /
// waiting and options / raw I/O / sending / receiving
#include "socket/NQSockwire.h"

#include "socket/SocketIo.h"
#include "socket/TlsUtil.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace {
// InitSSL, CloseSSL, SetDefaultTlsCAFile and the root lookup in TlsHandshake take this lock. It
// guards the creation and release of the shared context, the default CA path and the loaded flag
// below.
std::mutex g_sslLock;
std::string g_defaultCAFile;
// The system's roots (a bundle of a few hundred certificates, tens of
// milliseconds to parse) are read at the first handshake that checks against
// them instead of by InitSSL, which programs call on their start path.
bool g_systemRootsLoaded = false;

bool IsIpLiteral(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}
}  // namespace

// ---- shared TLS context ---------------------------------------------------------------
SSL_CTX* CNQSockwire::m_pSslCtx = nullptr;

// Repeated calls are cheap: once the context exists, the call returns 1 without touching it.
// Create calls this itself for a TLS socket, so an early call by the program is optional.
int CNQSockwire::InitSSL() {
    std::lock_guard<std::mutex> g(g_sslLock);
    if (m_pSslCtx) return 1;
    if (!OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr)) return 0;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return 0;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Many peers end a connection without close_notify; that is an end of data here.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Lets OpenSSL carry on by itself after a record that holds no application data, so a read on
    // a blocking socket does not come back with a retry request for it.
    SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
    // Published only after the options are set, so a failure above leaves the pointer null and a
    // later call tries again.
    m_pSslCtx = ctx;
    return 1;
}

// Drops the class's own reference. An SSL object made from the context holds another, so a
// connection that is still open keeps its context alive until FreeTls. A later InitSSL builds a
// new one.
void CNQSockwire::CloseSSL() {
    std::lock_guard<std::mutex> g(g_sslLock);
    SSL_CTX_free(m_pSslCtx);
    m_pSslCtx = nullptr;
    // The roots went into the store of the released context. Without this reset, the next context
    // would be taken as filled and verification against the system's roots would find none.
    g_systemRootsLoaded = false;
}

// Affects handshakes that start later and are still in the system mode; a socket with its own CA
// file, a pin or no check ignores it. Null or an empty text brings back the system's roots.
void CNQSockwire::SetDefaultTlsCAFile(const char* path) {
    std::lock_guard<std::mutex> g(g_sslLock);
    g_defaultCAFile = path ? path : "";
}

// ---- construction and opening -----------------------------------------------------------
CNQSockwire::CNQSockwire(bool useTLS)
    : m_socket(INVALID_SOCKET),
      m_connectTimeout(3000),
      m_sendTimeout(3000),
      m_recvTimeout(3000),
      m_noBlock(0),
      m_noDelay(0),
      m_addrInfo(nullptr),
      m_peerAddr{},
      m_ssl(nullptr),
      m_useTLS(useTLS),
      m_tlsUp(false),
      m_tlsVerifyMode(TLS_VERIFY_SYSTEM),
      m_tlsPin{} {}

// Close leaves the resolved address list alone, so that it outlives a closed socket; it is
// released here or replaced by the next Create with a host.
CNQSockwire::~CNQSockwire() {
    Close();
    if (m_addrInfo) freeaddrinfo(m_addrInfo);
}

// Can be called again after it has run: the pointer is nulled and m_tlsUp cleared. The descriptor
// stays open, since SSL_set_fd does not hand its ownership to the SSL object; Close deals with it
// afterwards.
void CNQSockwire::FreeTls() {
    if (m_ssl) {
        if (m_tlsUp) {
            sockwire::SigpipeGuard guard;
            // Quiet mode marks the TLS session as shut down without sending close_notify, so
            // closing does not depend on the peer still reading.
            SSL_set_quiet_shutdown(m_ssl, 1);
            SSL_shutdown(m_ssl);
        }
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    m_tlsUp = false;
}

// The TLS object goes first because it refers to the descriptor. Calling this on an unopened or
// already closed object does nothing and still returns 1.
int CNQSockwire::Close() {
    FreeTls();
    if (m_socket != INVALID_SOCKET) {
        // shutdown first, so that a thread blocked on this socket returns.
        ::shutdown(static_cast<int>(m_socket), SHUT_RDWR);
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    return 1;
}

// Resolves the host, remembers it for the certificate check and passes on to the overload below
// with the address family of the first result. Connect() later uses that same first result, so
// socket and address agree. Further results are not tried. The lookup itself is not bounded by the
// time-outs.
int CNQSockwire::Create(const char* host, long port, unsigned long connectMs, unsigned long sendMs,
                        unsigned long recvMs, unsigned socket) {
    if (!host) return 0;
    m_connectTimeout = static_cast<DWORD>(connectMs);
    m_sendTimeout = static_cast<DWORD>(sendMs);
    m_recvTimeout = static_cast<DWORD>(recvMs);
    if (m_addrInfo) {
        freeaddrinfo(m_addrInfo);
        m_addrInfo = nullptr;
    }
    // Large enough for a 64-bit long: the longest text has 20 characters including the sign, plus
    // the terminating zero.
    char service[24];
    std::snprintf(service, sizeof(service), "%ld", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (getaddrinfo(host, service, &hints, &m_addrInfo) != 0 || !m_addrInfo) {
        m_addrInfo = nullptr;
        return 0;
    }
    // Overwrites a name set earlier, so a caller who wants another name must call SetTlsServerName
    // after Create and before Connect.
    m_tlsServerName = host;
    return Create(m_addrInfo->ai_family, connectMs, sendMs, recvMs, socket);
}

// Makes a socket, or takes over the one passed in, then applies the time-outs and prepares the TLS
// object. A socket passed in belongs to this object from then on: it is closed here if a later
// step fails, and otherwise by Close.
int CNQSockwire::Create(int family, unsigned long connectMs, unsigned long sendMs, unsigned long recvMs,
                        unsigned socket) {
    m_connectTimeout = static_cast<DWORD>(connectMs);
    m_sendTimeout = static_cast<DWORD>(sendMs);
    m_recvTimeout = static_cast<DWORD>(recvMs);
    if (socket != INVALID_SOCKET) {
        // Passing the socket that is already held keeps it, and its TLS object too; a different
        // one closes the old connection first.
        if (m_socket != INVALID_SOCKET && m_socket != socket) Close();
        m_socket = socket;
    } else {
        if (m_socket != INVALID_SOCKET) Close();
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) return 0;
        m_socket = static_cast<SOCKET>(fd);
    }
    if (kdx::net::SetTimeoutMs(m_socket, SO_SNDTIMEO, m_sendTimeout) != 0 ||
        kdx::net::SetTimeoutMs(m_socket, SO_RCVTIMEO, m_recvTimeout) != 0) {
        Close();
        return 0;
    }
    // Only binds a TLS object to the descriptor. Nothing is sent until TlsHandshake runs from
    // Connect.
    if (m_useTLS && !m_ssl) {
        if (!InitSSL() || !(m_ssl = SSL_new(m_pSslCtx)) || SSL_set_fd(m_ssl, static_cast<int>(m_socket)) != 1) {
            Close();
            return 0;
        }
    }
    return 1;
}

int CNQSockwire::BlockingConnect() {
    if (m_socket == INVALID_SOCKET || !m_addrInfo) return 0;
    SetNoBlock(0);
    for (;;) {
        if (::connect(static_cast<int>(m_socket), m_addrInfo->ai_addr, m_addrInfo->ai_addrlen) == 0) return 1;
        if (errno != EINTR) return 0;
    }
}

// Starts a non-blocking connect, waits up to m_connectTimeout for the socket to become writable,
// then asks for the real outcome. On success the socket is back in blocking mode, as the readers
// expect when they rely on the receive time-out.
int CNQSockwire::PlainConnect(sockaddr* addr, int len) {
    if (m_socket == INVALID_SOCKET || !addr) return 0;
    if (!SetNoBlock(1)) return 0;
    // EINPROGRESS is the normal answer here: the connect has started and its result comes later.
    if (::connect(static_cast<int>(m_socket), addr, static_cast<socklen_t>(len)) != 0 && errno != EINPROGRESS) return 0;
    if (SelectWrite(static_cast<int>(m_connectTimeout)) <= 0) return 0;
    // Winsock reports a refused connect as "not writable"; POSIX as writable with
    // a pending error.
    int err = 0;
    socklen_t elen = sizeof(err);
    if (getsockopt(static_cast<int>(m_socket), SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
        // Puts the connect's own error where the caller looks for it. When getsockopt itself
        // failed, err is still 0 and errno already holds the reason.
        errno = err ? err : errno;
        return 0;
    }
    SetNoBlock(0);
    return 1;
}

int CNQSockwire::Connect() {
    if (!m_addrInfo) return 0;
    return Connect(m_addrInfo->ai_addr, static_cast<int>(m_addrInfo->ai_addrlen));
}

// A plain socket goes through the timed connect. A TLS socket connects in blocking mode and then
// runs the handshake, so a return of 1 means that the peer check chosen by the verify mode has
// passed as well.
int CNQSockwire::Connect(sockaddr* addr, int len) {
    if (m_socket == INVALID_SOCKET || !addr) return 0;
    if (!m_useTLS) return PlainConnect(addr, len);
    SetNoBlock(0);
    for (;;) {
        if (::connect(static_cast<int>(m_socket), addr, static_cast<socklen_t>(len)) == 0) break;
        if (errno != EINTR) return 0;
    }
    return TlsHandshake();
}

// Refuses TLS sockets, as no handshake would follow. It does not change the blocking mode: call
// SetNoBlock(1) first to avoid waiting here. A return of 1 may mean only that the connect has
// begun, so the caller still has to wait and find out the result.
int CNQSockwire::UnBlockConnect() {
    if (m_useTLS || m_socket == INVALID_SOCKET || !m_addrInfo) return 0;
    if (::connect(static_cast<int>(m_socket), m_addrInfo->ai_addr, m_addrInfo->ai_addrlen) == 0) return 1;
    return errno == EINPROGRESS || errno == EWOULDBLOCK ? 1 : 0;
}

// Takes ownership of a connected socket after closing the present one. No TLS object is made and
// no time-outs are applied. The peer address is copied; with a null peer the earlier one stays.
void CNQSockwire::setSocket(unsigned socket, sockaddr_in* peer) {
    if (socket == INVALID_SOCKET) return;
    Close();
    m_socket = socket;
    if (peer) m_peerAddr = *peer;
}

// ---- peer verification ---------------------------------------------------------------------
int CNQSockwire::SetTlsCAFile(const char* path) {
    if (!path || !*path) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    m_tlsCAFile = path;
    m_tlsVerifyMode = TLS_VERIFY_CAFILE;
    return 1;
}

// The mode changes only when the text parses, so a malformed fingerprint does not switch the
// socket to pinned checking.
int CNQSockwire::SetTlsPinnedSha256(const char* hex) {
    if (!sockwire::ParseFingerprint(hex, m_tlsPin)) return 0;
    m_tlsVerifyMode = TLS_VERIFY_PINNED;
    return 1;
}

void CNQSockwire::DisableTlsVerify() { m_tlsVerifyMode = TLS_VERIFY_NONE; }

void CNQSockwire::SetTlsServerName(const char* name) { m_tlsServerName = name ? name : ""; }

// The 65 bytes are 64 hex digits and the terminating zero. SSL_get1_peer_certificate returns a
// counted reference, hence the X509_free.
int CNQSockwire::GetPeerCertSha256(char* hex, int size) {
    if (!m_ssl || !hex || size < 65) return 0;
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert) return 0;
    unsigned char md[32];
    const bool ok = sockwire::CertSha256(cert, md);
    X509_free(cert);
    if (!ok) return 0;
    sockwire::HexOf(md, hex);
    return 1;
}

// Settles which roots apply, sets name and verify mode on the SSL object, drives SSL_connect to
// its end and, for a pin, compares the fingerprint afterwards. The settings must come before
// SSL_connect, since OpenSSL checks the chain during the handshake. Mode and CA path are local
// copies, so a process-wide default does not alter the socket's own settings.
int CNQSockwire::TlsHandshake() {
    if (!m_ssl || m_socket == INVALID_SOCKET) return 0;
    int mode = m_tlsVerifyMode;
    std::string caFile = m_tlsCAFile;
    if (mode == TLS_VERIFY_SYSTEM) {
        // A handshake that checks against the system's roots waits here until
        // they are in the shared context's store, so none reads the store
        // while it is filled.
        std::lock_guard<std::mutex> g(g_sslLock);
        // The default CA file replaces the system's roots rather than adding to them, so the
        // costly system load is skipped.
        if (!g_defaultCAFile.empty()) {
            mode = TLS_VERIFY_CAFILE;
            caFile = g_defaultCAFile;
        } else if (!g_systemRootsLoaded && m_pSslCtx && SSL_get_SSL_CTX(m_ssl) == m_pSslCtx) {
            SSL_CTX_set_default_verify_paths(m_pSslCtx);
            g_systemRootsLoaded = true;
        }
    } else if (mode != TLS_VERIFY_CAFILE) {
        // A pinned or unchecked handshake has no use for the roots, and the
        // first connection of a start (the operator client's login) would
        // wait for their parse: it gets an empty store of its own, so it
        // never reads the shared one, whether that is filled or not.
        X509_STORE* none = X509_STORE_new();
        if (!none) return 0;
        // The set1 form takes its own reference, so the local one is released right after.
        SSL_set1_verify_cert_store(m_ssl, none);
        X509_STORE_free(none);
    }
    // The server name extension carries host names only, not addresses. It is sent in the
    // unchecked and pinned modes too, since a server with several names uses it to pick its
    // certificate.
    if (!m_tlsServerName.empty() && !IsIpLiteral(m_tlsServerName))
        SSL_set_tlsext_host_name(m_ssl, m_tlsServerName.c_str());
    if (mode == TLS_VERIFY_SYSTEM || mode == TLS_VERIFY_CAFILE) {
        if (mode == TLS_VERIFY_CAFILE) {
            X509_STORE* store = sockwire::LoadStore(caFile.c_str());
            if (!store) return 0;
            SSL_set1_verify_cert_store(m_ssl, store);
            X509_STORE_free(store);
        }
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
        // A chain to a known root alone would accept a certificate issued for some other host, so
        // the handshake is refused without a name.
        if (m_tlsServerName.empty()) return 0;  // nothing to check the name against
        // An address is compared with the certificate's IP entries, a name with its DNS names;
        // passing an address as a host name would not match an IP entry.
        if (IsIpLiteral(m_tlsServerName))
            X509_VERIFY_PARAM_set1_ip_asc(param, m_tlsServerName.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, m_tlsServerName.c_str(), 0);
        // With SSL_VERIFY_PEER a client handshake fails inside SSL_connect when the chain or the
        // name does not check out, so no later test is needed for these modes.
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
    } else {
        // For a pin this only keeps OpenSSL from rejecting a self-signed certificate; the
        // fingerprint comparison below decides.
        SSL_set_verify(m_ssl, SSL_VERIFY_NONE, nullptr);
    }
    {
        sockwire::SigpipeGuard guard;
        for (;;) {
            // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier
            // call could make a mere wait look like a failure.
            ERR_clear_error();
            const int r = SSL_connect(m_ssl);
            if (r == 1) break;
            const int e = SSL_get_error(m_ssl, r);
            int ready = 0;
            if (e == SSL_ERROR_WANT_READ)
                ready = SelectRead(static_cast<int>(m_recvTimeout ? m_recvTimeout : 3000));
            else if (e == SSL_ERROR_WANT_WRITE)
                ready = SelectWrite(static_cast<int>(m_sendTimeout ? m_sendTimeout : 3000));
            // Zero covers both a wait that timed out and an error other than the two wait
            // requests, for which ready was never set. The time-out applies to each wait, not to
            // the whole handshake.
            if (ready <= 0) return 0;
        }
    }
    if (mode == TLS_VERIFY_PINNED) {
        X509* cert = SSL_get1_peer_certificate(m_ssl);
        unsigned char md[32];
        // The test for a null certificate comes first, so a missing one fails the pin; X509_free
        // accepts null.
        const bool ok = cert && sockwire::CertSha256(cert, md) && std::memcmp(md, m_tlsPin, 32) == 0;
        X509_free(cert);
        if (!ok) return 0;
    }
    // From here on IoRead and IoWrite go through m_ssl. It is set last, after the pin comparison.
    m_tlsUp = true;
    return 1;
}

// ---- waiting and options ----------------------------------------------------------------
int CNQSockwire::SelectWrite(int ms) { return kdx::net::WaitWritable(m_socket, ms); }

// Without the SSL_pending test, a caller could wait on a quiet socket while the rest of a
// decrypted record already lies in OpenSSL's buffer.
int CNQSockwire::SelectRead(int ms) {
    // Bytes already decrypted count as readable.
    if (m_ssl && m_tlsUp && SSL_pending(m_ssl) > 0) return 1;
    return kdx::net::WaitReadable(m_socket, ms);
}

// The result of setsockopt is not passed on: 1 does not mean that the system took the size. The
// same holds for SetRecvBuff.
int CNQSockwire::SetSendBuff(int bytes) {
    if (m_socket != INVALID_SOCKET)
        setsockopt(static_cast<int>(m_socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
    return 1;
}

int CNQSockwire::SetRecvBuff(int bytes) {
    if (m_socket != INVALID_SOCKET)
        setsockopt(static_cast<int>(m_socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    return 1;
}

int CNQSockwire::SetSendTimeOut(unsigned long ms) {
    m_sendTimeout = static_cast<DWORD>(ms);
    return kdx::net::SetTimeoutMs(m_socket, SO_SNDTIMEO, m_sendTimeout) == 0 ? 1 : 0;
}

int CNQSockwire::SetRecvTimeOut(unsigned long ms) {
    m_recvTimeout = static_cast<DWORD>(ms);
    return kdx::net::SetTimeoutMs(m_socket, SO_RCVTIMEO, m_recvTimeout) == 0 ? 1 : 0;
}

// Without a socket this reports success but records nothing, so the mode has to be set after
// Create.
int CNQSockwire::SetNoBlock(int on) {
    if (m_socket == INVALID_SOCKET) return 1;
    m_noBlock = on ? 1 : 0;
    unsigned long arg = m_noBlock;
    return ioctlsocket(m_socket, FIONBIO, &arg) == 0 ? 1 : 0;
}

int CNQSockwire::SetNoDelay(int on) {
    if (m_socket == INVALID_SOCKET) return 1;
    m_noDelay = on ? 1 : 0;
    int v = static_cast<int>(m_noDelay);
    return setsockopt(static_cast<int>(m_socket), IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) == 0 ? 1 : 0;
}

// Reports the address given to setSocket, not one asked from the system; Connect does not fill it.
// It is IPv4 only, and ip needs room for INET_ADDRSTRLEN bytes.
int CNQSockwire::GetPeerAddr(char* ip, unsigned short& port) {
    if (ip) {
        ip[0] = 0;
        inet_ntop(AF_INET, &m_peerAddr.sin_addr, ip, INET_ADDRSTRLEN);
    }
    port = ntohs(m_peerAddr.sin_port);
    return 0;
}

// ---- raw I/O ----------------------------------------------------------------------------
namespace {
// A step of sockwire::io as this class reports it: the count, or -1 with
// errno (EAGAIN, and *wouldBlock set, for a step that must wait; failure
// when the step left none).
int StepResult(int r, bool* wouldBlock, int failure) {
    // Zero and positive counts pass unchanged, so a closed peer stays distinct from an error. The
    // wait codes can come from either direction: under TLS a write may have to wait for a read.
    if (r >= 0) return r;
    if (r == sockwire::io::kWantRead || r == sockwire::io::kWantWrite) {
        if (wouldBlock) *wouldBlock = true;
        errno = EAGAIN;
    } else if (errno == 0) {
        errno = failure;
    }
    return -1;
}
}  // namespace

int CNQSockwire::IoRead(char* buf, int len, bool* wouldBlock) {
    if (wouldBlock) *wouldBlock = false;
    if (m_socket == INVALID_SOCKET || len < 0) {
        errno = EBADF;
        return -1;
    }
    if (len == 0) return 0;
    const int r =
        sockwire::io::ReadSome(static_cast<int>(m_socket), m_useTLS && m_tlsUp ? m_ssl : nullptr, buf, size_t(len));
    return StepResult(r, wouldBlock, ECONNABORTED);  // bytes, 0 for a closed peer, or -1
}

// May send fewer bytes than asked; SendFull loops over the rest, while Send counts a short write
// as failure.
int CNQSockwire::IoWrite(const char* data, int len, bool* wouldBlock) {
    if (wouldBlock) *wouldBlock = false;
    if (m_socket == INVALID_SOCKET || len < 0) {
        errno = EBADF;
        return -1;
    }
    if (len == 0) return 0;
    const bool tls = m_useTLS && m_tlsUp;
    // OpenSSL writes with plain write(): its SIGPIPE is kept away here.
    std::optional<sockwire::SigpipeGuard> guard;
    if (tls) guard.emplace();
    const int r = sockwire::io::WriteSome(static_cast<int>(m_socket), tls ? m_ssl : nullptr, data, size_t(len));
    return StepResult(r, wouldBlock, ECONNRESET);
}

// ---- sending ---------------------------------------------------------------------------------
int CNQSockwire::Send(const char* data, int len) {
    if (m_socket == INVALID_SOCKET || !data) return 0;
    return IoWrite(data, len) == len ? 1 : 0;
}

// Repeats wait and write until all is sent. With len 10 and a first write of 6, the next call gets
// data + 6 and length 4. The time-out ms restarts with each wait, so a slow peer can stretch the
// total well beyond it.
int CNQSockwire::SendFull(const char* data, int len, int ms) {
    if (len <= 0) return len == 0 ? 1 : 0;
    if (!data || m_socket == INVALID_SOCKET) return 0;
    int sent = 0;
    while (sent < len && SelectWrite(ms) > 0) {
        bool wouldBlock = false;
        const int r = IoWrite(data + sent, len - sent, &wouldBlock);
        if (r <= 0) {
            // Nothing was taken, so sent is unchanged and the same bytes are offered again after
            // the next wait.
            if (wouldBlock) continue;
            return 0;
        }
        sent += r;
    }
    return sent == len ? 1 : 0;
}

// Sends exactly len bytes from the file's current position. For 10000 bytes the chunks are 4096,
// 4096 and 1808. A file that ends early gives 0, but the chunks before that are already sent. The
// file stays open.
int CNQSockwire::SendFullFile(FILE* file, int len, int ms) {
    if (!file || len < 0) return 0;
    char chunk[4096];
    while (len > 0) {
        const int want = len < static_cast<int>(sizeof(chunk)) ? len : static_cast<int>(sizeof(chunk));
        if (std::fread(chunk, 1, static_cast<size_t>(want), file) != static_cast<size_t>(want)) return 0;
        if (!SendFull(chunk, want, ms)) return 0;
        len -= want;
    }
    return 1;
}

// ---- receiving -------------------------------------------------------------------------------
int CNQSockwire::Recv(char* buf, int size, int& got) {
    if (!buf || size < 0) {
        got = -1;
        return 0;
    }
    got = IoRead(buf, size);
    return got >= 0 ? 1 : 0;
}

// Returns size only when the buffer is filled. A closed peer and a receive time-out both give 0,
// other failures -1; in each case the number of bytes already stored is not reported.
long CNQSockwire::RecvFull(char* buf, int size) {
    if (!buf || size < 0) return -1;
    int have = 0;
    while (have < size) {
        const int r = IoRead(buf + have, size - have);
        if (r <= 0) {
            if (r < 0 && WSAGetLastErrorFor(m_socket) == WSAETIMEDOUT) return 0;
            return r;
        }
        have += r;
    }
    return size;
}

// Returns the number of bytes read, the pattern included, and leaves the text zero-terminated. For
// "ab\r\n" with the pattern "\r\n" that is 4. Failure gives 0, and an empty pattern never matches.
// One byte of size is kept for the zero.
long CNQSockwire::Recv(char* buf, int size, const char* pattern) {
    if (!buf || !pattern || size < 2) return 0;
    const size_t plen = std::strlen(pattern);
    int have = 0;
    int count = 0;
    // One byte at a time, so that nothing behind the pattern is consumed.
    while (have < size - 1) {
        if (RecvFull(buf + have, 1) != 1) return 0;
        ++have;
        ++count;
        buf[have] = 0;
        if (plen && static_cast<size_t>(have) >= plen && std::memcmp(buf + have - plen, pattern, plen) == 0)
            return count;
    }
    return 0;  // the buffer filled before the pattern arrived
}

// Reads byte by byte so that the body stays unread for RecvFullHttp. On failure, got still tells
// how much arrived.
int CNQSockwire::RecvHttpHeader(char* buf, int size, int& got) {
    got = 0;
    if (!buf || size < 2) return 0;
    while (got < size - 1) {
        const int r = IoRead(buf + got, 1);
        if (r == 0) return 1;  // the peer closed: what arrived is the header
        if (r < 0) return 0;
        ++got;
        buf[got] = 0;
        if (got >= 4 && std::memcmp(buf + got - 4, "\r\n\r\n", 4) == 0) return 1;
    }
    return 0;  // no end of header within the buffer
}

namespace {
// The value of a header field in [head, head+len), found case-insensitively at a
// line start; false when absent.
bool HeaderValue(const char* head, int len, std::string_view name, std::string_view& value) {
    // The search begins at the first CRLF, which skips the request or status line. The value found
    // is a view into the caller's buffer and is valid only as long as that is.
    const std::string_view text(head, static_cast<size_t>(len));
    size_t pos = text.find("\r\n");
    while (pos != std::string_view::npos) {
        const size_t start = pos + 2;
        const size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(start, end - start);
        // The colon must stand right behind the name, so "Content-Length-X: 5" is not taken for
        // "Content-Length".
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return true;
        }
        // Stays on the CRLF that ended this line, because the next line is found from it.
        pos = end;
    }
    return false;
}
}  // namespace

// Reads the header, then exactly as many body bytes as Content-Length announces, directly behind
// it in buf. On success got covers header and body.
int CNQSockwire::RecvFullHttp(char* buf, int size, int& got) {
    got = 0;
    if (!buf || size < 2) return 0;
    std::memset(buf, 0, static_cast<size_t>(size));
    if (!RecvHttpHeader(buf, size, got)) return 0;
    std::string_view value;
    // Without the field only the header is returned, as a success; any body is still waiting on
    // the connection.
    if (!HeaderValue(buf, got, "Content-Length", value)) return 1;
    long long length = 0;
    // Twelve digits are at most 999999999999, which a long long holds, so the sum below cannot
    // overflow.
    if (value.empty() || value.size() > 12) return 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        length = length * 10 + (c - '0');
    }
    // Room for the terminating zero that callers add behind the body.
    if (static_cast<long long>(got) + length > static_cast<long long>(size) - 1) return 0;
    if (length == 0) return 1;
    if (RecvFull(buf + got, static_cast<int>(length)) != length) return 0;
    got += static_cast<int>(length);
    return 1;
}

// Reads up to the end of the root element and no further, so a following document stays on the
// connection. Bytes before the declaration are kept in buf too. The count is added to the got
// passed in, so a caller who wants this document's length alone starts with 0.
int CNQSockwire::RecvFullXML(char* buf, int size, int& got) {
    if (!buf || size < 2) return 0;
    std::memset(buf, 0, static_cast<size_t>(size));
    if (got < 0) got = 0;
    // Each arriving byte is looked at once: the declaration, then the root's
    // start tag (declarations, comments and doctypes before it are skipped),
    // then the root's closing tag.
    enum Phase { kSeekDecl, kSeekRoot, kInSkipped, kInRootTag, kSeekEnd } phase = kSeekDecl;
    int have = 0;
    int lt = -1;  // the '<' that opened the current item
    std::string closing;
    while (have < size - 1) {
        if (RecvFull(buf + have, 1) != 1) return 0;
        const char c = buf[have++];
        ++got;
        switch (phase) {
        case kSeekDecl:
            // The rest of the declaration needs no phase of its own: lt is still -1 and its
            // characters up to "?>" contain no '<', so they pass through kSeekRoot.
            if (have >= 5 && std::memcmp(buf + have - 5, "<?xml", 5) == 0) phase = kSeekRoot;
            break;
        case kSeekRoot:
            if (lt >= 0 && have - 1 == lt + 1) {  // the byte after '<' tells what opened
                phase = (c == '?' || c == '!') ? kInSkipped : kInRootTag;
            } else if (c == '<') {
                lt = have - 1;
            }
            break;
        case kInSkipped:
            if (c == '>') {
                phase = kSeekRoot;
                lt = -1;
            }
            break;
        case kInRootTag:
            if (c == '>') {
                // Finds the end of the element name. For "<ab x='1'>" with lt at 10, e stops at
                // the space at 13, nameLen is 13 - 10 - 1 = 2 and closing becomes "</ab>".
                int e = lt + 1;
                while (e < have && buf[e] != ' ' && buf[e] != '\t' && buf[e] != '\r' && buf[e] != '\n' &&
                       buf[e] != '/' && buf[e] != '>')
                    ++e;
                const int nameLen = e - lt - 1;
                if (nameLen <= 0 || nameLen > 96) return 0;
                if (buf[have - 2] == '/') return 1;  // an empty root element is the whole document
                closing = "</" + std::string(buf + lt + 1, static_cast<size_t>(nameLen)) + ">";
                phase = kSeekEnd;
            }
            break;
        case kSeekEnd:
            // Compares the tail of what has arrived after each byte, so the call returns on the
            // very '>' that completes the closing tag.
            if (static_cast<size_t>(have) >= closing.size() &&
                std::memcmp(buf + have - closing.size(), closing.data(), closing.size()) == 0)
                return 1;
            break;
        }
    }
    return 0;  // the buffer filled before the document ended
}
