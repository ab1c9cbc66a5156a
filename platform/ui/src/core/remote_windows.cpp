// Top-level windows of this user's processes, published in the runtime folder,
// and the datagrams that carry posted messages between the processes.
//
// Sections: this process's registration / reading peers /
//           the receiver / finding and posting
#include "platform/ui/src/core/remote_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/paths.h"
#include "platform/ui/src/core/window_list.h"
#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/window_list_hold.h"

namespace kdx::ui::remote {
namespace {

#pragma pack(push, 1)
struct WireMessage {
    uint32_t magic;    // kMagic
    uint16_t version;  // 1
    uint16_t kind;     // kPost, kShow, kForeground
    uint32_t tag;      // the receiving process's run tag
    uint32_t window;   // the receiving process's own handle
    uint32_t message;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
};
#pragma pack(pop)
static_assert(sizeof(WireMessage) == 40);
static_assert(offsetof(WireMessage, wParam) == 24 && offsetof(WireMessage, lParam) == 32);
constexpr uint32_t kMagic = 0x5758444B;  // "KDXW"

constexpr size_t kMaxFileBytes = 256 * 1024;
// <pid>.lock begins with a 64-bit count of the changes to <pid>.win, raised
// after each one: a poster looks at the count through a mapping instead of
// asking for the list file's state on every post. Then a 32-bit count a
// poster raises, and wakes as a futex, when it finds the socket full: the
// process's receiving thread waits on it.
constexpr size_t kChangeCountBytes = sizeof(uint64_t);
constexpr size_t kFullCountOffset = kChangeCountBytes;
constexpr size_t kLockFileBytes = kFullCountOffset + 2 * sizeof(uint32_t);
// How long a post to a full socket waits for the receiving thread to make
// room before it fails.
constexpr int kRoomWaitMs = 50;
constexpr uint32_t kTagMask = 0x1FF;
constexpr uint32_t kPidMask = 0x3FFFFF;

HWND MakeRemote(uint32_t pid, uint32_t tag, uint32_t local) {
    return MakeHandle(kRemoteBit | (uintptr_t(tag & kTagMask) << 54) | (uintptr_t(pid & kPidMask) << 32) | local);
}
void Decode(HWND h, uint32_t* pid, uint32_t* tag, uint32_t* local) {
    const uintptr_t v = HandleValue(h);
    *pid = static_cast<uint32_t>((v >> 32) & kPidMask);
    *tag = static_cast<uint32_t>((v >> 54) & kTagMask);
    *local = static_cast<uint32_t>(v & 0xFFFFFFFF);
}

std::string PathOf(const std::string& dir, uint32_t pid, const char* ext) {
    return dir + "/" + std::to_string(pid) + ext;
}

// ---- this process's registration --------------------------------------------------------

struct Self {
    std::mutex mu;
    bool started = false;
    bool failed = false;
    std::string dir;
    uint32_t pid = 0;
    uid_t uid = 0;  // the only user whose datagrams are taken
    uint32_t tag = 0;
    int lockFd = -1;
    uint64_t* changes = nullptr;    // the count in <pid>.lock, mapped
    uint32_t* fullCount = nullptr;  // and the count posters raise on a full socket
    int sockFd = -1;
    std::thread rx;
    std::atomic<bool> stopping{false};
    // Held while datagrams are taken from the socket and queued, so that two
    // readers (the receiving thread and a waiting window thread) keep the
    // order they came in.
    std::mutex rxMu;
    // Set by a reader that found rxMu taken: the holder looks at the socket
    // once more before it is done, so the receiving thread need not wait
    // for the lock (a second sleep and wake-up for a datagram the holder
    // has most likely taken already).
    std::atomic<unsigned> drainWanted{0};
    std::map<uint32_t, ListedWindow> published;
    int holds = 0;  // WindowListHold: the file is written when the last one ends
    bool unwritten = false;
};
Self& S() {
    static auto* s = new Self;  // outlives every thread that may still post at exit
    return *s;
}

void ReceiveLoop();

uint32_t* FullCountIn(void* lockMapping) {
    return reinterpret_cast<uint32_t*>(static_cast<char*>(lockMapping) + kFullCountOffset);
}
// Raises the full count of a process's <pid>.lock and wakes its receiving thread.
void RaiseFullCount(uint32_t* count) {
    std::atomic_ref<uint32_t>(*count).fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, count, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Takes <pid>.lock; a finder that removed a stale file between our open and our
// lock leaves us holding an unlinked file, so the path is checked again.
int TakeLifeLock(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX) == 0) {
            struct stat a {
            }, b{};
            if (fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
                return fd;
        }
        close(fd);
    }
    return -1;
}

bool StartLocked(Self& s) {
    if (s.started) return true;
    if (s.failed) return false;
    s.failed = true;
    s.dir = Folder();
    if (s.dir.empty()) return false;
    s.pid = static_cast<uint32_t>(getpid());
    s.uid = getuid();
    s.lockFd = TakeLifeLock(PathOf(s.dir, s.pid, ".lock"));
    if (s.lockFd < 0) return false;
    // The file only ever grows: a poster's mapping of it must stay readable.
    struct stat lockSt {};
    if (fstat(s.lockFd, &lockSt) != 0 ||
        (lockSt.st_size < static_cast<off_t>(kLockFileBytes) && ftruncate(s.lockFd, kLockFileBytes) != 0))
        return false;
    void* mapped = mmap(nullptr, kLockFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, s.lockFd, 0);
    if (mapped == MAP_FAILED) return false;
    s.changes = static_cast<uint64_t*>(mapped);
    s.fullCount = FullCountIn(mapped);
    const std::string sockPath = PathOf(s.dir, s.pid, ".sock");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (sockPath.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    unlink(sockPath.c_str());
    s.sockFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s.sockFd < 0) return false;
    int one = 1;
    setsockopt(s.sockFd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one);
    if (bind(s.sockFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    chmod(sockPath.c_str(), 0600);
    uint16_t rnd = 0;
    if (getrandom(&rnd, sizeof rnd, 0) != sizeof rnd) rnd = static_cast<uint16_t>(getpid() ^ time(nullptr));
    s.tag = rnd & kTagMask;
    s.rx = std::thread(ReceiveLoop);
    s.started = true;
    s.failed = false;
    return true;
}

void CountChange(Self& s) {
    if (s.changes) std::atomic_ref<uint64_t>(*s.changes).fetch_add(1, std::memory_order_release);
}

void WriteFileLocked(Self& s) {
    if (s.holds > 0) {
        s.unwritten = true;
        return;
    }
    const std::string text = FormatWindowList(WindowList{s.tag, s.published});
    const std::string path = PathOf(s.dir, s.pid, ".win");
    const std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done == text.size() && rename(tmp.c_str(), path.c_str()) == 0)
        CountChange(s);
    else
        unlink(tmp.c_str());
}

// Removes this process's files when it ends normally; a killed process's files
// are removed by the next finder.
struct ExitCleanup {
    ~ExitCleanup() {
        Self& s = S();
        std::lock_guard lk(s.mu);
        if (!s.started) return;
        s.stopping = true;
        RaiseFullCount(s.fullCount);
        if (s.rx.joinable()) s.rx.join();
        unlink(PathOf(s.dir, s.pid, ".sock").c_str());
        unlink(PathOf(s.dir, s.pid, ".win").c_str());
        unlink(PathOf(s.dir, s.pid, ".lock").c_str());
        CountChange(s);
        munmap(s.changes, kLockFileBytes);
        s.changes = nullptr;
        s.fullCount = nullptr;
        {
            std::lock_guard rx(s.rxMu);
            close(s.sockFd);
            s.sockFd = -1;
        }
        close(s.lockFd);
        s.started = false;
        s.failed = true;
    }
} exitCleanup;

// ---- reading peers ---------------------------------------------------------------------------

// A datagram socket connected to a peer's <pid>.sock: a send on it skips the
// kernel's lookup of the path.
struct PeerSocket {
    int fd = -1;
    PeerSocket() = default;
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;
    ~PeerSocket() {
        if (fd >= 0) close(fd);
    }
};

// A peer's count of window-list changes and its full count, mapped from its
// <pid>.lock.
struct PeerChanges {
    uint64_t* count = nullptr;
    uint32_t* fullCount = nullptr;
    PeerChanges() = default;
    PeerChanges(const PeerChanges&) = delete;
    PeerChanges& operator=(const PeerChanges&) = delete;
    ~PeerChanges() {
        if (count) munmap(count, kLockFileBytes);
    }
    uint64_t Load() const { return std::atomic_ref<uint64_t>(*count).load(std::memory_order_acquire); }
};

struct CachedPeer {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    off_t size = 0;
    WindowList file;
    std::shared_ptr<PeerSocket> socket;  // made on the first post; a new file drops it with the entry
    // While the count is what it was when the file was last looked at, the
    // cached list is current (null: the file is looked at on every use).
    std::shared_ptr<PeerChanges> changes;
    uint64_t changesSeen = 0;
};
std::mutex cacheMu;
std::map<uint32_t, CachedPeer> peerCache;

bool SameFile(const CachedPeer& c, const struct stat& st) {
    return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtimeNs == int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::shared_ptr<PeerChanges> MapChanges(const std::string& dir, uint32_t pid) {
    int fd = open(PathOf(dir, pid, ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* mapped = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_uid == getuid() && S_ISREG(st.st_mode) &&
        st.st_size >= static_cast<off_t>(kLockFileBytes))
        mapped = mmap(nullptr, kLockFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    auto changes = std::make_shared<PeerChanges>();
    changes->count = static_cast<uint64_t*>(mapped);
    changes->fullCount = FullCountIn(mapped);
    return changes;
}

// Brings the cached window list of a peer up to date and calls use(entry)
// under the cache's lock. While the peer's change count stands still no call
// reaches the kernel, which keeps posting cheap; otherwise an unchanged file
// costs a single stat.
template <class Use>
bool WithPeer(const std::string& dir, uint32_t pid, Use use) {
    std::shared_ptr<PeerChanges> changes;
    bool known = false;
    {
        std::lock_guard lk(cacheMu);
        auto it = peerCache.find(pid);
        if (it != peerCache.end()) {
            CachedPeer& c = it->second;
            if (c.changes && c.changes->Load() == c.changesSeen) {
                use(c);
                return true;
            }
            changes = c.changes;
            known = true;
        }
    }
    if (!known) changes = MapChanges(dir, pid);
    const uint64_t seen = changes ? changes->Load() : 0;  // before the file, so a change while reading shows next time
    const std::string path = PathOf(dir, pid, ".win");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    {
        std::lock_guard lk(cacheMu);
        auto it = peerCache.find(pid);
        if (it != peerCache.end() && SameFile(it->second, st)) {
            if (changes && it->second.changes == changes) it->second.changesSeen = seen;
            use(it->second);
            return true;
        }
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        close(fd);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    WindowList list;
    if (done != text.size() || !ParseWindowList(text, &list)) return false;
    const int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::lock_guard lk(cacheMu);
    CachedPeer& entry = peerCache[pid];
    entry = CachedPeer{st.st_dev, st.st_ino, mtimeNs, st.st_size, std::move(list), nullptr, changes, seen};
    use(entry);
    return true;
}

bool ReadPeer(const std::string& dir, uint32_t pid, WindowList* out) {
    return WithPeer(dir, pid, [out](const CachedPeer& c) { *out = c.file; });
}

// True while the process holds its lock; removes the files of a process that
// is gone.
bool PeerAlive(const std::string& dir, uint32_t pid) {
    const std::string lockPath = PathOf(dir, pid, ".lock");
    int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            unlink(PathOf(dir, pid, ".win").c_str());
            unlink(PathOf(dir, pid, ".sock").c_str());
        }
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return true;
    }
    struct stat a {
    }, b{};
    if (fstat(fd, &a) == 0 && stat(lockPath.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
        unlink(PathOf(dir, pid, ".sock").c_str());
        unlink(PathOf(dir, pid, ".win").c_str());
        unlink(lockPath.c_str());
    }
    close(fd);
    std::lock_guard lk(cacheMu);
    peerCache.erase(pid);
    return false;
}

// ---- the receiver ------------------------------------------------------------------------------

// Checks one datagram and hands it to the window's queue.
void Accept(const unsigned char* buf, size_t n, msghdr& mh, uid_t me, uint32_t tag) {
    if (n != sizeof(WireMessage) || (mh.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return;
    // The folder is private already; the sender's credentials are
    // checked as well, so no other user can post to our windows.
    bool fromUs = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred cred{};
            std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
            fromUs = cred.uid == me;
        }
    }
    if (!fromUs) return;
    WireMessage m{};
    std::memcpy(&m, buf, sizeof m);
    if (m.magic != kMagic || m.version != 1 || m.tag != tag) return;
    DeliverFromPeer(m.window, m.kind, m.message, static_cast<WPARAM>(m.wParam), static_cast<LPARAM>(m.lParam));
}

// Takes every datagram waiting, in batches of one call each; rxMu is held.
void TakeWaiting(Self& s) {
    constexpr unsigned kBatch = 32;
    struct Slot {
        unsigned char buf[sizeof(WireMessage) + 1];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov;
    };
    Slot slots[kBatch];
    mmsghdr batch[kBatch];
    for (;;) {
        if (s.sockFd < 0) return;
        for (unsigned i = 0; i < kBatch; ++i) {
            slots[i].iov = iovec{slots[i].buf, sizeof slots[i].buf};
            batch[i] = mmsghdr{};
            batch[i].msg_hdr.msg_iov = &slots[i].iov;
            batch[i].msg_hdr.msg_iovlen = 1;
            batch[i].msg_hdr.msg_control = slots[i].control;
            batch[i].msg_hdr.msg_controllen = sizeof slots[i].control;
        }
        // What came before this call is taken by it: an earlier request to
        // look again is answered.
        s.drainWanted.store(0);
        const int n = recvmmsg(s.sockFd, batch, kBatch, MSG_DONTWAIT, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) Accept(slots[i].buf, batch[i].msg_len, batch[i].msg_hdr, s.uid, s.tag);
        // A short batch emptied the socket.
        if (static_cast<unsigned>(n) < kBatch) return;
    }
}

// A window thread waits for the lock; the receiving thread (wait false)
// leaves the socket to the holder, which looks at it again on its way out.
// One lock covers taking datagrams and queueing them, so the readers keep
// the order they came in.
// Requests and that last look are read-modify-writes, so a request the
// holder does not see is made after its unlock and finds the lock free.
void DrainSocket(Self& s, bool wait) {
    s.drainWanted.exchange(1);
    if (wait)
        s.rxMu.lock();
    else if (!s.rxMu.try_lock())
        return;
    do {
        TakeWaiting(s);
        s.rxMu.unlock();
    } while (s.drainWanted.fetch_add(0) != 0 && s.rxMu.try_lock());
}

// Empties the socket when a poster found it full: the window threads take
// the datagrams themselves whenever they wait, so this thread sleeps until
// all of them are busy for longer than the socket holds out.
void ReceiveLoop() {
    Self& s = S();
    std::atomic_ref<uint32_t> full(*s.fullCount);
    for (;;) {
        const uint32_t seen = full.load(std::memory_order_acquire);
        if (s.stopping) return;
        DrainSocket(s, false);
        // Returns at once when a poster raised the count since `seen`.
        syscall(SYS_futex, s.fullCount, FUTEX_WAIT, seen, nullptr, nullptr, 0);
    }
}

bool PeerAddress(const std::string& dir, uint32_t pid, sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    const std::string sockPath = PathOf(dir, pid, ".sock");
    if (sockPath.size() >= sizeof(addr->sun_path)) return false;
    std::memcpy(addr->sun_path, sockPath.c_str(), sockPath.size() + 1);
    return true;
}

// A socket connected to the peer, kept with its cache entry; null when the
// peer cannot be reached that way (the send by path then says why).
std::shared_ptr<PeerSocket> ConnectPeer(const sockaddr_un& addr, uint32_t pid) {
    auto conn = std::make_shared<PeerSocket>();
    conn->fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (conn->fd < 0 || connect(conn->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return nullptr;
    std::lock_guard lk(cacheMu);
    auto it = peerCache.find(pid);
    if (it != peerCache.end() && !it->second.socket) it->second.socket = conn;
    return conn;
}

void ForgetPeer(uint32_t pid, const std::shared_ptr<PeerSocket>& conn) {
    std::lock_guard lk(cacheMu);
    auto it = peerCache.find(pid);
    if (it != peerCache.end() && it->second.socket == conn) peerCache.erase(it);
}

// True when the peer lists the window; *conn: its connected socket, if any
// yet; *changes: its mapped counts, if any.
bool Listed(const std::string& dir, uint32_t pid, uint32_t tag, uint32_t local, std::shared_ptr<PeerSocket>* conn,
            std::shared_ptr<PeerChanges>* changes) {
    bool listed = false;
    if (!dir.empty())
        WithPeer(dir, pid, [&](const CachedPeer& c) {
            listed = c.file.tag == tag && c.file.windows.count(local) != 0;
            *conn = c.socket;
            *changes = c.changes;
        });
    return listed;
}

// The peer's window threads are all busy and its socket is full: its
// receiving thread is asked to empty it, and the poster waits a while for
// room (the connected socket turns writable when the peer takes datagrams).
bool MakeRoom(PeerChanges* peer, int fd, std::chrono::steady_clock::time_point end) {
    if (!peer) return false;
    RaiseFullCount(peer->fullCount);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return (p.revents & POLLOUT) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

bool SendWire(HWND h, uint16_t kind, UINT msg, WPARAM wParam, LPARAM lParam) {
    uint32_t pid = 0, tag = 0, local = 0;
    Decode(h, &pid, &tag, &local);
    const std::string& dir = Folder();
    std::shared_ptr<PeerSocket> conn;
    std::shared_ptr<PeerChanges> changes;
    if (!Listed(dir, pid, tag, local, &conn, &changes)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const WireMessage m{
        kMagic, 1, kind, tag, local, msg, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    // The peer's address is made only when there is no connected socket yet
    // (or no more): a post on a known peer is the send alone.
    sockaddr_un addr{};
    bool addressed = false;
    const auto address = [&] {
        if (!addressed && !(addressed = PeerAddress(dir, pid, &addr))) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return addressed;
    };
    if (!conn) {
        if (!address()) return false;
        conn = ConnectPeer(addr, pid);
    }
    if (conn) {
        const auto roomUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoomWaitMs);
        ssize_t n = 0;
        for (;;) {
            do n = send(conn->fd, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL);
            while (n < 0 && errno == EINTR);
            if (n == static_cast<ssize_t>(sizeof m)) return true;
            if (n >= 0 || errno != EAGAIN) break;
            if (!MakeRoom(changes.get(), conn->fd, roomUntil)) {
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // a full receiver is a full queue, as on the original
                return false;
            }
        }
        // The process that had the socket is gone, and another may have its
        // pid now: its files are looked at again, and the send by path says
        // what became of it.
        ForgetPeer(pid, conn);
        if (!Listed(dir, pid, tag, local, &conn, &changes)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
    }
    if (!address()) return false;
    static const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    for (;;) {
        const ssize_t n = sendto(sender, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        if (n == static_cast<ssize_t>(sizeof m)) return true;
        if (n < 0 && errno == EINTR) continue;
        // A full receiver is a full queue, as on the original (its receiving
        // thread is asked to make room for the next post); a missing one
        // means the process is gone.
        const bool full = n < 0 && errno == EAGAIN;
        if (full && changes) RaiseFullCount(changes->fullCount);
        SetLastError(full ? ERROR_NOT_ENOUGH_QUOTA : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
}

}  // namespace

void HoldList(bool hold) {
    Self& s = S();
    std::lock_guard lk(s.mu);
    if (hold) {
        ++s.holds;
        return;
    }
    if (--s.holds > 0 || !s.unwritten) return;
    s.unwritten = false;
    if (s.started) WriteFileLocked(s);
}

bool AddReader(int epoll) {
    Self& s = S();
    std::lock_guard lk(s.mu);
    if (!s.started) return false;
    // A datagram wakes one waiting window thread; while none waits it stays
    // in the socket for the next one that does.
    epoll_event ev{EPOLLIN | EPOLLEXCLUSIVE, {.fd = s.sockFd}};
    return epoll_ctl(epoll, EPOLL_CTL_ADD, s.sockFd, &ev) == 0;
}

void Receive() { DrainSocket(S(), true); }

// ---- finding and posting ------------------------------------------------------------------------
const std::string& Folder() {
    static const std::string folder = [] {
        const std::string rt = kdx::RuntimeDir();
        if (rt.empty()) return std::string();
        const std::string dir = rt + "/ui";
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return std::string();
        return dir;
    }();
    return folder;
}

void Publish(HWND h, DWORD tid, const std::wstring& cls, const std::wstring& title, bool visible) {
    Self& s = S();
    std::lock_guard lk(s.mu);
    if (!StartLocked(s)) return;
    s.published[static_cast<uint32_t>(HandleValue(h))] = ListedWindow{tid, visible, cls, title};
    WriteFileLocked(s);
}

void Withdraw(HWND h) {
    Self& s = S();
    std::lock_guard lk(s.mu);
    if (!s.started) return;
    if (s.published.erase(static_cast<uint32_t>(HandleValue(h)))) WriteFileLocked(s);
}

HWND Find(LPCWSTR cls, LPCWSTR title) {
    const std::string& dir = Folder();
    if (dir.empty()) return nullptr;
    const std::wstring wantCls = cls ? FoldName(cls) : std::wstring();
    const auto self = static_cast<uint32_t>(getpid());
    DIR* d = opendir(dir.c_str());
    if (!d) return nullptr;
    std::vector<uint32_t> pids;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".win") != 0) continue;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(name.c_str(), &end, 10);
        if (end != name.c_str() + name.size() - 4 || pid == 0 || pid > kPidMask || pid == self) continue;
        pids.push_back(static_cast<uint32_t>(pid));
    }
    closedir(d);
    for (uint32_t pid : pids) {
        if (!PeerAlive(dir, pid)) continue;
        WindowList pf;
        if (!ReadPeer(dir, pid, &pf)) continue;
        for (auto& [local, e] : pf.windows) {
            if (cls && FoldName(e.cls.c_str()) != wantCls) continue;
            if (title && e.title != title) continue;
            return MakeRemote(pid, pf.tag, local);
        }
    }
    return nullptr;
}

bool Exists(HWND h, Info* info) {
    uint32_t pid = 0, tag = 0, local = 0;
    Decode(h, &pid, &tag, &local);
    const std::string& dir = Folder();
    if (dir.empty() || !PeerAlive(dir, pid)) return false;
    WindowList pf;
    if (!ReadPeer(dir, pid, &pf) || pf.tag != tag) return false;
    auto it = pf.windows.find(local);
    if (it == pf.windows.end()) return false;
    if (info) *info = Info{pid, it->second.tid, it->second.visible, it->second.cls, it->second.title};
    return true;
}

bool Post(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { return SendWire(h, kPost, msg, wParam, lParam); }

bool Request(HWND h, uint16_t kind, UINT arg) { return SendWire(h, kind, arg, 0, 0); }

// The table of registered message names is one file shared by the processes,
// changed only under its lock; line n holds the name of message 0xC000 + n.
UINT RegisteredMessage(const std::wstring& foldedName) {
    static std::mutex mu;
    static std::map<std::wstring, UINT> known;
    constexpr UINT kFirst = 0xC000, kCount = 0x4000;
    std::lock_guard lk(mu);
    if (auto it = known.find(foldedName); it != known.end()) return it->second;
    UINT value = 0;
    const std::string& dir = Folder();
    int fd = dir.empty() ? -1 : open((dir + "/messages").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
        std::string text;
        char buf[4096];
        for (ssize_t n; text.size() <= kMaxFileBytes * 4 && (n = read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        const std::string line = EncodeField(foldedName);
        UINT index = 0;
        size_t pos = 0;
        for (; pos < text.size(); ++index) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) break;
            if (text.compare(pos, nl - pos, line) == 0) {
                value = kFirst + index;
                break;
            }
            pos = nl + 1;
        }
        if (!value && index < kCount && pos == text.size()) {
            const std::string add = line + "\n";
            if (write(fd, add.data(), add.size()) == static_cast<ssize_t>(add.size())) value = kFirst + index;
        }
    }
    if (fd >= 0) close(fd);
    if (!value && dir.empty() && known.size() < kCount) value = kFirst + static_cast<UINT>(known.size());
    if (value) known[foldedName] = value;
    return value;
}

}  // namespace kdx::ui::remote

namespace kdx::ui {
WindowListHold::WindowListHold() { remote::HoldList(true); }
WindowListHold::~WindowListHold() { remote::HoldList(false); }
}  // namespace kdx::ui
