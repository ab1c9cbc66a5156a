// Process-wide state of the client library.
//
// Sections: folders and locks / wait times / renderers / library log
#include "netclient/core/Library.h"

#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "common/SharedPath.h"
#include "platform/base/paths.h"

namespace netclient {

// ---- folders and locks ---------------------------------------------------------

std::string ProgramFolder() { return kdx::ProgramDir(); }

// The mutex is built on the first call, which the language makes thread-safe, so it is usable even
// from another file's static initialisation. Callers get a reference to the same lock.
std::mutex& CodecLock() {
    static std::mutex lock;
    return lock;
}

// ---- wait times --------------------------------------------------------------------

namespace {
std::atomic<int> g_connectTimeout{5};
std::atomic<int> g_reconnectCount{-1};
std::atomic<int> g_reconnectWait{10};
std::atomic<bool> g_direct3d{true};
}  // namespace

// Each value is loaded on its own with no ordering between them, so the result is not one atomic
// snapshot of a SetWaitTimes call running on another thread.
WaitTimes GetWaitTimes() {
    WaitTimes w;
    w.connectTimeoutSeconds = g_connectTimeout.load(std::memory_order_relaxed);
    w.reconnectCount = g_reconnectCount.load(std::memory_order_relaxed);
    w.reconnectWait = g_reconnectWait.load(std::memory_order_relaxed);
    return w;
}

// Out-of-range arguments are replaced, not refused: (0, -5, -1) is stored as 5, 1, 10. A
// reconnectCount of -1 passes unchanged, and so does 0 for either reconnect value. The return
// value is read back from the stored words, so the caller sees what took effect.
WaitTimes SetWaitTimes(int connectTimeoutSeconds, int reconnectCount, int reconnectWait) {
    if (connectTimeoutSeconds < 1) connectTimeoutSeconds = 5;
    if (reconnectCount < 0 && reconnectCount != -1) reconnectCount = 1;
    if (reconnectWait < 0) reconnectWait = 10;
    g_connectTimeout.store(connectTimeoutSeconds, std::memory_order_relaxed);
    g_reconnectCount.store(reconnectCount, std::memory_order_relaxed);
    g_reconnectWait.store(reconnectWait, std::memory_order_relaxed);
    return GetWaitTimes();
}

// ---- the operator's cookie ----------------------------------------------------------------

namespace {
std::mutex g_cookieLock;
std::string g_cookie;
}  // namespace

std::string OperatorCookie() {
    std::lock_guard<std::mutex> hold(g_cookieLock);
    return g_cookie;
}

// Null counts as empty text, which passes both checks and clears the cookie. Text over 64 bytes or
// with a character outside the accepted set returns false and leaves the previous cookie in place.
bool SetOperatorCookie(const char* cookie) {
    const std::string text = cookie ? cookie : "";
    if (text.size() > 64) return false;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char
    // above 127 can give.
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    }
    std::lock_guard<std::mutex> hold(g_cookieLock);
    g_cookie = text;
    return true;
}

// ---- host name ---------------------------------------------------------------------------

namespace {
std::mutex g_hostLock;
std::string g_hostName;
}  // namespace

void ReadHostName() {
    // Zero-filled and passed one byte short, so the name stays terminated even if gethostname cuts
    // it.
    char name[128] = {};
    std::lock_guard<std::mutex> lk(g_hostLock);
    g_hostName = gethostname(name, sizeof name - 1) == 0 && name[0] ? name : "PC";
}

std::string HostName() {
    std::lock_guard<std::mutex> lk(g_hostLock);
    // Still empty until ReadHostName has run.
    return g_hostName.empty() ? "PC" : g_hostName;
}

// ---- renderers -------------------------------------------------------------------------

bool Direct3DPresent() { return g_direct3d.load(std::memory_order_relaxed); }
void SetDirect3DPresent(bool present) { g_direct3d.store(present, std::memory_order_relaxed); }

// ---- library log ------------------------------------------------------------------------

namespace {
constexpr long long kLogLimit = 10485760;  // larger logs start afresh
std::mutex g_logLock;
FILE* g_log = nullptr;
}  // namespace

bool OpenLibraryLog() {
    std::lock_guard<std::mutex> lk(g_logLock);
    if (g_log) return true;
    // Beside the client's own log (the folder "log" may exist as "Log": matched as the system would).
    const std::string path = kdx::WritableFolder("log") + "net_client.log";
    if (!CreateDirectoryForPath(path)) return false;
    struct stat st {};
    // Size is checked only when opening: exactly 10485760 bytes still appends, one more truncates.
    const bool large = ::stat(path.c_str(), &st) == 0 && st.st_size > kLogLimit;
    g_log = std::fopen(path.c_str(), large ? "w" : "a");
    return g_log != nullptr;
}

void CloseLibraryLog() {
    std::lock_guard<std::mutex> lk(g_logLock);
    if (g_log) std::fclose(g_log);
    // Null makes NetLogV drop its lines and lets OpenLibraryLog open the file again.
    g_log = nullptr;
}

void NetLogV(const char* format, va_list args) {
    char line[1024];
    // Text beyond 1023 characters is cut. Formatting into a local buffer needs no lock.
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lk(g_logLock);
    if (!g_log) return;
    std::fputs("NET_CLIENT: ", g_log);
    std::fputs(line, g_log);
    size_t n = std::char_traits<char>::length(line);
    if (n == 0 || line[n - 1] != '\n') std::fputc('\n', g_log);
    std::fflush(g_log);
}

void NetLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    NetLogV(format, args);
    va_end(args);
}

}  // namespace netclient
