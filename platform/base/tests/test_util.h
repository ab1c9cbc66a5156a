#pragma once
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
// this machine while this one lives. A port that bind(0) found and let go is
// free for anyone until the test's own socket binds it, and tests of
// parallel runs pick at the same moments: two of them once got the same
// port, and one test's client logged in at the other's server. The claim is
// a lock on a file named by the port, held until this process ends (its
// descriptor is not passed on to children).
inline int FreePortOfType(int type) {
    static constexpr char kClaims[] = "/tmp/kdx-test-ports";
    ::mkdir(kClaims, 0777);
    int port = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        const bool found = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                           getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        if (s >= 0) close(s);
        if (!found) continue;
        port = ntohs(a.sin_port);
        const std::string claim =
            std::string(kClaims) + "/" + (type == SOCK_DGRAM ? "udp-" : "") + std::to_string(port);
        const int fd = ::open(claim.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) return port;                               // no claims here: the port as found
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return port;  // kept until the process ends
        ::close(fd);
    }
    return port;
}

inline int FreePort() { return FreePortOfType(SOCK_STREAM); }
inline int FreeUdpPort() { return FreePortOfType(SOCK_DGRAM); }
