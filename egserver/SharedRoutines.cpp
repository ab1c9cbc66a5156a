// Sections: whole sends / exact receives / parameter lookup / folders /
//           debug trace / request mutex
#include "egserver/SharedRoutines.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "egserver/HostBridge.h"

namespace {
constexpr int kSendWaitMs = 5000;

bool WaitWritable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, kSendWaitMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
}
}  // namespace

// ---- whole sends ------------------------------------------------------------
bool SendAll(int sock, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        if (!WaitWritable(sock)) return false;
        // Never block inside send: the wait above is what bounds the time.
        ssize_t n = ::send(sock, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool TlsSendAll(SSL* ssl, const void* data, size_t length) {
    if (!ssl) return false;
    const char* p = static_cast<const char*>(data);
    const int fd = SSL_get_fd(ssl);
    while (length > 0) {
        if (!WaitWritable(fd)) return false;
        size_t written = 0;
        int r = SSL_write_ex(ssl, p, length, &written);
        if (r <= 0) {
            int e = SSL_get_error(ssl, r);
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) continue;
            return false;
        }
        p += written;
        length -= written;
    }
    return true;
}

// ---- exact receives -----------------------------------------------------------
int RecvExact(int sock, void* buffer, int length) {
    char* p = static_cast<char*>(buffer);
    int total = 0;
    while (total < length) {
        ssize_t n = ::recv(sock, p + total, size_t(length - total), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) return 0;
            return -1;
        }
        total += int(n);
    }
    return total;
}

int TlsRecvExact(SSL* ssl, void* buffer, int length) {
    if (!ssl) return -1;
    char* p = static_cast<char*>(buffer);
    int total = 0;
    while (total < length) {
        int r = SSL_read(ssl, p + total, length - total);
        if (r <= 0) {
            int e = SSL_get_error(ssl, r);
            if (e == SSL_ERROR_ZERO_RETURN) return 0;
            if (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT)) return 0;
            return r < 0 ? r : -1;
        }
        total += r;
    }
    return total;
}

// ---- parameter lookup ------------------------------------------------------------
bool GetParamView(std::string_view text, std::string_view key, std::string_view terminator, std::string_view* value) {
    if (key.empty()) return false;
    // A key that carries its own separator ("&oper=") may match anywhere.
    const bool anchored = key.front() == '&' || key.front() == '?';
    size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string_view::npos) {
        if (anchored || pos == 0 || std::strchr("?&;: \t\r\n", text[pos - 1]) != nullptr) break;
        ++pos;
    }
    if (pos == std::string_view::npos) return false;
    const size_t start = pos + key.size();
    const size_t end = text.find(terminator, start);
    if (end == std::string_view::npos) return false;
    *value = text.substr(start, end - start);
    return true;
}

bool GetParam(const char* text, const char* key, char* out, size_t outSize, const char* terminator) {
    if (!text || !key || !out || !terminator || outSize == 0) return false;
    std::string_view v;
    if (!GetParamView(text, key, terminator, &v) || v.size() >= outSize) return false;
    std::memcpy(out, v.data(), v.size());
    out[v.size()] = '\0';
    return true;
}

// ---- folders ------------------------------------------------------------------------
namespace {
bool IsFolder(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool EnsureDirectory(const char* path) {
    if (!path) return false;
    std::string s(path);
    char sep;
    if (s.find('/') != std::string::npos)
        sep = '/';
    else if (s.find('\\') != std::string::npos)
        sep = '\\';
    else
        return false;
    const std::string folder = s.substr(0, s.rfind(sep));
    if (folder.empty()) return IsFolder("/");
    if (IsFolder(folder)) return true;
    // Each prefix in turn; the first (a drive, or the empty text before a
    // leading separator) is taken as given.
    for (size_t p = folder.find(sep); p != std::string::npos;) {
        const size_t next = folder.find(sep, p + 1);
        const std::string prefix = folder.substr(0, next);
        if (!IsFolder(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        p = next;
    }
    return IsFolder(folder);
}

// ---- debug trace ------------------------------------------------------------------------
void DebugTrace(const char* format, ...) {
    NQEGLogFunction sink = nqeg::HostLogFunction();
    if (!sink) return;
    char line[2048];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int n = std::snprintf(line, sizeof line, "%02d-%02d-%02d  ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line + n, sizeof line - size_t(n), format, ap);
    va_end(ap);
    sink(line);
}

void FormatText100(char* buffer, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, 100, format, ap);
    va_end(ap);
}

// ---- request mutex ---------------------------------------------------------------------------
std::mutex& RequestMutex() {
    static std::mutex m;
    return m;
}
