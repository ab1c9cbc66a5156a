/*
 * Gives the FTP tests a child-process runner, a short-lived certificate, file helpers and a bare
 * control-connection client. The client keeps its socket in m_fd; once StartTls has set m_ssl, the
 * same socket is read and written through it. Bytes that arrive beyond the current reply wait in
 * m_in for the next one, so the plain-text answer to a TLS request has to be read before StartTls.
 * PassivePort turns a reply into a port that ConnectFrom can open.
 */
#include "test_support.h"
#include "tests/support/TestChild.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ftp_test {

RunResult Run(const std::vector<std::string>& argv, int timeoutMs) {
    RunResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = kdx_test::StartChild(
        argv.at(0), argv,
        kdx_test::ChildFiles().Dup2(pipeFds[1], 1).Dup2(pipeFds[1], 2).Open(0, "/dev/null", O_RDONLY));
    // While this process holds a write end, read would never report the end of the child's output.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        result.output = std::string("cannot start ") + argv[0];
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        // Recomputed on each pass so that the limit covers all the reading together: with 1000 ms,
        // output at 400 ms leaves 600 for the next wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, as by the SIGKILL above on a time-out, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool MakeCertificate(const std::string& dir, std::string* certFile, std::string* keyFile) {
    *certFile = dir + "/ftp.crt";
    *keyFile = dir + "/ftp.key";
    const RunResult r = Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                             "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                             "-keyout", *keyFile, "-out", *certFile});
    return r.status == 0;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::vector<std::string> ListTree(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty list. Subfolders are listed too,
    // and the sort below removes the dependence on directory order.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- raw client ------------------------------------------------------------------------------
RawClient::~RawClient() {
    // SSL_set_fd leaves the socket with its caller, so SSL_free does not close it and m_fd needs
    // its own close.
    if (m_ssl) SSL_free(m_ssl);
    if (m_ctx) SSL_CTX_free(m_ctx);
    if (m_fd >= 0) close(m_fd);
}

int ConnectFrom(int port, const char* from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // Ten seconds without data make a read fail instead of hanging the test; Closed relies on this
    // to tell silence from an end.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

bool RawClient::Connect(int port, const char* from) {
    m_fd = ConnectFrom(port, from);
    return m_fd >= 0;
}

bool RawClient::ReadMore() {
    char buf[4096];
    const int n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : static_cast<int>(recv(m_fd, buf, sizeof buf, 0));
    if (n <= 0) return false;
    m_in.append(buf, static_cast<size_t>(n));
    return true;
}

std::string RawClient::Reply() {
    // A reply ends with a line "ddd text"; lines "ddd-text" and others continue it.
    size_t start = 0;
    // In "211-A\r\n B\r\n211 End\r\n" the first two lines fail the check below, so all three come
    // back as one reply. start survives ReadMore, so finished lines are not looked at again.
    for (;;) {
        size_t eol;
        while ((eol = m_in.find("\r\n", start)) != std::string::npos) {
            const std::string line = m_in.substr(start, eol - start);
            start = eol + 2;
            if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ') {
                std::string reply = m_in.substr(0, start);
                m_in.erase(0, start);
                return reply;
            }
        }
        if (!ReadMore()) return {};
    }
}

int RawClient::Send(const std::string& line, std::string* reply) {
    SendRaw(line + "\r\n");
    const std::string r = Reply();
    if (reply) *reply = r;
    return r.size() >= 3 ? std::atoi(r.substr(0, 3).c_str()) : 0;
}

void RawClient::SendRaw(const std::string& bytes) {
    // MSG_NOSIGNAL makes a plain send to a closed peer fail instead of raising SIGPIPE, which by
    // default would end the process.
    if (m_ssl)
        SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
    else
        send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool RawClient::StartTls() {
    m_ctx = SSL_CTX_new(TLS_client_method());
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    return SSL_connect(m_ssl) == 1;
}

bool RawClient::Closed() {
    for (;;) {
        char buf[256];
        // SSL_read can fail without setting errno, so an old EAGAIN would pass for a time-out.
        errno = 0;
        const int n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : static_cast<int>(recv(m_fd, buf, sizeof buf, 0));
        if (n > 0) continue;
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));  // a time-out is not an end
    }
}

int PassivePort(const std::string& reply) {
    unsigned h1, h2, h3, h4, p1, p2, port;
    const size_t open = reply.find('(');
    if (open == std::string::npos) return 0;
    if (std::sscanf(reply.c_str() + open, "(|||%u|)", &port) == 1) return static_cast<int>(port);
    // "(127,0,0,1,195,80)" gives 195 * 256 + 80 = 50000, the same port as "(|||50000|)" above; the
    // host numbers are ignored.
    if (std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) == 6)
        return static_cast<int>(p1 * 256 + p2);
    return 0;
}

}  // namespace ftp_test
