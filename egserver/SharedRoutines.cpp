// Sections: whole sends / exact receives / parameter lookup / folders /
//           debug trace / request mutex
#include "egserver/SharedRoutines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "egserver/HostBridge.h"
#include "socket/SocketIo.h"

// ---- whole sends ------------------------------------------------------------
bool SendAll(int sock, const void* data, size_t length) {
    // The pace lives for one call, so time spent on an earlier send never counts against this one.
    sockwire::io::WritePace pace;
    return sockwire::io::WriteAll(sock, nullptr, data, length, pace);
}

bool TlsSendAll(SSL* ssl, const void* data, size_t length) {
    sockwire::io::WritePace pace;
    return ssl && sockwire::io::WriteAll(SSL_get_fd(ssl), ssl, data, length, pace);
}

// ---- exact receives -----------------------------------------------------------
// The socket's own receive time-out bounds the wait (nothing is polled).
int RecvExact(int sock, void* buffer, int length) {
    // A zero or negative length ends here with 0, before the cast to size_t could turn a negative
    // into a huge count.
    return length <= 0 ? 0 : sockwire::io::ReadExact(sock, nullptr, buffer, size_t(length), 0);
}

int TlsRecvExact(SSL* ssl, void* buffer, int length) {
    if (!ssl) return -1;
    return length <= 0 ? 0 : sockwire::io::ReadExact(SSL_get_fd(ssl), ssl, buffer, size_t(length), 0);
}

// ---- parameter lookup ------------------------------------------------------------
bool GetParamView(std::string_view text, std::string_view key, std::string_view terminator, std::string_view* value) {
    if (key.empty()) return false;
    // A key that carries its own separator ("&oper=") may match anywhere.
    const bool anchored = key.front() == '&' || key.front() == '?';
    size_t pos = 0;
    // Hits inside a longer name are stepped over: in "groupid=7&id=3", "id=" is found at 5 behind
    // 'p', then at 10 behind '&', where the search stops.
    while ((pos = text.find(key, pos)) != std::string_view::npos) {
        if (anchored || pos == 0 || std::strchr("?&;: \t\r\n", text[pos - 1]) != nullptr) break;
        ++pos;
    }
    if (pos == std::string_view::npos) return false;
    const size_t start = pos + key.size();
    // The terminator must really be there: with "&", "a=1&b=2" gives a value for "a=" but none for
    // "b=". Only the first hit that counts is tried.
    const size_t end = text.find(terminator, start);
    if (end == std::string_view::npos) return false;
    *value = text.substr(start, end - start);
    return true;
}

bool GetParam(const char* text, const char* key, char* out, size_t outSize, const char* terminator) {
    if (!text || !key || !out || !terminator || outSize == 0) return false;
    std::string_view v;
    // The >= keeps room for the closing zero: a 4-byte value needs an outSize of 5.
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
    // A '/' anywhere decides the separator; any '\' in such a path is then an ordinary character
    // of a name.
    if (s.find('/') != std::string::npos)
        sep = '/';
    else if (s.find('\\') != std::string::npos)
        sep = '\\';
    else
        return false;
    // The last part is taken as the file's name and never made: "/a/b/c.txt" gives "/a/b", and
    // "/c.txt" gives an empty folder, meaning the root.
    const std::string folder = s.substr(0, s.rfind(sep));
    if (folder.empty()) return IsFolder("/");
    if (IsFolder(folder)) return true;
    // Each prefix in turn; the first (a drive, or the empty text before a
    // leading separator) is taken as given.
    for (size_t p = folder.find(sep); p != std::string::npos;) {
        // For "/a/b" the prefixes are "/a", then, as next is npos, the whole "/a/b", after which
        // the loop ends.
        const size_t next = folder.find(sep, p + 1);
        const std::string prefix = folder.substr(0, next);
        // EEXIST is accepted because another thread or process may make the folder between the
        // check and mkdir. A plain file of that name gives it too, which is why the folder is
        // checked again at the end.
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
    // The prefix takes 10 characters, so the message is cut to the 2037 that still fit before the
    // closing zero.
    int n = std::snprintf(line, sizeof line, "%02d-%02d-%02d  ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line + n, sizeof line - size_t(n), format, ap);
    va_end(ap);
    // The line is on this thread's stack and is gone once the sink returns.
    sink(line);
}

void FormatText100(char* buffer, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The size is fixed, not passed in: the caller's buffer must hold 100 bytes, of which 99 are
    // text.
    std::vsnprintf(buffer, 100, format, ap);
    va_end(ap);
}

// ---- request mutex ---------------------------------------------------------------------------
std::shared_mutex& RequestMutex() {
    static std::shared_mutex m;
    return m;
}

namespace {
thread_local RequestHold* t_hold = nullptr;  // the innermost hold that holds the lock
}  // namespace

void RequestHold::Take(Mode mode) {
    if (mode == mode_) return;
    // The lock can't be converted in place, so changing modes leaves a gap in which another thread
    // may write; what was read before must be read again.
    Release();
    if (mode == kNone) return;
    if (mode == kExclusive)
        RequestMutex().lock();
    else
        RequestMutex().lock_shared();
    // Set only once the lock is held, so that the destructor never unlocks what was not obtained.
    mode_ = mode;
    outer_ = t_hold;
    t_hold = this;
}

void RequestHold::Release() {
    if (mode_ == kNone) return;
    if (mode_ == kExclusive)
        RequestMutex().unlock();
    else
        RequestMutex().unlock_shared();
    mode_ = kNone;
    if (t_hold == this) t_hold = outer_;
    outer_ = nullptr;
}

void OutsideRequestLock(const std::function<void()>& work) {
    RequestHold* hold = t_hold;
    // Read before Release, which resets the mode to kNone and unlinks the hold from t_hold; both
    // are needed to take it again. Should work throw, the hold stays given up and its destructor
    // does nothing.
    const RequestHold::Mode mode = hold ? hold->Held() : RequestHold::kNone;
    if (hold) hold->Release();
    work();
    if (hold) hold->Take(mode);
}
