#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A fresh temporary folder, removed with its content at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/kdx-base-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
};

// The whole file ("" when it cannot be opened). Tests poll logs with it many
// times a second: it reads in large blocks, as a character-by-character
// stream iterator in an unoptimised sanitizer build costs a test process
// more CPU than the program it watches.
inline std::string readAll(const std::filesystem::path& p) {
    std::string out;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0)
            out.append(block, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return out;
}

// Runs a command and returns what it printed.
inline std::string runCapture(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// A port of 127.0.0.1 (TCP or UDP, by socket type) for a server or a
// receiver a test starts: free now, and handed to no other test process on
// this machine while this one lives. A port picked now is bound by the
// test's server only later, and meanwhile anything else may take it: a
// port the kernel chose for another process's bind to port 0 or for an
// outgoing connection once made a test's s_server fail to bind, and two
// tests that both let bind(0) choose once got the same port. So the port
// comes from below the range the kernel hands out by itself, where nothing
// but another test's pick can take it, and test processes claim their
// picks with a lock on a file named by the port, held until the process
// ends (its descriptor is not passed on to children).
inline int FreePortOfType(int type) {
    static constexpr char kClaims[] = "/tmp/kdx-test-ports";
    ::mkdir(kClaims, 0777);
    int low = 32768, high = 60999;  // the kernel's own range unless it says otherwise
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
        std::fclose(f);
    }
    const int first = low - 12000 > 1024 ? low - 12000 : 1024, count = low - first;
    static const unsigned seed = unsigned(::getpid()) * 2654435761u ^ unsigned(std::time(nullptr));
    static std::atomic<unsigned> picks{0};
    for (int attempt = 0; attempt < 1000 && count > 0; ++attempt) {
        unsigned h = seed + picks.fetch_add(1) * 2654435761u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        const int port = first + int(h % unsigned(count));
        const std::string claim =
            std::string(kClaims) + "/" + (type == SOCK_DGRAM ? "udp-" : "") + std::to_string(port);
        const int fd = ::open(claim.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another test process's
            ::close(fd);
            continue;
        }
        // Bound by something else of this machine (or still in TIME_WAIT): not this one.
        const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const bool free = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (s >= 0) close(s);
        if (free) return port;  // the claim is kept until the process ends
        if (fd >= 0) ::close(fd);
    }
    // No range below the kernel's: a port bind(0) finds, unclaimed.
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    return port;
}

inline int FreePort() { return FreePortOfType(SOCK_STREAM); }
inline int FreeUdpPort() { return FreePortOfType(SOCK_DGRAM); }
