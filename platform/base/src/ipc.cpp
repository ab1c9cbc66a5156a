// Sections: names in the runtime folder / named mutex / file and pipe handles /
//           pipe server
#include "platform/base/ipc.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

// ---- names in the runtime folder --------------------------------------------------------------
namespace {
// A name from anywhere becomes one safe file-name component.
std::string safeComponent(const std::wstring& name) {
    // Works on UTF-8 bytes: "a/b" becomes "a%2fb". A literal % is itself written as %25, so it
    // cannot be mistaken for the start of an escape.
    std::string utf8 = kdx::WideToUtf8(name);
    std::string out;
    static const char* hex = "0123456789abcdef";
    // The bytes must be unsigned: a negative char would be out of range for isalnum() and as an
    // index into hex.
    for (unsigned char c : utf8) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.')
            out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // The prefix keeps an empty name usable and stops "." or ".." from naming a folder.
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out.substr(0, 200);
}

// The prefix is nine characters in either slash style, and the size test demands at least one
// more, so a bare prefix is not a pipe name.
bool isPipeName(const std::wstring& n) {
    return n.size() > 9 && (n.compare(0, 9, L"\\\\.\\pipe\\") == 0 || n.compare(0, 9, L"//./pipe/") == 0);
}

// Call only after isPipeName() returned true, as substr(9) throws on a shorter string. Server,
// client and waiter all build the path here, which is how they meet at one socket file.
std::string pipeSocketPath(const std::wstring& name) {
    return kdx::RuntimeDir() + "/pipe-" + safeComponent(name.substr(9));
}

bool fillAddr(sockaddr_un& addr, const std::string& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array. Equality is refused too, because the copy below includes
    // the terminating zero.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// ---- named mutex -----------------------------------------------------------------------------------
class NamedMutex : public kdx::KernelObject {
public:
    // Takes ownership of the descriptor. A value of -1 means the name was already held, so this
    // object has no lock to drop.
    explicit NamedMutex(int fd) : fd_(fd) {}
    ~NamedMutex() override {
        if (fd_ >= 0) close(fd_);  // closing drops the lock
    }
    // A wait on this object succeeds at once. Whether the name was already taken is reported by
    // CreateMutexW through the last error, not by waiting.
    bool isSignaled() const override { return true; }

private:
    int fd_;
};

class LocalMutex : public kdx::KernelObject {
public:
    bool isSignaled() const override { return true; }
};
}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return kdx::RegisterKernelObject(new LocalMutex);
    }
    std::string dir = kdx::RuntimeDir();
    if (dir.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::string path = dir + "/mutex-" + safeComponent(name) + ".lock";
    // O_CLOEXEC matters here: a program started by this process would otherwise inherit the
    // descriptor and keep the lock after the handle is closed.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(kdxErrnoToWin32(errno));
        return nullptr;
    }
    // The first holder keeps an exclusive lock for as long as its handle lives;
    // a later opener only learns that it exists.
    bool first = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // flock() locks belong to the open file, so closing this second descriptor leaves the first
    // holder's lock alone. The lock file stays on disk; only the lock marks the name as taken, and
    // the kernel drops it if the holder dies.
    if (!first) {
        close(fd);
        fd = -1;
    }
    HANDLE h = kdx::RegisterKernelObject(new NamedMutex(fd));
    // Set after registration, as the last step, because callers read it to learn whether they were
    // first even though both cases return a handle.
    SetLastError(first ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

// Only checks that the handle exists; the file lock stays until the handle is closed.
BOOL ReleaseMutex(HANDLE mutex) { return kdx::LookupKernelObject(mutex) ? TRUE : FALSE; }

// ---- file and pipe handles ----------------------------------------------------------------------------
namespace {
class FdObject : public kdx::KernelObject {
public:
    explicit FdObject(int f) : fd(f) {}
    ~FdObject() override {
        if (fd >= 0) close(fd);
    }
    int fd;
};

// Holds the listening socket and at most one accepted client. The listener outlives each client,
// so the same handle can serve one connection after another.
class PipeServer : public kdx::KernelObject {
public:
    ~PipeServer() override {
        if (client >= 0) close(client);
        if (listener >= 0) close(listener);
        if (!path.empty()) unlink(path.c_str());
    }
    int listener = -1;
    int client = -1;
    std::string path;
};

// For a server this is the accepted client, never the listener, so reading or writing before
// ConnectNamedPipe fails with ERROR_INVALID_HANDLE.
int fdOf(HANDLE h) {
    kdx::KernelObject* o = kdx::LookupKernelObject(h);
    if (auto* f = dynamic_cast<FdObject*>(o)) return f->fd;
    if (auto* p = dynamic_cast<PipeServer*>(o)) return p->client;
    return -1;
}
}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring n(name);
    if (isPipeName(n)) {
        sockaddr_un addr{};
        if (!fillAddr(addr, pipeSocketPath(n))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            SetLastError(kdxErrnoToWin32(errno));
            return INVALID_HANDLE_VALUE;
        }
        // Succeeds as soon as the connection is in the server's queue, even if the server has not
        // yet called ConnectNamedPipe.
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            int e = errno;
            close(fd);
            SetLastError(e == EAGAIN ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return kdx::RegisterKernelObject(new FdObject(fd));
    }
    int flags = O_CLOEXEC;
    bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    // With neither access bit set the file is opened for reading.
    flags |= r && w ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    // Other values add no flag, so the file must already exist and keeps its contents.
    default: break;
    }
    int fd = open(kdx::MapPath(n).c_str(), flags, 0644);
    if (fd < 0) {
        // The general mapping turns EEXIST into ERROR_ALREADY_EXISTS, so the code for a CREATE_NEW
        // clash is chosen here.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : kdxErrnoToWin32(errno));
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return kdx::RegisterKernelObject(new FdObject(fd));
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
    if (read) *read = 0;
    int fd = fdOf(h);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t n;
    // The leading :: is needed because the parameter named read hides the function. One call may
    // return less than toRead, so callers wanting an exact amount must loop.
    do n = ::read(fd, buffer, toRead);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastError(kdxErrnoToWin32(errno));
        return FALSE;
    }
    if (read) *read = static_cast<DWORD>(n);
    struct stat st {};
    // Zero bytes means end of file for a plain file, reported as success with a count of 0, but a
    // closed peer for a socket. A request for zero bytes proves neither, hence the toRead test.
    if (n == 0 && toRead > 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
        SetLastError(ERROR_BROKEN_PIPE);  // the other end has gone
        return FALSE;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    int fd = fdOf(h);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toWrite) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that would end the
        // process. send() refuses plain files with ENOTSOCK, and write() then takes over with the
        // same offset.
        ssize_t n = send(fd, static_cast<const char*>(buffer) + done, toWrite - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == EPIPE ? ERROR_BROKEN_PIPE : kdxErrnoToWin32(errno));
            // Reports what got through before the failure, which may be more than zero.
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
    int fd = fdOf(h);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    if (high) *high = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
}

