#pragma once
// A scripted TLS server on 127.0.0.1 for the server request tests: each
// accepted connection is handed (after the handshake) to the test's script,
// one at a time on the peer's own thread. Certificates are made with the
// openssl command line.
//
// Sections: certificates / connection / peer
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "platform/base/tests/test_util.h"

namespace nctest {

// ---- certificates ----------------------------------------------------------------------

// A self-signed EC certificate for localhost and 127.0.0.1 (its own CA).
struct TestCertificate {
    std::string cert, key;
    bool Make(const std::string& dir, const std::string& name) {
        cert = dir + "/" + name + ".crt";
        key = dir + "/" + name + ".key";
        const std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // The fingerprint as openssl prints it, as 64 lowercase hex digits.
    std::string Fingerprint() const {
        std::string out = runCapture("openssl x509 -noout -fingerprint -sha256 -in '" + cert + "'");
        std::string hex;
        for (char c : out.substr(out.find('=') + 1))
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::tolower(static_cast<unsigned char>(c)));
        return hex;
    }
};

// ---- connection ----------------------------------------------------------------------------

class TlsConnection {
public:
    explicit TlsConnection(SSL* ssl) : ssl_(ssl) {}
    // One request: the head up to its blank line, then the body its
    // Content-Length announces. Empty when the client closed first.
    std::string ReadRequest() {
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos) {
            char c;
            if (SSL_read(ssl_, &c, 1) != 1) return got;
            got += c;
        }
        const size_t at = got.find("Content-Length: ");
        if (at != std::string::npos) got += ReadExact(size_t(std::atol(got.c_str() + at + 16)));
        return got;
    }
    std::string ReadExact(size_t n) {
        std::string out;
        char buf[4096];
        while (out.size() < n) {
            const int want = int(std::min(n - out.size(), sizeof buf));
            const int r = SSL_read(ssl_, buf, want);
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }
    void Send(const std::string& data) {
        size_t off = 0;
        while (off < data.size()) {
            const int r = SSL_write(ssl_, data.data() + off, int(data.size() - off));
            if (r <= 0) return;
            off += size_t(r);
        }
    }

private:
    SSL* ssl_;
};

// The server's reply form: status line, length and body.
inline std::string OkReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// ---- peer ------------------------------------------------------------------------------------

class TlsPeer {
public:
    using Script = std::function<void(TlsConnection&)>;
    TlsPeer(const TestCertificate& certificate, Script script)
        : script_(std::move(script)),
          ctx_(MakeContext(certificate)),
          tcp_(std::make_unique<TcpPeer>([this](int fd) { Serve(fd); })) {}
    ~TlsPeer() {
        tcp_.reset();  // joins the accepting thread before the context goes
        SSL_CTX_free(ctx_);
    }
    int Port() const { return tcp_->Port(); }
    // Connections whose handshake completed.
    int Served() const { return served_.load(); }

private:
    static SSL_CTX* MakeContext(const TestCertificate& certificate) {
        // A client that hangs up early must not end the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, certificate.cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, certificate.key.c_str(), SSL_FILETYPE_PEM);
        return ctx;
    }
    void Serve(int fd) {
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++served_;
            TlsConnection conn(ssl);
            script_(conn);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ERR_clear_error();
    }
    Script script_;
    SSL_CTX* ctx_;
    std::atomic<int> served_{0};
    std::unique_ptr<TcpPeer> tcp_;
};

// A peer that answers every request with the next reply of a list (the last
// one again when the list runs out) and keeps what it received.
class ReplyingPeer {
public:
    ReplyingPeer(const TestCertificate& certificate, std::vector<std::string> replies)
        : replies_(std::move(replies)), peer_(certificate, [this](TlsConnection& c) { Serve(c); }) {}
    int Port() const { return peer_.Port(); }
    int Served() const { return peer_.Served(); }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lk(lock_);
        return requests_;
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> lk(lock_);
        return requests_.empty() ? std::string() : requests_.back();
    }

private:
    void Serve(TlsConnection& c) {
        const std::string request = c.ReadRequest();
        if (request.empty()) return;  // a probe, or a client that gave up
        std::string reply;
        {
            std::lock_guard<std::mutex> lk(lock_);
            requests_.push_back(request);
            reply = replies_.empty() ? std::string() : replies_[std::min(next_++, replies_.size() - 1)];
        }
        c.Send(reply);
    }
    std::mutex lock_;
    std::vector<std::string> replies_;
    size_t next_ = 0;
    std::vector<std::string> requests_;
    TlsPeer peer_;
};

}  // namespace nctest