// ---- pipe server --------------------------------------------------------------------------------------------
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPSECURITY_ATTRIBUTES) {
    if (!name || !isPipeName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* p = new PipeServer;
    p->path = pipeSocketPath(name);
    sockaddr_un addr{};
    p->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (p->listener < 0 || !fillAddr(addr, p->path)) {
        delete p;
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // bind() fails when the path exists, even if nobody listens on it.
    unlink(p->path.c_str());  // a socket file left by a dead server
    if (bind(p->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(p->listener, 8) != 0) {
        // The last error is taken first, since the destructor's close() may change errno. Clearing
        // the path makes the destructor leave the name alone.
        SetLastError(kdxErrnoToWin32(errno));
        p->path.clear();
        delete p;
        return INVALID_HANDLE_VALUE;
    }
    chmod(p->path.c_str(), 0600);
    return kdx::RegisterKernelObject(p);
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED) {
    auto* p = dynamic_cast<PipeServer*>(kdx::LookupKernelObject(pipe));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // One client at a time: DisconnectNamedPipe must run before the next one can be accepted.
    if (p->client >= 0) {
        SetLastError(ERROR_PIPE_CONNECTED);
        return FALSE;
    }
    int c;
    // Blocks until a client arrives; one already waiting in the queue is taken at once.
    do c = accept4(p->listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (c < 0 && errno == EINTR);
    if (c < 0) {
        SetLastError(kdxErrnoToWin32(errno));
        return FALSE;
    }
    p->client = c;
    return TRUE;
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
    auto* p = dynamic_cast<PipeServer*>(kdx::LookupKernelObject(pipe));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (p->client >= 0) close(p->client);
    // Without the reset, the destructor would close this number again, by which time it may belong
    // to another file.
    p->client = -1;
    return TRUE;
}

BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeoutMs) {
    if (!name || !isPipeName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = pipeSocketPath(name);
    // Waiting forever is capped at a year, which keeps the deadline sum far from overflow.
    auto limit = timeoutMs == NMPWAIT_WAIT_FOREVER
                     ? std::chrono::hours(24 * 365)
                     : std::chrono::milliseconds(timeoutMs == NMPWAIT_USE_DEFAULT_WAIT ? 50 : timeoutMs);
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        struct stat st {};
        // Tests for the socket file without connecting, so TRUE does not promise that a later
        // connect succeeds. The test comes before the deadline check: a timeout of 25 ms looks at
        // about 0, 10, 20 and 30 ms, then gives up.
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return TRUE;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
}
